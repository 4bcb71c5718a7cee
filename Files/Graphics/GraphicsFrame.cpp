// The frame bracket: the render state's frame check, the back end's begin
// and end of frame, and the present with its timing.
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderStateCheck.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/Assert.h"

namespace
{

// Microseconds the last present took.
int64_t s_LastPresentTime = 0;

} // namespace

bool Start_Frame()
{
    // The render state's bookkeeping runs with graphics or without.
    RenderState_BeginFrameCheck();
    if (!Gfx_IsReady())
        return false;
    Gfx_BeginFrame();
    return true;
}

bool End_Frame(bool present)
{
    ZK_VALIDATE(RenderState_CheckFrameEnd());
    if (!Gfx_IsReady())
        return false;
    Gfx_EndFrame();
    if (present)
    {
        const int64_t start = Timing_Time();
        Gfx_Present();
        s_LastPresentTime = Timing_Time() - start;
    }
    return true;
}

int Gfx_PresentNow()
{
    Gfx_BeginFrame();
    Gfx_EndFrame();
    Gfx_Present();
    return 1;
}

int64_t Gfx_GetLastPresentTime()
{
    return s_LastPresentTime;
}
