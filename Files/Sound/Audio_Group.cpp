// The audio-group table and its loading and unloading state machine.
#include "Files/Sound/Audio_Group.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/Async.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Support/AsyncMaps.h"
#include "Platform/MemoryManager.h"

namespace
{
// Indexed by group id. AudioGroup_FreeAll clears both together, so the count alone tells
// AudioGroup_Get whether an index can be used.
CAudioGroup** s_groups = nullptr;
int32_t s_groupCount = 0;

constexpr const char* kUndefinedName = "<undefined>";
constexpr const char* kChunkTag = "AUDO";
constexpr size_t kTagBytes = 4;

// Log names of the states, by state.
constexpr const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

const char* StateName(int32_t state)
{
    if (state < 0 || state >= static_cast<int32_t>(sizeof(kStateNames) / sizeof(kStateNames[0])))
        return "";
    return kStateNames[state];
}

void AudioGroupLoadThread(Thread* thread)
{
    auto* group = static_cast<CAudioGroup*>(thread->argument);
    Audio_PrepareGroupSounds(group->id);
}

uint32_t LoadU32(const uint8_t* at)
{
    uint32_t value = 0;
    memcpy(&value, at, sizeof(value)); // little-endian data on a little-endian machine
    return value;
}

// Clearing the flag makes a second call do nothing, so AudioGroup_SetState and FreeLoadThread can
// both come here after one run. The thread object itself stays for the next load.
void JoinLoadThread(CAudioGroup* group)
{
    if (group->loadThread != nullptr && group->loadThreadStarted != 0)
    {
        Thread_Join(group->loadThread);
        group->loadThreadStarted = 0;
    }
}

// The object and its mutex are made once and reused by later loads of the group. They must exist
// before the thread starts, because AudioGroup_StepProgress locks this mutex to write the
// percentage.
bool MakeLoadThread(CAudioGroup* group)
{
    if (group->loadThread != nullptr)
        return true;
    auto* thread = new Thread();
    thread->stopMutex = new Mutex();
    Mutex_Construct(thread->stopMutex, "TermMutex");
    group->loadThread = thread;
    return true;
}

void FreeLoadThread(CAudioGroup* group)
{
    if (group->loadThread == nullptr)
        return;
    // The join comes first: a running load thread may still lock the mutex that is destroyed next.
    JoinLoadThread(group);
    Mutex_Destroy(group->loadThread->stopMutex);
    delete group->loadThread->stopMutex;
    delete group->loadThread;
    group->loadThread = nullptr;
}

// Deletes the mixer buffer of every sound of the group.
void AudioGroup_FreeSounds(CAudioGroup* group)
{
    for (int32_t i = 0; i < group->soundsListed; ++i)
    {
        CSoundAsset* sound = group->soundList[i];
        if (sound == nullptr)
            continue;
        // The sign is tested before the cast, since a negative value would turn into a large
        // unsigned buffer name.
        if (sound->mixerBuffer > 0 && alIsBuffer(static_cast<ALuint>(sound->mixerBuffer)))
            sound->FreeBuffer();
        sound->mixerBuffer = kSoundNoMixerBuffer;
        // The sound's data pointed into the file, which goes now.
        sound->embeddedData = nullptr;
        sound->compressedData = nullptr;
        sound->compressedLength = 0;
    }
}

void PostLoadedEvent(const CAudioGroup* group)
{
    int32_t map = DsMap_CreateWithValues(AUDIOGROUP_EVENT_ENTRIES, "type", 0.0, "audiogroup_load", "group_id",
                                         static_cast<double>(group->id), static_cast<const char*>(nullptr));
    Async_PostEvent(map, kAsyncEventAudioGroup);
}

void TickGroup(CAudioGroup* group)
{
    if (group->state == AUDIOGROUP_UNLOADING)
    {
        if (!Audio_GroupIsIdle(group->id))
            return;
        // Buffers go before the file, because a mixer buffer may refer to samples inside the file
        // image instead of holding a copy. With the order reversed, such a buffer would point at
        // freed memory.
        AudioGroup_FreeSounds(group);
        ZK_FREE(group->fileData);
        group->fileData = nullptr;
        group->fileLength = 0;
        AudioGroup_SetState(group, AUDIOGROUP_UNLOADED);
        return;
    }
    if (group->state == AUDIOGROUP_LOADING && group->loadThread != nullptr &&
        !group->loadThread->running.load(std::memory_order_acquire))
    {
        // The thread has finished its work, so the join inside AudioGroup_SetState does not hold
        // up the frame. The event follows the state change, so AudioGroup_IsLoaded already answers
        // true when it is handled.
        AudioGroup_SetState(group, AUDIOGROUP_LOADED);
        PostLoadedEvent(group);
    }
}

// Reads and checks the group's file; null (with the log line) when it cannot
// be used.
uint8_t* ReadGroupFile(int32_t index, uint32_t* length)
{
    char name[AUDIOGROUP_FILE_NAME_BYTES];
    snprintf(name, sizeof(name), "audiogroup%d.dat", index);
    int size = 0;
    auto* data = reinterpret_cast<uint8_t*>(LoadSave_ReadBundleFile(name, &size));
    if (data == nullptr)
    {
        g_pConsole->Output("Failed to load %s\n", name);
        return nullptr;
    }
    // The chunk must lie inside the file: a length reaching past its end
    // would let the AUDO reader run off the data.
    bool valid = size >= AUDIOGROUP_CHUNK_OFFSET && memcmp(data + AUDIOGROUP_TAG_OFFSET, kChunkTag, kTagBytes) == 0 &&
                 LoadU32(data + AUDIOGROUP_LENGTH_OFFSET) != 0 &&
                 LoadU32(data + AUDIOGROUP_LENGTH_OFFSET) <= static_cast<uint32_t>(size - AUDIOGROUP_CHUNK_OFFSET);
    // A 100-byte file has 84 bytes after the 16-byte header, so a chunk length of 84 passes, while
    // 85 and 0 are refused. The size test comes first, which keeps the tag and length reads inside
    // a short file.
    if (!valid)
    {
        g_pConsole->Output("Format error loading %s\n", name);
        ZK_FREE(data);
        return nullptr;
    }
    *length = static_cast<uint32_t>(size);
    return data;
}
} // namespace

void AudioGroup_CreateTable(int32_t count)
{
    AudioGroup_FreeAll();
    if (count <= 0)
        return;
    s_groups = static_cast<CAudioGroup**>(
        MemoryManager_Alloc(sizeof(CAudioGroup*) * static_cast<size_t>(count), "Files/Sound/Audio_Group", 179, true));
    if (s_groups == nullptr)
        return;
    s_groupCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        // Zeroed memory is already a valid start: state 0 is AUDIOGROUP_UNLOADED, the counts are 0
        // and the pointers are null.
        auto* group = static_cast<CAudioGroup*>(ZK_ALLOC_ZEROED(sizeof(CAudioGroup)));
        group->id = i;
        s_groups[i] = group;
    }
}

void AudioGroup_SetName(CAudioGroup* group, const char* text)
{
    if (group == nullptr)
        return;
    ZK_FREE(group->name);
    group->name = MemoryManager_CopyText(text);
}

// Works in two passes: the first counts, so that the second can allocate each list at its full
// size. Sounds of groups 0, 1 and 1 give group 0 a list of one and group 1 a list of two, in
// sound-table order. Empty slots and sounds naming a group outside the table are skipped in both
// passes.
void AudioGroup_AssignSounds(CSoundAsset* const* sounds, int32_t count)
{
    if (s_groupCount == 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (CAudioGroup* group = sounds[i] != nullptr ? AudioGroup_Get(sounds[i]->audioGroup) : nullptr)
            group->soundCount += 1;
    for (int32_t i = 0; i < count; ++i)
    {
        CAudioGroup* group = sounds[i] != nullptr ? AudioGroup_Get(sounds[i]->audioGroup) : nullptr;
        if (group == nullptr)
            continue;
        if (group->soundList == nullptr)
            group->soundList = static_cast<CSoundAsset**>(MemoryManager_Alloc(
                sizeof(CSoundAsset*) * static_cast<size_t>(group->soundCount), "Files/Sound/Audio_Group", 61, true));
        if (group->soundList != nullptr && group->soundsListed < group->soundCount)
            group->soundList[group->soundsListed++] = sounds[i];
    }
}

CAudioGroup* AudioGroup_Get(int32_t index)
{
    return index >= 0 && index < s_groupCount ? s_groups[index] : nullptr;
}

int32_t AudioGroup_Count()
{
    return s_groupCount;
}

const char* AudioGroup_GetName(int32_t index)
{
    CAudioGroup* group = AudioGroup_Get(index);
    return group != nullptr && group->name != nullptr ? group->name : kUndefinedName;
}

void AudioGroup_SetState(CAudioGroup* group, int32_t state)
{
    if (group->state == state)
        return;
    group->state = state;
    g_pConsole->Output("Audio group %d -> %s\n", group->id, StateName(state));
    if (state == AUDIOGROUP_LOADED)
        JoinLoadThread(group);
}

bool AudioGroup_Start(int32_t index)
{
    CAudioGroup* group = AudioGroup_Get(index);
    // Group 0 has no file of its own. Requiring the Unloaded state also means that a second start
    // during a load does nothing and cannot replace fileData under the load thread.
    if (index < 1 || group == nullptr || group->soundCount <= 0 || group->state != AUDIOGROUP_UNLOADED)
        return false;
    uint32_t length = 0;
    uint8_t* data = ReadGroupFile(index, &length);
    if (data == nullptr)
        return false;
    group->fileData = data;
    group->fileLength = length;
    AudioGroup_SetState(group, AUDIOGROUP_LOADING);
    group->soundsLoaded = 0;
    {
        MakeLoadThread(group);
        // The lock ends with this block. AudioGroup_StepProgress takes the same mutex, and when no
        // thread can be started the preparing runs on this very thread, so the lock must be gone
        // by then.
        MutexLock lock(group->loadThread->stopMutex);
        group->percent = 0;
    }
    // Has to come before the thread starts, because the sounds are tied to their data here and
    // prepared afterwards. Offsets in the chunk count from the start of the file, so the whole
    // file is passed along as the image.
    Audio_WAVs(data + AUDIOGROUP_CHUNK_OFFSET, LoadU32(data + AUDIOGROUP_LENGTH_OFFSET), data, length, group->id);
    group->loadThreadStarted =
        Thread_Start(group->loadThread, AudioGroupLoadThread, group, "Audio group load thread") != 0 ? 1 : 0;
    if (group->loadThreadStarted == 0)
    {
        // No thread: prepare here, so the group still ends up loaded.
        Audio_PrepareGroupSounds(group->id);
    }
    return true;
}

void AudioGroup_StepProgress(CAudioGroup* group)
{
    if (group == nullptr || group->soundCount <= 0)
        return;
    group->soundsLoaded += 1;
    if (group->loadThread == nullptr)
        return;
    MutexLock lock(group->loadThread->stopMutex);
    // Integer division rounds down: three sounds give 33, 66 and 100.
    group->percent = group->soundsLoaded * AUDIOGROUP_PERCENT_FULL / group->soundCount;
}

// Group 0 answers 100 even without a table. While loading, 100 can show before AudioGroup_IsLoaded
// turns true, since the state changes only in a later tick. An unloading group answers 0.
double AudioGroup_GetProgress(int32_t index)
{
    if (index == 0)
        return AUDIOGROUP_PERCENT_FULL;
    CAudioGroup* group = AudioGroup_Get(index);
    if (group == nullptr)
        return 0.0;
    if (group->state == AUDIOGROUP_LOADED)
        return AUDIOGROUP_PERCENT_FULL;
    if (group->state != AUDIOGROUP_LOADING || group->loadThread == nullptr)
        return 0.0;
    MutexLock lock(group->loadThread->stopMutex);
    return group->percent;
}

bool AudioGroup_IsLoaded(int32_t index)
{
    if (index == 0)
        return true;
    CAudioGroup* group = AudioGroup_Get(index);
    return group != nullptr && group->state == AUDIOGROUP_LOADED;
}

bool AudioGroup_Unload(int32_t index)
{
    CAudioGroup* group = AudioGroup_Get(index);
    if (index < 1 || group == nullptr || group->state != AUDIOGROUP_LOADED)
        return false;
    // The state changes first, so the group no longer counts as loaded while its voices stop. Its
    // memory is freed later by TickGroup, once Audio_GroupIsIdle answers true.
    AudioGroup_SetState(group, AUDIOGROUP_UNLOADING);
    Audio_GroupStopAll(group->id);
    return true;
}

void AudioGroup_Tick()
{
    for (int32_t i = 1; i < s_groupCount; ++i)
        if (s_groups[i] != nullptr)
            TickGroup(s_groups[i]);
}

void AudioGroup_FreeAll()
{
    for (int32_t i = 0; i < s_groupCount; ++i)
    {
        CAudioGroup* group = s_groups[i];
        if (group == nullptr)
            continue;
        // Joins the load thread before anything else goes, because that thread still uses the
        // group record and the sound data in fileData.
        FreeLoadThread(group);
        ZK_FREE(group->soundList);
        ZK_FREE(group->fileData);
        ZK_FREE(group->name);
        ZK_FREE(group);
    }
    ZK_FREE(s_groups);
    s_groups = nullptr;
    s_groupCount = 0;
}

// ---- Services for the engine ------------------------------------------------------------------

void AudioGroup_CreateNamed(int32_t count, const char* const* names)
{
    AudioGroup_CreateTable(count);
    // Runs to s_groupCount and not to `count`, so nothing is touched when the table could not be
    // allocated.
    for (int32_t i = 0; i < s_groupCount; ++i)
        AudioGroup_SetName(s_groups[i], names != nullptr ? names[i] : nullptr);
}

void AudioGroup_CollectSounds()
{
    AudioGroup_AssignSounds(g_Audio.sounds.items, g_Audio.sounds.count);
}

void AudioGroup_AdvanceProgress(int32_t groupId)
{
    AudioGroup_StepProgress(AudioGroup_Get(groupId));
}
