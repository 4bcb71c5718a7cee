// Writes the seed corpus of the vector-body fuzz target: small bodies made
// with the writer that between them hold every part of the format (the
// three subshape forms, fringes, every fill kind, bitmaps stored raw, as a
// colour table and as PNG, clip layers, several frames, masks).
// Usage: vector_body_make_corpus <directory>.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/fuzz/CorpusFile.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataVectorBody.h"

namespace
{

// Coordinates are scaled by 20, so Square(4, 4, 3) spans 80 to 140 on both axes.
GameDataVectorSubshape Square(float x, float y, float size)
{
    GameDataVectorSubshape s;
    s.fillStyle = 0;
    s.lineStyle = 0;
    const float l = x * 20;
    const float t = y * 20;
    const float r = (x + size) * 20;
    const float b = (y + size) * 20;
    // Corners go round from left top, so the edge pairs close the loop at 3, 0 and the two
    // triangles share the diagonal 0 to 2.
    s.vertices = {l, t, r, t, r, b, l, b};
    s.edges = {0, 1, 1, 2, 2, 3, 3, 0};
    s.triangles = {0, 1, 2, 0, 2, 3};
    // The line part is one triangle along the top edge, enough to fill its arrays without
    // outlining the square.
    s.lineVertices = {l, t, r, t, r, t + 20};
    s.lineTriangles = {0, 1, 2};
    s.fillFringeEdges = {0, 1, 2, 3};
    // One x, y pair for each of the four vertices, pushing the top corners up and the bottom ones
    // down, away from the square.
    s.fillFringeOffsets = {0, -1, 0, -1, 0, 1, 0, 1};
    s.lineFringeEdges = {0, 1};
    s.lineFringeOffsets = {0, -1, 0, -1, 0, 1};
    return s;
}

// The second square lies inside the first, and the bounds of 200 are the larger one's 10 * 20.
GameDataVectorItem Shape(int32_t id, std::vector<GameDataVectorFill> fills)
{
    GameDataVectorItem item;
    item.id = id;
    item.bounds = {0, 200, 0, 200};
    GameDataVectorStyleGroup group;
    group.fills = std::move(fills);
    group.lineColours = {0xFF00FF00u};
    group.subshapes = {Square(0, 0, 10), Square(4, 4, 3)};
    item.groups = {group};
    return item;
}

GameDataVectorFill Solid()
{
    GameDataVectorFill fill;
    fill.colour = 0xFF3366CCu;
    return fill;
}

GameDataVectorFill Gradient(int32_t type)
{
    GameDataVectorFill fill;
    fill.kind = 2;
    fill.gradientType = type;
    fill.matrix = {0.5f, 0, -100, 0, 0.5f, -100};
    // Stops must stay in rising order; the middle one has 0x80 in its top byte where the others
    // have 0xFF.
    fill.gradient = {{0, 0xFF0000FFu}, {128, 0x80FFFFFFu}, {255, 0xFFFF0000u}};
    return fill;
}

// The id must be that of a Bitmap item in the same body.
GameDataVectorFill BitmapFill(int32_t id, int32_t type)
{
    GameDataVectorFill fill;
    fill.kind = 3;
    fill.bitmapId = id;
    fill.bitmapType = type;
    // 0.05 is 1/20 and cancels the scale in Square: 200 * 0.05 = 10.
    fill.matrix = {0.05f, 0, 0, 0, 0.05f, 0};
    return fill;
}

// Leaves the pixel data empty; the caller adds image and palette where the type needs them.
GameDataVectorItem Bitmap(int32_t id, int32_t type, int32_t width, int32_t height)
{
    GameDataVectorItem item;
    item.kind = 2;
    item.id = id;
    item.imageType = type;
    item.width = width;
    item.height = height;
    return item;
}

// Here item is a position in the body's item list, counted from 0, and not an item id.
GameDataVectorEntry Entry(int32_t item, int32_t depth, int32_t clipDepth)
{
    GameDataVectorEntry entry;
    entry.item = item;
    entry.depth = depth;
    entry.clipDepth = clipDepth;
    entry.bounds = {0, 200, 0, 200};
    return entry;
}

GameDataVectorBody Base(uint32_t version)
{
    GameDataVectorBody body;
    body.version = version;
    body.bounds = {0, 400, 0, 400};
    return body;
}

// Takes the number of items already in the body, so that items - 1 is the last one; a larger
// number would point past the list.
void AddFrames(GameDataVectorBody* body, int32_t items)
{
    // The first entry clips up to depth 3, so the entry at depth 2 falls under it and the one at
    // depth 4 does not.
    GameDataVectorFrame clip{{0, 10, 0, 10}, {Entry(0, 1, 3), Entry(items - 1, 2, 0), Entry(0, 4, 0)}};
    GameDataVectorFrame plain{{0, 10, 0, 10}, {Entry(items - 1, 1, 0)}};
    body->frames = {clip, plain};
}

std::vector<std::pair<std::string, GameDataVectorBody>> Seeds()
{
    std::vector<std::pair<std::string, GameDataVectorBody>> seeds;
    for (uint32_t version : {4u, 5u, 6u})
    {
        GameDataVectorBody body = Base(version);
        // False for version 4 alone, so both settings are covered.
        body.extended = version != 4;
        body.items = {Shape(1, {Solid()}), Shape(2, {Gradient(0), Gradient(1)})};
        AddFrames(&body, 2);
        body.maskWidth = 8;
        body.maskHeight = 4;
        body.masks = {{0x87, 0x07, 0x8F}, {0x9F}};
        seeds.emplace_back("shapes-v" + std::to_string(version) + ".zks", body);
    }
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80808080u};
    GameDataVectorItem raw = Bitmap(10, 6, 2, 2);
    // Four words of 4 bytes give the 16 bytes of a 2 by 2 picture.
    raw.image.assign(reinterpret_cast<const uint8_t*>(pixels), reinterpret_cast<const uint8_t*>(pixels) + 16);
    GameDataVectorItem palette = Bitmap(11, 5, 3, 2);
    // Rows of 3 indices are padded to 4 bytes, so 2 rows take 8; the indices 0 and 1 fit the two
    // colours copied below.
    palette.image = {0, 1, 0, 0, 1, 1, 0, 0};
    palette.palette.assign(reinterpret_cast<const uint8_t*>(pixels), reinterpret_cast<const uint8_t*>(pixels) + 8);
    // Width and height stay 0 here because a PNG carries its own size.
    GameDataVectorItem png = Bitmap(12, 3, 0, 0);
    GameDataPng_EncodeWords(pixels, 2, 2, &png.image);
    GameDataVectorBody bitmaps = Base(7);
    bitmaps.jpegTables = {0xFF, 0xD8, 0xFF, 0xD9};
    bitmaps.items = {raw, palette, png, Shape(3, {BitmapFill(10, 0), BitmapFill(11, 1), BitmapFill(12, 2)})};
    // Item 3 is the shape that uses all three bitmaps, while item 0 is itself a bitmap.
    AddFrames(&bitmaps, 4);
    seeds.emplace_back("bitmaps-v7.zks", bitmaps);
    GameDataVectorBody pages = Base(8);
    GameDataVectorItem paged = Bitmap(13, 0, 0, 0);
    paged.entryIndex = -1;
    GameDataVectorFill gradient = Gradient(0);
    gradient.entryIndex = -1;
    pages.items = {paged, Shape(4, {gradient, BitmapFill(13, 3)})};
    AddFrames(&pages, 2);
    seeds.emplace_back("pages-v8.zks", pages);
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: vector_body_make_corpus <directory>\n");
        return 2;
    }
    // Each body is encoded just before its write, and the first failed write ends the run with 1.
    for (const auto& [name, body] : Seeds())
        if (!FuzzCorpus_WriteFile(std::string(argv[1]) + "/" + name, GameDataEncode_VectorBody(body)))
        {
            fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    return 0;
}
