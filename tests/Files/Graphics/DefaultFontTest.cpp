// Text with no font selected falls back on a built-in font. With older game
// data that is the built-in glyph image: it measures by the image's glyph
// size, draws visible glyphs where the text is placed, and the fallback is
// remade after the text state shuts down. With newer game data it is the
// font of the runner's built-in description: proportional glyphs, its own
// line height, and a box for characters it lacks.
#include "Files/Graphics/DefaultFont.h"

#include "Files/Font/Font.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Linux/EmbeddedImages.h"
#include "support/GameDataChunkAt.h"
#include "support/GraphicsWindow.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr int kWindowWidth = 128;
constexpr int kWindowHeight = 64;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFu;

struct Box
{
    int left = kWindowWidth, top = kWindowHeight, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

Box LitBox()
{
    Box box;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
            if ((TestGraphicsWindow::BackBufferPixel(x, y) & kWhite) != 0)
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

class DefaultFontTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The runner registers its built-in images at start-up.
        EmbeddedImages_Register(EmbeddedImageBlock_Get());
        s_window = new TestGraphicsWindow();
        s_window->Start(640, 480, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        TPE_ResetTable();
        Wire_TextFontServices();
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        Text_ResetState();
        Draw_ResetState();
        Draw_SetColour(kWhite);
        Text_SetFont(kTextNoFont);
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        End_Frame(false);
        Text_Shutdown();
        Text_SetFontServices(nullptr);
        Texture_DeleteAll();
        TPE_ResetTable();
        // Back to the older format.
        GameHeader_Reset();
    }

    // Reads a header of the newer format (its first pass), then lets the
    // default font be made again for it.
    static void UseNewerFormat()
    {
        GameDataHeader header;
        header.majorVersion = 2;
        CGameDataWriter writer;
        writer.SetHeader(header);
        static std::vector<uint8_t> image;
        image = writer.Build();
        const GameDataImage saved = g_GameDataImage;
        g_GameDataImage = {image.data(), uint32_t(image.size())};
        ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(image, writer.ChunkOffset("GEN8"))));
        g_GameDataImage = saved;
        ASSERT_TRUE(GameData_IsMajorVersion2());
        Text_Shutdown();
        Draw_SetColour(kWhite);
    }

    static inline TestGraphicsWindow* s_window = nullptr;
};

TEST_F(DefaultFontTest, MeasuresByTheBuiltInGlyphSize)
{
    EXPECT_EQ(Text_GetWidth("HH", -1), 2 * kOverlayFontGlyphWidth);
    EXPECT_EQ(Text_GetHeight("H", -1, -1), kOverlayFontGlyphHeight);
    EXPECT_EQ(Text_GetHeight("H\nH", -1, -1), 2 * kOverlayFontGlyphHeight);
    EXPECT_EQ(Text_GetFont(), kTextNoFont);
}

TEST_F(DefaultFontTest, DrawsVisibleGlyphsWhereTheTextIsPlaced)
{
    Text_Draw("H", -1, -1, 40, 20);
    VertexBatch_Flush();
    const Box box = LitBox();
    ASSERT_FALSE(box.Empty()) << "nothing was drawn";
    // The glyph lies within its cell: one texel of border around the
    // 10 x 14 glyph at the pen.
    EXPECT_GE(box.left, 39);
    EXPECT_LE(box.right, 40 + kOverlayFontGlyphWidth);
    EXPECT_GE(box.top, 19);
    EXPECT_LE(box.bottom, 20 + kOverlayFontGlyphHeight);
    // 'H' is two full-height strokes.
    EXPECT_GE(box.bottom - box.top + 1, kOverlayFontGlyphHeight - 2);
}

TEST_F(DefaultFontTest, IsRemadeAfterTheTextStateShutsDown)
{
    const int32_t first = DefaultFont_DebugGlyphTexture();
    ASSERT_NE(first, kNoTextureId);
    EXPECT_EQ(DefaultFont_DebugGlyphTexture(), first) << "made once";
    // The texture table deletes its textures before the text state goes.
    Texture_DeleteAll();
    Text_Shutdown();
    Text_Draw("H", -1, -1, 40, 20);
    VertexBatch_Flush();
    EXPECT_FALSE(LitBox().Empty());
    EXPECT_TRUE(Texture_Exists(DefaultFont_DebugGlyphTexture()));
}

// ---- Newer game data: the built-in font description -------------------------------------

// The description's glyphs are the pixel glyphs at twice their size, trimmed
// to their own columns and two texels apart: 'H' uses all five columns, 'i'
// three; a character the font lacks measures as the box.
TEST_F(DefaultFontTest, NewerDataMeasuresByTheBuiltInDescription)
{
    UseNewerFormat();
    ASSERT_NE(Text_FontInUse(), nullptr);
    EXPECT_STREQ(Text_FontInUse()->GetFontName(), kDefaultFontFamily);
    EXPECT_FLOAT_EQ(Text_FontInUse()->GetSize(), float(kDefaultFontSize));
    const int wide = kPixelGlyphColumns * kDefaultFontScale + kDefaultFontGap;
    const int narrow = 3 * kDefaultFontScale + kDefaultFontGap;
    EXPECT_EQ(Text_GetWidth("HH", -1), 2 * wide);
    EXPECT_EQ(Text_GetWidth("ii", -1), 2 * narrow);
    EXPECT_EQ(Text_GetWidth("i i", -1), 2 * narrow + kDefaultFontSpaceShift);
    EXPECT_EQ(Text_GetWidth("\xC3\xA9", -1), wide) << "U+00E9 is drawn as the box";
    EXPECT_EQ(Text_GetHeight("H", -1, -1), kDefaultFontLineHeight);
    EXPECT_EQ(Text_GetHeight("H\nH", -1, -1), 2 * kDefaultFontLineHeight);
    EXPECT_EQ(Text_GetFont(), kTextNoFont);
}

// Drawn glyphs start at the pen: a trimmed 'i' covers exactly its three
// columns and seven rows at twice their size, where the older data's glyph
// image would start two texels to the right.
TEST_F(DefaultFontTest, NewerDataDrawsTheDescriptionsGlyphsAtThePen)
{
    UseNewerFormat();
    Text_Draw("i", -1, -1, 40, 20);
    VertexBatch_Flush();
    const Box box = LitBox();
    ASSERT_FALSE(box.Empty()) << "nothing was drawn";
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.right, 40 + 3 * kDefaultFontScale - 1);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.bottom, 20 + kPixelGlyphRows * kDefaultFontScale - 1);
}

TEST_F(DefaultFontTest, NewerDataDrawsTheBoxForACharacterTheFontLacks)
{
    UseNewerFormat();
    Text_Draw("\xC3\xA9", -1, -1, 40, 20);
    VertexBatch_Flush();
    const Box box = LitBox();
    ASSERT_FALSE(box.Empty()) << "nothing was drawn";
    EXPECT_EQ((std::vector<int>{box.left, box.top, box.right, box.bottom}),
              (std::vector<int>{40, 20, 40 + kPixelGlyphColumns * kDefaultFontScale - 1,
                                20 + kPixelGlyphRows * kDefaultFontScale - 1}));
    // The box's inside stays dark.
    EXPECT_EQ(TestGraphicsWindow::BackBufferPixel(45, 26) & kWhite, 0u);
}

} // namespace
