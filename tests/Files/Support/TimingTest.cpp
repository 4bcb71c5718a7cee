#include <gtest/gtest.h>

#include <atomic>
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

} // namespace

TEST_F(TimingTest, ClockStartsNearZeroAndAdvances)
{
    EXPECT_GT(Timing_GetStartTime(), 0);
    const int64_t first = Timing_Time();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1000000);
    const int64_t second = Timing_Time();
    EXPECT_GE(second, first);
}

TEST_F(TimingTest, InitReturnsTheBaseItKeeps)
{
    const int64_t base = Timing_Init();
    EXPECT_EQ(Timing_GetStartTime(), base);
    EXPECT_GE(Timing_Init(), base);
}

TEST_F(TimingTest, ZeroOrNegativeSleepReturnsAtOnce)
{
    for (int64_t us : {int64_t{0}, int64_t{-1}, INT64_MIN})
    {
        for (bool spin : {false, true})
            EXPECT_LT(Elapsed(Timing_Sleep, us, spin), 100000) << us << " spin " << spin;
    }
}

TEST_F(TimingTest, PlainSleepLastsAtLeastTheTime)
{
    const int64_t elapsed = Elapsed(Timing_Sleep, 20000, false);
    EXPECT_GE(elapsed, 20000);
    EXPECT_LT(elapsed, 1000000);
}

TEST_F(TimingTest, SpinningSleepNeverReturnsEarly)
{
    for (int64_t us : {int64_t{500}, int64_t{2500}, int64_t{12345}})
    {
        const int64_t elapsed = Elapsed(Timing_Sleep, us, true);
        EXPECT_GE(elapsed, us);
        EXPECT_LT(elapsed, us + 500000);
    }
}

TEST_F(TimingTest, WaitForwardsToSleep)
{
    EXPECT_GE(Elapsed(Timing_Wait, 3000, true), 3000);
}

TEST_F(TimingTest, LongSleepIsCappedAtThreeSeconds)
{
    const int64_t elapsed = Elapsed(Timing_Sleep, 5 * kMicrosecondsPerSecond, false);
    EXPECT_GE(elapsed, kTimingMaxSleepUs - 100000);
    EXPECT_LT(elapsed, 4500000);
}

TEST_F(TimingTest, ClockIsReadableFromOtherThreads)
{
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
    EXPECT_EQ(FrameTimer_Tick(&timer), 16666);
    Timing_Sleep(5000, false);
    EXPECT_EQ(FrameTimer_Tick(&timer), 2 * 16666);
    EXPECT_EQ(timer.lastReading, reading + 2 * 16666);
    EXPECT_EQ(timer.lastFrameTime, 16666);
    EXPECT_DOUBLE_EQ(FrameTimer_GetFPS(&timer), 60.0);
}

TEST_F(TimingTest, InitClearsAndReadsTheClockOnlyWithATarget)
{
    FrameTimer timer{123, 456, 1, 7.0, 789};
    FrameTimer_Init(&timer, 0.0);
    EXPECT_EQ(timer.accumulated, 0);
    EXPECT_EQ(timer.lastReading, 0);
    EXPECT_EQ(timer.paused, 0);
    EXPECT_EQ(timer.lastFrameTime, 0);
    EXPECT_EQ(timer.target, 0.0);

    Timing_Sleep(2000, false);
    FrameTimer_Init(&timer, 30.0);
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
    EXPECT_EQ(FrameTimer_Tick(&timer), 20000);
}

TEST_F(TimingTest, RealTimeTimerMeasuresBetweenTicks)
{
    FrameTimer timer;
    FrameTimer_Init(&timer, 0.0);
    EXPECT_DOUBLE_EQ(FrameTimer_GetFPS(&timer), 30.0);
    FrameTimer_Tick(&timer);
    const int64_t before = timer.accumulated;
    Timing_Sleep(10000, false);
    const int64_t total = FrameTimer_Tick(&timer);
    EXPECT_GE(timer.lastFrameTime, 10000);
    EXPECT_EQ(total, before + timer.lastFrameTime);
    const double fps = FrameTimer_GetFPS(&timer);
    EXPECT_LE(fps, 100.0);
    EXPECT_GT(fps, 0.0);
    EXPECT_DOUBLE_EQ(fps, 1e6 / static_cast<double>(timer.lastFrameTime));
}

TEST_F(TimingTest, AbsurdlySmallTargetStaysInRange)
{
    FrameTimer timer;
    FrameTimer_Init(&timer, 1e-300);
    const int64_t first = FrameTimer_Tick(&timer);
    EXPECT_GT(first, 0);
    for (int i = 0; i < 2000; ++i)
        FrameTimer_Tick(&timer);
    EXPECT_EQ(timer.accumulated, INT64_MAX);
}

TEST(GameTimer, StartsAsARealTimeTimerWithTargetZero)
{
    EXPECT_EQ(g_GameTimer.target, 0.0);
    EXPECT_EQ(g_GameTimer.lastFrameTime, 0);
    EXPECT_DOUBLE_EQ(FrameTimer_GetFPS(&g_GameTimer), 30.0);
}
