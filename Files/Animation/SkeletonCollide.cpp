// A skeleton state's bounds and its collision tests against points, lines,
// rectangles, ellipses, other skeletons and sprite masks.
#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonDrawInternal.h"
#include "Files/Animation/SkeletonStatePrep.h"

#include <algorithm>
#include <cmath>

#include "Files/Code/Instance.h"
#include "Files/Sprite/CollisionMaskMath.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"

namespace
{

constexpr float kRound = 0.5f;
// Positions of the values in the six-element pose arrays that CollideSkeleton and
// CollideSpriteMask receive; callers must fill them in this order.
constexpr int kPoseFrame = 0, kPoseX = 1, kPoseY = 2, kPoseXScale = 3, kPoseYScale = 4, kPoseAngle = 5;

float Truncated(float value)
{
    return float(Mask_Trunc(value));
}

// To be asked after posing, since the pose is what brings the bounds up to date.
bool HasPolygons(const CSkeletonAnimation* state)
{
    return state->bounds != nullptr && !state->bounds->polygons.empty();
}

void PoseArray(CSkeletonAnimation* state, const float pose[6])
{
    SkeletonPrep_Pose(state, nullptr, nullptr, pose[kPoseFrame], pose[kPoseX], pose[kPoseY], pose[kPoseXScale],
                      pose[kPoseYScale], pose[kPoseAngle]);
}

// The point scans visit at most this many integer points per axis, so a
// huge skeleton or shape cannot keep a collision test going for ever.
constexpr int32_t kMaxScanPoints = 8192;

// Integer points of [lo, hi], clamped so a loop over them stays bounded.
struct IntRange
{
    int32_t first, last;
};
// Rounds inwards, so the points lie inside the interval: 2.3 to 5.8 gives 3 to 5. When no integer
// fits, as in 2.3 to 2.8, `first` is 3 and `last` 2, and a loop over the range does not run.
IntRange RangeOf(float lo, float hi)
{
    IntRange range{Mask_Trunc(std::ceil(lo)), Mask_Trunc(std::floor(hi))};
    // The difference is taken in 64 bits because it can exceed int32. `first` plus 8191 cannot
    // overflow, as it stays below the old `last`.
    if (int64_t(range.last) - range.first >= kMaxScanPoints)
        range.last = range.first + kMaxScanPoints - 1;
    return range;
}

// Scales the point so that the ellipse becomes a unit circle. For a box from 0,0 to 10,6 the
// centre is 5,3 and the radii are 5 and 3: point 8,5 gives 0.36 + 0.44 = 0.80 and is inside, while
// 9,5 gives 1.08 and is outside.
bool EllipseHolds(float i, float j, const SpriteBox& rect)
{
    const float cx = (rect.left + rect.right) * 0.5f;
    const float cy = (rect.top + rect.bottom) * 0.5f;
    const float rx = (rect.right - rect.left) * 0.5f;
    const float ry = (rect.bottom - rect.top) * 0.5f;
    // Prevents a division by zero; an ellipse without width or height holds just its centre.
    if (rx <= 0.0f || ry <= 0.0f)
        return i == cx && j == cy;
    const float u = (i - cx) / rx;
    const float v = (j - cy) / ry;
    return u * u + v * v <= 1.0f;
}

// A room point mapped into the other sprite's frame (position subtracted,
// rotated back, unscaled, origin added, truncated) lies on its shape.
struct PlacedOther
{
    // Both pointers are borrowed and must stay valid for the whole scan.
    const SpriteCollisionView* view;
    const SpriteMask* mask;
    float x, y, xScale, yScale;
    MaskRotation rotation;
};
bool OtherSolidAt(const PlacedOther& o, float px, float py)
{
    const float dx = px - o.x;
    const float dy = py - o.y;
    // Undoes the placement in reverse order. With no rotation, a sprite at x 100 with scale 2 and
    // origin 8 maps room x 110 to 10 / 2 + 8 = 13.
    const int32_t mx = Mask_Trunc((o.rotation.c * dx + o.rotation.s * dy) / o.xScale + float(o.view->xOrigin));
    const int32_t my = Mask_Trunc((o.rotation.c * dy - o.rotation.s * dx) / o.yScale + float(o.view->yOrigin));
    if (!Mask_InFrame(*o.view, mx, my))
        return false;
    // Without precise collision, or without a mask for the frame, the whole frame counts as solid.
    if (!o.view->precise || o.mask == nullptr)
        return true;
    return Mask_At(*o.view, o.mask, mx, my);
}

} // namespace

bool CSkeletonAnimation::ComputeBoundingBox(SpriteBox* out, float frame, float x, float y, float xScale, float yScale,
                                            float angle)
{
    // Unlike the collision tests, this pose is told the current instance and its sprite.
    CInstance* instance = Skeleton_CurrentInstance();
    CSprite* sprite = instance != nullptr ? Sprite_Get(instance->spriteIndex) : nullptr;
    SkeletonPrep_Pose(this, instance, sprite, frame, x, y, xScale, yScale, angle);
    // Tested after the pose, so the skeleton is posed even when `out` is null or no polygons
    // exist.
    if (!HasPolygons(this) || out == nullptr)
        return false;
    // Adding a half before truncating rounds to the nearest pixel: 10.6 becomes 11.1 and then 11.
    out->left = Truncated(bounds->minX + kRound);
    out->top = Truncated(bounds->minY + kRound);
    out->right = Truncated(bounds->maxX + kRound);
    out->bottom = Truncated(bounds->maxY + kRound);
    return true;
}

// Measures the bones as they stand, without posing them first. The outputs are left untouched when
// it returns false.
bool CSkeletonAnimation::GetMinMax(float* minX, float* minY, float* maxX, float* maxY)
{
    if (skeleton == nullptr || bounds == nullptr)
        return false;
    // The order matters: the polygons are built from the bones' world transforms, so stale
    // transforms would give stale bounds.
    SkelSkeleton_UpdateWorldTransform(skeleton);
    SkelBounds_Update(bounds, skeleton, true);
    if (bounds->polygons.empty())
        return false;
    *minX = bounds->minX;
    *minY = bounds->minY;
    *maxX = bounds->maxX;
    *maxY = bounds->maxY;
    return true;
}

int32_t CSkeletonAnimation::GetBoundsCount()
{
    if (skeleton == nullptr || bounds == nullptr)
        return 0;
    SkelSkeleton_UpdateWorldTransform(skeleton);
    SkelBounds_Update(bounds, skeleton, true);
    return int32_t(bounds->polygons.size());
}

// The returned name and vertices point into the skeleton's own storage and are not copies. Another
// bounds update may move or change the vertices, so use them before the next call.
bool CSkeletonAnimation::GetBounds(int32_t n, const char** name, int32_t* vertexCount, const float** vertices)
{
    // This call refreshes the bounds as well as counting them, so it has to come before `polygons`
    // is read.
    const int32_t count = GetBoundsCount();
    if (n < 0 || n >= count || size_t(n) >= bounds->boxes.size())
        return false;
    const SkelVec<float>& polygon = bounds->polygons[size_t(n)];
    if (name != nullptr)
        *name = bounds->boxes[size_t(n)] != nullptr ? bounds->boxes[size_t(n)]->name.c_str() : "";
    // The polygon stores x and y alternately, so 8 reals make 4 vertices.
    if (vertexCount != nullptr)
        *vertexCount = int32_t(polygon.size() / 2);
    if (vertices != nullptr)
        *vertices = polygon.data();
    return true;
}

bool CSkeletonAnimation::CollidePoint(float frame, float x, float y, float xScale, float yScale, float angle, float px,
                                      float py)
{
    SkeletonPrep_Pose(this, nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    // The polygon test goes first, as `bounds` may be null for a state without them.
    return HasPolygons(this) && SkelBounds_ContainsPoint(bounds, px, py) != nullptr;
}

bool CSkeletonAnimation::CollideLine(float frame, float x, float y, float xScale, float yScale, float angle, float x1,
                                     float y1, float x2, float y2)
{
    SkeletonPrep_Pose(this, nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    return HasPolygons(this) && SkelBounds_IntersectsSegment(bounds, x1, y1, x2, y2) != nullptr;
}

bool CSkeletonAnimation::CollideRect(float frame, float x, float y, float xScale, float yScale, float angle, float x1,
                                     float y1, float x2, float y2)
{
    SkeletonPrep_Pose(this, nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    return SkeletonGeom_RectHits(bounds, x1, y1, x2, y2);
}

bool CSkeletonAnimation::CollideEllipse(float x1, float y1, float x2, float y2, float frame, float x, float y,
                                        float xScale, float yScale, float angle)
{
    SkeletonPrep_Pose(this, nullptr, nullptr, frame, x, y, xScale, yScale, angle);
    if (!HasPolygons(this))
        return false;
    // The corners may come in any order; sorting them keeps the radii in EllipseHolds from turning
    // negative.
    const SpriteBox rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // Scanning just the overlap of the ellipse's box and the skeleton's bounds saves work; boxes
    // that do not overlap give an empty range.
    const IntRange columns = RangeOf(std::max(rect.left, bounds->minX), std::min(rect.right, bounds->maxX));
    const IntRange rows = RangeOf(std::max(rect.top, bounds->minY), std::min(rect.bottom, bounds->maxY));
    // A 64-bit counter can step past a `last` at the int32 maximum, where a 32-bit one would
    // overflow. A hit needs an integer point inside both shapes.
    for (int64_t i = columns.first; i <= columns.last; i++)
        for (int64_t j = rows.first; j <= rows.last; j++)
        {
            const float fi = float(i);
            const float fj = float(j);
            if (EllipseHolds(fi, fj, rect) && SkelBounds_ContainsPoint(bounds, fi, fj) != nullptr)
                return true;
        }
    return false;
}

bool CSkeletonAnimation::CollideSkeleton(CSkeletonAnimation* other, const float thisPose[6], const float otherPose[6])
{
    if (other == nullptr)
        return false;
    // Both skeletons are posed before either's bounds are passed on, so the test compares the two
    // requested poses.
    PoseArray(this, thisPose);
    PoseArray(other, otherPose);
    return SkeletonGeom_BoundsMeet(bounds, other->bounds);
}

bool CSkeletonAnimation::CollideSpriteMask(CSprite* sprite, const SpriteBox& otherBox, int32_t otherFrame,
                                           const float thisPose[6], float otherX, float otherY, float otherXScale,
                                           float otherYScale, float otherAngle)
{
    if (sprite == nullptr || sprite->frameCount <= 0)
        return false;
    PoseArray(this, thisPose);
    if (!HasPolygons(this))
        return false;
    // The masks must exist before the view and the frame's mask are taken from the sprite.
    sprite->EnsureMasks();
    const SpriteCollisionView view = SpriteCollision_View(sprite);
    // The rotation is computed once here rather than for each scanned point.
    const PlacedOther other{&view,       Mask_ForFrame(view, otherFrame), otherX, otherY, otherXScale,
                            otherYScale, Mask_Rotation(otherAngle)};
    // `otherBox` limits the scan, so it must enclose the placed sprite; solid pixels outside it
    // are not tested.
    const IntRange columns = RangeOf(std::max(bounds->minX, otherBox.left), std::min(bounds->maxX, otherBox.right));
    const IntRange rows = RangeOf(std::max(bounds->minY, otherBox.top), std::min(bounds->maxY, otherBox.bottom));
    for (int64_t i = columns.first; i <= columns.last; i++)
        for (int64_t j = rows.first; j <= rows.last; j++)
        {
            const float fi = float(i);
            const float fj = float(j);
            // Both shapes must hold the same integer point. The scan stops at the first one found.
            if (OtherSolidAt(other, fi, fj) && SkelBounds_ContainsPoint(bounds, fi, fj) != nullptr)
                return true;
        }
    return false;
}
