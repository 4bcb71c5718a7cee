// The audio built-in that switches the audio debug overlay.
#include "Files/Function/Function_SoundInternal.h"

#include "Files/Sound/AudioDebug.h"

using namespace soundbuiltins;

void F_AudioDebug(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_DebugOverlay(FlagSet(a, 0));
}
