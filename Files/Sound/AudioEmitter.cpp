// Emitters: records made on demand and reused after freeing, their values
// and the voices that follow them.
#include "Files/Sound/AudioEmitter.h"

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Platform/MemoryManager.h"

namespace
{

// The record in that slot, active or not; null outside the table.
CAudioEmitter* EmitterRecord(int32_t index)
{
    // A freed emitter's record is still returned here, so the setters and getters below also work
    // on it. Audio_GetEmitter adds the test for active.
    return Audio_IsRunning() ? g_Audio.emitters.At(index) : nullptr;
}

// A streamed sound counts as heard whatever its source reports, so TickEmitter does not drop its
// voice just because the source has stopped. Other sounds must be playing or paused.
bool VoiceHeard(const CAudioVoice* voice, const CSoundAsset* sound)
{
    if (AudioVoice_IsStreamy(sound))
        return true;
    int32_t state = AudioVoice_SourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// The slot must lie inside the table. A record left by a freed emitter is used again, and its
// voice list comes along because Reset does not touch it.
CAudioEmitter* MakeActive(int32_t slot)
{
    CAudioEmitter* emitter = g_Audio.emitters.items[slot];
    if (emitter == nullptr)
    {
        emitter = new CAudioEmitter();
        g_Audio.emitters.items[slot] = emitter;
    }
    emitter->Reset();
    emitter->active = 1;
    return emitter;
}

// Reading the error clears it, so one message stands for the group of mixer calls made since the
// last read.
void ReportEmitterError()
{
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output("Error updating audio emitter %d\n", static_cast<int>(error));
}

// The voice stops following the emitter: it ends and leaves the slot.
void DropVoice(CAudioEmitter* emitter, int32_t slot)
{
    CAudioVoice* voice = emitter->voices[slot];
    voice->active = 0;
    voice->stopCounter = 0;
    voice->stopRequested = 0;
    // Both links are cut together, which keeps the rule that a voice is listed exactly while its
    // emitter field points here.
    voice->emitter = nullptr;
    emitter->voices[slot] = nullptr;
}

// voiceCount is the number of slots, not of voices. Dropping a voice leaves a gap and moves
// nothing, so the loop can go straight on to the next slot.
void TickEmitter(CAudioEmitter* emitter)
{
    for (int32_t slot = 0; slot < emitter->voiceCount; ++slot)
    {
        CAudioVoice* voice = emitter->voices[slot];
        if (voice == nullptr)
            continue;
        const CSoundAsset* sound = Audio_GetSound(voice->soundId);
        // The null test on the sound must come before VoiceHeard, which needs the sound to tell
        // whether it is streamed.
        if (voice->active == 0 || sound == nullptr || !VoiceHeard(voice, sound))
        {
            DropVoice(emitter, slot);
            continue;
        }
        uint32_t source = AudioVoice_Source(voice);
        // Audio_EmitterPosition and Audio_EmitterVelocity only store their numbers; this step
        // hands them to the mixer, so a move reaches playing sources at the next tick.
        alSource3f(source, AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
        alSource3f(source, AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
        ReportEmitterError();
    }
}

} // namespace

// ---- The record -------------------------------------------------------------------

CAudioEmitter::~CAudioEmitter()
{
    // Frees the array of pointers, not the voices. Links from voices back to this record must be
    // cut beforehand, as AudioEmitter_ClearAllVoices does.
    ZK_FREE(voices);
}

void CAudioEmitter::Reset()
{
    for (int axis = 0; axis < 3; ++axis)
    {
        position[axis] = 0.0f;
        velocity[axis] = 0.0f;
    }
    falloffReference = kEmitterFalloffReference;
    falloffMaximum = kEmitterFalloffMaximum;
    falloffFactor = kEmitterFalloffFactor;
    gain = 1.0f;
    pitch = 1.0f;
    // Comes from the engine-wide default at this moment, so a reused record does not keep its
    // former mask.
    listenerMask = g_Audio.defaultListenerMask;
}

// Takes the first slot that is empty or whose voice has ended. With slots holding an active voice,
// an ended voice and null, the new voice goes into the second and the ended one is detached.
void CAudioEmitter::AddVoice(CAudioVoice* voice)
{
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (int32_t slot = 0; slot < voiceCount; ++slot)
    {
        CAudioVoice* held = voices[slot];
        if (held != nullptr && held != voice && held->active != 0)
            continue;
        // An ended voice loses its place, and with it the emitter.
        if (held != nullptr && held != voice && held->emitter == this)
            held->emitter = nullptr;
        voices[slot] = voice;
        return;
    }
    voices = static_cast<CAudioVoice**>(ZK_REALLOC(voices, sizeof(CAudioVoice*) * static_cast<size_t>(voiceCount + 1)));
    voices[voiceCount++] = voice;
}

// The slot stays behind as a gap for AddVoice to fill, so other voices keep their places.
void CAudioEmitter::RemoveVoice(CAudioVoice* voice)
{
    for (int32_t slot = 0; slot < voiceCount; ++slot)
        if (voices[slot] == voice)
        {
            voices[slot] = nullptr;
            voice->emitter = nullptr;
            return;
        }
}

// ---- Emitters -------------------------------------------------------------------------

int32_t Audio_CreateEmitter()
{
    if (!Audio_IsRunning())
        return -1;
    // The lowest slot without an active emitter wins, so the index of a freed emitter is soon
    // given out again and an old copy of it then names the new emitter.
    for (int32_t slot = 0; slot < g_Audio.emitters.count; ++slot)
    {
        CAudioEmitter* emitter = g_Audio.emitters.items[slot];
        if (emitter == nullptr || emitter->active == 0)
        {
            MakeActive(slot);
            return slot;
        }
    }
    // The old count becomes the new index, so it is read before Resize. With 8 slots all active,
    // the emitter gets slot 8 and the table is resized to 16.
    int32_t slot = g_Audio.emitters.count;
    g_Audio.emitters.Resize(slot + kEmitterTableGrowth);
    MakeActive(slot);
    return slot;
}

int32_t Audio_EmitterCount()
{
    int32_t count = 0;
    for (int32_t slot = 0; slot < g_Audio.emitters.count; ++slot)
        if (g_Audio.emitters.items[slot] != nullptr)
            ++count;
    return count;
}

CAudioEmitter* Audio_GetEmitter(int32_t index)
{
    CAudioEmitter* emitter = EmitterRecord(index);
    return emitter != nullptr && emitter->active != 0 ? emitter : nullptr;
}

// Stops the voices that have a source and are not already stopping, then marks the record free.
// The record itself stays in the table for Audio_CreateEmitter to reuse.
void Audio_FreeEmitter(int32_t index)
{
    CAudioEmitter* emitter = EmitterRecord(index);
    if (emitter == nullptr)
        return;
    for (int32_t slot = 0; slot < emitter->voiceCount; ++slot)
    {
        CAudioVoice* voice = emitter->voices[slot];
        if (voice != nullptr && voice->active != 0 && voice->stopCounter == 0 && AudioVoice_Source(voice) != 0)
            Audio_StopSound(voice->handle);
    }
    emitter->active = 0;
}

bool Audio_EmitterExists(int32_t index)
{
    return Audio_GetEmitter(index) != nullptr;
}

void Audio_EmitterPosition(int32_t index, float x, float y, float z)
{
    if (CAudioEmitter* emitter = EmitterRecord(index))
    {
        emitter->position[0] = x;
        emitter->position[1] = y;
        emitter->position[2] = z;
    }
}

void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz)
{
    if (CAudioEmitter* emitter = EmitterRecord(index))
    {
        emitter->velocity[0] = vx;
        emitter->velocity[1] = vy;
        emitter->velocity[2] = vz;
    }
}

void Audio_EmitterGetPosition(int32_t index, float out[3])
{
    const CAudioEmitter* emitter = EmitterRecord(index);
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = emitter != nullptr ? emitter->position[axis] : 0.0f;
}

void Audio_EmitterGetVelocity(int32_t index, float out[3])
{
    const CAudioEmitter* emitter = EmitterRecord(index);
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = emitter != nullptr ? emitter->velocity[axis] : 0.0f;
}

void Audio_EmitterGain(int32_t index, float gain)
{
    CAudioEmitter* emitter = EmitterRecord(index);
    // NaN needs its own test because NaN < 0 is false. A refused value leaves the old gain in
    // place.
    if (emitter == nullptr || std::isnan(gain) || gain < 0.0f)
        return;
    emitter->gain = gain;
}

float Audio_EmitterGetGain(int32_t index)
{
    const CAudioEmitter* emitter = EmitterRecord(index);
    return emitter != nullptr ? emitter->gain : 0.0f;
}

void Audio_EmitterPitch(int32_t index, float pitch)
{
    CAudioEmitter* emitter = EmitterRecord(index);
    if (emitter == nullptr || std::isnan(pitch) || pitch < 0.0f)
        return;
    emitter->pitch = pitch;
    // The new pitch goes to playing voices at once, because the tick sends only position and
    // velocity. Voices that are stopping or have no source are left out.
    for (int32_t slot = 0; slot < emitter->voiceCount; ++slot)
    {
        CAudioVoice* voice = emitter->voices[slot];
        if (voice == nullptr || voice->active == 0 || voice->stopCounter != 0 || AudioVoice_Source(voice) == 0)
            continue;
        // The source gets the product of both pitches: 1.5 on the emitter and 2 on the sound give
        // 3.
        if (const CSoundAsset* sound = Audio_GetSound(voice->soundId))
            alSourcef(AudioVoice_Source(voice), AL_PITCH, pitch * sound->pitch);
    }
}

float Audio_EmitterGetPitch(int32_t index)
{
    const CAudioEmitter* emitter = EmitterRecord(index);
    // A bad index answers 1, which changes nothing as a factor, whereas Audio_EmitterGetGain
    // answers 0.
    return emitter != nullptr ? emitter->pitch : 1.0f;
}

void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor)
{
    CAudioEmitter* emitter = EmitterRecord(index);
    if (emitter == nullptr)
        return;
    // The three values are stored as given, with no range check, even when no voice is there to
    // receive them. The loop then passes them to the voices still heard.
    emitter->falloffReference = reference;
    emitter->falloffMaximum = maximum;
    emitter->falloffFactor = factor;
    for (int32_t slot = 0; slot < emitter->voiceCount; ++slot)
    {
        CAudioVoice* voice = emitter->voices[slot];
        if (voice == nullptr || voice->active == 0)
            continue;
        const CSoundAsset* sound = Audio_GetSound(voice->soundId);
        if (sound == nullptr || !VoiceHeard(voice, sound))
            continue;
        uint32_t source = AudioVoice_Source(voice);
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        ReportEmitterError();
    }
}

int32_t Audio_EmitterGetListenerMask(int32_t index)
{
    const CAudioEmitter* emitter = EmitterRecord(index);
    return emitter != nullptr ? emitter->listenerMask : kListenerNeutralMask;
}

void Audio_EmitterSetListenerMask(int32_t index, int32_t mask)
{
    // AddVoice copies the mask when a voice joins, so this change does not by itself reach voices
    // already on the emitter.
    if (CAudioEmitter* emitter = EmitterRecord(index))
        emitter->listenerMask = mask;
}

// ---- Engine steps -----------------------------------------------------------------------

void AudioEmitter_TickAll()
{
    for (int32_t index = 0; index < g_Audio.emitters.count; ++index)
    {
        CAudioEmitter* emitter = g_Audio.emitters.items[index];
        // A freed record is skipped, so this step neither moves nor drops the voices it still
        // lists.
        if (emitter != nullptr && emitter->active != 0)
            TickEmitter(emitter);
    }
}

void AudioEmitter_ClearAllVoices()
{
    for (int32_t index = 0; index < g_Audio.emitters.count; ++index)
    {
        CAudioEmitter* emitter = g_Audio.emitters.items[index];
        if (emitter == nullptr)
            continue;
        // Freed records are cleared too. A voice's link is cut only if it still points to this
        // emitter, so one that has since joined another keeps its new link.
        for (int32_t slot = 0; slot < emitter->voiceCount; ++slot)
            if (emitter->voices[slot] != nullptr && emitter->voices[slot]->emitter == emitter)
                emitter->voices[slot]->emitter = nullptr;
        ZK_FREE(emitter->voices);
        // Pointer and count are reset together, so a kept emitter starts again with an empty list
        // that AddVoice can grow from null.
        emitter->voices = nullptr;
        emitter->voiceCount = 0;
    }
}
