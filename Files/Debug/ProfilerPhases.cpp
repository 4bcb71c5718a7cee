// The profiler's name table: the platform names, indexed by operating-system
// code, followed by the frame phases, indexed by phase id.
#include "Files/Debug/ProfilerPhases.h"

namespace
{

// Serves two lookups from one array: a platform code indexes it directly, while a phase id is
// first moved past the 19 platform names. The order must therefore match the ProfilerPhase values,
// and a name added to either part needs its count raised as well.
constexpr const char* kNames[kProfilerPlatformCount + kProfilerPhaseCount] = {
    "Win32",
    "MacOSX",
    "PSP",
    "iOS",
    "Android",
    "Symbian",
    "Linux",
    "WindowsPhone",
    "Tizen",
    "Windows8Native",
    "WiiU",
    "3DS",
    "PSVita",
    "BB10",
    "PS4",
    "XboxOne",
    "PS3",
    "Xbox360",
    "Windows UWP",
    "HandleCollision",
    "Collision_Instance",
    "Compute_BoundingBox",
    "PreciseCollision",
    "HandleStep",
    "HandleInstanceMovement",
    "PhysicsWorldUpdate",
    "UpdateActiveLists",
    "HandleAlarm",
    "HandleMouse",
    "HandleOther",
    "ParticleSystem_UpdateAll",
    "DrawRoom",
    "DrawTheRoom",
    "GraphicsFlush",
    "SpriteDraw",
    "SpriteDrawSimple",
    "SoundTick",
    "ProcessMessages",
    "Mainloop_Process",
    "RoomSpeedSync",
    "DoAStep",
    "RoundTrip",
    "ProfileCode",
    "TickDebugger",
    "Start_Frame",
    "End_Frame",
};

constexpr const char* kUnknownPlatform = "?";

} // namespace

const char* Profiler_PhaseName(int32_t phase)
{
    if (phase < 0 || phase >= kProfilerPhaseCount)
        return nullptr;
    // Phase 21 reads entry 19 + 21 = 40, "DoAStep"; phase 27 would already lie past the last
    // entry, 45.
    return kNames[kProfilerPlatformCount + phase];
}

const char* Profiler_PlatformName(int32_t osCode)
{
    // A printable text instead of null, so the report can pass the result straight to %s.
    if (osCode < 0 || osCode >= kProfilerPlatformCount)
        return kUnknownPlatform;
    return kNames[osCode];
}
