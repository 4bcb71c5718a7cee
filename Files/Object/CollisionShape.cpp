// One instance against a point, a rectangle, an ellipse or a line segment.
#include "Files/Object/Collision.h"
#include "Files/Object/CollisionInternal.h"

#include "Files/Code/Instance.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"

#include <algorithm>
#include <cmath>

namespace
{
bool Destroyed(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDestroyed) != 0;
}

SpriteBox Normalised(float x1, float y1, float x2, float y2)
{
    return SpriteBox{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

float RoundEven(float value)
{
    return std::nearbyint(value); // the default rounding mode: ties to even
}

SpriteBox Rounded(const SpriteBox& box)
{
    return SpriteBox{RoundEven(box.left), RoundEven(box.top), RoundEven(box.right), RoundEven(box.bottom)};
}

// The box test shared by the rectangle, ellipse and line: false when the
// rectangle misses the instance's box or the instance is destroyed.
bool RectMeetsBox(const CInstance* instance, const SpriteBox& rect)
{
    const float t = Collision_Tolerance();
    if (instance->bboxRight + t <= rect.left || instance->bboxLeft > rect.right ||
        instance->bboxBottom + t <= rect.top || instance->bboxTop > rect.bottom)
        return false;
    return !Destroyed(instance);
}

// The per-pixel stage is skipped (answer true) unless asked for and the
// shape sprite is precise (flag 0x200).
bool SkipsPrecise(const CInstance* instance, bool precise)
{
    return !precise || (instance->instanceFlags & kInstanceFlagPreciseShape) == 0;
}

// The rotated-box stage: true when the shape has no rotated box, or the
// oriented box passes `test`.
template <typename Test> bool OrientedStage(const CInstance* instance, const CSprite* shape, Test&& test)
{
    if (!shape->rotatedBox)
        return true;
    OrientedBox box{};
    return instance->GetOrientedBox(&box) && test(box);
}

// The segment's y at `x`. A clipped end can meet the other end's x only on
// a box of no width; the end then keeps its y.
float YAt(const CollisionPoint& p, const CollisionPoint& q, float x)
{
    if (q.x == p.x)
        return p.y;
    return p.y + (x - p.x) * (q.y - p.y) / (q.x - p.x);
}

int32_t Frame(const CInstance* instance)
{
    return Collision_Frame(instance->imageIndex);
}
} // namespace

bool CInstance::CollidePoint(bool precise, float px, float py)
{
    Collision_PrepareBox(this);
    const float t = Collision_Tolerance();
    if (px >= bboxRight + t || px < bboxLeft || py >= bboxBottom + t || py < bboxTop || Destroyed(this))
        return false;
    CSprite* shape = Collision_ShapeSprite(this);
    if (shape == nullptr)
        return false;
    if (!OrientedStage(this, shape, [&](const OrientedBox& box) { return OrientedBox_ContainsPoint(box, px, py); }))
        return false;
    if (!precise || !shape->precise)
        return true;

    const CollisionSkeletonServices& skeletons = Collision_SkeletonServices();
    if (skeleton != nullptr && skeletons.containsPoint != nullptr)
        return skeletons.containsPoint(this, px, py);
    return shape->MaskContainsPoint(Frame(this), Collision_Box(this), Collision_Round(x), imageXScale, imageYScale,
                                    imageAngle, Collision_Round(y), Collision_Round(px), Collision_Round(py)) != 0;
}

bool CInstance::CollideRect(bool precise, float x1, float y1, float x2, float y2)
{
    Collision_PrepareBox(this);
    const SpriteBox rect = Normalised(x1, y1, x2, y2);
    if (!RectMeetsBox(this, rect))
        return false;
    CSprite* shape = Collision_ShapeSprite(this);
    if (shape == nullptr)
        return false;
    if (!OrientedStage(this, shape,
                       [&](const OrientedBox& box)
                       { return OrientedBox_Overlaps(box, OrientedBox_FromRect(x1, y1, x2, y2)); }))
        return false;
    if (SkipsPrecise(this, precise))
        return true;

    const CollisionSkeletonServices& skeletons = Collision_SkeletonServices();
    if (skeleton != nullptr && skeletons.intersectsRect != nullptr)
        return skeletons.intersectsRect(this, x1, y1, x2, y2);
    return shape->MaskIntersectsRect(Frame(this), Collision_Box(this), Collision_Round(x), imageXScale, imageYScale,
                                     imageAngle, Collision_Round(y), Rounded(rect)) != 0;
}

bool CInstance::CollideEllipse(bool precise, float x1, float y1, float x2, float y2)
{
    Collision_PrepareBox(this);
    const SpriteBox rect = Normalised(x1, y1, x2, y2);
    if (!RectMeetsBox(this, rect))
        return false;
    // No width or no height once rounded: the rectangle decides.
    if (RoundEven(x1) == RoundEven(x2) || RoundEven(y1) == RoundEven(y2))
        return CollideRect(precise, x1, y1, x2, y2);

    const SpriteBox ellipse = Rounded(rect);
    const float cx = (x1 + x2) / 2.0f;
    const float cy = (y1 + y2) / 2.0f;
    if ((cx < bboxLeft || cx > bboxRight) && (cy < bboxTop || cy > bboxBottom))
    {
        // The centre is off both of the box's bands: the ellipse can only
        // reach the box through one of its corners.
        const double left = std::trunc(double(bboxLeft));
        const double top = std::trunc(double(bboxTop));
        const double right = std::trunc(double(bboxRight));
        const double bottom = std::trunc(double(bboxBottom));
        if (!Ellipse_ContainsPoint(ellipse, left, top) && !Ellipse_ContainsPoint(ellipse, left, bottom) &&
            !Ellipse_ContainsPoint(ellipse, right, top) && !Ellipse_ContainsPoint(ellipse, right, bottom))
            return false;
    }

    CSprite* shape = Collision_ShapeSprite(this);
    if (shape == nullptr)
        return false;
    const float rx = std::fabs(x1 - x2) / 2.0f;
    const float ry = std::fabs(y2 - y1) / 2.0f;
    if (!OrientedStage(this, shape,
                       [&](const OrientedBox& box) { return OrientedBox_OverlapsEllipse(box, cx, cy, rx, ry); }))
        return false;
    if (SkipsPrecise(this, precise))
        return true;

    const CollisionSkeletonServices& skeletons = Collision_SkeletonServices();
    if (skeleton != nullptr && skeletons.intersectsEllipse != nullptr)
        return skeletons.intersectsEllipse(this, ellipse);
    return shape->MaskIntersectsEllipse(Frame(this), Collision_Box(this), Collision_Round(x), imageXScale, imageYScale,
                                        imageAngle, Collision_Round(y), ellipse) != 0;
}

bool CInstance::CollideLine(bool precise, float x1, float y1, float x2, float y2)
{
    Collision_PrepareBox(this);
    if (!RectMeetsBox(this, Normalised(x1, y1, x2, y2)))
        return false;

    // P is the end with the smaller x; clip both ends to the box's x range,
    // each along the segment as it stands after the previous clip.
    CollisionPoint p{x1, y1};
    CollisionPoint q{x2, y2};
    if (q.x < p.x)
        std::swap(p, q);
    const float t = Collision_Tolerance();
    if (bboxLeft > p.x)
        p = CollisionPoint{bboxLeft, YAt(p, q, bboxLeft)};
    const float right = bboxRight + t;
    if (right < q.x)
        q = CollisionPoint{right, YAt(p, q, right)};
    const float bottom = bboxBottom + t;
    if ((bboxTop > p.y && bboxTop > q.y) || (bottom <= p.y && bottom <= q.y))
        return false;

    CSprite* shape = Collision_ShapeSprite(this);
    if (shape == nullptr)
        return false;
    if (!OrientedStage(this, shape,
                       [&](const OrientedBox& box) { return OrientedBox_OverlapsSegment(box, p.x, p.y, q.x, q.y); }))
        return false;
    if (SkipsPrecise(this, precise))
        return true;

    const CollisionSkeletonServices& skeletons = Collision_SkeletonServices();
    if (skeleton != nullptr && skeletons.intersectsLine != nullptr)
        return skeletons.intersectsLine(this, p.x, p.y, q.x, q.y);
    return shape->MaskIntersectsLine(Frame(this), Collision_Box(this), Collision_Round(x), imageXScale, imageYScale,
                                     imageAngle, Collision_Round(y), Collision_Round(p.x), Collision_Round(p.y),
                                     Collision_Round(q.x), Collision_Round(q.y)) != 0;
}
