/*
 * Adapts plain calls on sprites and instances to the methods of the skeleton resource and of an
 * instance's skeleton state. Sprite drawing passes straight to the resource, while each collision
 * test first fetches the instance's state and answers false when there is none. The tests then
 * hand over the instance's frame, position, scale and angle, so the state can be posed to match
 * before it is compared. The box computation differs: it takes its pose from the caller and makes
 * the owner the current skeleton instance for the length of the call.
 */
#include "Files/Animation/SkeletonDrawServices.h"

#include "Files/Animation/Skeleton.h"
#include "Files/Code/Instance.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteCollision.h"

namespace
{

// Six floats in a fixed order: frame, x, y, x scale, y scale, angle. The collision methods receive
// them as a bare array, so a changed order would still compile and give wrong poses.
struct Pose
{
    float values[6];
};

// Reads the instance without a null check; callers come here only after StateOf has returned a
// state or the instance has been tested.
Pose PoseOf(const CInstance* instance)
{
    return Pose{{instance->imageIndex, instance->x, instance->y, instance->imageXScale, instance->imageYScale,
                 instance->imageAngle}};
}

CSkeletonAnimation* StateOf(CInstance* instance)
{
    return instance != nullptr ? instance->GetSkeleton() : nullptr;
}

// The owner is the current skeleton instance while its box is computed.
class CurrentInstanceScope
{
  public:
    // Keeps the previous instance rather than assuming null, so scopes can nest and each one puts
    // back what it found.
    explicit CurrentInstanceScope(CInstance* instance) : m_previous(Skeleton_CurrentInstance())
    {
        Skeleton_SetCurrentInstance(instance);
    }
    ~CurrentInstanceScope() { Skeleton_SetCurrentInstance(m_previous); }
    // A copy would restore the previous instance a second time, possibly after another one had
    // been set.
    CurrentInstanceScope(const CurrentInstanceScope&) = delete;
    CurrentInstanceScope& operator=(const CurrentInstanceScope&) = delete;

  private:
    CInstance* m_previous;
};

} // namespace

bool Skeleton_DrawSprite(CSprite* sprite, uint32_t colour, float frame, float x, float y, float xScale, float yScale,
                         float angle, float alpha)
{
    if (sprite == nullptr || sprite->skeleton == nullptr)
        return false;
    return CSkeletonResource::DrawForSprite(sprite->skeleton, colour, frame, x, y, xScale, yScale, angle, alpha);
}

bool Skeleton_CollisionBox(CInstance* owner, float frame, float x, float y, float xScale, float yScale, float angle,
                           SpriteBox* out)
{
    CSkeletonAnimation* state = StateOf(owner);
    if (state == nullptr || out == nullptr)
        return false;
    // Lives until the return expression has been evaluated, so the whole box computation sees the
    // owner as current and the old instance returns on the way out.
    CurrentInstanceScope scope(owner);
    return state->ComputeBoundingBox(out, frame, x, y, xScale, yScale, angle);
}

bool Skeleton_CollideInstances(CInstance* a, CInstance* b)
{
    CSkeletonAnimation* stateA = StateOf(a);
    CSkeletonAnimation* stateB = StateOf(b);
    if (stateA == nullptr || stateB == nullptr)
        return false;
    const Pose poseA = PoseOf(a);
    const Pose poseB = PoseOf(b);
    return stateA->CollideSkeleton(stateB, poseA.values, poseB.values);
}

bool Skeleton_CollideMask(CInstance* a, CSprite* shapeB, int32_t frameB, const SpriteBox& boxB, CInstance* b)
{
    CSkeletonAnimation* state = StateOf(a);
    // Only the first instance needs a skeleton. The second merely supplies the position, scale and
    // angle for its mask, so it has to exist but needs no state.
    if (state == nullptr || b == nullptr)
        return false;
    const Pose pose = PoseOf(a);
    return state->CollideSpriteMask(shapeB, boxB, frameB, pose.values, b->x, b->y, b->imageXScale, b->imageYScale,
                                    b->imageAngle);
}

bool Skeleton_ContainsPoint(CInstance* instance, float px, float py)
{
    CSkeletonAnimation* state = StateOf(instance);
    // A state implies a non-null instance, so the && also guards the instance fields read on its
    // right.
    return state != nullptr &&
           state->CollidePoint(instance->imageIndex, instance->x, instance->y, instance->imageXScale,
                               instance->imageYScale, instance->imageAngle, px, py);
}

bool Skeleton_IntersectsRect(CInstance* instance, float x1, float y1, float x2, float y2)
{
    CSkeletonAnimation* state = StateOf(instance);
    return state != nullptr && state->CollideRect(instance->imageIndex, instance->x, instance->y, instance->imageXScale,
                                                  instance->imageYScale, instance->imageAngle, x1, y1, x2, y2);
}

bool Skeleton_IntersectsEllipse(CInstance* instance, const SpriteBox& rect)
{
    CSkeletonAnimation* state = StateOf(instance);
    // Here the shape's rectangle goes before the pose, the reverse of the point, rectangle and
    // line tests. The arguments are plain numbers, so a swapped order would compile without
    // complaint.
    return state != nullptr &&
           state->CollideEllipse(rect.left, rect.top, rect.right, rect.bottom, instance->imageIndex, instance->x,
                                 instance->y, instance->imageXScale, instance->imageYScale, instance->imageAngle);
}

bool Skeleton_IntersectsLine(CInstance* instance, float x1, float y1, float x2, float y2)
{
    CSkeletonAnimation* state = StateOf(instance);
    return state != nullptr && state->CollideLine(instance->imageIndex, instance->x, instance->y, instance->imageXScale,
                                                  instance->imageYScale, instance->imageAngle, x1, y1, x2, y2);
}
