// Drawing of a sequence element: its transform, the sequence's origin and the
// walk over the track tree together with the evaluated node tree.
#include "Files/Room/LayerDrawSequence.h"

#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Support/Matrix.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr float kByteMax = 255.0f;
constexpr int32_t kGreenShift = 8;
constexpr int32_t kBlueShift = 16;
constexpr uint32_t kByteMask = 0xFFu;

// A range test, so it relies on the parameter types lying together between real and string in the
// type numbering. SequenceTracks_Draw needs the answer to keep tracks and nodes in step.
bool IsParameterTrack(const CSequenceBaseTrack* track)
{
    return track->type >= kTrackTypeReal && track->type <= kTrackTypeString;
}

void BuildTranslation(Matrix* out, float x, float y)
{
    // Translation sits in elements 12 and 13, so points are transformed as row vectors and the
    // left-hand matrix of a product acts first.
    Matrix_BuildIdentity(out);
    out->m[12] = x;
    out->m[13] = y;
}

// world = local x world.
void ApplyBefore(const Matrix& local)
{
    Matrix world;
    Gfx_GetMatrix(kMatrixWorld, &world);
    // The output is also an input here, so the multiplication must cope with overlapping
    // arguments.
    Matrix_MultiplyTo(&world, &local, &world);
    Gfx_SetMatrix(kMatrixWorld, &world);
    // Each change of the world matrix in these functions is followed by this call; a new one needs
    // it too.
    Gfx_InvalidateCullRect();
}

bool HasTransform(const SequenceElement* element)
{
    // Exact comparison is enough: it only spots untouched default values, for which saving and
    // restoring the matrix can be skipped.
    return element->x != 0.0f || element->y != 0.0f || element->angle != 0.0f || element->xScale != 1.0f ||
           element->yScale != 1.0f;
}

// Scale, then rotation about z, then translation.
void ApplyElementTransform(const SequenceElement* element)
{
    Matrix local;
    Matrix step;
    // The order matters: with xScale 2, x 100 and no rotation, a point at 10 goes to 20 and then
    // to 120. Translating first would scale the offset as well and give 220.
    Matrix_BuildIdentity(&local);
    local.m[0] = element->xScale;
    local.m[5] = element->yScale;
    Matrix_BuildRotationZ(&step, element->angle);
    Matrix_MultiplyTo(&local, &local, &step);
    BuildTranslation(&step, element->x, element->y);
    Matrix_MultiplyTo(&local, &local, &step);
    ApplyBefore(local);
}

// One track with a node of its own: drawn by its type in the node's space,
// its sub-tracks below it.
void DrawTrackWithNode(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                       CSequenceBaseTrack* track, CSequence* sequence)
{
    // Without child nodes the sub-tracks draw nothing, so a graphic track
    // needs the node's matrix for its sprite alone.
    if (track->type == kTrackTypeGraphic && node->firstChild == nullptr)
    {
        GraphicTrack_DrawWithNode(call, node, head, previousHead, track, sequence);
        return;
    }
    // Each nesting level keeps its own copy on the stack, so sub-tracks build on this node's
    // matrix and siblings start again from the parent's.
    Matrix saved;
    SequenceTrack_ApplyNodeMatrix(&saved, node);
    switch (track->type)
    {
    case kTrackTypeGraphic:
        GraphicTrack_Draw(call, node, head, previousHead, track, sequence);
        break;
    case kTrackTypeSequence:
        SequenceTrack_Draw(call, node, head, previousHead, track, sequence);
        break;
    case kTrackTypeClipMask:
        ClipMaskTrack_Draw(call, node, head, previousHead, track, sequence);
        break;
    case kTrackTypeInstance:
        InstanceTrack_Draw(call, node, head, previousHead, track, sequence);
        break;
    case kTrackTypeText:
        TextTrack_Draw(call, node, head, previousHead, track, sequence);
        break;
    // Other types draw nothing themselves, but their sub-tracks are still drawn below in this
    // node's space.
    default:
        break;
    }
    // Checked again because drawing the track may have ended the sequence instance; its nodes must
    // not be read after that.
    if (SequenceDraw_StillPlaying(call))
        SequenceTracks_Draw(call, node->firstChild, head, previousHead, track->firstChild, sequence);
    // Outside the test above, so the matrix is put back even when the sequence has stopped.
    SequenceTrack_RestoreMatrix(&saved);
}

uint32_t ChannelTimes(uint32_t colour, int32_t shift, const TrackEvalNode* node, int32_t channel)
{
    const float base = static_cast<float>((colour >> shift) & kByteMask);
    // Multiply and add are summed first and then scale the element's channel. For a green byte of
    // 128, multiply 0.5 and add 0.25 it gives 96, returned as 0x6000. The limit of 255 keeps the
    // result inside its own byte, so the channels can be joined with OR.
    const float value = base * (node->colormultiply[channel] + node->coloradd[channel]);
    // Written so that a value that is not a number gives 0.
    const float limited = value > 0.0f ? std::min(value, kByteMax) : 0.0f;
    return static_cast<uint32_t>(limited) << shift;
}

} // namespace

bool SequenceDraw_StillPlaying(const SequenceDrawCall& call)
{
    // Looks the id up afresh and only compares the pointer, so the test works even when the
    // instance no longer exists. An id that now leads to a different instance also gives false.
    return call.instance != nullptr && g_SequenceManager.GetInstance(call.instanceId) == call.instance;
}

void SequenceTrack_ApplyNodeMatrix(Matrix* saved, const TrackEvalNode* node)
{
    Gfx_GetMatrix(kMatrixWorld, saved);
    Matrix local;
    // Copies the full size of the local matrix, so the node's array must have the same size and
    // element type.
    std::memcpy(local.m, node->matrix, sizeof local.m);
    Matrix world;
    // The product goes into a separate matrix because the saved one must stay intact for
    // SequenceTrack_RestoreMatrix.
    Matrix_Multiply(&world, &local, saved);
    Gfx_SetMatrix(kMatrixWorld, &world);
    Gfx_InvalidateCullRect();
}

void SequenceTrack_RestoreMatrix(const Matrix* saved)
{
    Gfx_SetMatrix(kMatrixWorld, saved);
    Gfx_InvalidateCullRect();
}

uint32_t SequenceDraw_Colour(const SequenceElement* element, const TrackEvalNode* node)
{
    // The top byte of the result stays 0; opacity comes separately from SequenceDraw_Alpha.
    const uint32_t colour = element->colour;
    return ChannelTimes(colour, 0, node, 0) | ChannelTimes(colour, kGreenShift, node, 1) |
           ChannelTimes(colour, kBlueShift, node, 2);
}

float SequenceDraw_Alpha(const SequenceElement* element, const TrackEvalNode* node)
{
    // A node multiply of 0.5, add of 0 and element alpha of 0.8 give 0.4. The result is held
    // within 0 to 1, and a value that is not a number gives 0.
    const float alpha = (node->colormultiply[3] + node->coloradd[3]) * element->alpha;
    return alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

void SequenceElement_Draw(const GfxRect& bounds, CLayerRecord* layer, SequenceElement* element)
{
    if (element == nullptr)
        return;
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->sequenceInstance);
    // Without evaluated nodes no track could be drawn, so the matrix is not touched either.
    if (instance == nullptr || instance->activeTracks == nullptr)
        return;
    CSequence* sequence = g_SequenceManager.GetSequence(instance->sequence);
    if (sequence == nullptr)
        return;
    // Carries both the pointer and the id, since SequenceDraw_StillPlaying compares one against
    // the other throughout the walk.
    const SequenceDrawCall call{&bounds, layer, element, instance, element->sequenceInstance};
    Matrix saved;
    const bool transformed = HasTransform(element);
    if (transformed)
    {
        Gfx_GetMatrix(kMatrixWorld, &saved);
        ApplyElementTransform(element);
    }
    {
        // The inner block limits the lifetime of the path entry to the drawing. If the push fails
        // nothing is drawn, but the matrix is still restored below.
        TrackPathScope scope(sequence);
        if (scope.Pushed())
            Sequence_DrawWithOrigin(call, instance->activeTracks, instance->headPosition, instance->lastHeadPosition,
                                    sequence, false);
    }
    if (transformed)
        SequenceTrack_RestoreMatrix(&saved);
}

void Sequence_DrawWithOrigin(const SequenceDrawCall& call, TrackEvalNode* nodes, float head, float previousHead,
                             CSequence* sequence, bool originApplied)
{
    if (sequence == nullptr)
        return;
    // The shift is skipped when the caller states that the origin is already dealt with, or when
    // it would be zero.
    if (originApplied || (sequence->xorigin == 0.0f && sequence->yorigin == 0.0f))
    {
        SequenceTracks_Draw(call, nodes, head, previousHead, sequence->firstTrack, sequence);
        return;
    }
    Matrix saved;
    Gfx_GetMatrix(kMatrixWorld, &saved);
    Matrix shift;
    // An origin of (50, 20) shifts the content by (-50, -20). As ApplyBefore makes this act ahead
    // of the element's transform, scaling and rotation turn about the origin.
    BuildTranslation(&shift, -sequence->xorigin, -sequence->yorigin);
    ApplyBefore(shift);
    SequenceTracks_Draw(call, nodes, head, previousHead, sequence->firstTrack, sequence);
    SequenceTrack_RestoreMatrix(&saved);
}

void SequenceTracks_Draw(const SequenceDrawCall& call, TrackEvalNode* nodes, float head, float previousHead,
                         CSequenceBaseTrack* firstTrack, CSequence* sequence)
{
    // Tracks and nodes are two lists walked side by side, and only enabled tracks that are not
    // parameter tracks use up a node. With a parameter track, a disabled track, then C and D, C
    // takes the first node and D the second.
    TrackEvalNode* node = nodes;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->next)
    {
        // Parameter and disabled tracks have no node of their own.
        if (IsParameterTrack(track) || !track->IsEnabled())
            continue;
        // Must come before the node is read, because the previous track's drawing may have ended
        // the instance that the nodes belong to.
        if (!SequenceDraw_StillPlaying(call))
            return;
        // The node is taken before the visibility test, so a hidden track still uses up its own.
        // Otherwise each later track would be drawn with its neighbour's node.
        TrackEvalNode* own = node;
        if (node != nullptr)
            node = node->next;
        if (!track->IsVisible())
            continue;
        TrackPathScope scope(track);
        // Mask and subject tracks are passed over in this walk after their node has been counted,
        // so the tracks behind them stay matched.
        if (!scope.Pushed() || track->type == kTrackTypeClipMaskMask || track->type == kTrackTypeClipMaskSubject)
            continue;
        if (own != nullptr)
            DrawTrackWithNode(call, own, head, previousHead, track, sequence);
    }
}
