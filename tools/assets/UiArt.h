// The game's interface pictures: the title, the button row, the dungeon
// entry button, the arrow, the name box and the overlay. Deterministic: the
// same call gives the same pixels on every run and machine.
#pragma once

#include "tools/assets/AssetImage.h"

#include <cstdint>

constexpr int32_t kUiTitleWidth = 256;
constexpr int32_t kUiTitleHeight = 96;
constexpr int32_t kUiButtonSize = 24;
constexpr int32_t kUiEntryButtonSize = 16;
constexpr int32_t kUiArrowWidth = 12;
constexpr int32_t kUiArrowHeight = 24;
constexpr int32_t kUiNameBoxWidth = 216;
constexpr int32_t kUiNameBoxHeight = 32;
constexpr int32_t kUiOverlayWidth = 480;
constexpr int32_t kUiOverlayHeight = 270;
// The overlay's window onto the current screen: [left, right) x [top,
// bottom), fully transparent; every other overlay pixel has some alpha.
constexpr int32_t kUiOverlayHoleLeft = 108;
constexpr int32_t kUiOverlayHoleTop = 48;
constexpr int32_t kUiOverlayHoleRight = 364;
constexpr int32_t kUiOverlayHoleBottom = 224;

// The game's title over a patchwork panel, its name in the game's own
// pixel lettering.
AssetImage UiArt_Title();

enum class UiButtonIcon
{
    Fullscreen,
    Filter,
    Info,
    MapArt,
    MusicOn,
    MusicOff,
};
// A square button face with the icon of `icon`.
AssetImage UiArt_Button(UiButtonIcon icon);
// Round, with a triangle pointing down at angle 0 (into the dungeon); the
// game turns it half a turn per press.
AssetImage UiArt_EntryButton();
// The arrow button, pointing left at angle 0.
AssetImage UiArt_Arrow();
// A faint strip behind the contributor's name.
AssetImage UiArt_NameBox();
// A frame around the current screen; transparent exactly over the hole.
AssetImage UiArt_Overlay();

// The interface sprites with their game-data slots, names and origins: one
// table for the game-data builder and the tests.
struct UiArtSprite
{
    int32_t spriteIndex;
    const char* name;
    int32_t width;
    int32_t height;
    int32_t originX;
    int32_t originY;
    AssetImage (*make)();
};
constexpr int kUiArtSpriteCount = 11;
extern const UiArtSprite kUiArtSprites[kUiArtSpriteCount];
