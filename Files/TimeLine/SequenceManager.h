// The sequence registry: the sequence table and the instance table (index =
// id, empty slots null; ids are reused, the lowest free slot first), and the
// track-id map that finds every live track by its id (links between tracks
// are resolved through it) with the counter that hands out track ids, which
// are never reused.
//
// Sequences and instances in the tables are permanent roots of the
// collector; destroying one takes it out of its table and the root set at
// once, and the collector frees it later. Main thread only: tracks enter the
// map when they are constructed and leave it when the collector releases
// them (on the sweep, not in a destructor).
#pragma once

#include "Platform/Hash.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
struct CRoomLayers;

// Buckets of the track-id map when it is made.
constexpr int32_t kTrackMapInitialCapacity = 128;

using TrackIdMap = HashMap<int32_t, CSequenceBaseTrack*, HashIntKey>;

class CSequenceManager
{
  public:
    // Constructs a sequence and enters it in the first free slot (the table
    // growing 0 -> 1 -> 2 -> 4 ... when full) as a permanent root; its id is
    // the slot. Null when no slot could be had.
    CSequence* NewSequence();
    // Takes a sequence of the table out of it and out of the root set; null,
    // or a sequence the table does not hold, changes nothing.
    void DestroySequence(CSequence* sequence);
    // The slot's sequence; null for an id outside [0, capacity) or an empty
    // slot.
    CSequence* GetSequence(int32_t id) const;
    // The first sequence, in slot order, named `name`; null when none.
    CSequence* FindSequence(const char* name) const;
    // True when `object` is a sequence of the table.
    bool IsSequence(const void* object) const;

    // The same for sequence instances. DestroyInstance first releases the
    // instance's object instances (destroying those it made) and stops its
    // voices and frees its emitters (ClearObjectInstances, ClearAudio).
    CSequenceInstance* NewInstance();
    void DestroyInstance(CSequenceInstance* instance);
    CSequenceInstance* GetInstance(int32_t id) const;

    // Tracks. RegisterTrack gives `track` the next id and enters it in the
    // track-id map (made on first use); it returns the id. UnregisterTrack
    // removes the track's entry when the map holds this track under its id.
    int32_t RegisterTrack(CSequenceBaseTrack* track);
    void UnregisterTrack(const CSequenceBaseTrack* track);
    // The live track of that id, or null.
    CSequenceBaseTrack* FindTrack(int32_t id) const;

    // The step's sequences phase for a room (SequenceStep.cpp); nothing for
    // null.
    void StepRoomSequences(CRoomLayers* room);
    // A "Sequence" layer with an element per valid id of `sequences`
    // (SequenceRoom.cpp).
    void AddRoomSequences(CRoomLayers* room, const int32_t* sequences, int32_t count);
    // The sequence event methods ("event_step" ...) of the room's playing
    // sequences, and of one instance (SequenceEvents.cpp).
    void PerformRoomSequenceEvents(CRoomLayers* room, int32_t eventType, int32_t subType);
    void PerformSequenceEvent(CSequenceInstance* instance, int32_t eventType, int32_t subType);
    // "event_broadcast_message" of the room's playing sequences, while a
    // broadcast's map is the event data (SequenceEventsMethods.cpp).
    void PerformBroadcastMessageMethods(CRoomLayers* room);

    CSequence** sequences;
    CSequenceInstance** instances;
    int32_t sequenceCount;
    int32_t sequenceCapacity;
    int32_t instanceCount;
    int32_t instanceCapacity;
    TrackIdMap trackMap;
};

extern CSequenceManager g_SequenceManager;

// Game end: every sequence, then every instance, leaves the root set in slot
// order and both tables are freed and emptied; then the curve table goes the
// same way, the track-path stack is emptied and the pending event lists are
// freed. The instances' maps are left as they are.
void Sequences_FreeAll();

// The pending lists of the sequences phase, worked off (SequenceEvents.cpp).
void Sequences_BroadcastMessages();
void Sequences_BroadcastSpriteMessages();
void Sequences_ClearSpriteMessages();
void Sequences_CallMoments();

// The id the next track will get.
int32_t SequenceTrack_NextId();

// interface settled
