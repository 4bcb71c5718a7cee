/*
 * Builds evaluation nodes in their default state and reports their references to the collector.
 * The parent form delegates to the default constructor, so kind, class and property table are set
 * before the parent link is stored. Nodes point up, down and sideways in their tree, and Mark
 * follows those links together with the track.
 */
#include "Files/TimeLine/SequenceEvalNode.h"

#include "Files/Code/GC.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceTrack.h"

TrackEvalNode::TrackEvalNode()
    : track(nullptr), matrix{}, lastEvalHead(kEvalNodeNoHead), flags(0), defaultMask(0), setBits(0), posx(0.0f),
      posy(0.0f), rotation(0.0f), scalex(1.0f), scaley(1.0f), colormultiply{1.0f, 1.0f, 1.0f, 1.0f}, coloradd{},
      xorigin(0.0f), yorigin(0.0f), gain(1.0f), pitch(1.0f), falloff(0.0f), imageindex(0.0f), imagespeed(1.0f),
      imageIndexFromSpeed(0.0f), asset1{0, 0.0f, nullptr}, asset2{0, 0.0f}, characterSpacing(0.0f), lineSpacing(0.0f),
      paragraphSpacing(0.0f), next(nullptr), parent(nullptr), firstChild(nullptr)
{
    kind = kObjectKindTrackEvalNode;
    const SequencePropertyTable table = SequenceProperties_EvalNode();
    SequenceClass_Apply(this, kSequenceClassEvalNode, table.rows, table.count);
}

TrackEvalNode::TrackEvalNode(TrackEvalNode* parentNode) : TrackEvalNode()
{
    parent = parentNode;
    // Tells the collector about the reference just stored in this node.
    GC_WriteBarrier(this, parentNode);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // Parent and child links form cycles, so children are queued only when the base's Mark returns
    // true.
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    MarkChild(track);
    // For other track types asset1 carries an index or a frame size, so its sequence pointer is
    // not followed.
    if (track != nullptr && track->type == kTrackTypeSequence)
        MarkChild(asset1.sequence);
    MarkChild(next);
    MarkChild(parent);
    MarkChild(firstChild);
    return true;
}
