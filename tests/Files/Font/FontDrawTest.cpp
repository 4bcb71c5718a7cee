// Glyph drawing: the quads each drawing form writes into the shared batch
// (positions with the one-pixel border, texture coordinates inside the atlas
// entry, colours, kerning, pen movement, rotation) and glyphs drawn into a
// real window.
#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Runner.h"
#include "Files/Sprite/Sprite.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsWindow.h"

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 128;
constexpr int kWindowHeight = 96;
constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int kAtlasSize = 8;

uint32_t BackBufferPixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

struct TestGlyph
{
    uint16_t code;
    int16_t x, y, width, height, shift, offset;
    std::vector<FontKerningPair> kerning;
};

// A font whose glyph records live in a buffer of the test, laid out as in
// the game data.
struct TestFont
{
    std::vector<uint8_t> records;
    CFontVL font;

    void Build(const std::vector<TestGlyph>& glyphs)
    {
        std::vector<size_t> at;
        for (const TestGlyph& g : glyphs)
        {
            at.push_back(records.size());
            FontGlyphInfo info = {g.code,   g.x,     g.y,      g.width,
                                  g.height, g.shift, g.offset, static_cast<int16_t>(g.kerning.size())};
            const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
            records.insert(records.end(), bytes, bytes + sizeof(info));
            for (const FontKerningPair& pair : g.kerning)
            {
                const auto* p = reinterpret_cast<const uint8_t*>(&pair);
                records.insert(records.end(), p, p + sizeof(pair));
            }
        }
        font.m_glyphCount = static_cast<int32_t>(glyphs.size());
        auto** pointers = static_cast<const FontGlyphInfo**>(ZK_ALLOC(sizeof(FontGlyphInfo*) * glyphs.size()));
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            pointers[i] = reinterpret_cast<const FontGlyphInfo*>(records.data() + at[i]);
            font.m_height = std::max<int32_t>(font.m_height, glyphs[i].height);
        }
        font.m_ppGlyphs = pointers;
    }
};

struct V
{
    float u, v;
    uint32_t colour;
    float x, y;
};

// 8 x 8 atlas: the 4 x 4 block at (2, 2) red, every other texel green.
std::vector<uint32_t> AtlasPixels()
{
    std::vector<uint32_t> pixels(kAtlasSize * kAtlasSize, kGreen);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            pixels[size_t(y * kAtlasSize + x)] = kRed;
    return pixels;
}

class FontDrawTest : public ::testing::Test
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
        TexturedQuads_SetServices(nullptr);
        g_pFontCornerIdsEnabled = nullptr;
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        const std::vector<uint32_t> pixels = AtlasPixels();
        m_texture = Texture_CreateFromPixels(kAtlasSize, kAtlasSize, reinterpret_cast<const uint8_t*>(pixels.data()),
                                             uint32_t(pixels.size() * 4));
        ASSERT_NE(m_texture, kNoTextureId);
        m_slot = Texture_GetSlot(m_texture);
        m_entry = {};
        m_entry.width = kAtlasSize;
        m_entry.height = kAtlasSize;
        m_entry.drawnWidth = kAtlasSize;
        m_entry.drawnHeight = kAtlasSize;
        m_entry.frameWidth = kAtlasSize;
        m_entry.frameHeight = kAtlasSize;
        m_entry.texturePage = static_cast<int16_t>(m_texture);
        // Room for every vertex a test writes, so that none of them flushes.
        VertexBatch_Flush();
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideTextured, kVertexBatchMaxVertices);
        VertexBatch_Reset();
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        g_pFontCornerIdsEnabled = nullptr;
        Texture_Delete(m_texture);
        Gfx_SetDepth(0);
    }

    static const TexturedVertex* Vertices() { return reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer); }

    // A, B (kerned after A by -2) and the fallback glyph; atlas entry at
    // (4, 2) of the page; x scale 2, y scale 1, ascender offset 3.
    void MakeFont(TestFont* test, bool withFallback = true)
    {
        std::vector<TestGlyph> glyphs = {{'A', 1, 1, 3, 4, 5, 1, {}}, {'B', 2, 0, 2, 5, 4, 0, {{'A', -2}}}};
        if (withFallback)
            glyphs.push_back({kFontFallbackCode, 0, 0, 1, 1, 3, 0, {}});
        test->Build(glyphs);
        m_entry.x = 4;
        m_entry.y = 2;
        test->font.m_pAtlasEntry = &m_entry;
        test->font.m_xScale = 2.0f;
        test->font.m_yScale = 1.0f;
        test->font.m_ascenderOffset = 3;
    }

    float Tw() const { return m_slot->texelWidth; }
    float Th() const { return m_slot->texelHeight; }

    // The six vertices of glyph quad n in the batch.
    void ExpectQuad(int n, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                    const uint32_t (&c)[4])
    {
        ASSERT_GE(g_VertexBatch.vertexCount, (n + 1) * 6);
        const V expected[6] = {{u0, v0, c[0], x0, y0}, {u1, v0, c[1], x1, y0}, {u1, v1, c[2], x1, y1},
                               {u1, v1, c[2], x1, y1}, {u0, v1, c[3], x0, y1}, {u0, v0, c[0], x0, y0}};
        for (int i = 0; i < 6; ++i)
        {
            const TexturedVertex& got = Vertices()[n * 6 + i];
            EXPECT_FLOAT_EQ(got.u, expected[i].u) << "quad " << n << " vertex " << i;
            EXPECT_FLOAT_EQ(got.v, expected[i].v) << "quad " << n << " vertex " << i;
            EXPECT_EQ(got.colour, expected[i].colour) << "quad " << n << " vertex " << i;
            EXPECT_NEAR(got.x, expected[i].x, 1e-3) << "quad " << n << " vertex " << i;
            EXPECT_NEAR(got.y, expected[i].y, 1e-3) << "quad " << n << " vertex " << i;
            EXPECT_EQ(got.z, Gfx_GetDepth()) << "quad " << n << " vertex " << i;
        }
    }
    void ExpectQuad(int n, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t c)
    {
        ExpectQuad(n, x0, y0, x1, y1, u0, v0, u1, v1, {c, c, c, c});
    }

    static inline TestGraphicsWindow* s_window = nullptr;

    int32_t m_texture = kNoTextureId;
    TextureSlot* m_slot = nullptr;
    TexturePageEntry m_entry = {};
};

const uint32_t kTextA[] = {'A', 0};
const uint32_t kTextAB[] = {'A', 'B', 0};

TEST_F(FontDrawTest, AGlyphIsAQuadWithABorderInsideTheAtlasEntry)
{
    TestFont test;
    MakeFont(&test);
    Gfx_SetDepth(0.25f);
    test.font.Draw(kTextA, 0x112233, 10, 20, 1.0f);
    EXPECT_EQ(g_VertexBatch.vertexCount, 6);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleList);
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideTextured);
    EXPECT_EQ(g_VertexBatch.pTexture, m_slot->texture);
    // Pen (10, 17): left 10 + 1 x 2 - 1, right + 2 x (3 + 2); top 16, bottom + 6.
    ExpectQuad(0, 11, 16, 21, 22, 4 * Tw(), 2 * Th(), 9 * Tw(), 8 * Th(), 0xFF112233u);
}

TEST_F(FontDrawTest, PaddingWidensQuadAndTextureRectangle)
{
    TestFont test;
    MakeFont(&test);
    test.font.m_quadPadding = 0.5f;
    test.font.Draw(kTextA, 0x112233, 10, 20, 0.5f);
    ExpectQuad(0, 10.5f, 15.5f, 21.5f, 22.5f, 3.5f * Tw(), 1.5f * Th(), 9.5f * Tw(), 8.5f * Th(), 0x7F112233u);
}

TEST_F(FontDrawTest, KerningMovesTheNextGlyphInDrawingOnly)
{
    TestFont test;
    MakeFont(&test);
    test.font.Draw(kTextAB, 0xFFFFFF, 10, 20, 1.0f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    // B's pen: 10 + 5 x 2 - 2 x 2 = 16; offset 0: left 15.
    ExpectQuad(1, 15, 16, 15 + 2 * 4, 16 + 7, 5 * Tw(), 1 * Th(), 9 * Tw(), 8 * Th(), 0xFFFFFFFFu);
    EXPECT_EQ(test.font.MeasureWidth(kTextAB, 0), 18) << "measuring has no kerning";
}

TEST_F(FontDrawTest, UnknownCharactersDrawTheStandInOrNothing)
{
    const uint32_t text[] = {'A', 'z', 'B', 0};
    TestFont withFallback;
    MakeFont(&withFallback);
    withFallback.font.Draw(text, 0xFFFFFF, 10, 20, 1.0f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 18);
    // The stand-in at pen 20 (cell 0,0 of size 1), then B at 20 + 3 x 2 = 26, not kerned.
    ExpectQuad(1, 19, 16, 19 + 2 * 3, 16 + 3, 3 * Tw(), 1 * Th(), 6 * Tw(), 4 * Th(), 0xFFFFFFFFu);
    EXPECT_NEAR(Vertices()[12].x, 25, 1e-3);
    VertexBatch_Reset();

    TestFont without;
    MakeFont(&without, false);
    without.font.Draw(text, 0xFFFFFF, 10, 20, 1.0f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    // Nothing for z, no advance, and the A-B chain is broken: B at 20.
    EXPECT_NEAR(Vertices()[6].x, 19, 1e-3);
}

TEST_F(FontDrawTest, CornerIdsMarkEachCorner)
{
    TestFont test;
    MakeFont(&test);
    g_pFontCornerIdsEnabled = [] { return true; };
    test.font.Draw(kTextA, 0x030303, 10, 20, 1.0f);
    ExpectQuad(0, 11, 16, 21, 22, 4 * Tw(), 2 * Th(), 9 * Tw(), 8 * Th(),
               {0xFF020302u, 0xFF020303u, 0xFF030302u, 0xFF030303u});
}

TEST_F(FontDrawTest, SpacedTextStartsBelowAndMovesAfterEveryCode)
{
    TestFont test;
    MakeFont(&test, false);
    test.font.m_ascender = 1;
    const uint32_t text[] = {'A', ' ', 'B', 0};
    test.font.DrawSpaced(text, 0xFFFFFF, 10, 20, 1.0f, 1.5f, 4.0f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    // Pen y: 20 + (5 - 3 - 1) x 1 = 21. A at 10; B at 10 + 10 + 1.5 + (1.5 + 4).
    EXPECT_NEAR(Vertices()[0].x, 11, 1e-3);
    EXPECT_NEAR(Vertices()[0].y, 20, 1e-3);
    EXPECT_NEAR(Vertices()[6].x, 27 - 1, 1e-3);
}

TEST_F(FontDrawTest, TransformedTextScalesTheBorderAndRotatesAboutThePen)
{
    TestFont test;
    MakeFont(&test);
    test.font.DrawTransformed(kTextA, 0xFFFFFF, 10, 20, 2.0f, 1.0f, 0.0f, 1.0f);
    // Pen (10, 17): left 10 + (1 - 1) x 2, top 17 - 1, right + 2 x 5, bottom + 6.
    ExpectQuad(0, 10, 16, 20, 22, 4 * Tw(), 2 * Th(), 9 * Tw(), 8 * Th(), 0xFFFFFFFFu);
    VertexBatch_Reset();

    // A quarter turn: an offset (dx, dy) lands at (dy, -dx) from the pen,
    // which itself starts at (10, 20) moved by (0, -3) turned: (7, 20).
    test.font.DrawTransformed(kTextA, 0xFFFFFF, 10, 20, 2.0f, 1.0f, 90.0f, 1.0f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 6);
    EXPECT_NEAR(Vertices()[0].x, 7 + -1, 1e-3); // top-left offset (0, -1)
    EXPECT_NEAR(Vertices()[0].y, 20 - 0, 1e-3);
    EXPECT_NEAR(Vertices()[1].x, 7 + -1, 1e-3); // top-right offset (10, -1)
    EXPECT_NEAR(Vertices()[1].y, 20 - 10, 1e-3);
}

TEST_F(FontDrawTest, TinyAnglesDrawWhereTheUnrotatedTextDraws)
{
    TestFont test;
    MakeFont(&test);
    test.font.DrawTransformed(kTextAB, 0xFFFFFF, 10, 20, 2.0f, 1.0f, 0.0005f, 1.0f);
    std::vector<TexturedVertex> flat(Vertices(), Vertices() + g_VertexBatch.vertexCount);
    VertexBatch_Reset();
    test.font.DrawTransformed(kTextAB, 0xFFFFFF, 10, 20, 2.0f, 1.0f, 0.002f, 1.0f);
    ASSERT_EQ(size_t(g_VertexBatch.vertexCount), flat.size());
    bool moved = false;
    for (size_t i = 0; i < flat.size(); ++i)
    {
        EXPECT_NEAR(Vertices()[i].x, flat[i].x, 1e-3);
        EXPECT_NEAR(Vertices()[i].y, flat[i].y, 1e-3);
        moved = moved || Vertices()[i].y != flat[i].y;
    }
    EXPECT_TRUE(moved) << "0.002 degrees takes the rotated path";
}

TEST_F(FontDrawTest, GradientsSpanTheMeasuredWidth)
{
    TestFont test;
    MakeFont(&test, false);
    test.font.m_xScale = 1.0f;
    // Width 9: A's advance 5 (kerned B starts at 3), B's 4.
    test.font.DrawColour(kTextAB, 0x000000, 0x0000FF, 10, 20, 1.0f, 0x00FF00, 0xFF0000);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    EXPECT_EQ(Vertices()[0].colour, 0xFF000000u) << "top-left: c1";
    EXPECT_EQ(Vertices()[4].colour, 0xFFFF0000u) << "bottom-left: c4";
    EXPECT_EQ(Vertices()[1].colour, 0xFF000000u | uint32_t(std::lround(255.0 * 5 / 9))) << "top-right at 5 / 9";
    // The part (x - 1, y - 1, w + 2, h + 2) of A's cell at (10 + 1 - 1, 17 - 1).
    EXPECT_NEAR(Vertices()[0].x, 10, 1e-3);
    EXPECT_NEAR(Vertices()[0].y, 16, 1e-3);
    EXPECT_FLOAT_EQ(Vertices()[0].u, 4 * Tw());
    EXPECT_NEAR(Vertices()[6].x, 10 + 3 - 1, 1e-3) << "B kerned by -2";
}

// Text of no width (glyphs that do not advance) has no gradient to spread:
// every glyph takes the start colours, c1 along the top and c4 along the
// bottom, wherever the pen stands.
TEST(FontGradientTest, AGradientOfNoWidthGivesTheStartColours)
{
    const FontGradient gradient = {0x000032u, 0x0000C8u, 0xC80000u, 0x00C800u, 0.0f};
    const struct
    {
        float a; // the pen's distance from the start
        float d; // the glyph's advance
    } glyphs[] = {{0, 0}, {3, 2}, {0, 5}};
    for (const auto& glyph : glyphs)
    {
        uint32_t corners[4] = {};
        FontGradient_Colours(gradient, glyph.a, glyph.d, corners);
        EXPECT_EQ(corners[0], gradient.c1) << glyph.a << " " << glyph.d;
        EXPECT_EQ(corners[1], gradient.c1) << glyph.a << " " << glyph.d;
        EXPECT_EQ(corners[2], gradient.c4) << glyph.a << " " << glyph.d;
        EXPECT_EQ(corners[3], gradient.c4) << glyph.a << " " << glyph.d;
    }
}

TEST_F(FontDrawTest, FontsWithoutATextureDrawNothing)
{
    TestFont test;
    MakeFont(&test);
    test.font.m_pAtlasEntry = nullptr;
    test.font.Draw(kTextAB, 0xFFFFFF, 10, 20, 1.0f);
    test.font.DrawColour(kTextAB, 0, 0, 10, 20, 1.0f, 0, 0);
    test.font.DrawTransformed(kTextAB, 0xFFFFFF, 10, 20, 1, 1, 30, 1.0f);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
}

// A font over a one-frame 8 x 8 sprite: glyphs name the frame by their width
// field and go to the sprite renderer.
class FontSpriteDrawTest : public FontDrawTest
{
  protected:
    void SetUp() override
    {
        FontDrawTest::SetUp();
        Sprite_Init();
        m_sprite = Sprite_AddEmpty();
        ASSERT_GE(m_sprite, 0);
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC_ZEROED(sizeof(TexturePageEntry*)));
        sprite->frames[0] = &m_entry;
        sprite->frameCount = 1;
        sprite->width = kAtlasSize;
        sprite->height = kAtlasSize;
        g_SpriteNoCull = 1;
        m_font.Build({{' ', 0, 0, 0, 0, 3, 0, {}}, {'A', 0, 0, 0, 4, 5, 1, {}}, {'B', 0, 0, 0, 4, 4, 0, {{'A', -2}}}});
        m_font.font.m_spriteIndex = m_sprite;
        m_font.font.m_xScale = 2.0f;
        m_font.font.m_yScale = 1.0f;
    }
    void TearDown() override
    {
        g_SpriteNoCull = 0;
        Sprite_Delete(m_sprite);
        Sprite_Init();
        FontDrawTest::TearDown();
    }

    int32_t m_sprite = -1;
    TestFont m_font;
};

TEST_F(FontSpriteDrawTest, GlyphsAreSpriteFramesAndSpacesOnlyAdvance)
{
    const uint32_t text[] = {'A', ' ', 'B', 0};
    m_font.font.Draw(text, 0x00FF00, 10, 20, 0.5f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    // A at 10 + 1 x 2; B after 5 x 2 + 3 x 2, with no kerning.
    EXPECT_NEAR(Vertices()[0].x, 12, 1e-3);
    EXPECT_NEAR(Vertices()[0].y, 20, 1e-3);
    EXPECT_NEAR(Vertices()[1].x, 12 + 2 * kAtlasSize, 1e-3) << "the font's scale";
    EXPECT_EQ(Vertices()[0].colour, 0x7F00FF00u);
    EXPECT_NEAR(Vertices()[6].x, 26, 1e-3);
    VertexBatch_Reset();

    m_font.font.DrawSpaced(text, 0x00FF00, 10, 20, 1.0f, 1.0f, 50.0f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    // Spacing after each found glyph, no space extra; pen y 20 + (4 - 0 - 0).
    EXPECT_NEAR(Vertices()[6].x, 10 + 10 + 1 + 6 + 1, 1e-3);
    EXPECT_NEAR(Vertices()[0].y, 24, 1e-3);
}

TEST_F(FontSpriteDrawTest, TurnedTextPlacesFramesAlongTheLine)
{
    const uint32_t text[] = {'A', 'B', 0};
    m_font.font.DrawTransformed(text, 0xFFFFFF, 10, 20, 2.0f, 1.0f, 90.0f, 1.0f);
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    // A quarter turn: the line runs upwards; B's frame origin lies 10 above A's pen.
    EXPECT_NEAR(Vertices()[0].x, 10, 1e-3);
    EXPECT_NEAR(Vertices()[0].y, 20 - 2, 1e-3);
    EXPECT_NEAR(Vertices()[6].x, 10, 1e-3);
    EXPECT_NEAR(Vertices()[6].y, 20 - 10, 1e-3);
}

TEST_F(FontDrawTest, GlyphsLandOnTheExpectedPixels)
{
    ASSERT_TRUE(Start_Frame());
    Draw_Clear(kBlack);
    TestFont test;
    // One glyph: the red 4 x 4 cell at (2, 2) of the atlas, drawn unscaled.
    test.Build({{'A', 2, 2, 4, 4, 6, 1, {}}});
    m_entry.x = 0;
    m_entry.y = 0;
    test.font.m_pAtlasEntry = &m_entry;
    test.font.Draw(kTextA, 0xFFFFFF, 20, 30, 1.0f);
    VertexBatch_Flush();
    // The quad spans x 20 .. 26 and y 29 .. 35: a green border texel, then the cell.
    EXPECT_EQ(BackBufferPixel(20, 29), kGreen);
    EXPECT_EQ(BackBufferPixel(21, 30), kRed);
    EXPECT_EQ(BackBufferPixel(24, 33), kRed);
    EXPECT_EQ(BackBufferPixel(25, 34), kGreen);
    EXPECT_EQ(BackBufferPixel(19, 31), kBlack);
    EXPECT_EQ(BackBufferPixel(26, 31), kBlack);
    End_Frame(false);
}

} // namespace
