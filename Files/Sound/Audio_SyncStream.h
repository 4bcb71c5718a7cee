// The engine side of sync groups and file streams: argument checks, sound
// resolution and the hand-over to the Ogg layer (Files/Sound/Audio_OggSync.h).
// Main thread only.
//
// The operations that check whether the engine runs return their neutral
// result (in brackets) when it does not; the others hand on directly and rely
// on the Ogg layer's index checks.
#pragma once

#include <cstdint>

// A new group; its index, or -1 when its thread could not be started.
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
// The slot the sound takes in the group, or -1 [-1].
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
// Seconds; -1 for no group.
float Audio_SyncGroupGetTrackPos(int32_t group);
// [false]
bool Audio_SyncGroupIsPlaying(int32_t group);
// Shows the sync-group overlay for `group`, or turns every overlay off for -1.
void Audio_SyncGroupDebug(int32_t group);

// A stream record for the Ogg Vorbis file `name` (the save area first, then
// the bundle area): 300000 + its slot, or -1 when the file is in neither.
int32_t Audio_CreateStream(const char* name);
// Stops every voice of the stream at once and marks it destroyed: 1; -1 for
// an id outside the stream range or an empty slot. The record is freed by the
// Ogg layer's housekeeping once no streaming channel plays it.
int32_t Audio_DestroyStream(int32_t streamId);
