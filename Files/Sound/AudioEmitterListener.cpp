// The listener record, the master gain, listener masks and falloff models.
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Sound/AudioEmitter.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/ZkOpenAL/ZkAL.h"
#include "Files/Support/AsyncMaps.h"

// Holds the one listener record, null until AudioListener_Create runs. The pose and velocity
// setters only write to it; AudioListener_Apply carries those values to the mixer, while the
// master gain goes there at once.
AudioListener* g_pAudioListener = nullptr;

namespace
{

constexpr const char* kListenerName = "default";
constexpr int32_t kOrientationFloats = 6;

// Model number -> the mixer's distance model; the one list of models.
constexpr ALenum kFalloffConstants[kFalloffModelCount] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
    AL_ZK_DISTANCE_MODEL_7,
    AL_ZK_DISTANCE_MODEL_8,
};

// The listener record for index 0 while the engine runs; null otherwise.
AudioListener* ListenerAt(int32_t listener)
{
    // Any other index, or an engine that isn't running, gives null. Setters then do nothing and
    // getters return their fallback, so each entry point needs just this one check.
    if (listener != kListenerOnly || !Audio_IsRunning())
        return nullptr;
    return g_pAudioListener;
}

void Store3(float out[3], double a, double b, double c)
{
    out[0] = static_cast<float>(a);
    out[1] = static_cast<float>(b);
    out[2] = static_cast<float>(c);
}

void ReportListener(const char* format)
{
    // Reading the error also clears it, so each report covers the calls made since the previous
    // read. The format needs exactly one %d.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        g_pConsole->Output(format, static_cast<int>(error));
}

} // namespace

// ---- The listener ---------------------------------------------------------------------

void AudioListener_Create()
{
    // A second call reuses the record, so pointers to it stay valid. Only position and orientation
    // are put back to the start pose; velocity and gain keep their values.
    if (g_pAudioListener == nullptr)
        g_pAudioListener = new AudioListener();
    // The start pose the engine also hands to the mixer: at the origin,
    // looking along +z with +y up.
    Store3(g_pAudioListener->position, 0.0, 0.0, 0.0);
    Store3(g_pAudioListener->at, 0.0, 0.0, 1.0);
    Store3(g_pAudioListener->up, 0.0, 1.0, 0.0);
}

void AudioListener_Apply()
{
    // Mixer calls need a current context, so without one the values simply wait in the record for
    // a later call. The gain is not sent from here.
    const AudioListener* listener = g_pAudioListener;
    if (listener == nullptr || alcGetCurrentContext() == nullptr)
        return;
    alListener3f(AL_POSITION, listener->position[0], listener->position[1], listener->position[2]);
    ReportListener("Error setting listener position %d\n");
    alListener3f(AL_VELOCITY, listener->velocity[0], listener->velocity[1], listener->velocity[2]);
    ReportListener("Error setting listener velocity %d\n");
    // The mixer expects the look direction first and the up vector after it. The start pose gives
    // {0, 0, 1, 0, 1, 0}.
    ALfloat orientation[kOrientationFloats] = {listener->at[0], listener->at[1], listener->at[2],
                                               listener->up[0], listener->up[1], listener->up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    ReportListener("Error setting listener orientation %d\n");
}

void Audio_ListenerPosition(int32_t listener, double x, double y, double z)
{
    // Only the record changes here; the mixer gets the new position when AudioListener_Apply next
    // runs.
    if (AudioListener* record = ListenerAt(listener))
        Store3(record->position, x, y, z);
}

void Audio_ListenerVelocity(int32_t listener, double vx, double vy, double vz)
{
    if (AudioListener* record = ListenerAt(listener))
        Store3(record->velocity, vx, vy, vz);
}

void Audio_ListenerOrientation(int32_t listener, double atX, double atY, double atZ, double upX, double upY, double upZ)
{
    // Both vectors are stored as given, neither normalised nor checked for being at right angles.
    if (AudioListener* record = ListenerAt(listener))
    {
        Store3(record->at, atX, atY, atZ);
        Store3(record->up, upX, upY, upZ);
    }
}

int32_t Audio_ListenerGetData(int32_t listener)
{
    // Values come from the record, not from the mixer, so a position just set reads back even
    // before it has been applied.
    const AudioListener* record = ListenerAt(listener);
    if (record == nullptr)
        return -1;
    const char* none = nullptr;
    // Each entry is a key, a number and a string, with the string null for numeric entries. The
    // leading 12 must match the number of entries: four vectors of three components.
    return DsMap_CreateWithValues(12, "x", double(record->position[0]), none, "y", double(record->position[1]), none,
                                  "z", double(record->position[2]), none, "vx", double(record->velocity[0]), none, "vy",
                                  double(record->velocity[1]), none, "vz", double(record->velocity[2]), none,
                                  "lookat_x", double(record->at[0]), none, "lookat_y", double(record->at[1]), none,
                                  "lookat_z", double(record->at[2]), none, "up_x", double(record->up[0]), none, "up_y",
                                  double(record->up[1]), none, "up_z", double(record->up[2]), none);
}

int32_t Audio_ListenerInfo(int32_t listener)
{
    // The record serves only to validate the index; the values returned are constants.
    if (ListenerAt(listener) == nullptr)
        return -1;
    const char* none = nullptr;
    return DsMap_CreateWithValues(3, "name", 0.0, kListenerName, "mask", double(kListenerNeutralMask), none, "index",
                                  double(kListenerOnly), none);
}

int32_t Audio_ListenerCount()
{
    return kListenerCount;
}

void Audio_SetMasterGain(int32_t listener, double gain)
{
    AudioListener* record = ListenerAt(listener);
    if (record == nullptr)
        return;
    // NaN needs its own test because NaN < 0.0 is false and would let it through. So -0.5 and NaN
    // both become 0, while 1.5 is kept, as there is no upper limit.
    record->gain = std::isnan(gain) || gain < 0.0 ? 0.0f : static_cast<float>(gain);
    alListenerf(AL_GAIN, record->gain);
}

float Audio_GetMasterGain(int32_t listener)
{
    const AudioListener* record = ListenerAt(listener);
    // The 0 returned without a record can't be told apart from a gain that was set to 0.
    return record != nullptr ? record->gain : 0.0f;
}

// ---- Listener masks ---------------------------------------------------------------------

int32_t Audio_GetListenerMask()
{
    return g_Audio.defaultListenerMask;
}

void Audio_SetListenerMask(int32_t mask)
{
    // Changes only the default that is copied into a voice when it is set up; voices already
    // playing keep their own mask.
    if (Audio_IsRunning())
        g_Audio.defaultListenerMask = mask;
}

int32_t Audio_SoundGetListenerMask(int32_t handle)
{
    // Numbers below kVoiceHandleBase are not voice handles, so they get the neutral mask without a
    // lookup.
    if (!Audio_IsRunning() || handle < kVoiceHandleBase)
        return kListenerNeutralMask;
    const CAudioVoice* voice = AudioVoice_FromHandle(handle);
    return voice != nullptr ? voice->listenerMask : kListenerNeutralMask;
}

void Audio_SoundSetListenerMask(int32_t handle, int32_t mask)
{
    if (!Audio_IsRunning() || handle < kVoiceHandleBase)
        return;
    CAudioVoice* voice = AudioVoice_FromHandle(handle);
    if (voice == nullptr)
        return;
    // The mask is stored on the voice before the source is looked at, so it reads back even when
    // the voice has no mixer source.
    voice->listenerMask = mask;
    uint32_t source = AudioVoice_Source(voice);
    // The cast keeps the bit pattern: a mask of -1 reaches the mixer as 0xFFFFFFFF, all 32 bits
    // set.
    if (source != 0)
        Mixer_SetSourceListenerMask(source, static_cast<uint32_t>(mask));
}

// ---- Falloff models ---------------------------------------------------------------------

void Audio_SetFalloffModel(int32_t model)
{
    if (!Audio_IsRunning())
        return;
    // The number is stored before it is checked. After an unknown model the mixer keeps its
    // previous one, while Audio_FalloffConstant logs and returns kFalloffUnknownConstant.
    g_Audio.falloffModel = model;
    if (model >= 0 && model < kFalloffModelCount)
        alDistanceModel(kFalloffConstants[model]);
    else
        g_pConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_FalloffConstant()
{
    // Indexes the same table as the setter, so model 2 gives AL_INVERSE_DISTANCE_CLAMPED.
    int32_t model = g_Audio.falloffModel;
    if (model >= 0 && model < kFalloffModelCount)
        return kFalloffConstants[model];
    g_pConsole->Output("Audio falloff is an unknown model\n");
    return kFalloffUnknownConstant;
}
