// The "GC Thread": releases the members of dead objects in the background.
// It works in step with the collection pass through two counters without a
// lock: the main thread fills the hand-over list while the thread is idle
// (done == requested) and raises `requested`; the thread releases the batch
// and raises `done`. Each raise is a release store and each read of the other
// thread's counter an acquire load, so the batch, and the results, are
// visible before the raise that announces them.
#include "Files/Base/Console.h"
#include "Files/Code/GC.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{

// Longest pause between two wakes, and the frame period without a known rate.
constexpr int64_t kThreadMaxPeriodUs = 40000;
constexpr int64_t kThreadDefaultPeriodUs = 1000000;

struct HandOver
{
    ZkObjectBase** objects;
    int32_t count;
    int32_t capacity;
    int32_t batchCount;
};
HandOver g_HandOver = {nullptr, 0, 0, 0};

std::atomic<int32_t> g_Requested{0};
std::atomic<int32_t> g_Done{0};
// Statistic only: written by the thread after a wake, cleared by the main
// thread when a sweep hands nothing over.
std::atomic<int32_t> g_ThreadTime{0};
std::atomic<double> g_FrameRate{0.0};

Thread* g_pThread = nullptr;

bool Thread_HasWork()
{
    return g_Done.load(std::memory_order_relaxed) < g_Requested.load(std::memory_order_acquire);
}

int64_t Thread_Period()
{
    const double f = g_FrameRate.load(std::memory_order_relaxed);
    return f > 1.0 ? int64_t(double(kMicrosecondsPerSecond) / f) : kThreadDefaultPeriodUs;
}

void GC_ThreadLoop(Thread* thread)
{
    if (Thread_StopRequested(thread))
        return;
    int64_t last = Timing_Time();
    bool hasWake = false;
    int64_t wake = 0;
    bool hasSleep = false;
    int64_t sleep = 0;
    for (;;)
    {
        if (Thread_HasWork())
            GC_ThreadReleaseBatch();
        if (hasWake)
        {
            const int64_t now = Timing_Time();
            g_ThreadTime.store(int32_t(uint32_t(uint64_t(now - last))), std::memory_order_relaxed);
            if (!hasSleep)
            {
                sleep = 0;
                hasSleep = true;
            }
            else
            {
                const int64_t d = wake - now;
                const double fast = double(d) * g_GCSettings.threadFastFall;
                if (fast < double(sleep))
                    sleep = int64_t(fast);
                else
                    sleep = sleep + int64_t(double(d - sleep) * g_GCSettings.threadSlowRise);
                sleep = std::max<int64_t>(sleep, 0);
            }
            Timing_Sleep(sleep, false);
        }
        if (Thread_StopRequested(thread))
            return;
        const int64_t t = Timing_Time();
        const int64_t period = Thread_Period();
        const int64_t cap = std::min(period, kThreadMaxPeriodUs);
        const int64_t x = Thread_HasWork() ? t - last : period;
        wake = t + std::min(x, cap);
        hasWake = true;
        last = t;
    }
}

void GC_ThreadMain(Thread* thread)
{
    // No exception may unwind into the thread library's frames.
    try
    {
        GC_ThreadLoop(thread);
    }
    catch (...)
    {
        g_pConsole->Output("GC Thread stopped by an exception\n");
    }
}

bool Thread_IsAlive()
{
    return g_pThread != nullptr && g_pThread->running.load(std::memory_order_acquire);
}

} // namespace

void GC_ThreadReleaseBatch()
{
    const int32_t requested = g_Requested.load(std::memory_order_acquire);
    ReleaseCollector* collector = GC_GetReleaseCollector();
    for (int32_t i = 0; i < g_HandOver.batchCount; ++i)
        GC_ReleaseInBackground(g_HandOver.objects[i], false, collector);
    g_HandOver.batchCount = 0;
    g_Done.store(requested, std::memory_order_release);
}

void GC_ThreadStart()
{
    if (g_pThread != nullptr)
        return;
    g_pThread = Thread_Create(&GC_ThreadMain, nullptr, "GC Thread");
}

void GC_ThreadStop()
{
    if (g_pThread != nullptr)
        Thread_Stop(&g_pThread);
}

bool GC_ThreadIsRunning()
{
    return g_pThread != nullptr;
}

bool GC_ThreadIsIdle()
{
    return g_Done.load(std::memory_order_acquire) >= g_Requested.load(std::memory_order_relaxed);
}

void GC_ThreadWait()
{
    while (!GC_ThreadIsIdle())
    {
        // Without a live thread nobody else would take the batch: release it
        // here rather than wait forever.
        if (!Thread_IsAlive())
        {
            GC_ThreadReleaseBatch();
            break;
        }
        std::this_thread::yield();
    }
}

void GC_ThreadKick()
{
    if (g_HandOver.count > 0)
    {
        g_HandOver.batchCount = g_HandOver.count;
        g_Requested.fetch_add(1, std::memory_order_release);
    }
    else
    {
        g_ThreadTime.store(0, std::memory_order_relaxed);
    }
}

void GC_QueueForThread(ZkObjectBase* object)
{
    if (object == nullptr)
        return;
    if (GC_GrowArray(g_HandOver.objects, g_HandOver.capacity, g_HandOver.count))
        g_HandOver.objects[g_HandOver.count++] = object;
}

int32_t GC_HandOverCount()
{
    return g_HandOver.count;
}

void GC_ClearHandOver()
{
    g_HandOver.count = 0;
}

int32_t GC_ThreadBatchTime()
{
    return g_ThreadTime.load(std::memory_order_relaxed);
}

void GC_PublishFrameRate(double framesPerSecond)
{
    g_FrameRate.store(framesPerSecond, std::memory_order_relaxed);
}
