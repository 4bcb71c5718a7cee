// The runners of one Draw-type event over the current room: by depth in a
// room without layers; by layer otherwise, with the shortcut that skips the
// layer walk while no layer has ever had a script.
#include "Files/Room/RoomDrawInternal.h"

#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"

namespace
{

// One run of an event: whether drawing depths are set per layer, and the
// Pre-Draw clear that goes just before the first event that runs.
struct DrawEventRun
{
    int32_t type;
    int32_t number;
    bool setDepth;
    bool clear;
    bool cleared;
};

bool ObjectHasEvent(const CInstance* instance, int32_t type, int32_t number)
{
    return instance->objectDef != nullptr && instance->objectDef->HasEvent(type, number);
}

void RunFor(CInstance* instance, DrawEventRun& run)
{
    if (!RoomDraw_InstanceReceives(instance) || !ObjectHasEvent(instance, run.type, run.number))
        return;
    if (run.clear && !run.cleared)
    {
        Draw_Clear(Window_GetColour());
        run.cleared = true;
    }
    PerformEventSafe(instance, instance, run.type, run.number);
}

// Greatest depth first along the active list. The predecessor is read
// first: an event may insert instances, and marked ones stay linked until
// the flush.
void RunByDepth(CRoomRecord* room, DrawEventRun& run)
{
    for (CInstance* instance = room->activeLast; instance != nullptr;)
    {
        CInstance* previous = instance->roomPrev;
        RunFor(instance, run);
        instance = previous;
    }
}

// One layer of the walk; `only` limits it to one instance (the shortcut).
void RunLayer(CLayerRecord* layer, DrawEventRun& run, CInstance* only)
{
    RoomDraw_OpenLayer(layer, run.type, run.number);
    if (run.setDepth)
        RoomDraw_SetLayerDepth(layer);
    if (only != nullptr)
        RunFor(only, run);
    else
    {
        for (LayerElement* element = layer->elements.first; element != nullptr;)
        {
            LayerElement* next = element->next;
            if (element->kind == kLayerElementInstance)
            {
                CInstance* instance = static_cast<InstanceElement*>(element)->instance;
                // Deactivated instances' elements are kept at the end.
                if (instance != nullptr && (instance->instanceFlags & kInstanceFlagDeactivated) != 0)
                    break;
                if (instance != nullptr)
                    RunFor(instance, run);
            }
            element = next;
        }
    }
    RoomDraw_CloseLayer(layer, run.type, run.number);
}

void RunByLayer(CRoomRecord* room, DrawEventRun& run)
{
    for (CLayerRecord* layer = room->layers.last; layer != nullptr && layer->id != kLayerIdNone;)
    {
        CLayerRecord* previous = layer->prev;
        if (layer->visible != 0)
            RunLayer(layer, run, nullptr);
        layer = previous;
    }
}

enum class Shortcut
{
    kNothing,     // no instance can receive the event
    kWalk,        // the general walk
    kOneInstance, // only `instance` can receive it
};

// While no layer has had a script, the objects that have the event decide:
// none with a live first instance runs nothing; exactly one object with one
// instance handles only that instance's layer.
Shortcut FindShortcut(int32_t type, int32_t number, CInstance** instance)
{
    if (LayerScriptInstance != nullptr)
        return Shortcut::kWalk;
    const ObjectEventList* objects = ObjectEventLists_Get(type, number);
    if (objects == nullptr || objects->count == 0)
        return Shortcut::kNothing;
    for (int32_t i = 0; i < objects->count; ++i)
    {
        const CObjectDefinition* object = Object_Get(objects->objects[i]);
        if (object == nullptr || object->instances.head == nullptr)
            continue;
        CInstance* first = object->instances.head->instance;
        if (first == nullptr || (first->instanceFlags & kInstanceFlagDestroyed) != 0)
            continue;
        if (objects->count > 1 || object->instances.head->next != nullptr)
            return Shortcut::kWalk;
        *instance = first;
        return Shortcut::kOneInstance;
    }
    return Shortcut::kNothing;
}

// The bounds are the current view bounds (the caller set the view they come
// from); they become the culling rectangle.
void Run(const GfxRect& /*bounds*/, DrawEventRun& run)
{
    CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return;
    Gfx_InvalidateCullRect();
    if (room->layers.first == nullptr)
    {
        RunByDepth(room, run);
        return;
    }
    CInstance* only = nullptr;
    switch (FindShortcut(run.type, run.number, &only))
    {
    case Shortcut::kNothing:
        return;
    case Shortcut::kWalk:
        RunByLayer(room, run);
        return;
    case Shortcut::kOneInstance:
    {
        CLayerRecord* layer = RoomLayers_FindLayer(&room->layers, only->layerId);
        if (layer != nullptr && layer->visible != 0)
            RunLayer(layer, run, only);
        return;
    }
    }
}

} // namespace

void Room_PerformDrawEvent(const GfxRect& bounds, int32_t type, int32_t number)
{
    DrawEventRun run = {type, number, true, false, false};
    Run(bounds, run);
}

bool Room_PerformPreDrawEvent(const GfxRect& bounds, int32_t type, int32_t number, bool clear)
{
    DrawEventRun run = {type, number, false, clear, false};
    Run(bounds, run);
    return run.cleared;
}

bool Room_DrawEventRunsNothing(int32_t type, int32_t number)
{
    const CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return true;
    if (room->layers.first == nullptr)
        return false;
    CInstance* only = nullptr;
    return FindShortcut(type, number, &only) == Shortcut::kNothing;
}
