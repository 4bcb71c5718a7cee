// What the collision files share beyond Collision.h.
#pragma once

#include <cstdint>

class CInstance;
struct SpriteBox;

// An image index truncated toward zero (NaN 0, kept inside int32).
int32_t Collision_Frame(float imageIndex);
// The nearest whole number, ties to even, kept inside int32.
int32_t Collision_Round(float value);
// The instance's box as the mask tests take it.
SpriteBox Collision_Box(const CInstance* instance);
