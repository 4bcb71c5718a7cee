/*
 * Stands in for real output with a thread that turns elapsed clock time into frames, then mixes
 * and advances the sources by whole updates. The device's format, frequency and update size must
 * be set before startPlayback, because the thread reads them as soon as it runs.
 */
#include "Files/Sound/ZkOpenAL/ALCdevice_null.h"

#include "Files/Sound/ZkOpenAL/ALCdevice_thread.h"
#include "Files/Sound/ZkOpenAL/ALu.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr const char* kNullThreadName = "ALCdevice_null thread";
// How long the thread sleeps while it is ahead of the clock.
constexpr int kNullIdleSleepMs = 1;

int64_t FramesSince(int64_t base, uint32_t frequency)
{
    // Multiplying before dividing keeps the precision: 10000 microseconds at 44100 Hz give 441
    // frames. A part frame is dropped.
    return (Timing_Time() - base) * static_cast<int64_t>(frequency) / kMicrosecondsPerSecond;
}
} // namespace

ALCdevice_null::ALCdevice_null()
{
    outputThread = DeviceThread_Create();
}

ALCdevice_null::~ALCdevice_null()
{
    // The thread must be gone before the mix block is freed, because it writes there.
    DeviceThread_Destroy(outputThread, threadStarted);
    outputThread = nullptr;
    ZK_FREE(mixBlock);
    mixBlock = nullptr;
}

void ALCdevice_null::startPlayback()
{
    if (threadStarted)
        return;
    threadStarted = Thread_Start(outputThread, ALCdevice_null_ThreadProc, this, kNullThreadName) != 0;
}

void ALCdevice_null::stopPlayback()
{
    DeviceThread_RequestStop(outputThread);
}

void ALCdevice_null_ThreadProc(Thread* thread)
{
    auto* device = static_cast<ALCdevice_null*>(thread->argument);
    const size_t frameBytes = static_cast<size_t>(Mixer_FormatBytes(device->outputFormat)) *
                              static_cast<size_t>(Mixer_FormatChannels(device->outputFormat));
    // Sized once for the update size and format at thread start, so neither may grow while the
    // thread runs.
    device->mixBlock = ZK_ALLOC_ZEROED(frameBytes * device->updateSize);

    int64_t base = Timing_Time();
    while (!thread->stopRequested.load(std::memory_order_acquire))
    {
        const uint32_t update = device->updateSize;
        int64_t available = FramesSince(base, device->outputFrequency);
        if (available < static_cast<int64_t>(update))
        {
            Thread_SleepMs(kNullIdleSleepMs);
            continue;
        }
        // Behind the clock: catch up in whole updates (a stop request ends
        // the burst, so closing never waits for a long stall to be made up).
        while (available >= static_cast<int64_t>(update) && !thread->stopRequested.load(std::memory_order_acquire))
        {
            Mixer_MixSources(device, device->mixBlock, update, MIXER_MIX_RAMPED);
            Mixer_AdvanceSources(device, update);
            available -= update;
            // The base moves by the length of the update, not to the present time, so leftover
            // frames count towards the next pass. For example, 1024 frames at 48000 Hz move it by
            // 21333 microseconds.
            base += static_cast<int64_t>(update) * kMicrosecondsPerSecond / device->outputFrequency;
        }
    }
}
