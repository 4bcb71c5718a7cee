// Shared by the files of the primitive drawer: the module state and the
// small vertex writers.
#pragma once

#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

#include <cstdint>

struct GPUTexture;

// The 0xBBGGRR colour with the draw alpha as its alpha byte.
uint32_t DrawColour_WithDrawAlpha(uint32_t colour);
// The white texture untextured primitives draw with (null before graphics).
GPUTexture* Draw_WhiteTexture();
// Entry k (0..precision) of the circle table.
float Draw_CircleCos(int32_t k);
float Draw_CircleSin(int32_t k);

inline void Draw_PutColoured(ColouredVertex* out, float x, float y, float z, uint32_t colour)
{
    out->x = x;
    out->y = y;
    out->z = z;
    out->colour = colour;
}

inline void Draw_PutTextured(TexturedVertex* out, float x, float y, float z, uint32_t colour)
{
    out->u = 0.0f;
    out->v = 0.0f;
    out->colour = colour;
    out->x = x;
    out->y = y;
    out->z = z;
}
