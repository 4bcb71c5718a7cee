// Instance against instance, the box preparation every test starts with,
// and the skeleton hooks.
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Object/Collision.h"
#include "Files/Object/CollisionInternal.h"

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Option/Options.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"

#include <cmath>
#include <limits>

namespace
{
// Decides whether two instances touch, going from cheap tests to costly ones: boxes, then oriented
// boxes when a shape is rotated, then pixel masks when a shape is precise. Collision_Instance
// sends an instance that has a skeleton and no mask of its own down a separate path, provided the
// needed hooks are set. Those hooks sit in one shared table, empty until
// Collision_SetSkeletonServices fills it, and are checked for null before use. The box helpers
// rely on the dirty flag, so a skeleton's box has to be written before the ordinary recompute is
// considered.
CollisionSkeletonServices g_SkeletonServices{};

bool Destroyed(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDestroyed) != 0;
}

void RecomputeIfDirty(CInstance* instance)
{
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(instance, true);
}

// The skeleton's box into the instance box, when the skeleton hooks give one.
void SkeletonBox(CInstance* instance)
{
    if (instance->skeleton == nullptr || g_SkeletonServices.boundingBox == nullptr)
        return;
    SpriteBox box{};
    if (!g_SkeletonServices.boundingBox(instance, instance->imageIndex, instance->x, instance->y, instance->imageXScale,
                                        instance->imageYScale, instance->imageAngle, &box))
        return;
    instance->bboxLeft = box.left;
    instance->bboxTop = box.top;
    instance->bboxRight = box.right;
    instance->bboxBottom = box.bottom;
    // Clearing the dirty flag keeps a following RecomputeIfDirty from overwriting the skeleton's
    // box. When the hook is absent or declines, the flag stays as it was and the ordinary box is
    // computed if due.
    instance->instanceFlags &= ~kInstanceFlagBBoxDirty;
    instance->instanceFlags |= kInstanceFlagPreciseShape;
}

// Instance boxes overlap once the tolerance widens a's right and bottom
// edges and `otherMargin` widens b's.
bool BoxesOverlap(const CInstance* a, const CInstance* b, float t, float otherMargin)
{
    // Touching edges count as apart: with t = 1, a right edge at 9 and b's left edge at 10 do not
    // overlap, while a left edge at 9.5 does.
    return !(b->bboxLeft >= a->bboxRight + t || b->bboxRight + otherMargin <= a->bboxLeft ||
             b->bboxTop >= a->bboxBottom + t || b->bboxBottom + otherMargin <= a->bboxTop);
}

// The skeleton test needs its box hook and the hook of the final test.
bool SkeletonTestAvailable(const CInstance* a, const CInstance* b)
{
    // A mask index of 0 or more replaces the skeleton as the shape, so the ordinary test applies.
    if (a->skeleton == nullptr || a->maskIndex >= 0 || g_SkeletonServices.boundingBox == nullptr)
        return false;
    return b->skeleton != nullptr ? g_SkeletonServices.collideSkeletons != nullptr
                                  : g_SkeletonServices.collideMask != nullptr;
}

// a has a skeleton state; b is any instance.
bool SkeletonCollision(CInstance* a, CInstance* b, bool precise)
{
    // Both skeleton boxes come before the recomputes, which then act only on boxes still dirty.
    // This happens whatever `refresh` Collision_Instance was given.
    SkeletonBox(a);
    SkeletonBox(b);
    RecomputeIfDirty(a);
    RecomputeIfDirty(b);

    const float t = Collision_Tolerance();
    if (b->bboxLeft >= a->bboxRight + t || a->bboxLeft >= b->bboxRight + kCollisionSkeletonOtherMargin ||
        b->bboxTop >= a->bboxBottom + t || a->bboxTop >= b->bboxBottom + kCollisionSkeletonOtherMargin)
        return false;

    CSprite* shapeB = Collision_ShapeSprite(b);
    if (shapeB == nullptr)
        return false;
    const CSprite* spriteA = Sprite_Get(a->spriteIndex);
    // The box overlap is the answer when neither sprite is precise; a missing sprite on a's side
    // counts as not precise.
    if (!precise || ((spriteA == nullptr || !spriteA->precise) && !shapeB->precise))
        return true;
    // SkeletonTestAvailable has already checked the hook chosen here, so call it before coming
    // this way.
    if (b->skeleton != nullptr)
        return g_SkeletonServices.collideSkeletons(a, b);
    return g_SkeletonServices.collideMask(a, shapeB, Collision_Frame(b->imageIndex), Collision_Box(b), b);
}

bool PreciseInstances(CInstance* a, CSprite* shapeA, CInstance* b, CSprite* shapeB)
{
    const int32_t frameA = Collision_Frame(a->imageIndex);
    const int32_t frameB = Collision_Frame(b->imageIndex);
    const SpriteBox boxA = Collision_Box(a);
    const SpriteBox boxB = Collision_Box(b);
    if (Options_UsesOlderRounding())
        return PreciseCollision(shapeA, frameA, boxA, shapeB, a->x, a->y, a->imageXScale, a->imageYScale, a->imageAngle,
                                b->x, b->y, b->imageXScale, b->imageYScale, b->imageAngle, frameB, boxB);
    return shapeA->PreciseCollisionCentred(frameA, boxA, shapeB, a->x, a->y, a->imageXScale, a->imageYScale,
                                           a->imageAngle, b->x, b->y, b->imageXScale, b->imageYScale, b->imageAngle,
                                           frameB, boxB);
}
} // namespace

bool Collision_PointPrecise(CInstance* instance, float x, float y)
{
    return instance->CollidePoint(true, x, y);
}

// ---- Shared with the shape tests ----------------------------------------------------

int32_t Collision_Frame(float imageIndex)
{
    // Truncation toward zero, kept inside int32 (the mask tests wrap frames).
    constexpr float kLimit = 2147483520.0f; // the largest float below 2^31
    // NaN and out-of-range values are caught first because converting them to int32 is undefined
    // in C++. Otherwise 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(imageIndex))
        return 0;
    if (imageIndex >= kLimit)
        return std::numeric_limits<int32_t>::max();
    if (imageIndex <= -kLimit)
        return std::numeric_limits<int32_t>::min();
    return int32_t(imageIndex);
}

int32_t Collision_Round(float value)
{
    // 2.5 gives 2 and 3.5 gives 4; the value is whole by then, so the truncation loses nothing.
    return Collision_Frame(std::nearbyint(value)); // ties to even
}

SpriteBox Collision_Box(const CInstance* instance)
{
    return SpriteBox{instance->bboxLeft, instance->bboxTop, instance->bboxRight, instance->bboxBottom};
}

const CollisionSkeletonServices& Collision_SkeletonServices()
{
    return g_SkeletonServices;
}

void Collision_SetSkeletonServices(const CollisionSkeletonServices* services)
{
    // The table is copied, so the caller's struct need not outlive the call; null clears every
    // hook.
    g_SkeletonServices = services != nullptr ? *services : CollisionSkeletonServices{};
}

// ---- Public -------------------------------------------------------------------------

float Collision_Tolerance()
{
    // The same option picks the mask routine in PreciseInstances, so margin and rounding switch
    // together.
    return Options_UsesOlderRounding() ? kCollisionToleranceWholePixels : kCollisionToleranceFractional;
}

CSprite* Collision_ShapeSprite(const CInstance* instance)
{
    // A mask that is set but cannot be found gives null; there is no fallback to the instance's
    // own sprite.
    CSprite* sprite = Sprite_Get(instance->maskIndex >= 0 ? instance->maskIndex : instance->spriteIndex);
    if (sprite == nullptr || sprite->frameCount <= 0)
        return nullptr;
    return sprite;
}

void Collision_PrepareBox(CInstance* instance)
{
    const CSprite* sprite = Sprite_Get(instance->spriteIndex);
    // The result is dropped, and SkeletonBox then reads instance->skeleton, so this call has to
    // come first.
    if (sprite != nullptr && sprite->spriteType == kSpriteTypeSkeleton)
        instance->GetSkeleton();
    SkeletonBox(instance);
    RecomputeIfDirty(instance);
}

bool Collision_Instance(CInstance* a, CInstance* b, bool refresh)
{
    ProfilerPhaseScope profile(kPhaseCollisionInstance);
    if (a == b || Destroyed(a) || Destroyed(b))
        return false;

    if (a->skeleton != nullptr && a->maskIndex < 0)
    {
        // Without the hooks, a falls through to the ordinary test below, and b's skeleton is not
        // tried in its place.
        if (SkeletonTestAvailable(a, b))
            return SkeletonCollision(a, b, true);
    }
    else if (b->skeleton != nullptr && b->maskIndex < 0 && SkeletonTestAvailable(b, a))
    {
        // The arguments are swapped because SkeletonCollision expects the skeleton instance first.
        return SkeletonCollision(b, a, true);
    }

    // Without `refresh` the boxes are used as they stand, even when marked dirty.
    if (refresh)
    {
        RecomputeIfDirty(b);
        RecomputeIfDirty(a);
    }

    const float t = Collision_Tolerance();
    if (!BoxesOverlap(a, b, t, t))
        return false;

    CSprite* shapeA = Collision_ShapeSprite(a);
    CSprite* shapeB = Collision_ShapeSprite(b);
    if (shapeA == nullptr || shapeB == nullptr)
        return false;

    // One rotated shape is enough to test both as oriented boxes, since upright boxes can overlap
    // at corners the turned shape does not reach.
    if (shapeA->rotatedBox || shapeB->rotatedBox)
    {
        OrientedBox boxA{};
        OrientedBox boxB{};
        if (!a->GetOrientedBox(&boxA) || !b->GetOrientedBox(&boxB) || !OrientedBox_Overlaps(boxA, boxB))
            return false;
    }

    if (shapeA->precise || shapeB->precise)
        return PreciseInstances(a, shapeA, b, shapeB);
    return true;
}
