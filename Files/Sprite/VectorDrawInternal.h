// What the frame walk of vector drawing hands the shape drawer.
#pragma once

#include "Files/Sprite/VectorSprite.h"
#include "Files/Support/Matrix.h"

// Colour channels in 0xAABBGGRR order: red, green, blue, alpha.
struct VectorTint
{
    int32_t channel[4];
};

struct VectorDrawContext
{
    CSprite* sprite;
    const VectorItem* items;
    Matrix placing;
    VectorTint inner; // the draw colour with the alpha byte
    VectorTint outer; // the draw colour with alpha 0
    bool antialias;
    float aaLevel;
};

// One display entry: the entry's matrix times the placing matrix, fringes
// when `fringes` (only outside clip layers and with anti-aliasing on).
void VectorDraw_Entry(const VectorDrawContext& context, const VectorDisplayEntry& entry, bool fringes);
