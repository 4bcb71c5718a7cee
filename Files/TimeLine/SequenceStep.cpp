// The sequences phase of the step: every sequence element of the room moves
// its head, evaluates its tracks, drives its instances and voices and
// collects what its head passed; then the messages are broadcast and the
// moments called.
//
// Spawning runs the Create events of the instances the tracks make, and the
// broadcasts and moments run scripts: after those the element and its
// instance are found again by id, never kept by pointer, and the instance
// and its sequence stay on the root stack while scripts run. A script cannot
// start the phase again while it runs.
#include "Files/Code/GC.h"
#include "Files/Room/Layer.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Support/Matrix.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEventsInternal.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/TrackPathStack.h"

#include <vector>

namespace
{

// No track instance replaces an object (and none replaces it).
constexpr int32_t kNoReplacedObject = -1;
constexpr int32_t kNoReplacement = -1;
constexpr int32_t kNoLayer = -1;

bool g_stepping = false;

class SteppingScope
{
  public:
    SteppingScope() { g_stepping = true; }
    ~SteppingScope() { g_stepping = false; }
    SteppingScope(const SteppingScope&) = delete;
    SteppingScope& operator=(const SteppingScope&) = delete;
};

SequenceElement* FindSequenceElement(CRoomLayers* room, int32_t elementId)
{
    LayerElement* element = RoomLayers_FindElement(room, elementId, nullptr);
    if (element == nullptr || element->kind != kLayerElementSequence)
        return nullptr;
    return static_cast<SequenceElement*>(element);
}

// The element's instance when the element still shows that instance.
CSequenceInstance* ElementInstance(const SequenceElement* element)
{
    return element != nullptr ? g_SequenceManager.GetInstance(element->sequenceInstance) : nullptr;
}

// The first processing makes the instances of the instance tracks and the
// emitters of the audio tracks. Their Create events may remove the element
// or destroy the instance: false when either is gone afterwards.
bool Spawn(CRoomLayers* room, int32_t elementId, CSequenceInstance* instance)
{
    const SequenceElement* element = FindSequenceElement(room, elementId);
    CSequence* sequence = g_SequenceManager.GetSequence(instance->sequence);
    if (sequence != nullptr)
    {
        GCRootScope keepInstance(instance);
        GCRootScope keepSequence(sequence);
        const int32_t layerId = element->layer != nullptr ? element->layer->id : kNoLayer;
        TrackPathScope path(sequence);
        instance->SpawnTrackInstances(sequence->firstTrack, kNoReplacedObject, kNoReplacement, layerId);
        instance->CreateAudioEmitters(sequence->firstTrack);
    }
    if (ElementInstance(FindSequenceElement(room, elementId)) != instance)
        return false;
    instance->spawned = true;
    return true;
}

// T(-origin) x S(scale) x Rz(angle) x T(position + layer offset), or the
// identity when every part of it is neutral.
void RootMatrix(const CSequence* sequence, const SequenceElement* element, Matrix* root)
{
    Matrix_BuildIdentity(root);
    const float layerX = element->layer != nullptr ? element->layer->xOffset : 0.0f;
    const float layerY = element->layer != nullptr ? element->layer->yOffset : 0.0f;
    const bool neutral = sequence->xorigin == 0.0f && sequence->yorigin == 0.0f && element->x == 0.0f &&
                         element->y == 0.0f && element->angle == 0.0f && layerX == 0.0f && layerY == 0.0f &&
                         element->xScale == 1.0f && element->yScale == 1.0f;
    if (!neutral)
        TrackEvalNode::BuildMatrix(root->m, element->x + layerX, element->y + layerY, element->xScale, element->yScale,
                                   element->angle, sequence->xorigin, sequence->yorigin);
}

void Play(SequenceElement* element, CSequenceInstance* instance, CSequence* sequence, float fps)
{
    TrackPathScope path(sequence);
    const bool finished = instance->AdvanceHead(sequence, fps);
    Matrix root;
    RootMatrix(sequence, element, &root);
    instance->EvaluateTrack(sequence, instance->headPosition, instance->lastHeadPosition, instance->headDirection,
                            &instance->activeTracks, nullptr, &root, nullptr, sequence->firstTrack, false);
    if (!instance->paused && !instance->finished)
    {
        instance->CollectMessageEvents(sequence, element->id, fps);
        instance->CollectMoments(sequence, fps);
    }
    if (finished)
    {
        instance->SetInstancesOwner(nullptr);
        instance->StopAudio();
    }
    instance->finished = finished;
    element->changed = 0;
}

void StepElement(CRoomLayers* room, int32_t elementId, float fps)
{
    SequenceElement* element = FindSequenceElement(room, elementId);
    CSequenceInstance* instance = ElementInstance(element);
    if (instance == nullptr || !instance->IsDueForStep(element->changed))
        return;
    instance->wrapped = false;
    if (!instance->spawned && !Spawn(room, elementId, instance))
        return;
    element = FindSequenceElement(room, elementId);
    CSequence* sequence = g_SequenceManager.GetSequence(instance->sequence);
    if (element != nullptr && sequence != nullptr)
        Play(element, instance, sequence, fps);
}

} // namespace

void CSequenceManager::StepRoomSequences(CRoomLayers* room)
{
    if (room == nullptr || g_stepping)
        return;
    SteppingScope stepping;
    SequencePending_Clear(kPendingMessages);
    SequencePending_Clear(kPendingMoments);
    const auto fps = static_cast<float>(FrameTimer_GetFPS(&g_GameTimer));
    // Spawning runs scripts that may add or remove elements: the ids are
    // taken first, each element is found again by its id, and one added
    // meanwhile waits for the next step.
    const std::vector<int32_t> ids(room->sequenceElements.ids,
                                   room->sequenceElements.ids + room->sequenceElements.count);
    for (const int32_t id : ids)
        StepElement(room, id, fps);
    Sequences_BroadcastMessages();
    Sequences_CallMoments();
    SequencePending_Clear(kPendingMessages);
    SequencePending_Clear(kPendingMoments);
}
