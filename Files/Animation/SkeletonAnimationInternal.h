// What the animation-state files share.
#pragma once

#include <cstdint>

#include "Files/Animation/SkeletonKit.h"

// The entry playing on the track, or null for a bad or empty track.
SkelTrackEntry* SkeletonAnimation_Track(const SkelAnimationState* state, int32_t track);

class CSkeletonAnimation;

// States being posed, innermost last. A pose runs script events (Other
// events 58 and 59) that may drop the instance's state, and the operation
// around the pose (a draw, a collision test) goes on using it: a state
// deleted while any pose runs, or while a skeleton instance is current, is
// retired and freed at the next deletion, creation or pose made with no
// pose running and no current instance.
class SkeletonPoseScope
{
  public:
    explicit SkeletonPoseScope(CSkeletonAnimation* state);
    ~SkeletonPoseScope();
    SkeletonPoseScope(const SkeletonPoseScope&) = delete;
    SkeletonPoseScope& operator=(const SkeletonPoseScope&) = delete;
    // Whether the state was being posed already (a pose from inside its
    // own events), when the animation must not be advanced again.
    bool Nested() const { return m_nested; }

  private:
    bool m_nested;
};
// Frees the retired states when nothing can be using them.
void SkeletonAnimation_FreeRetired();
// Retired states not yet freed.
int32_t SkeletonAnimation_RetiredCount();
