// Evaluation of a playing sequence instance: the track tree turned into the
// tree of evaluation nodes at a head position (CSequenceInstance::
// EvaluateTrack, Sequence.h). Parameter sub-tracks give the node its values,
// graphic tracks pick their sprite, nested sequence tracks evaluate their
// sequence at a head of its own.
//
// What evaluation hands to other parts of the runner goes through the
// services below; a null entry does nothing.
#pragma once

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct Matrix;

// Bits of a track's traits.
constexpr int32_t kTrackTraitIgnoreParentOrigin = 0x1;

// What one call of an instance-track or audio-track evaluation gets.
struct SequenceTrackEvalCall
{
    CSequenceInstance* instance;
    CSequence* sequence; // the sequence whose track this is
    CSequenceBaseTrack* track;
    TrackEvalNode* node;
    float head;
    float lastHead;
    float direction;
    const Matrix* world; // the node's world matrix
};

struct SequenceEvalServices
{
    // Applies a sequence's loop mode to a head position (it may turn the
    // direction); finished is cleared, wrapped only ever set. Null: nested
    // and sprite heads are used as computed.
    void (*wrapHeadPosition)(CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);
    // Queues the message events a sprite's own sequence passed between two
    // positions. Null: none are queued.
    void (*collectSpriteMessages)(CSequence* sequence, int32_t ownerId, float fps, float speedScale, float direction,
                                  float from, float to);
    // The game's measured frame rate. Null: 0.
    float (*frameRate)();
    // The object instances of an instance track and the voices of an audio
    // track, moved to the node's state. Null: nothing is moved or played.
    void (*evaluateInstanceTrack)(const SequenceTrackEvalCall& call);
    void (*evaluateAudioTrack)(const SequenceTrackEvalCall& call);
};

// Copies the table; null restores "nothing available".
void SequenceEval_SetServices(const SequenceEvalServices* services);
const SequenceEvalServices& SequenceEval_Services();

// The parameter ids a node's parameter tracks set (the track's subType);
// bit n of a node's setBits and defaultMask is 1 << n.
enum TrackParameterId : int32_t
{
    kParamGain = 5,
    kParamPitch = 6,
    kParamFalloff = 7,
    kParamRotation = 8,
    kParamColourAdd = 9,
    kParamColourMultiply = 10,
    kParamPosition = 14,
    kParamScale = 15,
    kParamOrigin = 16,
    kParamImageSpeed = 17,
    kParamImageIndex = 18,
    kParamFrameSize = 20,
    kParamCharacterSpacing = 21,
    kParamLineSpacing = 22,
    kParamParagraphSpacing = 23,
};

// The node's values from the enabled parameter sub-tracks of `track` at
// `head` (sequence length `length`), default tracks only where `mask` lets
// them; lastEvalHead becomes head.
void SequenceEval_Parameters(TrackEvalNode* node, CSequenceBaseTrack* track, uint32_t mask, float head, float length);
// Takes the parent's values, or combines with them, after the node's own
// evaluation: multiplies colour multiply, gain, pitch, falloff and image
// speed, adds colour add and image index.
void SequenceEval_CombineWithParent(TrackEvalNode* node, const TrackEvalNode* parentNode);
// The sprite of a graphic track's keyframe at head, and its origin; the
// sprite's own sequence follows the head.
void SequenceEval_Graphic(CSequenceInstance* instance, CSequence* sequence, TrackEvalNode* node,
                          CSequenceBaseTrack* track, float head, float lastHead);
