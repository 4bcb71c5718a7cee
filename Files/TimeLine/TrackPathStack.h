// The track-path stack: the chain of objects walked from the sequence being
// played down to the key being handled (the sequence, each track entered and,
// below a nested-sequence key, the keyframe, its key data and the nested
// sequence). A copy of the stack names one key of one instance's tree.
//
// One global stack, main thread only; it grows by doubling from 1. Every
// successful push is paired with one pop by the code that pushed.
#pragma once

#include "Files/TimeLine/TrackPathMap.h"

#include <cstdint>

// Pushes an object; false, with the stack unchanged, when memory ran out.
bool TrackPathStack_Push(const void* object);
// Drops the top entry; nothing on an empty stack.
void TrackPathStack_Pop();
// Entries on the stack.
int32_t TrackPathStack_Depth();
// True when `object` is anywhere on the stack.
bool TrackPathStack_Contains(const void* object);
// The current path (valid until the next push, pop or reset).
TrackPath TrackPathStack_Current();
// Empties the stack and frees its storage.
void TrackPathStack_Reset();

// Pushes on construction (when it can) and pops on destruction.
class TrackPathScope
{
  public:
    explicit TrackPathScope(const void* object) : pushed(TrackPathStack_Push(object)) {}
    ~TrackPathScope()
    {
        if (pushed)
            TrackPathStack_Pop();
    }
    TrackPathScope(const TrackPathScope&) = delete;
    TrackPathScope& operator=(const TrackPathScope&) = delete;

    bool Pushed() const { return pushed; }

  private:
    bool pushed;
};
