// Device base, context lifetime and the ALC functions of the mixer.
#include "Files/Sound/ZkOpenAL/ALc.h"
#include "Files/Base/Console.h"
#include "Files/Sound/ZkOpenAL/ALbuffer.h"
#include "Files/Sound/ZkOpenAL/ALsource.h"
#include "Platform/MemoryManager.h"

std::atomic<ALenum> g_ALLastError{AL_NO_ERROR};
std::atomic<ALCcontext_struct*> g_CurrentContext{nullptr};
std::atomic<int64_t> g_AudioFrameTime{0};

namespace
{
// Null until a hook is installed; until then the capture list query answers null.
std::atomic<MixerSystemCaptureListHook> s_captureListHook{nullptr};
// The last answer of the system library for its capture device list, kept
// as the pointer it handed out.
std::atomic<const ALCchar*> s_systemCaptureList{nullptr};
constexpr ALCboolean ALC_RESULT_DONE = ALC_TRUE;
} // namespace

ALCdevice_struct::ALCdevice_struct() = default;
ALCdevice_struct::~ALCdevice_struct() = default;

// Overwrites any earlier error, so only the latest is kept. It takes no lock itself, and callers
// in the mixer use it while already holding the context mutex.
void Mixer_SetError(ALenum error)
{
    g_ALLastError.store(error);
    ALCcontext_struct* context = g_CurrentContext.load();
    if (context != nullptr)
        context->lastError = error;
}

// The current context is read once and remembered, so the destructor unlocks the mutex that was
// locked here even if another context becomes current during the scope.
MixerContextLock::MixerContextLock() : m_context(g_CurrentContext.load())
{
    if (m_context != nullptr)
        Mutex_Lock(m_context->mutex);
}

MixerContextLock::~MixerContextLock()
{
    if (m_context != nullptr)
        Mutex_Unlock(m_context->mutex);
}

void Mixer_SetSystemCaptureListHook(MixerSystemCaptureListHook hook)
{
    s_captureListHook.store(hook);
}

// Without a current context the mask is dropped, not kept for a later one. The context mutex is
// not taken here.
void Mixer_SetListenerMask(uint32_t mask)
{
    ALCcontext_struct* context = g_CurrentContext.load();
    if (context != nullptr)
        context->listenerMask = mask;
}

extern "C"
{

    // The new context is not made current; AL calls reach it only after alcMakeContextCurrent. The
    // attributes are ignored.
    ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* /*attributes*/)
    {
        auto* context = new ALCcontext_struct();
        // Raw zeroed memory that Mutex_Construct then sets up in place, which is why
        // alcDestroyContext calls Mutex_Destroy and ZK_FREE separately.
        context->mutex = static_cast<Mutex*>(ZK_ALLOC_ZEROED(sizeof(Mutex)));
        Mutex_Construct(context->mutex, MIXER_CONTEXT_MUTEX_NAME);
        context->device = device;
        return context;
    }

    // Frees the context with its records and its mutex. The caller has made
    // another context (or none) current and no device is mixing this one.
    void alcDestroyContext(ALCcontext* context)
    {
        if (context == nullptr)
            return;
        Mutex_Lock(context->mutex);
        // Sources go before buffers because they hold pointers to buffer records, and
        // Mixer_FreeBuffers does not clear those.
        Mixer_FreeSources(context);
        Mixer_FreeBuffers(context);
        // Released before it is destroyed, since a mutex must not be torn down while held.
        Mutex_Unlock(context->mutex);
        Mutex_Destroy(context->mutex);
        ZK_FREE(context->mutex);
        delete context;
    }

    // Null is allowed and leaves no context current, after which calls using MixerContextLock
    // return early. The previous context is neither freed nor unlocked.
    ALCboolean alcMakeContextCurrent(ALCcontext* context)
    {
        g_CurrentContext.store(context);
        return ALC_RESULT_DONE;
    }

    ALCcontext* alcGetCurrentContext(void)
    {
        return g_CurrentContext.load();
    }

    ALCdevice* alcGetContextsDevice(ALCcontext* context)
    {
        return context->device;
    }

    // Ends a suspension; it must run on the thread that called alcSuspendContext, once for each
    // such call.
    void alcProcessContext(ALCcontext* context)
    {
        Mutex_Unlock(context->mutex);
    }

    // Keeps the mutex held after returning, which blocks mixing and AL calls from other threads
    // until alcProcessContext. The mutex is recursive, so the suspending thread can go on making
    // AL calls.
    void alcSuspendContext(ALCcontext* context)
    {
        Mutex_Lock(context->mutex);
    }

    // Playback is stopped before it is closed, and both precede the delete. Contexts made for the
    // device are not freed and still hold its pointer.
    ALCboolean alcCloseDevice(ALCdevice* device)
    {
        device->stopPlayback();
        device->closePlayback();
        delete device;
        return ALC_RESULT_DONE;
    }

    ALCenum alcGetError(ALCdevice* device)
    {
        return static_cast<ALCenum>(device->lastError);
    }

    const ALCchar* alcGetString(ALCdevice* device, ALCenum param)
    {
        if (param == ALC_DEVICE_SPECIFIER)
            return device != nullptr ? MIXER_DEVICE_NAME : nullptr;
        if (param == ALC_CAPTURE_DEVICE_SPECIFIER)
        {
            if (device == nullptr)
            {
                // The hook is asked on every query, so the list is not served from the stored
                // pointer.
                MixerSystemCaptureListHook hook = s_captureListHook.load();
                const ALCchar* list = hook != nullptr ? hook() : nullptr;
                s_systemCaptureList.store(list);
                return list;
            }
            g_pConsole->Output("ZkOpenAl alcGetString currently does not support getting the name of a device\n");
            return nullptr;
        }
        g_pConsole->Output("ZkOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
        return nullptr;
    }

    void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values)
    {
        // For any other parameter, values is left unwritten.
        if (param != ALC_CAPTURE_SAMPLES)
        {
            g_pConsole->Output("ZkOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
            return;
        }
        // A null device has no samples waiting.
        if (values != nullptr && size >= 1)
            values[0] = device != nullptr ? device->availableSamples() : 0;
    }

    // A null device counts as closed. Otherwise recording stops before it is closed, and the
    // pointer is invalid afterwards.
    ALCboolean alcCaptureCloseDevice(ALCdevice* device)
    {
        if (device == nullptr)
            return ALC_RESULT_DONE;
        device->stopRecording();
        device->closeRecording();
        delete device;
        return ALC_RESULT_DONE;
    }

    void alcCaptureStart(ALCdevice* device)
    {
        if (device != nullptr)
            device->startRecording();
    }

    void alcCaptureStop(ALCdevice* device)
    {
        if (device != nullptr)
            device->stopRecording();
    }

    // With a null device the buffer is left as it was.
    void alcCaptureSamples(ALCdevice* device, ALCvoid* buffer, ALCsizei samples)
    {
        if (device != nullptr)
            device->readSamples(buffer, samples);
    }

} // extern "C"
