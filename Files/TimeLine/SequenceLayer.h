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
