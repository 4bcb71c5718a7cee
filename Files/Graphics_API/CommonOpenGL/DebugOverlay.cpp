// The debug overlay: timing bars, the fps line, the information box and its
// click sequences, and the bitmap-font text they are written with.
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/IO/IO_Input.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/EmbeddedImages.h"
#include "Linux/X11Window.h"

// Records timing bars during a frame and, when the frame ends, turns them into a frame rate and
// draws the enabled panels over the picture. Overlay_TimingBegin and Overlay_TimingEnd work as a
// stack inside a total bar that Overlay_TimingReset opens. Overlay_FrameEnd closes that bar,
// handles a mouse click, then draws between Overlay_Begin2D and Overlay_End2D. These flags choose
// what is drawn, and Overlay_HandleClick changes them. Overlay_Init should run before the first
// frame, because it supplies the font and the bar scale.
uint32_t g_DebugOverlayFlags = 0;

namespace
{

// ---- Layout of what the overlay draws ------------------------------------------------
constexpr int kVerticesPerGlyph = 6;
constexpr int kTabWidth = 64;
// Bytes from this one up advance the pen but draw nothing.
constexpr int kFirstUndrawnByte = 137;
// Overlay_Begin2D turns the depth test off, so between it and Overlay_End2D the order of the draw
// calls, not these depths, decides what covers what.
constexpr float kTextDepth = 0.7f;
constexpr float kBarDepth = 0.5f;
constexpr float kRectDepth = 0.0f;
constexpr float kBarTop = 10.0f;
constexpr float kBarBottom = 20.0f;
constexpr float kFontImageWidth = static_cast<float>(kOverlayFontWidth);
constexpr float kFontImageHeight = static_cast<float>(kOverlayFontHeight);

constexpr uint32_t kColourWhite = 0xFFFFFFFFu;
constexpr uint32_t kColourOutline = 0xFF000000u;
// The top byte is alpha: 0xC0 is 192 of 255, so the black box is about three quarters opaque and
// relies on the blending that Overlay_Begin2D enables.
constexpr uint32_t kColourBox = 0xC0000000u;
constexpr float kBoxHeight = 100.0f;

// The information box's text.
constexpr const char* kBoxTitleFormat = "Zekko Games Runner v%d.%d(%d)[%s]%c";
constexpr int kBoxVersionMajor = 1;
constexpr int kBoxVersionMinor = 0;
constexpr int kBoxVersionBuild = 999;
constexpr const char* kBoxRevision = "r32908";
constexpr int kBoxTitleY = 40;
constexpr int kBoxGameY = 54;
constexpr const char* kCloseText = "CLOSE";
constexpr int kCloseOffsetX = 80;
constexpr int kCloseY = 80;
constexpr int kSwitchX = 10;
constexpr int kFpsSwitchY = 10;
constexpr int kAudioSwitchY = 30;

// Click spots of the box (x' and y' in click space).
constexpr int kCloseSpotLeftOffset = 80;  // x' > W - 80
constexpr int kCloseSpotRightOffset = 16; // x' < W - 16
constexpr int kCloseSpotTop = 81;
constexpr int kCloseSpotBottom = 95;
// Both ends of these ranges count, because InRange is inclusive. The spots are 63 by 15 units and
// begin one unit right of and below the labels drawn at (10, 10) and (10, 30), so moving a label
// means moving its spot too.
constexpr int kSwitchLeft = 11;
constexpr int kSwitchRight = 73;
constexpr int kFpsSwitchTop = 11;
constexpr int kFpsSwitchBottom = 25;
constexpr int kAudioSwitchTop = 31;
constexpr int kAudioSwitchBottom = 45;

constexpr int kMouseButtonLeft = 1;
constexpr int kMouseDevice = 0;

// ---- Click sequences ----------------------------------------------------------------
constexpr int kClickGrid = 10;
// One expected click, as a cell of a 10 by 10 grid laid over the target. The tolerance applies to
// column and row alike: {5, 5, 1} accepts 4 to 6 on both axes, while tolerance 0 accepts just the
// one cell.
struct ClickCell
{
    int column;
    int row;
    int tolerance;
};
// Opens the box: the four corners clockwise from the top left, then the
// centre three times.
constexpr std::array<ClickCell, 7> kOpenSequence = {{
    {0, 0, 1},
    {9, 0, 1},
    {9, 9, 1},
    {0, 9, 1},
    {5, 5, 1},
    {5, 5, 1},
    {5, 5, 1},
}};
// Enables the box's switches: down the left edge, then across the bottom.
constexpr std::array<ClickCell, 8> kSwitchSequence = {{
    {0, 2, 0},
    {0, 4, 0},
    {0, 6, 0},
    {0, 8, 0},
    {2, 9, 0},
    {4, 9, 0},
    {6, 9, 0},
    {8, 9, 0},
}};

struct OverlayState
{
    // Fixed storage, so the pointers held in open stay valid as more bars are added.
    std::array<OverlayBar, kOverlayMaxBars> bars;
    int barCount;
    std::array<OverlayBar*, kOverlayMaxBars> open;
    // Grows only together with barCount, so it cannot pass the end of open while barCount stays
    // within bars.
    int openDepth;
    int64_t frameStart;
    bool timingStarted;
    // The time span that fills the whole target width when bars are drawn, in the units of
    // Timing_Time.
    float barScale;
    float frameRate;
    // Position in the current click sequence. Both sequences share it, as only one of them is
    // listened to at a time: the opening one while the box is hidden, the switch one while it is
    // shown.
    int clickCount;
    GPUTexture* font;
};
OverlayState s_Overlay = {};

// What Overlay_Begin2D keeps for Overlay_End2D.
struct Saved2D
{
    // There is a single slot, so Overlay_Begin2D calls must not nest: a second one would overwrite
    // the values the first has to restore.
    uint32_t depthTest;
    uint32_t cullMode;
    uint32_t lighting;
    uint32_t fog;
    Matrix view;
    Matrix projection;
    bool projection2D;
};
Saved2D s_Saved2D = {};

// Callbacks set from outside through DebugOverlay_Services. Each may stay null, and its use here
// is guarded by a check, so a new callback needs one as well.
DebugOverlayServices s_Services = {};

// The glyph table: codes 32..126 have a glyph in their cell of the font
// image; every other code points at the empty cell of code 0.
constexpr OverlayGlyph MakeGlyph(int c)
{
    // The character code is itself the cell number, so the remainder by the column count gives the
    // column and the quotient gives the row. The results are narrowed to a byte, which limits how
    // large the font image can be.
    const int cell = c >= kOverlayFontFirstGlyph && c <= kOverlayFontLastGlyph ? c : 0;
    return OverlayGlyph{static_cast<uint8_t>((cell % kOverlayFontColumns) * kOverlayFontCell + kOverlayFontGlyphX),
                        static_cast<uint8_t>((cell / kOverlayFontColumns) * kOverlayFontCell + kOverlayFontGlyphY),
                        static_cast<uint8_t>(kOverlayFontGlyphWidth), static_cast<uint8_t>(kOverlayFontGlyphHeight)};
}

constexpr std::array<OverlayGlyph, kOverlayGlyphCount> MakeGlyphTable()
{
    std::array<OverlayGlyph, kOverlayGlyphCount> table = {};
    for (int c = 0; c < kOverlayGlyphCount; ++c)
        table[static_cast<size_t>(c)] = MakeGlyph(c);
    return table;
}
// Worked out at compile time. It is indexed with raw bytes, so it needs an entry for every value
// from 0 to 255.
constexpr std::array<OverlayGlyph, kOverlayGlyphCount> kGlyphs = MakeGlyphTable();

int NextTabStop(int x)
{
    // Rounds up to a multiple of 64 measured from x = 0, not from the start of the text: 1 becomes
    // 64 and 65 becomes 128. A pen already on a stop stays there, so 64 remains 64 and a second
    // tab in a row adds nothing. Using floor keeps the rounding upward for negative pens too: -70
    // becomes -64.
    return static_cast<int>(std::floor((x + (kTabWidth - 1)) / static_cast<double>(kTabWidth))) * kTabWidth;
}

bool DrawsNothing(uint8_t c)
{
    // Other control codes are not listed, so they still take a quad, drawn from the empty cell. A
    // newline is one of them: it moves the pen sideways and never starts a new line.
    return c == ' ' || c == '\t' || c >= kFirstUndrawnByte;
}

void WriteVertex(TexturedVertex* v, float x, float y, float z, float u, float t, uint32_t colour)
{
    *v = TexturedVertex{u, t, colour, x, y, z};
}

// Two triangles of a rectangle, texture coordinates (u0, v0) to (u1, v1).
TexturedVertex* WriteQuad(TexturedVertex* v, float x0, float y0, float x1, float y1, float z, float u0, float v0,
                          float u1, float v1, uint32_t colour)
{
    // Both triangles run the same way round, so culling would treat them alike. The returned
    // pointer is just past the six vertices, ready for the next quad.
    WriteVertex(v++, x0, y0, z, u0, v0, colour);
    WriteVertex(v++, x1, y0, z, u1, v0, colour);
    WriteVertex(v++, x0, y1, z, u0, v1, colour);
    WriteVertex(v++, x1, y0, z, u1, v0, colour);
    WriteVertex(v++, x1, y1, z, u1, v1, colour);
    WriteVertex(v++, x0, y1, z, u0, v1, colour);
    return v;
}

// Prints up to `count` bytes from `text` at pen x; returns the new pen x.
int PrintRun(uint32_t colour, const uint8_t* text, int count, int x, int y)
{
    // Reserves for the worst case, six vertices for each byte, because the number of visible
    // glyphs is known only after the loop.
    auto* v = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, s_Overlay.font, kVertexStrideTextured, count * kVerticesPerGlyph));
    int drawn = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t c = text[i];
        if (c == '\t')
        {
            x = NextTabStop(x);
            continue;
        }
        const OverlayGlyph& g = kGlyphs[c];
        // When the reservation failed nothing is written, but the pen still moves, so the returned
        // position is the same either way.
        if (!DrawsNothing(c) && v != nullptr)
        {
            const float x0 = static_cast<float>(x);
            const float y0 = static_cast<float>(y);
            v = WriteQuad(v, x0, y0, x0 + g.advance, y0 + g.height, kTextDepth, g.x / kFontImageWidth,
                          g.y / kFontImageHeight, (g.x + g.advance) / kFontImageWidth,
                          (g.y + g.height) / kFontImageHeight, colour);
            ++drawn;
        }
        x += g.advance;
    }
    // The write pointer advances only for drawn glyphs, so the unused vertices are all at the end.
    // For "A B" 18 are reserved, 12 are written and 6 are handed back.
    if (v != nullptr && drawn < count)
        VertexBatch_Unreserve((count - drawn) * kVerticesPerGlyph);
    return x;
}

int FormatText(char* buffer, const char* format, va_list arguments)
{
    // vsnprintf cuts the text to the buffer but returns the length the full text would have had,
    // so the result can be larger than what is stored. Callers may use it only as an upper limit.
    const int length = vsnprintf(buffer, kOverlayTextBufferSize, format, arguments);
    return length < 0 ? 0 : length;
}

int TargetWidth()
{
    return Gfx_GetDefaultTargetWidth();
}

int TargetHeight()
{
    return Gfx_GetDefaultTargetHeight();
}

void DrawBars()
{
    const float width = static_cast<float>(TargetWidth());
    for (int i = 0; i < s_Overlay.barCount; ++i)
    {
        const OverlayBar& bar = s_Overlay.bars[static_cast<size_t>(i)];
        // Maps time to pixels: on a target 640 wide, a bar that starts a quarter of barScale into
        // the frame begins at x = 160. Times beyond barScale fall past the right edge. All bars
        // share one strip, and bar 0, the total, is drawn first so that the phases appear on top
        // of it.
        const float x0 = static_cast<float>(bar.start - s_Overlay.frameStart) / s_Overlay.barScale * width;
        const float x1 = static_cast<float>(bar.end - s_Overlay.frameStart) / s_Overlay.barScale * width;
        auto* v = static_cast<TexturedVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideTextured, kVerticesPerGlyph));
        if (v != nullptr)
            WriteQuad(v, x0, kBarTop, x1, kBarBottom, kBarDepth, 0, 0, 0, 0, bar.colour);
    }
}

void DrawInfoBox()
{
    const int width = TargetWidth();
    // The background goes first because the text has to be drawn over it.
    Overlay_DrawRect(kColourBox, 0, 0, static_cast<float>(width), kBoxHeight);
    const bool marked = s_Services.objectsMarked != nullptr && s_Services.objectsMarked();
    Overlay_PrintfCentred(kBoxTitleY, width, kColourWhite, kBoxTitleFormat, kBoxVersionMajor, kBoxVersionMinor,
                          kBoxVersionBuild, kBoxRevision, marked ? '*' : ' ');
    const char* name = nullptr;
    int major = 0;
    int minor = 0;
    if (s_Services.gameVersion != nullptr && s_Services.gameVersion(&name, &major, &minor))
        Overlay_PrintfCentred(kBoxGameY, width, kColourWhite, "Game : %s v%d.%d", name != nullptr ? name : "", major,
                              minor);
    Overlay_Print(kColourWhite, kCloseText, static_cast<float>(width - kCloseOffsetX), kCloseY);
    // The switch labels appear only once the second click sequence has been completed, matching
    // the flag test in Overlay_HandleClick.
    if ((g_DebugOverlayFlags & kOverlayFlagSwitches) == 0)
        return;
    Overlay_Print(kColourWhite, (g_DebugOverlayFlags & kOverlayFlagFps) != 0 ? "FPS : ON" : "FPS : OFF", kSwitchX,
                  kFpsSwitchY);
    Overlay_Print(kColourWhite, (g_DebugOverlayFlags & kOverlayFlagAudio) != 0 ? "AUDIO : ON" : "AUDIO : OFF",
                  kSwitchX, kAudioSwitchY);
}

// One click against a sequence; true when it completes the sequence.
template <size_t N> bool MatchClick(const std::array<ClickCell, N>& sequence, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    // Scales the position to a cell: x = 600 on a width of 640 gives 9.375, hence column 9.
    const int column = static_cast<int>(static_cast<float>(x) / static_cast<float>(width) * kClickGrid);
    const int row = static_cast<int>(static_cast<float>(y) / static_cast<float>(height) * kClickGrid);
    // The conversion to int cuts toward zero, so a slightly negative x would pass as column 0;
    // that is why x and y are tested themselves. A click outside the grid is ignored and leaves
    // the progress as it was.
    if (x < 0 || y < 0 || column >= kClickGrid || row >= kClickGrid)
        return false;
    // The remainder keeps the lookup inside the array, since the shared counter can reach 7 in the
    // eight-click sequence while the other has just seven entries.
    const ClickCell& expected = sequence[static_cast<size_t>(s_Overlay.clickCount) % N];
    if (std::abs(column - expected.column) > expected.tolerance || std::abs(row - expected.row) > expected.tolerance)
    {
        // A wrong click starts the sequence over and is not itself tried as a first click.
        s_Overlay.clickCount = 0;
        return false;
    }
    if (++s_Overlay.clickCount < static_cast<int>(N))
        return false;
    s_Overlay.clickCount = 0;
    return true;
}

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The pointer in click space: the room's (or view 0's port) size over the
// window's size; the window's own size when there is no room.
void HandleFrameClicks()
{
    if (IO_MouseButtonReleased(kMouseButtonLeft, kMouseDevice) == 0)
        return;
    const int windowWidth = Window_GetWidth();
    const int windowHeight = Window_GetHeight();
    int spaceWidth = windowWidth;
    int spaceHeight = windowHeight;
    // The callback may have changed the sizes before returning false, so they are set back to the
    // window's.
    if (s_Services.clickSpaceSize != nullptr && !s_Services.clickSpaceSize(&spaceWidth, &spaceHeight))
    {
        spaceWidth = windowWidth;
        spaceHeight = windowHeight;
    }
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    // The product is formed in 64 bits so that it cannot overflow. At x = 480 in a window 960 wide
    // with a space of 640, the result is 320.
    const int x = static_cast<int>(static_cast<int64_t>(IO_GetMouseX(kMouseDevice)) * spaceWidth / windowWidth);
    const int y = static_cast<int>(static_cast<int64_t>(IO_GetMouseY(kMouseDevice)) * spaceHeight / windowHeight);
    Overlay_HandleClick(x, y, TargetWidth(), TargetHeight());
}

} // namespace

const OverlayGlyph& Overlay_GetGlyph(uint8_t c)
{
    return kGlyphs[c];
}

DebugOverlayServices& DebugOverlay_Services()
{
    return s_Services;
}

// ---- Timing bars ---------------------------------------------------------------------

void Overlay_TimingReset()
{
    s_Overlay.openDepth = 0;
    // Must be set before the Overlay_TimingBegin call below, which calls back into this function
    // while the flag is false and would recurse without end.
    s_Overlay.timingStarted = true;
    s_Overlay.frameStart = Timing_Time();
    s_Overlay.barCount = 0;
    // The counters restart with the frame, so the figures on the fps line cover one frame.
    g_TextureBindCount = 0;
    g_VertexBatchFlushCount = 0;
    g_GfxDrawCallCount = 0;
    Overlay_TimingBegin(kOverlayTotalBarColour, kOverlayTotalBarName);
}

void Overlay_TimingBegin(uint32_t colour, const char* name)
{
    if (!s_Overlay.timingStarted)
        Overlay_TimingReset();
    if (s_Overlay.barCount >= kOverlayMaxBars)
        return;
    OverlayBar& bar = s_Overlay.bars[static_cast<size_t>(s_Overlay.barCount++)];
    bar = OverlayBar{Timing_Time(), 0, colour, name};
    // An end equal to the start marks a bar that has not been closed; Overlay_FrameEnd relies on
    // this for bar 0.
    bar.end = bar.start;
    s_Overlay.open[static_cast<size_t>(s_Overlay.openDepth++)] = &bar;
}

void Overlay_TimingEnd()
{
    if (s_Overlay.openDepth <= 0)
        return;
    // Closes the bar opened last: after beginning A and then B, the first call ends B and the
    // second ends A. With nothing open the call does nothing.
    s_Overlay.open[static_cast<size_t>(--s_Overlay.openDepth)]->end = Timing_Time();
}

int Overlay_GetBarCount()
{
    return s_Overlay.barCount;
}

const OverlayBar* Overlay_GetBar(int index)
{
    if (index < 0 || index >= s_Overlay.barCount)
        return nullptr;
    // Points into storage that the next frame's bars overwrite, so it should not be kept across
    // frames.
    return &s_Overlay.bars[static_cast<size_t>(index)];
}

int Overlay_GetOpenDepth()
{
    return s_Overlay.openDepth;
}

bool Overlay_IsTimingStarted()
{
    return s_Overlay.timingStarted;
}

float Overlay_GetFrameRate()
{
    return s_Overlay.frameRate;
}

// ---- Set-up and frame end --------------------------------------------------------------

void Overlay_Init()
{
    s_Overlay.openDepth = 0;
    s_Overlay.barScale = kOverlayBarScale;
    // Creates the font only when there is none, so calling this again does not replace a live
    // texture.
    if (s_Overlay.font == nullptr)
        s_Overlay.font = EmbeddedImage_CreateTexture(kEmbeddedImageOverlayFont);
    s_Overlay.timingStarted = false;
}

void Overlay_Shutdown()
{
    GPUTexture_Destroy(s_Overlay.font);
    s_Overlay.font = nullptr;
}

void Overlay_FrameEnd()
{
    // Ensures that bar 0 exists even if nothing was timed this frame, as the code below reads it
    // unconditionally.
    if (!s_Overlay.timingStarted)
        Overlay_TimingReset();
    Overlay_TimingEnd();

    // Bar 0 may still be open when phases left bars open: the frame ends now.
    OverlayBar& total = s_Overlay.bars[0];
    if (total.end <= total.start)
        total.end = Timing_Time();
    // At least 1, so the division below is never by zero. A duration of 20000 microseconds gives a
    // rate of 50; it measures the span of the total bar, not the time from one frame end to the
    // next.
    const int64_t duration = std::max<int64_t>(total.end - total.start, 1);
    s_Overlay.frameRate = static_cast<float>(kMicrosecondsPerSecond) / static_cast<float>(duration);
    s_Overlay.openDepth = 0;
    if (s_Services.clearRoomDrawTime != nullptr)
        s_Services.clearRoomDrawTime();

    // Runs before the drawing, so a panel switched by this click already shows or disappears in
    // the same frame.
    HandleFrameClicks();

    Overlay_Begin2D();
    if ((g_DebugOverlayFlags & kOverlayFlagFps) != 0)
    {
        if (s_Services.remoteDebuggerActive == nullptr || !s_Services.remoteDebuggerActive())
            DrawBars();
        Overlay_PrintOutlined(0, 0, kColourOutline, kColourWhite, "%dfps\t\t(%d)(%d)",
                              static_cast<int>(s_Overlay.frameRate), g_TextureBindCount, g_VertexBatchFlushCount);
    }
    if ((g_DebugOverlayFlags & kOverlayFlagInfoBox) != 0)
        DrawInfoBox();
    if ((g_DebugOverlayFlags & kOverlayFlagAudio) != 0 && s_Services.drawAudioPanel != nullptr)
        s_Services.drawAudioPanel();
    if ((g_DebugOverlayFlags & kOverlayFlagSyncGroup) != 0 && s_Services.drawSyncGroupPanel != nullptr)
        s_Services.drawSyncGroupPanel();
    Overlay_End2D();
    // Makes the next Overlay_TimingBegin open a new frame. It comes after the drawing so that a
    // bar begun while the overlay draws would not reset the counters.
    s_Overlay.timingStarted = false;
}

// ---- Drawing ---------------------------------------------------------------------------

void Overlay_Begin2D()
{
    RenderState_Push();
    s_Saved2D.depthTest = RenderState_Get(kRSZTestEnable);
    s_Saved2D.cullMode = RenderState_Get(kRSCullMode);
    s_Saved2D.lighting = RenderState_Get(kRSLighting);
    s_Saved2D.fog = RenderState_Get(kRSFogEnable);
    Gfx_GetMatrix(kMatrixProjection, &s_Saved2D.projection);
    Gfx_GetMatrix(kMatrixView, &s_Saved2D.view);
    s_Saved2D.projection2D = Gfx_IsProjection2D();

    const int width = Window_GetWidth();
    const int height = Window_GetHeight();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    Matrix view;
    Matrix_BuildIdentity(&view);
    if (width > 0 && height > 0)
    {
        // Moves the origin to the top left corner: for a window 640 by 480 the shift is about -320
        // and -240, and the negative height given to the projection makes y grow downward. The
        // size check keeps 1 / w and 1 / h from dividing by zero.
        view.m[12] = -static_cast<float>(width / 2) - 1.0f / w;
        view.m[13] = -static_cast<float>(height / 2) + 1.0f / h;
    }
    view.m[14] = -kView2DEyeZ;
    Matrix projection;
    Matrix_BuildOrtho(&projection, w, -h, kView2DNear, kView2DFar);
    Gfx_SetProjection2D(true);
    Matrix world;
    Matrix_BuildIdentity(&world);
    Gfx_SetMatrix(kMatrixWorld, &world);
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);

    RenderState_Set(kRSCullMode, 0);
    RenderState_Set(kRSZTestEnable, 0);
    RenderState_Set(kRSLighting, 0);
    RenderState_Set(kRSFogEnable, 0);
    RenderState_Set(kRSBlendEnable, 1);
    // Overlay_End2D clears this stage again, so the font does not stay bound for later drawing.
    Gfx_SetTexture(ShaderProgram_GetBaseTextureStage(), s_Overlay.font);
}

void Overlay_End2D()
{
    Gfx_SetTexture(ShaderProgram_GetBaseTextureStage(), nullptr);
    RenderState_Set(kRSCullMode, s_Saved2D.cullMode);
    RenderState_Set(kRSZTestEnable, s_Saved2D.depthTest);
    RenderState_Set(kRSLighting, s_Saved2D.lighting);
    RenderState_Set(kRSFogEnable, s_Saved2D.fog);
    RenderState_Set(kRSBlendEnable, 1);
    Gfx_SetMatrix(kMatrixView, &s_Saved2D.view);
    Gfx_SetMatrix(kMatrixProjection, &s_Saved2D.projection);
    Gfx_SetProjection2D(s_Saved2D.projection2D);
    RenderState_Pop();
}

void Overlay_DrawRect(uint32_t colour, float x, float y, float w, float h)
{
    constexpr int kStripVertices = 4;
    auto* v = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleStrip, nullptr, kVertexStrideTextured, kStripVertices));
    if (v == nullptr)
        return;
    // Strip order is bottom left, top left, bottom right, top right; the two middle vertices form
    // the shared diagonal.
    WriteVertex(v++, x, y + h, kRectDepth, 0, 0, colour);
    WriteVertex(v++, x, y, kRectDepth, 0, 0, colour);
    WriteVertex(v++, x + w, y + h, kRectDepth, 0, 0, colour);
    WriteVertex(v, x + w, y, kRectDepth, 0, 0, colour);
}

int Overlay_Print(uint32_t colour, const char* text, float x, float y)
{
    if (text == nullptr)
        return 0;
    // Fractions are dropped, so 10.9 becomes 10 and glyphs start on whole units.
    const int startX = static_cast<int>(x);
    const int penY = static_cast<int>(y);
    // A reservation holds at most the batch's largest piece.
    constexpr int kGlyphsPerRun = kVertexBatchMaxVertices / kVerticesPerGlyph;
    // Unsigned bytes, because a plain char above 127 could be negative and would index before the
    // glyph table.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    int penX = startX;
    for (size_t length = strlen(text); length > 0;)
    {
        const int run = static_cast<int>(std::min<size_t>(length, kGlyphsPerRun));
        // The pen carries over from run to run, so a split text continues without a gap and tabs
        // still find their stops.
        penX = PrintRun(colour, bytes, run, penX, penY);
        bytes += run;
        length -= static_cast<size_t>(run);
    }
    return penX - startX;
}

void Overlay_Printf(int x, int y, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return;
    char buffer[kOverlayTextBufferSize];
    va_list arguments;
    va_start(arguments, format);
    FormatText(buffer, format, arguments);
    va_end(arguments);
    Overlay_Print(colour, buffer, static_cast<float>(x), static_cast<float>(y));
}

void Overlay_PrintfCentred(int y, int centreWidth, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return;
    char buffer[kOverlayTextBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int length = FormatText(buffer, format, arguments);
    va_end(arguments);
    const int width = Overlay_TextWidth(buffer, length);
    // Centres within 0 to centreWidth, with the added 1 rounding an odd remainder up: 640 and a
    // text of 101 give 270. Text wider than the space starts at a negative x.
    Overlay_Print(colour, buffer, static_cast<float>((centreWidth + 1 - width) / 2), static_cast<float>(y));
}

int Overlay_PrintOutlined(int x, int y, uint32_t outlineColour, uint32_t textColour, const char* format, ...)
{
    if (format == nullptr)
        return 0;
    char buffer[kOverlayTextBufferSize];
    va_list arguments;
    va_start(arguments, format);
    FormatText(buffer, format, arguments);
    va_end(arguments);
    constexpr int kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The four diagonal copies must come before the text, which covers their middle. The 2 added
    // below accounts for one unit of outline on either side.
    for (const auto& offset : kOffsets)
        Overlay_Print(outlineColour, buffer, static_cast<float>(x + offset[0]), static_cast<float>(y + offset[1]));
    return Overlay_Print(textColour, buffer, static_cast<float>(x), static_cast<float>(y)) + 2;
}

int Overlay_TextWidth(const char* text, int limit)
{
    if (text == nullptr)
        return 0;
    int width = 0;
    // Stops at the terminator even if the limit is larger, which makes the untruncated length from
    // FormatText usable here.
    for (int i = 0; i < limit && text[i] != '\0'; ++i)
        width += kGlyphs[static_cast<uint8_t>(text[i])].advance;
    return width;
}

float Overlay_LineHeight()
{
    return kOverlayLineHeight;
}

const char* Text_PassThrough(const char* text)
{
    return text;
}

// ---- Click sequences -------------------------------------------------------------------

void Overlay_HandleClick(int x, int y, int width, int height)
{
    if ((g_DebugOverlayFlags & kOverlayFlagInfoBox) == 0)
    {
        if (MatchClick(kOpenSequence, x, y, width, height))
            g_DebugOverlayFlags |= kOverlayFlagInfoBox;
        return;
    }
    // Tested before the switches and the sequence, so CLOSE works in either state of the box. On a
    // width of 640 it covers x from 561 to 623 and y from 81 to 95.
    if (x > width - kCloseSpotLeftOffset && x < width - kCloseSpotRightOffset &&
        InRange(y, kCloseSpotTop, kCloseSpotBottom))
    {
        // Drops the switches too, so a reopened box needs the second sequence again. The fps and
        // audio flags are kept, and those displays stay on with the box closed.
        g_DebugOverlayFlags &= ~(kOverlayFlagInfoBox | kOverlayFlagSwitches);
        return;
    }
    if ((g_DebugOverlayFlags & kOverlayFlagSwitches) != 0)
    {
        if (!InRange(x, kSwitchLeft, kSwitchRight))
            return;
        if (InRange(y, kFpsSwitchTop, kFpsSwitchBottom))
            g_DebugOverlayFlags ^= kOverlayFlagFps;
        else if (InRange(y, kAudioSwitchTop, kAudioSwitchBottom))
            g_DebugOverlayFlags ^= kOverlayFlagAudio;
        return;
    }
    if (MatchClick(kSwitchSequence, x, y, width, height))
        g_DebugOverlayFlags |= kOverlayFlagSwitches;
}

int Overlay_GetClickCount()
{
    return s_Overlay.clickCount;
}
