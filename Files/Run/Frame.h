// The frame: paces the game to its speed, runs one step between the
// renderer's frame bracket while holding the frame mutex "g_pBufferMutex",
// and then acts on the pending room change (switch, restart, end). The
// platform's event loop calls Runner_Frame (Files/Run/Runner.h) once per
// frame; it runs Frame_Run.
#pragma once

#include <cstddef>
#include <cstdint>

// Room-switch texts are cut to this size.
constexpr size_t kRoomSwitchTextSize = 1024;
// The speed of a frame without a room, and of unpaced frames.
constexpr int32_t kFrameDefaultSpeed = 60;
// The wait never exceeds one second.
constexpr int64_t kFrameMaxWaitUs = 1000000;
constexpr int64_t kFrameWaitNumeratorUs = 1000000;
// Timing-overlay marker of the wait.
constexpr const char* kFrameWaitMarkerName = "TimingWait";
constexpr uint32_t kFrameWaitMarkerColour = 0xff804040u;
constexpr const char* kFrameMutexName = "g_pBufferMutex";
// The debugger message kind of a room switch and its text.
constexpr int32_t kDebuggerMessageRoomSwitch = 2;
constexpr const char* kRoomSwitchMessageFormat = "Room switch from %s to %s";
constexpr const char* kRoomSwitchTraceFormat = "SwitchRoom to %s";

// Frame timing state.
struct FrameState
{
    int64_t frameStart;     // µs after the last wait
    int64_t fpsWindowStart; // µs: start of the current whole second's window
    int32_t fpsWindowCount; // frames in the window
    int32_t fps;            // frames of the previous whole second (`fps`)
    int32_t currentSpeed;   // the speed of the last frame; 60
    uint8_t roomSpeedWait;  // 1: frames are paced (the debugger may clear it)
    int64_t frameCount;     // completed frames
};
extern FrameState g_FrameState;

// One frame; returns its speed.
int64_t Frame_Run();
// The start of the main loop (from Run_Start): timing state reset, pending
// messages processed, "Entering main loop." between two rules, step clock
// reset.
void Run_EnterMainLoop();
// The wait of a frame at `speed` after `elapsed` µs: 1,000,000 / speed -
// elapsed in single precision, 0 when negative, one second at most.
int64_t Frame_ComputeWait(int32_t speed, int64_t elapsed);
// The speed the frame runs at now (header version 2 or more: the frame
// timer's rate, or 60 unpaced; older data: the current room's speed, 0 or
// less stored back as 1; 60 without a room). `*paced` is false when the
// frame does not wait.
int32_t Frame_CurrentSpeed(bool* paced);
// A room switch from room `from` to room `to`: the debugger message (newer
// data of a debug build) and the allocation-trace marker.
void Frame_NoteRoomSwitch(int32_t from, int32_t to);
// The `fps` value.
int32_t Frame_GetFPS();
// Back to the initial state (a new run).
void Frame_ResetState();

// ---- What the frame uses of other subsystems ------------------------------------------------
// Filled by Wire_FrameServices (Files/Run/Wiring.h). A null member is
// skipped: that subsystem has nothing to do.
struct FrameServices
{
    void (*audioTick)();
    void (*profilerBeginFrame)();
    void (*profilerEndFrame)();
    // µs the profiler spent itself in this frame (subtracted from elapsed).
    int64_t (*profilerOwnTime)();
    // While profiling is active: the step's bracket, and the frame wait
    // timed as a phase node.
    bool (*profilerIsOn)();
    void (*profilerBeginStep)();
    void (*profilerEndStep)();
    void (*profilerPushPhase)(int32_t phase);
    void (*profilerPop)();
    void (*debuggerTick)();
    // Queues a debugger message of `kind`.
    void (*debuggerMessage)(int32_t kind, const char* text);
    void (*debuggerOnGameRestart)();
    // Writes an allocation-trace marker.
    void (*allocationTraceMarker)(const char* text);
    void (*drawVirtualKeys)();
    void (*gamepadReportConnected)();
};

void Frame_SetServices(const FrameServices* services);
const FrameServices& Frame_Services();

// interface settled
