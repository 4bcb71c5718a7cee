// The recursive evaluation of a track list into its evaluation nodes.
#include "Files/TimeLine/SequenceEvaluate.h"

#include "Files/Code/GC.h"
#include "Files/Support/Matrix.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluateInternal.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <cstring>

namespace
{

// Walks a list of sibling tracks at one head position and fills a matching chain of evaluation
// nodes, recursing into each track's children and, through the nested pass, into other sequences.
// For each track, values come first, then the sprite or nested origin, then the local matrix and
// the merge with the parent, and last the world matrix that nested tracks, services and children
// receive. Parents are finished before their children, so inherited values build up down the tree.
// The service table is shared by all instances.
SequenceEvalServices g_Services{};

constexpr uint32_t kAllParameters = 0xFFFFFFFFu;

// A range test, so it relies on the parameter types being numbered consecutively. These tracks
// supply values to their owner's node and get none of their own.
bool IsParameterTrack(const CSequenceBaseTrack* track)
{
    return track->type >= kTrackTypeReal && track->type <= kTrackTypeString;
}

// The node's local matrix from its fields, placed at the parent's origin
// unless the parent track says otherwise, and its values combined with the
// parent's.
void Recompose(TrackEvalNode* node, TrackEvalNode* parentNode, const CSequenceBaseTrack* parentTrack)
{
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    std::memcpy(node->matrix, identity.m, sizeof node->matrix);
    TrackEvalNode::BuildMatrix(node->matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation,
                               node->xorigin, node->yorigin);
    if (parentNode == nullptr)
        return;
    // A null parent track counts as one that does not ignore the origin.
    if (parentTrack == nullptr || (parentTrack->traits & kTrackTraitIgnoreParentOrigin) == 0)
    {
        Matrix local;
        Matrix shift;
        std::memcpy(local.m, node->matrix, sizeof local.m);
        Matrix_BuildIdentity(&shift);
        shift.m[12] = parentNode->xorigin;
        shift.m[13] = parentNode->yorigin;
        Matrix_MultiplyTo(&local, &local, &shift);
        std::memcpy(node->matrix, local.m, sizeof node->matrix);
    }
    // Overwrites the node's values, so it needs freshly evaluated ones: gain 0.5 under a parent
    // gain of 0.5 becomes 0.25, and a second run would give 0.125.
    SequenceEval_CombineWithParent(node, parentNode);
}

// The node in *slot, made (below `parentNode`) when the slot is empty.
TrackEvalNode* NodeIn(TrackEvalNode** slot, ZkObjectBase* slotOwner, TrackEvalNode* parentNode)
{
    if (*slot == nullptr)
    {
        *slot = parentNode != nullptr ? new TrackEvalNode(parentNode) : new TrackEvalNode();
        GC_WriteBarrier(slotOwner, *slot);
    }
    return *slot;
}

} // namespace

void SequenceEval_SetServices(const SequenceEvalServices* services)
{
    // Copied by value, so the caller's table need not outlive this call.
    g_Services = services != nullptr ? *services : SequenceEvalServices{};
}

const SequenceEvalServices& SequenceEval_Services()
{
    return g_Services;
}

void CSequenceInstance::EvaluateTrack(CSequence* sequence, float head, float lastHead, float direction,
                                      TrackEvalNode** slot, TrackEvalNode* parentNode, Matrix* world,
                                      CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, bool force)
{
    if (sequence == nullptr || slot == nullptr)
        return;
    Matrix fallbackWorld;
    if (world == nullptr)
    {
        Matrix_BuildIdentity(&fallbackWorld);
        world = &fallbackWorld;
    }
    // The write barrier needs the object that holds the slot: the parent node or this instance at
    // first, then the preceding sibling.
    ZkObjectBase* slotOwner = parentNode != nullptr ? static_cast<ZkObjectBase*>(parentNode) : this;
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->next)
    {
        if (IsParameterTrack(track) || !track->IsEnabled())
            continue;
        TrackPathScope trackScope(track);
        TrackEvalNode* node = NodeIn(slot, slotOwner, parentNode);
        // Nodes are reused by position, and skipped tracks take none, so a node may have served
        // another track before.
        node->track = track;
        GC_WriteBarrier(node, track);

        // Must be read before the parameters are evaluated, since that sets lastEvalHead to head.
        const bool changed = force || head != node->lastEvalHead;
        if (changed)
        {
            // Clears the bits the parent has from non-default tracks: setBits 0x20 with
            // defaultMask 0 gives 0xFFFFFFDF, so this node's defaultMask cannot keep the gain bit.
            const uint32_t mask =
                parentNode != nullptr ? (parentNode->defaultMask | ~parentNode->setBits) : kAllParameters;
            SequenceEval_Parameters(node, track, mask, head, sequence->length);
        }
        if (track->type == kTrackTypeGraphic)
            SequenceEval_Graphic(this, sequence, node, track, head, lastHead);
        else if (track->type == kTrackTypeSequence)
            SequenceEval_NestedPass(this, sequence, node, track, head, lastHead, direction, world, false);
        if (changed)
            Recompose(node, parentNode, parentTrack);

        // Kept so that the next sibling starts from the same world matrix.
        const Matrix incoming = *world;
        Matrix local;
        std::memcpy(local.m, node->matrix, sizeof local.m);
        Matrix_Multiply(world, &local, &incoming);

        const SequenceTrackEvalCall call{this, sequence, track, node, head, lastHead, direction, world};
        if (track->type == kTrackTypeSequence)
            SequenceEval_NestedPass(this, sequence, node, track, head, lastHead, direction, world, true);
        else if (track->type == kTrackTypeInstance && g_Services.evaluateInstanceTrack != nullptr)
            g_Services.evaluateInstanceTrack(call);
        else if (track->type == kTrackTypeAudio && g_Services.evaluateAudioTrack != nullptr)
            g_Services.evaluateAudioTrack(call);

        // A changed node forces its children, because their values and matrices are derived from
        // it even when their own head is unchanged.
        EvaluateTrack(sequence, head, lastHead, direction, &node->firstChild, node, world, track, track->firstChild,
                      changed);
        *world = incoming;
        slot = &node->next;
        slotOwner = node;
    }
}
