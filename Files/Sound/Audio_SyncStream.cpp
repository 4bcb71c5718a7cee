// Sync groups and file streams as the audio built-ins reach them.
#include "Files/Sound/Audio_SyncStream.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/AudioSound.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Platform/MemoryManager.h"

namespace
{
// Longest path accepted, in characters; the buffer in Audio_CreateStream adds one byte for the
// terminator.
constexpr size_t kStreamPathMax = 2048;
constexpr int32_t kNoGroup = -1;

bool GroupLoaded(const CSoundAsset* sound)
{
    // Group 0 passes without a query. Any other group needs the service callback to be set and to
    // answer yes, so with no callback installed those sounds are refused.
    return sound->audioGroup == 0 ||
           (AudioVoice_Services().groupIsLoaded != nullptr && AudioVoice_Services().groupIsLoaded(sound->audioGroup));
}

// A streamed sound's file in the bundle area, resolved once as a first play does.
void ResolveBundlePath(CSoundAsset* sound)
{
    // A path that is already set is kept, so the file is looked up only until it has been found
    // once. When the lookup fails, path stays null and the next play tries again.
    if (sound->path != nullptr || sound->fileName == nullptr)
        return;
    char path[kVoicePathMax + 1];
    if (LoadSave_MakeBundlePath(path, sizeof(path), sound->fileName) && LoadSave_BundleFileExists(sound->fileName))
        sound->path = MemoryManager_CopyText(path);
}

// The save-area path when the file is there, else the bundle-area path when
// it is there; false when it is in neither.
bool ResolveStreamFile(const char* name, char* path, size_t size)
{
    // Both tests must pass here: a save-area file whose path cannot be built falls through to the
    // bundle area instead of failing at once.
    if (LoadSave_SaveFileExists(name) && LoadSave_MakeSavePath(path, size, name))
        return true;
    return LoadSave_BundleFileExists(name) && LoadSave_MakeBundlePath(path, size, name);
}

CSoundAsset* NewStream(const char* path)
{
    // The values let the record pass the checks of Audio_PlayInSyncGroup: streamed and compressed
    // are set, and group 0 counts as loaded.
    auto* stream = new CSoundAsset();
    stream->streamed = 1;
    stream->compressed = 1;
    stream->mixerBuffer = kSoundNoMixerBufferZero;
    stream->channels = 1;
    stream->length = 0.0f;
    stream->gain = 1.0f;
    stream->pitch = 1.0f;
    stream->audioGroup = 0;
    // Name and path each get their own copy of the text, so neither field shares memory with the
    // other or with the caller's buffer. Since path is filled here, ResolveBundlePath leaves a
    // stream alone.
    stream->fileName = MemoryManager_CopyText(path);
    stream->path = MemoryManager_CopyText(path);
    return stream;
}
} // namespace

int32_t Audio_CreateSyncGroup(bool loop)
{
    int32_t group = g_OggAudio.CreateSyncGroup(loop);
    // Reading the error also clears it, so a later check does not blame another call. The error is
    // only printed; the group index is returned either way.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("OpenAL error: %d (%s)\n", static_cast<int>(error), "Audio_CreateSyncGroup");
    return group;
}

void Audio_DestroySyncGroup(int32_t group)
{
    g_OggAudio.DestroySyncGroup(group);
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId)
{
    if (!Audio_IsRunning())
        return -1;
    CSoundAsset* sound = Audio_GetSound(soundId);
    if (sound == nullptr)
    {
        g_pConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    // Either flag is enough. Only a sound with both at zero, a plain uncompressed one, is turned
    // away, since the group plays through the Ogg layer.
    if (sound->streamed == 0 && sound->compressed == 0)
    {
        g_pConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!GroupLoaded(sound))
    {
        g_pConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
        return -1;
    }
    // Has to come before the hand-over, which passes on the sound record and not a path. A sound
    // that is compressed but not streamed skips this step.
    if (sound->streamed != 0)
        ResolveBundlePath(sound);
    return g_OggAudio.PlaySound(sound, nullptr, group);
}

void Audio_StartSyncGroup(int32_t group)
{
    g_OggAudio.PlaySyncGroup(group);
}

void Audio_StopSyncGroup(int32_t group)
{
    g_OggAudio.StopSyncGroup(group);
}

void Audio_PauseSyncGroup(int32_t group)
{
    g_OggAudio.PauseSyncGroup(group);
}

void Audio_ResumeSyncGroup(int32_t group)
{
    g_OggAudio.ResumeSyncGroup(group);
}

float Audio_SyncGroupGetTrackPos(int32_t group)
{
    return g_OggAudio.GetSyncGroupPosition(group);
}

bool Audio_SyncGroupIsPlaying(int32_t group)
{
    if (!Audio_IsRunning())
        return false;
    return g_OggAudio.IsSyncGroupPlaying(group);
}

void Audio_SyncGroupDebug(int32_t group)
{
    // The whole flags word is assigned, not one bit, so showing the sync-group overlay also turns
    // off whatever other overlay was on.
    g_DebugOverlayFlags = group == kNoGroup ? 0u : kOverlayFlagSyncGroup;
    g_OggAudio.SetDebugSyncGroup(group);
}

int32_t Audio_CreateStream(const char* name)
{
    char path[kStreamPathMax + 1];
    // The null test comes first, so a null name never reaches the file lookups; the message then
    // prints an empty name.
    if (name == nullptr || !ResolveStreamFile(name, path, sizeof(path)))
    {
        g_pConsole->Output("audio_create_stream : could not file file '%s'\n", name != nullptr ? name : "");
        return -1;
    }
    int32_t slot = g_Audio.streams.Insert(NewStream(path));
    // The id is the slot moved into the stream range: slot 2 becomes 300002, and
    // Audio_DestroyStream subtracts the base again to get back to 2.
    int32_t id = kSoundIdStreamBase + slot;
    g_pConsole->Output("create stream %d\n", id);
    return id;
}

int32_t Audio_DestroyStream(int32_t streamId)
{
    // Keeps the index computed below from going negative and keeps voice handles, which begin at
    // kVoiceHandleBase, from being taken for streams.
    if (streamId < kSoundIdStreamBase || streamId >= kVoiceHandleBase)
    {
        g_pConsole->Output("audio_destroy_stream : Invalid stream id: %d\n", streamId);
        return -1;
    }
    CSoundAsset* stream = g_Audio.streams.At(streamId - kSoundIdStreamBase);
    if (stream == nullptr)
        return -1;
    // Goes through the whole voice table because several voices may play the same stream. Empty
    // entries and voices that are no longer active are passed over.
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->soundId == streamId && voice->active.load(std::memory_order_acquire) != 0)
            Audio_StopVoice(voice, true);
    }
    // The record is only marked, since a streaming channel may still be using it. Until it is
    // freed its slot stays filled, so a repeated call for the same id also returns 1.
    stream->destroyed = 1;
    return 1;
}
