// A preload library for the frame benchmarks (scripts/bench-game,
// scripts/bench-peers): it wraps glXSwapBuffers, nanosleep and the GL calls
// that draw or change state, and writes one line per presented frame to the
// file named by ZK_FRAME_CLOCK_FILE:
//   <µs since the previous swap> <µs slept in nanosleep since then>
//   <draw calls> <state changes>
// so frame period and frame work (period less sleep) can be told apart, and
// the GL traffic of each frame is seen beside its time. Draw calls are
// glDrawArrays and glDrawElements; state changes are glBindTexture,
// glUseProgram, glBlendFunc(Separate), glEnable, glDisable and
// glBindFramebuffer(EXT). The program may call them through the library's
// exports or through pointers from glXGetProcAddress(ARB); both are wrapped.
// Lines are buffered and written every kFlushFrames frames and at exit.
//
// Start-up: with ZK_FIRST_FRAME_FILE and ZK_START_US (the wall clock in µs
// when the process was started, as the benchmark script read it) set, the
// first swap writes the µs from that start to the end of the swap there.
//
// Built by the benchmark scripts with the system compiler; never linked into
// the runner.
#include <GL/gl.h>
#include <GL/glx.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
using ProcAddressFunction = __GLXextFuncPtr (*)(const GLubyte*);

struct Sample
{
    int64_t period;
    int64_t slept;
    int64_t draws;
    int64_t states;
};

Sample s_samples[kFlushFrames];
int s_count = 0;
int64_t s_lastSwap = -1;
int64_t s_slept = 0;
FILE* s_file = nullptr;
// Only the presenting thread's sleeps count (the audio thread sleeps too).
std::atomic<pthread_t> s_swapThread{0};
bool s_fileTried = false;
bool s_firstSwapSeen = false;
// GL calls since the last swap. GL is used by one thread only.
int64_t s_draws = 0;
int64_t s_states = 0;

int64_t ClockMicroseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * kMicrosecondsPerSecond + t.tv_nsec / kNanosecondsPerMicrosecond;
}

int64_t Now()
{
    return ClockMicroseconds(CLOCK_MONOTONIC);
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
            fprintf(s_file, "%lld %lld %lld %lld\n", static_cast<long long>(s_samples[i].period),
                    static_cast<long long>(s_samples[i].slept), static_cast<long long>(s_samples[i].draws),
                    static_cast<long long>(s_samples[i].states));
        fflush(s_file);
    }
    s_count = 0;
}

// The first swap: µs from the start the script noted to now, on the wall
// clock (the only clock the script and this process share).
void NoteFirstFrame()
{
    const int64_t end = ClockMicroseconds(CLOCK_REALTIME);
    const char* name = getenv("ZK_FIRST_FRAME_FILE");
    const char* start = getenv("ZK_START_US");
    if (name == nullptr || *name == '\0' || start == nullptr || *start == '\0')
        return;
    char* rest = nullptr;
    const long long startUs = strtoll(start, &rest, 10);
    if (rest == start || *rest != '\0')
        return;
    FILE* file = fopen(name, "w");
    if (file == nullptr)
        return;
    fprintf(file, "%lld\n", static_cast<long long>(end) - startUs);
    fclose(file);
}

__attribute__((destructor)) void FlushAtExit()
{
    Flush();
}

void* NextSymbol(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

ProcAddressFunction RealProcAddress(const char* name)
{
    return reinterpret_cast<ProcAddressFunction>(NextSymbol(name));
}

} // namespace

// One wrapper per counted GL function: `counter` is s_draws or s_states. The
// real function is the next library's export of the same name.
#define ZK_COUNTED_GL(name, counter, parameters, arguments)                                                            \
    extern "C" void name parameters                                                                                    \
    {                                                                                                                  \
        using Function = void(*) parameters;                                                                           \
        static const auto real = reinterpret_cast<Function>(NextSymbol(#name));                                        \
        ++(counter);                                                                                                   \
        if (real != nullptr)                                                                                           \
            real arguments;                                                                                            \
    }

ZK_COUNTED_GL(glDrawArrays, s_draws, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
ZK_COUNTED_GL(glDrawElements, s_draws, (GLenum mode, GLsizei count, GLenum type, const void* indices),
              (mode, count, type, indices))
ZK_COUNTED_GL(glBindTexture, s_states, (GLenum target, GLuint texture), (target, texture))
ZK_COUNTED_GL(glUseProgram, s_states, (GLuint program), (program))
ZK_COUNTED_GL(glBlendFunc, s_states, (GLenum source, GLenum destination), (source, destination))
ZK_COUNTED_GL(glBlendFuncSeparate, s_states,
              (GLenum sourceColour, GLenum destinationColour, GLenum sourceAlpha, GLenum destinationAlpha),
              (sourceColour, destinationColour, sourceAlpha, destinationAlpha))
ZK_COUNTED_GL(glEnable, s_states, (GLenum capability), (capability))
ZK_COUNTED_GL(glDisable, s_states, (GLenum capability), (capability))
ZK_COUNTED_GL(glBindFramebuffer, s_states, (GLenum target, GLuint framebuffer), (target, framebuffer))
ZK_COUNTED_GL(glBindFramebufferEXT, s_states, (GLenum target, GLuint framebuffer), (target, framebuffer))

#undef ZK_COUNTED_GL

namespace
{

struct CountedEntry
{
    const char* name;
    __GLXextFuncPtr wrapper;
};

const CountedEntry kCountedEntries[] = {
    {"glDrawArrays", reinterpret_cast<__GLXextFuncPtr>(&glDrawArrays)},
    {"glDrawElements", reinterpret_cast<__GLXextFuncPtr>(&glDrawElements)},
    {"glBindTexture", reinterpret_cast<__GLXextFuncPtr>(&glBindTexture)},
    {"glUseProgram", reinterpret_cast<__GLXextFuncPtr>(&glUseProgram)},
    {"glBlendFunc", reinterpret_cast<__GLXextFuncPtr>(&glBlendFunc)},
    {"glBlendFuncSeparate", reinterpret_cast<__GLXextFuncPtr>(&glBlendFuncSeparate)},
    {"glEnable", reinterpret_cast<__GLXextFuncPtr>(&glEnable)},
    {"glDisable", reinterpret_cast<__GLXextFuncPtr>(&glDisable)},
    {"glBindFramebuffer", reinterpret_cast<__GLXextFuncPtr>(&glBindFramebuffer)},
    {"glBindFramebufferEXT", reinterpret_cast<__GLXextFuncPtr>(&glBindFramebufferEXT)},
};

// A counted function's wrapper, or the real library's answer for any other
// name.
__GLXextFuncPtr LookUp(const GLubyte* name, ProcAddressFunction real)
{
    if (name != nullptr)
    {
        for (const CountedEntry& entry : kCountedEntries)
        {
            if (strcmp(reinterpret_cast<const char*>(name), entry.name) == 0)
                return entry.wrapper;
        }
    }
    return real != nullptr ? real(name) : nullptr;
}

} // namespace

extern "C" __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name)
{
    static const ProcAddressFunction real = RealProcAddress("glXGetProcAddressARB");
    return LookUp(name, real);
}

extern "C" __GLXextFuncPtr glXGetProcAddress(const GLubyte* name)
{
    static const ProcAddressFunction real = RealProcAddress("glXGetProcAddress");
    return LookUp(name, real);
}

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static const auto real = reinterpret_cast<SwapFunction>(NextSymbol("glXSwapBuffers"));
    if (real != nullptr)
        real(display, drawable);
    const int64_t now = Now();
    if (!s_firstSwapSeen)
    {
        s_firstSwapSeen = true;
        NoteFirstFrame();
    }
    s_swapThread.store(pthread_self(), std::memory_order_relaxed);
    if (s_lastSwap >= 0)
    {
        s_samples[s_count++] = Sample{now - s_lastSwap, s_slept, s_draws, s_states};
        if (s_count == kFlushFrames)
            Flush();
    }
    s_lastSwap = now;
    s_slept = 0;
    s_draws = 0;
    s_states = 0;
}

extern "C" int nanosleep(const timespec* request, timespec* remaining)
{
    static const auto real = reinterpret_cast<SleepFunction>(NextSymbol("nanosleep"));
    const int64_t start = Now();
    const int result = real != nullptr ? real(request, remaining) : -1;
    if (pthread_equal(pthread_self(), s_swapThread.load(std::memory_order_relaxed)))
        s_slept += Now() - start;
    return result;
}
