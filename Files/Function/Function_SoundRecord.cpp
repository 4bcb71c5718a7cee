// The audio built-ins of recording.
#include "Files/Function/Function_SoundInternal.h"

#include "Files/Sound/AudioRecord.h"

using namespace soundbuiltins;

void F_AudioStartRecording(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    // Arguments are looked at only after the audio check, so with audio off the call does no
    // conversion at all.
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_StartRecording(ZkGI32(a, 0)));
}

// Stopping works with audio off too, so a recorder can always be closed.
void F_AudioStopRecording(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Because there is no early return here, the result becomes a real even when audio is off.
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_StopRecording(ZkGI32(a, 0)));
}

// Takes nothing from the script, so the argument parameters stay unnamed.
void F_AudioGetRecorderCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (AudioOff())
        return;
    SetReal(result, Audio_GetRecorderCount());
}

void F_AudioGetRecorderInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_GetRecorderInfo(ZkGI32(a, 0)));
}
