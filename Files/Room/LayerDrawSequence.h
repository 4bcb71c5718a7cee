// Drawing of sequence elements: the evaluated node tree of the element's
// sequence instance drawn in the element's transform and the sequence's
// origin, track by track (sprites of graphic tracks, the instances of
// instance tracks, text, clip masks, nested sequences), sub-tracks below
// their track; and the clip stack that clip masks and clipped text share.
//
// Every drawer keeps the world matrix and the track-path stack as it found
// them on every way out. A nested sequence already on the track-path stack
// is never entered again. A missing instance, node, sequence, sprite or key
// draws nothing. Main thread only.
#pragma once

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Room/LayerTypes.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class IKeyframeStore;
class TrackEvalNode;
struct Matrix;

// ---- Element drawing -----------------------------------------------------------------

// What every drawer of one element's draw shares. `instanceId` is looked up
// again after each script call a drawer makes (an instance's Draw event):
// once the instance left the table, the walk draws nothing more.
struct SequenceDrawCall
{
    const GfxRect* bounds;
    CLayerRecord* layer;
    SequenceElement* element;
    CSequenceInstance* instance;
    int32_t instanceId;
};

// Whether the call's sequence instance is still the one in the table.
bool SequenceDraw_StillPlaying(const SequenceDrawCall& call);

void SequenceElement_Draw(const GfxRect& bounds, CLayerRecord* layer, SequenceElement* element);
// The tracks of `sequence` with the sequence's origin applied first (unless
// `originApplied` or the origin is (0, 0)).
void Sequence_DrawWithOrigin(const SequenceDrawCall& call, TrackEvalNode* nodes, float head, float previousHead,
                             CSequence* sequence, bool originApplied);
// A track list walked together with its node list.
void SequenceTracks_Draw(const SequenceDrawCall& call, TrackEvalNode* nodes, float head, float previousHead,
                         CSequenceBaseTrack* firstTrack, CSequence* sequence);

// The drawers by track type: `sequence` is the sequence whose track it is.
// Each draws in the node's space, which the world matrix holds.
void GraphicTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                       CSequenceBaseTrack* track, CSequence* sequence);
void InstanceTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                        CSequenceBaseTrack* track, CSequence* sequence);
void TextTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                    CSequenceBaseTrack* track, CSequence* sequence);
void ClipMaskTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                        CSequenceBaseTrack* track, CSequence* sequence);
void SequenceTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                        CSequenceBaseTrack* track, CSequence* sequence);
// A graphic track whose node has no children, drawn with the node's matrix
// on top of the world matrix: a bitmap sprite under a matrix that acts in
// the plane has its corners mapped into the batch on the CPU (the world
// matrix, whose change flushes the batch, stays); any other sprite is drawn
// with the matrix set.
void GraphicTrack_DrawWithNode(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                               CSequenceBaseTrack* track, CSequence* sequence);

// Saves the world matrix in `saved` and makes it the node's matrix times it;
// the culling rectangle is recomputed on its next use.
void SequenceTrack_ApplyNodeMatrix(Matrix* saved, const TrackEvalNode* node);
// Puts a saved world matrix back (and invalidates the culling rectangle).
void SequenceTrack_RestoreMatrix(const Matrix* saved);

// Colour and alpha of a graphic or text track: each channel of the element's
// blend colour times the node's multiply plus add, limited to 0..255; alpha
// (multiply + add) x element alpha limited to 0..1.
uint32_t SequenceDraw_Colour(const SequenceElement* element, const TrackEvalNode* node);
float SequenceDraw_Alpha(const SequenceElement* element, const TrackEvalNode* node);

// ---- Keys ------------------------------------------------------------------------------

// The index of the key of `store` whose span holds `head`: [start, start +
// length), a stretched key to the next key's start (the last one without
// end). When none holds it, the last key still counts when `head` equals
// both `length` and that key's end. -1 when none (and for a head that is not
// a number).
int32_t SequenceDraw_ActiveKey(const IKeyframeStore* store, float head, float length);

// Services of the layer drawing (LayerDraw.h): the loop mode applied to a
// head position (null sequence: nothing); the image index of the
// sprite-frames key of the sequence's first track that holds the head (-1
// when none; `isSpriteFrames` false when the first track is no sprite-frames
// track).
void Sequence_WrapHead(CSequence* sequence, float* headPosition, float* headDirection);
int32_t Sequence_SpriteFramesKeyAt(CSequence* sequence, float headPosition, bool* isSpriteFrames);

// ---- Clip stack ----------------------------------------------------------------------

// A clip record holds one value per clipping render state; this value
// leaves a state alone.
constexpr uint32_t kClipStateUnset = 0xCAFEBABEu;
constexpr int32_t kClipStateCount = 9;
// The clipping render states, in the order their values are applied.
extern const int32_t g_ClipStates[kClipStateCount];

// A clip is begun, then its mask is drawn (MaskPass), its content
// (ContentPass), its mask again (UndoPass), and it is ended. Clips nest:
// a clip begun inside another's pass ends before it. Ending a clip puts
// back the state of the pass the enclosing clip is in; ending the last puts
// back the states read when the first began.
void ClipStack_Begin();
void ClipStack_MaskPass();
void ClipStack_ContentPass();
void ClipStack_UndoPass();
void ClipStack_End();
// Clips open.
int32_t ClipStack_Depth();
// Frees the stack (open clips are dropped without applying anything).
void ClipStack_Reset();
