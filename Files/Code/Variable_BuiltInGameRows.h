// The accessor tables of the game group and of the room-order rows (room,
// room_first, room_last), shared by their files and GameVariables_Install.
#pragma once

#include "Files/Code/Variable_BuiltIn.h"

#include <cstdint>

extern const BuiltinAccessorEntry kGameGroupVariableRows[];
extern const int32_t kGameGroupVariableRowCount;
extern const BuiltinAccessorEntry kRoomOrderVariableRows[];
extern const int32_t kRoomOrderVariableRowCount;
