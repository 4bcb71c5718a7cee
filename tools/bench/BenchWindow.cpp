/*
 * Brackets a benchmark's body with start-up and teardown: display, images, window, graphics, then
 * the body, then the same layers taken down with the window last.
 */
#include "BenchWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/EmbeddedImages.h"
#include "Linux/X11Window.h"
#include "support/Xvfb.h"

int BenchWindow_Frames(int argc, char** argv, int defaultFrames)
{
    // Text that atoi cannot read counts as 0, so both "abc" and "-5" give 1 frame.
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultFrames;
}

int BenchWindow_Run(int width, int height, const std::function<int()>& body)
{
    // Declared before the window is opened, so it outlives every window and graphics call below.
    TestXvfb xvfb;
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset; Start is not called when a display is named.
    if ((display == nullptr || display[0] == '\0') && !xvfb.Start(width, height))
    {
        std::fprintf(stderr, "cannot start Xvfb: %s\n", xvfb.Error().c_str());
        return 1;
    }
    Timing_Init();
    EmbeddedImages_Register(EmbeddedImageBlock_Get());
    Window_OpenDisplay(width, height);
    if (GR_D3D_Init(&g_X11Window, width, height, 0) == 0)
    {
        std::fprintf(stderr, "graphics did not start\n");
        Window_Destroy();
        return 1;
    }
    const int status = body();
    Graphics_Shutdown();
    Gfx_Shutdown();
    Window_Destroy();
    return status;
}
