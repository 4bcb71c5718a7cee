// Shared by the effect code: what one effect call hands the routine of its
// kind, and the effect types by their place in the creation order. Not for
// other modules.
#pragma once

#include <cstdint>

constexpr int32_t kEffectKindCount = 12;
constexpr int32_t kEffectSizeCount = 3;
// Kind 0 has two types per size, kinds 1..9 one per size, 10 and 11 one.
constexpr int32_t kEffectTypeCount = 2 * kEffectSizeCount + 9 * kEffectSizeCount + 2;

struct EffectShot
{
    int32_t system;
    float x;
    float y;
    int32_t size; // 0 small, 1 medium, 2 large
    uint32_t colour;
    double f; // the speed factor
};

// `steps` divided by the speed factor, rounded to the nearest integer with
// halves to even, clamped to the int32 range.
int32_t Effect_Lifetime(double steps, double factor);
// The type made at that place of the creation order (-1 before they are made).
int32_t Effect_TypeAt(int32_t slot);
// Sets the types of the shot's kind (0..11) and creates its particles.
void Effect_RunKind(int32_t kind, const EffectShot& shot);
