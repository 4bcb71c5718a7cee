// Sprite mark: N sprites of one 32 x 32 image moved and drawn every frame on
// an 800 x 600 window, through the sprite-drawing path the game's scripts use
// (SpriteDrawSimple of a run-time sprite, down to the textured quads and the
// shared vertex batch). The work matches the LOVE peer of the same name
// (tools/bench/run-sprites.sh runs both): the same image, the same start
// positions and velocities, the same bounce rule, a clear and a buffer swap
// every frame, each case on screen and with every sprite shifted 5000 pixels
// to the left (all off screen).
//
// Prints one line per case: milliseconds per frame over the timed frames and
// GL draw calls in the last frame.
//
// With SPRITE_NO_CULL=1 the sprites' own circle cull is off (as under a view
// set up with the orthographic set-up), so every quad reaches the textured
// quads and only their clipping keeps the off-screen ones out of the batch.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: graphics_batch_bench [frames]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchWindow.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Wiring.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"

namespace
{

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kImageSize = 32;
constexpr int kDefaultFrames = 200;
constexpr int kWarmUpFrames = 20;
constexpr int kSpriteCounts[] = {1000, 10000};
constexpr float kOffsets[] = {0.0f, -5000.0f};
constexpr uint32_t kClearColour = 0xFF000000u;

// Start positions wrap inside (0..767, 0..567); a sprite bounces when its
// position leaves 0..768 or 0..568, as in the peer.
constexpr int kSpanX = kWindowWidth - kImageSize;
constexpr int kSpanY = kWindowHeight - kImageSize;
constexpr int kStepX = 37;
constexpr int kStepY = 91;
constexpr int kSpeedsX = 7;
constexpr int kSpeedsY = 5;

// Channel bytes of the image: red and blue alternate in 4-pixel bands.
constexpr uint8_t kFull = 255;
constexpr uint8_t kRedLow = 128;  // 0.5
constexpr uint8_t kGreen = 204;   // 0.8
constexpr uint8_t kBlueLow = 77;  // 0.3
constexpr int kBandPeriod = 8;
constexpr int kBandWidth = 4;

struct Sprites
{
    std::vector<float> x, y, vx, vy;
};

// Sprite i (1-based, as the peer counts) starts at ((i * 37) % 768,
// (i * 91) % 568) with velocity ((i % 7) - 3, (i % 5) - 2).
Sprites StartSprites(int count)
{
    Sprites s;
    for (int i = 1; i <= count; ++i)
    {
        s.x.push_back(static_cast<float>((i * kStepX) % kSpanX));
        s.y.push_back(static_cast<float>((i * kStepY) % kSpanY));
        s.vx.push_back(static_cast<float>(i % kSpeedsX - kSpeedsX / 2));
        s.vy.push_back(static_cast<float>(i % kSpeedsY - kSpeedsY / 2));
    }
    return s;
}

void Move(Sprites* s)
{
    for (size_t i = 0; i < s->x.size(); ++i)
    {
        const float x = s->x[i] + s->vx[i];
        const float y = s->y[i] + s->vy[i];
        if (x < 0.0f || x > kSpanX)
            s->vx[i] = -s->vx[i];
        if (y < 0.0f || y > kSpanY)
            s->vy[i] = -s->vy[i];
        s->x[i] = x;
        s->y[i] = y;
    }
}

bool MakeSprite(CSprite* sprite)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kImageSize; ++y)
        for (int x = 0; x < kImageSize; ++x)
        {
            pixels.push_back(x % kBandPeriod < kBandWidth ? kFull : kRedLow);
            pixels.push_back(kGreen);
            pixels.push_back(y % kBandPeriod < kBandWidth ? kFull : kBlueLow);
            pixels.push_back(kFull);
        }
    return sprite->LoadFromPixels(pixels.data(), kImageSize, kImageSize, 1, false, false, false, 0, 0, true) != 0;
}

// Hands pending X events to nobody, as the peer's event pump does with its own.
void PumpEvents()
{
    Display* display = g_X11Window.pDisplay;
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
    }
}

bool SpriteCullOff()
{
    const char* value = std::getenv("SPRITE_NO_CULL");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// One frame; answers the GL draw calls it made.
int RunFrame(CSprite* sprite, Sprites* s, float offset)
{
    PumpEvents();
    Move(s);
    Start_Frame();
    Draw_Clear(kClearColour);
    if (SpriteCullOff())
        g_SpriteNoCull = 1;
    for (size_t i = 0; i < s->x.size(); ++i)
        SpriteDrawSimple(sprite, 0, s->x[i] + offset, s->y[i]);
    End_Frame(true);
    // Counted from the frame's start, End_Frame's own flush included.
    const int drawCalls = g_GfxDrawCallCount;
    glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    return drawCalls;
}

void Measure(CSprite* sprite, int count, float offset, int frames)
{
    Sprites s = StartSprites(count);
    for (int i = 0; i < kWarmUpFrames; ++i)
        RunFrame(sprite, &s, offset);
    int drawCalls = 0;
    const int64_t start = Timing_Time();
    for (int i = 0; i < frames; ++i)
        drawCalls = RunFrame(sprite, &s, offset);
    const double elapsed = static_cast<double>(Timing_Time() - start);
    std::printf("ours N=%d off=%d ms/frame=%.2f drawcalls=%d\n", count, static_cast<int>(offset),
                elapsed / 1000.0 / frames, drawCalls);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight,
                           [frames]
                           {
                               // The draw colour and alpha as the game has them.
                               Wire_TexturedQuadServices();
                               CSprite sprite;
                               if (!MakeSprite(&sprite))
                               {
                                   std::fprintf(stderr, "the sprite image did not load\n");
                                   return 1;
                               }
                               for (const float offset : kOffsets)
                                   for (const int count : kSpriteCounts)
                                       Measure(&sprite, count, offset, frames);
                               return 0;
                           });
}
