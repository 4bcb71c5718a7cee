// Vertex buffer benchmark: a scene of 33,333 small triangles (99,999
// vertices) spread over a 1024 x 768 window in a format of position (2
// floats), texture coordinate (2 floats) and colour (4 bytes): 20 bytes a
// vertex. The built-ins are called through the registry by name, as compiled
// game code calls them (Code_CallBuiltin with the id found once by name).
// Cases:
//   static   filled once, submitted every frame (copied through the batch)
//   frozen   filled once and frozen, submitted every frame
//   refill   filled every frame with the checking writers, then submitted
//   release  the same after vls_release_mode(true) (the unchecked writers)
// Prints per case: ms per frame (refill, clear, submit, the batch's last
// flush, glFinish and the buffer swap), GL draw calls per frame and batch
// flushes per frame.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: vertex_buffer_bench [frames]
// The peer side is tools/bench/peers/love-vertexbuffers.
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "BenchWindow.h"
#include "Files/Buffer/VertexFormat.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Runner.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"

namespace
{

constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 768;
constexpr int kDefaultFrames = 300;
constexpr int kWarmUpFrames = 10;
constexpr uint32_t kClearColour = 0xFF000000u; // 0xAABBGGRR
constexpr double kNoTexture = -1.0;

// The scene: triangles on a grid of kColumns x kRows cells, one per cell,
// each a right triangle of kSide pixels in its cell's top-left corner.
constexpr int kTriangles = 33333;
constexpr int kColumns = 222;
constexpr int kRows = (kTriangles + kColumns - 1) / kColumns; // 151
constexpr float kCellWidth = float(kWindowWidth) / kColumns;
constexpr float kCellHeight = float(kWindowHeight) / kRows;
constexpr float kSide = 4.0f;

// Built-in ids, found once by name.
struct Ids
{
    int32_t formatBegin, formatPosition, formatTexcoord, formatColour, formatEnd;
    int32_t create, begin, end, position, texcoord, colour, submit, freeze, releaseMode;
};
Ids s_Ids;

int32_t Find(const char* name)
{
    int32_t id = kFunctionIdNone;
    if (!Function_FindByName(name, &id))
    {
        fprintf(stderr, "no built-in %s\n", name);
        exit(1);
    }
    return id;
}

void FindIds()
{
    s_Ids = Ids{Find("vertex_format_begin"),
                Find("vertex_format_add_position"),
                Find("vertex_format_add_texcoord"),
                Find("vertex_format_add_colour"),
                Find("vertex_format_end"),
                Find("vertex_create_buffer"),
                Find("vertex_begin"),
                Find("vertex_end"),
                Find("vertex_position"),
                Find("vertex_texcoord"),
                Find("vertex_colour"),
                Find("vertex_submit"),
                Find("vertex_freeze"),
                Find("vls_release_mode")};
}

// Calls the built-in with real arguments, as compiled code does, and gives
// its numeric result (0 when it has none).
double Call(int32_t id, std::initializer_list<double> numbers = {})
{
    RValue values[5];
    RValue* args[5];
    int argc = 0;
    for (double x : numbers)
    {
        values[argc] = RValue_MakeReal(x);
        args[argc] = &values[argc];
        argc++;
    }
    RValue result = RValue_MakeUndefined();
    Code_CallBuiltin(nullptr, nullptr, &result, argc, id, args);
    const double x = RValue_Kind(&result) == kRValueReal ? RValue_ToReal(&result) : 0.0;
    RValue_DropRef(&result);
    return x;
}

double MakeFormat()
{
    Call(s_Ids.formatBegin);
    Call(s_Ids.formatPosition);
    Call(s_Ids.formatTexcoord);
    Call(s_Ids.formatColour);
    return Call(s_Ids.formatEnd);
}

// Writes the scene into the buffer between vertex_begin and vertex_end.
void Fill(double buffer, double format)
{
    Call(s_Ids.begin, {buffer, format});
    for (int i = 0; i < kTriangles; i++)
    {
        const float x = float(i % kColumns) * kCellWidth;
        const float y = float(i / kColumns) * kCellHeight;
        // A colour per cell: red across, green down, blue fixed.
        const double colour =
            double(((i % kColumns) * 255 / kColumns) | ((i / kColumns) * 255 / kRows) << 8 | 0xC00000);
        const float corners[3][4] = {{x, y, 0, 0}, {x + kSide, y, 1, 0}, {x, y + kSide, 0, 1}};
        for (const auto& c : corners)
        {
            Call(s_Ids.position, {buffer, c[0], c[1]});
            Call(s_Ids.texcoord, {buffer, c[2], c[3]});
            Call(s_Ids.colour, {buffer, colour, 1.0});
        }
    }
    Call(s_Ids.end, {buffer});
}

struct Result
{
    double milliseconds;
    double drawCalls;
    double flushes;
};

enum class Case
{
    Static,
    Frozen,
    Refill,
    Release,
};

struct CaseRow
{
    const char* name;
    Case what;
};

const CaseRow kCases[] = {
    {"static", Case::Static},
    {"frozen", Case::Frozen},
    {"refill", Case::Refill},
    {"release", Case::Release},
};

bool Refills(Case what)
{
    return what == Case::Refill || what == Case::Release;
}

void Frame(Case what, double buffer, double format, int64_t* drawCalls, int64_t* flushes)
{
    if (Refills(what))
        Fill(buffer, format);
    Start_Frame();
    g_GfxDrawCallCount = 0;
    g_VertexBatchFlushCount = 0;
    Draw_Clear(kClearColour);
    Call(s_Ids.submit, {buffer, double(kPrimitiveTriangleList), kNoTexture});
    End_Frame(true);
    glFinish();
    glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    *drawCalls += g_GfxDrawCallCount;
    *flushes += g_VertexBatchFlushCount;
}

Result Measure(Case what, double format, int frames)
{
    Call(s_Ids.releaseMode, {what == Case::Release ? 1.0 : 0.0});
    const double buffer = Call(s_Ids.create);
    Fill(buffer, format);
    if (what == Case::Frozen)
        Call(s_Ids.freeze, {buffer});
    int64_t drawCalls = 0, flushes = 0;
    for (int i = 0; i < kWarmUpFrames; ++i)
        Frame(what, buffer, format, &drawCalls, &flushes);
    drawCalls = flushes = 0;
    const int64_t start = Timing_Time();
    for (int i = 0; i < frames; ++i)
        Frame(what, buffer, format, &drawCalls, &flushes);
    const int64_t elapsed = Timing_Time() - start;
    Call(s_Ids.releaseMode, {0.0});
    return Result{double(elapsed) / (1000.0 * frames), double(drawCalls) / frames, double(flushes) / frames};
}

int Run(int frames)
{
    InitVLSFunctions();
    g_VertexFormat_FindHook = VertexFormat_Find;
    FindIds();
    const double format = MakeFormat();
    printf("%dx%d window; %d triangles (%d vertices) of %g px, position + texcoord + colour (20 bytes); %d frames "
           "after %d warm-up frames\n",
           kWindowWidth, kWindowHeight, kTriangles, kTriangles * 3, double(kSide), frames, kWarmUpFrames);
    printf("%-10s %14s %16s %16s\n", "case", "ms/frame", "draw calls/frame", "flushes/frame");
    for (const CaseRow& row : kCases)
    {
        const Result r = Measure(row.what, format, frames);
        printf("%-10s %14.3f %16.1f %16.1f\n", row.name, r.milliseconds, r.drawCalls, r.flushes);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight, [frames] { return Run(frames); });
}
