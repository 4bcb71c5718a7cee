// Sequences as the layers and the sprites see them: the sequence instance a
// sequence element plays (made, told of its Destroy event, ended), and what
// a sprite timed by its own sequence answers about its frames, its playback
// and its messages. These are the sequence side of the layer, instance and
// sprite-information service tables (Files/Run/Wiring*.cpp installs them).
//
// A sprite is timed by its sequence when it has one whose first track is a
// sprite-frames track; that track's keyframes (through its link chain) are
// the sprite's frames, in order. Main thread only.
#pragma once

#include <cstdint>

class CSequence;
class ZkObjectBase;
struct SequenceElement;

// ---- Sequence elements' instances (SequenceLayer.cpp) ----------------------------------

// Event types of a sequence instance sent from here.
constexpr int32_t kSequenceEventCreate = 0;
constexpr int32_t kSequenceEventDestroy = 1;
constexpr int32_t kSequenceEventCleanUp = 12;

// A new sequence instance for the element: it plays the element's sequence
// from the element's head position and, when the sequence exists, at the
// element's speed scale. Its id; -1 when none could be made. The Create
// event is left to SequenceLayer_CreateEvent, once the element holds the id.
int32_t SequenceLayer_CreateInstance(SequenceElement* element);
// The instance's Create or Destroy event (nothing for an id that names no
// instance).
void SequenceLayer_CreateEvent(int32_t instanceId);
void SequenceLayer_DestroyEvent(int32_t instanceId);
// The instance's Clean-up event, then its object instances and voices are
// let go and it leaves the instance table. The instance is looked up again
// after the event (the script may have ended it); a call for an instance
// already being ended, from inside its own Clean-up event, does nothing.
void SequenceLayer_DestroyInstance(int32_t instanceId);

// ---- Sprites timed by a sequence (SequenceLayerSprites.cpp) ----------------------------

// The keyframe count of the sprite's frames track, 0 when the sprite is not
// timed by a sequence; for `key` in [0, count) also that keyframe's frame
// and length (either pointer may be null).
int32_t SequenceLayer_SpriteFrameKeys(int32_t sprite, int32_t key, float* time, float* length);
// The head position that shows frame `frame` of the sprite: the frame
// wrapped into [0, count) as a keyframe index plus a fraction of that
// keyframe's length. False, with `out` untouched, when the sprite is not
// timed by a sequence with keyframes or the frame is no finite number.
bool SequenceLayer_SpriteFramePosition(int32_t sprite, float frame, float* out);
// The sequence's playback speed and speed type; false for null.
bool SequenceLayer_Playback(CSequence* sequence, float* speed, int32_t* speedType);
// sprite_get_info's messages and frame_info for a sprite's sequence: its
// message-event keyframes and its frames track, read into the information
// built-in's sequence view and handed to its builder.
void SequenceLayer_AddSpriteInfo(CSequence* sequence, ZkObjectBase* info);
