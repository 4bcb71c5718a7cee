// The track part of the sequence registry: ids and the track-id map.
#include "Files/TimeLine/SequenceManager.h"

#include "Files/TimeLine/SequenceTrack.h"

namespace
{

// Starts at 0; every track constructed takes one id. Wraps instead of
// overflowing (ids are 32 bits wide).
int32_t g_NextTrackId = 0;

} // namespace

CSequenceManager g_SequenceManager;

int32_t SequenceTrack_NextId()
{
    return g_NextTrackId;
}

int32_t CSequenceManager::RegisterTrack(CSequenceBaseTrack* track)
{
    const int32_t id = g_NextTrackId;
    g_NextTrackId = static_cast<int32_t>(static_cast<uint32_t>(g_NextTrackId) + 1u);
    if (trackMap.entries == nullptr)
        trackMap.Init(kTrackMapInitialCapacity);
    // Without room the track still works; links to it never resolve.
    trackMap.Insert(id, track);
    return id;
}

void CSequenceManager::UnregisterTrack(const CSequenceBaseTrack* track)
{
    const TrackIdMap::Entry* entry = trackMap.Find(track->id);
    if (entry != nullptr && entry->value == track)
        trackMap.Remove(track->id);
}

CSequenceBaseTrack* CSequenceManager::FindTrack(int32_t id) const
{
    const TrackIdMap::Entry* entry = trackMap.Find(id);
    return entry != nullptr ? entry->value : nullptr;
}
