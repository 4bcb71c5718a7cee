// The event and alarm built-ins: scripts run events of their own instance by
// hand (event_perform, event_user), another object's event on their instance
// (event_perform_object), the parent's version of the running event
// (event_inherited), post an asynchronous event (event_perform_async), and
// read and set their instance's alarms. A thin layer over the dispatcher of
// Files/Run/Event.h.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

#define ZK_EVENT_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_EVENT_HANDLER(F_EventInherited);
ZK_EVENT_HANDLER(F_EventPerform);
ZK_EVENT_HANDLER(F_EventPerformAsync);
ZK_EVENT_HANDLER(F_EventUser);
ZK_EVENT_HANDLER(F_EventPerformObject);
ZK_EVENT_HANDLER(F_AlarmSet);
ZK_EVENT_HANDLER(F_AlarmGet);

#undef ZK_EVENT_HANDLER

// Registers event_inherited, event_perform, event_perform_async, event_user
// and event_perform_object, in this order (the first rows of the misc
// family).
void Event_RegisterBuiltins();
// Registers alarm_set and alarm_get, in this order (the misc family's sixth
// group, after the debug and GIF rows).
void Event_RegisterAlarmBuiltins();

// The parent object's version of the running event, run on self: the
// compiled code's direct entry for event_inherited. Nothing when the running
// event's object or its parent does not exist.
void PerformEventInherited(CInstance* self, CInstance* other);

// Unregistered forms for native code, with plain integers: self's own event
// with script errors caught, an asynchronous event posted with a map, a user
// event (Other 10 + n) with script errors caught, and another object's event
// run on self.
void Event_PerformOwn(CInstance* self, CInstance* other, int32_t type, int32_t number);
void Event_PerformAsync(int32_t eventKind, int32_t mapId);
void Event_PerformUser(CInstance* self, CInstance* other, int32_t userEvent);
void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
