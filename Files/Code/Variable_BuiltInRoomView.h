// The built-in variables of the current room: its size, caption, speed and
// flags, its eight legacy background slots and its eight view slots. They
// fill the room group's rows of the built-in variable table. Every one works
// on the room that runs now and ignores `self`; without a room the getters
// give their stated value and the setters change nothing.
//
// The view built-in functions (view_get_* / view_set_*) go through the same
// accessors, so both read and write a view identically.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

// The view fields the view built-in functions reach.
enum RoomViewField : int32_t
{
    kViewFieldVisible,
    kViewFieldXPort,
    kViewFieldYPort,
    kViewFieldWPort,
    kViewFieldHPort,
    kViewFieldSurfaceId,
    kViewFieldCamera,
    kViewFieldCount
};

// The variable's getter (view_visible, view_xport, ... view_camera) for the
// slot `index` names (outside 0..7: slot 0). Always true.
bool RoomViewField_Get(RoomViewField field, int32_t index, RValue* out);
// The variable's setter with `value`; false when the value did not convert.
bool RoomViewField_Set(RoomViewField field, int32_t index, RValue* value);

// The message of a refused room_speed write.
constexpr const char* kRoomSpeedRefusedText = "Trying to set the room speed to a value <= 0.";

// Installs the accessors of the room group's rows other than room,
// room_first and room_last (GameVariables_Install has those); before or
// after the table is registered. False when the registry refused them. The
// runner calls it once at start-up.
bool RoomVariables_Install();

// interface settled
