// The frame: pacing, the frame mutex around the step, and the pending room
// change acted on at the end of the frame.
#include "Files/Run/Frame.h"

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameState.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Runner.h"
#include "Files/Run/RunnerFrame.h"
#include "Files/Run/SavedGame.h"
#include "Files/Run/Step.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

#include <cstdio>

// Drives the game one frame per call: Runner_Frame leads to Frame_Run, which measures the time
// since the last frame start, waits out the rest, updates the frame rate and runs the body.
// RunLocked then does audio, step and drawing and acts on the room change code the step left
// behind. g_FrameState carries the start time and counters between frames, and Run_EnterMainLoop
// sets them before the first one. Optional hooks in s_services let the profiler, debugger and
// audio take part.
FrameState g_FrameState = {0, 0, 0, 0, kFrameDefaultSpeed, 1, 0};

namespace
{

// Any hook may be null, so each use here tests it first, directly or through Call.
FrameServices s_services = {};

constexpr const char* kMainLoopRule = "**********************************.\n";
constexpr const char* kMainLoopText = "Entering main loop.\n";

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

bool Profiling()
{
    return s_services.profilerIsOn != nullptr && s_services.profilerIsOn();
}

// The frame's profiler bracket (the step's, or a phase node's) while
// profiling is active: the close runs on every way out.
class ProfilerBracket
{
  public:
    // The profiler state is sampled once, here. If profiling is switched off inside the bracket,
    // the close still runs and matches the open; with either function missing, neither runs.
    ProfilerBracket(void (*open)(), void (*close)()) : m_close(Profiling() && open != nullptr ? close : nullptr)
    {
        if (m_close != nullptr)
            open();
    }
    explicit ProfilerBracket(int32_t phase)
        : m_close(Profiling() && s_services.profilerPushPhase != nullptr ? s_services.profilerPop : nullptr)
    {
        if (m_close != nullptr)
            s_services.profilerPushPhase(phase);
    }
    ~ProfilerBracket()
    {
        if (m_close != nullptr)
            m_close();
    }
    // A copy would run the close a second time.
    ProfilerBracket(const ProfilerBracket&) = delete;
    ProfilerBracket& operator=(const ProfilerBracket&) = delete;

  private:
    void (*m_close)();
};

bool NewerData()
{
    return GameData_IsMajorVersion2();
}

// The wait, with spare time first given to the recycled objects.
void Wait(int64_t wait)
{
    const StepServices& step = Step_Services();
    if (step.markerOpen != nullptr)
        step.markerOpen(kFrameWaitMarkerColour, kFrameWaitMarkerName);
    {
        // The inner block ends this node before the marker closes, so the two nest properly.
        ProfilerBracket node(kPhaseRoomSpeedSync);
        if (wait > 0)
        {
            // The drain gets the whole wait as its budget, and just the time it returns is slept.
            const int64_t remaining = GC_DrainRecycleLists(wait);
            Timing_Wait(remaining, true);
        }
    }
    if (step.markerClose != nullptr)
        step.markerClose();
}

// The frames-per-second window after the wait.
void CountFrame(int64_t now)
{
    // If the clock steps back, the window moves with it; otherwise a differing second would end
    // the window early with a partial count.
    if (now < g_FrameState.fpsWindowStart)
        g_FrameState.fpsWindowStart = now;
    // Windows follow whole seconds of the clock, not a span since the first frame: 2,900,000 and
    // 3,010,000 fall in different windows. The frame that crosses over is the first of the new
    // window, hence the count of 1.
    if (now / kMicrosecondsPerSecond == g_FrameState.fpsWindowStart / kMicrosecondsPerSecond)
    {
        ++g_FrameState.fpsWindowCount;
        return;
    }
    g_FrameState.fps = g_FrameState.fpsWindowCount;
    g_FrameState.fpsWindowStart = now;
    g_FrameState.fpsWindowCount = 1;
}

void GraphicsResetCountdown()
{
    // From 3, the hook runs at 3 and 2, the restore runs at 1, and 0 means idle.
    if (g_GraphicsResetCountdown > 1)
    {
        Gfx_FrameHook();
        --g_GraphicsResetCountdown;
    }
    else if (g_GraphicsResetCountdown == 1)
    {
        Gfx_RestoreAfterReset();
        g_GraphicsResetCountdown = 0;
    }
}

void Restart()
{
    // A save asked for while the old game ends or the new one starts holds
    // the new game's first room.
    SavedGameMoveHold hold;
    Run_EndGameRooms();
    Window_SetCursor(0);
    Call(s_services.gamepadReportConnected);
    Call(s_services.debuggerOnGameRestart);
    const RoomTransitionServices& rooms = RoomTransition_Services();
    Call(rooms.effectsManagerInit);
    Call(rooms.renderStateRestart);
    Object_BuildEventLists();
    // A missing hook counts as success. If it returns false, no first room is started, yet the
    // hold is still completed.
    if (rooms.extensionRunInit == nullptr || rooms.extensionRunInit())
        Run_StartFirstRoom();
    hold.Complete();
}

// Steps 9 to 14 under the frame mutex; false when the game ends (the frame
// then returns at once).
bool RunLocked()
{
    Call(s_services.audioTick);
    // True keeps the game going, so the debugger tick in RunFrameBody still runs during a pause;
    // audio has already been ticked.
    if (g_GameState.debuggerPaused)
        return true;
    GraphicsResetCountdown();
    {
        ProfilerBracket node(kPhaseStartFrame);
        Start_Frame();
    }
    {
        ProfilerBracket step(s_services.profilerBeginStep, s_services.profilerEndStep);
        DoAStep();
    }
    Call(s_services.drawVirtualKeys);
    // Copied once after the step, so the drawing choice and the change below follow the same
    // request even if End_Frame alters it.
    const int32_t code = g_run.RoomChangeCode;
    {
        ProfilerBracket node(kPhaseEndFrame);
        // A code of 0 or more passes false whatever automaticDraw says; negative codes leave the
        // choice to automaticDraw.
        End_Frame(code < 0 && g_GameState.automaticDraw);
    }
    Window_UpdatePresentFlag();
    if (code == kRoomChangeNone)
        return true;
    if (code == kRoomChangeEndGame || code == kRoomChangeAbort)
    {
        g_run.GameRunning = false;
        return false;
    }
    if (code == kRoomChangeRestart)
    {
        Restart();
        return true;
    }
    // Must come before the move, while Room_CurrentIndex still gives the room being left.
    Frame_NoteRoomSwitch(Room_CurrentIndex(), code);
    Run_MoveToRoom(code);
    return true;
}

// The frame's work from the lock on; false when the game ended.
bool RunFrameBody()
{
    bool going = true;
    try
    {
        MutexLock lock(&g_pBufferMutex, kFrameMutexName);
        going = RunLocked();
        if (going)
        {
            Call(s_services.profilerEndFrame);
            Call(s_services.debuggerTick);
        }
    }
    catch (const ZkVLSException& exception)
    {
        // The lock is released by now.
        Exception_Unhandled(exception);
    }
    // After an exception this is still true, because the assignment never happened: the game
    // continues and the frame is counted, but the two end hooks were skipped.
    return going;
}

} // namespace

void Frame_SetServices(const FrameServices* services)
{
    s_services = services != nullptr ? *services : FrameServices{};
}

const FrameServices& Frame_Services()
{
    return s_services;
}

int64_t Frame_ComputeWait(int32_t speed, int64_t elapsed)
{
    // Also keeps the division below from meeting zero.
    if (speed <= 0)
        return kFrameMaxWaitUs;
    const float wait =
        static_cast<float>(kFrameWaitNumeratorUs) / static_cast<float>(speed) - static_cast<float>(elapsed);
    // A late frame gets no wait, and its lateness is not carried into the next.
    if (wait < 0.0f)
        return 0;
    if (wait >= static_cast<float>(kFrameMaxWaitUs))
        return kFrameMaxWaitUs;
    return static_cast<int64_t>(wait);
}

// Also tells the caller whether to wait. paced becomes false just for newer data with a target of
// 0 or less; the default speed is then merely reported. paced must not be null.
int32_t Frame_CurrentSpeed(bool* paced)
{
    *paced = true;
    if (NewerData())
    {
        if (g_GameTimer.target > 0.0)
            return static_cast<int32_t>(FrameTimer_GetFPS(&g_GameTimer));
        *paced = false;
        return kFrameDefaultSpeed;
    }
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return kFrameDefaultSpeed;
    // Written back to the record, so later readers of the room see 1 as well.
    if (room->speed <= 0)
        room->speed = 1;
    return room->speed;
}

int32_t Frame_GetFPS()
{
    return g_FrameState.fps;
}

void Frame_ResetState()
{
    // Must match the initial value of g_FrameState at the top.
    g_FrameState = FrameState{0, 0, 0, 0, kFrameDefaultSpeed, 1, 0};
}

void Frame_NoteRoomSwitch(int32_t from, int32_t to)
{
    // Both messages share this buffer and it ends with the call, so a hook must not keep the
    // pointer.
    char text[kRoomSwitchTextSize];
    if (NewerData() && GameHeader_DebugByte() == 0 && s_services.debuggerMessage != nullptr)
    {
        snprintf(text, sizeof(text), kRoomSwitchMessageFormat, Room_GetName(from), Room_GetName(to));
        s_services.debuggerMessage(kDebuggerMessageRoomSwitch, text);
    }
    if (s_services.allocationTraceMarker != nullptr)
    {
        snprintf(text, sizeof(text), kRoomSwitchTraceFormat, Room_GetName(to));
        s_services.allocationTraceMarker(text);
    }
}

void Run_EnterMainLoop()
{
    const int64_t now = Timing_Time();
    g_FrameState.frameStart = now;
    g_FrameState.fpsWindowStart = now;
    g_FrameState.fpsWindowCount = 0;
    g_FrameState.frameCount = 0;
    g_FrameState.fps = 0;
    Platform_ProcessMessages(0);
    g_pConsole->Output("%s", kMainLoopRule);
    g_pConsole->Output("%s", kMainLoopText);
    g_pConsole->Output("%s", kMainLoopRule);
    Step_ResetClock();
}

int64_t Frame_Run()
{
    Scratch_Reset();
    Call(s_services.profilerBeginFrame);
    MemoryManager_NoteFrame();

    const int64_t now = Timing_Time();
    // Without this, a clock that stepped back would make elapsed negative and lengthen the wait.
    if (now < g_FrameState.frameStart)
        g_FrameState.frameStart = now;
    // Ticked before Frame_CurrentSpeed reads the timer's rate.
    if (NewerData())
        FrameTimer_Tick(&g_GameTimer);
    bool paced = true;
    const int32_t speed = Frame_CurrentSpeed(&paced);
    g_FrameState.currentSpeed = speed;
    int64_t elapsed = now - g_FrameState.frameStart;
    // With 10,000 elapsed and 2,000 of it the profiler's, 8,000 counts, so the wait grows by
    // 2,000.
    if (s_services.profilerOwnTime != nullptr)
        elapsed -= s_services.profilerOwnTime();
    const int64_t wait = paced ? Frame_ComputeWait(speed, elapsed) : 0;
    if (g_FrameState.roomSpeedWait != 0)
        Wait(wait);

    // Read again after the wait, so the next frame's elapsed time covers this frame's work and not
    // its sleep.
    const int64_t now2 = Timing_Time();
    g_FrameState.frameStart = now2;
    CountFrame(now2);

    if (!RunFrameBody())
        return kFrameDefaultSpeed;
    ++g_FrameState.frameCount;
    // The speed is read afresh because the body may have changed rooms; the paced flag is not
    // needed here.
    bool pacedAfter = true;
    return Frame_CurrentSpeed(&pacedAfter);
}

void Runner_Frame()
{
    if (!Run_IsStarted())
    {
        Runner_ClearedFrame();
        return;
    }
    Frame_Run();
}
