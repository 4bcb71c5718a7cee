// Vector sprite bodies: the shape data a SPRT vector record carries after its
// data version and texture-page-entry list, and the whole of a ".zks" file.
// Counts are written from the sizes of the vectors; indices, style numbers,
// item numbers and image bytes are written as given, so that tests can also
// describe bodies that break the format's rules.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

struct GameDataVectorFill
{
    int32_t kind = 1; // 1 solid, 2 gradient, 3 bitmap; any other value is written alone
    uint32_t colour = 0xFFFFFFFF;
    int32_t gradientType = 0;                           // 0 linear, 1 radial
    int32_t entryIndex = -1;                            // gradients, format version 8 and up
    std::array<float, 6> matrix{};                      // u = m0 x + m1 y + m2, v = m3 x + m4 y + m5
    std::vector<std::pair<int32_t, uint32_t>> gradient; // ratio, colour
    int32_t bitmapType = 0;
    int32_t bitmapId = 0;
};

struct GameDataVectorSubshape
{
    int32_t fillStyle = -1;
    int32_t lineStyle = -1;
    std::vector<float> vertices; // x, y pairs
    std::vector<uint32_t> edges; // pairs
    std::vector<uint32_t> triangles;
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fillFringeEdges;
    std::vector<float> fillFringeOffsets;
    std::vector<uint32_t> lineFringeEdges;
    std::vector<float> lineFringeOffsets;
};

struct GameDataVectorStyleGroup
{
    std::vector<GameDataVectorFill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<GameDataVectorSubshape> subshapes;
};

// Kind 1 shape, 2 bitmap, anything else an empty record (kind and id only).
struct GameDataVectorItem
{
    int32_t kind = 1;
    int32_t id = 0;
    std::array<float, 4> bounds{};
    std::vector<GameDataVectorStyleGroup> groups;
    // Bitmaps before format version 8: image type, size and the three byte
    // blocks (image, zlib alpha, colour table).
    int32_t imageType = 6;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> image;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> palette;
    // Bitmaps from format version 8: the texture-page entry.
    int32_t entryIndex = 0;
};

struct GameDataVectorEntry
{
    int32_t shown = 1;
    int32_t item = 0;
    int32_t depth = 1;
    int32_t clipDepth = 0;
    std::array<int32_t, 4> multiply{256, 256, 256, 256};
    std::array<int32_t, 4> offset{};
    std::array<float, 4> bounds{};
    std::array<float, 6> transform{1, 0, 0, 0, 1, 0}; // a, b, tx, c, d, ty (shape units)
};

struct GameDataVectorFrame
{
    std::array<float, 4> bounds{};
    std::vector<GameDataVectorEntry> entries;
};

struct GameDataVectorBody
{
    bool extended = true; // false: a head without bit 31, format version 4
    uint32_t version = 6;
    std::vector<uint8_t> jpegTables;
    std::vector<GameDataVectorItem> items;
    int32_t timelineHeader = 0;
    std::array<float, 4> bounds{}; // left, right, top, bottom in shape units
    std::vector<GameDataVectorFrame> frames;
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks; // run-length bytes
};

std::vector<uint8_t> GameDataEncode_VectorBody(const GameDataVectorBody& body);
