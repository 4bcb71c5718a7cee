// Particle benchmark: one particle system holding 10,000 and then 100,000
// live particles of one type, drawn with the built-in disk shape at size
// 0.25 (16 x 16 pixels), life 100 steps, any direction, speed 1..3, a
// two-colour fade with an alpha fade, and an emitter stream over a region
// making count / 100 particles a step to replace the ones that die. The
// system is filled by 100 steps of the stream (the ages then spread evenly
// over the life), warmed up, then timed for N frames of update and draw.
// Prints per case: update ms per frame, draw ms per frame (clear, draw, the
// batch's last flush, glFinish and the buffer swap), batch flushes (GL draw
// calls) per frame and the live particle count.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: particle_bench [frames]
// The peer side is tools/bench/peers/love-particles.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchWindow.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Particle/ParticleDraw.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Support/Random.h"
#include "Linux/X11Window.h"

namespace
{

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr int kDefaultFrames = 300;
constexpr int kWarmUpFrames = 10;
constexpr int32_t kCounts[] = {10000, 100000};
constexpr uint32_t kSeed = 1;
constexpr uint32_t kClearColour = 0xFF000000u; // 0xAABBGGRR

// The particle type.
constexpr int32_t kDiskShape = 1;
constexpr float kSize = 0.25f;
constexpr int32_t kLife = 100;
constexpr float kSpeedMin = 1.0f;
constexpr float kSpeedMax = 3.0f;
constexpr float kDirectionMin = 0.0f;
constexpr float kDirectionMax = 360.0f;
constexpr uint32_t kColourStart = 0x00FFFFu; // yellow, 0x00BBGGRR
constexpr uint32_t kColourEnd = 0x0000FFu;   // red
constexpr float kAlphaStart = 1.0f;
constexpr float kAlphaEnd = 0.0f;

// The emitter's region: the middle half of the window in each direction.
constexpr float kRegionLeft = 320.0f;
constexpr float kRegionRight = 960.0f;
constexpr float kRegionTop = 180.0f;
constexpr float kRegionBottom = 540.0f;

struct Result
{
    double updateMilliseconds;
    double drawMilliseconds;
    double flushesPerFrame;
    int32_t live;
};

int32_t MakeType()
{
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, kDiskShape);
    ParticleType_SetSize(type, kSize, kSize, 0, 0);
    ParticleType_SetLife(type, kLife, kLife);
    ParticleType_SetDirection(type, kDirectionMin, kDirectionMax, 0, 0);
    ParticleType_SetSpeed(type, kSpeedMin, kSpeedMax, 0, 0);
    ParticleType_SetColour2(type, kColourStart, kColourEnd);
    ParticleType_SetAlpha2(type, kAlphaStart, kAlphaEnd);
    return type;
}

// A system with one emitter streaming count / kLife particles a step.
int32_t MakeSystem(int32_t type, int32_t count)
{
    const int32_t system = ParticleSystem_NewRecord();
    const int32_t emitter = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, emitter, kEmitterRectangle, kEmitterLinear, kRegionLeft, kRegionRight, kRegionTop,
                              kRegionBottom);
    ParticleEmitter_SetStream(system, emitter, type, count / kLife);
    return system;
}

// Draws the system as a frame and returns the batch flushes of the frame.
int DrawFrame(int32_t system)
{
    Start_Frame();
    Draw_Clear(kClearColour);
    ParticleSystem_DrawIt(system);
    End_Frame(true);
    glFinish();
    glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    // Cleared at frame begin; End_Frame's own flush is counted.
    return g_VertexBatchFlushCount;
}

Result Measure(int32_t system, int frames)
{
    for (int i = 0; i < kLife; ++i)
        ParticleSystem_Update(system);
    for (int i = 0; i < kWarmUpFrames; ++i)
    {
        ParticleSystem_Update(system);
        DrawFrame(system);
    }
    int64_t updateTime = 0, drawTime = 0, flushes = 0;
    for (int i = 0; i < frames; ++i)
    {
        const int64_t start = Timing_Time();
        ParticleSystem_Update(system);
        const int64_t updated = Timing_Time();
        flushes += DrawFrame(system);
        const int64_t drawn = Timing_Time();
        updateTime += updated - start;
        drawTime += drawn - updated;
    }
    const double perFrame = 1000.0 * frames;
    return Result{double(updateTime) / perFrame, double(drawTime) / perFrame, double(flushes) / frames,
                  ParticleSystem_ParticleCount(system)};
}

int Run(int frames)
{
    Random_SetSeed(kSeed);
    ParticleShapes_CreateTextures();
    const int32_t type = MakeType();
    printf("%dx%d window; disk shape at size %.2f, life %d steps, stream of count/%d a step; %d frames after %d "
           "steps of fill and %d warm-up frames\n",
           kWindowWidth, kWindowHeight, double(kSize), kLife, kLife, frames, kLife, kWarmUpFrames);
    printf("%-10s %14s %14s %16s %10s\n", "count", "update ms", "draw ms", "draw calls/frame", "live");
    for (const int32_t count : kCounts)
    {
        const int32_t system = MakeSystem(type, count);
        const Result r = Measure(system, frames);
        printf("%-10d %14.3f %14.3f %16.1f %10d\n", count, r.updateMilliseconds, r.drawMilliseconds, r.flushesPerFrame,
               r.live);
        ParticleSystem_FreeRecord(system);
    }
    ParticleSystems_FreeAll();
    ParticleTypes_DestroyAll();
    ParticleShapes_DestroyTextures();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight, [frames] { return Run(frames); });
}
