// Evaluation nodes: the evaluated state of one track of a playing sequence
// instance. An instance's nodes form a tree parallel to its track tree; the
// collector frees them once the instance no longer refers to them.
#pragma once

#include "Files/TimeLine/SequenceBase.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;

// Entries of a node's matrix (4 x 4, row vectors, translation in the last
// row) and of its colour channels (red, green, blue, alpha).
constexpr int32_t kEvalNodeMatrixSize = 16;
constexpr int32_t kEvalNodeColourChannels = 4;
// lastEvalHead of a node that was never evaluated.
constexpr float kEvalNodeNoHead = -1.0f;

// Bits of TrackEvalNode::flags.
constexpr uint8_t kEvalNodeXOriginSet = 0x1; // xorigin set by a script
constexpr uint8_t kEvalNodeYOriginSet = 0x2; // yorigin set by a script
constexpr uint8_t kEvalNodeImageSpeedAnimated = 0x4;
constexpr uint8_t kEvalNodeImageIndexAnimated = 0x8;

// What asset1 holds, by the type of the node's track: an index (the sprite
// of a graphic track, the emitter of an audio track, the object instance id
// of an instance track), the nested sequence of a sequence track, or the
// frame width of a text track.
struct TrackEvalAsset1
{
    int32_t index;
    float frameSize;
    CSequence* sequence;
};

// What asset2 holds: an index (the voice of an audio track, the nested
// sequence's id of a sequence track) or the frame height of a text track.
struct TrackEvalAsset2
{
    int32_t index;
    float frameSize;
};

class TrackEvalNode final : public CSequenceBaseClass
{
  public:
    // Every field at its default (scales, colour multipliers, gain, pitch and
    // image speed 1, lastEvalHead -1, the rest 0 or null); object kind 18,
    // script class "SequenceEvalNode". The second form sets the parent node.
    TrackEvalNode();
    explicit TrackEvalNode(TrackEvalNode* parentNode);

    // Marks the track, the nested sequence of a sequence track, the next
    // sibling, the parent and the first child.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    // m = m x (T(-xorigin, -yorigin) x S(scalex, scaley) x Rz(rotation) x
    // T(posx, posy)); the origin factor is left out when both origins are 0.
    // Callers set m to the identity first.
    static void BuildMatrix(float* m, float posx, float posy, float scalex, float scaley, float rotation, float xorigin,
                            float yorigin);

    CSequenceBaseTrack* track;
    float matrix[kEvalNodeMatrixSize];
    float lastEvalHead;
    uint8_t flags;
    uint32_t defaultMask; // parameters whose value came from a default track
    uint32_t setBits;     // parameters set by this node's parameter tracks
    float posx, posy;
    float rotation; // degrees
    float scalex, scaley;
    float colormultiply[kEvalNodeColourChannels];
    float coloradd[kEvalNodeColourChannels];
    float xorigin, yorigin;
    float gain, pitch;
    float falloff;
    float imageindex;
    float imagespeed;
    float imageIndexFromSpeed; // -1 when none
    TrackEvalAsset1 asset1;
    TrackEvalAsset2 asset2;
    float characterSpacing, lineSpacing, paragraphSpacing;
    TrackEvalNode* next;
    TrackEvalNode* parent;
    TrackEvalNode* firstChild;
};

// interface settled
