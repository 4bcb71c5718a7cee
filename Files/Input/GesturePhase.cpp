// The gesture phase: touches, the recognisers' pass, the queued events and
// their raising, and the settings.
#include "Files/Code/Instance.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Input/GestureInternal.h"
#include "Files/Object/Object.h"
#include "Files/Run/StepInternal.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/DsTables.h"
#include "Files/Support/Linux/Timing.h"

namespace
{

// Drives one pass of gesture handling and delivers its events. A pass frees the events of the pass
// before, updates the touches, lets the listed recognisers queue events, raises those, and only
// then looks for new gestures. A pinch or rotation found at the end of a pass is therefore first
// processed in the next one. Raised events keep their maps in the queue until the next pass or a
// shutdown clears them.
constexpr int32_t kListenersUnknown = -1;

GestureSettings s_settings;
std::vector<GestureEvent> s_queue;
// Counted once and then kept until Gestures_Shutdown resets it; -1 cannot be a real count, so it
// marks "not counted yet".
int32_t s_listeners = kListenersUnknown;

// Objects listed for the gesture sub-events and their global twins.
int32_t CountListeners()
{
    int32_t count = 0;
    // Sub-event 12, for example, is looked up as 12 and as 76. An object listed under several
    // numbers counts several times, which is harmless because only zero matters to the caller.
    for (int32_t sub = 0; sub < kGestureSubEventCount; ++sub)
        for (int32_t number : {sub, sub + kGestureGlobalOffset})
            if (const ObjectEventList* list = ObjectEventLists_Get(kEventGesture, number))
                count += list->count;
    return count;
}

// Checked at delivery, not when the hits were gathered: by then the id may find nothing, or the
// instance's object may lack the event.
bool Runs(const CInstance* instance, int64_t mark, int32_t sub)
{
    if (instance == nullptr || !Step_Visits(instance, mark))
        return false;
    const CObjectDefinition* object = Object_Get(instance->objectIndex);
    return object != nullptr && object->HasEvent(kEventGesture, sub);
}

void Raise(const GestureEvent& event)
{
    // One mark serves both the hit instances and the global listeners, so both loops apply the
    // same creation limit.
    const int64_t mark = DispatchCounter_Advance();
    EventData_Set(event.map);
    for (int32_t id : event.hits)
    {
        CInstance* instance = g_InstanceIdMap.Find(id);
        if (Runs(instance, mark, event.sub))
            PerformEventSafe(instance, instance, kEventGesture, event.sub);
    }
    const int32_t global = event.sub + kGestureGlobalOffset;
    Step_ForEachWithEvent(kEventGesture, global, mark,
                          [&](CInstance* instance) { PerformEventSafe(instance, instance, kEventGesture, global); });
    // Event data is reset so that code run after this event does not read its map.
    EventData_Set(kEventDataNone);
}

// Processes every recogniser, those appended meanwhile too, then raises the
// events and deletes the finished ones.
void RunRecognisers(int64_t now)
{
    auto& gestures = Gesture_ListMutable();
    for (size_t i = 0; i < gestures.size(); ++i)
    {
        // Process may append to the list and move its storage, hence the index loop. The
        // recogniser itself is held by pointer, so this reference survives.
        CGesture& gesture = *gestures[i];
        gesture.Process(now);
        // Written after Process, which can therefore still read the time of the previous pass.
        gesture.lastTime = now;
    }
    GestureQueue_Raise();
    std::erase_if(gestures,
                  [](const std::unique_ptr<CGesture>& gesture) { return gesture->state == kGestureStateFinished; });
}

} // namespace

GestureSettings& Gesture_Settings()
{
    return s_settings;
}

void HandleGestures(int64_t now)
{
    if (!GameData_IsMajorVersion2())
        return;
    if (s_listeners == kListenersUnknown)
        s_listeners = CountListeners();
    if (s_listeners == 0)
        return;
    // The maps of the last pass are destroyed here, before anything new is queued.
    GestureQueue_Clear();
    // Touches come first because the recognisers read their newest samples and ended flags.
    GestureTouches_Update(now);
    RunRecognisers(now);
    Gesture_StartUnknowns(now);
    Gesture_DetectPinches(now);
    Gesture_DetectRotations(now);
}

void Gestures_HandleNow()
{
    HandleGestures(Timing_Time());
}

void Gestures_Shutdown()
{
    Gesture_ListMutable().clear();
    GestureQueue_Clear();
    GestureTouches_Clear();
    s_listeners = kListenersUnknown;
    s_settings = GestureSettings{};
}

int32_t Gestures_TouchCount()
{
    return int32_t(GestureTouches().size());
}

int32_t Gestures_RecogniserCount()
{
    return int32_t(Gesture_List().size());
}

int32_t Gestures_QueuedEventCount()
{
    return GestureQueue_Count();
}

// ---- The event queue ----------------------------------------------------------------------

void GestureQueue_Add(int32_t sub, int32_t map, const std::vector<int32_t>& hits)
{
    // The queue takes over the map; GestureQueue_Clear destroys it.
    s_queue.push_back(GestureEvent{sub, map, hits});
}

void GestureQueue_Raise()
{
    // Events raised here may queue nothing: the queue is only read.
    for (size_t i = 0; i < s_queue.size(); ++i)
        Raise(s_queue[i]);
}

void GestureQueue_Clear()
{
    // Held across the whole loop, so the maps are destroyed under a single hold of the lock.
    DsMutexScope lock;
    for (const GestureEvent& event : s_queue)
        if (event.map != kGestureNoMap)
            DsMap_Destroy(event.map);
    s_queue.clear();
}

int32_t GestureQueue_Count()
{
    return int32_t(s_queue.size());
}
