// How the skeleton draws and queries pick their animation and skin, and the
// pose they end with (y-down, world transforms and bounds brought up to date).
#pragma once

#include "Files/Animation/Skeleton.h"

// The animation of that name (null: the data's first) on track 0 when it
// differs from track 0's; an unknown name changes nothing. The state
// becomes dirty when its current animation changed.
void SkeletonPrep_Animation(CSkeletonAnimation* state, const char* animation);
// A given skin is set when it differs from the skeleton's (or the skeleton
// has none and the name is not empty); null applies the default skin.
void SkeletonPrep_Skin(CSkeletonAnimation* state, const char* skin);
// Poses the state and brings its world transforms and bounds up to date
// (the y-down switch on).
void SkeletonPrep_Pose(CSkeletonAnimation* state, CInstance* instance, CSprite* sprite, float frame, float x, float y,
                       float xScale, float yScale, float angle);
// A usable resource: one with skeleton data.
bool SkeletonPrep_Usable(const CSkeletonResource* resource);
