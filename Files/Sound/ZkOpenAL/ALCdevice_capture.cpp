/*
 * Records sound by polling the system library from a thread and handing the samples to the main
 * thread through a ring. alcCaptureOpenDevice sets the system device and then calls openRecording,
 * which makes the ring and starts the thread; nothing is moved until startRecording raises the
 * atomic flag. The ring and the system device are shared with the thread, so closeRecording ends
 * the thread before it releases either.
 */
#include "Files/Sound/ZkOpenAL/ALCdevice_capture.h"

#include "Files/Sound/ZkOpenAL/ALCdevice_thread.h"

#include <algorithm>

namespace
{
constexpr const char* kCaptureThreadName = "ALCdevice_capture_openal openRecording";

bool Loaded()
{
    return g_SystemAL.handle != nullptr;
}

// Samples the system device holds; 0 when the call gives nothing.
ALCint SystemSamplesWaiting(SystemALCdevice* device)
{
    ALCint waiting = 0;
    g_SystemAL.alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &waiting);
    return waiting;
}
} // namespace

uint32_t Capture_StoreWholeSamples(RingBuffer* ring, const void* block, uint32_t length)
{
    // The byte count is cut to what fits and then down to a whole sample: with 511 bytes free, a
    // 2048-byte chunk stores 510. A half sample in the ring would shift every later one by a byte.
    const uint32_t fits = std::min(length, ring->WriteAvailable());
    const uint32_t whole = fits - fits % kCaptureSampleBytes;
    return whole > 0 ? ring->Write(block, whole) : 0;
}

ALCdevice_capture_openal::ALCdevice_capture_openal()
{
    outputThread = DeviceThread_Create();
}

ALCdevice_capture_openal::~ALCdevice_capture_openal()
{
    // closeRecording has already joined the thread, and without an open none was started, so false
    // is passed below and no second join takes place.
    if (opened)
        closeRecording();
    DeviceThread_Destroy(outputThread, false);
    outputThread = nullptr;
}

void ALCdevice_capture_openal::openRecording()
{
    opened = true;
    // The ring has to exist before the thread starts, because the thread uses it without a null
    // check.
    ring = new RingBuffer(kCaptureRingBytes);
    threadStarted = Thread_Start(outputThread, ALCdevice_capture_openal_ThreadProc, this, kCaptureThreadName) != 0;
}

void ALCdevice_capture_openal::closeRecording()
{
    stopRecording();
    if (threadStarted)
    {
        // The thread must be joined before the ring is deleted and the system device closed, as it
        // may be in the middle of using both.
        DeviceThread_RequestStop(outputThread);
        Thread_Join(outputThread);
        threadStarted = false;
    }
    delete ring;
    ring = nullptr;
    if (Loaded() && systemDevice != nullptr)
        g_SystemAL.alcCaptureCloseDevice(systemDevice);
    // The shared pointer is cleared only when it still names this device, so closing an older
    // device does not drop a newer one.
    if (g_SystemAL.captureDevice == systemDevice)
        g_SystemAL.captureDevice = nullptr;
    systemDevice = nullptr;
    opened = false;
}

void ALCdevice_capture_openal::startRecording()
{
    if (Loaded() && systemDevice != nullptr)
        g_SystemAL.alcCaptureStart(systemDevice);
    // Release pairs with the thread's acquire load, so a thread that sees the flag also sees the
    // system device started.
    recording.store(true, std::memory_order_release);
}

void ALCdevice_capture_openal::stopRecording()
{
    if (Loaded() && systemDevice != nullptr)
        g_SystemAL.alcCaptureStop(systemDevice);
    recording.store(false, std::memory_order_release);
}

void ALCdevice_capture_openal::readSamples(void* destination, int sampleCount)
{
    // Zero and negative counts are refused before the cast, which would turn a negative one into a
    // huge unsigned length.
    if (ring == nullptr || destination == nullptr || sampleCount <= 0)
        return;
    ring->Read(destination, static_cast<uint32_t>(sampleCount) * kCaptureSampleBytes);
}

int ALCdevice_capture_openal::availableSamples()
{
    return ring != nullptr ? static_cast<int>(ring->ReadAvailable() / kCaptureSampleBytes) : 0;
}

void ALCdevice_capture_openal_ThreadProc(Thread* thread)
{
    auto* device = static_cast<ALCdevice_capture_openal*>(thread->argument);
    int16_t block[kCaptureChunkSamples];
    while (!thread->stopRequested.load(std::memory_order_acquire))
    {
        Thread_SleepMs(kCapturePollMs);
        if (!device->recording.load(std::memory_order_acquire) || !Loaded() || device->systemDevice == nullptr)
            continue;
        // Waits for a full chunk so that the block is filled completely. At 16000 Hz, 1024 samples
        // take 64 ms, so most 10 ms polls move nothing.
        if (SystemSamplesWaiting(device->systemDevice) < static_cast<ALCint>(kCaptureChunkSamples))
            continue;
        g_SystemAL.alcCaptureSamples(device->systemDevice, block, static_cast<ALCsizei>(kCaptureChunkSamples));
        Capture_StoreWholeSamples(device->ring, block, sizeof(block));
    }
}

// The caller's frequency, format and buffer size are ignored in favour of the fixed capture
// constants. A record is returned even when no system device opens; its thread then idles and no
// samples become available.
extern "C" ALCdevice* alcCaptureOpenDevice(const ALCchar* deviceName, ALCuint /*frequency*/, ALCenum /*format*/,
                                           ALCsizei /*bufferSize*/)
{
    SystemALCdevice* system = nullptr;
    if (Loaded() && g_SystemAL.alcCaptureOpenDevice != nullptr)
        system =
            g_SystemAL.alcCaptureOpenDevice(deviceName, kCaptureFrequency, kCaptureFormat, kCaptureSystemBufferSamples);
    g_SystemAL.captureDevice = system;
    auto* device = new ALCdevice_capture_openal();
    // Set before openRecording, since the thread started there reads it.
    device->systemDevice = system;
    device->openRecording();
    return device;
}
