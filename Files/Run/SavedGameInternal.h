// What the saved-game files share.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CRoomRecord;

// Queues the debugger message of a save or a load (newer data, debug byte 0).
void SavedGame_NotifyDebugger(const char* text);

// The instance and tile id counters a record brings (the last ids handed
// out).
struct SavedGameCounters
{
    int32_t instance;
    int32_t tile;
};

// Null when the ids of a room the record brings are ones the engine writes
// (SavedGameIds.cpp); else what is damaged: "layer id", "instance id",
// "tile id", or "next instance id" / "next tile id" for an id above its
// counter. Raises `*highestLayerId` to the room's highest layer id.
const char* SavedGameIds_CheckRoom(const CRoomRecord* room, const SavedGameCounters& counters, int32_t* highestLayerId);
// The instances of stored rooms (null slots allowed) whose id the current
// room, or a stored room before theirs, holds too.
std::vector<CInstance*> SavedGameIds_HeldTwice(const std::vector<CRoomRecord*>& rooms, int32_t current);
// Each instance takes the next instance id.
void SavedGameIds_Renumber(const std::vector<CInstance*>& instances);
