// Helpers shared by the step's source files and the sequences' broadcasts.
#pragma once

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/Object.h"
#include "Files/Run/Event.h"

#include <cstdint>

// Live instances have neither flag.
constexpr uint32_t kStepInstanceNotLive = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

// Whether a phase with this mark visits the instance: live and not created
// during the phase.
inline bool Step_Visits(const CInstance* instance, int64_t phaseMark)
{
    return instance != nullptr && (instance->instanceFlags & kStepInstanceNotLive) == 0 &&
           !Dispatch_CreatedDuringPhase(instance, phaseMark);
}

// Calls visit(instance) for every instance of every object on the event list
// of (type, number) that the phase visits. The successor is read first:
// deletion waits for the flush, and new instances are appended.
template <typename Visit> void Step_ForEachWithEvent(int32_t type, int32_t number, int64_t phaseMark, Visit&& visit)
{
    const ObjectEventList* objects = ObjectEventLists_Get(type, number);
    if (objects == nullptr)
        return;
    // An event may rebuild the lists: count and array are read on every round.
    for (int32_t i = 0; i < objects->count; ++i)
    {
        CObjectDefinition* object = Object_Get(objects->objects[i]);
        if (object == nullptr)
            continue;
        for (ObjectInstanceNode* node = object->instances.head; node != nullptr;)
        {
            ObjectInstanceNode* next = node->next;
            if (Step_Visits(node->instance, phaseMark))
                visit(node->instance);
            node = next;
        }
    }
}

// The room's active list from the head (null when there is no room).
CInstance* Step_ActiveHead();
// The current room (null when none).
struct CRoom* Step_CurrentRoom();
// Header version 2 or more.
bool Step_NewerData();
