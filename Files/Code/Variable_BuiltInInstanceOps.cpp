/*
 * Keeps the shared state behind the built-in variable accessors and wraps a few instance
 * operations for them. The services table and the event-data map id live here as single globals,
 * so a change is seen by the next accessor that reads them. Until a table is installed every
 * service pointer is null, and callers must test an entry before calling it. The depth functions
 * own no storage: they all work on the game loop's pending depth list.
 */
#include "Files/Code/Variable_BuiltInInstanceOps.h"

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Object/InstanceLoop.h"

namespace
{
InstanceVariableServices g_Services;

constexpr float kPathPositionMin = 0.0f;
constexpr float kPathPositionMax = 1.0f;

// Limits a position to 0..1: -0.25 gives 0 and 1.5 gives 1. A NaN fails both comparisons and
// passes through.
float ClampPathPosition(float position)
{
    return position < kPathPositionMin ? kPathPositionMin : (position > kPathPositionMax ? kPathPositionMax : position);
}

int32_t g_EventDataMap = kEventDataNone;
} // namespace

void InstanceVariables_SetServices(const InstanceVariableServices* services)
{
    // The whole struct is replaced, so entries from an earlier table do not survive, and the
    // caller need not keep its own table alive.
    g_Services = services != nullptr ? *services : InstanceVariableServices{};
}

const InstanceVariableServices& InstanceVariables_Services()
{
    return g_Services;
}

// ---- Position, motion, image: the instance's own operations ----------------------------

// ---- Alarms and path positions ---------------------------------------------------------------

void Instance_SetPathPosition(CInstance* instance, float position)
{
    PathTimelineState* state = instance->GetOrCreatePathTimeline();
    // Without a state the position is dropped silently; the caller gets no sign of it.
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
    // An index outside the current count gives null, negative ones included.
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
