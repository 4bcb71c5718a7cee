/*
 * Exercises the microsecond clock, the sleeps and waits, the virtual frame clock and FrameTimer.
 * The fixtures call Timing_Init before each test, which sets the base that Timing_Time counts
 * from. Real sleeps are checked only against a lower bound, since the system may wake a thread
 * late; exact lengths are read off the virtual clock. A FrameTimer with a positive target advances
 * by a fixed step per tick, and with target zero it measures real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "Files/Support/Linux/Timing.h"

namespace
{

class TimingTest : public ::testing::Test
{
  protected:
    void SetUp() override { Timing_Init(); }
};

int64_t Elapsed(void (*action)(int64_t, bool), int64_t microseconds, bool spin)
{
    const int64_t start = Timing_Time();
    action(microseconds, spin);
    return Timing_Time() - start;
}

int64_t MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are both brought to microseconds; the division drops any remainder.
    return int64_t(now.tv_sec) * kMicrosecondsPerSecond + now.tv_nsec / 1000;
}

} // namespace

TEST_F(TimingTest, ClockStartsAtZeroAndAdvances)
{
    const int64_t base = Timing_Init();
    EXPECT_GT(base, 0);
    const int64_t first = Timing_Time();
    // Never more than the monotonic clock has moved since the base.
    EXPECT_GE(first, 0);
    // The second reading is taken after first, so it can only be larger, and the bound holds
    // however long the thread is held up.
    EXPECT_LE(first, MonotonicNow() - base);
    const int64_t second = Timing_Time();
    EXPECT_GE(second, first);
}

TEST_F(TimingTest, InitReturnsTheBaseItKeeps)
{
    const int64_t base = Timing_Init();
    EXPECT_EQ(Timing_GetStartTime(), base);
    EXPECT_GE(Timing_Init(), base);
}

// The lengths of sleeps and waits are read off the virtual frame clock, which
// adds each wait's length to the clock exactly (sleeps share its clamping).
class VirtualClockTest : public TimingTest
{
  protected:
    // The switch is shared by the whole process; left on, it would make waits in later tests
    // return without sleeping.
    void TearDown() override { Timing_SetVirtualFrameClock(false); }

    // Gives a wait's length after clamping. It needs the virtual clock on; with it off the wait
    // really sleeps and the result is 0.
    static int64_t Skipped(int64_t microseconds)
    {
        const int64_t before = Timing_VirtualTime();
        Timing_Wait(microseconds, true);
        return Timing_VirtualTime() - before;
    }
};

TEST_F(VirtualClockTest, ZeroOrNegativeSleepReturnsAtOnce)
{
    Timing_SetVirtualFrameClock(true);
    // INT64_MIN is included because negating it or subtracting from it can overflow.
    for (int64_t us : {int64_t{0}, int64_t{-1}, INT64_MIN})
    {
        EXPECT_EQ(Skipped(us), 0) << us;
        // Sleeps of these lengths end (a wrong clamp would sleep the cap).
        for (bool spin : {false, true})
            Timing_Sleep(us, spin);
    }
}

TEST_F(VirtualClockTest, LongSleepIsCappedAtThreeSeconds)
{
    Timing_SetVirtualFrameClock(true);
    EXPECT_EQ(Skipped(5 * kMicrosecondsPerSecond), kTimingMaxSleepUs);
    EXPECT_EQ(Skipped(INT64_MAX), kTimingMaxSleepUs);
    EXPECT_EQ(Skipped(kTimingMaxSleepUs), kTimingMaxSleepUs);
}

TEST_F(VirtualClockTest, WaitsMoveTheClockOnWithoutSleeping)
{
    Timing_SetVirtualFrameClock(true);
    EXPECT_TRUE(Timing_VirtualFrameClock());
    const int64_t before = Timing_Time();
    EXPECT_EQ(Skipped(2500), 2500);
    EXPECT_EQ(Skipped(16666), 16666);
    // A lower bound, because real time passes as well as the 19166 microseconds that were added.
    EXPECT_GE(Timing_Time() - before, 2500 + 16666);
    // Sleeps stay real sleeps.
    const int64_t skipped = Timing_VirtualTime();
    Timing_Sleep(1000, false);
    EXPECT_EQ(Timing_VirtualTime(), skipped);
}

TEST_F(VirtualClockTest, OffWaitsSleepAgain)
{
    Timing_SetVirtualFrameClock(false);
    EXPECT_FALSE(Timing_VirtualFrameClock());
    const int64_t skipped = Timing_VirtualTime();
    // With the switch off the same call takes real time, and the virtual total stays where it was.
    EXPECT_GE(Elapsed(Timing_Wait, 3000, true), 3000);
    EXPECT_EQ(Timing_VirtualTime(), skipped);
}

TEST_F(TimingTest, PlainSleepLastsAtLeastTheTime)
{
    EXPECT_GE(Elapsed(Timing_Sleep, 20000, false), 20000);
}

TEST_F(TimingTest, SpinningSleepNeverReturnsEarly)
{
    // Lengths that are not whole milliseconds, so rounding down to one would return early and
    // fail.
    for (int64_t us : {int64_t{500}, int64_t{2500}, int64_t{12345}})
        EXPECT_GE(Elapsed(Timing_Sleep, us, true), us);
}

TEST_F(TimingTest, ClockIsReadableFromOtherThreads)
{
    // Written by the reader thread and read by this one, hence atomic.
    std::atomic<bool> ok{true};
    std::thread reader(
        [&ok]
        {
            int64_t last = Timing_Time();
            for (int i = 0; i < 1000; ++i)
            {
                const int64_t now = Timing_Time();
                if (now < last)
                    ok = false;
                last = now;
            }
        });
    reader.join();
    EXPECT_TRUE(ok);
}

TEST_F(TimingTest, FixedStepTimerIgnoresRealTime)
{
    FrameTimer timer;
    FrameTimer_Init(&timer, 60.0);
    const int64_t reading = timer.lastReading;
    // 1000000 / 60 is 16666.67, cut to 16666.
    EXPECT_EQ(FrameTimer_Tick(&timer), 16666);
    Timing_Sleep(5000, false);
    EXPECT_EQ(FrameTimer_Tick(&timer), 2 * 16666);
    // The reading moves on by the step, not by the clock, so the 5 ms sleep leaves no trace.
    EXPECT_EQ(timer.lastReading, reading + 2 * 16666);
    EXPECT_EQ(timer.lastFrameTime, 16666);
    // The rate comes from the target; worked out from the cut step it would be about 60.0024 and
    // fail this check.
    EXPECT_DOUBLE_EQ(FrameTimer_GetFPS(&timer), 60.0);
}

TEST_F(TimingTest, InitClearsAndReadsTheClockOnlyWithATarget)
{
    // Starts with non-zero fields, so a field that FrameTimer_Init left alone would show.
    FrameTimer timer{123, 456, 1, 7.0, 789};
    FrameTimer_Init(&timer, 0.0);
    EXPECT_EQ(timer.accumulated, 0);
    EXPECT_EQ(timer.lastReading, 0);
    EXPECT_EQ(timer.paused, 0);
    EXPECT_EQ(timer.lastFrameTime, 0);
    EXPECT_EQ(timer.target, 0.0);

    Timing_Sleep(2000, false);
    FrameTimer_Init(&timer, 30.0);
    // The fixture set the base before the 2 ms sleep, so a real clock reading must be at least
    // 2000.
    EXPECT_GE(timer.lastReading, 2000);
}

TEST_F(TimingTest, ResetKeepsTheTarget)
{
    FrameTimer timer;
    FrameTimer_Init(&timer, 50.0);
    FrameTimer_Tick(&timer);
    timer.paused = 1;
    FrameTimer_Reset(&timer);
    EXPECT_EQ(timer.target, 50.0);
    EXPECT_EQ(timer.accumulated, 0);
    EXPECT_EQ(timer.paused, 0);
    // One step of 1000000 / 50 = 20000; a total kept from before the reset would give 40000.
    EXPECT_EQ(FrameTimer_Tick(&timer), 20000);
}

TEST_F(TimingTest, PausedTimerReturnsTheStepAndKeepsItsTotal)
{
    FrameTimer timer;
    FrameTimer_Init(&timer, 100.0);
    EXPECT_EQ(FrameTimer_Tick(&timer), 10000);
    timer.paused = 1;
    EXPECT_EQ(FrameTimer_Tick(&timer), 10000);
    EXPECT_EQ(timer.accumulated, 10000);
    timer.paused = 0;
    // The paused tick added nothing, so the total is 20000 here and not 30000.
    EXPECT_EQ(FrameTimer_Tick(&timer), 20000);
}

TEST_F(TimingTest, RealTimeTimerMeasuresBetweenTicks)
{
    FrameTimer timer;
    FrameTimer_Init(&timer, 0.0);
    // No frame has been measured yet, so a fixed 30 is returned instead of dividing by zero.
    EXPECT_DOUBLE_EQ(FrameTimer_GetFPS(&timer), 30.0);
    // This tick takes the reading that the next one measures from.
    FrameTimer_Tick(&timer);
    const int64_t before = timer.accumulated;
    Timing_Sleep(10000, false);
    const int64_t total = FrameTimer_Tick(&timer);
    EXPECT_GE(timer.lastFrameTime, 10000);
    EXPECT_EQ(total, before + timer.lastFrameTime);
    const double fps = FrameTimer_GetFPS(&timer);
    // A frame of at least 10000 microseconds cannot give more than 100 frames per second.
    EXPECT_LE(fps, 100.0);
    EXPECT_GT(fps, 0.0);
    EXPECT_DOUBLE_EQ(fps, 1e6 / static_cast<double>(timer.lastFrameTime));
}

TEST_F(TimingTest, AbsurdlySmallTargetStaysInRange)
{
    FrameTimer timer;
    // The step would be 1e306 microseconds, far beyond int64_t, so it has to be limited before the
    // conversion.
    FrameTimer_Init(&timer, 1e-300);
    const int64_t first = FrameTimer_Tick(&timer);
    EXPECT_GT(first, 0);
    // Adding the step this often would overflow the total, which must stop at INT64_MAX instead.
    for (int i = 0; i < 2000; ++i)
        FrameTimer_Tick(&timer);
    EXPECT_EQ(timer.accumulated, INT64_MAX);
}

TEST(GameTimer, StartsAsARealTimeTimerWithTargetZero)
{
    // Holds only as long as no earlier test in the same process has set up or ticked the global
    // timer.
    EXPECT_EQ(g_GameTimer.target, 0.0);
    EXPECT_EQ(g_GameTimer.lastFrameTime, 0);
    EXPECT_DOUBLE_EQ(FrameTimer_GetFPS(&g_GameTimer), 30.0);
}
