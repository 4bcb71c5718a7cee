/*
 * Builds a sequence with its two event keyframe stores, keeps its top-level tracks in a doubly
 * linked list, and shows both to the collector. The stores and tracks live as long as Mark reaches
 * them; the name and the handler map are freed by the destructor.
 */
#include "Files/TimeLine/Sequence.h"

#include "Files/Code/GC.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceProperties.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Platform/MemoryManager.h"

CSequence::CSequence()
    : id(-1), name(nullptr), loopmode(kLoopModePlayOnce), playbackSpeed(kSequenceDefaultSpeed),
      playbackSpeedType(kSequenceSpeedPerSecond), length(0.0f), xorigin(0.0f), yorigin(0.0f),
      volume(kSequenceDefaultVolume), fromGameData(false), messageEventKeyframes(nullptr), momentKeyframes(nullptr),
      firstTrack(nullptr), lastTrack(nullptr), eventHandlerCount(0), eventHandlers{}
{
    kind = kObjectKindSequence;
    eventHandlers.Init(kSequenceEventHandlerCapacity);
    // Each store is a collected object, so the barrier follows its assignment and the destructor
    // does not delete it.
    messageEventKeyframes = new CKeyFrameStore<CMessageEventKey*>();
    GC_WriteBarrier(this, messageEventKeyframes);
    momentKeyframes = new CKeyFrameStore<CMomentEventKey*>();
    GC_WriteBarrier(this, momentKeyframes);
    const SequencePropertyTable table = SequenceProperties_Sequence();
    SequenceClass_Apply(this, kSequenceClassSequence, table.rows, table.count);
}

CSequence::~CSequence()
{
    eventHandlers.Term();
    if (name != nullptr)
        ZK_FREE(name);
    name = nullptr;
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    MarkChild(messageEventKeyframes);
    MarkChild(momentKeyframes);
    // Only the top level is walked here; sub-tracks are not visited by this loop.
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->next)
        MarkChild(track);
    return true;
}

bool CSequence::SetName(const char* text)
{
    return SequenceText_Replace(&name, text);
}

// Adding A, B, C leaves the list as C, B, A, with A as lastTrack. The links are overwritten, so
// the track must not be in a list already.
void CSequence::AddTrack(CSequenceBaseTrack* track)
{
    if (track == nullptr)
        return;
    track->next = firstTrack;
    track->prev = nullptr;
    if (firstTrack != nullptr)
        firstTrack->prev = track;
    else
        lastTrack = track;
    firstTrack = track;
    GC_WriteBarrier(this, track);
}
