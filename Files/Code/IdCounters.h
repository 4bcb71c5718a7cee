// The ranges of the id counters that rooms and layers count up from: the
// instance id counter, the tile id counter and the layer ids (Files/Room).
//
// A counter holds the last id handed out; the next id is the counter plus
// one. Ids are never reused, so a counter that holds kIdCounterLast hands
// out nothing more (the rooms and layers raise a runtime error instead of
// counting past it).
//
// A counter read from a file (the game data's header, a saved game) lies at
// or above the floor of its kind, so that the next id is one of that kind,
// and at or below kIdCounterFileCeiling, so that a game started or loaded
// from the file can still hand out kIdCounterFileRoom ids. A file whose
// counter lies outside is refused as damaged.
#pragma once

#include "Files/Code/Variables.h"

#include <cstdint>

constexpr int32_t kIdCounterLast = INT32_MAX;
constexpr int32_t kIdCounterFileRoom = int32_t(1) << 24;
constexpr int32_t kIdCounterFileCeiling = kIdCounterLast - kIdCounterFileRoom;

// Instance ids start at kTargetInstanceIdBase: below it a number names an
// object, or one of the special targets (self, other, all, noone, global).
constexpr int32_t kInstanceIdCounterFloor = kTargetInstanceIdBase - 1;
// Tile ids start at 1.
constexpr int32_t kTileIdCounterFloor = 0;

// True when a counter read from a file lies in [floor, kIdCounterFileCeiling].
constexpr bool IdCounter_FileValueFits(int32_t counter, int32_t floor)
{
    return counter >= floor && counter <= kIdCounterFileCeiling;
}
