// Small vector bodies for the vector-sprite tests, described through the
// game-data writer: squares of one colour, a frame per colour, a clip layer.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorSprite.h"
#include "tools/gamedata/GameDataVectorBody.h"

// Shape units per pixel.
constexpr float kTwips = 20.0f;

// A square of `size` pixels at (x, y) filled with fill style 0: four
// vertices, two triangles, and with `lines` a line strip along its top edge.
inline GameDataVectorSubshape TestSquare(float x, float y, float size)
{
    GameDataVectorSubshape s;
    s.fillStyle = 0;
    const float l = x * kTwips;
    const float t = y * kTwips;
    const float r = (x + size) * kTwips;
    const float b = (y + size) * kTwips;
    s.vertices = {l, t, r, t, r, b, l, b};
    s.edges = {0, 1, 1, 2, 2, 3, 3, 0};
    s.triangles = {0, 1, 2, 0, 2, 3};
    return s;
}

inline GameDataVectorItem TestShape(int32_t id, const GameDataVectorFill& fill,
                                    std::vector<GameDataVectorSubshape> subs)
{
    GameDataVectorItem item;
    item.kind = 1;
    item.id = id;
    GameDataVectorStyleGroup group;
    group.fills = {fill};
    group.lineColours = {0xFF00FF00u};
    group.subshapes = std::move(subs);
    item.groups = {group};
    return item;
}

inline GameDataVectorFill TestSolid(uint32_t colour)
{
    GameDataVectorFill fill;
    fill.kind = 1;
    fill.colour = colour;
    return fill;
}

inline GameDataVectorEntry TestEntry(int32_t item, int32_t depth, int32_t clipDepth = 0)
{
    GameDataVectorEntry entry;
    entry.item = item;
    entry.depth = depth;
    entry.clipDepth = clipDepth;
    return entry;
}

// One 10-pixel square of `colour` at (0, 0), one frame, 20 x 20 pixel bounds.
inline GameDataVectorBody TestVectorBody(uint32_t colour)
{
    GameDataVectorBody body;
    body.items = {TestShape(7, TestSolid(colour), {TestSquare(0, 0, 10)})};
    body.bounds = {0, 20 * kTwips, 0, 20 * kTwips};
    body.frames = {GameDataVectorFrame{{0, 10, 0, 10}, {TestEntry(0, 1)}}};
    return body;
}

inline bool TestLoadBody(CSprite* sprite, const std::vector<uint8_t>& bytes, int32_t xOrigin = 0, int32_t yOrigin = 0)
{
    sprite->spriteType = kSpriteTypeVector;
    return VectorSprite_Load(sprite, bytes.data(), bytes.size(), xOrigin, yOrigin, true);
}

// The hooks of the sprite table, as the runner installs them.
inline void TestInstallVectorHooks()
{
    SpriteServices services{};
    services.loadVectorData = VectorSprite_LoadData;
    services.freeVectorData = VectorSprite_Free;
    services.drawVector = VectorSprite_Draw;
    Sprite_SetServices(&services);
}
