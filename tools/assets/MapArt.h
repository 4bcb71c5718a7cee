// The two overworld art sets of the map viewer, drawn procedurally.
//
// The overworld is one picture of 16 x 8 screens of 256 x 176 px (4096 x 1408);
// screen (c, r) starts at (256 c, 176 r). Both sets show the same world: one
// terrain map (coasts, a river, lakes, forests, snow in the north, desert in
// the south, mountains) with roads that join the towns and the nine dungeon
// entrances across screen edges. They differ in how it is painted:
// - "artist": every screen in its own style (palette theme, tree and water
//   motifs, grass texture, outlines, wavy borders), chosen per contributor;
// - "original": one plain tile-like look with a small fixed palette.
//
// The game draws each set as three sprites of widths 1280, 256 and 2560
// (columns 0-4, 5 and 6-15), all 1408 high, with origin (0, 0).
//
// Screen marker: the 4 x 4 px block at the top-left corner of every screen
// (screen-local x 0..3, y 0..3) is one opaque colour that names the screen:
//   red   = 16 * column + 8   (column 0..15)
//   green = 32 * row + 16     (row 0..7)
//   blue  = 40 for "artist", 216 for "original"
// so a decoder takes column = red / 16, row = green / 32, set = blue >= 128,
// and tolerates an error of up to 7 in red and 15 in green (scaled or
// filtered screenshots).
//
// Everything is deterministic: same call, same bytes, on every machine.
#pragma once

#include <cstdint>

#include "tools/assets/AssetImage.h"

enum class MapArtSet : int32_t
{
    Artist = 0,
    Original = 1,
};

constexpr int32_t kMapArtColumns = 16;
constexpr int32_t kMapArtRows = 8;
constexpr int32_t kMapArtScreenCount = kMapArtColumns * kMapArtRows;
constexpr int32_t kMapArtScreenWidth = 256;
constexpr int32_t kMapArtScreenHeight = 176;
constexpr int32_t kMapArtWidth = kMapArtColumns * kMapArtScreenWidth; // 4096
constexpr int32_t kMapArtHeight = kMapArtRows * kMapArtScreenHeight;  // 1408

// The three frames the game draws, left to right.
constexpr int32_t kMapArtFrameCount = 3;
constexpr int32_t kMapArtFrameX[kMapArtFrameCount] = {0, 1280, 1536};
constexpr int32_t kMapArtFrameWidth[kMapArtFrameCount] = {1280, 256, 2560};

// Marker block (see above).
constexpr int32_t kMapArtMarkerSize = 4;

// The nine dungeon entrances, by dungeon number 1..9.
struct MapArtEntrance
{
    int32_t dungeon;
    int32_t column;
    int32_t row;
};
constexpr int32_t kMapArtEntranceCount = 9;
extern const MapArtEntrance kMapArtEntrances[kMapArtEntranceCount];

// The dark doorway of every entrance, in screen-local pixels: a cave mouth
// drawn on both sets; its centre pixel is always near black.
constexpr int32_t kMapArtDoorX = 122;
constexpr int32_t kMapArtDoorY = 62;
constexpr int32_t kMapArtDoorWidth = 12;
constexpr int32_t kMapArtDoorHeight = 18;

// Optional style keys for the "artist" set: styleKeys[row * 16 + column]
// names the contributor of each screen; screens with the same key share a
// palette theme and motifs. Null gives every screen its own style.
struct MapArtOptions
{
    const int32_t* styleKeys = nullptr; // kMapArtScreenCount entries or null
};

// The whole 4096 x 1408 picture of one set.
AssetImage MapArt_MakeWhole(MapArtSet set, const MapArtOptions& options = {});

// The three frames of one set (widths 1280, 256, 2560).
struct MapArtFrames
{
    AssetImage frames[kMapArtFrameCount];
};
MapArtFrames MapArt_Split(const AssetImage& whole);
MapArtFrames MapArt_Make(MapArtSet set, const MapArtOptions& options = {});

// Marker colour of a screen, and its inverse.
uint32_t MapArt_MarkerColour(MapArtSet set, int32_t column, int32_t row);
struct MapArtMarker
{
    bool valid = false;
    MapArtSet set = MapArtSet::Artist;
    int32_t column = -1;
    int32_t row = -1;
};
MapArtMarker MapArt_DecodeMarker(uint32_t pixel);

// Small shared drawing helpers (also used by the boss pictures).
// A well-mixed 32-bit hash of three integers and a seed.
uint32_t MapArt_Hash(int32_t x, int32_t y, int32_t z, uint32_t seed);
// Opaque pixel from hue (degrees, any value), saturation and lightness (0..1).
uint32_t MapArt_Hsl(double hue, double saturation, double lightness);

// interface settled
