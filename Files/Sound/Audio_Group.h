// Audio groups: group 0 is the game-data file itself and always loaded; the
// sounds of group i > 0 live in "audiogroup<i>.dat" in the bundle area and
// become playable once a script has loaded the group. Loading reads the file
// on the main thread and prepares the sounds on "Audio group load thread";
// the main thread notices the end once per frame, marks the group loaded and
// posts the asynchronous event {"type": "audiogroup_load", "group_id": id}.
//
// Every state change, the file data and the event belong to the main thread;
// the load thread only prepares the group's sounds and moves the progress,
// which is read and written under the load thread's mutex.
#pragma once

#include <cstdint>

#include "Platform/Thread.h"

struct CSoundAsset;

enum AudioGroupState : int32_t
{
    AUDIOGROUP_UNLOADED = 0,
    AUDIOGROUP_LOADING = 1,
    AUDIOGROUP_LOADED = 2,
    AUDIOGROUP_UNLOADING = 3,
};

constexpr int AUDIOGROUP_FILE_NAME_BYTES = 128;
constexpr int AUDIOGROUP_TAG_OFFSET = 8;
constexpr int AUDIOGROUP_LENGTH_OFFSET = 12;
constexpr int AUDIOGROUP_CHUNK_OFFSET = 16;
constexpr int AUDIOGROUP_PERCENT_FULL = 100;
constexpr int AUDIOGROUP_EVENT_ENTRIES = 2;

struct CAudioGroup
{
    int32_t state;
    int32_t id;
    int32_t soundCount;
    int32_t soundsListed;
    int32_t soundsLoaded;
    int32_t percent;   // guarded by the load thread's mutex
    uint8_t* fileData; // the whole group file while loading or loaded
    char* name;
    Thread* loadThread;      // with its mutex; made on the first load
    CSoundAsset** soundList; // soundCount entries
    uint32_t fileLength;
    uint8_t loadThreadStarted; // the thread object holds a thread to join
};

void AudioGroup_CreateTable(int32_t count);
void AudioGroup_SetName(CAudioGroup* group, const char* text);
// Counts and lists the sounds of each group over the sound table.
void AudioGroup_AssignSounds(CSoundAsset* const* sounds, int32_t count);
CAudioGroup* AudioGroup_Get(int32_t index);
int32_t AudioGroup_Count();
// "<undefined>" for an index out of range or an empty slot.
const char* AudioGroup_GetName(int32_t index);
bool AudioGroup_Start(int32_t index);
void AudioGroup_StepProgress(CAudioGroup* group);
double AudioGroup_GetProgress(int32_t index);
bool AudioGroup_IsLoaded(int32_t index);
bool AudioGroup_Unload(int32_t index);
void AudioGroup_Tick();
void AudioGroup_FreeAll();
// Changes the state with its log line; a change to Loaded joins the load thread.
void AudioGroup_SetState(CAudioGroup* group, int32_t state);

// What the audio engine asks of the table: made with `count` groups, group i
// named names[i] (null names: unnamed); every group collecting its sounds
// from the engine's sound table; one sound of a group done.
void AudioGroup_CreateNamed(int32_t count, const char* const* names);
void AudioGroup_CollectSounds();
void AudioGroup_AdvanceProgress(int32_t groupId);
