// Copying one instance's state into a new instance (instance_copy and room
// copies). The id is copied too; a caller that wants the copy's own id back
// restores it afterwards.
#include "Files/Code/Instance.h"

#include "Files/Code/InstanceServices.h"

#include <algorithm>

namespace
{
constexpr float kPathPositionMin = 0.0f;
constexpr float kPathPositionMax = 1.0f;

// For example, 1.25 becomes 1 and -0.5 becomes 0.
float ClampPathPosition(float position)
{
    return std::clamp(position, kPathPositionMin, kPathPositionMax);
}

// Fields are stored directly instead of through the setters, so nothing here marks the box out of
// date or queues the instance; CopyBoundingBox deals with that.
void CopyImageAndMotion(CInstance* to, const CInstance* from)
{
    to->spriteIndex = from->spriteIndex;
    to->frameSequencePosition = from->frameSequencePosition;
    to->frameSequencePositionPrevious = from->frameSequencePositionPrevious;
    to->frameSequenceDirection = from->frameSequenceDirection;
    // A plain store: the instance-id map is not changed.
    to->id = from->id;
    to->imageIndex = from->imageIndex;
    to->imageSpeed = from->imageSpeed;
    to->imageXScale = from->imageXScale;
    to->imageYScale = from->imageYScale;
    to->imageAngle = from->imageAngle;
    to->imageAlpha = from->imageAlpha;
    to->imageBlend = from->imageBlend;
    to->maskIndex = from->maskIndex;
    to->depth = from->depth;
    to->x = from->x;
    to->y = from->y;
    to->xStart = from->xStart;
    to->yStart = from->yStart;
    to->xPrevious = from->xPrevious;
    to->yPrevious = from->yPrevious;
    to->direction = from->direction;
    to->speed = from->speed;
    to->friction = from->friction;
    to->gravityDirection = from->gravityDirection;
    to->gravity = from->gravity;
    to->hspeed = from->hspeed;
    to->vspeed = from->vspeed;
    // Reset instead of copied, so the new instance starts with no frame count seen.
    to->lastFrameCount = kInstanceNoFrameCount;
}

void CopyBoundingBox(CInstance* to, const CInstance* from)
{
    // An out-of-date source box makes the copy's box out of date too, and the copy is queued in
    // its own right. The four edges are copied in both cases.
    if ((from->instanceFlags & kInstanceFlagBBoxDirty) != 0)
    {
        to->instanceFlags |= kInstanceFlagBBoxDirty;
        to->MarkSpatialDirty();
    }
    else
    {
        to->instanceFlags &= ~kInstanceFlagBBoxDirty;
    }
    to->bboxLeft = from->bboxLeft;
    to->bboxTop = from->bboxTop;
    to->bboxRight = from->bboxRight;
    to->bboxBottom = from->bboxBottom;
}

void CopyPathTimeline(CInstance* to, const CInstance* from)
{
    if (from->pathTimeline == nullptr)
        return;
    // The copy gets a state of its own and only the values are taken over, so the two instances
    // never share one allocation. A source without a state leaves the target's as it is.
    PathTimelineState* state = to->GetOrCreatePathTimeline();
    if (state == nullptr)
        return;
    *state = *from->pathTimeline;
    state->pathPosition = ClampPathPosition(state->pathPosition);
    state->pathPositionPrevious = ClampPathPosition(state->pathPositionPrevious);
}

void CopySkeleton(CInstance* to, const CInstance* from)
{
    if (from->skeleton == nullptr)
        return;
    const InstanceAssetServices& assets = Instance_Assets();
    // The old skeleton goes before its pointer is overwritten below.
    if (to->skeleton != nullptr && assets.deleteSkeleton != nullptr)
        assets.deleteSkeleton(to->skeleton);
    to->skeleton = assets.copySkeleton != nullptr ? assets.copySkeleton(from->skeleton) : nullptr;
}
} // namespace

// The order matters: the instance leaves its old object's lists while objectDef still names that
// object, takes over the fields, and joins the new object's lists once definition, index and depth
// are set. The physics object, sequence instance and list links are not assigned here.
void CInstance::CopyFrom(const CInstance* source, bool addToObjectList)
{
    const InstanceGameLoopServices& loop = Instance_GameLoop();
    if (objectDef != nullptr)
    {
        if (loop.removeInstance != nullptr)
            loop.removeInstance(objectDef, this);
        objectDef = nullptr;
    }

    CopyImageAndMotion(this, source);
    CopyBoundingBox(this, source);
    objectDef = source->objectDef;
    objectIndex = source->objectIndex;
    if (addToObjectList && objectDef != nullptr && loop.addInstance != nullptr)
        loop.addInstance(objectDef, this);
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i)
        alarms[i] = source->alarms[i];

    // A source without members adds none.
    if (source->members != nullptr)
        ZkObjectBase::CopyMembers(this, source);

    // The whole word is replaced, including the box bit set by CopyBoundingBox, which already
    // matches the source's.
    instanceFlags = source->instanceFlags;
    CopyPathTimeline(this, source);
    // Both code pointers are shared with the source, unlike the skeleton, which goes through the
    // copy service.
    creationCode = source->creationCode;
    preCreationCode = source->preCreationCode;
    CopySkeleton(this, source);
    layerId = source->layerId;
}
