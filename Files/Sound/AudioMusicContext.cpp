// The mixer's device and current context, opened once for the older sound
// layer and kept for the whole run.
#include "Files/Sound/AudioMusic.h"

namespace
{
ALCcontext* s_context = nullptr;
bool s_contextOpen = false;
} // namespace

bool OpenAL_ContextOpen(int* count, char** arguments)
{
    if (s_contextOpen || ((count == nullptr) != (arguments == nullptr)))
        return false;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr)
        return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr)
    {
        alcCloseDevice(device);
        return false;
    }
    if (!alcMakeContextCurrent(context))
    {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    s_context = context;
    s_contextOpen = true;
    return true;
}

bool OpenAL_ContextClose()
{
    if (!s_contextOpen || !alcMakeContextCurrent(nullptr))
        return false;
    ALCdevice* device = alcGetContextsDevice(s_context);
    bool closed = alcGetError(device) == ALC_NO_ERROR;
    // The device's thread may have picked the context up just before it
    // stopped being current: the device is closed (its thread joined) first,
    // so nothing is mixing the context when it is freed.
    if (closed)
        closed = alcCloseDevice(device) != ALC_FALSE;
    alcDestroyContext(s_context);
    // The context is gone whatever the device answered; keeping the pointer
    // would let a second close destroy it twice.
    s_context = nullptr;
    s_contextOpen = false;
    return closed;
}

bool OpenAL_IsContextOpen()
{
    return s_contextOpen;
}
