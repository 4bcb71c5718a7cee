// Event dispatch: the one road by which game code runs. An event of an object
// is found in the object's event table (inherited events are copied in at
// load, so the lookup is enough), guarded against running at the wrong
// moment (a pending room change, Clean-up after a runtime error), limited in
// nesting, and run with the current event context set to it; the context is
// what event_type, event_number, event_object and the runtime-error report
// read.
//
// Everything here runs on the main thread.
#pragma once

#include "Files/Object/Object.h"

#include <cstdint>

class CInstance;

// ---- Limits and texts ---------------------------------------------------------------

// Nested PerformEvent calls allowed; the next one is refused with the error.
constexpr int32_t kEventNestingLimit = 32;
constexpr const char* kEventRecursionErrorText =
    "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";
// Event types (bit = type) still run while a room change is pending, for a
// persistent instance or in a persistent room: Create, Destroy, Alarm, Other
// and Pre-create.
constexpr uint32_t kEventTypesDuringRoomChange = 0x4087u;
// The asynchronous Other sub-events PerformAsyncEvent serves: 60..75 except 65.
constexpr int32_t kAsyncEventFirst = 60;
constexpr int32_t kAsyncEventLast = 75;
constexpr int32_t kAsyncEventNotServed = 65;
// The context outside every event.
constexpr int32_t kEventContextInitialType = 0;
constexpr int32_t kEventContextInitialNumber = 0;
constexpr int32_t kEventContextNoObject = -1;

// ---- The current event context --------------------------------------------------------

struct EventContext
{
    int32_t type;
    int32_t number;
    int32_t object; // the object whose table supplied the running event
};

EventContext Event_GetContext();
// For the few callers that run code under a context of their own (the room
// creation code, event type -2); they restore the saved context afterwards.
void Event_SetContext(const EventContext& context);
// Number of PerformEvent calls in progress.
int32_t Event_NestingDepth();
// Back to the initial context and depth 0 (a new run).
void Event_ResetState();

// ---- The dispatch mark ------------------------------------------------------------------

// Every dispatch loop takes the counter's value v as its phase mark and
// advances it to v + 1 before it visits an instance; an instance carries the
// counter's value at its creation (CInstance::createStamp). A loop skips
// instances whose mark is above its phase mark: those were created while it
// ran.
extern int64_t DispatchCounter;
// Returns v and advances the counter to v + 1.
int64_t DispatchCounter_Advance();
// The counter's value (what a new instance records).
int64_t DispatchCounter_Get();
// True when the instance was created after the loop with this mark began.
bool Dispatch_CreatedDuringPhase(const CInstance* instance, int64_t phaseMark);

// ---- Dispatch -------------------------------------------------------------------------------

// Runs the event of object `objectIndex` for self: nothing when the object,
// the event or its code is missing. No guard and no handler: a script
// exception passes through.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// Whether the guard lets an event of this type run for self now (a room is
// assumed present): Clean-up only while no runtime error was raised; other
// types while no room change is pending, or, with one pending, the types of
// kEventTypesDuringRoomChange for a persistent self or in a persistent room.
bool Event_GuardAllows(const CInstance* self, int32_t type);
// Self's own object's event, guarded, with a script exception handed to the
// unhandled-exception path. Nothing for a null self or without a room.
void PerformEventSafe(CInstance* self, CInstance* other, int32_t type, int32_t number);
// Another object's event run on self: the guard of PerformEventSafe, no
// handler. Nothing for a null self or without a room.
void Instance_PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// The event for every live instance of the current room in active-list order
// (each instance self and other); stops once a room change blocks the type
// or the room has gone. No handler.
void PerformEventAll(int32_t type, int32_t number);
// The asynchronous Other event `number` (60..64, 66..75) for every live
// instance of every object that has it, created before this call. No guard
// and no handler (the caller holds it).
void PerformAsyncEvent(int32_t number);
// Runs one moment of a timeline; false when the timeline or the moment does
// not exist (or a room change is pending).
bool TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);
// Runs an event's code unit with a local result that is dropped and
// argument_relative cleared for the duration. True; false for a null entry.
bool Event_ExecuteCode(const CEventHandler* event, CInstance* self, CInstance* other);

// ---- Services of rooms, timelines and sequences ------------------------------------------

// The room's existence and active list come from Object_Rooms(); the
// dispatch also needs the room's persistent byte. Null: not persistent.
struct EventRoomServices
{
    bool (*roomIsPersistent)();
};

// One moment of a timeline, as the timeline table hands it over: its time,
// and either a script (scriptIndex 0 or more) or an event entry (may be null).
struct TimelineMomentEvent
{
    int32_t time;
    int32_t scriptIndex;
    const CEventHandler* event;
};

struct EventTimelineServices
{
    // False when the timeline does not exist or has no event at that moment.
    bool (*getMoment)(int32_t timeline, int32_t moment, TimelineMomentEvent* out);
};

struct EventSequenceServices
{
    // Runs the sequence events of the room's sequences for (type, number).
    void (*performRoomSequenceEvents)(int32_t type, int32_t number);
};

// Each setter copies the table; null restores "nothing available". The
// wiring fills them (Files/Run/Wiring.h).
void Event_SetRoomServices(const EventRoomServices* services);
void Event_SetTimelineServices(const EventTimelineServices* services);
void Event_SetSequenceServices(const EventSequenceServices* services);
const EventRoomServices& Event_RoomServices();
const EventTimelineServices& Event_TimelineServices();
const EventSequenceServices& Event_SequenceServices();

// ---- Start-up ---------------------------------------------------------------------------------

// The current event's type, number and object, for the runtime-error report.
struct ErrorEventContext;
void Error_GetCurrentEvent(ErrorEventContext* out);


// interface settled
