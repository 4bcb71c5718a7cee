// The probe units of the oldtv_filter test program: the painter draws the
// known picture into the room; the reader writes the window out on the
// configured frame and, in bench mode, logs how long the filter took.
#include "games/oldtv_filter/OldTvFilterProbeUnits.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Shader/Shader.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

namespace
{

constexpr int kBytesPerPixel = 4;
constexpr int kRgbBytes = 3;
constexpr double kMicrosecondsPerMillisecond = 1000.0;
constexpr size_t kConfigLineLength = 128;
constexpr int32_t kNoSurface = -1;

struct ProbeState
{
    bool configured = false;
    int32_t pictureFrame = kOldTvProbeDefaultFrames;
    bool bench = false;
    int32_t frame = 0; // frames whose Draw GUI End has run
    int64_t filterStart = 0;
    int64_t filterTotal = 0;
    int32_t filterFrames = 0;
    int64_t filterDraws = 0;
    int32_t drawsAtStart = 0;
    int32_t floorSource = kNoSurface; // the fill floor's surfaces
    int32_t floorTarget = kNoSurface;
    int32_t passShader = -1;
    int64_t passStart = 0;
    OldTvProbePassTimes passes;
};

ProbeState s_Probe;

void ReadConfiguration()
{
    s_Probe.configured = true;
    std::FILE* file = std::fopen(kOldTvProbeConfigFile, "r");
    if (file == nullptr)
        return;
    char line[kConfigLineLength];
    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        int value = 0;
        if (std::sscanf(line, "frames %d", &value) == 1 && value >= 1)
            s_Probe.pictureFrame = value;
        else if (std::sscanf(line, "bench %d", &value) == 1)
            s_Probe.bench = value != 0;
    }
    std::fclose(file);
}

bool Timed()
{
    return s_Probe.bench && s_Probe.frame >= kOldTvProbeWarmUpFrames;
}

void EndGame(double code)
{
    RValue argument = RValue_MakeReal(code);
    Direct_GameEnd(1, &argument);
}

// Binary PPM of the RGBA rows (first row the top).
bool WritePicture(const uint8_t* pixels, int width, int height)
{
    std::FILE* file = std::fopen(kOldTvProbePictureFile, "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    bool ok = true;
    for (int i = 0; i < width * height && ok; ++i)
        ok = std::fwrite(pixels + static_cast<size_t>(i) * kBytesPerPixel, 1, kRgbBytes, file) == size_t(kRgbBytes);
    return std::fclose(file) == 0 && ok;
}

void LogBench()
{
    if (s_Probe.filterFrames > 0)
        g_pConsole->Output("%s %.3f frames %d draws %lld\n", kOldTvProbeBenchFilterLine,
                           static_cast<double>(s_Probe.filterTotal) / kMicrosecondsPerMillisecond /
                               s_Probe.filterFrames,
                           s_Probe.filterFrames, static_cast<long long>(s_Probe.filterDraws));
    for (int32_t shader = 0; shader < kOldTvProbeShaderSlots; ++shader)
    {
        const int32_t runs = s_Probe.passes.runs[shader];
        if (runs > 0)
            g_pConsole->Output(
                "%s %d %.3f runs %d\n", kOldTvProbeBenchPassLine, shader,
                static_cast<double>(s_Probe.passes.microseconds[shader]) / kMicrosecondsPerMillisecond / runs, runs);
    }
}

} // namespace

void OldTvProbe_PassBegin(int32_t shader)
{
    if (!Timed())
        return;
    glFinish();
    s_Probe.passShader = shader;
    s_Probe.passStart = Timing_Time();
}

void OldTvProbe_PassEnd()
{
    if (!Timed() || s_Probe.passShader < 0 || s_Probe.passShader >= kOldTvProbeShaderSlots)
        return;
    glFinish();
    s_Probe.passes.microseconds[s_Probe.passShader] += Timing_Time() - s_Probe.passStart;
    ++s_Probe.passes.runs[s_Probe.passShader];
    s_Probe.passShader = -1;
}

namespace
{

// Fills [left, right) x [top, bottom): a filled rectangle covers its far
// corner's pixel, so that corner is one pixel in.
void FillRect(uint32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Draw_RectangleColour(colour, colour, colour, colour, static_cast<float>(left), static_cast<float>(top),
                         static_cast<float>(right - 1), static_cast<float>(bottom - 1), false);
}

} // namespace

void OldTvProbe_Painter_Draw(CInstance*, CInstance*)
{
    for (int32_t bar = 0; bar < kOldTvBarCount; ++bar)
    {
        const int32_t left = kOldTvBarsLeft + bar * kOldTvBarWidth;
        FillRect(kOldTvBarColours[bar], left, kOldTvBarsTop, left + kOldTvBarWidth, kOldTvBarsBottom);
    }
    for (const OldTvBlock& block : kOldTvBlocks)
        FillRect(block.colour, block.left, kOldTvBlocksTop, block.right, kOldTvBlocksBottom);
}

namespace
{

// Everything drawn so far reaches GL and finishes: the interval that starts
// or ends here holds exactly the draws made inside it.
void FinishDrawing()
{
    VertexBatch_Flush();
    glFinish();
}

bool KeepFloorSurface(int32_t* id, int32_t width, int32_t height)
{
    if (*id == kNoSurface || !Surface_Exists(*id))
        *id = Surface_Create(width, height, kNoSurface);
    return *id != kNoSurface;
}

// The floor pass's states (blending off, the base stage filtered linearly as
// the filter's passes sample it) for its draw, and the game's put back.
class FloorStates
{
  public:
    FloorStates()
        : m_blending(RenderState_Get(kRSBlendEnable)), m_mag(RenderState_GetSampler(kBaseStage, kSSMagFilter)),
          m_min(RenderState_GetSampler(kBaseStage, kSSMinFilter))
    {
        RenderState_Set(kRSBlendEnable, 0);
        RenderState_SetSampler(kBaseStage, kSSMagFilter, kFilterLinear);
        RenderState_SetSampler(kBaseStage, kSSMinFilter, kFilterLinear);
    }
    ~FloorStates()
    {
        RenderState_Set(kRSBlendEnable, m_blending);
        RenderState_SetSampler(kBaseStage, kSSMagFilter, m_mag);
        RenderState_SetSampler(kBaseStage, kSSMinFilter, m_min);
    }
    FloorStates(const FloorStates&) = delete;
    FloorStates& operator=(const FloorStates&) = delete;

  private:
    static constexpr int kBaseStage = 0;
    uint32_t m_blending;
    uint32_t m_mag;
    uint32_t m_min;
};

// One full-window copy between two probe surfaces of the window's size, set
// up and timed as the filter's passes are (target set, shader set, surface
// drawn, shader reset), unblended: the least a full-window pass costs here.
// It runs in the warm-up frames too, untimed, so that its first timed run
// finds the shader's code generated.
void RunFloorPass()
{
    const int32_t width = Window_GetWidth();
    const int32_t height = Window_GetHeight();
    if (!KeepFloorSurface(&s_Probe.floorSource, width, height) ||
        !KeepFloorSurface(&s_Probe.floorTarget, width, height))
        return;
    const FloorStates states;
    if (Surface_SetTarget(0, s_Probe.floorTarget))
    {
        OldTvProbe_PassBegin(kOldTvProbeCopyShader);
        Shader_Set(kOldTvProbeCopyShader);
        Surface_Draw(s_Probe.floorSource, 0.0f, 0.0f);
        Shader_Reset();
        OldTvProbe_PassEnd();
        Surface_ResetTarget();
    }
}

} // namespace

void OldTvProbe_Reader_DrawGUIBegin(CInstance*, CInstance*)
{
    if (!s_Probe.configured)
        ReadConfiguration();
    if (!Timed())
        return;
    FinishDrawing();
    s_Probe.drawsAtStart = g_GfxDrawCallCount;
    s_Probe.filterStart = Timing_Time();
}

void OldTvProbe_Reader_DrawGUIEnd(CInstance*, CInstance*)
{
    if (!s_Probe.configured)
        ReadConfiguration();
    if (Timed())
    {
        FinishDrawing();
        s_Probe.filterTotal += Timing_Time() - s_Probe.filterStart;
        s_Probe.filterDraws += g_GfxDrawCallCount - s_Probe.drawsAtStart;
        ++s_Probe.filterFrames;
    }
    if (s_Probe.bench)
        RunFloorPass();
    if (++s_Probe.frame != s_Probe.pictureFrame)
        return;
    int width = Window_GetWidth();
    int height = Window_GetHeight();
    uint8_t* pixels = Screen_ReadPixels(0, 0, &width, &height);
    const bool written = pixels != nullptr && WritePicture(pixels, width, height);
    if (pixels != nullptr)
        ZK_FREE(pixels);
    if (s_Probe.bench)
        LogBench();
    if (written)
        g_pConsole->Output("%s %d x %d\n", kOldTvProbeDoneLine, width, height);
    else
        g_pConsole->Output("probe: no picture\n");
    EndGame(written ? 0.0 : 1.0);
}
