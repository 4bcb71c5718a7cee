// The common base of every object of the sequence family (sequences and
// their instances, tracks, keyframe stores, keyframes, key data, animation
// curves with their channels and points, evaluation nodes): a collected
// script object with two change stamps over one global change counter.
//
// Change stamps let a container tell whether anything below it changed since
// a given stamp while scanning its children at most once per counter value:
// every change and every construction advances the counter, so one change
// anywhere makes each container re-scan once at its next query, and an
// unchanged subtree answers in constant time until the counter moves.
//
// Ownership: the collector is on for the whole run. An object never deletes
// the script objects it refers to (the collector finds them unreachable and
// frees them one by one); it frees only the plain memory it owns. Destructors
// may run on the collector thread, so they touch no shared table: changes to
// registries belong in ClearWeakRefs (run on the main thread by the sweep)
// and in Release.
#pragma once

#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

// Value of the change counter at start-up.
constexpr int32_t kSequenceFirstChangeStamp = 1;

// The counter's current value (main thread only).
int32_t SequenceChangeCounter();
// Puts the counter back to its start-up value, for a fresh run.
void SequenceChangeCounter_Reset();

// Replaces an owned text with a copy of `text` (null for none), freeing the
// old one (never memory of the game-data image); false, with the old text
// kept, when the copy could not be made.
bool SequenceText_Replace(char** slot, const char* text);
// Frees an owned text (never memory of the game-data image) and nulls it.
void SequenceText_Free(char** slot);

class CSequenceBaseClass : public ZkObjectBase
{
  public:
    // Registers the object in the collector's slot table (joining the current
    // allocation generation), leaves its kind at 0 for the subclass to set,
    // stamps both stamps with the counter and advances it.
    CSequenceBaseClass();
    // Gives the collector slot back when the object still holds one.
    ~CSequenceBaseClass() override;

    // Both release the members and then delete the object; unlike the object
    // base's Release, neither clears weak references first (the sweep has
    // done so, and the destructor clears any left).
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    // Brings the modified stamp up to the newest of the object's children;
    // nothing in the base.
    virtual void RefreshChangeStamp();
    // True when the object, or anything below it, changed after `stamp`.
    // Refreshes first when the counter moved since the last refresh.
    bool HasChangedSince(int32_t stamp);
    // Records a change: modified stamp = counter, then the counter advances.
    void MarkChanged();

    int32_t modifiedStamp;
    int32_t refreshedStamp;

  protected:
    // The refresh step of a container for one child: when `child` (null is
    // skipped) changed after `since`, the own stamp rises to the child's.
    void TakeStampOf(CSequenceBaseClass* child, int32_t since);
    // Queues a child for marking (null is ignored); Mark overrides call it
    // only after the object base's Mark returned true.
    static void MarkChild(ZkObjectBase* child);
};

// interface settled
