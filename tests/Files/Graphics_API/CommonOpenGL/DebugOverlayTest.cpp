// The debug overlay: text layout in the bitmap font, timing bars, the click
// sequences and the information box's spots, and what the frame end draws,
// also with the figures the runner's wiring gives it: the loaded game's name
// and version, the objects' marker, the room drawing's time counter.
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/EmbeddedImages.h"
#include "Linux/X11DisplayState.h"
#include "support/GLTestContext.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// ---- Text, without GL: vertices are only written into the batch -----------------

class OverlayTextTest : public ::testing::Test
{
  protected:
    void SetUp() override { VertexBatch_Reset(); }
    void TearDown() override { VertexBatch_Reset(); }
    static const TexturedVertex* Vertex(int i)
    {
        return reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer) + i;
    }
};

TEST_F(OverlayTextTest, TabMovesToTheNextMultipleOf64)
{
    struct Case
    {
        float x;
        float glyphX;
        int width;
    };
    const Case cases[] = {{10, 64, 64}, {64, 64, 10}, {0, 0, 10}, {65, 128, 73}};
    for (const Case& c : cases)
    {
        VertexBatch_Reset();
        EXPECT_EQ(Overlay_Print(kWhite, "\tA", c.x, 0), c.width) << c.x;
        ASSERT_EQ(g_VertexBatch.vertexCount, 6);
        EXPECT_FLOAT_EQ(Vertex(0)->x, c.glyphX) << c.x;
    }
}

TEST_F(OverlayTextTest, BlankCharactersAdvanceButGiveTheirVerticesBack)
{
    const char text[] = {'A', ' ', 'B', static_cast<char>(137), static_cast<char>(200), 'C', '\0'};
    EXPECT_EQ(Overlay_Print(kWhite, text, 0, 0), 6 * kOverlayFontGlyphWidth);
    ASSERT_EQ(g_VertexBatch.vertexCount, 18);
    // A at 0, B after the space, C after the two high bytes.
    EXPECT_FLOAT_EQ(Vertex(0)->x, 0);
    EXPECT_FLOAT_EQ(Vertex(6)->x, 2 * kOverlayFontGlyphWidth);
    EXPECT_FLOAT_EQ(Vertex(12)->x, 5 * kOverlayFontGlyphWidth);
}

TEST_F(OverlayTextTest, GlyphQuadUsesTheFontCellAndTruncatedPosition)
{
    Overlay_Print(0xFF00FF00u, "A", 3.7f, 5.9f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 6);
    const OverlayGlyph& g = Overlay_GetGlyph('A');
    EXPECT_EQ(g.x, ('A' % 16) * 16 + kOverlayFontGlyphX);
    EXPECT_EQ(g.y, ('A' / 16) * 16 + kOverlayFontGlyphY);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minU = 1e9f, maxV = -1e9f;
    for (int i = 0; i < 6; ++i)
    {
        const TexturedVertex* v = Vertex(i);
        minX = std::min(minX, v->x);
        maxX = std::max(maxX, v->x);
        minY = std::min(minY, v->y);
        maxY = std::max(maxY, v->y);
        minU = std::min(minU, v->u);
        maxV = std::max(maxV, v->v);
        EXPECT_EQ(v->colour, 0xFF00FF00u);
        EXPECT_FLOAT_EQ(v->z, 0.7f);
    }
    EXPECT_FLOAT_EQ(minX, 3);
    EXPECT_FLOAT_EQ(maxX, 3 + g.advance);
    EXPECT_FLOAT_EQ(minY, 5);
    EXPECT_FLOAT_EQ(maxY, 5 + g.height);
    EXPECT_FLOAT_EQ(minU, g.x / 256.0f);
    EXPECT_FLOAT_EQ(maxV, (g.y + g.height) / 128.0f);
}

TEST_F(OverlayTextTest, WidthsAndOutlines)
{
    EXPECT_EQ(Overlay_TextWidth("abcdef", 3), 3 * kOverlayFontGlyphWidth);
    EXPECT_EQ(Overlay_TextWidth("ab", 10), 2 * kOverlayFontGlyphWidth);
    EXPECT_EQ(Overlay_TextWidth(nullptr, 10), 0);
    EXPECT_EQ(Overlay_PrintOutlined(0, 0, 0xFF000000u, kWhite, nullptr), 0);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    EXPECT_EQ(Overlay_PrintOutlined(5, 5, 0xFF000000u, kWhite, "%d", 42), 2 * kOverlayFontGlyphWidth + 2);
    // The text itself comes last, in its own colour, at (x, y).
    ASSERT_GE(g_VertexBatch.vertexCount, 12);
    const TexturedVertex* last = Vertex(g_VertexBatch.vertexCount - 12);
    EXPECT_FLOAT_EQ(last->x, 5);
    EXPECT_FLOAT_EQ(last->y, 5);
    EXPECT_EQ(last->colour, kWhite);
}

TEST_F(OverlayTextTest, CentredTextStartsAtHalfTheSpareWidth)
{
    Overlay_PrintfCentred(7, 101, kWhite, "%s", "abcd");
    ASSERT_EQ(g_VertexBatch.vertexCount, 24);
    EXPECT_FLOAT_EQ(Vertex(0)->x, (101 + 1 - 4 * kOverlayFontGlyphWidth) / 2);
    EXPECT_FLOAT_EQ(Vertex(0)->y, 7);
}

TEST(OverlayText, PassThroughGivesTheSameText)
{
    const char* text = "message";
    EXPECT_EQ(Text_PassThrough(text), text);
}

// ---- Timing bars --------------------------------------------------------------------

TEST(OverlayTiming, ResetOpensTheTotalBar)
{
    Overlay_TimingReset();
    ASSERT_EQ(Overlay_GetBarCount(), 1);
    EXPECT_STREQ(Overlay_GetBar(0)->name, "Total");
    EXPECT_EQ(Overlay_GetBar(0)->colour, 0xFF000080u);
    EXPECT_EQ(Overlay_GetOpenDepth(), 1);
    EXPECT_TRUE(Overlay_IsTimingStarted());
}

TEST(OverlayTiming, BarsNestAndCloseInnermostFirst)
{
    Overlay_TimingReset();
    Overlay_TimingBegin(0xFF0000FFu, "outer");
    Overlay_TimingBegin(0xFF00FF00u, "inner");
    EXPECT_EQ(Overlay_GetOpenDepth(), 3);
    Overlay_TimingEnd();
    EXPECT_EQ(Overlay_GetOpenDepth(), 2);
    EXPECT_GE(Overlay_GetBar(2)->end, Overlay_GetBar(2)->start);
    Overlay_TimingEnd();
    Overlay_TimingEnd();
    Overlay_TimingEnd(); // nothing open: nothing happens
    EXPECT_EQ(Overlay_GetOpenDepth(), 0);
    EXPECT_EQ(Overlay_GetBarCount(), 3);
}

TEST(OverlayTiming, BarsPastTheLimitAreIgnored)
{
    Overlay_TimingReset();
    for (int i = 1; i < 1030; ++i)
        Overlay_TimingBegin(0xFF0000FFu, "bar");
    EXPECT_EQ(Overlay_GetBarCount(), kOverlayMaxBars);
    EXPECT_EQ(Overlay_GetOpenDepth(), kOverlayMaxBars);
    for (int i = 0; i < 1030; ++i)
        Overlay_TimingEnd();
    EXPECT_EQ(Overlay_GetOpenDepth(), 0);
}

TEST(OverlayTiming, BeginRestartsTimingWhenNotStarted)
{
    Overlay_Init();
    EXPECT_FALSE(Overlay_IsTimingStarted());
    Overlay_TimingBegin(0xFF0000FFu, "first");
    EXPECT_TRUE(Overlay_IsTimingStarted());
    ASSERT_EQ(Overlay_GetBarCount(), 2);
    EXPECT_STREQ(Overlay_GetBar(0)->name, "Total");
    EXPECT_STREQ(Overlay_GetBar(1)->name, "first");
    Overlay_Shutdown();
}

// ---- Click sequences and the box's spots ---------------------------------------------

class OverlayClickTest : public ::testing::Test
{
  protected:
    static constexpr int kW = 400;
    static constexpr int kH = 300;
    void SetUp() override
    {
        g_DebugOverlayFlags = 0;
        // A click outside the grid changes nothing; one in the middle of
        // the screen that is wrong for both sequences starts from 0.
        Overlay_HandleClick(kW / 2 + 5, 1, kW, kH);
    }
    void TearDown() override { g_DebugOverlayFlags = 0; }
    // The centre of grid cell (column, row).
    static void Click(int column, int row)
    {
        Overlay_HandleClick(column * kW / 10 + kW / 20, row * kH / 10 + kH / 20, kW, kH);
    }
};

TEST_F(OverlayClickTest, OpenSequenceShowsTheBoxAndAWrongClickStartsOver)
{
    ASSERT_EQ(Overlay_GetClickCount(), 0);
    Click(0, 0);
    Click(9, 0);
    EXPECT_EQ(Overlay_GetClickCount(), 2);
    Click(5, 5); // wrong
    EXPECT_EQ(Overlay_GetClickCount(), 0);
    const int cells[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {5, 5}, {5, 5}, {5, 5}};
    for (const auto& cell : cells)
    {
        EXPECT_EQ(g_DebugOverlayFlags & kOverlayFlagInfoBox, 0u);
        Click(cell[0], cell[1]);
    }
    EXPECT_NE(g_DebugOverlayFlags & kOverlayFlagInfoBox, 0u);
    EXPECT_EQ(Overlay_GetClickCount(), 0);
}

TEST_F(OverlayClickTest, ClicksOutsideTheGridChangeNothing)
{
    Click(0, 0);
    Overlay_HandleClick(-5, 10, kW, kH);
    Overlay_HandleClick(kW + 1, 10, kW, kH);
    EXPECT_EQ(Overlay_GetClickCount(), 1);
}

TEST_F(OverlayClickTest, SecondSequenceEnablesTheSwitches)
{
    g_DebugOverlayFlags = kOverlayFlagInfoBox;
    const int cells[8][2] = {{0, 2}, {0, 4}, {0, 6}, {0, 8}, {2, 9}, {4, 9}, {6, 9}, {8, 9}};
    for (const auto& cell : cells)
        Click(cell[0], cell[1]);
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayFlagInfoBox | kOverlayFlagSwitches);
}

TEST_F(OverlayClickTest, SwitchesToggleFpsAndAudio)
{
    g_DebugOverlayFlags = kOverlayFlagInfoBox | kOverlayFlagSwitches;
    Overlay_HandleClick(20, 15, kW, kH);
    EXPECT_NE(g_DebugOverlayFlags & kOverlayFlagFps, 0u);
    Overlay_HandleClick(73, 45, kW, kH);
    EXPECT_NE(g_DebugOverlayFlags & kOverlayFlagAudio, 0u);
    Overlay_HandleClick(11, 11, kW, kH);
    EXPECT_EQ(g_DebugOverlayFlags & kOverlayFlagFps, 0u);
    Overlay_HandleClick(74, 15, kW, kH); // right of the switches
    EXPECT_EQ(g_DebugOverlayFlags & kOverlayFlagFps, 0u);
}

TEST_F(OverlayClickTest, CloseSpotHidesTheBoxAndDisablesItsSwitches)
{
    for (const int x : {kW - 79, kW - 17})
    {
        g_DebugOverlayFlags = kOverlayFlagInfoBox | kOverlayFlagSwitches | kOverlayFlagFps;
        Overlay_HandleClick(x, 88, kW, kH);
        EXPECT_EQ(g_DebugOverlayFlags, kOverlayFlagFps) << x;
    }
    // The spot's edges are outside it.
    g_DebugOverlayFlags = kOverlayFlagInfoBox | kOverlayFlagSwitches;
    Overlay_HandleClick(kW - 80, 88, kW, kH);
    Overlay_HandleClick(kW - 50, 96, kW, kH);
    EXPECT_EQ(g_DebugOverlayFlags, kOverlayFlagInfoBox | kOverlayFlagSwitches);
}

// ---- What the frame end draws --------------------------------------------------------

bool s_DebuggerActive = false;
bool DebuggerActive()
{
    return s_DebuggerActive;
}

class OverlayFrameTest : public ::testing::Test
{
  protected:
    // Wide enough for the box's title line (37 glyphs).
    static constexpr int kW = 384;
    static constexpr int kH = 128;
    static void SetUpTestSuite()
    {
        s_gl = new TestGLContext();
        EmbeddedImages_Register(EmbeddedImageBlock_Get());
        s_ok = s_gl->Start(kW, kH) && GR_D3D_Init(nullptr, kW, kH, 0) != 0;
    }
    static void TearDownTestSuite()
    {
        Graphics_Shutdown();
        Gfx_Shutdown();
        delete s_gl;
        s_gl = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ok) << s_gl->Error();
        g_DebugOverlayFlags = 0;
        s_DebuggerActive = false;
        DebugOverlay_Services().remoteDebuggerActive = DebuggerActive;
    }
    void TearDown() override
    {
        g_DebugOverlayFlags = 0;
        DebugOverlay_Services() = {};
    }
    // A frame cleared black whose extra bar spans the whole width.
    static void RunFrame()
    {
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(0xFF000000u);
        Overlay_TimingBegin(0xFF00FF00u, "wide");
        Overlay_TimingEnd();
        auto* bar = const_cast<OverlayBar*>(FindBar("wide"));
        ASSERT_NE(bar, nullptr);
        bar->start = Overlay_GetBar(0)->start;
        bar->end = bar->start + static_cast<int64_t>(kOverlayBarScale);
        End_Frame(false);
    }
    static const OverlayBar* FindBar(const char* name)
    {
        for (int i = 0; i < Overlay_GetBarCount(); ++i)
            if (strcmp(Overlay_GetBar(i)->name, name) == 0)
                return Overlay_GetBar(i);
        return nullptr;
    }
    // The pixels of rows y0 .. y0 + one glyph's height, across the target.
    static std::vector<uint32_t> Band(int y0)
    {
        std::vector<uint32_t> band;
        for (int y = y0; y < y0 + kOverlayFontGlyphHeight; ++y)
            for (int x = 0; x < kW; ++x)
                band.push_back(s_gl->ReadPixel(x, y));
        return band;
    }
    // A frame over black showing only the box's shade and one centred line,
    // drawn straight with the overlay's own text operations.
    static void DrawExpectedLine(int y, const std::string& text)
    {
        g_DebugOverlayFlags = 0;
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(0xFF000000u);
        Overlay_Begin2D();
        Overlay_DrawRect(kBoxShade, 0, 0, kW, kBoxHeight);
        Overlay_PrintfCentred(y, kW, kWhite, "%s", text.c_str());
        Overlay_End2D();
        End_Frame(false);
    }
    // A frame over black with the information box.
    static void DrawInfoBoxFrame()
    {
        g_DebugOverlayFlags = kOverlayFlagInfoBox;
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(0xFF000000u);
        End_Frame(false);
        g_DebugOverlayFlags = 0;
    }
    static bool AnyPixelIs(uint32_t colour, int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (s_gl->ReadPixel(x, y) == colour)
                    return true;
        return false;
    }
    static constexpr uint32_t kBoxShade = 0xC0000000u;
    static constexpr float kBoxHeight = 100.0f;
    static TestGLContext* s_gl;
    static bool s_ok;
};
TestGLContext* OverlayFrameTest::s_gl = nullptr;
bool OverlayFrameTest::s_ok = false;

// The frame end maps the pointer from the window into the space the hook
// gives (the room's, or view 0's port) before it matches the click against
// the opening sequence, whose first cell is the top-left one, give or take
// one cell: a click 15% into the window matches in the window's own space
// but not in one twice as large; one 35% in matches only in one half as
// large.
TEST_F(OverlayFrameTest, ClicksAreMatchedInTheClickSpace)
{
    struct Case
    {
        const char* name;
        bool (*space)(int* width, int* height);
        double fraction;
        int count;
    };
    const Case cases[] = {
        {"no hook: the window", nullptr, 0.15, 1},
        {"no room: the window", [](int*, int*) { return false; }, 0.15, 1},
        {"twice the window", [](int* w, int* h) { return *w = 2 * kW, *h = 2 * kH, true; }, 0.15, 0},
        {"no hook, further in", nullptr, 0.35, 0},
        {"half the window", [](int* w, int* h) { return *w = kW / 2, *h = kH / 2, true; }, 0.35, 1},
    };
    const int savedSize[2] = {g_display.DeviceWidth, g_display.DeviceHeight};
    g_display.DeviceWidth = kW;
    g_display.DeviceHeight = kH;
    for (const Case& c : cases)
    {
        // A click in the centre cell starts the sequence over.
        Overlay_HandleClick(kW / 2, kH / 2, kW, kH);
        ASSERT_EQ(Overlay_GetClickCount(), 0);
        DebugOverlay_Services().clickSpaceSize = c.space;
        g_FrameInput.mouse[0].x = int32_t(c.fraction * kW);
        g_FrameInput.mouse[0].y = int32_t(c.fraction * kH);
        g_FrameInput.mouse[0].released[0] = 1;
        RunFrame();
        g_FrameInput.mouse[0] = {};
        EXPECT_EQ(Overlay_GetClickCount(), c.count) << c.name;
    }
    g_display.DeviceWidth = savedSize[0];
    g_display.DeviceHeight = savedSize[1];
}

// The box's lines as the overlay places them.
constexpr int kTitleY = 40;
constexpr int kGameLineY = 54;
const char* const kTitleStart = "Zekko Games Runner v1.0(999)[r32908]";

// The overlay with the runner's wiring over loaded game data: the header
// names the game "Quest", the options' constants give version 1.2, and one
// object's sprite word carries the marker.
class OverlayWiredTest : public OverlayFrameTest
{
  protected:
    void SetUp() override
    {
        OverlayFrameTest::SetUp();
        Wire_DebugOverlayServices();
    }
    void TearDown() override
    {
        ObjectEventLists_Free();
        Object_FreeAll();
        Options_Free();
        Options_SetDefaults();
        GameHeader_Reset();
        FrameTimer_Init(&g_GameTimer, 0);
        g_GameDataImage = {nullptr, 0};
        OverlayFrameTest::TearDown();
    }
    void LoadGameData()
    {
        CGameDataWriter writer;
        GameDataHeader header;
        header.gameName = std::string("Quest");
        writer.SetHeader(header);
        GameDataOptions options;
        options.constants = {{std::string("VersionMajor"), std::string("1")},
                             {std::string("VersionMinor"), std::string("2")}};
        writer.SetOptions(options);
        GameDataObject marked;
        marked.name = std::string("obj_marked");
        marked.sprite = int32_t(0x80000005u);
        writer.SetObjects({marked});
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        ASSERT_TRUE(GameHeader_LoadGen8(TestGameData_ChunkAt(m_image, writer.ChunkOffset("GEN8"))));
        ASSERT_TRUE(Options_Load(TestGameData_ChunkAt(m_image, writer.ChunkOffset("OPTN"))));
        ASSERT_TRUE(
            Object_LoadLayout(TestGameData_ChunkAt(m_image, writer.ChunkOffset("OBJT")), kGameDataWriterFormatVersion));
    }
    std::vector<uint8_t> m_image;
};

TEST_F(OverlayFrameTest, NothingIsDrawnWithoutFlags)
{
    RunFrame();
    EXPECT_EQ(s_gl->ReadPixel(kW - 5, 15), 0xFF000000u);
    EXPECT_FALSE(AnyPixelIs(kWhite, 0, 0, 60, 16));
    EXPECT_GT(Overlay_GetFrameRate(), 0.0f);
}

TEST_F(OverlayFrameTest, FpsFlagDrawsBarsAndTheFpsLine)
{
    g_DebugOverlayFlags = kOverlayFlagFps;
    RunFrame();
    EXPECT_EQ(s_gl->ReadPixel(kW - 5, 15), 0xFF00FF00u);
    EXPECT_EQ(s_gl->ReadPixel(kW - 5, 25), 0xFF000000u);
    EXPECT_TRUE(AnyPixelIs(kWhite, 0, 0, 60, 16));
}

TEST_F(OverlayFrameTest, AttachedDebuggerLeavesOnlyTheFpsLine)
{
    g_DebugOverlayFlags = kOverlayFlagFps;
    s_DebuggerActive = true;
    RunFrame();
    EXPECT_EQ(s_gl->ReadPixel(kW - 5, 15), 0xFF000000u);
    EXPECT_TRUE(AnyPixelIs(kWhite, 0, 0, 60, 16));
}

TEST_F(OverlayFrameTest, InfoBoxDarkensTheTopAndShowsClose)
{
    g_DebugOverlayFlags = kOverlayFlagInfoBox;
    ASSERT_TRUE(Start_Frame());
    Draw_Clear(0xFFFFFFFFu);
    End_Frame(false);
    // White under black at alpha 192: 63 of 255 left.
    const uint32_t shaded = s_gl->ReadPixel(kW / 2, 5);
    EXPECT_NEAR(static_cast<int>(shaded & 0xFF), 63, 2);
    EXPECT_EQ(s_gl->ReadPixel(kW / 2, 110), kWhite);
    EXPECT_TRUE(AnyPixelIs(kWhite, kW - 80, 80, kW - 30, 95));
}

TEST_F(OverlayFrameTest, LongTextIsReservedInPieces)
{
    VertexBatch_Reset();
    const std::string text(3000, 'x');
    EXPECT_EQ(Overlay_Print(kWhite, text.c_str(), 0, 0), 3000 * kOverlayFontGlyphWidth);
    VertexBatch_Reset();
}

// The box's second line names the loaded game and the version its options
// give; before the header is loaded there is no such line.
TEST_F(OverlayWiredTest, TheInfoBoxShowsTheLoadedGamesNameAndVersion)
{
    DrawInfoBoxFrame();
    EXPECT_FALSE(AnyPixelIs(kWhite, 0, kGameLineY, kW, kGameLineY + kOverlayFontGlyphHeight))
        << "no game line before the header is loaded";

    LoadGameData();
    DrawInfoBoxFrame();
    const std::vector<uint32_t> shown = Band(kGameLineY);
    DrawExpectedLine(kGameLineY, "Game : Quest v1.2");
    const std::vector<uint32_t> expected = Band(kGameLineY);
    EXPECT_NE(std::count(expected.begin(), expected.end(), kWhite), 0);
    EXPECT_TRUE(shown == expected) << "the game line is not \"Game : Quest v1.2\"";
}

// Objects loaded with the marker put an asterisk after the title.
TEST_F(OverlayWiredTest, TheInfoBoxMarksTheTitleAfterMarkedObjects)
{
    LoadGameData();
    ASSERT_TRUE(Object_SpriteMarkerSet());
    DrawInfoBoxFrame();
    const std::vector<uint32_t> shown = Band(kTitleY);
    DrawExpectedLine(kTitleY, std::string(kTitleStart) + "*");
    const std::vector<uint32_t> marked = Band(kTitleY);
    DrawExpectedLine(kTitleY, std::string(kTitleStart) + " ");
    const std::vector<uint32_t> unmarked = Band(kTitleY);
    EXPECT_TRUE(shown == marked) << "the title does not end with the asterisk";
    EXPECT_FALSE(marked == unmarked);
}

// The frame end clears the room drawing's per-frame time counter.
TEST_F(OverlayWiredTest, EveryFrameEndClearsTheRoomsDrawTime)
{
    g_RoomGPUWaitTime = 1234;
    RunFrame();
    EXPECT_EQ(g_RoomGPUWaitTime, 0);
}

} // namespace
