// Oriented boxes and the separating-axis tests on them.
//
// All projections are 32-bit floats, and every overlap is strict: shapes
// whose projections only touch on some axis are separate.
#include "Files/Object/Collision.h"

#include "Files/Code/Instance.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = double(3.1415927f);
constexpr double kHalfTurn = 180.0;
// Oriented boxes are placed half a pixel up and left of the instance.
constexpr float kPixelCentre = 0.5f;

struct Axis
{
    float x;
    float y;
};

struct Interval
{
    float min;
    float max;
};

// The unit normal of the edge from `from` to `to`; false for an edge of
// length 0 (a box squashed flat), which tells nothing about separation.
bool EdgeNormal(const CollisionPoint& from, const CollisionPoint& to, Axis* out)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f))
        return false;
    *out = Axis{-dy / length, dx / length};
    return true;
}

float Project(const Axis& axis, float px, float py)
{
    return axis.x * px + axis.y * py;
}

Interval ProjectPoints(const Axis& axis, const CollisionPoint* points, int32_t count)
{
    Interval interval{Project(axis, points[0].x, points[0].y), Project(axis, points[0].x, points[0].y)};
    for (int32_t i = 1; i < count; ++i)
    {
        const float p = Project(axis, points[i].x, points[i].y);
        interval.min = std::min(interval.min, p);
        interval.max = std::max(interval.max, p);
    }
    return interval;
}

bool Separate(const Interval& a, const Interval& b)
{
    return a.max <= b.min || a.min >= b.max;
}

// The box's axes: normals of its edges 0 -> 1 and 1 -> 2. Returns how many
// were usable.
int32_t BoxAxes(const OrientedBox& box, Axis* axes)
{
    int32_t count = 0;
    for (int32_t edge = 0; edge < kOrientedBoxAxes; ++edge)
    {
        if (EdgeNormal(box.corners[edge], box.corners[edge + 1], &axes[count]))
            ++count;
    }
    return count;
}

// True when some axis of `box` separates it from `points`.
bool SeparatedOnBoxAxes(const OrientedBox& box, const CollisionPoint* points, int32_t count)
{
    Axis axes[kOrientedBoxAxes];
    const int32_t axisCount = BoxAxes(box, axes);
    for (int32_t i = 0; i < axisCount; ++i)
    {
        if (Separate(ProjectPoints(axes[i], box.corners, kOrientedBoxCorners), ProjectPoints(axes[i], points, count)))
            return true;
    }
    return false;
}

// The shape sprite's box around the origin, scaled but not rotated.
SpriteBox LocalExtents(const CInstance* instance, const CSprite* sprite)
{
    if (sprite->NineSliceEnabled())
        return sprite->GetNineSliceBBox(instance->imageXScale, instance->imageYScale);
    const float xs = instance->imageXScale;
    const float ys = instance->imageYScale;
    const float ox = float(sprite->xOrigin);
    const float oy = float(sprite->yOrigin);
    SpriteBox local{};
    local.left = xs * (std::min(sprite->bboxLeft, sprite->bboxRight) - ox);
    local.right = xs * (std::max(sprite->bboxLeft, sprite->bboxRight) - ox + 1.0f);
    local.top = ys * (std::min(sprite->bboxTop, sprite->bboxBottom) - oy);
    local.bottom = ys * (std::max(sprite->bboxTop, sprite->bboxBottom) - oy + 1.0f);
    return local;
}
} // namespace

OrientedBox OrientedBox_FromRect(float x1, float y1, float x2, float y2)
{
    return OrientedBox{{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}};
}

bool OrientedBox_Overlaps(const OrientedBox& a, const OrientedBox& b)
{
    return !SeparatedOnBoxAxes(a, b.corners, kOrientedBoxCorners) &&
           !SeparatedOnBoxAxes(b, a.corners, kOrientedBoxCorners);
}

bool OrientedBox_ContainsPoint(const OrientedBox& box, float px, float py)
{
    Axis axes[kOrientedBoxAxes];
    const int32_t axisCount = BoxAxes(box, axes);
    for (int32_t i = 0; i < axisCount; ++i)
    {
        const Interval range = ProjectPoints(axes[i], box.corners, kOrientedBoxCorners);
        const float p = Project(axes[i], px, py);
        if (!(p > range.min && p < range.max))
            return false;
    }
    return true;
}

// `rx` must not be 0: the caller tests an ellipse of zero width as a
// rectangle.
bool OrientedBox_OverlapsEllipse(const OrientedBox& box, float cx, float cy, float rx, float ry)
{
    // Squash x so that the ellipse becomes a circle of radius |ry|.
    const float squash = std::fabs(ry / rx);
    const float radius = std::fabs(ry);
    OrientedBox scaled = box;
    for (CollisionPoint& corner : scaled.corners)
        corner.x *= squash;
    const float centreX = cx * squash;

    Axis axes[kOrientedBoxAxes];
    const int32_t axisCount = BoxAxes(scaled, axes);
    for (int32_t i = 0; i < axisCount; ++i)
    {
        const Interval range = ProjectPoints(axes[i], scaled.corners, kOrientedBoxCorners);
        const float p = Project(axes[i], centreX, cy);
        if (p - radius >= range.max || p + radius <= range.min)
            return false;
    }
    return true;
}

bool OrientedBox_OverlapsSegment(const OrientedBox& box, float x1, float y1, float x2, float y2)
{
    const CollisionPoint segment[2] = {{x1, y1}, {x2, y2}};
    if (SeparatedOnBoxAxes(box, segment, 2))
        return false;
    Axis normal{};
    if (!EdgeNormal(segment[0], segment[1], &normal))
        return true; // a single point: the box's axes decided
    return !Separate(ProjectPoints(normal, box.corners, kOrientedBoxCorners), ProjectPoints(normal, segment, 2));
}

bool Ellipse_ContainsPoint(const SpriteBox& e, double px, double py)
{
    const double cx = (double(e.left) + double(e.right)) / 2.0;
    const double cy = (double(e.top) + double(e.bottom)) / 2.0;
    const double rx = (double(e.right) - double(e.left)) / 2.0;
    const double ry = (double(e.bottom) - double(e.top)) / 2.0;
    const double dy = (py - cy) / ry;
    const double dx = (px - cx) / rx;
    return dy * dy + dx * dx <= 1.0;
}

bool CInstance::GetOrientedBox(OrientedBox* out) const
{
    const int32_t shape = maskIndex >= 0 ? maskIndex : spriteIndex;
    const CSprite* sprite = Sprite_Get(shape);
    if (sprite == nullptr)
        return false;

    const SpriteBox local = LocalExtents(this, sprite);
    const double radians = double(imageAngle) * kPi / kHalfTurn;
    const float c = float(std::cos(radians));
    const float s = float(std::sin(radians));
    const float originX = x - kPixelCentre;
    const float originY = y - kPixelCentre;
    const CollisionPoint localCorners[kOrientedBoxCorners] = {
        {local.left, local.top}, {local.right, local.top}, {local.right, local.bottom}, {local.left, local.bottom}};
    for (int32_t i = 0; i < kOrientedBoxCorners; ++i)
    {
        const float lx = localCorners[i].x;
        const float ly = localCorners[i].y;
        out->corners[i] = CollisionPoint{originX + lx * c + ly * s, originY + ly * c - lx * s};
    }
    return true;
}
