// One placed sprite's mask against a point, a rectangle, an ellipse or a line.
#include "Files/Sprite/CollisionMaskMath.h"
#include "Files/Sprite/SpriteCollision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
// Samples are taken at pixel centres relative to the instance position.
constexpr float kHalfPixel = 0.5f;

enum class Verdict
{
    Solid, // 1 without testing: the sprite has no mask data
    Empty, // 0 without testing: no frames
    Test,
};

// The mask data test comes before the frame count, so a sprite without mask data answers 1 even if
// it has no frames.
Verdict Precheck(const PlacedMask& s)
{
    if (!Mask_HasData(*s.sprite))
        return Verdict::Solid;
    if (s.sprite->frameCount <= 0)
        return Verdict::Empty;
    return Verdict::Test;
}

bool Unrotated(const PlacedMask& s)
{
    // The angle is not wrapped first, so 360 degrees takes the general path.
    return std::fabs(s.angle) < kMaskAngleEpsilon;
}

// The general mapping of a room point (offsets from the pixel centre
// included in `dx`, `dy`) into frame pixels.
void MapGeneral(const PlacedMask& s, const MaskRotation& r, float dx, float dy, int32_t* mx, int32_t* my)
{
    *mx = Mask_Floor((r.c * dx + r.s * dy) / s.xScale + float(s.sprite->xOrigin));
    *my = Mask_Floor((r.c * dy - r.s * dx) / s.yScale + float(s.sprite->yOrigin));
}

bool SolidAt(const PlacedMask& s, const SpriteMask* mask, int32_t mx, int32_t my)
{
    // The order matters: a frame without a mask is empty, and Mask_At is reached only for pixels
    // inside the frame.
    return mask != nullptr && Mask_InFrame(*s.sprite, mx, my) && Mask_At(*s.sprite, mask, mx, my);
}

// The scanned pixel range: the instance box cut by the rectangle.
struct ScanRange
{
    // Both ends are scanned.
    int32_t x0, y0, x1, y1;
};
ScanRange RangeOf(const PlacedMask& s, SpriteBox rect)
{
    // A box spanning 10..41 and a rectangle spanning 0..20 give columns 10 to 20, eleven in all.
    // If the two lie well apart, the start exceeds the end and the callers' loops do nothing.
    return ScanRange{
        Mask_Trunc(std::max(s.instanceBox.left, rect.left)), Mask_Trunc(std::max(s.instanceBox.top, rect.top)),
        Mask_Trunc(std::min(s.instanceBox.right, rect.right)), Mask_Trunc(std::min(s.instanceBox.bottom, rect.bottom))};
}

// ((d / r)^2 with a zero radius: 0 on the centre line, beyond 1 elsewhere.
float NormalisedSquare(float d, float r)
{
    // Without this branch a zero distance would give 0 / 0, which is not a number. The sum in the
    // ellipse test would then never compare greater than 1, and pixels beyond the other radius
    // would be let through.
    if (r == 0.0f)
        return d == 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
    const float q = d / r;
    return q * q;
}

// Tests one point of a line walk.
bool LinePointSolid(const PlacedMask& s, const SpriteMask* mask, const MaskRotation& r, float px, float py)
{
    int32_t mx = 0;
    int32_t my = 0;
    // One of px and py is a whole pixel and the other may be fractional, as the line is followed
    // along its longer axis. The half pixel is added to both.
    MapGeneral(s, r, px - float(s.x) + kHalfPixel, py - float(s.y) + kHalfPixel, &mx, &my);
    return SolidAt(s, mask, mx, my);
}
} // namespace

int32_t CollisionMask_ContainsPoint(const PlacedMask& s, int32_t px, int32_t py)
{
    const Verdict v = Precheck(s);
    if (v != Verdict::Test)
        return v == Verdict::Solid ? 1 : 0;
    const SpriteMask* mask = Mask_ForFrame(*s.sprite, s.frame);
    // Equals px - s.x + 0.5. With s.x 10, scale 2 and origin 4, point 13 gives 3.5, then 1.75 + 4
    // = 5.75, so frame column 5.
    const float dx = float(px) - (float(s.x) - kHalfPixel);
    const float dy = float(py) - (float(s.y) - kHalfPixel);
    int32_t mx = 0;
    int32_t my = 0;
    if (Unrotated(s))
    {
        // Floor keeps a point just outside the frame outside: -0.25 becomes -1 and is rejected,
        // where truncation would give column 0.
        mx = Mask_Floor(dx / s.xScale + float(s.sprite->xOrigin));
        my = Mask_Floor(dy / s.yScale + float(s.sprite->yOrigin));
    }
    else
    {
        MapGeneral(s, Mask_Rotation(s.angle), dx, dy, &mx, &my);
    }
    return SolidAt(s, mask, mx, my) ? 1 : 0;
}

int32_t CollisionMask_IntersectsRect(const PlacedMask& s, SpriteBox rect)
{
    const Verdict v = Precheck(s);
    if (v != Verdict::Test)
        return v == Verdict::Solid ? 1 : 0;
    const SpriteMask* mask = Mask_ForFrame(*s.sprite, s.frame);
    // The scales must be exactly 1 here, with no tolerance. Anything else goes through the general
    // mapping, which divides by the scale.
    const bool plain = s.xScale == 1.0f && s.yScale == 1.0f && Unrotated(s);
    // The angle is the same for each pixel, so the rotation is worked out once before the scan.
    const MaskRotation r = Mask_Rotation(s.angle);
    const ScanRange range = RangeOf(s, rect);
    for (int32_t i = range.x0; i <= range.x1; ++i)
    {
        for (int32_t j = range.y0; j <= range.y1; ++j)
        {
            const float dx = float(i) - float(s.x) + kHalfPixel;
            const float dy = float(j) - float(s.y) + kHalfPixel;
            int32_t mx = 0;
            int32_t my = 0;
            if (plain)
            {
                mx = Mask_Trunc(dx + float(s.sprite->xOrigin));
                my = Mask_Trunc(dy + float(s.sprite->yOrigin));
            }
            else
            {
                MapGeneral(s, r, dx, dy, &mx, &my);
            }
            // One solid pixel settles the answer, so the full range is walked only when nothing is
            // hit.
            if (SolidAt(s, mask, mx, my))
                return 1;
        }
    }
    return 0;
}

int32_t CollisionMask_IntersectsEllipse(const PlacedMask& s, SpriteBox rect)
{
    const Verdict v = Precheck(s);
    if (v != Verdict::Test)
        return v == Verdict::Solid ? 1 : 0;
    const SpriteMask* mask = Mask_ForFrame(*s.sprite, s.frame);
    const bool plain = s.xScale == 1.0f && s.yScale == 1.0f && Unrotated(s);
    const MaskRotation r = Mask_Rotation(s.angle);
    // A rectangle from 0 to 10 gives centre 5 and radius 5 on that axis.
    const float cx = (rect.left + rect.right) / 2.0f;
    const float cy = (rect.top + rect.bottom) / 2.0f;
    const float rx = (rect.right - rect.left) / 2.0f;
    const float ry = (rect.bottom - rect.top) / 2.0f;
    const ScanRange range = RangeOf(s, rect);
    for (int32_t i = range.x0; i <= range.x1; ++i)
    {
        for (int32_t j = range.y0; j <= range.y1; ++j)
        {
            // The pixel's whole coordinates are tested, without the half pixel. With centre 5 and
            // radius 5 on both axes, pixel (2, 2) gives 0.36 + 0.36 = 0.72 and is kept, while (1,
            // 1) gives 0.64 + 0.64 = 1.28 and is skipped. Skipping comes before the mask lookup.
            if (NormalisedSquare(float(i) - cx, rx) + NormalisedSquare(float(j) - cy, ry) > 1.0f)
                continue;
            int32_t mx = 0;
            int32_t my = 0;
            if (plain)
            {
                mx = Mask_IntegerOffset(i, s.x, s.sprite->xOrigin);
                my = Mask_IntegerOffset(j, s.y, s.sprite->yOrigin);
            }
            else
            {
                MapGeneral(s, r, float(i) - float(s.x) + kHalfPixel, float(j) - float(s.y) + kHalfPixel, &mx, &my);
            }
            if (SolidAt(s, mask, mx, my))
                return 1;
        }
    }
    return 0;
}

int32_t CollisionMask_IntersectsLine(const PlacedMask& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Lines along an axis become a rectangle of zero width or height. Past this point both
    // differences are nonzero, so neither slope below divides by zero.
    if (x1 == x2 || y1 == y2)
        return CollisionMask_IntersectsRect(
            s, SpriteBox{float(x1), float(std::min(y1, y2)), float(x2), float(std::max(y1, y2))});
    const Verdict v = Precheck(s);
    if (v != Verdict::Test)
        return v == Verdict::Solid ? 1 : 0;
    const SpriteMask* mask = Mask_ForFrame(*s.sprite, s.frame);
    const MaskRotation r = Mask_Rotation(s.angle);
    // Widened before subtracting, because the difference of two 32-bit coordinates may not fit in
    // 32 bits.
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;

    // The walk follows the longer axis, so the other coordinate changes by at most one pixel per
    // step and the line has no gaps.
    if (std::llabs(dx) >= std::llabs(dy))
    {
        // Walk x from the left end (x1 <= x2 as passed).
        const int32_t from = std::max(std::min(x1, x2), Mask_Trunc(s.instanceBox.left));
        // Clipping to the instance box bounds the number of steps by the sprite's size, however
        // long the line is.
        const int32_t to = std::min(std::max(x1, x2), Mask_Trunc(s.instanceBox.right));
        const int32_t xs = x1 <= x2 ? x1 : x2;
        const int32_t ys = x1 <= x2 ? y1 : y2;
        // Both differences change sign together when the ends are swapped, so the slope is
        // unaffected. From (10, 5) to (0, 0) the walk starts at (0, 0) with slope 5 / 10 = 0.5.
        const float slope = float(x1 <= x2 ? dy : -dy) / float(x1 <= x2 ? dx : -dx);
        // The y is computed from the line's own end at each step, not accumulated, so a start
        // moved by clipping still lies on the line. With slope 0.5 from (0, 0), i = 4 gives y 2.
        for (int32_t i = from; i <= to; ++i)
            if (LinePointSolid(s, mask, r, float(i), float(ys) + float(int64_t(i) - xs) * slope))
                return 1;
        return 0;
    }
    // For a steep line the axes trade places: the ends are ordered by y, and x is derived from
    // each row.
    const int32_t xs = y1 <= y2 ? x1 : x2;
    const int32_t ys = y1 <= y2 ? y1 : y2;
    const int32_t ye = y1 <= y2 ? y2 : y1;
    const int32_t xe = y1 <= y2 ? x2 : x1;
    const int32_t from = std::max(ys, Mask_Trunc(s.instanceBox.top));
    const int32_t to = std::min(ye, Mask_Trunc(s.instanceBox.bottom));
    // The ends are ordered and y1 differs from y2, so the divisor is positive.
    const float slope = float(int64_t(xe) - xs) / float(int64_t(ye) - ys);
    for (int32_t j = from; j <= to; ++j)
        if (LinePointSolid(s, mask, r, float(xs) + float(int64_t(j) - ys) * slope, float(j)))
            return 1;
    return 0;
}
