// The engine's time base and the frame-rate timer.
//
// Timing_Time counts microseconds of the monotonic clock from Timing_Init,
// plus the waits the virtual frame clock skipped.
// The start reading is kept in an atomic, so the clock may be read from any
// thread (the collector's and the audio threads do), even one that starts
// before or races with Timing_Init.
#pragma once

#include <cstdint>

// Longest time one Timing_Sleep call sleeps.
constexpr int64_t kTimingMaxSleepUs = 3000000;
// Step of the sleeping part of a spinning sleep; the rest is busy-waited.
constexpr int64_t kTimingSpinStepUs = 1000;
constexpr int64_t kMicrosecondsPerSecond = 1000000;

// Reads the clock, keeps the reading as the base (with no virtual time yet)
// and returns it.
int64_t Timing_Init();
// The base kept by Timing_Init (0 before it); the seeding of the random
// generator mixes it in.
int64_t Timing_GetStartTime();
// Microseconds since Timing_Init.
int64_t Timing_Time();
// Sleeps `microseconds` (at most kTimingMaxSleepUs; 0 or less returns at
// once). With `spin`, sleeps in 1 ms steps while more than 1 ms remains and
// busy-waits the rest, for an accurate end.
void Timing_Sleep(int64_t microseconds, bool spin);
// The frame's wait: Timing_Sleep, or with the virtual frame clock on, the
// clock moved on by `microseconds` at once.
void Timing_Wait(int64_t microseconds, bool spin);

// The virtual frame clock (off by default; the "-virtualclock" option of the
// test runs turns it on): frames run back to back, and the clock every
// thread reads moves on by each frame's wait as if it had been slept, so a
// game sees the time pass as at its own speed.
void Timing_SetVirtualFrameClock(bool on);
bool Timing_VirtualFrameClock();
// µs the virtual frame clock has moved the clock on since Timing_Init.
int64_t Timing_VirtualTime();

// A frame-rate timer: a fixed-step clock when a target rate is set, else a
// measure of real time between ticks. Main thread only.
struct FrameTimer
{
    int64_t accumulated;   // µs of all unpaused ticks
    int64_t lastReading;   // µs: the clock of the last tick
    uint8_t paused;        // ticks do not add to `accumulated`
    double target;         // frames per second; 0 or less: real time
    int64_t lastFrameTime; // µs: the step of the last tick
};

void FrameTimer_Init(FrameTimer* timer, double framesPerSecond);
void FrameTimer_Reset(FrameTimer* timer);
// Advances the timer by one frame; returns the accumulated time, or the
// step while paused.
int64_t FrameTimer_Tick(FrameTimer* timer);
double FrameTimer_GetFPS(const FrameTimer* timer);

// The game's frame timer. Its zero initial state is the state
// FrameTimer_Init(&g_GameTimer, 0) gives, so it is ready at program start.
extern FrameTimer g_GameTimer;
