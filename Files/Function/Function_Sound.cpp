// The audio built-ins that play, stop and query sounds and voices.
#include "Files/Function/Function_SoundInternal.h"

#include "Files/Code/SharedString.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Main.h"

namespace soundbuiltins
{

// The guard at the top of nearly every handler. When it is true the handler returns before reading
// its arguments and without writing result, so the script gets whatever result held on entry. A
// handler that must answer regardless has to leave this test out.
bool AudioOff()
{
    return Audio_IsOff();
}

// Shared by the name getters, which pass the engine's text straight in.
void SetText(RValue& result, const char* text)
{
    RValue_InitString(&result, text);
}

} // namespace soundbuiltins

using namespace soundbuiltins;

namespace
{

// The loop flag as the play operations take it: 1 when set, else 0.
double LoopArgument(const RValue* args, int index)
{
    return FlagSet(args, index) ? 1.0 : 0.0;
}

// The length answered when the engine does not run.
constexpr double kNoSoundLength = -1.0;
// audio_system_is_available answers this whatever the switches say.
constexpr double kAudioSystemAvailable = 1.0;

} // namespace

// The script order is sound, priority, loop.
void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<3> a(argc, args);
    // Arguments are read into locals one by one because C++ does not fix the order in which the
    // arguments of a call are evaluated. This way they are converted from left to right, and the
    // first bad one is the one that fails.
    const int32_t sound = ZkGI32(a, 0);
    const double priority = ZkGR(a, 1);
    const double loop = LoopArgument(a, 2);
    // Loop and priority change places here: the engine operation takes the loop flag before the
    // priority.
    SetReal(result, Audio_PlaySimpleSound(sound, loop, priority));
}

// The emitter comes first and the sound second, and loop precedes priority, so the script order
// already matches Audio_PlaySound.
void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<4> a(argc, args);
    const int32_t emitter = ZkGI32(a, 0);
    const int32_t sound = ZkGI32(a, 1);
    const double loop = LoopArgument(a, 2);
    const double priority = ZkGR(a, 3);
    SetReal(result, Audio_PlaySound(emitter, sound, loop, priority));
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    // Nine arguments: the sound, three coordinates, three falloff values, then loop and priority.
    // Loop is argument 7 but moves up to second place in the engine call.
    const BuiltinArgs<9> a(argc, args);
    const int32_t sound = ZkGI32(a, 0);
    const double x = ZkGR(a, 1);
    const double y = ZkGR(a, 2);
    const double z = ZkGR(a, 3);
    const double reference = ZkGR(a, 4);
    const double maximum = ZkGR(a, 5);
    const double factor = ZkGR(a, 6);
    const double loop = LoopArgument(a, 7);
    const double priority = ZkGR(a, 8);
    // The position and falloff values are read as doubles and narrowed to float here, while loop
    // and priority stay doubles.
    SetReal(result, Audio_PlaySoundAt(sound, loop, float(x), float(y), float(z), float(reference), float(maximum),
                                      float(factor), priority));
}

// The id is handed on as read; no test for an existing sound or voice is made here or in the pause
// and resume handlers.
void F_AudioStopSound(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_StopSound(ZkGI32(a, 0));
}

void F_AudioPauseSound(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_PauseSound(ZkGI32(a, 0));
}

void F_AudioResumeSound(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_ResumeSound(ZkGI32(a, 0));
}

// Takes no arguments, so the audio switch is the only thing checked.
void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    Audio_PauseAll();
}

void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    Audio_ResumeAll();
}

void F_AudioStopAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    // Scripts stop softly: each voice fades out over the next frames.
    Audio_StopAll(false);
}

// With audio off this does not answer false; result is simply left as it was.
void F_AudioIsPlaying(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetBool(result, Audio_IsPlaying(ZkGI32(a, 0)));
}

void F_AudioIsPaused(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetBool(result, Audio_IsPaused(ZkGI32(a, 0)));
}

// Asks the same engine question as F_AudioSoundIsPlayable. The difference is the guard: with audio
// off this one writes no answer.
void F_AudioExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetBool(result, Audio_Exists(ZkGI32(a, 0)));
}

// Answers even with audio off (the operation then finds nothing).
void F_AudioSoundIsPlayable(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    SetBool(result, Audio_Exists(ZkGI32(a, 0)));
}

void F_AudioGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_GetType(ZkGI32(a, 0)));
}

// The text from Audio_GetName goes to SetText without a null test here.
void F_AudioGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetText(result, Audio_GetName(ZkGI32(a, 0)));
}

void F_AudioSoundLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    const int32_t sound = ZkGI32(a, 0);
    // There are two separate off states: with AudioOff true result is not touched, while an engine
    // that is on but not running answers -1. The sound argument is converted before this test, so
    // a bad one fails in either state.
    SetReal(result, Audio_IsRunning() ? double(Audio_SoundLength(sound)) : kNoSoundLength);
}

void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<3> a(argc, args);
    const int32_t sound = ZkGI32(a, 0);
    const float gain = ZkGF(a, 1);
    const int32_t timeMs = ZkGI32(a, 2);
    // The script passes gain before time, but the engine takes time before gain: (5, 0.5, 1000)
    // becomes Audio_SoundGain(5, 1000, 0.5). F_AudioGroupSetGain hands its values over in the
    // other order, so the two calls must not be copied from each other.
    Audio_SoundGain(sound, timeMs, gain);
}

void F_AudioSoundGetGain(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_GetGain(ZkGI32(a, 0)));
}

void F_AudioSoundPitch(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    const int32_t sound = ZkGI32(a, 0);
    // The sound has already been read into a local, so its conversion comes before that of the
    // pitch.
    Audio_SoundPitch(sound, ZkGF(a, 1));
}

void F_AudioSoundGetPitch(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_GetPitch(ZkGI32(a, 0)));
}

void F_AudioSoundSetTrackPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    const int32_t sound = ZkGI32(a, 0);
    // The position is passed on as a float, without a range check against the sound's length here.
    Audio_SetTrackPos(sound, ZkGF(a, 1));
}

void F_AudioSoundGetTrackPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_GetTrackPos(ZkGI32(a, 0)));
}

void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The requested count is not limited here; zero and negative numbers reach the engine
    // operation as they are.
    Audio_SetChannelCount(ZkGI32(a, 0));
}

// Reports Audio_IsEnabled, but only when AudioOff is false; otherwise nothing is written.
// F_AudioSystemIsAvailable has no such guard and answers 1 each time.
void F_AudioSystem(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    SetBool(result, Audio_IsEnabled());
}

void F_AudioSystemIsAvailable(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kAudioSystemAvailable);
}
