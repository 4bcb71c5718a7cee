// The audio built-ins of buffer sounds and play queues.
#include "Files/Function/Function_SoundInternal.h"

#include "Files/Sound/AudioQueue.h"

using namespace soundbuiltins;

void F_AudioCreateBufferSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<6> a(argc, args);
    SetReal(result, Audio_CreateBufferSound(ZkGI32(a, 0), ZkGI32(a, 1), ZkGI32(a, 2), ZkGI32(a, 3), ZkGI32(a, 4),
                                            ZkGI32(a, 5)));
}

void F_AudioFreeBufferSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Audio_FreeBufferSound(ZkGI32(a, 0)));
}

void F_AudioCreatePlayQueue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<3> a(argc, args);
    SetReal(result, Audio_CreatePlayQueue(ZkGI32(a, 0), ZkGI32(a, 1), ZkGI32(a, 2)));
}

// Registered with no fixed argument count: the queue id is read only when
// the call passes one; a call without it frees nothing.
void F_AudioFreePlayQueue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    if (argc < 1 || args == nullptr)
    {
        SetReal(result, 0.0);
        return;
    }
    SetReal(result, Audio_FreePlayQueue(ZkGI32(args, 0)));
}

void F_AudioQueueSound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (AudioOff())
        return;
    const BuiltinArgs<4> a(argc, args);
    SetReal(result, Audio_QueueSound(ZkGI32(a, 0), ZkGI32(a, 1), ZkGI32(a, 2), ZkGI32(a, 3)));
}
