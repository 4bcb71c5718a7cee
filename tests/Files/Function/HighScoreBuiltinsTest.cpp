// The high-score built-ins through the registry: their place in the
// interaction family, the values and names they answer, and the table drawn
// on a real window with the test font.
#include "Files/Function/Function_HighScore.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Run_Score.h"
#include "support/GraphicsWindow.h"
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Graphics/TextTestFont.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 128;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRGB = 0xFFFFFFu;

int32_t IdOf(const char* name)
{
    int32_t id = kFunctionIdNone;
    Function_FindByName(name, &id);
    return id;
}

RValue CallBuiltin(const char* name, Args&& args)
{
    RValue result = RValue_MakeUndefined();
    BuiltinRecord* entry = nullptr;
    EXPECT_TRUE(Builtin_Get(IdOf(name), &entry, nullptr, nullptr)) << name;
    if (entry != nullptr)
        Builtin_Call(entry, result, nullptr, nullptr, args.Count(), args.Data());
    return result;
}

double ValueAt(double position)
{
    const RValue result = CallBuiltin("highscore_value", Args{R(position)});
    EXPECT_EQ(RValue_Kind(&result), kRValueReal);
    return result.val;
}

std::string NameAt(double position)
{
    RValue result = CallBuiltin("highscore_name", Args{R(position)});
    const char* text = RValue_Kind(&result) == kRValueString ? RValue_StringText(&result) : nullptr;
    std::string name = text != nullptr ? text : "(not a string)";
    if (RValue_IsRefKind(RValue_Kind(&result)))
        RValue_DropRef(&result);
    return name;
}

// The interaction family alone in the registry, over a reset table.
class HighScoreBuiltins : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Builtin_FreeAll();
        Interaction_RegisterBuiltins();
        HighScore_Reset();
    }
    void TearDown() override
    {
        HighScore_Load(); // clears the changed flag: nothing is written
        HighScore_Shutdown();
        Builtin_FreeAll();
    }
};

TEST_F(HighScoreBuiltins, RegisterInTheirOrderBeforeTheFileNameDialogs)
{
    const char* inOrder[] = {"highscore_clear", "highscore_add", "highscore_value", "highscore_name",
                             "draw_highscore"};
    for (size_t i = 1; i < std::size(inOrder); ++i)
        EXPECT_EQ(IdOf(inOrder[i]), IdOf(inOrder[i - 1]) + 1) << inOrder[i];
    EXPECT_GT(IdOf("get_open_filename"), IdOf("draw_highscore"));
    EXPECT_NE(IdOf("highscore_clear"), kFunctionIdNone);
}

TEST_F(HighScoreBuiltins, AddQueryAndClear)
{
    EXPECT_EQ(NameAt(1), "<nobody>");
    EXPECT_EQ(ValueAt(1), 0.0);
    CallBuiltin("highscore_add", Args{S("ann"), R(50)});
    CallBuiltin("highscore_add", Args{S("bob"), R(70.9)}); // read as an integer
    EXPECT_EQ(NameAt(1), "bob");
    EXPECT_EQ(ValueAt(1), 70.0);
    EXPECT_EQ(NameAt(2), "ann");
    EXPECT_EQ(ValueAt(2), 50.0);
    for (const double outside : {0.0, 11.0, -3.0})
    {
        EXPECT_EQ(NameAt(outside), "") << outside;
        EXPECT_EQ(ValueAt(outside), 0.0) << outside;
    }
    CallBuiltin("highscore_clear", Args{});
    EXPECT_EQ(NameAt(1), "<nobody>");
    EXPECT_EQ(ValueAt(2), 0.0);
}

// First and last lit column of each run of lit columns in row y.
std::vector<std::pair<int, int>> LitRuns(int y)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < kWindowWidth; ++x)
    {
        if ((TestGraphicsWindow::BackBufferPixel(x, y) & kRGB) == 0)
            continue;
        if (runs.empty() || runs.back().second != x - 1)
            runs.push_back({x, x});
        else
            runs.back().second = x;
    }
    return runs;
}

class HighScoreDrawing : public HighScoreBuiltins
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        HighScoreBuiltins::SetUp();
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        TexturedQuads_SetServices(nullptr);
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        const std::vector<uint32_t> atlas = texttestfont::AtlasPixels();
        m_texture = Texture_CreateFromPixels(texttestfont::kAtlasWidth, texttestfont::kAtlasHeight,
                                             reinterpret_cast<const uint8_t*>(atlas.data()),
                                             uint32_t(atlas.size() * sizeof(uint32_t)));
        ASSERT_NE(m_texture, kNoTextureId);
        texttestfont::TextureId() = m_texture;
        texttestfont::Install();
        Draw_ResetState();
        Draw_SetColour(kRGB);
        Text_SetFont(kTextNoFont);
        Text_SetHAlign(kTextAlignLeft);
        Text_SetVAlign(kTextAlignLeft);
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        End_Frame(false);
        texttestfont::Remove();
        Texture_Delete(m_texture);
        Text_ResetState();
        HighScoreBuiltins::TearDown();
    }

    static inline TestGraphicsWindow* s_window = nullptr;
    int32_t m_texture = kNoTextureId;
};

// The test font's glyphs are 4 wide and 8 high; text of width w whose pen
// starts at (sx, sy) lights columns sx - 2 .. sx + w around row sy + 4. Row
// i holds a name of i + 1 letters and the score (10 - i) x 100, so each
// row's runs show both its place and its height.
TEST_F(HighScoreDrawing, RowsStepDownByATenthAndScoresEndOnTheRightEdge)
{
    for (int i = 0; i < kHighScoreCount; ++i)
        CallBuiltin("highscore_add", Args{S(std::string(size_t(i + 1), 'M').c_str()), R((10 - i) * 100)});
    CallBuiltin("draw_highscore", Args{R(0), R(0), R(200), R(100)});
    VertexBatch_Flush();
    for (int i = 0; i < kHighScoreCount; ++i)
    {
        const int nameWidth = 4 * (i + 1);
        const int scoreWidth = i == 0 ? 16 : 12; // "1000", then three digits
        const std::vector<std::pair<int, int>> expected = {{0, nameWidth}, {200 - scoreWidth - 2, 200}};
        EXPECT_EQ(LitRuns(10 * i + 4), expected) << "row " << i;
    }
    EXPECT_EQ(LitRuns(10 * kHighScoreCount + 4), (std::vector<std::pair<int, int>>{})) << "below the table";
}

} // namespace
