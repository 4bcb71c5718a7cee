// What loading game data does for the object and room tables (their reset
// before the first pass and their preparation after it), installed alone the
// way the start-up wiring installs it, for tests that load game data without
// the whole wiring.
#pragma once

#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameDataServices.h"

// Loading resets and prepares the object table.
inline void TestWire_ObjectLoading()
{
    GameDataTableServices tables = GameData_TableServices();
    GamePrepareServices prepare = GameData_PrepareServices();
    tables.resetObjects = Object_ResetTable;
    prepare.objectPrepare = Object_Prepare;
    GameData_SetTableServices(&tables);
    GameData_SetPrepareServices(&prepare);
}

// Loading resets and prepares the room table.
inline void TestWire_RoomLoading()
{
    GameDataTableServices tables = GameData_TableServices();
    GamePrepareServices prepare = GameData_PrepareServices();
    tables.resetRooms = Room_InitGlobals;
    prepare.roomPrepare = Room_Prepare;
    GameData_SetTableServices(&tables);
    GameData_SetPrepareServices(&prepare);
}
