// The sequences as the step, the event dispatch, the room loader and the
// evaluation see them, through the hooks the wiring installs. Each acts on
// the current room (none: nothing happens).
#pragma once

#include <cstdint>

class CSequence;
struct SequenceTrackEvalCall;
struct CRoomRecord;

// The sequences phase of the step.
void SequenceHooks_StepRoom();
// The sequence event methods of the room's playing sequences for an event
// (type, number); the step's Step events use type 3.
void SequenceHooks_RoomEvents(int32_t type, int32_t number);
void SequenceHooks_StepEvents(int32_t number);
// Right after the Step events: the sprites' messages broadcast, then their
// list emptied.
void SequenceHooks_DeliverSpriteMessages();
// The room loader's list of sequences (a null room is ignored).
void SequenceHooks_AddRoomSequences(CRoomRecord* room, const int32_t* sequences, int32_t count);
// Evaluation: the loop mode of a sequence applied to a head, a sprite
// sequence's passed messages queued (nothing for a null sequence), and the
// game's measured frame rate.
void SequenceHooks_WrapHead(CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);
void SequenceHooks_CollectSpriteMessages(CSequence* sequence, int32_t ownerId, float fps, float speedScale,
                                         float direction, float from, float to);
float SequenceHooks_FrameRate();
// The instance and audio tracks driven by the call's instance (nothing
// without one).
void SequenceHooks_EvaluateInstanceTrack(const SequenceTrackEvalCall& call);
void SequenceHooks_EvaluateAudioTrack(const SequenceTrackEvalCall& call);
