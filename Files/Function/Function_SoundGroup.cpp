// The audio built-ins of audio groups, the older music names and
// MCI_command.
#include "Files/Function/Function_SoundInternal.h"

#include "Files/Base/Console.h"
#include "Files/Sound/AudioVoice.h"
#include "Files/Sound/Audio_Group.h"

using namespace soundbuiltins;

// ---- Audio groups -----------------------------------------------------------------------

void F_AudioGroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The answer tells what AudioGroup_Start returned for the request; scripts have
    // F_AudioGroupIsLoaded and F_AudioGroupLoadProgress to follow the loading itself.
    SetBool(result, AudioGroup_Start(ZkGI32(a, 0)));
}

void F_AudioGroupUnload(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The engine's success flag is passed back, so a refused unload can be seen by the script.
    SetBool(result, AudioGroup_Unload(ZkGI32(a, 0)));
}

void F_AudioGroupIsLoaded(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetBool(result, AudioGroup_IsLoaded(ZkGI32(a, 0)));
}

void F_AudioGroupLoadProgress(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, AudioGroup_GetProgress(ZkGI32(a, 0)));
}

void F_AudioGroupName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The group number is not checked here; whatever text AudioGroup_GetName gives becomes the
    // answer.
    SetText(result, AudioGroup_GetName(ZkGI32(a, 0)));
}

void F_AudioGroupStopAll(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // Acts on one group, where F_AudioStopAll stops everything.
    Audio_GroupStopAll(ZkGI32(a, 0));
}

void F_AudioGroupSetGain(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<3> a(argc, args);
    const int32_t group = ZkGI32(a, 0);
    const float gain = ZkGF(a, 1);
    const int32_t timeMs = ZkGI32(a, 2);
    // Gain goes before time here, the reverse of Audio_SoundGain: (2, 0.5, 1000) is passed on in
    // just that order.
    Audio_GroupSetGain(group, gain, timeMs);
}

// ---- The older music names: a notice and nothing else ------------------------------------

namespace
{

// Prints one line for each call and touches no sound. With audio off even the notice is dropped.
void MusicNotice(const char* name)
{
    if (AudioOff())
        return;
    g_pConsole->Output("%s :: deprecated function\n", name);
}

} // namespace

// Leaves result unwritten and ignores its arguments, as do the stop, pause, resume and gain
// handlers below.
void F_AudioPlayMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    MusicNotice("audio_play_music");
}

void F_AudioStopMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    MusicNotice("audio_stop_music");
}

void F_AudioPauseMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    MusicNotice("audio_pause_music");
}

void F_AudioResumeMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    MusicNotice("audio_resume_music");
}

void F_AudioMusicGain(RValue&, CInstance*, CInstance*, int, RValue*)
{
    MusicNotice("audio_music_gain");
}

void F_AudioMusicIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // MusicNotice makes the same test but cannot tell its caller the outcome. Without this check
    // the handler would still write 0 with audio off, where the other query built-ins leave result
    // alone.
    if (AudioOff())
        return;
    MusicNotice("audio_music_is_playing");
    // The answer is a fixed 0, whatever is playing.
    SetReal(result, 0.0);
}

// Ignores its argument; answers even with audio off.
void F_MciCommand(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetText(result, "");
}
