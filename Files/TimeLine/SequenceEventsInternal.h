// The pending lists of the sequences phase, shared by the files that fill
// them and the files that work them off.
//
// Three lists of (keyframe, id, instance): the message events the playing
// sequences passed (id = element id), the message events of sprites that play
// a sequence (id = owner id), and the moments (instance = the sequence
// instance). Each grows by doubling from 1 and is emptied by setting its
// count to 0.
//
// The lists outlive script calls: handlers of earlier entries run while later
// entries wait, and a handler may destroy a sequence, an instance or an
// element, or run a collection. So every keyframe and instance on a list is
// kept alive for the collector (a permanent root marks them all) until the
// list is emptied, and entries are handed out by value, never as pointers
// into an array that an append may move.
#pragma once

#include <cstdint>

class CSequenceInstance;
template <typename T> class Keyframe;

enum SequencePendingList : int32_t
{
    kPendingMessages = 0,
    kPendingSpriteMessages = 1,
    kPendingMoments = 2,
    kPendingListCount = 3,
};

struct SequencePendingEntry
{
    Keyframe<int>* keyframe;
    int32_t id;                  // element or owner id; -1 for moments
    CSequenceInstance* instance; // moments only, else null
};

// Appends an entry; false, with the list unchanged, when memory ran out.
bool SequencePending_Append(SequencePendingList list, const SequencePendingEntry& entry);
int32_t SequencePending_Count(SequencePendingList list);
// Entry i (0 <= i < count) by value.
SequencePendingEntry SequencePending_At(SequencePendingList list, int32_t i);
// Count 0; the keyframes and instances are no longer held.
void SequencePending_Clear(SequencePendingList list);
// Frees the three arrays (game end and tests).
void SequencePending_FreeAll();
