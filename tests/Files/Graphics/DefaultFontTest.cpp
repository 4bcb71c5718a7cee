// Text with no font selected falls back on the built-in glyph image: it
// measures by the image's glyph size, draws visible glyphs where the text is
// placed, and the fallback is remade after the text state shuts down.
#include "Files/Graphics/DefaultFont.h"

#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Wiring.h"
#include "Linux/EmbeddedImages.h"
#include "support/GraphicsWindow.h"

#include <gtest/gtest.h>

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

} // namespace
