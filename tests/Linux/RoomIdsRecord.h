// Where a saved-game record of the room_ids program keeps the instance and
// tile id counters, found by reading the parts before them as the engine's
// reader does (Files/Run/SavedGameRead.cpp): the game state, the global
// variables and the camera table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct IdRecordCounters
{
    size_t instanceAt = 0; // byte offsets of the counters' words
    size_t tileAt = 0;
    int32_t instance = 0;
    int32_t tile = 0;
};

// The counters of a record's bytes; false when the bytes end before them or
// hold what the engine never writes there.
bool RoomIdsRecord_Counters(const std::string& bytes, IdRecordCounters* counters);

// The bytes with the little-endian word at `at` set to `value`; `at` is an
// offset RoomIdsRecord_Counters gave for these bytes.
std::string RoomIdsRecord_WithWord(const std::string& bytes, size_t at, int32_t value);
