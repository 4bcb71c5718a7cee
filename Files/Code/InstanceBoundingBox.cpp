// The bounding box of an instance: its shape sprite's box placed at the
// instance's position with its scales and angle.
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Option/Options.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// This is pi rounded to float and then widened, so it sits slightly above the double value of pi.
// A more exact constant would change the sines and cosines in RotatedBox, and with them box edges
// close to a rounding tie.
constexpr double kPi = double(3.1415927f);
constexpr double kHalfTurn = 180.0;
// Whole-pixel boxes end one pixel before the next box starts.
constexpr float kWholePixel = 1.0f;

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
float RoundEven(float value)
{
    return std::nearbyint(value); // the default rounding mode: ties to even
}

// False means that the service is absent or gave no box; both callers then fall back to the
// plainly scaled shape. A box that is returned is relative to the instance's position and already
// has the scales applied.
bool NineSliceBox(const CInstance* instance, int32_t sprite, InstanceBox* out)
{
    const InstanceLoopServices& services = InstanceLoop_Services();
    return services.nineSliceBox != nullptr &&
           services.nineSliceBox(sprite, instance->imageXScale, instance->imageYScale, out);
}

InstanceBox UnrotatedBox(const CInstance* instance, int32_t sprite, const InstanceSpriteShape& shape, bool round)
{
    InstanceBox box{};
    // Only the position is added here: this box skips the rounding, edge swap and pixel step
    // below.
    if (shape.nineSlice && NineSliceBox(instance, sprite, &box))
        return InstanceBox{box.left + instance->x, box.top + instance->y, box.right + instance->x,
                           box.bottom + instance->y};

    const float xs = instance->imageXScale;
    const float ys = instance->imageYScale;
    // The shape's right and bottom edges name the last pixel covered, hence the + 1. With x 100,
    // origin 16, a shape from 0 to 31 and scale 1, left is 84 and right is 84 + 32 = 116.
    box.left = instance->x + (shape.box.left - float(shape.xOrigin)) * xs;
    box.right = box.left + xs * (shape.box.right - shape.box.left + 1.0f);
    box.top = instance->y + (shape.box.top - float(shape.yOrigin)) * ys;
    box.bottom = box.top + ys * (shape.box.bottom - shape.box.top + 1.0f);
    if (round)
        box = InstanceBox{RoundEven(box.left), RoundEven(box.top), RoundEven(box.right), RoundEven(box.bottom)};
    // A negative scale mirrors the box and reverses its edges: the same shape at scale -1 gives
    // left 116 and right 84.
    if (box.left > box.right)
        std::swap(box.left, box.right);
    if (box.top > box.bottom)
        std::swap(box.top, box.bottom);
    // This has to follow the swap. Taken earlier, the pixel would come off the wrong edge of a
    // mirrored box, giving 83 to 116 instead of 84 to 115.
    if (round)
    {
        box.right -= kWholePixel;
        box.bottom -= kWholePixel;
    }
    return box;
}

// The shape's extents around the origin, scaled but not rotated.
InstanceBox LocalExtents(const CInstance* instance, int32_t sprite, const InstanceSpriteShape& shape, bool round)
{
    InstanceBox local{};
    if (shape.nineSlice && NineSliceBox(instance, sprite, &local))
    {
        // RotatedBox takes one pixel off right and bottom when rounding, so it is added here first
        // to keep the nine-slice size.
        if (round)
        {
            local.right += kWholePixel;
            local.bottom += kWholePixel;
        }
        return local;
    }
    const float xs = instance->imageXScale;
    const float ys = instance->imageYScale;
    const float ox = float(shape.xOrigin);
    const float oy = float(shape.yOrigin);
    // The shape's edges may come in either order, but a negative scale can still leave left
    // greater than right. RotatedBox copes with that by taking the minimum and maximum itself.
    local.left = xs * (std::min(shape.box.left, shape.box.right) - ox);
    local.right = xs * (std::max(shape.box.left, shape.box.right) - ox + 1.0f);
    local.top = ys * (std::min(shape.box.top, shape.box.bottom) - oy);
    local.bottom = ys * (std::max(shape.box.top, shape.box.bottom) - oy + 1.0f);
    return local;
}

InstanceBox RotatedBox(const CInstance* instance, int32_t sprite, const InstanceSpriteShape& shape, bool round)
{
    const InstanceBox local = LocalExtents(instance, sprite, shape, round);
    const double radians = double(instance->imageAngle) * kPi / kHalfTurn;
    const float c = float(std::cos(radians));
    const float s = float(std::sin(radians));
    const float xl = local.left;
    const float xr = local.right;
    const float yt = local.top;
    const float yb = local.bottom;
    InstanceBox box{};
    // A corner (lx, ly) lands at x + lx * c + ly * s and y + ly * c - lx * s. The two terms vary
    // independently, so adding their separate extremes gives the box around all four corners.
    // Extents of -16..16 by -8..8 at 90 degrees become about x - 8..x + 8 by y - 16..y + 16.
    box.left = instance->x + std::min(xr * c, xl * c) + std::min(yb * s, yt * s);
    box.right = instance->x + std::max(xr * c, xl * c) + std::max(yb * s, yt * s);
    box.top = instance->y + std::min(yb * c, yt * c) - std::max(xr * s, xl * s);
    box.bottom = instance->y + std::max(yb * c, yt * c) - std::min(xr * s, xl * s);
    if (round)
    {
        box.left = RoundEven(box.left);
        box.top = RoundEven(box.top);
        box.right = RoundEven(box.right) - kWholePixel;
        box.bottom = RoundEven(box.bottom) - kWholePixel;
    }
    return box;
}

void StoreBox(CInstance* instance, const InstanceBox& box)
{
    instance->bboxLeft = box.left;
    instance->bboxTop = box.top;
    instance->bboxRight = box.right;
    instance->bboxBottom = box.bottom;
}
} // namespace

void Compute_BoundingBox(CInstance* instance, bool updateIndex)
{
    ProfilerPhaseScope profile(kPhaseComputeBoundingBox);
    // Saved before StoreBox overwrites the fields, because the spatial index is handed the
    // previous box along with the instance.
    const InstanceBox old{instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom};
    const InstanceLoopServices& services = InstanceLoop_Services();

    const int32_t sprite = instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex;
    InstanceSpriteShape shape{};
    if (services.spriteShape == nullptr || !services.spriteShape(sprite, &shape))
    {
        // No shape: a point, and the spatial index is left as it is.
        StoreBox(instance, InstanceBox{instance->x, instance->y, instance->x, instance->y});
        instance->instanceFlags &= ~(kInstanceFlagPreciseShape | kInstanceFlagBBoxDirty);
        return;
    }

    const bool round = Options_UsesOlderRounding();
    // Only an angle of exactly 0 takes the unrotated path; a stored 360 goes through the sine and
    // cosine.
    StoreBox(instance, instance->imageAngle == 0.0f ? UnrotatedBox(instance, sprite, shape, round)
                                                    : RotatedBox(instance, sprite, shape, round));
    if (shape.precise)
        instance->instanceFlags |= kInstanceFlagPreciseShape;
    else
        instance->instanceFlags &= ~kInstanceFlagPreciseShape;
    // The new box and both flags are in place before the index service runs, so it sees the
    // instance in its final state.
    instance->instanceFlags &= ~kInstanceFlagBBoxDirty;
    if (updateIndex && services.spatialIndexUpdate != nullptr)
        services.spatialIndexUpdate(instance, &old);
}

void Instance_ComputeBoundingBox(CInstance* instance)
{
    Compute_BoundingBox(instance, true);
}
