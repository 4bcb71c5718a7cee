// Shared by the sound family's handler files and its registrar.
#pragma once

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"

#include <cstdint>

// The handlers take only pointers to CInstance, so the bare name is enough and the header need not
// pull in the full class.
class CInstance;

namespace soundbuiltins
{

// True when "-noaudio" switched the engine off: the handlers then return at
// once and leave the caller's undefined result.
bool AudioOff();

// Integers returned by the Audio_ calls widen to double on the way in, so an id of 3 reaches the
// script as the real 3.0. The result is simply overwritten with the new value.
inline void SetReal(RValue& result, double x)
{
    result = RValue_MakeReal(x);
}

// Truth values go out as reals, 1.0 or 0.0, so a script can compare or add them like any other
// number.
inline void SetBool(RValue& result, bool b)
{
    result = RValue_MakeReal(b ? 1.0 : 0.0);
}

void SetText(RValue& result, const char* text);

// A flag argument counts as set when its integer is above 0.
inline bool FlagSet(const RValue* args, int index)
{
    // The test is strictly above 0: 1 and 2 count as set, while 0 and -1 both count as unset.
    return ZkGI32(args, index) > 0;
}

} // namespace soundbuiltins

// One parameter list serves every declaration below, and it has to stay in step with the
// BuiltinHandler type that the registration table stores. The handlers are declared after the
// namespace closes, so they are global functions, and their definitions must be global too.
#define ZK_SOUND_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Playing, stopping and state.
ZK_SOUND_HANDLER(F_AudioPlaySound);
ZK_SOUND_HANDLER(F_AudioPlaySoundOn);
ZK_SOUND_HANDLER(F_AudioPlaySoundAt);
ZK_SOUND_HANDLER(F_AudioStopSound);
ZK_SOUND_HANDLER(F_AudioPauseSound);
ZK_SOUND_HANDLER(F_AudioResumeSound);
ZK_SOUND_HANDLER(F_AudioPauseAll);
ZK_SOUND_HANDLER(F_AudioResumeAll);
ZK_SOUND_HANDLER(F_AudioStopAll);
ZK_SOUND_HANDLER(F_AudioIsPlaying);
ZK_SOUND_HANDLER(F_AudioIsPaused);
ZK_SOUND_HANDLER(F_AudioExists);
ZK_SOUND_HANDLER(F_AudioSoundIsPlayable);
ZK_SOUND_HANDLER(F_AudioGetType);
ZK_SOUND_HANDLER(F_AudioGetName);
ZK_SOUND_HANDLER(F_AudioSoundLength);
ZK_SOUND_HANDLER(F_AudioSoundGain);
ZK_SOUND_HANDLER(F_AudioSoundGetGain);
ZK_SOUND_HANDLER(F_AudioSoundPitch);
ZK_SOUND_HANDLER(F_AudioSoundGetPitch);
ZK_SOUND_HANDLER(F_AudioSoundSetTrackPosition);
ZK_SOUND_HANDLER(F_AudioSoundGetTrackPosition);
ZK_SOUND_HANDLER(F_AudioChannelNum);
ZK_SOUND_HANDLER(F_AudioSystem);
ZK_SOUND_HANDLER(F_AudioSystemIsAvailable);

// Emitters and falloff.
ZK_SOUND_HANDLER(F_AudioEmitterCreate);
ZK_SOUND_HANDLER(F_AudioEmitterFree);
ZK_SOUND_HANDLER(F_AudioEmitterExists);
ZK_SOUND_HANDLER(F_AudioEmitterPosition);
ZK_SOUND_HANDLER(F_AudioEmitterVelocity);
ZK_SOUND_HANDLER(F_AudioEmitterGain);
ZK_SOUND_HANDLER(F_AudioEmitterPitch);
ZK_SOUND_HANDLER(F_AudioEmitterFalloff);
ZK_SOUND_HANDLER(F_AudioEmitterGetGain);
ZK_SOUND_HANDLER(F_AudioEmitterGetPitch);
ZK_SOUND_HANDLER(F_AudioEmitterGetX);
ZK_SOUND_HANDLER(F_AudioEmitterGetY);
ZK_SOUND_HANDLER(F_AudioEmitterGetZ);
ZK_SOUND_HANDLER(F_AudioEmitterGetVx);
ZK_SOUND_HANDLER(F_AudioEmitterGetVy);
ZK_SOUND_HANDLER(F_AudioEmitterGetVz);
ZK_SOUND_HANDLER(F_AudioFalloffSetModel);

// Listener, master gain and listener masks.
ZK_SOUND_HANDLER(F_AudioListenerPosition);
ZK_SOUND_HANDLER(F_AudioListenerVelocity);
ZK_SOUND_HANDLER(F_AudioListenerOrientation);
// The Set forms are registered with one argument more than the forms above: 4 against 3 for
// position and velocity, 7 against 6 for orientation.
ZK_SOUND_HANDLER(F_AudioListenerSetPosition);
ZK_SOUND_HANDLER(F_AudioListenerSetVelocity);
ZK_SOUND_HANDLER(F_AudioListenerSetOrientation);
ZK_SOUND_HANDLER(F_AudioListenerGetData);
ZK_SOUND_HANDLER(F_AudioMasterGain);
ZK_SOUND_HANDLER(F_AudioSetMasterGain);
ZK_SOUND_HANDLER(F_AudioGetMasterGain);
ZK_SOUND_HANDLER(F_AudioGetListenerCount);
ZK_SOUND_HANDLER(F_AudioGetListenerInfo);
ZK_SOUND_HANDLER(F_AudioGetListenerMask);
ZK_SOUND_HANDLER(F_AudioSetListenerMask);
ZK_SOUND_HANDLER(F_AudioSoundGetListenerMask);
// The sound and emitter mask forms also take the thing they act on: their setters are registered
// with 2 arguments, the plain setter above with 1.
ZK_SOUND_HANDLER(F_AudioSoundSetListenerMask);
ZK_SOUND_HANDLER(F_AudioEmitterGetListenerMask);
ZK_SOUND_HANDLER(F_AudioEmitterSetListenerMask);

// Audio groups.
ZK_SOUND_HANDLER(F_AudioGroupLoad);
ZK_SOUND_HANDLER(F_AudioGroupUnload);
ZK_SOUND_HANDLER(F_AudioGroupIsLoaded);
ZK_SOUND_HANDLER(F_AudioGroupLoadProgress);
ZK_SOUND_HANDLER(F_AudioGroupName);
ZK_SOUND_HANDLER(F_AudioGroupStopAll);
ZK_SOUND_HANDLER(F_AudioGroupSetGain);

// Buffer sounds and play queues.
ZK_SOUND_HANDLER(F_AudioCreateBufferSound);
ZK_SOUND_HANDLER(F_AudioFreeBufferSound);
ZK_SOUND_HANDLER(F_AudioCreatePlayQueue);
// Checks argc itself and reads the raw argument array, unlike the other handlers of this group,
// which go through BuiltinArgs.
ZK_SOUND_HANDLER(F_AudioFreePlayQueue);
ZK_SOUND_HANDLER(F_AudioQueueSound);

// The older music names and MCI_command.
ZK_SOUND_HANDLER(F_AudioPlayMusic);
ZK_SOUND_HANDLER(F_AudioStopMusic);
ZK_SOUND_HANDLER(F_AudioPauseMusic);
ZK_SOUND_HANDLER(F_AudioResumeMusic);
ZK_SOUND_HANDLER(F_AudioMusicGain);
ZK_SOUND_HANDLER(F_AudioMusicIsPlaying);
ZK_SOUND_HANDLER(F_MciCommand);

#undef ZK_SOUND_HANDLER
