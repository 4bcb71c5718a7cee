// room, room_first and room_last: the current room index and the two ends of
// the room order. Writing room asks for a room change.
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInGameRows.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/Room/Room.h"
#include "Files/Run/InstanceCommands.h"

namespace
{
bool GetRoom(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Room_CurrentIndex());
    return true;
}

bool SetRoom(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    Command_RoomGoto(BuiltinReal_Rounded(x));
    return true;
}

bool GetRoomFirst(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Room_First());
    return true;
}

bool GetRoomLast(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Room_Last());
    return true;
}
} // namespace

const BuiltinAccessorEntry kRoomOrderVariableRows[] = {
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
};
const int32_t kRoomOrderVariableRowCount = int32_t(sizeof(kRoomOrderVariableRows) / sizeof(kRoomOrderVariableRows[0]));
