/*
 * Runs event code for instances and keeps the record of which event is running. The guarded entry
 * points check the room and any pending room change, then reach PerformEvent, which finds the
 * handler, counts the nesting, switches the context and executes the code. Timeline moments switch
 * the context too, but are not counted as nesting. Context and depth are shared by the whole file
 * and are changed through scope objects, so an exception also restores them. Room, timeline and
 * sequence functions come from service tables that must be set before use; an unset function is
 * skipped or answers no.
 */
#include "Files/Run/Event.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Run/EventNames.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Step.h"

// Orders instance creation against dispatch phases: a phase takes a mark from it, and createStamp
// is compared with that mark.
int64_t DispatchCounter = 0;

namespace
{

// The action number the error report counts from: event code is one action.
constexpr int32_t kEventActionIndex = 0;
// Live instances have neither of these flags.
constexpr uint32_t kInstanceNotLive = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
// Bits of kEventTypesDuringRoomChange.
constexpr int32_t kEventTypeMaskBits = 32;

constexpr EventContext kInitialContext = {kEventContextInitialType, kEventContextInitialNumber, kEventContextNoObject};

EventContext s_context = kInitialContext;
// Number of DepthScope objects alive; 0 means that PerformEvent is not running.
int32_t s_depth = 0;

// All three tables start with null functions, so each pointer is tested before it is called.
EventRoomServices s_room = {};
EventTimelineServices s_timeline = {};
EventSequenceServices s_sequence = {};

bool Room_Exists()
{
    const ObjectRoomServices& rooms = Object_Rooms();
    return rooms.roomExists != nullptr && rooms.roomExists();
}

bool Room_IsPersistent()
{
    return s_room.roomIsPersistent != nullptr && s_room.roomIsPersistent();
}

bool RoomChange_Pending()
{
    return g_run.RoomChangeCode != kRoomChangeNone;
}

bool Instance_IsLive(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceNotLive) == 0;
}

// The context is put back on every way out of an event, a script exception
// included: a try/catch in the calling script goes on in its own event.
class ContextScope
{
  public:
    // The initialiser saves the old context before the body overwrites it.
    explicit ContextScope(const EventContext& running) : m_saved(s_context) { s_context = running; }
    ~ContextScope() { s_context = m_saved; }
    // A copy would put the saved context back a second time, so copying is ruled out.
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

  private:
    EventContext m_saved;
};

// One level of event nesting, given back on every way out.
class DepthScope
{
  public:
    DepthScope() { ++s_depth; }
    ~DepthScope() { --s_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// argument_relative is clear while event code runs and restored afterwards;
// the local result is dropped.
class EventRunScope
{
  public:
    EventRunScope() : m_savedRelative(Code_GetArgumentRelative()), result(RValue_MakeUndefined())
    {
        Code_SetArgumentRelative(0.0);
    }
    ~EventRunScope()
    {
        RValue_DropRef(&result);
        // The flag was saved as a bool, so it comes back as exactly 1.0 or 0.0.
        Code_SetArgumentRelative(m_savedRelative ? 1.0 : 0.0);
    }
    EventRunScope(const EventRunScope&) = delete;
    EventRunScope& operator=(const EventRunScope&) = delete;

  private:
    bool m_savedRelative;

  public:
    RValue result;
};

} // namespace

void Error_GetCurrentEvent(ErrorEventContext* out)
{
    *out = ErrorEventContext{s_context.type, s_context.number, s_context.object, kEventActionIndex};
}

// ---- The current event context --------------------------------------------------------

EventContext Event_GetContext()
{
    return s_context;
}

// Nothing is saved here; a caller that wants the old context back must take it with
// Event_GetContext first.
void Event_SetContext(const EventContext& context)
{
    s_context = context;
}

int32_t Event_NestingDepth()
{
    return s_depth;
}

// Meant for when no event is running: a DepthScope still open would later take the depth from 0 to
// -1.
void Event_ResetState()
{
    s_context = kInitialContext;
    s_depth = 0;
}

// ---- The dispatch mark ------------------------------------------------------------------

int64_t DispatchCounter_Advance()
{
    // Returns the value before the increment. If the counter is 7, the mark is 7 and the counter
    // becomes 8, so an instance stamped 8 counts as created during the phase and one stamped 7
    // does not.
    return DispatchCounter++;
}

int64_t DispatchCounter_Get()
{
    return DispatchCounter;
}

bool Dispatch_CreatedDuringPhase(const CInstance* instance, int64_t phaseMark)
{
    return instance->createStamp > phaseMark;
}

// ---- Dispatch -------------------------------------------------------------------------------

bool Event_ExecuteCode(const CEventHandler* event, CInstance* self, CInstance* other)
{
    if (event == nullptr)
        return false;
    EventRunScope run;
    CCode_Execute(self, other, event->code, &run.result);
    // True means that a handler was there and its code was called, not that the code returned
    // something true.
    return true;
}

// The handler is looked up on objectIndex, which need not be self's own object. Room and room
// change are not checked here; that is left to the callers.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    const CObjectDefinition* object = Object_Get(objectIndex);
    if (object == nullptr)
        return;
    const CEventHandler* event = object->FindEvent(type, number);
    if (event == nullptr)
        return;
    DepthScope depth;
    // The depth already includes this event, so an event exactly at the limit still runs and the
    // next level is refused.
    if (Event_NestingDepth() > kEventNestingLimit)
    {
        // The report names the enclosing event: the context is not yet changed.
        RaiseRuntimeError("%s", kEventRecursionErrorText);
        return;
    }
    // The object recorded is the handler's owner, not the objectIndex that was asked for.
    ContextScope context(EventContext{type, number, event->ownerObjectIndex});
    Event_ExecuteCode(event, self, other);
    // This event's own level is still counted, so 1 means the outermost event. Nested events leave
    // the check to it.
    if (Event_NestingDepth() == 1)
        Step_CheckAfterEvent();
}

bool Event_GuardAllows(const CInstance* self, int32_t type)
{
    // Clean-up ignores a pending room change; only a raised error holds it back.
    if (type == kEventCleanUp)
        return !Error_IsRaised();
    if (!RoomChange_Pending())
        return true;
    const bool persistent = (self->instanceFlags & kInstanceFlagPersistent) != 0 || Room_IsPersistent();
    // The range test must come before the shift below, which is undefined for a negative count or
    // one of 32 and more.
    if (!persistent || type < 0 || type >= kEventTypeMaskBits)
        return false;
    // Each event type has the bit of its own number: type 3 is allowed when bit 3, value 8, is
    // set.
    return ((kEventTypesDuringRoomChange >> type) & 1u) != 0;
}

void PerformEventSafe(CInstance* self, CInstance* other, int32_t type, int32_t number)
{
    if (self == nullptr || !Room_Exists() || !Event_GuardAllows(self, type))
        return;
    // Runs under a catch point, whereas Instance_PerformEvent lets a script exception travel on to
    // its caller.
    Exception_CatchPoint([&] { PerformEvent(self, other, self->objectIndex, type, number); });
}

void Instance_PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    if (self == nullptr || !Room_Exists() || !Event_GuardAllows(self, type))
        return;
    PerformEvent(self, other, objectIndex, type, number);
}

void PerformEventAll(int32_t type, int32_t number)
{
    if (RoomChange_Pending() || !Room_Exists())
        return;
    const ObjectRoomServices& rooms = Object_Rooms();
    CInstance* instance = rooms.activeHead != nullptr ? rooms.activeHead() : nullptr;
    while (instance != nullptr)
    {
        // Deletion waits for the end-of-phase flush, so the successor stays.
        CInstance* next = instance->roomNext;
        // The previous event may have ended the room, so this is asked again before the instance
        // is touched.
        if (!Room_Exists())
            return;
        // The guard is asked for each instance, because an earlier event in this walk may have
        // requested a room change.
        if (Instance_IsLive(instance) && Event_GuardAllows(instance, type))
            PerformEvent(instance, instance, instance->objectIndex, type, number);
        instance = next;
    }
}

void PerformAsyncEvent(int32_t number)
{
    if (number < kAsyncEventFirst || number > kAsyncEventLast || number == kAsyncEventNotServed)
        return;
    if (s_sequence.performRoomSequenceEvents != nullptr)
        s_sequence.performRoomSequenceEvents(kEventOther, number);
    // Taken after the room's sequences have run, so only instances stamped later than this are
    // left out below.
    const int64_t phaseMark = DispatchCounter_Advance();
    const ObjectEventList* objects = ObjectEventLists_Get(kEventOther, number);
    if (objects == nullptr)
        return;
    // The list may be rebuilt by an event: its count and array are read anew
    // on every round.
    for (int32_t i = 0; i < objects->count; ++i)
    {
        CObjectDefinition* object = Object_Get(objects->objects[i]);
        if (object == nullptr)
            continue;
        for (ObjectInstanceNode* node = object->instances.head; node != nullptr;)
        {
            // Read before the event runs, since its code may change the list.
            ObjectInstanceNode* next = node->next;
            CInstance* instance = node->instance;
            if (instance != nullptr && Instance_IsLive(instance) && !Dispatch_CreatedDuringPhase(instance, phaseMark))
                PerformEvent(instance, instance, instance->objectIndex, kEventOther, number);
            node = next;
        }
    }
}

bool TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    if (RoomChange_Pending() || s_timeline.getMoment == nullptr)
        return false;
    // Script index -1 means no script, unless the service fills one in.
    TimelineMomentEvent event = {0, -1, nullptr};
    if (!s_timeline.getMoment(timeline, moment, &event))
        return false;
    // For a moment, the number field carries its time and the object field the timeline index.
    ContextScope context(EventContext{kEventTypeTimelineMoment, event.time, timeline});
    if (event.scriptIndex >= 0)
    {
        RValue result = RValue_MakeUndefined();
        Script_Run(event.scriptIndex, self, other, 0, &result, nullptr);
        RValue_DropRef(&result);
    }
    else
    {
        // A moment without a handler does nothing here, yet the call still returns true because
        // the moment was found.
        Event_ExecuteCode(event.event, self, other);
    }
    return true;
}

// ---- Event handlers -------------------------------------------------------------------------

bool CEventHandler::LoadCode(int32_t codeIndex)
{
    if (codeIndex == kCodeIdNone || !CodeData_HasCode())
        return true;
    // The handler owns its code object, so loading again frees the previous one. With no code id
    // or no code data, the return above leaves it in place.
    delete code;
    code = new CCode(codeIndex);
    return true;
}

// ---- Services -------------------------------------------------------------------------------

const EventRoomServices& Event_RoomServices()
{
    return s_room;
}

const EventTimelineServices& Event_TimelineServices()
{
    return s_timeline;
}

const EventSequenceServices& Event_SequenceServices()
{
    return s_sequence;
}

void Event_SetRoomServices(const EventRoomServices* services)
{
    // The table is copied, so the caller's struct need not outlive the call. Null clears every
    // function, after which Room_IsPersistent answers false.
    s_room = services != nullptr ? *services : EventRoomServices{};
}

void Event_SetTimelineServices(const EventTimelineServices* services)
{
    // With null, TimeLine_PerformMoment returns false for every moment.
    s_timeline = services != nullptr ? *services : EventTimelineServices{};
}

void Event_SetSequenceServices(const EventSequenceServices* services)
{
    // With null, PerformAsyncEvent skips the sequences and still serves the instances.
    s_sequence = services != nullptr ? *services : EventSequenceServices{};
}

