// The frame while no room runs: the input step, the asynchronous phase, a
// cleared picture, and the graphics reset a size request asked for.
#include "Files/Run/RunnerFrame.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Files/IO/Async.h"
#include "Files/IO/Http.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Frame.h"
#include "Files/Run/Runner.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "Platform/Thread.h"

namespace
{

// Cleared frames run at this rate.
constexpr int kClearedFrameRate = 60;

int64_t s_LastFrameEnd = 0;

// The frame waits out the rest of its share of a second.
void WaitForFrameTime()
{
    constexpr int64_t kFrameTime = kMicrosecondsPerSecond / kClearedFrameRate;
    const int64_t spent = Timing_Time() - s_LastFrameEnd;
    if (spent >= 0 && spent < kFrameTime)
        Timing_Wait(kFrameTime - spent, true);
    s_LastFrameEnd = Timing_Time();
}

} // namespace

void Runner_StartClearedFrames()
{
    s_LastFrameEnd = Timing_Time();
    g_run.GameRunning = true;
}

void Runner_ClearedFrame()
{
    Exception_CatchPoint(
        []
        {
            // Texts handed out from the scratch area live until the next frame.
            Scratch_Reset();
            WaitForFrameTime();
            MutexLock lock(&g_pBufferMutex, kFrameMutexName);
            IO_Update();
            // The asynchronous phase: HTTP transfers, then finished requests.
            Http_Poll();
            Async_ProcessRequests();
            Start_Frame();
            Draw_Clear(kSplashClearColour);
            End_Frame(true);
            Window_UpdatePresentFlag();
            if (g_GraphicsResetCountdown > 0 && --g_GraphicsResetCountdown == 0)
                Window_GraphicsReset();
        });
}
