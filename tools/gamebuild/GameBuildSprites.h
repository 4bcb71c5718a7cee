// The game's sprites (36 slots, 0..35) and its font, packed onto texture
// pages. Each sprite is a bitmap sprite with one frame, untrimmed (its
// page entry is the whole picture), bounding box the full image, collision
// kind 0 (box): the mouse test is precise, and a precise mask would miss
// clicks on transparent pixels.
//
// Pages:
// - each filter pattern (0, 20, 29, 32, 34) alone on its own page, which it
//   fills exactly (power-of-two size): the filter binds the whole page and
//   samples it over 0..1;
// - each map-art part alone on its own page (the 2560-wide part needs a page
//   that wide anyway);
// - the interface pictures, the boss rooms and the font atlas share atlas
//   pages, packed in rows with a gap between pictures so that filtering
//   never reaches a neighbour.
#pragma once

#include "game/Map/GameAssets.h"
#include "tools/assets/AssetImage.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Slots: game/Map/GameAssets.h, which the game's code uses too.
constexpr int32_t kGameBuildSpriteSlots = kSpriteSlotCount;

// The three map-art parts of each set, left to right (widths 1280, 256,
// 2560, all origin (0, 0)).
struct GameBuildMapPart
{
    int32_t slot;
    const char* name;
    int32_t set; // a MapArtSet
    int32_t part;
};
constexpr int32_t kGameBuildMapPartCount = 6;
extern const GameBuildMapPart kGameBuildMapParts[kGameBuildMapPartCount];

// Width of the shared atlas pages, and the gap kept around each picture.
constexpr int32_t kGameBuildAtlasWidth = 1024;
constexpr int32_t kGameBuildAtlasGap = 2;

// Font 1: the pixel font; slot 0 stays empty.
constexpr int32_t kGameBuildFontSlots = 2;
constexpr int32_t kGameBuildFontIndex = 1;
constexpr const char* kGameBuildFontName = "fnt_pixel";

// Per-screen style keys of the "artist" set (128 entries, row * 16 +
// column), or null for a style per screen.
struct GameBuildArtOptions
{
    const int32_t* styleKeys = nullptr;
};

// Adds every page and entry to the writer and sets SPRT and FONT. False with
// the reason in `error` when a picture cannot be encoded or placed.
bool GameBuild_AddSpritesAndFont(CGameDataWriter& writer, const GameBuildArtOptions& options, std::string& error);

// One picture waiting for an atlas page, and where the packer put it.
struct GameBuildAtlasItem
{
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t page = -1; // atlas page number, counted from 0
    int32_t x = 0;
    int32_t y = 0;
};
// Packs items in order into rows of pages kGameBuildAtlasWidth wide and at
// most `maxHeight` high; gives each page's used height. False when an item
// does not fit an empty page.
bool GameBuild_PackAtlas(std::vector<GameBuildAtlasItem>& items, int32_t maxHeight, std::vector<int32_t>& pageHeights);
