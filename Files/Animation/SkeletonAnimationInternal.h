// What the animation-state files share.
#pragma once

#include <cstdint>

#include "Files/Animation/SkeletonKit.h"

// The entry playing on the track, or null for a bad or empty track.
SkelTrackEntry* SkeletonAnimation_Track(const SkelAnimationState* state, int32_t track);
