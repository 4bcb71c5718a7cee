// The audio built-ins of sync groups and file streams.
#include "Files/Function/Function_SoundInternal.h"

#include "Files/Sound/Audio_SyncStream.h"

using namespace soundbuiltins;

// ---- Sync groups ------------------------------------------------------------------------

void F_AudioCreateSyncGroup(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // With audio off the group is never created and the script receives undefined rather than an
    // id, which it must be ready for before it uses the other sync group functions.
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The argument is a flag, not an id: 1 or 2 is passed on as true, 0 or -1 as false.
    SetReal(result, Audio_CreateSyncGroup(FlagSet(a, 0)));
}

// The result parameter is unnamed because nothing is written to it; the script sees the undefined
// the caller put there. Starting, stopping, pausing, resuming and the debug call work the same
// way.
void F_AudioDestroySyncGroup(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_DestroySyncGroup(ZkGI32(a, 0));
}

void F_AudioPlayInSyncGroup(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<2> a(argc, args);
    SetReal(result, Audio_PlayInSyncGroup(ZkGI32(a, 0), ZkGI32(a, 1)));
}

void F_AudioStartSyncGroup(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_StartSyncGroup(ZkGI32(a, 0));
}

void F_AudioStopSyncGroup(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_StopSyncGroup(ZkGI32(a, 0));
}

void F_AudioPauseSyncGroup(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_PauseSyncGroup(ZkGI32(a, 0));
}

void F_AudioResumeSyncGroup(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_ResumeSyncGroup(ZkGI32(a, 0));
}

void F_AudioSyncGroupGetTrackPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The position is returned as a real, with no separate check here for an unknown group id.
    SetReal(result, Audio_SyncGroupGetTrackPos(ZkGI32(a, 0)));
}

void F_AudioSyncGroupIsPlaying(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // A script gets 1.0 or 0.0 while audio is on, but undefined, not 0.0, when it is off.
    SetBool(result, Audio_SyncGroupIsPlaying(ZkGI32(a, 0)));
}

void F_AudioSyncGroupDebug(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    Audio_SyncGroupDebug(ZkGI32(a, 0));
}

// ---- File streams -----------------------------------------------------------------------

void F_AudioCreateStream(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    // The argument is read as text, where the other handlers here read integers.
    SetReal(result, Audio_CreateStream(ZkGS(a, 0)));
}

// Unlike destroying a sync group, this passes the outcome of the call back to the script.
void F_AudioDestroyStream(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_DestroyStream(ZkGI32(a, 0)));
}
