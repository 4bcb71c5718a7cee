// Vector sprites drawn on a real window: placement, colour transforms and
// tints, frame wrapping, clip layers in the stencil buffer, gradient and
// bitmap fills, fringes only with anti-aliasing, and the vertex limit that
// skips a fill but keeps its lines.
#include "Files/Sprite/VectorSprite.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Function/Function_GraphicsDisplay.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "support/CapturingConsole.h"
#include "support/GraphicsWindow.h"
#include "tests/Files/Sprite/VectorTestBodies.h"

namespace
{

constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFu;

uint32_t Pixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

int Channel(uint32_t colour, int index)
{
    return int((colour >> (8 * index)) & 0xFF);
}

// Full channels come out at 253: style and tint multiply as (a x b) >> 8,
// alpha included, and the colour is then blended with that alpha.
::testing::AssertionResult Shows(uint32_t pixel, uint32_t colour)
{
    for (int c = 0; c < 3; c++)
        if (std::abs(Channel(pixel, c) - Channel(colour, c)) > 2)
            return ::testing::AssertionFailure() << std::hex << "pixel 0x" << pixel << " is not 0x" << colour;
    return ::testing::AssertionSuccess();
}

class VectorDrawTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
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
        TestInstallVectorHooks();
        g_DisplaySwitches.swfAA = 0;
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
        m_sprite = new CSprite();
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        End_Frame(false);
        delete m_sprite;
        Sprite_SetServices(nullptr);
        DisplaySwitches_Reset();
    }

    void Load(const GameDataVectorBody& body) { ASSERT_TRUE(TestLoadBody(m_sprite, GameDataEncode_VectorBody(body))); }

    // Draws frame `frame` at (x, y), scale `scale`, and flushes.
    void Draw(int32_t frame, float x, float y, float scale = 1.0f, uint32_t colour = kWhite)
    {
        VectorSprite_Draw(m_sprite, frame, colour, 0, 0, x, y, scale, scale, 0, 1);
        VertexBatch_Flush();
    }

    static inline TestGraphicsWindow* s_window = nullptr;
    CSprite* m_sprite = nullptr;
};

TEST_F(VectorDrawTest, AShapeLandsWhereTheOriginScaleAndPositionPutIt)
{
    Load(TestVectorBody(kRed));
    Draw(0, 50, 40, 2);
    EXPECT_TRUE(Shows(Pixel(51, 41), kRed));
    EXPECT_TRUE(Shows(Pixel(68, 58), kRed));
    EXPECT_EQ(Pixel(72, 45), kBlack);
    EXPECT_EQ(Pixel(48, 45), kBlack);
    // Through the sprite drawing operations and the installed hook, with
    // origin (5, 5): the square's centre on the position.
    m_sprite->xOrigin = 5;
    m_sprite->yOrigin = 5;
    g_SpriteNoCull = 1;
    SpriteDrawSimple(m_sprite, 0, 150, 100);
    VertexBatch_Flush();
    g_SpriteNoCull = 0;
    EXPECT_TRUE(Shows(Pixel(146, 96), kRed));
    EXPECT_TRUE(Shows(Pixel(153, 103), kRed));
    EXPECT_EQ(Pixel(156, 100), kBlack);
}

TEST_F(VectorDrawTest, TheColourTransformScalesAndOffsetsTheTintedColour)
{
    GameDataVectorBody body = TestVectorBody(0xFFFFFFFFu);
    body.frames[0].entries[0].multiply = {128, 256, 256, 256};
    body.frames[0].entries[0].offset = {0, 0, 64, 1};
    Load(body);
    // Tint red 255, green 255, blue 0: red (128 x 254) >> 8, green 254,
    // blue 64 + 0; alpha 1 + 254, so blending keeps the colour.
    Draw(0, 10, 10, 1, 0x00FFFF);
    const uint32_t pixel = Pixel(15, 15);
    EXPECT_EQ(Channel(pixel, 0), 127);
    EXPECT_EQ(Channel(pixel, 1), 254);
    EXPECT_EQ(Channel(pixel, 2), 64);
}

TEST_F(VectorDrawTest, FramesWrapAndMinusOneDrawsTheLast)
{
    const uint32_t colours[4] = {kRed, kGreen, kBlue, 0xFF00FFFFu};
    GameDataVectorBody body = TestVectorBody(kRed);
    body.items.clear();
    body.frames.clear();
    for (int32_t i = 0; i < 4; i++)
    {
        body.items.push_back(TestShape(i, TestSolid(colours[i]), {TestSquare(0, 0, 10)}));
        body.frames.push_back(GameDataVectorFrame{{}, {TestEntry(i, 1)}});
    }
    Load(body);
    Draw(-1, 10, 10);
    Draw(5, 30, 10);
    Draw(-6, 50, 10);
    EXPECT_TRUE(Shows(Pixel(15, 15), 0xFF00FFFFu));
    EXPECT_TRUE(Shows(Pixel(35, 15), kGreen));
    EXPECT_TRUE(Shows(Pixel(55, 15), kBlue));
}

// Item 0 is a 10-pixel clip shape, item 1 a 40-pixel red square, item 2 a
// green square at (20, 20): the clip layer at depth 1 with clip depth 5 masks
// the red square at depth 5 and closes before the green one at depth 6.
TEST_F(VectorDrawTest, AClipLayerMasksTheEntriesUpToItsClipDepth)
{
    GameDataVectorBody body;
    body.bounds = {0, 800, 0, 800};
    body.items = {TestShape(1, TestSolid(kWhite | 0xFF000000u), {TestSquare(0, 0, 10)}),
                  TestShape(2, TestSolid(kRed), {TestSquare(0, 0, 40)}),
                  TestShape(3, TestSolid(kGreen), {TestSquare(20, 20, 20)})};
    body.frames = {GameDataVectorFrame{{}, {TestEntry(0, 1, 5), TestEntry(1, 5), TestEntry(2, 6)}}};
    Load(body);
    Draw(0, 100, 50);
    EXPECT_TRUE(Shows(Pixel(105, 55), kRed)) << "inside the clip shape";
    EXPECT_EQ(Pixel(115, 55), kBlack) << "masked out";
    EXPECT_TRUE(Shows(Pixel(135, 75), kGreen)) << "deeper than the clip depth: not masked";
    EXPECT_EQ(Pixel(112, 75), kBlack);
    // The stencil is back to zero and the test off: a plain draw shows.
    GLubyte stencil = 9;
    glReadPixels(105, kWindowHeight - 1 - 55, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 0);
    Load(TestVectorBody(kBlue));
    Draw(0, 112, 52);
    EXPECT_TRUE(Shows(Pixel(115, 55), kBlue));
}

TEST_F(VectorDrawTest, FringesAreDrawnOnlyWithAntiAliasing)
{
    GameDataVectorBody body = TestVectorBody(kRed);
    GameDataVectorSubshape& s = body.items[0].groups[0].subshapes[0];
    s.fillFringeEdges = {0, 1, 1, 2};
    s.fillFringeOffsets = {0, -1, 0, -1, 1, 1, 0, 1};
    Load(body);
    // The same square, scaled by 4, without and with anti-aliasing.
    VectorSprite_Draw(m_sprite, 0, kWhite, 0, 0, 20, 20, 4, 4, 0, 1);
    g_DisplaySwitches.swfAA = 1;
    VectorSprite_Draw(m_sprite, 0, kWhite, 0, 0, 120, 20, 4, 4, 0, 1);
    VertexBatch_Flush();
    EXPECT_EQ(Pixel(40, 19), kBlack) << "no fringe without anti-aliasing";
    // The top fringe fades from the edge outwards, about one pixel wide.
    const uint32_t above = Pixel(140, 19);
    EXPECT_EQ(Channel(above, 1), 0);
    EXPECT_GT(Channel(above, 0), 0);
    EXPECT_LT(Channel(above, 0), 250);
    EXPECT_EQ(Pixel(140, 17), kBlack);
    EXPECT_TRUE(Shows(Pixel(140, 21), kRed));
}

TEST_F(VectorDrawTest, TooManyVerticesSkipTheFillButNotTheLines)
{
    GameDataVectorBody body = TestVectorBody(kRed);
    GameDataVectorSubshape& s = body.items[0].groups[0].subshapes[0];
    s.vertices.resize(2 * 70000, 0.0f);
    s.lineStyle = 0;
    s.lineVertices = {0, 300, 200, 300, 200, 400, 0, 400}; // 10 x 5 pixels from (0, 15)
    s.lineTriangles = {0, 1, 2, 0, 2, 3};
    Load(body);
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    Draw(0, 10, 10);
    g_pConsole = saved;
    EXPECT_EQ(console.text, "SWF subshape has too many verts!!\n");
    EXPECT_EQ(Pixel(15, 15), kBlack) << "the fill is skipped";
    EXPECT_TRUE(Shows(Pixel(15, 27), kGreen)) << "the lines still draw";
}

TEST_F(VectorDrawTest, GradientAndBitmapFillsSampleTheirTextures)
{
    // A 100-pixel square whose gradient runs from red at the left to blue
    // at the right: shape x 0 .. 2000 onto -16384 .. 16384.
    GameDataVectorFill gradient;
    gradient.kind = 2;
    gradient.matrix = {16.384f, 0, -16384, 0, 0, 0};
    gradient.gradient = {{0, kRed}, {255, kBlue}};
    GameDataVectorBody ramp = TestVectorBody(0);
    ramp.items[0].groups[0].fills = {gradient};
    ramp.items[0].groups[0].subshapes = {TestSquare(0, 0, 100)};
    Load(ramp);
    Draw(0, 0, 0);
    const uint32_t left = Pixel(1, 5);
    const uint32_t middle = Pixel(50, 5);
    const uint32_t right = Pixel(98, 5);
    EXPECT_GT(Channel(left, 0), 240);
    EXPECT_LT(Channel(left, 2), 15);
    EXPECT_NEAR(Channel(middle, 0), 127, 8);
    EXPECT_NEAR(Channel(middle, 2), 127, 8);
    EXPECT_GT(Channel(right, 2), 240);

    // A 2 x 2 bitmap over a 20-pixel square: one texel per 10 pixels.
    const uint32_t pixels[4] = {kRed, kGreen, kBlue, 0xFFFFFFFFu};
    GameDataVectorItem bitmap;
    bitmap.kind = 2;
    bitmap.id = 30;
    bitmap.imageType = kVectorImageRaw;
    bitmap.width = bitmap.height = 2;
    bitmap.image.assign(reinterpret_cast<const uint8_t*>(pixels), reinterpret_cast<const uint8_t*>(pixels) + 16);
    GameDataVectorFill fill;
    fill.kind = 3;
    fill.bitmapId = 30;
    fill.bitmapType = 1;
    fill.matrix = {0.005f, 0, 0, 0, 0.005f, 0};
    GameDataVectorBody textured = TestVectorBody(0);
    textured.items[0].groups[0].fills = {fill};
    textured.items[0].groups[0].subshapes = {TestSquare(0, 0, 20)};
    textured.items.insert(textured.items.begin(), bitmap);
    textured.frames[0].entries[0].item = 1;
    Load(textured);
    Draw(0, 150, 100);
    EXPECT_TRUE(Shows(Pixel(152, 102), kRed));
    EXPECT_TRUE(Shows(Pixel(167, 102), kGreen));
    EXPECT_TRUE(Shows(Pixel(152, 117), kBlue));
}

// From format version 8 a bitmap lies in one of the sprite's texture-page
// entries: a bitmap fill samples that entry's region of the page and none of
// the page around it.
TEST_F(VectorDrawTest, ABitmapOnATexturePageSamplesOnlyItsEntrysRegion)
{
    constexpr uint32_t kOutside = 0xFFFF00FFu;
    uint32_t texels[16];
    for (uint32_t& texel : texels)
        texel = kOutside;
    texels[1 * 4 + 1] = kRed;
    texels[1 * 4 + 2] = kGreen;
    texels[2 * 4 + 1] = kBlue;
    texels[2 * 4 + 2] = 0xFFFFFFFFu;
    const int32_t page = Texture_CreateFromPixels(4, 4, reinterpret_cast<const uint8_t*>(texels), sizeof(texels));
    ASSERT_NE(page, kNoTextureId);
    TexturePageEntry entry{};
    entry.x = 1;
    entry.y = 1;
    entry.width = entry.height = entry.drawnWidth = entry.drawnHeight = entry.frameWidth = entry.frameHeight = 2;
    entry.texturePage = int16_t(page);
    TexturePageEntry* list[1] = {&entry};
    m_sprite->frames = list; // given back before the sprite is freed
    m_sprite->vectorEntryCount = 1;

    GameDataVectorItem bitmap;
    bitmap.kind = 2;
    bitmap.id = 30;
    bitmap.entryIndex = 0;
    GameDataVectorFill fill;
    fill.kind = 3;
    fill.bitmapId = 30;
    fill.bitmapType = 1;
    fill.matrix = {0.005f, 0, 0, 0, 0.005f, 0}; // one texel per 10 pixels
    GameDataVectorBody body = TestVectorBody(0);
    body.version = 8;
    body.items[0].groups[0].fills = {fill};
    body.items[0].groups[0].subshapes = {TestSquare(0, 0, 20)};
    body.items.insert(body.items.begin(), bitmap);
    body.frames[0].entries[0].item = 1;
    Load(body);
    Draw(0, 150, 100);
    // Texel centres, so that filtering cannot mix neighbours in.
    EXPECT_TRUE(Shows(Pixel(155, 105), kRed));
    EXPECT_TRUE(Shows(Pixel(165, 105), kGreen));
    EXPECT_TRUE(Shows(Pixel(155, 115), kBlue));
    EXPECT_TRUE(Shows(Pixel(165, 115), 0xFFFFFFFFu));
    EXPECT_EQ(Pixel(149, 101), kBlack);
    EXPECT_EQ(Pixel(170, 118), kBlack);
    m_sprite->frames = nullptr;
    m_sprite->vectorEntryCount = 0;
    Texture_Delete(page);
}

// With a user shader current, solid fills go out textured with the page of
// the sprite's first entry, every vertex at that entry's top-left corner,
// so that the shader always has a texture to read. (The batch is looked at
// and emptied before anything draws under the stand-in shader.)
TEST_F(VectorDrawTest, UnderAUserShaderSolidFillsCarryTheFirstEntrysPage)
{
    const uint32_t texels[16] = {};
    const int32_t page = Texture_CreateFromPixels(4, 4, reinterpret_cast<const uint8_t*>(texels), sizeof(texels));
    ASSERT_NE(page, kNoTextureId);
    TexturePageEntry entry{};
    entry.x = 2;
    entry.y = 1;
    entry.width = entry.height = entry.frameWidth = entry.frameHeight = 2;
    entry.texturePage = int16_t(page);
    TexturePageEntry* list[1] = {&entry};
    Load(TestVectorBody(kRed));
    m_sprite->frames = list; // given back before the sprite is freed
    m_sprite->vectorEntryCount = 1;
    VertexBatch_Flush();

    Shader standIn{};
    g_ShaderSelection.requested = &standIn;
    VectorSprite_Draw(m_sprite, 0, kWhite, 0, 0, 10, 10, 1, 1, 0, 1);
    g_ShaderSelection.requested = nullptr;
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideTextured);
    EXPECT_EQ(g_VertexBatch.pTexture, Texture_GetObject(page));
    EXPECT_GT(g_VertexBatch.vertexCount, 0);
    if (g_VertexBatch.vertexCount > 0)
    {
        const auto* vertex = reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer);
        EXPECT_FLOAT_EQ(vertex->u, 2.0f * Texture_GetSlot(page)->texelWidth);
        EXPECT_FLOAT_EQ(vertex->v, 1.0f * Texture_GetSlot(page)->texelHeight);
    }
    VertexBatch_Reset();

    VectorSprite_Draw(m_sprite, 0, kWhite, 0, 0, 10, 10, 1, 1, 0, 1);
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideColoured) << "without a shader: untextured";
    VertexBatch_Reset();
    m_sprite->frames = nullptr;
    m_sprite->vectorEntryCount = 0;
    Texture_Delete(page);
}

} // namespace
