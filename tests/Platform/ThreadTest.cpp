// Recursive mutexes and threads with a cooperative stop request.
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace
{

using Clock = std::chrono::steady_clock;

// Tries the lock from another thread; true when it could be taken.
bool LockableFromAnotherThread(Mutex* mutex)
{
    // Carries the mutex to the thread and the trylock result back. The result starts at -1, which
    // is neither 0 nor an error number, so a probe that never ran reads as "could not be taken".
    struct Probe
    {
        Mutex* mutex;
        int result;
    } probe{mutex, -1};
    Thread thread{};
    EXPECT_EQ(Thread_Start(
                  &thread,
                  [](Thread* t)
                  {
                      Probe* p = static_cast<Probe*>(t->argument);
                      // Trylock on the raw handle, so a held mutex gives an error at once instead
                      // of blocking the probe. A recursive mutex belongs to the thread that took
                      // it, so a successful try has to be undone here, in the probe thread.
                      p->result = pthread_mutex_trylock(&p->mutex->handle);
                      if (p->result == 0)
                          Mutex_Unlock(p->mutex);
                  },
                  &probe, "probe"),
              1);
    // The join must come before the read below: `probe` is on this stack frame and its result is a
    // plain int, so the join both orders the write and keeps the frame alive.
    EXPECT_EQ(Thread_Join(&thread), 0);
    return probe.result == 0;
}

TEST(MutexTest, RecursiveLockNeedsAnUnlockPerLock)
{
    Mutex mutex;
    ASSERT_EQ(Mutex_Construct(&mutex, "TestMutex"), &mutex);
    EXPECT_TRUE(Mutex_Lock(&mutex));
    EXPECT_TRUE(Mutex_Lock(&mutex));
    EXPECT_EQ(Mutex_Unlock(&mutex), 0);
    // Two locks less one unlock leave a depth of 1, so the owner still holds it. A plain mutex
    // would already be free here.
    EXPECT_FALSE(LockableFromAnotherThread(&mutex));
    EXPECT_EQ(Mutex_Unlock(&mutex), 0);
    EXPECT_TRUE(LockableFromAnotherThread(&mutex));
    EXPECT_EQ(Mutex_Destroy(&mutex), &mutex);
}

TEST(MutexTest, InitReportsTheResult)
{
    Mutex mutex;
    EXPECT_EQ(Mutex_Init(&mutex, "TestMutex"), 0);
    EXPECT_TRUE(Mutex_Lock(&mutex));
    EXPECT_TRUE(Mutex_Lock(&mutex));
    EXPECT_EQ(Mutex_Unlock(&mutex), 0);
    EXPECT_EQ(Mutex_Unlock(&mutex), 0);
    Mutex_Destroy(&mutex);
}

TEST(MutexTest, GlobalMutexIsCreatedOnFirstUseAndShared)
{
    static Mutex* s_mutex = nullptr;
    Mutex* first = Mutex_GetOrCreate(&s_mutex, "DsMutex");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s_mutex, first);
    EXPECT_EQ(Mutex_GetOrCreate(&s_mutex, "DsMutex"), first);
    {
        // One guard goes through the slot and its name, the other through the pointer. Both take
        // the same mutex, to depth 2, and the closing brace undoes them in reverse order.
        MutexLock outer(&s_mutex, "DsMutex");
        MutexLock inner(first);
        EXPECT_FALSE(LockableFromAnotherThread(first));
    }
    EXPECT_TRUE(LockableFromAnotherThread(first));
}

TEST(MutexTest, RacingCreatorsShareOneMutex)
{
    constexpr int kThreads = 8;
    // Static, so the thread function can name it without a capture; a lambda with captures could
    // not become the plain function pointer a thread takes.
    static Mutex* s_mutex = nullptr;
    static Mutex* s_seen[kThreads];
    Thread threads[kThreads] = {};
    for (int i = 0; i < kThreads; ++i)
        ASSERT_EQ(Thread_Start(
                      &threads[i],
                      [](Thread* t)
                      { *static_cast<Mutex**>(t->argument) = Mutex_GetOrCreate(&s_mutex, "SocketMutex"); },
                      &s_seen[i], "creator"),
                  1);
    // Each creator writes its own element of `s_seen`, so the joins are all the ordering the reads
    // below need.
    for (Thread& thread : threads)
        Thread_Join(&thread);
    // A creator that lost the race has to return the winner's mutex. One that kept its own would
    // differ from the slot.
    for (Mutex* seen : s_seen)
        EXPECT_EQ(seen, s_mutex);
}

TEST(MutexTest, LockGuardsCountersAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    struct Shared
    {
        Mutex mutex;
        int64_t counter;
    };
    static Shared shared;
    Mutex_Construct(&shared.mutex, "Counter");
    shared.counter = 0;
    Thread threads[kThreads] = {};
    for (Thread& thread : threads)
        ASSERT_EQ(Thread_Start(
                      &thread,
                      [](Thread*)
                      {
                          for (int i = 0; i < kRounds; ++i)
                          {
                              // Taking the mutex twice in each round puts the nested lock under
                              // contention too; the inner guard's release must not let another
                              // thread in.
                              MutexLock outer(&shared.mutex);
                              MutexLock inner(&shared.mutex);
                              // A separate read and write on a plain integer. If two threads
                              // overlapped here, an update would be lost and the total would fall
                              // short of 4 * 20000 = 80000.
                              shared.counter = shared.counter + 1;
                          }
                      },
                      nullptr, "counter"),
                  1);
    for (Thread& thread : threads)
        Thread_Join(&thread);
    EXPECT_EQ(shared.counter, int64_t(kThreads) * kRounds);
    Mutex_Destroy(&shared.mutex);
}

// ---- Threads ---------------------------------------------------------------

struct Gate
{
    // The test sets `open` and the thread sets `entered`; both are atomic because the other side
    // polls them.
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
};

// Keeps a thread alive for as long as the test wants. The gate must outlive the thread and must be
// opened before a join, or the join never returns.
void WaitAtGate(Thread* thread)
{
    Gate* gate = static_cast<Gate*>(thread->argument);
    gate->entered.store(true);
    while (!gate->open.load())
        Thread_SleepMs(1);
}

TEST(ThreadTest, RunningFromStartUntilTheFunctionReturns)
{
    Gate gate;
    Thread thread{};
    ASSERT_EQ(Thread_Start(&thread, WaitAtGate, &gate, "gate"), 1);
    EXPECT_EQ(thread.startResult, 0);
    // Checked before the thread is known to have entered its function, so the flag has to be set
    // by the time the start call returns.
    EXPECT_TRUE(thread.running.load());
    EXPECT_EQ(thread.argument, &gate);
    EXPECT_EQ(thread.function, &WaitAtGate);
    while (!gate.entered.load())
        Thread_SleepMs(1);
    EXPECT_TRUE(thread.running.load());
    gate.open.store(true);
    EXPECT_EQ(Thread_Join(&thread), 0);
    EXPECT_FALSE(thread.running.load());
}

TEST(ThreadTest, FailedStartGivesZeroAndTheError)
{
    // A default stack larger than the whole 47-bit user address space: no
    // mapping can hold it, so pthread_create fails on every x86_64 system.
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t(1) << 47), 0);
    // This default holds for the whole process, so it is put back before the first assertion on
    // the outcome; a failed one would leave the test early and break later thread starts.
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);

    Gate gate;
    // Opened beforehand: should the start succeed after all, the thread ends by itself and the
    // join below returns.
    gate.open.store(true);
    Thread thread{};
    const int started = Thread_Start(&thread, WaitAtGate, &gate, "too big");

    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    if (started == 1)
        Thread_Join(&thread);
    ASSERT_EQ(started, 0) << "this system accepted a 128 TiB thread stack";
    EXPECT_NE(thread.startResult, 0);
    EXPECT_FALSE(thread.running.load());
    EXPECT_EQ(Thread_Join(&thread), ESRCH);
}

// Limits for Thread_WaitFinished: one that a gate held shut outlasts, and
// one that an opened gate's thread meets on any machine.
constexpr int kHeldGateLimitMs = 5;
constexpr int kGenerousLimitMs = 10000;

TEST(ThreadTest, WaitFinishedGivesUpOnARunningThreadAndSeesItReturn)
{
    Gate gate;
    Thread thread{};
    ASSERT_EQ(Thread_Start(&thread, WaitAtGate, &gate, "gate"), 1);
    EXPECT_FALSE(Thread_WaitFinished(&thread, kHeldGateLimitMs));
    EXPECT_FALSE(Thread_WaitFinished(&thread, 0));
    EXPECT_TRUE(thread.running.load());
    gate.open.store(true);
    EXPECT_TRUE(Thread_WaitFinished(&thread, kGenerousLimitMs));
    EXPECT_FALSE(thread.running.load());
    // Waiting leaves the join to the owner.
    EXPECT_EQ(Thread_Join(&thread), 0);
    // A thread that has returned is seen at once, even with no time left.
    EXPECT_TRUE(Thread_WaitFinished(&thread, 0));
}

// Counts before it looks at the request, so even a thread stopped at once has done one round.
void PollUntilStopped(Thread* thread)
{
    int* rounds = static_cast<int*>(thread->argument);
    for (;;)
    {
        ++*rounds;
        if (Thread_StopRequested(thread))
            return;
        Thread_SleepMs(16);
    }
}

TEST(ThreadTest, StopRequestEndsAPollingThread)
{
    int rounds = 0;
    Thread* thread = Thread_Create(PollUntilStopped, &rounds, "GC Thread");
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread->stopMutex, nullptr);
    EXPECT_FALSE(thread->stopRequested.load());
    // Time for about three rounds, near 0, 16 and 32 ms.
    Thread_SleepMs(40);
    const Clock::time_point start = Clock::now();
    Thread_Stop(&thread);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(thread, nullptr);
    EXPECT_GE(rounds, 1);
    // About one 16 ms round; the bound leaves room for a loaded machine.
    EXPECT_LT(waited.count(), 1000);
    Thread_Stop(&thread); // stopping a cleared pointer does nothing
}

TEST(ThreadTest, StopRequestedIsFalseUntilSet)
{
    Gate gate;
    Thread* thread = Thread_Create(WaitAtGate, &gate, "Debugger Thread");
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(Thread_StopRequested(thread));
    // `WaitAtGate` does not look at the stop request, so the gate has to open before the stop.
    gate.open.store(true);
    Thread_Stop(&thread);
    EXPECT_EQ(thread, nullptr);
}

TEST(ThreadTest, SleepWaitsAtLeastTheGivenTime)
{
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Thread_SleepMs(10), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(10));
    EXPECT_EQ(Thread_SleepMs(0), 0);
}

} // namespace
