// The engine's state, its tables, the switches, start-up, sound ids by range
// and the name queries.
#include "Files/Sound/Audio_Main.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Option/Options.h"
#include "Files/Runner/RunnerOptions.h"
#include "Files/Sound/Audio_MainInternal.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"

AudioEngine g_Audio;
namespace
{

// Starts with every member null. The code below tests a member before calling it, so a missing
// module only skips its step.
AudioEngineServices s_AudioEngineServices = {};

} // namespace

void Audio_SetEngineServices(const AudioEngineServices* services)
{
    s_AudioEngineServices = services != nullptr ? *services : AudioEngineServices{};
}

const AudioEngineServices& Audio_EngineServices()
{
    return s_AudioEngineServices;
}

namespace
{

constexpr const char* kUndefinedName = "<undefined>";

// The listener's start pose: at the origin, looking along +z with +y up.
constexpr ALfloat kListenerOrientation[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};

} // namespace

// ---- Tables ---------------------------------------------------------------------------------

template <typename T> void AudioTable<T>::Resize(int32_t newCount)
{
    if (newCount <= 0)
    {
        ZK_FREE(items);
        items = nullptr;
        count = 0;
        return;
    }
    // Growing from 2 to 5 keeps slots 0 and 1 and empties 2, 3 and 4, which the reallocation
    // leaves unset; when shrinking, the loop has nothing to do. The storage may move, so pointers
    // into `items` must not be kept across a resize.
    items = static_cast<T**>(ZK_REALLOC(items, sizeof(T*) * static_cast<size_t>(newCount)));
    for (int32_t i = count; i < newCount; ++i)
        items[i] = nullptr;
    count = newCount;
}

// Filling a gap leaves the other slots, and so the ids built from them, unchanged. With slots a,
// null, b the item lands in slot 1; a full table of 3 grows to 4 and gives slot 3.
template <typename T> int32_t AudioTable<T>::Insert(T* item)
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == nullptr)
        {
            items[i] = item;
            return i;
        }
    int32_t slot = count;
    Resize(count + 1);
    items[slot] = item;
    return slot;
}

// The bodies of Resize and Insert live in this file, so other files can link only to the element
// types instantiated here. A new element type needs its own line.
template struct AudioTable<CSoundAsset>;
template struct AudioTable<char>;
template struct AudioTable<CAudioVoice>;
template struct AudioTable<CAudioEmitter>;
template struct AudioTable<CAudioRecorder>;

// ---- Switches -------------------------------------------------------------------------------

bool Audio_IsEnabled()
{
    return Options_UsesNewAudio() && !g_Audio.enabledCleared;
}

bool Audio_IsOff()
{
    return !g_RunnerOptions.audioOn;
}

bool Audio_IsRunning()
{
    return Audio_IsEnabled() && !Audio_IsOff();
}

void Audio_ReportMixerError(const char* place)
{
    // alGetError also clears the error, so it is reported once, at the first place that asks.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("OpenAL error: %d (%s)\n", static_cast<int>(error), place);
}

// ---- Start-up -------------------------------------------------------------------------------

void Audio_Init()
{
    // Comes before the switches and the mixer calls, since it opens the device and the context
    // that the calls below need.
    if (s_AudioEngineServices.soundHardwareStart != nullptr)
        s_AudioEngineServices.soundHardwareStart();
    if (Audio_IsOff())
    {
        // Makes Audio_IsEnabled answer false as well, so callers that test only that switch also
        // stop.
        g_Audio.enabledCleared = true;
        return;
    }
    if (!Audio_IsEnabled())
        return;
    if (s_AudioEngineServices.listenerCreate != nullptr)
        s_AudioEngineServices.listenerCreate();
    Audio_CreateSources(g_Audio.channelLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    // The look direction comes first, then up. OpenAL's default looks along -z, which would swap
    // left and right.
    alListenerfv(AL_ORIENTATION, kListenerOrientation);
    Audio_ReportMixerError("Audio_Init");
}

void Audio_CreateSources(int32_t count)
{
    if (count < 0)
        count = 0;
    g_Audio.channelCount = count;
    g_Audio.channelLimit = count - 1;
    ZK_FREE(g_Audio.sources);
    g_Audio.sources = nullptr;
    if (count > 0)
    {
        g_Audio.sources =
            static_cast<uint32_t*>(MemoryManager_AllocZeroed(sizeof(uint32_t) * count, __FILE__, __LINE__));
        alGenSources(count, reinterpret_cast<ALuint*>(g_Audio.sources));
        // Reading the error here clears it, so the report at the end covers what happens after
        // this point.
        ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            g_pConsole->Output("Error creating audio sources %d\n", static_cast<int>(error));
    }
    if (s_AudioEngineServices.oggSetup != nullptr)
        s_AudioEngineServices.oggSetup(kAudioOggThreads, count);
    g_Audio.channelLimit = count;
    Audio_ReportMixerError("Audio_CreateSources");
}

// ---- Queries --------------------------------------------------------------------------------

CSoundAsset* Audio_GetSound(int32_t soundId)
{
    if (soundId < 0)
        return nullptr;
    if (soundId < g_Audio.sounds.count)
        return g_Audio.sounds.At(soundId);
    // An id meant for a higher range falls through the lower ones by failing their count test. For
    // example, 200005 would be buffer slot 100005, which lies past a table of fewer entries, and
    // then matches queue slot 5.
    if (soundId >= kSoundIdBufferBase && soundId - kSoundIdBufferBase < g_Audio.bufferSounds.count)
        return g_Audio.bufferSounds.At(soundId - kSoundIdBufferBase);
    if (soundId >= kSoundIdQueueBase && soundId - kSoundIdQueueBase < g_Audio.queues.count)
        return g_Audio.queues.At(soundId - kSoundIdQueueBase);
    if (soundId >= kSoundIdStreamBase && soundId - kSoundIdStreamBase < g_Audio.streams.count)
    {
        CSoundAsset* stream = g_Audio.streams.At(soundId - kSoundIdStreamBase);
        // A destroyed stream can still occupy its slot, and is treated as absent.
        return stream != nullptr && stream->destroyed == 0 ? stream : nullptr;
    }
    return nullptr;
}

int32_t Audio_FindByName(const char* name)
{
    if (name == nullptr)
        return -1;
    int32_t found = -1;
    // The loop goes on after a match, which is what makes the higher index win.
    for (int32_t i = 0; i < g_Audio.soundNames.count; ++i)
    {
        const char* entry = g_Audio.soundNames.At(i);
        if (entry != nullptr && strcmp(entry, name) == 0)
            found = i;
    }
    return found;
}

const char* Audio_GetName(int32_t soundOrVoice)
{
    if (!Audio_IsEnabled())
        return kUndefinedName;
    int32_t soundId = soundOrVoice;
    if (soundOrVoice >= kVoiceHandleBase)
    {
        if (s_AudioEngineServices.voiceSoundId == nullptr)
            return kUndefinedName;
        // With no matching voice this is -1, which the range test below turns into the undefined
        // name. Buffer, queue and stream ids end the same way, because only sound assets have
        // names.
        soundId = s_AudioEngineServices.voiceSoundId(soundOrVoice);
    }
    const char* name = soundId >= 0 && soundId < g_Audio.sounds.count ? g_Audio.soundNames.At(soundId) : nullptr;
    return name != nullptr ? name : kUndefinedName;
}

int32_t Audio_GetType(int32_t soundId)
{
    if (!Audio_IsRunning())
        return -1;
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (sound == nullptr)
        return -1;
    return sound->streamed != 0 ? 1 : 0;
}

int32_t Audio_SoundNameCount()
{
    return g_Audio.soundNames.count;
}

const char* Audio_SoundNameAt(int32_t index)
{
    return g_Audio.soundNames.At(index);
}

int32_t Audio_NextVoiceHandle()
{
    // The first handle is 400001. Handles count up and are not taken from table slots, so an old
    // handle does not name the next voice in the same slot.
    return g_Audio.nextVoiceHandle++;
}

// ---- Suspend and shutdown -------------------------------------------------------------------

void Audio_Suspend()
{
    g_pConsole->Output("Suspending Audio...\n");
    g_Audio.suspended = true;
    if (s_AudioEngineServices.oggSuspend != nullptr)
        s_AudioEngineServices.oggSuspend();
    g_pConsole->Output("Audio Suspended\n");
}

void Audio_Resume()
{
    // Suspends do not nest: one resume clears the flag however many came before, and a resume
    // without a suspend does not reach the Ogg layer.
    if (!g_Audio.suspended)
        return;
    g_Audio.suspended = false;
    if (s_AudioEngineServices.oggResume != nullptr)
        s_AudioEngineServices.oggResume();
}
