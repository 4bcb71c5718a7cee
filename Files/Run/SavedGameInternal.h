// What the saved-game files share.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CRoomRecord;

// Queues the debugger message of a save or a load (newer data, debug byte 0).
void SavedGame_NotifyDebugger(const char* text);

// The pending room change a record carries, and a load takes, for the
// running game's `code`: a move to a room, else none. The game's end or
// restart (or the abort of a runtime error) would end or restart every load
// of the record; records written before carried them, and load without.
int32_t SavedGame_CarriedRoomChange(int32_t code);

// While a room move holds saves (SavedGameMoveHold): keeps the save of the
// file `name`, or of the buffer `index` when `name` is null, for the end of
// the move, and answers true; false when no move holds saves.
bool SavedGameHold_Keep(const char* name, int32_t index);

// The highest layer, instance and tile id the rooms of a record hold.
struct SavedGameHeldIds
{
    int32_t layer = 0;
    int32_t instance = 0;
    int32_t tile = 0;
};

// An instance of a record's room.
struct SavedGameHolder
{
    CRoomRecord* room;
    CInstance* instance;
};

// Null when the ids of a room the record brings are ones the engine writes
// (SavedGameIds.cpp); else what is damaged: "layer id", "instance id" or
// "tile id". Raises `*highest` to the room's highest ids.
const char* SavedGameIds_CheckRoom(const CRoomRecord* room, SavedGameHeldIds* highest);
// The instances of the record's rooms (null slots allowed) that hold an id
// an instance before them holds: the current room's first, active before
// deactivated, then the other rooms in index order.
std::vector<SavedGameHolder> SavedGameIds_LaterHolders(const std::vector<CRoomRecord*>& rooms, int32_t current);
// Each holder takes the next instance id; false when the ids ran out.
bool SavedGameIds_Renumber(const std::vector<SavedGameHolder>& holders);
