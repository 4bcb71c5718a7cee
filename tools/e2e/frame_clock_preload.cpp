// A preload library for the frame benchmark (scripts/bench-game): it wraps
// glXSwapBuffers and nanosleep of the program it is loaded into and writes
// one line per presented frame to the file named by ZK_FRAME_CLOCK_FILE:
//   <µs since the previous swap> <µs slept in nanosleep since then>
// so frame period and frame work (period less sleep) can be told apart.
// Lines are buffered and written every kFlushFrames frames and at exit.
// Built by the benchmark script with the system compiler; never linked into
// the runner.
#include <GL/glx.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>

namespace
{

constexpr int kFlushFrames = 256;
constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kNanosecondsPerMicrosecond = 1000;

using SwapFunction = void (*)(Display*, GLXDrawable);
using SleepFunction = int (*)(const timespec*, timespec*);

struct Sample
{
    int64_t period;
    int64_t slept;
};

Sample s_samples[kFlushFrames];
int s_count = 0;
int64_t s_lastSwap = -1;
int64_t s_slept = 0;
FILE* s_file = nullptr;
// Only the presenting thread's sleeps count (the audio thread sleeps too).
std::atomic<pthread_t> s_swapThread{0};
bool s_fileTried = false;

int64_t Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * kMicrosecondsPerSecond + t.tv_nsec / kNanosecondsPerMicrosecond;
}

void Flush()
{
    if (!s_fileTried)
    {
        s_fileTried = true;
        const char* name = getenv("ZK_FRAME_CLOCK_FILE");
        if (name != nullptr && *name != '\0')
            s_file = fopen(name, "w");
    }
    if (s_file != nullptr)
    {
        for (int i = 0; i < s_count; ++i)
            fprintf(s_file, "%lld %lld\n", static_cast<long long>(s_samples[i].period),
                    static_cast<long long>(s_samples[i].slept));
        fflush(s_file);
    }
    s_count = 0;
}

__attribute__((destructor)) void FlushAtExit()
{
    Flush();
}

} // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static const auto real = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    if (real != nullptr)
        real(display, drawable);
    const int64_t now = Now();
    s_swapThread.store(pthread_self(), std::memory_order_relaxed);
    if (s_lastSwap >= 0)
    {
        s_samples[s_count++] = Sample{now - s_lastSwap, s_slept};
        if (s_count == kFlushFrames)
            Flush();
    }
    s_lastSwap = now;
    s_slept = 0;
}

extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
    static const auto real = reinterpret_cast<SleepFunction>(dlsym(RTLD_NEXT, "nanosleep"));
    const int64_t start = Now();
    const int result = real != nullptr ? real(request, remaining) : -1;
    if (pthread_equal(pthread_self(), s_swapThread.load(std::memory_order_relaxed)))
        s_slept += Now() - start;
    return result;
}
