// The sprite and text drawing built-ins, called by name through the registry
// on a real window: text placed by alignment, wrapping and separation,
// scaled text, a sprite drawn with colour and alpha, frame choice from the
// instance, the sprite errors, and the value-to-text conversion.
#include "Files/Function/Function_GraphicsText.h"

#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsWindow.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/Graphics/CameraBuiltinsTestSupport.h"
#include "tests/Files/Graphics/TextTestFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRGB = 0xFFFFFFu;

using camerabuiltintest::ErrorOf;
using gamebuiltins::GameCall;

// First and last column (or row) that is not black; -1, -1 when none.
struct Span
{
    int first = -1;
    int last = -1;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& s)
{
    return out << "[" << s.first << ", " << s.last << "]";
}

Span RowSpan(int y)
{
    Span s;
    for (int x = 0; x < kWindowWidth; ++x)
        if ((TestGraphicsWindow::BackBufferPixel(x, y) & kRGB) != 0)
        {
            if (s.first < 0)
                s.first = x;
            s.last = x;
        }
    return s;
}

Span ColumnSpan(int x)
{
    Span s;
    for (int y = 0; y < kWindowHeight; ++y)
        if ((TestGraphicsWindow::BackBufferPixel(x, y) & kRGB) != 0)
        {
            if (s.first < 0)
                s.first = y;
            s.last = y;
        }
    return s;
}

class TextDrawBuiltinsTest : public ::testing::Test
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
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        m_newer = g_fNewerGameData;
        g_fNewerGameData = true;
        TexturedQuads_SetServices(nullptr);
        Sprite_SetServices(nullptr);
        g_SpriteNoCull = 1;
        TPE_ResetTable();
        Sprite_Init();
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
        Builtin_FreeAll();
        GraphicsText_RegisterBuiltins();
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        End_Frame(false);
        Builtin_FreeAll();
        texttestfont::Remove();
        Sprite_Init();
        Texture_Delete(m_texture);
        TPE_ResetTable();
        g_SpriteNoCull = 0;
        g_fNewerGameData = m_newer;
        Text_ResetState();
    }

    // A sprite of `frames` 2 x 2 frames; frame i samples the white block
    // when `white[i]`, else a transparent corner of the atlas.
    int32_t MakeSprite(std::vector<bool> white)
    {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(index);
        const int32_t frames = static_cast<int32_t>(white.size());
        sprite->width = sprite->height = 2;
        sprite->frameCount = frames;
        sprite->cullRadius = 3;
        sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(size_t(frames) * sizeof(void*)));
        for (int32_t i = 0; i < frames; ++i)
        {
            TexturePageEntry& entry = m_entries[size_t(i)];
            entry = {};
            entry.x = entry.y = static_cast<int16_t>(white[size_t(i)] ? 4 : 100);
            entry.width = entry.drawnWidth = entry.frameWidth = 2;
            entry.height = entry.drawnHeight = entry.frameHeight = 2;
            entry.texturePage = static_cast<int16_t>(m_texture);
            sprite->frames[i] = &entry;
        }
        return index;
    }

    static void Redraw() { Draw_Clear(kBlack); }
    static void Flush() { VertexBatch_Flush(); }

    static inline TestGraphicsWindow* s_window = nullptr;
    int32_t m_texture = kNoTextureId;
    TexturePageEntry m_entries[4] = {};
    bool m_newer = false;
};

// The test font draws every glyph 4 wide and 8 high with its border and
// half-texel padding, so text of width w whose first pen position is
// (sx, sy) covers columns sx - 2 .. sx + w and rows sy - 1 .. sy + 9 (one
// line).
struct AlignCase
{
    int32_t hAlign;
    int32_t vAlign;
    const char* text;
    float x, y;
    int32_t separation, wrap;
    Span columns; // at row `probeRow`
    int probeRow;
    Span rows; // at column `probeColumn`
    int probeColumn;
};

TEST_F(TextDrawBuiltinsTest, TextIsPlacedByAlignmentWrapAndSeparation)
{
    const AlignCase cases[] = {
        {0, 0, "MM", 20, 30, -1, -1, {18, 28}, 34, {29, 39}, 22},
        // Centre: -(12 / 2); middle: up by 8 x 1 / 2.
        {1, 1, "MMM", 100, 50, -1, -1, {92, 106}, 50, {45, 55}, 100},
        {2, 2, "MM", 200, 100, -1, -1, {190, 200}, 96, {91, 101}, 196},
        // Odd width 5 moves left by the truncated half, 2.
        {1, 0, "W", 50, 120, -1, -1, {46, 53}, 124, {119, 129}, 50},
        // Wrapped into two lines 12 apart, moved up by 12 x 2 / 2.
        {0, 1, "MM MM", 150, 20, 12, 12, {148, 158}, 12, {7, 29}, 152},
    };
    for (const AlignCase& c : cases)
    {
        Redraw();
        Text_SetHAlign(c.hAlign);
        Text_SetVAlign(c.vAlign);
        GameCall("draw_text_ext", Args{R(c.x), R(c.y), S(c.text), R(c.separation), R(c.wrap)});
        Flush();
        EXPECT_EQ(RowSpan(c.probeRow), c.columns) << c.text << " h" << c.hAlign << " v" << c.vAlign;
        EXPECT_EQ(ColumnSpan(c.probeColumn), c.rows) << c.text << " h" << c.hAlign << " v" << c.vAlign;
    }
}

TEST_F(TextDrawBuiltinsTest, AlignmentBuiltinsSetWhatDrawingUses)
{
    GameCall("draw_set_halign", Args{R(2)});
    GameCall("draw_set_valign", Args{R(1)});
    EXPECT_EQ(camerabuiltintest::CallReal("draw_get_halign"), 2.0);
    EXPECT_EQ(camerabuiltintest::CallReal("draw_get_valign"), 1.0);
    GameCall("draw_text", Args{R(60), R(60), S("MM")});
    Flush();
    EXPECT_EQ(RowSpan(60), (Span{50, 60}));
    GameCall("draw_set_halign", Args{R(7)});
    EXPECT_EQ(camerabuiltintest::CallReal("draw_get_halign"), 0.0);
    GameCall("draw_set_font", Args{R(3)});
    EXPECT_EQ(camerabuiltintest::CallReal("draw_get_font"), -1.0);
}

TEST_F(TextDrawBuiltinsTest, ExtTransformedTextAtScaleTwo)
{
    // Glyphs and borders double; the second line is 2 x 14 further down.
    Text_SetHAlign(kTextAlignCentre);
    GameCall("draw_text_ext_transformed", Args{R(40), R(60), S("MM\nMM"), R(14), R(-1), R(2), R(2), R(0)});
    Flush();
    // -(8 x 2 / 2): the pen starts at 32; 16 wide plus the doubled border
    // and padding on the left.
    EXPECT_EQ(RowSpan(66), (Span{29, 49}));
    EXPECT_EQ(ColumnSpan(36), (Span{58, 106}));
    // The first line ends at row 78, the second starts at 86.
    EXPECT_EQ(RowSpan(82), Span{});
    EXPECT_EQ(RowSpan(94), (Span{29, 49}));
}

TEST_F(TextDrawBuiltinsTest, ColourTextTakesItsCornerColoursAndAlpha)
{
    constexpr int32_t kRed = 0x0000FF;
    GameCall("draw_text_colour", Args{R(20), R(20), S("MM"), R(kRed), R(kRed), R(kRed), R(kRed), R(1)});
    GameCall("draw_text_ext_color", Args{R(20), R(40), S("MM"), R(-1), R(-1), R(kRed), R(kRed), R(kRed), R(kRed),
                                         R(0.5)});
    Flush();
    // Column 21 lies under the first glyph only (the second starts at 22).
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(21, 24) & kRGB, 0x0000FFu);
    const uint32_t half = TestGraphicsWindow::BackBufferPixel(21, 44) & 0xFF;
    EXPECT_NEAR(double(half), 128.0, 2.0);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(21, 44) & 0xFFFF00u, 0u);
}

TEST_F(TextDrawBuiltinsTest, SpriteDrawnWithColourAndAlpha)
{
    const int32_t sprite = MakeSprite({true});
    // Blue at half alpha, scaled to 10 x 10 at (100, 100).
    GameCall("draw_sprite_ext", Args{R(sprite), R(0), R(100), R(100), R(5), R(5), R(0), R(0xFF0000), R(0.5)});
    Flush();
    const uint32_t inside = TestGraphicsWindow::BackBufferPixel(105, 105);
    EXPECT_EQ(inside & 0xFFFFu, 0u);
    EXPECT_NEAR(double((inside >> 16) & 0xFF), 128.0, 2.0);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(111, 105) & kRGB, 0u);
    // Stretched with the drawing alpha from state.
    Draw_SetAlpha(1.0f);
    GameCall("draw_sprite_stretched", Args{R(sprite), R(0), R(10), R(10), R(20), R(4)});
    Flush();
    EXPECT_EQ(RowSpan(12), (Span{10, 29}));
}

TEST_F(TextDrawBuiltinsTest, NegativeFrameTakesTheInstancesWholeImageIndex)
{
    // Only frame 2 is white.
    const int32_t sprite = MakeSprite({false, false, true, false});
    auto* instance = new CInstance(100001, 0, false, 0, 0);
    instance->imageIndex = 2.7f;
    GameCall("draw_sprite", instance, Args{R(sprite), R(-1), R(30), R(30)});
    Flush();
    EXPECT_EQ(RowSpan(30), (Span{30, 31}));
    Redraw();
    instance->imageIndex = 1.7f;
    GameCall("draw_sprite", instance, Args{R(sprite), R(-1), R(30), R(30)});
    Flush();
    EXPECT_EQ(RowSpan(30), Span{});
    // draw_self hands the unrounded index to the renderer, which floors it.
    Redraw();
    instance->spriteIndex = sprite;
    instance->imageIndex = 2.7f;
    instance->x = 50;
    instance->y = 50;
    GameCall("draw_self", instance, Args{});
    Flush();
    EXPECT_EQ(RowSpan(50), (Span{50, 51}));
    EXPECT_EQ(g_pDrawSelfInstance, nullptr);
    delete instance;
}

TEST_F(TextDrawBuiltinsTest, SpriteErrors)
{
    const int32_t sprite = MakeSprite({true});
    Sprite_Get(sprite)->spriteType = kSpriteTypeSkeleton;
    EXPECT_EQ(ErrorOf("draw_sprite", Args{R(99), R(0), R(0), R(0)}), "Trying to draw non-existing sprite.");
    EXPECT_EQ(ErrorOf("draw_sprite_pos", Args{R(99), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(0), R(1)}),
              "Trying to draw non-existing sprite.");
    EXPECT_EQ(ErrorOf("draw_sprite_part", Args{R(sprite), R(0), R(0), R(0), R(1), R(1), R(0), R(0)}),
              "draw_sprite_part: not supported for skeleton based sprites");
    Sprite_Get(sprite)->spriteType = kSpriteTypeVector;
    EXPECT_EQ(ErrorOf("draw_sprite_general", Args{R(sprite), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(1), R(1),
                                                  R(0), R(0), R(0), R(0), R(0), R(1)}),
              "draw_sprite_general: not supported for vector sprites");
    // No current room: the tiled draws do nothing, not even check the sprite.
    EXPECT_EQ(ErrorOf("draw_sprite_tiled", Args{R(99), R(0), R(0), R(0)}), "<no error>");
    // Too few arguments: the missing ones read as undefined and the reader
    // reports them; nothing past the given arguments is read.
    EXPECT_NE(ErrorOf("draw_sprite_ext", Args{R(sprite), R(0)}), "<no error>");
    EXPECT_NE(ErrorOf("draw_text_ext", Args{R(0), R(0)}), "<no error>");
}

TEST_F(TextDrawBuiltinsTest, MeasuringBuiltins)
{
    EXPECT_EQ(camerabuiltintest::CallReal("string_width", Args{S("MM\nMMMM")}), 16.0);
    EXPECT_EQ(camerabuiltintest::CallReal("string_width", Args{R(12)}), 8.0);
    EXPECT_EQ(camerabuiltintest::CallReal("string_width_ext", Args{S("MM MM"), R(-1), R(12)}), 8.0);
    EXPECT_EQ(camerabuiltintest::CallReal("string_height", Args{S("a\nb")}), 16.0);
    EXPECT_EQ(camerabuiltintest::CallReal("string_height_ext", Args{S("MM MM"), R(20), R(12)}), 28.0);
}

TEST_F(TextDrawBuiltinsTest, DirectEntriesOfCompiledCode)
{
    constexpr uint32_t kRed = 0x0000FF;
    constexpr uint32_t kGreen = 0x00FF00;
    // Colour arguments come before the position; the fourth corner last.
    Draw_TextColourDirect("MM", kRed, kRed, kRed, 20, 20, 1.0f, kRed);
    // The transformed colour entry uses its third colour for the fourth corner.
    Draw_TextTransformedColourDirect("MM", kGreen, kGreen, kGreen, 20, 60, 1, 1, 0, 1.0f);
    Draw_SetHAlignDirect(kTextAlignRight);
    Draw_TextDirect("MM", 100, 100);
    Flush();
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(21, 24) & kRGB, kRed);
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(21, 66) & kRGB, kGreen);
    EXPECT_EQ(RowSpan(104), (Span{90, 100}));
    std::string message = "<no error>";
    try
    {
        Draw_SpriteDirect(nullptr, 99, 0, 0, 0);
    }
    catch (const ZkVLSException& e)
    {
        message = e.Message();
    }
    EXPECT_EQ(message.rfind("Unable to render sprite 99", 0), 0u) << message;
    EXPECT_EQ(Colour_FromRGBDirect(1, 2, 3), 0x030201);
    EXPECT_EQ(Colour_GetRedDirect(0x030201), 1);
    EXPECT_EQ(Colour_GetGreenDirect(0x030201), 2);
    EXPECT_EQ(Colour_GetBlueDirect(0x030201), 3);
}

TEST_F(TextDrawBuiltinsTest, ValuesBecomeText)
{
    struct Case
    {
        RValue value;
        const char* text;
    };
    const Case cases[] = {{RValue_MakeReal(12), "12"}, {RValue_MakeReal(1.5), "1.50"}, {RValue_MakeReal(-3), "-3"}};
    for (const Case& c : cases)
    {
        char* text = nullptr;
        Value_ToNewText(&c.value, 4, &text);
        EXPECT_STREQ(text, c.text);
        ZK_FREE(text);
    }
}

} // namespace
