/*
 * Plays the mixer's output through the system OpenAL library, which is loaded at run time. The
 * constructor loads it and fills the g_SystemAL table, openPlayback makes the device and context,
 * and startPlayback queues silent buffers and starts a thread that refills each buffer once it has
 * been played. The table, source, buffers and scratch blocks are shared by the whole file, not
 * held per device. stopPlayback belongs before closePlayback, because the source and buffers are
 * deleted through the context that closePlayback destroys.
 */
#include "Files/Sound/ZkOpenAL/ALCdevice_openal.h"

#include "Files/Base/Console.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_thread.h"
#include "Files/Sound/ZkOpenAL/ALu.h"
#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

// A null handle means that the library is not loaded; Loaded tests nothing else. The handle is set
// by the constructor, and the whole table is reset when the last user closes the library.
SystemALLibrary g_SystemAL = {};

namespace
{
// Tried in order. The unversioned name often comes only with development packages, so the
// versioned one follows.
constexpr const char* kDefaultLibraryNames[] = {"libopenal.so", "libopenal.so.1"};
constexpr int kDefaultLibraryNameCount =
    static_cast<int>(sizeof(kDefaultLibraryNames) / sizeof(kDefaultLibraryNames[0]));
const char* const* s_libraryNames = kDefaultLibraryNames;
int s_libraryNameCount = kDefaultLibraryNameCount;
// Devices holding the library open; the table is cleared when the last one closes it.
int s_libraryUsers = 0;

constexpr const char* kPlaybackThreadName = "ALCdevice_openal Playback Thread";
constexpr useconds_t kPollSleepUs = 1000;
// How long stopPlayback waits for the playback thread to end before it
// deletes the system source anyway; the thread sees the request within one
// poll (kPollSleepUs) unless a library call holds it up.
constexpr int kStopWaitLimitMs = 3000;
constexpr uint32_t kPlaybackListenerMask = 1;

// The library's internal calls must bind inside the library, never to the
// mixer's functions of the same names; RTLD_DEEPBIND makes sure of it. The
// address sanitizer's runtime refuses that flag (and the runner exports no
// dynamic symbols anyway), so sanitized builds go without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDeepBindFlag = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kDeepBindFlag = 0;
#else
constexpr int kDeepBindFlag = RTLD_DEEPBIND;
#endif
#else
constexpr int kDeepBindFlag = RTLD_DEEPBIND;
#endif
// RTLD_NOW resolves every symbol at load, so an unusable library fails in dlopen and not in the
// middle of playback. RTLD_LOCAL keeps its names from serving later lookups elsewhere in the
// program.
constexpr int kDlopenFlags = RTLD_NOW | RTLD_LOCAL | kDeepBindFlag;

ALuint s_systemBuffers[kSystemALBufferCount] = {};
ALuint s_systemSource = 0;
// The scratch area: one block per system buffer; the library copies what it
// is given, so each block is reused at once.
int16_t s_blocks[kSystemALBufferCount][kSystemALBlockFrames * 2] = {};
// Atomic because the playback thread reads it while another thread may be setting it.
std::atomic<SystemALOutputTap> s_outputTap{nullptr};

void* OpenLibrary()
{
    for (int i = 0; i < s_libraryNameCount; ++i)
        if (void* handle = dlopen(s_libraryNames[i], kDlopenFlags))
            return handle;
    return nullptr;
}

void LookUpEntryPoints(void* handle)
{
// Expanded once for each name in the entry-point list, so the table and the lookups cannot drift
// apart. A missing symbol does not stop the loop; its pointer is stored as null.
#define ZK_SYSTEM_AL_LOOKUP(name)                                                                                      \
    {                                                                                                                  \
        void* symbol = dlsym(handle, #name);                                                                           \
        g_SystemAL.name = reinterpret_cast<SystemAL_##name>(symbol);                                                   \
        g_pConsole->Output("%s : %p\n", #name, symbol);                                                                \
    }
    ZK_SYSTEM_AL_ENTRY_POINTS(ZK_SYSTEM_AL_LOOKUP)
#undef ZK_SYSTEM_AL_LOOKUP
}

bool Loaded()
{
    return g_SystemAL.handle != nullptr;
}

// The system library's capture device names, for alcGetString(null, 0x310).
const ALCchar* SystemCaptureDeviceList()
{
    if (!Loaded() || g_SystemAL.alcGetString == nullptr)
        return nullptr;
    return g_SystemAL.alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
}

bool SystemErrorPending()
{
    // Reading the error clears it, so each check covers only the calls made since the previous
    // one. Without the library the answer is false.
    return Loaded() && g_SystemAL.alGetError() != AL_NO_ERROR;
}

int16_t* BlockFor(ALuint buffer)
{
    // Buffer names are chosen by the library and need not run in sequence, so the block is found
    // by search. An unknown name gets the first block.
    for (int i = 0; i < kSystemALBufferCount; ++i)
        if (s_systemBuffers[i] == buffer)
            return s_blocks[i];
    return s_blocks[0];
}

// Refills one processed system buffer with the next update; false when the
// library reported an error (the update is then not advanced).
bool RefillOne(ALCdevice_openal* device, ALuint buffer)
{
    // The block and the system buffer have a fixed format and rate, so the device's settings are
    // put back before every mix; any other format would not match what alBufferData is told below.
    if (device->listenerMask != kPlaybackListenerMask)
        device->listenerMask = kPlaybackListenerMask;
    if (device->outputFrequency != static_cast<uint32_t>(kSystemALFrequency))
        device->outputFrequency = kSystemALFrequency;
    if (device->outputFormat != kSystemALFormat)
        device->outputFormat = kSystemALFormat;
    int16_t* block = BlockFor(buffer);
    // Without a current context the mix leaves the block alone: send silence
    // then, never the previous update again.
    std::memset(block, 0, kSystemALBlockBytes);
    // Mixing does not move the sources forward. The thread does that afterwards with
    // Mixer_AdvanceSources, and only when this refill succeeds.
    Mixer_MixSources(device, block, kSystemALBlockFrames, MIXER_MIX_RAMPED);
    // The pointer is loaded once into a local, so it cannot become null between the test and the
    // call. The tap runs on the playback thread and holds up the refill while it works.
    if (SystemALOutputTap tap = s_outputTap.load(std::memory_order_acquire))
        tap(block, kSystemALBlockFrames);
    g_SystemAL.alBufferData(buffer, kSystemALFormat, block, static_cast<ALsizei>(kSystemALBlockBytes),
                            kSystemALFrequency);
    g_SystemAL.alSourceQueueBuffers(s_systemSource, 1, &buffer);
    // One check covers both calls above, because OpenAL keeps the first error until it is read.
    if (g_SystemAL.alGetError() != AL_NO_ERROR)
    {
        g_pConsole->Output("Error buffering data in mixing loop\n");
        return false;
    }
    ALint state = 0;
    g_SystemAL.alGetSourcei(s_systemSource, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        g_SystemAL.alSourcePlay(s_systemSource); // the queue ran dry: restart it
    return true;
}
} // namespace

void ALCdevice_openal_SetLibraryNames(const char* const* names, int count)
{
    // A null list or a count below one brings back the default names. A new list affects only
    // devices constructed afterwards.
    if (names == nullptr || count <= 0)
    {
        s_libraryNames = kDefaultLibraryNames;
        s_libraryNameCount = kDefaultLibraryNameCount;
        return;
    }
    // Only the pointer is kept, so the caller's array and its strings must outlive every later
    // device construction.
    s_libraryNames = names;
    s_libraryNameCount = count;
}

void ALCdevice_openal_SetOutputTap(SystemALOutputTap tap)
{
    s_outputTap.store(tap, std::memory_order_release);
}

ALCdevice_openal::ALCdevice_openal()
{
    void* handle = OpenLibrary();
    if (handle == nullptr)
    {
        g_pConsole->Output("dlopen failed to open libopenal.so, there will be no sound!\n");
        return;
    }
    // Each device keeps its own handle for its own dlclose. dlopen counts references, so the
    // library stays loaded until the last device has let go.
    library = handle;
    g_SystemAL.handle = handle;
    ++s_libraryUsers;
    g_pConsole->Output("Opened libopenal.so...\n");
    // Made only once the library is open; without it outputThread stays null, and startPlayback
    // then starts no thread.
    outputThread = DeviceThread_Create();
    LookUpEntryPoints(handle);
    Mixer_SetSystemCaptureListHook(SystemCaptureDeviceList);
}

ALCdevice_openal::~ALCdevice_openal()
{
    // The thread calls through g_SystemAL, so it has to end before the table is cleared and the
    // library closed.
    if (threadStarted)
        DeviceThread_RequestStop(outputThread);
    DeviceThread_Destroy(outputThread, threadStarted);
    outputThread = nullptr;
    ZK_FREE(block);
    block = nullptr;
    if (library == nullptr)
        return;
    // Never unload the library under its own open device.
    if (g_SystemAL.context != nullptr || g_SystemAL.device != nullptr)
        closePlayback();
    // The table is emptied before dlclose, so that no function pointer into an unloaded library is
    // left behind.
    if (--s_libraryUsers == 0)
        g_SystemAL = SystemALLibrary{};
    dlclose(library);
    library = nullptr;
}

bool ALCdevice_openal::SystemOutputOpen() const
{
    return Loaded() && g_SystemAL.device != nullptr && g_SystemAL.context != nullptr;
}

void ALCdevice_openal::openPlayback()
{
    if (!Loaded())
        return;
    g_SystemAL.device = g_SystemAL.alcOpenDevice(nullptr);
    g_pConsole->Output("g_device is %p\n", static_cast<void*>(g_SystemAL.device));
    // A failure here or at the context leaves that pointer null, which is how SystemOutputOpen
    // tells that opening failed. A device without a context stays open until closePlayback.
    if (g_SystemAL.device == nullptr)
        return;
    g_SystemAL.context = g_SystemAL.alcCreateContext(g_SystemAL.device, nullptr);
    g_pConsole->Output("g_context is %p\n", static_cast<void*>(g_SystemAL.context));
    if (g_SystemAL.context == nullptr)
        return;
    if (g_SystemAL.alcMakeContextCurrent(g_SystemAL.context) != ALC_FALSE)
    {
        g_pConsole->Output("g_context is set as current\n");
        return;
    }
    // A context that cannot be made current is of no use, so both steps are undone. The context
    // goes first, because OpenAL does not close a device that still has one.
    g_SystemAL.alcDestroyContext(g_SystemAL.context);
    g_SystemAL.context = nullptr;
    g_SystemAL.alcCloseDevice(g_SystemAL.device);
    g_SystemAL.device = nullptr;
}

void ALCdevice_openal::closePlayback()
{
    if (!Loaded())
        return;
    // The context is detached before it is destroyed, since a current context must not be
    // destroyed; the device can be closed only after that.
    g_SystemAL.alcMakeContextCurrent(nullptr);
    if (g_SystemAL.context != nullptr)
    {
        g_SystemAL.alcDestroyContext(g_SystemAL.context);
        g_SystemAL.context = nullptr;
    }
    if (g_SystemAL.device != nullptr)
    {
        g_SystemAL.alcCloseDevice(g_SystemAL.device);
        g_SystemAL.device = nullptr;
    }
}

void ALCdevice_openal::startPlayback()
{
    if (Loaded())
    {
        g_SystemAL.alGenBuffers(kSystemALBufferCount, s_systemBuffers);
        g_SystemAL.alGenSources(1, &s_systemSource);
        if (SystemErrorPending())
        {
            g_pConsole->Output("Error generating sources + buffers\n");
            return;
        }
        // Set only when both the buffers and the source were made; stopPlayback uses it to decide
        // whether there is anything to delete.
        systemSourceMade = true;
    }
    // Every buffer starts out as silence. The thread refills only buffers that have been played,
    // so without this first round none would ever be handed back to it.
    for (int i = 0; i < kSystemALBufferCount; ++i)
    {
        std::memset(s_blocks[i], 0, kSystemALBlockBytes);
        if (Loaded())
            g_SystemAL.alBufferData(s_systemBuffers[i], kSystemALFormat, s_blocks[i],
                                    static_cast<ALsizei>(kSystemALBlockBytes), kSystemALFrequency);
    }
    if (SystemErrorPending())
    {
        g_pConsole->Output("Error buffering data\n");
        return;
    }
    if (Loaded())
        g_SystemAL.alSourceQueueBuffers(s_systemSource, kSystemALBufferCount, s_systemBuffers);
    if (SystemErrorPending())
    {
        g_pConsole->Output("Error queueing data\n");
        return;
    }
    if (Loaded())
        g_SystemAL.alSourcePlay(s_systemSource);
    if (SystemErrorPending())
    {
        g_pConsole->Output("Error playing data\n");
        return;
    }
    // Started last, because the thread polls the source from its first pass. Each early return
    // above leaves the thread unstarted, and a thread already running is not started again.
    if (outputThread != nullptr && !threadStarted)
        threadStarted = Thread_Start(outputThread, ALCdevice_openal_ThreadProc, this, kPlaybackThreadName) != 0;
}

void ALCdevice_openal::stopPlayback()
{
    if (Loaded() && systemSourceMade)
        g_SystemAL.alSourceStop(s_systemSource);
    // The thread must be out of the way before the source it polls is deleted. The stopped flag
    // keeps a second call from waiting again; the join itself is left to the destructor.
    if (threadStarted && !stopped)
    {
        DeviceThread_RequestStop(outputThread);
        Thread_WaitFinished(outputThread, kStopWaitLimitMs);
    }
    stopped = true;
    if (!Loaded() || !systemSourceMade)
        return;
    // The source goes first, because OpenAL refuses to delete a buffer that is still queued on
    // one.
    g_SystemAL.alDeleteSources(1, &s_systemSource);
    g_SystemAL.alDeleteBuffers(kSystemALBufferCount, s_systemBuffers);
    // Cleared so that a repeated call neither stops nor deletes the same names again.
    systemSourceMade = false;
    if (SystemErrorPending())
        g_pConsole->Output("Error deleting sources + buffers\n");
}

void ALCdevice_openal_ThreadProc(Thread* thread)
{
    auto* device = static_cast<ALCdevice_openal*>(thread->argument);
    while (!thread->stopRequested.load(std::memory_order_acquire))
    {
        usleep(kPollSleepUs);
        ALint processed = 0;
        g_SystemAL.alGetSourcei(s_systemSource, AL_BUFFERS_PROCESSED, &processed);
        // At most one buffer is handled in each pass; when several are done, the next passes take
        // them one by one, a millisecond apart.
        if (processed < 1)
            continue;
        ALuint buffer = 0;
        // Takes the oldest played buffer off the queue, which must happen before its data may be
        // replaced.
        g_SystemAL.alSourceUnqueueBuffers(s_systemSource, 1, &buffer);
        if (RefillOne(device, buffer))
            Mixer_AdvanceSources(device, kSystemALBlockFrames);
    }
}
