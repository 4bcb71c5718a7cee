#include "Files/Support/Linux/Timing.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace
{

constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kNanosecondsPerMicrosecond = 1000.0;
constexpr int64_t kNanosecondsPerMicrosecondInt = 1000;
// Rate reported by a real-time timer that has not timed a frame yet.
constexpr double kDefaultFps = 30.0;
// Largest fixed step: keeps the conversion of an absurdly small target rate
// inside the 64-bit range (2^53 µs is centuries).
constexpr double kMaxFixedStepUs = 9007199254740992.0;

// Monotonic reading at Timing_Init. Atomic because any thread may read the
// clock while the main thread (re)initialises it.
std::atomic<int64_t> s_clockBase{0};
// The virtual frame clock: on/off, and the µs of waits it skipped so far.
std::atomic<bool> s_virtualClock{false};
std::atomic<int64_t> s_skipped{0};

int64_t MonotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double ns = static_cast<double>(now.tv_nsec) + static_cast<double>(now.tv_sec) * kNanosecondsPerSecond;
    return static_cast<int64_t>(ns / kNanosecondsPerMicrosecond);
}

// One sleep of `microseconds`; a signal does not cut it short.
void SleepMicroseconds(int64_t microseconds)
{
    timespec wanted{};
    wanted.tv_sec = static_cast<time_t>(microseconds / kMicrosecondsPerSecond);
    wanted.tv_nsec = static_cast<long>((microseconds % kMicrosecondsPerSecond) * kNanosecondsPerMicrosecondInt);
    timespec left{};
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR)
        wanted = left;
}

// The time one sleep or wait lasts: none for 0 or less, at most the cap.
int64_t SleepLength(int64_t microseconds)
{
    if (microseconds <= 0)
        return 0;
    return microseconds > kTimingMaxSleepUs ? kTimingMaxSleepUs : microseconds;
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

} // namespace

FrameTimer g_GameTimer{};

int64_t Timing_Init()
{
    const int64_t start = MonotonicMicroseconds();
    s_clockBase.store(start, std::memory_order_release);
    s_skipped.store(0, std::memory_order_release);
    return start;
}

int64_t Timing_GetStartTime()
{
    return s_clockBase.load(std::memory_order_acquire);
}

int64_t Timing_Time()
{
    return MonotonicMicroseconds() - s_clockBase.load(std::memory_order_acquire) +
           s_skipped.load(std::memory_order_acquire);
}

void Timing_Sleep(int64_t microseconds, bool spin)
{
    microseconds = SleepLength(microseconds);
    if (microseconds == 0)
        return;
    if (!spin)
    {
        SleepMicroseconds(microseconds);
        return;
    }
    // Each step subtracts the time that really passed since the previous
    // reading, so the readings chain and the total is never short.
    int64_t remaining = microseconds;
    int64_t last = Timing_Time();
    while (remaining > kTimingSpinStepUs)
    {
        SleepMicroseconds(kTimingSpinStepUs);
        const int64_t now = Timing_Time();
        remaining -= now - last;
        last = now;
    }
    while (Timing_Time() - last < remaining)
    {
    }
}

void Timing_Wait(int64_t microseconds, bool spin)
{
    if (!s_virtualClock.load(std::memory_order_acquire))
    {
        Timing_Sleep(microseconds, spin);
        return;
    }
    s_skipped.fetch_add(SleepLength(microseconds), std::memory_order_acq_rel);
}

void Timing_SetVirtualFrameClock(bool on)
{
    s_virtualClock.store(on, std::memory_order_release);
}

bool Timing_VirtualFrameClock()
{
    return s_virtualClock.load(std::memory_order_acquire);
}

int64_t Timing_VirtualTime()
{
    return s_skipped.load(std::memory_order_acquire);
}

void FrameTimer_Init(FrameTimer* timer, double framesPerSecond)
{
    timer->target = framesPerSecond;
    timer->accumulated = 0;
    timer->lastFrameTime = 0;
    timer->paused = 0;
    timer->lastReading = framesPerSecond > 0.0 ? Timing_Time() : 0;
}

void FrameTimer_Reset(FrameTimer* timer)
{
    FrameTimer_Init(timer, timer->target);
}

int64_t FrameTimer_Tick(FrameTimer* timer)
{
    int64_t step = 0;
    if (timer->target > 0.0)
    {
        double fixed = (1.0 / timer->target) * static_cast<double>(kMicrosecondsPerSecond);
        if (fixed > kMaxFixedStepUs)
            fixed = kMaxFixedStepUs;
        step = static_cast<int64_t>(fixed);
        timer->lastReading = SaturatingAdd(timer->lastReading, step);
    }
    else
    {
        const int64_t now = Timing_Time();
        step = now - timer->lastReading;
        timer->lastReading = now;
    }
    timer->lastFrameTime = step;
    if (timer->paused != 0)
        return step;
    timer->accumulated = SaturatingAdd(timer->accumulated, step);
    return timer->accumulated;
}

double FrameTimer_GetFPS(const FrameTimer* timer)
{
    if (timer->target > 0.0)
        return timer->target;
    if (timer->lastFrameTime <= 0)
        return kDefaultFps;
    return static_cast<double>(kMicrosecondsPerSecond) / static_cast<double>(timer->lastFrameTime);
}
