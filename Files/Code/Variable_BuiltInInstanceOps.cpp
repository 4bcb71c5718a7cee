#include "Files/Code/Variable_BuiltInInstanceOps.h"

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Object/InstanceLoop.h"

namespace
{
InstanceVariableServices g_Services;

constexpr float kPathPositionMin = 0.0f;
constexpr float kPathPositionMax = 1.0f;

float ClampPathPosition(float position)
{
    return position < kPathPositionMin ? kPathPositionMin : (position > kPathPositionMax ? kPathPositionMax : position);
}

int32_t g_EventDataMap = kEventDataNone;
} // namespace

void InstanceVariables_SetServices(const InstanceVariableServices* services)
{
    g_Services = services != nullptr ? *services : InstanceVariableServices{};
}

const InstanceVariableServices& InstanceVariables_Services()
{
    return g_Services;
}

// ---- Position, motion, image: the instance's own operations ----------------------------

void Instance_MarkDirty(CInstance* instance)
{
    instance->MarkDirty();
}

void Instance_SetPosition(CInstance* instance, float x, float y)
{
    instance->SetPosition(x, y);
}

void Instance_ComputeSpeedDirection(CInstance* instance)
{
    instance->ComputeSpeedDirection();
}

void Instance_ComputeHVSpeed(CInstance* instance)
{
    instance->ComputeHVSpeed();
}

void Instance_SetHSpeed(CInstance* instance, float hspeed)
{
    instance->SetHSpeed(hspeed);
}

void Instance_SetVSpeed(CInstance* instance, float vspeed)
{
    instance->SetVSpeed(vspeed);
}

void Instance_SetDirection(CInstance* instance, float direction)
{
    instance->SetDirection(direction);
}

void Instance_SetSpeed(CInstance* instance, float speed)
{
    instance->SetSpeed(speed);
}

void Instance_SetImageXScale(CInstance* instance, float scale)
{
    instance->SetImageXScale(scale);
}

void Instance_SetImageYScale(CInstance* instance, float scale)
{
    instance->SetImageYScale(scale);
}

void Instance_SetImageAngle(CInstance* instance, float angle)
{
    instance->SetImageAngle(angle);
}

void Instance_SetImageIndex(CInstance* instance, float frame)
{
    instance->SetImageIndex(frame);
}

void Instance_SetSpriteIndex(CInstance* instance, int32_t sprite)
{
    instance->SetSpriteIndex(sprite);
}

float Instance_GetImageIndex(CInstance* instance)
{
    return instance->GetImageIndex();
}

float Instance_GetImageNumber(CInstance* instance)
{
    return instance->GetImageNumber();
}

// ---- Alarms and path positions ---------------------------------------------------------------

int32_t Instance_GetAlarm(const CInstance* instance, uint32_t n)
{
    return instance->GetAlarm(n);
}

void Instance_SetAlarm(CInstance* instance, uint32_t n, int32_t value)
{
    instance->SetAlarm(n, value);
}

void Instance_SetPathPosition(CInstance* instance, float position)
{
    PathTimelineState* state = instance->GetOrCreatePathTimeline();
    if (state != nullptr)
        state->pathPosition = ClampPathPosition(position);
}

void Instance_SetPathPositionPrevious(CInstance* instance, float position)
{
    PathTimelineState* state = instance->GetOrCreatePathTimeline();
    if (state != nullptr)
        state->pathPositionPrevious = ClampPathPosition(position);
}

// ---- Depth changes: the game loop's pending depth list -----------------------------------------

static_assert(kDepthChangeListInitialCapacity == kInstancePendingListInitialCapacity);

bool DepthChangeList_Add(CInstance* instance)
{
    return InstancePendingList_Add(InstanceLoop_DepthList(), instance);
}

int32_t DepthChangeList_Count()
{
    return InstanceLoop_DepthList()->count;
}

CInstance* DepthChangeList_At(int32_t index)
{
    const InstancePendingList* list = InstanceLoop_DepthList();
    return index >= 0 && index < list->count ? list->items[index] : nullptr;
}

void DepthChangeList_Remove(CInstance* instance)
{
    InstancePendingList_Remove(InstanceLoop_DepthList(), instance);
}

void DepthChangeList_Clear()
{
    InstancePendingList_Clear(InstanceLoop_DepthList());
}

void DepthChangeList_Free()
{
    InstancePendingList_Free(InstanceLoop_DepthList());
}

// ---- Event data -------------------------------------------------------------------------------

void EventData_Set(int32_t mapId)
{
    g_EventDataMap = mapId;
}

int32_t EventData_Get()
{
    return g_EventDataMap;
}
