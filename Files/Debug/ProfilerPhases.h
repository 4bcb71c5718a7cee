// The frame phases the profiler times (ids 0 to 26) and the platform names
// its report heads with. Every part of the engine that times a phase takes
// its id from here.
#pragma once

#include <cstdint>

enum ProfilerPhase : int32_t
{
    kPhaseHandleCollision = 0,
    kPhaseCollisionInstance = 1,
    kPhaseComputeBoundingBox = 2,
    kPhasePreciseCollision = 3,
    kPhaseHandleStep = 4,
    kPhaseHandleInstanceMovement = 5,
    kPhasePhysicsWorldUpdate = 6,
    kPhaseUpdateActiveLists = 7,
    kPhaseHandleAlarm = 8,
    kPhaseHandleMouse = 9,
    kPhaseHandleOther = 10,
    kPhaseParticleSystemUpdateAll = 11,
    kPhaseDrawRoom = 12,
    kPhaseDrawTheRoom = 13,
    kPhaseGraphicsFlush = 14,
    kPhaseSpriteDraw = 15,
    kPhaseSpriteDrawSimple = 16,
    kPhaseSoundTick = 17,
    kPhaseProcessMessages = 18,
    kPhaseMainloopProcess = 19,
    kPhaseRoomSpeedSync = 20,
    kPhaseDoAStep = 21,
    kPhaseRoundTrip = 22,
    kPhaseProfileCode = 23,
    kPhaseTickDebugger = 24,
    kPhaseStartFrame = 25,
    kPhaseEndFrame = 26,
};
constexpr int kProfilerPhaseCount = 27;
constexpr int kProfilerPlatformCount = 19;
// This system's operating-system code.
constexpr int32_t kProfilerOsCode = 6;

// "HandleCollision" ... "End_Frame"; null outside 0..26.
const char* Profiler_PhaseName(int32_t phase);
// "Win32" ... "Windows UWP"; "?" for 19 and above.
const char* Profiler_PlatformName(int32_t osCode);

// interface settled
