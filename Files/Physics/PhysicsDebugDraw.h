// The drawing primitives the physics debug drawing uses: the engine's by
// default; a test may put its own in their place.
#pragma once

#include <cstdint>

struct PhysicsDebugPrimitives
{
    // The draw colour's red, green and blue (0xBBGGRR); its alpha is kept.
    void (*setColour)(uint32_t colour);
    void (*line)(float x1, float y1, float x2, float y2);
    void (*triangle)(bool outline, float x1, float y1, float x2, float y2, float x3, float y3);
    void (*ellipse)(bool outline, float x1, float y1, float x2, float y2);
    void (*point)(float x, float y);
};

// Copies the table; null restores the engine's primitives.
void PhysicsDebug_SetPrimitives(const PhysicsDebugPrimitives* primitives);
const PhysicsDebugPrimitives& PhysicsDebug_Primitives();
