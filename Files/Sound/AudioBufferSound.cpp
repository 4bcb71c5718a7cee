// Buffer sounds: a range of an engine buffer's bytes handed to the mixer
// without a copy, held alive through the buffer's in-use count.
#include "Files/Sound/AudioQueue.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"

namespace
{

constexpr const char* kPlaceGenBuffer = "Audio_CreateBufferSound(1)";
constexpr const char* kPlaceBufferData = "Audio_CreateBufferSound(2)";

// The checked request: what the mixer buffer is made from.
struct BufferSoundRequest
{
    // CheckRequest fills these in only after its last check has passed, so a refused request
    // leaves the defaults.
    IBuffer* buffer = nullptr;
    int32_t rate = 0;
    int32_t offset = 0;
    int32_t length = 0;
};

// A rate outside the limits moves to the nearer one; it never makes the request fail.
int32_t ClampRate(int32_t rate)
{
    return rate < kAudioBufferMinRate ? kAudioBufferMinRate : rate > kAudioBufferMaxRate ? kAudioBufferMaxRate : rate;
}

// The checks in their order; false when the sound cannot be made (the
// reason raised or printed).
bool CheckRequest(int32_t index, int32_t type, int32_t rate, int32_t offset, int32_t length, int32_t channels,
                  BufferSoundRequest* out)
{
    if (type != kAudioBufferU8 && type != kAudioBufferS16)
    {
        RaiseRuntimeError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return false;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
    {
        g_pConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", index);
        return false;
    }
    if (buffer->m_Type == kBufferGrow)
    {
        g_pConsole->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return false;
    }
    if (buffer->m_UsedSize == 0)
    {
        g_pConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", index);
        return false;
    }
    if (channels < kAudioChannelsMono || channels > kAudioChannels3D)
    {
        RaiseRuntimeError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return false;
    }
    // A negative offset is read as 0 before the range check. That check adds in 64 bits, so a
    // large offset and length cannot wrap round and slip through.
    if (offset < 0)
        offset = 0;
    // A negative length would name bytes before the offset: as refused as
    // one running past the end.
    if (length < 0 || int64_t(offset) + int64_t(length) > int64_t(buffer->m_UsedSize))
    {
        g_pConsole->Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return false;
    }
    out->buffer = buffer;
    out->rate = ClampRate(rate);
    out->offset = offset;
    // A length of 0 means the rest of the buffer: with 1000 bytes used and an offset of 200, the
    // sound takes 800 bytes.
    out->length = length == 0 ? buffer->m_UsedSize - offset : length;
    return true;
}

// audio_3d shares the mono formats with audio_mono, since OpenAL positions only single-channel
// buffers in space.
ALenum MixerFormat(int32_t type, int32_t channels)
{
    const bool stereo = channels == kAudioChannelsStereo;
    if (type == kAudioBufferU8)
        return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// True (after printing the error with `place`) when the mixer reports one.
bool MixerFailed(const char* place)
{
    // Reading the error also clears it, so each check has to come directly after the mixer call it
    // judges.
    ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return false;
    g_pConsole->Output("OpenAL error: %d (%s)\n", static_cast<int>(error), place);
    return true;
}

// Undoes a sound whose creation failed. It leaves the engine buffer's in-use count alone, because
// that is raised only after the last step that can fail.
void Discard(int32_t slot, CSoundAsset* sound)
{
    CSoundAsset_Delete(sound);
    g_Audio.bufferSounds.items[slot] = nullptr;
}

// Turns an id back into a table slot. Ids from the queue base upwards, or below the buffer base,
// belong to other kinds of sound and give null.
CSoundAsset* BufferSoundAt(int32_t soundId)
{
    if (soundId < kSoundIdBufferBase || soundId >= kSoundIdQueueBase)
        return nullptr;
    return g_Audio.bufferSounds.At(soundId - kSoundIdBufferBase);
}

void StopVoicesOf(int32_t soundId)
{
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->soundId == soundId)
            Audio_StopVoice(voice, true);
    }
}

// A buffer that no longer exists has no count to lower. The count is held at 0 if it would go
// negative.
void ReleaseEngineBuffer(int32_t index)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return;
    --buffer->m_InUse;
    if (buffer->m_InUse < 0)
    {
        g_pConsole->Output("Decrementing buffer ref count to less than zero\n");
        buffer->m_InUse = 0;
    }
}

} // namespace

int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channelCode)
{
    BufferSoundRequest request;
    if (!CheckRequest(bufferIndex, dataType, sampleRate, offset, length, channelCode, &request))
        return -1;
    CSoundAsset* sound = new CSoundAsset();
    // The slot is taken before any mixer call, so every failure from here on must go through
    // Discard to empty it again.
    const int32_t slot = g_Audio.bufferSounds.Insert(sound);
    // An error left by someone else must not fail this sound.
    alGetError();
    ALuint name = 0;
    alGenBuffers(1, &name);
    if (MixerFailed(kPlaceGenBuffer))
    {
        Discard(slot, sound);
        return -1;
    }
    // Stored before the upload, so the record already carries the mixer's name for the buffer if
    // Discard has to delete it.
    sound->mixerBuffer = static_cast<int32_t>(name);
    alBufferData(name, MixerFormat(dataType, channelCode), request.buffer->m_pData + request.offset, request.length,
                 request.rate);
    if (MixerFailed(kPlaceBufferData))
    {
        g_pConsole->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        Discard(slot, sound);
        return -1;
    }
    const int32_t bytesPerSample = dataType == kAudioBufferS16 ? 2 : 1;
    sound->channels = channelCode == kAudioChannelsStereo ? 2 : 1;
    sound->bufferIndex = bufferIndex;
    sound->sampleRate = request.rate;
    // Seconds of sound, worked out from the clamped rate and not the one asked for. 88200 bytes of
    // 16-bit stereo at 22050 give 88200 / (22050 * 2 * 2) = 1 second.
    sound->length = static_cast<float>(double(request.length) /
                                       (double(request.rate) * double(sound->channels) * double(bytesPerSample)));
    // This claim on the engine buffer is paired with the one ReleaseEngineBuffer call in
    // Audio_FreeBufferSound.
    ++request.buffer->m_InUse;
    return kSoundIdBufferBase + slot;
}

int32_t Audio_FreeBufferSound(int32_t soundId)
{
    CSoundAsset* sound = BufferSoundAt(soundId);
    if (sound == nullptr)
        return 0;
    // The order matters: voices stop while the bytes they play are still claimed, and the buffer
    // index is read from the sound before the sound is deleted. The slot is emptied last, so the
    // id then finds nothing and a second call returns 0.
    StopVoicesOf(soundId);
    ReleaseEngineBuffer(sound->bufferIndex);
    CSoundAsset_Delete(sound);
    g_Audio.bufferSounds.items[soundId - kSoundIdBufferBase] = nullptr;
    return 1;
}
