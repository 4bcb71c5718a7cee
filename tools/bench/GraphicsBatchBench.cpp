// Draw-submission benchmark: N textured quads of one texture per frame, on
// the window and into an off-screen surface, through the shared vertex batch.
// Prints milliseconds per frame and batch flushes (GL draw calls) per frame.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: graphics_batch_bench [frames]
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BenchWindow.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"

namespace
{

constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr int kTextureSize = 32;
constexpr int kQuadSize = 16;
constexpr int kDefaultFrames = 60;
constexpr int kWarmUpFrames = 3;
constexpr int kQuadCounts[] = {1000, 10000};
constexpr uint32_t kClearColour = 0xFF000000u;
constexpr uint32_t kQuadColour = 0xFFFFFF;

struct Result
{
    double millisecondsPerFrame;
    double flushesPerFrame;
};

int MakeTexture()
{
    static uint32_t pixels[kTextureSize * kTextureSize];
    for (int i = 0; i < kTextureSize * kTextureSize; ++i)
        pixels[i] = (i % 3 == 0) ? 0xFF00FFFFu : 0xFFFF8000u;
    return Texture_CreateFromPixels(kTextureSize, kTextureSize, reinterpret_cast<const uint8_t*>(pixels),
                                    sizeof(pixels));
}

void DrawQuads(int texture, int count)
{
    const int columns = kWindowWidth / kQuadSize;
    const int rows = kWindowHeight / kQuadSize;
    for (int i = 0; i < count; ++i)
    {
        const float x = static_cast<float>((i % columns) * kQuadSize);
        const float y = static_cast<float>(((i / columns) % rows) * kQuadSize);
        Texture_DrawStretched(texture, kQuadColour, x, y, kQuadSize, kQuadSize, 1.0f);
    }
}

// One frame; `surface` >= 0 draws into that surface instead of the window.
int RunFrame(int texture, int count, int surface)
{
    Start_Frame();
    Draw_Clear(kClearColour);
    if (surface >= 0)
    {
        Surface_SetTarget(0, surface);
        Draw_Clear(kClearColour);
    }
    DrawQuads(texture, count);
    if (surface >= 0)
        Surface_ResetTarget();
    End_Frame(true);
    glFinish();
    glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    // Cleared at frame begin; End_Frame's own flush is counted.
    return g_VertexBatchFlushCount;
}

Result Measure(int texture, int count, int surface, int frames)
{
    for (int i = 0; i < kWarmUpFrames; ++i)
        RunFrame(texture, count, surface);
    int64_t flushes = 0;
    const int64_t start = Timing_Time();
    for (int i = 0; i < frames; ++i)
        flushes += RunFrame(texture, count, surface);
    const int64_t elapsed = Timing_Time() - start;
    return Result{static_cast<double>(elapsed) / 1000.0 / frames, static_cast<double>(flushes) / frames};
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight,
                           [frames]
                           {
                               const int texture = MakeTexture();
                               const int surface = Surface_Create(kWindowWidth, kWindowHeight, -1);
                               printf("%-10s %-12s %14s %16s\n", "quads", "target", "ms/frame", "draw calls/frame");
                               for (const int count : kQuadCounts)
                               {
                                   const Result screen = Measure(texture, count, -1, frames);
                                   printf("%-10d %-12s %14.3f %16.1f\n", count, "window", screen.millisecondsPerFrame,
                                          screen.flushesPerFrame);
                                   if (surface < 0)
                                   {
                                       printf("%-10d %-12s %14s %16s\n", count, "surface", "-", "-");
                                       continue;
                                   }
                                   const Result offscreen = Measure(texture, count, surface, frames);
                                   printf("%-10d %-12s %14.3f %16.1f\n", count, "surface",
                                          offscreen.millisecondsPerFrame, offscreen.flushesPerFrame);
                               }
                               if (surface >= 0)
                                   Surface_Free(surface, true);
                               Texture_Delete(texture);
                               return 0;
                           });
}
