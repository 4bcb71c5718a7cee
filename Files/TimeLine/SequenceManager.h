// The sequence registry: the track-id map that finds every live track by its
// id (links between tracks are resolved through it) and the counter that
// hands out track ids, which are never reused.
//
// Main thread only: tracks enter the map when they are constructed and leave
// it when the collector releases them (on the sweep, not in a destructor).
#pragma once

#include "Platform/Hash.h"

#include <cstdint>

class CSequenceBaseTrack;

// Buckets of the track-id map when it is made.
constexpr int32_t kTrackMapInitialCapacity = 128;

using TrackIdMap = HashMap<int32_t, CSequenceBaseTrack*, HashIntKey>;

class CSequenceManager
{
  public:
    // Tracks. RegisterTrack gives `track` the next id and enters it in the
    // track-id map (made on first use); it returns the id. UnregisterTrack
    // removes the track's entry when the map holds this track under its id.
    int32_t RegisterTrack(CSequenceBaseTrack* track);
    void UnregisterTrack(const CSequenceBaseTrack* track);
    // The live track of that id, or null.
    CSequenceBaseTrack* FindTrack(int32_t id) const;

    TrackIdMap trackMap;
};

extern CSequenceManager g_SequenceManager;

// The id the next track will get.
int32_t SequenceTrack_NextId();

// interface settled
