// What the saved-game files share.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CRoomRecord;

// Queues the debugger message of a save or a load (newer data, debug byte 0).
void SavedGame_NotifyDebugger(const char* text);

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
