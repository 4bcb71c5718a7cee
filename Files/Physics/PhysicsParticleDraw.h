// Particles drawn with a sprite frame: one textured quad (six vertices of the
// 24-byte layout) per chosen particle, written into the shared vertex batch
// as triangle lists in chunks the batch can take at once. Also the colour
// word of the particle data.
#pragma once

#include "Files/Physics/PhysicsParticles.h"

#include <cstdint>

class CPhysicsWorld;
struct GPUTexture;

// alpha << 24 | red << 16 | green << 8 | blue.
uint32_t PhysicsParticle_ColourWord(const PhysicsParticleColour& colour);

// Which particles a draw takes: flags 0 or sharing a bit with the mask, and
// any category when `category` is 0, else that one.
struct PhysicsParticleSelection
{
    uint32_t typeMask;
    int32_t category;
    int32_t sprite;
    int32_t image;
};

// The extra settings of the extended draw: scale, rotation in degrees, and
// one colour (0xBBGGRR) with an alpha for every quad.
struct PhysicsParticleDrawExt
{
    float xScale;
    float yScale;
    float angle;
    uint32_t colour;
    float alpha;
};

// Each quad at the particle's position in room units, the frame's own size,
// in the particle's colour.
void PhysicsParticles_Draw(const CPhysicsWorld& world, const PhysicsParticleSelection& selection);
// Scaled about the sprite origin and rotated; one colour.
void PhysicsParticles_DrawExt(const CPhysicsWorld& world, const PhysicsParticleSelection& selection,
                              const PhysicsParticleDrawExt& ext);

// The most vertices one reservation takes: the batch's limit rounded down to
// whole quads.
int PhysicsParticles_ChunkVertices();

// Where the quads are reserved: VertexBatch_Reserve unless replaced (null
// puts it back), so that a caller can watch the reservations.
using PhysicsParticleReserve = void* (*)(int primitive, GPUTexture* texture, int layout, int count);
void PhysicsParticles_SetReserve(PhysicsParticleReserve reserve);
