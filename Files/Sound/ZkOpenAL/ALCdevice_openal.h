// The OpenAL output device: hands each mixer update to the system OpenAL
// library, loaded at run time, through one streaming source with four
// 800-frame buffers. The library exports the same names as the mixer, so it
// is reached only through the entry points of g_SystemAL, looked up by name
// in the handle dlopen returned; its types are kept apart from the mixer's.
#pragma once

#include "Files/Sound/ZkOpenAL/ALc.h"

#include <cstdint>

// Opaque records of the system library.
struct SystemALCdevice;
struct SystemALCcontext;

// The OpenAL 1.1 prototypes of the entry points the devices use.
using SystemAL_alcCreateContext = SystemALCcontext* (*)(SystemALCdevice*, const ALCint*);
using SystemAL_alcOpenDevice = SystemALCdevice* (*)(const ALCchar*);
using SystemAL_alcMakeContextCurrent = ALCboolean (*)(SystemALCcontext*);
using SystemAL_alGenBuffers = void (*)(ALsizei, ALuint*);
using SystemAL_alGenSources = void (*)(ALsizei, ALuint*);
using SystemAL_alGetError = ALenum (*)();
using SystemAL_alBufferData = void (*)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei);
using SystemAL_alSourceQueueBuffers = void (*)(ALuint, ALsizei, const ALuint*);
using SystemAL_alSourcePlay = void (*)(ALuint);
using SystemAL_alSourceStop = void (*)(ALuint);
using SystemAL_alGetSourcei = void (*)(ALuint, ALenum, ALint*);
using SystemAL_alSourceUnqueueBuffers = void (*)(ALuint, ALsizei, ALuint*);
using SystemAL_alDeleteSources = void (*)(ALsizei, const ALuint*);
using SystemAL_alDeleteBuffers = void (*)(ALsizei, const ALuint*);
using SystemAL_alcDestroyContext = void (*)(SystemALCcontext*);
using SystemAL_alcCloseDevice = ALCboolean (*)(SystemALCdevice*);
using SystemAL_alcGetString = const ALCchar* (*)(SystemALCdevice*, ALCenum);
using SystemAL_alcGetIntegerv = void (*)(SystemALCdevice*, ALCenum, ALCsizei, ALCint*);
using SystemAL_alcCaptureOpenDevice = SystemALCdevice* (*)(const ALCchar*, ALCuint, ALCenum, ALCsizei);
using SystemAL_alcCaptureCloseDevice = ALCboolean (*)(SystemALCdevice*);
using SystemAL_alcCaptureStart = void (*)(SystemALCdevice*);
using SystemAL_alcCaptureStop = void (*)(SystemALCdevice*);
using SystemAL_alcCaptureSamples = void (*)(SystemALCdevice*, ALCvoid*, ALCsizei);

// The 23 entry points, in table order.
#define ZK_SYSTEM_AL_ENTRY_POINTS(X)                                                                                   \
    X(alcCreateContext)                                                                                                \
    X(alcOpenDevice)                                                                                                   \
    X(alcMakeContextCurrent)                                                                                           \
    X(alGenBuffers)                                                                                                    \
    X(alGenSources)                                                                                                    \
    X(alGetError)                                                                                                      \
    X(alBufferData)                                                                                                    \
    X(alSourceQueueBuffers)                                                                                            \
    X(alSourcePlay)                                                                                                    \
    X(alSourceStop)                                                                                                    \
    X(alGetSourcei)                                                                                                    \
    X(alSourceUnqueueBuffers)                                                                                          \
    X(alDeleteSources)                                                                                                 \
    X(alDeleteBuffers)                                                                                                 \
    X(alcDestroyContext)                                                                                               \
    X(alcCloseDevice)                                                                                                  \
    X(alcGetString)                                                                                                    \
    X(alcGetIntegerv)                                                                                                  \
    X(alcCaptureOpenDevice)                                                                                            \
    X(alcCaptureCloseDevice)                                                                                           \
    X(alcCaptureStart)                                                                                                 \
    X(alcCaptureStop)                                                                                                  \
    X(alcCaptureSamples)

// One per process. Every call into the library first checks the handle and
// is skipped while it is null; the handle is cleared when the library is
// closed, so nothing reaches an unloaded library.
struct SystemALLibrary
{
    void* handle; // from dlopen; null when not loaded
#define ZK_SYSTEM_AL_FIELD(name) SystemAL_##name name;
    ZK_SYSTEM_AL_ENTRY_POINTS(ZK_SYSTEM_AL_FIELD)
#undef ZK_SYSTEM_AL_FIELD
    SystemALCdevice* device;        // the library's output device
    SystemALCcontext* context;      // the library's context
    SystemALCdevice* captureDevice; // the capture device opened last (ALCdevice_capture.h); null once closed
};

extern SystemALLibrary g_SystemAL;

constexpr int kSystemALBufferCount = 4;
constexpr uint32_t kSystemALBlockFrames = 800; // frames per system buffer
constexpr uint32_t kSystemALBlockBytes = kSystemALBlockFrames * 2 * sizeof(int16_t);
constexpr ALsizei kSystemALFrequency = 48000;
constexpr ALenum kSystemALFormat = AL_FORMAT_STEREO16;

// The library names tried in order. Tests point the loader elsewhere (a
// missing name makes the device fall back); null restores the default pair.
void ALCdevice_openal_SetLibraryNames(const char* const* names, int count);

// Sees every block the playback thread hands to the library, in order and on
// that thread, before the library queues it: interleaved stereo, 16-bit,
// kSystemALFrequency. Tests measure the mix with it where the library's own
// real-time output would also show when the process was kept off the CPU.
// Null (the default) stops it.
using SystemALOutputTap = void (*)(const int16_t* block, uint32_t frames);
void ALCdevice_openal_SetOutputTap(SystemALOutputTap tap);

struct ALCdevice_openal final : ALCdevice_struct
{
    // Loads the library and looks up its entry points; without it the device
    // has no thread object.
    ALCdevice_openal();
    // Joins the thread when it was started, closes the system device and
    // context when still open, frees the thread object and closes the library.
    ~ALCdevice_openal() override;

    void openPlayback() override;
    void closePlayback() override;
    void resetPlayback() override {}
    void startPlayback() override;
    // Stops the system source, asks the playback thread to stop and waits
    // for it to end (at most about 3 s), then deletes the system source and
    // buffers. Only the first call does anything.
    void stopPlayback() override;
    void lock() override {}
    void unlock() override {}
    void openRecording() override {}
    void closeRecording() override {}
    void startRecording() override {}
    void stopRecording() override {}
    void readSamples(void*, int) override {}
    int availableSamples() override { return 0; }

    // True when the library's output device and context are open.
    bool SystemOutputOpen() const;
    // True while the playback thread was started and not yet stopped.
    bool Playing() const { return threadStarted && !stopped; }

    void* library = nullptr; // this device's dlopen handle; null when loading failed
    void* block = nullptr;   // freed by the destructor when set
    bool threadStarted = false;
    bool stopped = false;
    bool systemSourceMade = false; // the system source and buffers exist
};

// The playback thread; the device is the thread's argument.
void ALCdevice_openal_ThreadProc(Thread* thread);
