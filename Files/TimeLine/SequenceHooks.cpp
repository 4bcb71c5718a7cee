/*
 * Passes calls on to the global sequence manager, a sequence or a sequence instance, supplying the
 * current room's layers or a null check where the target needs one, and keeps no state of its own.
 */
#include "Files/TimeLine/SequenceHooks.h"

#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceManager.h"

void SequenceHooks_StepRoom()
{
    g_SequenceManager.StepRoomSequences(Room_CurrentLayers());
}

void SequenceHooks_RoomEvents(int32_t type, int32_t number)
{
    g_SequenceManager.PerformRoomSequenceEvents(Room_CurrentLayers(), type, number);
}

void SequenceHooks_StepEvents(int32_t number)
{
    // The number picks the method by subtype: kStepBegin finds "event_step_begin", while a number
    // without a row in the method table calls nothing.
    SequenceHooks_RoomEvents(kEventStep, number);
}

void SequenceHooks_DeliverSpriteMessages()
{
    Sequences_BroadcastSpriteMessages();
    // Broadcasting reads the entries by index and leaves them listed, so without this clear the
    // next delivery would send them again.
    Sequences_ClearSpriteMessages();
}

void SequenceHooks_AddRoomSequences(CRoomRecord* room, const int32_t* sequences, int32_t count)
{
    if (room != nullptr)
        g_SequenceManager.AddRoomSequences(&room->layers, sequences, count);
}

void SequenceHooks_WrapHead(CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped)
{
    // With a null sequence the head, direction and both flags keep the caller's values, so
    // finished must be set beforehand.
    if (sequence != nullptr)
        sequence->WrapHeadPosition(head, direction, finished, wrapped);
}

void SequenceHooks_CollectSpriteMessages(CSequence* sequence, int32_t ownerId, float fps, float speedScale,
                                         float direction, float from, float to)
{
    if (sequence != nullptr)
        sequence->CollectMessageEvents(ownerId, fps, speedScale, direction, from, to);
}

float SequenceHooks_FrameRate()
{
    return static_cast<float>(FrameTimer_GetFPS(&g_GameTimer));
}

void SequenceHooks_EvaluateInstanceTrack(const SequenceTrackEvalCall& call)
{
    if (call.instance != nullptr)
        call.instance->EvaluateInstanceTrack(call);
}

void SequenceHooks_EvaluateAudioTrack(const SequenceTrackEvalCall& call)
{
    if (call.instance != nullptr)
        call.instance->EvaluateAudioTrack(call);
}
