/*
 * Runs events on request from scripts and native code, and reads and sets an instance's alarms.
 * The event built-ins check that enough arguments came, read them as 32-bit integers and call the
 * plain-integer functions, which native code can also call directly. From there own and user
 * events go through PerformEventSafe, inherited and other objects' events through
 * Instance_PerformEvent, and asynchronous ones are posted to the async queue. The alarm built-ins
 * go straight to the instance.
 */
#include "Files/Function/Function_Event.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "Files/IO/Async.h"
#include "Files/Object/Object.h"
#include "Files/Run/Event.h"
#include "Files/Run/EventNames.h"

#include <climits>

namespace
{

// Argument positions.
constexpr int kArgType = 0;
constexpr int kArgNumber = 1;
constexpr int kArgUserEvent = 0;
constexpr int kArgObject = 0;
constexpr int kArgObjectType = 1;
constexpr int kArgObjectNumber = 2;
constexpr int kArgAsyncKind = 0;
constexpr int kArgAsyncMap = 1;
constexpr int kArgAlarm = 0;
constexpr int kArgAlarmValue = 1;

// What alarm_get gives for an instance-less call.
constexpr double kAlarmNone = -1.0;

// The registry does not enforce argument counts: a handler reads only the
// arguments it was given.
bool Args_Have(int argc, int needed)
{
    // Callers pass their last argument position plus one, so event_perform needs 1 + 1 = 2.
    // Surplus arguments are accepted and ignored.
    return argc >= needed;
}

// Two rows can share a line, so the registration order runs from left to right and then down.
constexpr BuiltinRow kEventRows[] = {
    {"event_inherited", F_EventInherited, 0},          {"event_perform", F_EventPerform, 2},
    {"event_perform_async", F_EventPerformAsync, 2},   {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};

constexpr BuiltinRow kAlarmRows[] = {
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
};

} // namespace

// ---- Services ------------------------------------------------------------------------------

void PerformEventInherited(CInstance* self, CInstance* other)
{
    // The search starts from the object whose event is running, not from self's own object. A call
    // made inside a parent's event thus moves on to that parent's parent and does not run the same
    // event again.
    const EventContext running = Event_GetContext();
    const CObjectDefinition* object = Object_Get(running.object);
    if (object == nullptr || !Object_Exists(object->parentIndex))
        return;
    Instance_PerformEvent(self, other, object->parentIndex, running.type, running.number);
}

void Event_PerformOwn(CInstance* self, CInstance* other, int32_t type, int32_t number)
{
    PerformEventSafe(self, other, type, number);
}

void Event_PerformAsync(int32_t eventKind, int32_t mapId)
{
    // The argument order is swapped here: the script gives the kind first, the async layer takes
    // the map first.
    Async_PostEvent(mapId, eventKind);
}

void Event_PerformUser(CInstance* self, CInstance* other, int32_t userEvent)
{
    // Computed wide: a huge n names no event rather than wrapping round.
    const int64_t number = static_cast<int64_t>(kOtherUserFirst) + userEvent;
    // With user events starting at 10, n = 2147483637 gives exactly INT32_MAX and passes; one more
    // is dropped here, before the narrowing cast below.
    if (number > INT32_MAX)
        return;
    PerformEventSafe(self, other, kEventOther, static_cast<int32_t>(number));
}

void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number)
{
    // Self stays the instance the event runs on; only the object that supplies the event code is
    // chosen by the caller.
    Instance_PerformEvent(self, other, objectIndex, type, number);
}

// ---- Built-ins -----------------------------------------------------------------------------

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    PerformEventInherited(self, other);
}

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!Args_Have(argc, kArgNumber + 1))
        return;
    Event_PerformOwn(self, other, ZkGI32(args, kArgType), ZkGI32(args, kArgNumber));
}

void F_EventPerformAsync(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Args_Have(argc, kArgAsyncMap + 1))
        return;
    Event_PerformAsync(ZkGI32(args, kArgAsyncKind), ZkGI32(args, kArgAsyncMap));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!Args_Have(argc, kArgUserEvent + 1))
        return;
    Event_PerformUser(self, other, ZkGI32(args, kArgUserEvent));
}

void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!Args_Have(argc, kArgObjectNumber + 1))
        return;
    Event_PerformObject(self, other, ZkGI32(args, kArgObject), ZkGI32(args, kArgObjectType),
                        ZkGI32(args, kArgObjectNumber));
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Alarms belong to an instance, so a call without one does nothing.
    if (self == nullptr || !Args_Have(argc, kArgAlarmValue + 1))
        return;
    // The cast turns a negative index into a very large one, -1 into 4294967295, so it cannot be
    // taken for a low alarm number.
    self->SetAlarm(static_cast<uint32_t>(ZkGI32(args, kArgAlarm)), ZkGI32(args, kArgAlarmValue));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // This value also stands when the index argument is missing.
    double value = kAlarmNone;
    if (self != nullptr && Args_Have(argc, kArgAlarm + 1))
        value = self->GetAlarm(static_cast<uint32_t>(ZkGI32(args, kArgAlarm)));
    const RValue real = RValue_MakeReal(value);
    RValue_Assign(&result, &real);
}

// ---- Registration -----------------------------------------------------------------------

void Event_RegisterBuiltins()
{
    Builtin_RegisterRows(kEventRows);
}

void Event_RegisterAlarmBuiltins()
{
    Builtin_RegisterRows(kAlarmRows);
}
