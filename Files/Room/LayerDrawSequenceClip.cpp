// The clip stack and the clip-mask tracks that draw through it.
//
// A clip marks its mask in the stencil buffer (mask pass), draws its content
// where the mask is (content pass) and takes the mark away again (undo
// pass). Each open clip keeps a record of the values its current pass set;
// the outer record holds the nine states as they were when the first clip
// began. Ending a clip drops its own record (the newest) and applies the
// record of the clip that stays open, so that clip's pass goes on as it
// was; ending the last applies the outer record.
#include "Files/Room/LayerDrawSequence.h"

#include "Files/Graphics/RenderState.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <vector>

const int32_t g_ClipStates[kClipStateCount] = {
    kRSStencilRef,   kRSStencilEnable,   kRSStencilFunc, kRSStencilPass, kRSColourWriteEnable,
    kRSZWriteEnable, kRSAlphaTestEnable, kRSAlphaRef,    kRSAlphaFunc,
};

namespace
{

// Positions of the states in a record (the order of g_ClipStates).
enum ClipSlot : int32_t
{
    kSlotStencilRef = 0,
    kSlotStencilEnable = 1,
    kSlotStencilFunc = 2,
    kSlotStencilPass = 3,
    kSlotColourWrite = 4,
    kSlotDepthWrite = 5,
    kSlotAlphaTest = 6,
    kSlotAlphaRef = 7,
    kSlotAlphaFunc = 8,
};

constexpr uint32_t kOn = 1;
constexpr uint32_t kOff = 0;

struct ClipRecord
{
    uint32_t values[kClipStateCount];
    int32_t depth; // 1 for a clip begun while none was open
};

struct ClipStack
{
    std::vector<ClipRecord> records; // oldest first
    ClipRecord outer;
};

ClipStack* s_stack = nullptr;

ClipStack& Stack()
{
    if (s_stack == nullptr)
        s_stack = new ClipStack();
    return *s_stack;
}

void Apply(const ClipRecord& record)
{
    for (int32_t i = 0; i < kClipStateCount; ++i)
    {
        if (record.values[i] != kClipStateUnset)
            RenderState_Set(g_ClipStates[i], record.values[i]);
    }
}

// Records `value` in the open clip's record and requests it.
void Set(ClipRecord& record, int32_t slot, uint32_t value)
{
    record.values[slot] = value;
    RenderState_Set(g_ClipStates[slot], value);
}

bool OuterAlphaTestOff()
{
    return Stack().outer.values[kSlotAlphaTest] == kOff;
}

// Alpha test on, passing only pixels that are not wholly transparent.
void AlphaTestMask(ClipRecord& record)
{
    if (!OuterAlphaTestOff())
        return;
    Set(record, kSlotAlphaTest, kOn);
    Set(record, kSlotAlphaRef, 0);
    Set(record, kSlotAlphaFunc, kCmpGreater);
}

ClipRecord* Top()
{
    ClipStack& stack = Stack();
    return stack.records.empty() ? nullptr : &stack.records.back();
}

bool IsParameterTrack(const CSequenceBaseTrack* track)
{
    return track->type >= kTrackTypeReal && track->type <= kTrackTypeString;
}

// One pass over a mask or subject track: its sub-tracks on its node's
// children.
void DrawPart(const SequenceDrawCall& call, CSequenceBaseTrack* part, TrackEvalNode* node, float head,
              float previousHead, CSequence* sequence)
{
    TrackPathScope scope(part);
    if (scope.Pushed() && SequenceDraw_StillPlaying(call))
        SequenceTracks_Draw(call, node->firstChild, head, previousHead, part->firstChild, sequence);
}

} // namespace

void ClipStack_Begin()
{
    ClipStack& stack = Stack();
    if (stack.records.empty())
    {
        for (int32_t i = 0; i < kClipStateCount; ++i)
            stack.outer.values[i] = RenderState_Get(g_ClipStates[i]);
        RenderState_Set(kRSStencilEnable, kOn);
    }
    ClipRecord record;
    for (uint32_t& value : record.values)
        value = kClipStateUnset;
    record.depth = static_cast<int32_t>(stack.records.size()) + 1;
    record.values[kSlotStencilRef] = static_cast<uint32_t>(record.depth);
    record.values[kSlotStencilFunc] = kCmpGreater;
    record.values[kSlotStencilPass] = kStencilReplace;
    record.values[kSlotColourWrite] = 0;
    record.values[kSlotDepthWrite] = 0;
    Apply(record);
    stack.records.push_back(record);
}

void ClipStack_MaskPass()
{
    if (ClipRecord* record = Top())
        AlphaTestMask(*record);
}

void ClipStack_ContentPass()
{
    ClipRecord* record = Top();
    if (record == nullptr)
        return;
    const ClipRecord& outer = Stack().outer;
    const bool first = record->depth == 1;
    Set(*record, kSlotStencilPass, kStencilIncr);
    Set(*record, kSlotStencilFunc, first ? kCmpLessEqual : kCmpEqual);
    Set(*record, kSlotColourWrite, first ? outer.values[kSlotColourWrite] : 0);
    Set(*record, kSlotDepthWrite, first ? outer.values[kSlotDepthWrite] : 0);
    if (OuterAlphaTestOff())
    {
        Set(*record, kSlotAlphaTest, kOff);
        Set(*record, kSlotAlphaRef, outer.values[kSlotAlphaRef]);
        Set(*record, kSlotAlphaFunc, outer.values[kSlotAlphaFunc]);
    }
}

void ClipStack_UndoPass()
{
    ClipRecord* record = Top();
    if (record == nullptr)
        return;
    AlphaTestMask(*record);
    Set(*record, kSlotStencilPass, kStencilZero);
    Set(*record, kSlotStencilFunc, kCmpEqual);
    Set(*record, kSlotColourWrite, 0);
    Set(*record, kSlotDepthWrite, 0);
}

void ClipStack_End()
{
    ClipStack& stack = Stack();
    if (stack.records.empty())
        return;
    stack.records.pop_back();
    Apply(stack.records.empty() ? stack.outer : stack.records.back());
}

int32_t ClipStack_Depth()
{
    return s_stack != nullptr ? static_cast<int32_t>(s_stack->records.size()) : 0;
}

void ClipStack_Reset()
{
    delete s_stack;
    s_stack = nullptr;
}

void ClipMaskTrack_Draw(const SequenceDrawCall& call, TrackEvalNode* node, float head, float previousHead,
                        CSequenceBaseTrack* track, CSequence* sequence)
{
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
    TrackEvalNode* maskNode = nullptr;
    TrackEvalNode* subjectNode = nullptr;
    TrackEvalNode* child = node->firstChild;
    for (CSequenceBaseTrack* sub = track->firstChild; sub != nullptr && (mask == nullptr || subject == nullptr);
         sub = sub->next)
    {
        // As in the evaluation: parameter and disabled tracks have no node.
        if (IsParameterTrack(sub) || !sub->IsEnabled())
            continue;
        TrackEvalNode* own = child;
        if (child != nullptr)
            child = child->next;
        if (sub->type == kTrackTypeClipMaskMask && mask == nullptr)
        {
            mask = sub;
            maskNode = own;
        }
        else if (sub->type == kTrackTypeClipMaskSubject && subject == nullptr)
        {
            subject = sub;
            subjectNode = own;
        }
    }
    if (maskNode == nullptr || subjectNode == nullptr)
        return;
    ClipStack_Begin();
    ClipStack_MaskPass();
    DrawPart(call, mask, maskNode, head, previousHead, sequence);
    ClipStack_ContentPass();
    DrawPart(call, subject, subjectNode, head, previousHead, sequence);
    ClipStack_UndoPass();
    DrawPart(call, mask, maskNode, head, previousHead, sequence);
    ClipStack_End();
}
