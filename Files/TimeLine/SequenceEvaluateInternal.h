// Shared pieces of the evaluation files.
#pragma once

#include "Files/TimeLine/SequenceKeyframe.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct Matrix;

// The keyframe of a graphic or instance track (through its link chain) that
// holds `head`, or null (also for a head that is not a finite number).
// `span`, when given, receives how far it reaches: its length, or for a
// stretched keyframe the distance to the next one (without end for the
// last).
const Keyframe<int>* SequenceEval_ActiveKeyframe(CSequenceBaseTrack* track, float head, float length, float* span);

// The area under the image speed channel of `owner`'s parameter sub-tracks
// (the track whose speed its node kept) from `from` to `to`, as the node's
// imageIndexFromSpeed measures it from the key's frame; -1 without such a
// track or its samples. Reads the samples the node's evaluation built.
float SequenceEval_ImageSpeedIntegral(CSequenceBaseTrack* owner, float from, float to);

// Sprite frames per frame of the playing sequence: the sprite sequence's
// speed (times `fps` when it counts per game frame) over the playing
// sequence's. A playing sequence of speed 0 (or no finite speed) counts as
// moving with the sprite (1).
float SequenceEval_SpriteFrameFactor(const CSequence* spriteSequence, const CSequence* playing, float fps);

// One pass over the keys of a nested sequence track that the head moved
// through: the first adds the active nested sequence's origin to the node,
// the second evaluates that sequence's tracks below the node at its own
// head.
void SequenceEval_NestedPass(CSequenceInstance* instance, CSequence* sequence, TrackEvalNode* node,
                             CSequenceBaseTrack* track, float head, float lastHead, float direction, Matrix* world,
                             bool secondPass);
