// The event vocabulary: the sub-event numbers the dispatcher's callers use, and
// the texts that name an event in error reports.
//
// Every name function returns a text held in a shared buffer that the next
// call of the same family overwrites (main thread only): the long name uses
// one 512-character buffer, the formatted key, mouse and other names one
// 64-character buffer.
#pragma once

#include "Files/Object/Object.h"

#include <cstdint>

// ---- Sub-events ----------------------------------------------------------------

// The event types (EventType) are those of the object tables.

// Step sub-events.
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;

// Other sub-events used by the dispatcher's callers.
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;
// User event n is Other event kOtherUserFirst + n, n from 0 to kUserEventCount - 1.
constexpr int32_t kOtherUserFirst = 10;
constexpr int32_t kUserEventCount = 16;
// Other sub-events above this one are asynchronous events.
constexpr int32_t kOtherLastSynchronous = 59;

// ---- Buffer sizes ----------------------------------------------------------------

constexpr int kEventLongNameSize = 512;
constexpr int kEventSubNameSize = 64;

// ---- Names -----------------------------------------------------------------------

// "Create Event", " Step Event1", " Step Event<object name>",
// "Keyboard Event for <Left> Key", ...;
// "<Unknown Event>" for types without a text (11, 12, 13 and every other).
const char* Event_LongName(int32_t type, int32_t number);
// Key codes: "<Enter>", "A-key", "Keypad-0", "F1", ...; "<unknown>" otherwise.
const char* Event_KeyName(int32_t key);
// Mouse sub-events: "Left Button", "Joystick 1 Button 3", ...; "<unknown>".
const char* Event_MouseName(int32_t number);
// Other sub-events 0..59: "Outside Room", "User Defined 0", ...; "<unknown>".
const char* Event_OtherName(int32_t number);
// Asynchronous Other sub-events 60..75: "HTTP", "System Event", ...; "<unknown>".
const char* Event_AsyncName(int32_t number);
