// Helpers shared by the mask tests: float-to-int conversions that stay defined
// for any input, the sprite-space mapping and the mask lookup.
#pragma once

#include "Files/Sprite/SpriteCollision.h"

#include <cmath>
#include <cstdint>

// Real values are converted only inside this range; anything beyond (and
// NaN) lands outside every frame, as the real value would.
constexpr float kMaskCoordinateLimit = 1.0e9f;
constexpr int32_t kMaskCoordinateOutside = -1000000000;
// The sine and cosine use this value of pi, in 32-bit float.
constexpr float kMaskPi = 3.1415927f;
constexpr float kMaskHalfTurn = 180.0f;

// Truncation toward zero.
inline int32_t Mask_Trunc(float v)
{
    if (!(v > -kMaskCoordinateLimit && v < kMaskCoordinateLimit))
        return kMaskCoordinateOutside;
    return int32_t(v);
}

inline int32_t Mask_Floor(float v)
{
    return Mask_Trunc(std::floor(v));
}

// u - position + origin, or a value outside every frame when it leaves 32 bits.
inline int32_t Mask_IntegerOffset(int32_t u, int32_t position, int32_t origin)
{
    const int64_t v = int64_t(u) - position + origin;
    return v >= 0 && v <= INT32_MAX ? int32_t(v) : kMaskCoordinateOutside;
}

// sin and cos of (-angle * pi / 180) in 32-bit float.
struct MaskRotation
{
    float s;
    float c;
};
inline MaskRotation Mask_Rotation(float angleDegrees)
{
    const float radians = -angleDegrees * kMaskPi / kMaskHalfTurn;
    return MaskRotation{std::sin(radians), std::cos(radians)};
}

// The mask a frame uses; null when the sprite holds no unpacked masks (or a
// mask too small for the frame size).
inline const SpriteMask* Mask_ForFrame(const SpriteCollisionView& v, int32_t frame)
{
    if (!v.masksUnpacked || v.masks == nullptr || v.maskCount <= 0)
        return nullptr;
    int32_t index = frame % v.maskCount;
    if (index < 0)
        index += v.maskCount;
    const SpriteMask* mask = &v.masks[index];
    const uint64_t need = uint64_t(v.width) * uint64_t(v.height);
    if (mask->pixels == nullptr || mask->size < need)
        return nullptr;
    return mask;
}

inline bool Mask_InFrame(const SpriteCollisionView& v, int32_t mx, int32_t my)
{
    return mx >= 0 && my >= 0 && mx < v.width && my < v.height;
}

// Mask value at an in-frame pixel.
inline bool Mask_At(const SpriteCollisionView& v, const SpriteMask* mask, int32_t mx, int32_t my)
{
    return mask->pixels[size_t(my) * size_t(v.width) + size_t(mx)] != 0;
}

// Whether the sprite carries any mask data to test against.
inline bool Mask_HasData(const SpriteCollisionView& v)
{
    return v.masksUnpacked && v.masks != nullptr && v.maskCount > 0;
}
