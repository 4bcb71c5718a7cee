// The shared vertex batch as the platform layer uses it, in its stand-in form
// (StandInBatch.cpp) until the batch exists.
#pragma once

#include <cstdint>

struct GPUTexture;

// Primitive kinds of VertexBatch_Claim.
constexpr int kPrimitiveTriangleList = 4;
// The textured vertex {u, v, colour, x, y, z}: 24 bytes.
constexpr int kVertexStrideTextured = 24;

struct TexturedVertex
{
    float u;
    float v;
    uint32_t colour;
    float x;
    float y;
    float z;
};
static_assert(sizeof(TexturedVertex) == kVertexStrideTextured);

// Room for `count` vertices of `stride` bytes in the shared batch, or null.
void* VertexBatch_Claim(int primitive, GPUTexture* texture, int stride, int count);
