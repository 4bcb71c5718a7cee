// Gain with fades, pitch, length and track position of sounds and voices.
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Support/Linux/Timing.h"

namespace
{

constexpr int32_t kBitsPerByte = 8;
constexpr int32_t kStreamSampleBytes = 2; // the streaming layer decodes 16-bit samples

bool IsQueueId(int32_t soundId)
{
    return soundId >= kSoundIdQueueBase && soundId < kSoundIdStreamBase;
}

bool HasSource(const CAudioVoice* voice)
{
    return AudioVoice_Source(voice) != 0;
}

// alGetError returns the pending error and clears it, so the place names where the error was
// noticed.
void ReportNamed(const char* place)
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("OpenAL error: %d (%s)\n", static_cast<int>(error), place);
}

// Not-a-number reads as 0 (a script may pass anything); negatives become 0.
float NonNegativeGain(double gain)
{
    return std::isnan(gain) || gain < 0.0 ? 0.0f : static_cast<float>(gain);
}

// The fade starts from the gain of the moment, so one that replaces a running fade goes on from
// the level reached, without a jump.
void StartFade(float current, float target, double timeMs, float& startGain, float& targetGain, int64_t& startTime,
               int64_t& endTime)
{
    int64_t now = Timing_Time();
    startGain = current;
    targetGain = target;
    startTime = now;
    // Fractions of a millisecond are dropped before scaling: 500 ms ends 500000 microseconds from
    // now, and 2.9 ms counts as 2.
    endTime = now + static_cast<int64_t>(timeMs) * kMicrosecondsPerMillisecond;
}

void ApplySourceGain(CAudioVoice* voice)
{
    // A soft-stopped voice is left out, because writing its gain would make it audible again
    // before the hard stop.
    if (voice->active != 0 && voice->stopCounter == 0 && HasSource(voice))
        alSourcef(AudioVoice_Source(voice), AL_GAIN, AudioVoice_SourceGain(voice));
}

void SetSoundGain(int32_t soundId, CSoundAsset* sound, double timeMs, float gain)
{
    if (timeMs != 0.0)
    {
        // Only the endpoints and times are stored; the gain itself does not change in this call.
        StartFade(sound->gain, gain, timeMs, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                  sound->fadeEndTime);
        return;
    }
    // An equal gain is not enough to return: a running fade may just be passing through this value
    // and must still be cancelled below.
    if (gain == sound->gain && sound->fadeEndTime == 0)
        return;
    sound->gain = gain;
    // An end time of 0 means no fade; a leftover one would let the next update pull the gain away
    // from the value just set.
    sound->fadeEndTime = 0;
    // Voices already playing take the new gain at once. With a sound gain of 0.5, a voice gain of
    // 0.8 and an emitter gain of 1.0, the source gets 0.4.
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice != nullptr && voice->soundId == soundId)
            ApplySourceGain(voice);
    }
}

// Works like SetSoundGain but for one voice: the sound's gain and its other voices stay as they
// are.
void SetVoiceGain(CAudioVoice* voice, double timeMs, float gain)
{
    if (timeMs != 0.0)
    {
        StartFade(voice->gain, gain, timeMs, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime,
                  voice->fadeEndTime);
        return;
    }
    if (gain == voice->gain && voice->fadeEndTime == 0)
        return;
    voice->gain = gain;
    voice->fadeEndTime = 0;
    ApplySourceGain(voice);
}

float ClampPitch(double pitch)
{
    // Not-a-number needs its own test because it compares false with both limits and would pass
    // through. It gives the lowest pitch, as 0 and negative values do; 300 gives 256.
    if (std::isnan(pitch) || pitch < kVoicePitchMin)
        return kVoicePitchMin;
    return pitch > kVoicePitchMax ? kVoicePitchMax : static_cast<float>(pitch);
}

// A handle leads to the sound its voice plays; null comes back when the voice has ended or is
// stopping, or when the sound is gone.
CSoundAsset* SoundOf(int32_t soundOrVoice)
{
    if (soundOrVoice < kVoiceHandleBase)
        return Audio_GetSound(soundOrVoice);
    CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice);
    return voice != nullptr ? Audio_GetSound(voice->soundId) : nullptr;
}

// Length in seconds from the mixer buffer's size and format; -1 when the
// mixer reports an error or a format that cannot give a length (no channels,
// fewer than 8 bits or no frequency).
float BufferLength(int32_t buffer)
{
    ALint size = 0;
    ALint bits = 0;
    ALint channels = 0;
    ALint frequency = 0;
    ALuint name = static_cast<ALuint>(buffer);
    alGetBufferi(name, AL_SIZE, &size);
    alGetBufferi(name, AL_BITS, &bits);
    alGetBufferi(name, AL_CHANNELS, &channels);
    alGetBufferi(name, AL_FREQUENCY, &frequency);
    // One check covers all four queries, since OpenAL keeps the first error until it is read.
    if (alGetError() != AL_NO_ERROR)
        return -1.0f;
    int32_t bytesPerSample = bits / kBitsPerByte;
    // Each of the three is a divisor below. Fewer than 8 bits gives 0 bytes per sample in the
    // integer division above.
    if (channels <= 0 || bytesPerSample <= 0 || frequency <= 0)
        return -1.0f;
    // For example, 176400 bytes of 16-bit stereo are 176400 / 2 / 2 = 44100 frames, which at 44100
    // Hz last 1 second.
    int32_t frames = size / channels / bytesPerSample;
    return static_cast<float>(frames) / static_cast<float>(frequency);
}

float StreamyTrackPos(CAudioVoice* voice, CSoundAsset* sound)
{
    // The hard stop has been handed to the Ogg layer but the voice is not released yet; it already
    // reads as being at the start.
    if (voice->stopRequested != 0)
        return 0.0f;
    // The sample rate is the divisor of the position, and a stream that was not probed yet may
    // lack it.
    if (sound->sampleRate < 1 && AudioVoice_Services().oggProbeStream != nullptr)
        AudioVoice_Services().oggProbeStream(sound);
    uint32_t source = AudioVoice_Source(voice);
    ALint sampleOffset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &sampleOffset);
    ReportNamed("Audio_GetTrackPos");
    int32_t buffersPlayed = 0;
    float startSeconds = 0.0f;
    // The rate is checked again because the probe may be absent or leave it unset, and dividing by
    // it would then fail.
    if (AudioVoice_Services().oggChannelPosition == nullptr ||
        !AudioVoice_Services().oggChannelPosition(voice->sourceIndex, voice->syncGroup, &buffersPlayed,
                                                  &startSeconds) ||
        sound->sampleRate <= 0)
        return 0.0f;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    int32_t channels = sound->channels > 0 ? sound->channels : 1;
    // A 16384-byte buffer holds 4096 frames in stereo and 8192 in mono. An unknown channel count
    // was taken as mono above, which also keeps this divisor above zero.
    double framesPerBuffer = kVoiceStreamBufferBytes / (channels * kStreamSampleBytes);
    double position = (sampleOffset + framesPerBuffer * (buffersPlayed + processed)) / sound->sampleRate + startSeconds;
    // The sum keeps growing over the loops, so it is folded back: at a length of 10 s, 23.5 s
    // becomes 3.5 s for a looping voice and 10 s for any other. Without a known length it stays as
    // it is, since fmod needs a divisor other than zero.
    if (sound->length > 0.0f && position > sound->length)
        position = voice->loop != 0 ? std::fmod(position, static_cast<double>(sound->length)) : sound->length;
    return static_cast<float>(position);
}

} // namespace

// ---- Gain and pitch ---------------------------------------------------------------

void Audio_SoundGain(int32_t soundOrVoice, double timeMs, double gain)
{
    if (!Audio_IsRunning())
        return;
    float value = NonNegativeGain(gain);
    // Not-a-number is unequal to 0 and would start a fade with a meaningless end time, so it means
    // an immediate change instead.
    if (std::isnan(timeMs))
        timeMs = 0.0;
    if (soundOrVoice >= kVoiceHandleBase)
    {
        if (CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice))
            SetVoiceGain(voice, timeMs, value);
        return;
    }
    if (CSoundAsset* sound = Audio_GetSound(soundOrVoice))
        SetSoundGain(soundOrVoice, sound, timeMs, value);
}

void Audio_SoundPitch(int32_t soundOrVoice, double pitch)
{
    if (!Audio_IsRunning())
        return;
    float value = ClampPitch(pitch);
    if (soundOrVoice >= kVoiceHandleBase)
    {
        CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice);
        if (voice == nullptr)
            return;
        voice->pitch = value;
        if (HasSource(voice))
            alSourcef(AudioVoice_Source(voice), AL_PITCH, value);
        return;
    }
    CSoundAsset* sound = Audio_GetSound(soundOrVoice);
    if (sound == nullptr)
        return;
    // The sound keeps the value even if no voice plays it; the loop below only brings the sources
    // of running voices up to date.
    sound->pitch = value;
    for (int32_t i = 0; i < g_Audio.voices.count; ++i)
    {
        CAudioVoice* voice = g_Audio.voices.items[i];
        if (voice == nullptr || voice->soundId != soundOrVoice || voice->active == 0 || voice->stopCounter != 0 ||
            !HasSource(voice))
            continue;
        // A voice on an emitter plays at the product of both: sound pitch 1.5 on an emitter of
        // pitch 2.0 gives 3.0. Without an emitter the factor is 1.
        float emitterPitch = voice->emitter != nullptr ? voice->emitter->pitch : 1.0f;
        alSourcef(AudioVoice_Source(voice), AL_PITCH, value * emitterPitch);
    }
}

// ---- Length and track position -------------------------------------------------------

float Audio_SoundLength(int32_t soundOrVoice)
{
    if (!Audio_IsRunning())
        return -1.0f;
    CSoundAsset* sound = SoundOf(soundOrVoice);
    if (sound == nullptr)
        return -1.0f;
    // A positive length is already known, from a probe or an earlier call, and needs no new query.
    if (sound->length > 0.0f)
        return sound->length;
    if (AudioVoice_IsStreamy(sound))
    {
        // The probe writes the length into the sound itself, which is why the field is read again
        // afterwards.
        if (AudioVoice_Services().oggProbeStream != nullptr)
            AudioVoice_Services().oggProbeStream(sound);
        return sound->length;
    }
    if (sound->mixerBuffer <= 0)
        return sound->length;
    float length = BufferLength(sound->mixerBuffer);
    if (length < 0.0f)
        return -1.0f;
    // Only a valid result is kept; after a failure the next call asks the mixer again.
    sound->length = length;
    return length;
}

void Audio_SetTrackPos(int32_t soundOrVoice, double seconds)
{
    if (!Audio_IsRunning())
        return;
    float value = std::isnan(seconds) || seconds < 0.0 ? 0.0f : static_cast<float>(seconds);
    if (IsQueueId(soundOrVoice))
    {
        g_pConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (soundOrVoice < kVoiceHandleBase)
    {
        CSoundAsset* sound = Audio_GetSound(soundOrVoice);
        // For a sound id only the start offset is stored, and voices already playing do not move.
        // The position must lie strictly below the length: a 10 s sound ignores 10.0. An unknown
        // length of -1 refuses every value, since none is negative here.
        if (sound != nullptr && value < Audio_SoundLength(soundOrVoice))
            sound->startOffset = value;
        return;
    }
    CAudioVoice* voice = AudioVoice_FromHandle(soundOrVoice);
    if (voice == nullptr)
        return;
    // The Ogg layer feeds this source buffer by buffer, so it has to do the repositioning itself.
    if (AudioVoice_IsStreamy(Audio_GetSound(voice->soundId)))
    {
        if (AudioVoice_Services().oggSetPosition != nullptr)
            AudioVoice_Services().oggSetPosition(voice->sourceIndex, value);
        return;
    }
    // OpenAL would hold an offset set on a source that is not running for its next play, so such a
    // source is left alone. A voice without a source also ends here.
    int32_t state = AudioVoice_SourceState(voice);
    if (state != AL_PLAYING && state != AL_PAUSED)
        return;
    alSourcef(AudioVoice_Source(voice), AL_SEC_OFFSET, value);
    ReportNamed("Set track position failed");
}

// A handle or a queue id gives the position of a voice; any other sound id gives the start offset
// stored by Audio_SetTrackPos, even while the sound plays.
float Audio_GetTrackPos(int32_t soundOrVoice)
{
    if (!Audio_IsRunning())
        return 0.0f;
    CAudioVoice* voice = nullptr;
    if (soundOrVoice >= kVoiceHandleBase)
        voice = AudioVoice_FromHandle(soundOrVoice);
    else if (IsQueueId(soundOrVoice))
        voice = Audio_FindVoiceOfSound(soundOrVoice);
    else
    {
        CSoundAsset* sound = Audio_GetSound(soundOrVoice);
        return sound != nullptr ? sound->startOffset : 0.0f;
    }
    if (voice == nullptr)
        return 0.0f;
    CSoundAsset* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr)
        return 0.0f;
    if (AudioVoice_IsStreamy(sound))
        return StreamyTrackPos(voice, sound);
    // Starts at 0 so that a query the mixer refuses still returns a defined position.
    ALfloat seconds = 0.0f;
    alGetSourcef(AudioVoice_Source(voice), AL_SEC_OFFSET, &seconds);
    return seconds;
}
