// The box an instance gets from its sprite under a scale; nine-slice sprites
// stretch only their middle band.
#include "Files/Sprite/CollisionMaskMath.h"
#include "Files/Sprite/SpriteCollision.h"

#include <algorithm>
#include <cmath>

namespace
{
// One axis of a nine-slice frame: the source size, its two borders and the
// scaled size of the left border and of the middle band.
struct SliceAxis
{
    float size;
    float lowBorder;
    float highBorder;
    float scaledLow;
    float scaledMiddle;
    float scaledSize;
};

SliceAxis MakeAxis(int32_t size, int32_t lowBorder, int32_t highBorder, float absScale)
{
    SliceAxis a{float(size), float(lowBorder), float(highBorder), 0.0f, 0.0f, float(size) * absScale};
    if (a.scaledSize < a.lowBorder)
    {
        a.scaledLow = a.scaledSize;
        a.scaledMiddle = 0.0f;
    }
    else
    {
        a.scaledLow = a.lowBorder;
        a.scaledMiddle = std::max(0.0f, a.scaledSize - (a.lowBorder + a.highBorder));
    }
    return a;
}

// A source coordinate on the scaled axis, limited to the scaled size.
float MapOnAxis(const SliceAxis& a, float u)
{
    const float highStart = a.size - a.highBorder;
    float mapped = u;
    if (u >= highStart)
        mapped = a.scaledLow + a.scaledMiddle + (u - highStart);
    else if (u >= a.lowBorder)
        mapped = a.scaledLow + (u - a.lowBorder) / (a.size - a.lowBorder - a.highBorder) * a.scaledMiddle;
    return std::min(mapped, a.scaledSize);
}

// A negative scale mirrors the pair; a reversed pair is put in order, its
// new high end truncated toward zero.
void Mirror(float* low, float* high, float scale)
{
    if (scale < 0.0f)
    {
        *low = -*low;
        *high = -*high;
    }
    if (*low > *high)
    {
        const float oldLow = *low;
        *low = *high;
        *high = std::trunc(oldLow);
    }
}
} // namespace

SpriteBox CollisionMask_NineSliceBBox(const NineSliceBoxInput& in, float xScale, float yScale, bool wholePixels)
{
    const float v = wholePixels ? 1.0f : 0.0f;
    const float ax = std::fabs(xScale);
    const float ay = std::fabs(yScale);
    const float L = in.bbox.left;
    const float T = in.bbox.top;
    const float R = in.bbox.right + 1.0f;
    const float B = in.bbox.bottom + 1.0f;
    SpriteBox box{};

    if (!in.nineSlice.enabled)
    {
        box = SpriteBox{(L - float(in.xOrigin)) * ax, (T - float(in.yOrigin)) * ay, (R - float(in.xOrigin)) * ax,
                        (B - float(in.yOrigin)) * ay};
    }
    else
    {
        const bool wholeFrame = L == 0.0f && T == 0.0f && Mask_Trunc(R) == Mask_Trunc(float(in.width) - 1.0f + v) &&
                                Mask_Trunc(B) == Mask_Trunc(float(in.height) - 1.0f + v);
        if (wholeFrame)
        {
            box = SpriteBox{0.0f, 0.0f, R * ax, B * ay};
        }
        else
        {
            const SliceAxis h = MakeAxis(in.width, in.nineSlice.left, in.nineSlice.right, ax);
            const SliceAxis vert = MakeAxis(in.height, in.nineSlice.top, in.nineSlice.bottom, ay);
            box.left = L > h.lowBorder ? MapOnAxis(h, L) : std::min(L, h.scaledSize);
            box.right = R >= h.lowBorder ? MapOnAxis(h, R) : std::min(R, h.scaledSize);
            box.top = T > vert.lowBorder ? MapOnAxis(vert, T) : std::min(T, vert.scaledSize);
            box.bottom = B >= vert.lowBorder ? MapOnAxis(vert, B) : std::min(B, vert.scaledSize);
        }
        const float ox = float(in.xOrigin) * ax;
        const float oy = float(in.yOrigin) * ay;
        box = SpriteBox{box.left - ox, box.top - oy, box.right - ox, box.bottom - oy};
    }

    Mirror(&box.left, &box.right, xScale);
    Mirror(&box.top, &box.bottom, yScale);
    return SpriteBox{box.left, box.top, box.right - v, box.bottom - v};
}
