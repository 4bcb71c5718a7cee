// Sprite against sprite: the first solid pixel the two placed masks share
// inside the overlap of the two instance boxes.
#include "Files/Sprite/CollisionMaskMath.h"
#include "Files/Sprite/SpriteCollision.h"

#include <algorithm>
#include <cmath>

namespace
{
// Centred sampling computes floor and ceiling with this bias so that the
// conversion truncates a positive value.
constexpr float kCentredBias = 32768.0f;
constexpr float kPixelCentre = 0.5f;

// Both ends of the range count as inside. A value that is not a number fails both comparisons and
// gives false.
bool Within(float value, float epsilon, float around)
{
    return value >= around - epsilon && value <= around + epsilon;
}

// The angle is compared as it stands, without wrapping, so with a small epsilon 360 degrees still
// counts as rotated.
bool IsRotated(const PlacedSprite& p, float epsilon)
{
    return !Within(p.angle, epsilon, 0.0f);
}

// Whether a placed sprite is solid at a frame pixel (a sprite without masks
// is solid wherever the frame is).
bool SolidAt(const PlacedSprite& p, const SpriteMask* mask, int32_t mx, int32_t my)
{
    // The frame test comes first so that Mask_At is asked only about pixels inside the frame.
    if (!Mask_InFrame(*p.sprite, mx, my))
        return false;
    if (!Mask_HasData(*p.sprite))
        return true;
    // A sprite that has mask data but no mask for this frame is empty, unlike one without mask
    // data.
    return mask != nullptr && Mask_At(*p.sprite, mask, mx, my);
}

// Rotated mapping of a room point into frame coordinates.
void MapRotated(const PlacedSprite& p, float px, float py, float x, float y, float* mx, float* my)
{
    // Undoes the placement in reverse: subtract the position, turn, divide by the scale, add the
    // origin. With no turn, origin 8, position 100 and scale 2, room x 110 gives 8 + 10 / 2 = 13.
    // Both scales must be nonzero.
    const MaskRotation r = Mask_Rotation(p.angle);
    *mx = float(p.sprite->xOrigin) + (r.c * (x - px) + r.s * (y - py)) / p.xScale;
    *my = float(p.sprite->yOrigin) + (r.c * (y - py) - r.s * (x - px)) / p.yScale;
}

bool SolidAtReal(const PlacedSprite& p, const SpriteMask* mask, float mx, float my)
{
    const SpriteCollisionView& v = *p.sprite;
    // The range is checked before truncating because -0.5 would truncate to pixel 0 and count as a
    // hit. The negated form also turns away coordinates that are not numbers.
    if (!(mx >= 0.0f && my >= 0.0f && mx < float(v.width) && my < float(v.height)))
        return false;
    return SolidAt(p, mask, Mask_Trunc(mx), Mask_Trunc(my));
}

// The overlap of the two instance boxes.
SpriteBox Overlap(const PlacedSprite& a, const PlacedSprite& b)
{
    // Boxes that lie apart give an inverted result: 0..10 and 20..30 give left 20 and right 10,
    // and the scan loops then run zero times.
    return SpriteBox{std::max(a.instanceBox.left, b.instanceBox.left), std::max(a.instanceBox.top, b.instanceBox.top),
                     std::min(a.instanceBox.right, b.instanceBox.right),
                     std::min(a.instanceBox.bottom, b.instanceBox.bottom)};
}

// How one sprite maps a scanned pixel in the integer-collision scan.
enum class PixelMapping
{
    Rotated,
    IntegerOffset,
    Scaled,
};

bool SolidForPixel(const PlacedSprite& p, const SpriteMask* mask, PixelMapping mapping, float px, float py, int32_t x,
                   int32_t y)
{
    switch (mapping)
    {
    case PixelMapping::Rotated:
    {
        float mx = 0.0f;
        float my = 0.0f;
        MapRotated(p, px, py, float(x), float(y), &mx, &my);
        return SolidAtReal(p, mask, mx, my);
    }
    case PixelMapping::IntegerOffset:
        // ScanPosition has already rounded px and py for this mapping, so truncating them here
        // only changes their type.
        return SolidAt(p, mask, Mask_IntegerOffset(x, Mask_Trunc(px), p.sprite->xOrigin),
                       Mask_IntegerOffset(y, Mask_Trunc(py), p.sprite->yOrigin));
    case PixelMapping::Scaled:
        // With origin 8, position 100 and scale 2, room pixel 105 maps to 8 + 5 / 2 = 10.5 and
        // reads frame pixel 10.
        return SolidAt(p, mask, Mask_Trunc(float(p.sprite->xOrigin) + (float(x) - px) / p.xScale),
                       Mask_Trunc(float(p.sprite->yOrigin) + (float(y) - py) / p.yScale));
    }
    return false;
}

// A placed sprite's position, shifted by -1 on an axis whose scale is
// negative; rounded (halves to even) for the integer-offset mapping.
void ScanPosition(const PlacedSprite& p, PixelMapping mapping, float* px, float* py)
{
    *px = p.x - (p.xScale < 0.0f ? 1.0f : 0.0f);
    *py = p.y - (p.yScale < 0.0f ? 1.0f : 0.0f);
    // Under the default rounding mode 10.5 becomes 10 and 11.5 becomes 12. The other two mappings
    // keep the fraction.
    if (mapping == PixelMapping::IntegerOffset)
    {
        *px = std::nearbyint(*px);
        *py = std::nearbyint(*py);
    }
}

// Adding the bias makes truncation act as a floor for values from -32768 up: -2.3 becomes 32765.7,
// then 32765, then -3, where plain truncation would give -2.
int32_t CentredFloor(float v)
{
    return Mask_Trunc(v + kCentredBias) - int32_t(kCentredBias);
}

// The mirrored trick, for values up to 32768: 2.3 becomes 32765.7, then 32765, and 32768 - 32765
// gives 3. Whole numbers stay as they are.
int32_t CentredCeil(float v)
{
    return int32_t(kCentredBias) - Mask_Trunc(kCentredBias - v);
}

// Acceptance box of the centred test, in frame pixels, half-open.
SpriteBox AcceptanceBox(const SpriteCollisionView& v)
{
    // The sprite's box names its last pixel, so 1 is added to get an exclusive end: 0..15 becomes
    // 0 up to but not including 16.
    SpriteBox box{v.bbox.left, v.bbox.top, v.bbox.right + 1.0f, v.bbox.bottom + 1.0f};
    if (v.precise)
        box = SpriteBox{std::max(box.left, 0.0f), std::max(box.top, 0.0f), std::min(box.right, float(v.width)),
                        std::min(box.bottom, float(v.height))};
    return box;
}

// Samples at start, start + 1, ... while below end.
int32_t SampleCount(float start, float end)
{
    // Written as a negation so that bounds that are not numbers also give no samples.
    if (!(end > start))
        return 0;
    // From 10.5 to 13 the distance is 2.5, which rounds up to 3 samples: 10.5, 11.5 and 12.5.
    return Mask_Trunc(std::ceil(end - start));
}

// What stays constant for one sprite during the centred scan, worked out once before the loops. It
// points at the caller's PlacedSprite and must not outlive it.
struct CentredSide
{
    const PlacedSprite* p;
    const SpriteMask* mask;
    SpriteBox accept;
    bool rotated;
    // When false, the acceptance box alone decides.
    bool useMask;
};

CentredSide MakeCentredSide(const PlacedSprite& p, float epsilon)
{
    const SpriteCollisionView& v = *p.sprite;
    return CentredSide{&p, Mask_ForFrame(v, p.frame), AcceptanceBox(v), IsRotated(p, epsilon),
                       v.precise && Mask_HasData(v)};
}

bool CentredPasses(const CentredSide& s, float mx, float my, bool columnOnly)
{
    const bool inColumn = mx >= s.accept.left && mx < s.accept.right;
    // An imprecise sprite is judged by its column alone in an unrotated scan; its frame row is
    // ignored.
    if (!s.p->sprite->precise && columnOnly)
        return inColumn;
    if (!inColumn || !(my >= s.accept.top && my < s.accept.bottom))
        return false;
    if (!s.useMask)
        return true;
    // A side that uses its mask is precise, so its acceptance box was cut to the frame. The
    // coordinates are therefore not negative here, and truncation equals floor.
    return s.mask != nullptr && SolidAt(*s.p, s.mask, Mask_Trunc(mx), Mask_Trunc(my));
}

void CentredMap(const CentredSide& s, float x, float y, float* mx, float* my)
{
    const PlacedSprite& p = *s.p;
    // An angle within epsilon is treated as exactly zero, which keeps frame x independent of room
    // y. The column stepping in CollisionMask_PreciseCentred relies on that.
    if (s.rotated)
    {
        MapRotated(p, p.x, p.y, x, y, mx, my);
        return;
    }
    *mx = float(p.sprite->xOrigin) + (x - p.x) / p.xScale;
    *my = float(p.sprite->yOrigin) + (y - p.y) / p.yScale;
}
} // namespace

bool CollisionMask_Precise(const PlacedSprite& a, const PlacedSprite& b, float epsilon)
{
    if (a.sprite == nullptr || b.sprite == nullptr || a.sprite->frameCount <= 0 || b.sprite->frameCount <= 0)
        return false;
    // The scales are divisors in the mappings below.
    if (a.xScale == 0.0f || a.yScale == 0.0f || b.xScale == 0.0f || b.yScale == 0.0f)
        return false;

    // One mapping serves both sprites. If either is rotated, both take the rotated path, and a
    // single scale away from 1 moves both to the scaled one.
    PixelMapping mapping = PixelMapping::Scaled;
    if (IsRotated(a, epsilon) || IsRotated(b, epsilon))
        mapping = PixelMapping::Rotated;
    else if (Within(a.xScale, epsilon, 1.0f) && Within(a.yScale, epsilon, 1.0f) && Within(b.xScale, epsilon, 1.0f) &&
             Within(b.yScale, epsilon, 1.0f))
        mapping = PixelMapping::IntegerOffset;

    float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
    ScanPosition(a, mapping, &ax, &ay);
    ScanPosition(b, mapping, &bx, &by);
    const SpriteMask* maskA = Mask_ForFrame(*a.sprite, a.frame);
    const SpriteMask* maskB = Mask_ForFrame(*b.sprite, b.frame);

    const SpriteBox area = Overlap(a, b);
    // The loops include both ends, so an overlap from 10 to 12 scans columns 10, 11 and 12.
    const int32_t x0 = Mask_Trunc(area.left);
    const int32_t x1 = Mask_Trunc(area.right);
    const int32_t y0 = Mask_Trunc(area.top);
    const int32_t y1 = Mask_Trunc(area.bottom);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            if (SolidForPixel(a, maskA, mapping, ax, ay, x, y) && SolidForPixel(b, maskB, mapping, bx, by, x, y))
                return true;
    return false;
}

bool CollisionMask_PreciseCentred(const PlacedSprite& a, const PlacedSprite& b, float epsilon)
{
    if (a.sprite == nullptr || b.sprite == nullptr)
        return false;
    if (a.xScale == 0.0f || a.yScale == 0.0f || b.xScale == 0.0f || b.yScale == 0.0f)
        return false;

    const CentredSide sa = MakeCentredSide(a, epsilon);
    const CentredSide sb = MakeCentredSide(b, epsilon);
    // Without rotation a frame column depends only on the room column, so it can be stepped once
    // per column instead of being mapped for each sample.
    const bool neitherRotated = !sa.rotated && !sb.rotated;
    const SpriteBox area = Overlap(a, b);
    // Samples sit on pixel centres: an overlap from 10.2 to 12.2 starts at 10.5 and ends before
    // 13, giving 10.5, 11.5 and 12.5.
    const float xStart = float(CentredFloor(area.left)) + kPixelCentre;
    const float xEnd = float(CentredCeil(area.right));
    const float yStart = float(CentredFloor(area.top)) + kPixelCentre;
    const float yEnd = float(CentredCeil(area.bottom));

    float mxA = 0.0f, myA = 0.0f, mxB = 0.0f, myB = 0.0f;
    CentredMap(sa, xStart, yStart, &mxA, &myA);
    CentredMap(sb, xStart, yStart, &mxB, &myB);
    // Integer counters keep the loops finite whatever the box size.
    const int32_t columns = SampleCount(xStart, xEnd);
    const int32_t rows = SampleCount(yStart, yEnd);
    for (int32_t i = 0; i < columns; ++i)
    {
        const float x = xStart + float(i);
        for (int32_t j = 0; j < rows; ++j)
        {
            const float y = yStart + float(j);
            float ma = mxA, mb = mxB;
            if (neitherRotated)
            {
                // Only the rows are mapped here; mxA and mxB already hold this column's frame x.
                myA = float(a.sprite->yOrigin) + (y - a.y) / a.yScale;
                myB = float(b.sprite->yOrigin) + (y - b.y) / b.yScale;
            }
            else
            {
                CentredMap(sa, x, y, &ma, &myA);
                CentredMap(sb, x, y, &mb, &myB);
            }
            if (CentredPasses(sa, ma, myA, neitherRotated) && CentredPasses(sb, mb, myB, neitherRotated))
                return true;
        }
        if (neitherRotated)
        {
            // One room pixel is 1 / scale frame pixels: 0.5 at scale 2, and -1 at scale -1, which
            // walks the frame backwards. This must follow the row loop, since the first column
            // uses the values mapped at xStart.
            mxA += 1.0f / a.xScale;
            mxB += 1.0f / b.xScale;
        }
    }
    return false;
}
