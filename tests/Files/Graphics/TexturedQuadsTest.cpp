// Textured quads: the vertices each draw writes into the shared batch
// (positions, texture coordinates, colours, depth), the entry forms' trimmed
// offsets, clipping, tiling and rotation, and quads drawn into a real window
// from a texture page that game data carries as a PNG.
#include "Files/Graphics/TexturedQuads.h"

#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#endif

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Linux/X11Window.h"
#include "support/GameDataChunkAt.h"
#include "support/GraphicsWindow.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;
constexpr float kPi = 3.14159265f;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kBlack = 0xFF000000u;

uint32_t BackBufferPixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

// One expected vertex.
struct V
{
    float u, v;
    uint32_t colour;
    float x, y;
};

// The 2 x 2 page used by the pixel tests: red, green / blue, grey.
const uint32_t kPagePixels[4] = {kRed, kGreen, kBlue, kGrey};

// Started graphics on the game window for the whole suite, in a private X
// server and working directory.
class TexturedQuadsTest : public ::testing::Test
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
        TPE_ResetTable();
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        m_ortho2D = Gfx_IsOrtho2D();
        // A texture whose GPU size is larger than its image: 100 x 50 in 128 x 64.
        m_texture = Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(kPagePixels), 16);
        ASSERT_NE(m_texture, kNoTextureId);
        m_slot = Texture_GetSlot(m_texture);
        m_saved = *m_slot;
        m_slot->width = 100;
        m_slot->height = 50;
        m_slot->texelWidth = 1.0f / 128;
        m_slot->texelHeight = 1.0f / 64;
        m_entry = {};
        m_entry.x = 10;
        m_entry.y = 20;
        m_entry.width = 30;
        m_entry.height = 40;
        m_entry.xOffset = 4;
        m_entry.yOffset = 6;
        m_entry.drawnWidth = 30;
        m_entry.drawnHeight = 40;
        m_entry.frameWidth = 64;
        m_entry.frameHeight = 64;
        m_entry.texturePage = static_cast<int16_t>(m_texture);
        // Room for every vertex a test writes, so that none of them flushes.
        VertexBatch_Flush();
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideTextured, kVertexBatchMaxVertices);
        VertexBatch_Reset();
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        TexturedQuads_SetServices(nullptr);
        if (m_slot != nullptr)
            *m_slot = m_saved;
        Texture_Delete(m_texture);
        TPE_ResetTable();
        Gfx_SetDepth(0);
        Gfx_SetWorldIdentity();
        Gfx_SetOrtho2D(m_ortho2D);
    }

    // The GL view widened to (-100, -100)-(400, 300), the stored view bounds
    // kept: tiles past the bounds stay inside what the matrices show, so none
    // of them is clipped away.
    static void ShowAroundTheViewBounds() { Gfx_SetViewOrtho2D(-100, -100, 500, 400, 0); }

    static const TexturedVertex* Vertices() { return reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer); }

    // The batch holds exactly these vertices of a triangle list on the test texture.
    void ExpectBatch(const std::vector<V>& expected, float z = 0.0f)
    {
        ASSERT_EQ(g_VertexBatch.vertexCount, int(expected.size()));
        EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleList);
        EXPECT_EQ(g_VertexBatch.layout, kVertexStrideTextured);
        EXPECT_EQ(g_VertexBatch.pTexture, m_slot->texture);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const TexturedVertex& got = Vertices()[i];
            EXPECT_FLOAT_EQ(got.u, expected[i].u) << "vertex " << i;
            EXPECT_FLOAT_EQ(got.v, expected[i].v) << "vertex " << i;
            EXPECT_EQ(got.colour, expected[i].colour) << "vertex " << i;
            EXPECT_NEAR(got.x, expected[i].x, 1e-3) << "vertex " << i;
            EXPECT_NEAR(got.y, expected[i].y, 1e-3) << "vertex " << i;
            EXPECT_EQ(got.z, z) << "vertex " << i;
        }
    }

    // The six vertices of an axis-aligned quad.
    static std::vector<V> Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                               const uint32_t (&c)[4])
    {
        return {{u0, v0, c[0], x0, y0}, {u1, v0, c[1], x1, y0}, {u1, v1, c[2], x1, y1},
                {u1, v1, c[2], x1, y1}, {u0, v1, c[3], x0, y1}, {u0, v0, c[0], x0, y0}};
    }
    static std::vector<V> Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                               uint32_t colour)
    {
        return Quad(x0, y0, x1, y1, u0, v0, u1, v1, {colour, colour, colour, colour});
    }

    int32_t m_texture = kNoTextureId;
    TextureSlot* m_slot = nullptr;
    TextureSlot m_saved = {};
    TexturePageEntry m_entry = {};
    bool m_ortho2D = false;

    static inline TestGraphicsWindow* s_window = nullptr;
};

constexpr float kU = 1.0f / 128;
constexpr float kV = 1.0f / 64;

// ---- Vertices ------------------------------------------------------------------------------

TEST_F(TexturedQuadsTest, AnEntryIsDrawnAtItsTrimmedPlaceWithTheDepth)
{
    Gfx_SetDepth(123.0f);
    ASSERT_TRUE(TPE_Draw(&m_entry, 100, 50));
    ExpectBatch(Quad(104, 56, 134, 96, 10 * kU, 20 * kV, 40 * kU, 60 * kV, 0xFFFFFFFFu), 123.0f);
}

TEST_F(TexturedQuadsTest, WholeTexturesUseTheirImageShareOfTheGpuTexture)
{
    ASSERT_TRUE(Texture_Draw(m_texture, 5, 6));
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0x112233, 1, 2, 10, 20, 0.5f));
    std::vector<V> expected = Quad(5, 6, 105, 56, 0, 0, 100 * kU, 50 * kV, 0xFFFFFFFFu);
    const std::vector<V> stretched = Quad(1, 2, 11, 22, 0, 0, 100 * kU, 50 * kV, 0x7F112233u);
    expected.insert(expected.end(), stretched.begin(), stretched.end());
    ExpectBatch(expected);
}

TEST_F(TexturedQuadsTest, FlatColoursTakeTheLowBytesAndAClampedAlpha)
{
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFF445566, 0, 0, 1, 1, 2.0f));
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0x445566, 0, 0, 1, 1, -1.0f));
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    EXPECT_EQ(Vertices()[0].colour, 0xFF445566u);
    EXPECT_EQ(Vertices()[6].colour, 0x00445566u);
    EXPECT_EQ(Quad_AlphaByte(0.5f), 127u);
    EXPECT_EQ(Quad_AlphaByte(NAN), 0u);
}

TEST_F(TexturedQuadsTest, NothingIsDrawnWithoutAValidTextureOrEntry)
{
    TexturePageEntry badPage = m_entry;
    badPage.texturePage = 999;
    EXPECT_FALSE(Texture_Draw(-1, 0, 0));
    EXPECT_FALSE(Texture_DrawExt(12345, 0, 0, 0, 0, 0, 1, 1, 0, 1));
    EXPECT_FALSE(TPE_Draw(nullptr, 0, 0));
    EXPECT_FALSE(TPE_Draw(&badPage, 0, 0));
    EXPECT_FALSE(TPE_DrawExt(&badPage, 0, 0, 0, 0, 0, 1, 1, 0, 1));
    EXPECT_FALSE(TPE_DrawPart(&badPage, 0, 0, 0, 10, 10, 0, 0, 1, 1, 0, 1));
    EXPECT_FALSE(TPE_DrawGeneral(&badPage, 0, 0, 0, 0, 0, 10, 10, 0, 0, 1, 1, 0, 1, 0));
    EXPECT_FALSE(TPE_DrawTiled(&badPage, true, true, 0, 0, 0, 0, 0, 1, 1, 1));
    EXPECT_FALSE(TPE_DrawCorners(nullptr, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
}

TEST_F(TexturedQuadsTest, ExtScalesAboutTheOriginPastTheTrimmedOffset)
{
    ASSERT_TRUE(TPE_DrawExt(&m_entry, 0x0000FF, 10, 20, 100, 100, 2, 0.5f, 0, 1));
    // left = -2 (10 - 4) = -12, top = -0.5 (20 - 6) = -7, size 60 x 20.
    ExpectBatch(Quad(88, 93, 148, 113, 10 * kU, 20 * kV, 40 * kU, 60 * kV, 0xFF0000FFu));
}

TEST_F(TexturedQuadsTest, MappedExtDrawsWriteTheExtCornersThroughTheMap)
{
    // The plain draw, then the same draw mapped: each mapped vertex is the
    // plain one with (x, y) sent through the map, and nothing else changed.
    const struct
    {
        const char* name;
        QuadTransform map;
    } cases[] = {
        {"moved", {1, 0, 0, 1, 7, -3}},
        {"quarter turn and moved", {0, -1, 1, 0, 20, 150}},
        {"scaled and sheared", {2, 0.25f, -0.5f, 1.5f, 3, 4}},
    };
    for (const auto& c : cases)
    {
        for (const bool entry : {true, false})
        {
            VertexBatch_Reset();
            Gfx_SetDepth(5.0f);
            if (entry)
            {
                ASSERT_TRUE(TPE_DrawExt(&m_entry, 0x123456, 10, 20, 40, 30, 1, 1, 0.3f, 0.5f));
                ASSERT_TRUE(TPE_DrawExtMapped(&m_entry, 0x123456, 10, 20, 40, 30, 1, 1, 0.3f, 0.5f, c.map));
            }
            else
            {
                ASSERT_TRUE(Texture_DrawExt(m_texture, 0x123456, 10, 20, 40, 30, 0.5f, 0.5f, 0.3f, 0.5f));
                ASSERT_TRUE(Texture_DrawExtMapped(m_texture, 0x123456, 10, 20, 40, 30, 0.5f, 0.5f, 0.3f, 0.5f, c.map));
            }
            ASSERT_EQ(g_VertexBatch.vertexCount, 2 * kQuadVertices) << c.name;
            for (int i = 0; i < kQuadVertices; ++i)
            {
                const TexturedVertex& plain = Vertices()[i];
                const TexturedVertex& mapped = Vertices()[kQuadVertices + i];
                const std::string where =
                    std::string(c.name) + (entry ? " entry" : " texture") + " vertex " + std::to_string(i);
                EXPECT_EQ(mapped.x, plain.x * c.map.xx + plain.y * c.map.yx + c.map.tx) << where;
                EXPECT_EQ(mapped.y, plain.x * c.map.xy + plain.y * c.map.yy + c.map.ty) << where;
                EXPECT_EQ(mapped.z, plain.z) << where;
                EXPECT_EQ(mapped.u, plain.u) << where;
                EXPECT_EQ(mapped.v, plain.v) << where;
                EXPECT_EQ(mapped.colour, plain.colour) << where;
            }
        }
    }
}

TEST_F(TexturedQuadsTest, RotationTurnsCornersCounterclockwiseAboutTheAnchor)
{
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, 10, 20, 1, 1, kPi / 2, 1));
    ASSERT_EQ(g_VertexBatch.vertexCount, 6);
    // The box (0, 0)-(100, 50) about (10, 20) by 90 degrees: right becomes up.
    const float expected[4][2] = {{10, 20}, {10, -80}, {60, -80}, {60, 20}};
    const int vertexOfCorner[4] = {0, 1, 2, 4};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(Vertices()[vertexOfCorner[c]].x, expected[c][0], 1e-3) << c;
        EXPECT_NEAR(Vertices()[vertexOfCorner[c]].y, expected[c][1], 1e-3) << c;
    }
}

TEST_F(TexturedQuadsTest, TheRotationThresholdDiffersBetweenExtAndGeneral)
{
    const float angle = 0.0005f;
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, 0, 0, 1, 1, angle, 1));
    EXPECT_EQ(Vertices()[1].x, 100.0f);
    EXPECT_EQ(Vertices()[1].y, 0.0f) << "below 0.001 the quad is only moved";
    VertexBatch_Reset();
    ASSERT_TRUE(
        Texture_DrawGeneral(m_texture, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 100, 50, 0, 0, 1, 1, angle, 1, 0xFFFFFF));
    EXPECT_NEAR(Vertices()[1].y, -100 * std::sin(angle), 1e-6) << "above 0.0001 it is turned";
    EXPECT_LT(Vertices()[1].y, 0.0f);
}

TEST_F(TexturedQuadsTest, AnEmptyImageDrawsAsEightByEightAndKeepsThatSize)
{
    m_slot->width = 0;
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1));
    EXPECT_EQ(m_slot->width, 8);
    EXPECT_EQ(m_slot->height, 8);
    EXPECT_EQ(m_slot->texelWidth, 0.125f);
    ExpectBatch(Quad(0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFFu));
}

TEST_F(TexturedQuadsTest, AZeroDrawnSizeBecomesOneInTheEntry)
{
    m_entry.drawnWidth = 0;
    m_entry.drawnHeight = 0;
    EXPECT_FALSE(TPE_DrawPart(&m_entry, 0xFFFFFF, 0, 0, 10, 10, 0, 0, 1, 1, 0, 1)) << "nothing to clip to";
    EXPECT_EQ(m_entry.drawnWidth, 0) << "the part draw does not repair";
    ASSERT_TRUE(TPE_Draw(&m_entry, 0, 0));
    EXPECT_EQ(m_entry.drawnWidth, 1);
    EXPECT_EQ(m_entry.drawnHeight, 1);
    ExpectBatch(Quad(4, 6, 5, 7, 10 * kU, 20 * kV, 40 * kU, 60 * kV, 0xFFFFFFFFu));
}

TEST_F(TexturedQuadsTest, APartBeforeTheStoredRegionIsCutAndMoved)
{
    // left 0 on an entry whose x offset is 4: frame pixel 4 onwards, moved 4 x xs right.
    m_entry.width = 15; // the region is stored at half size: drawn pixels map 2 to 1
    ASSERT_TRUE(TPE_DrawPart(&m_entry, 0xFFFFFF, 0, 6, 10, 8, 100, 50, 2, 3, 0, 1));
    const float u0 = 10 * kU;
    const float u1 = (10 + 6 * 0.5f) * kU;
    const float v0 = 20 * kV;
    const float v1 = (20 + 8) * kV;
    ExpectBatch(Quad(108, 50, 120, 74, u0, v0, u1, v1, 0xFFFFFFFFu));
}

TEST_F(TexturedQuadsTest, APartPastTheStoredRegionIsShortened)
{
    ASSERT_TRUE(TPE_DrawPart(&m_entry, 0xFFFFFF, 24, 36, 50, 50, 0, 0, 1, 1, 0, 1));
    // Inside the region from (20, 30); clipped to (10, 10).
    ExpectBatch(Quad(0, 0, 10, 10, 30 * kU, 50 * kV, 40 * kU, 60 * kV, 0xFFFFFFFFu));
}

TEST_F(TexturedQuadsTest, APartWhollyOutsideTheStoredRegionDrawsNothing)
{
    EXPECT_FALSE(TPE_DrawPart(&m_entry, 0xFFFFFF, 0, 0, 4, 10, 0, 0, 1, 1, 0, 1));  // left of it
    EXPECT_FALSE(TPE_DrawPart(&m_entry, 0xFFFFFF, 40, 0, 8, 10, 0, 0, 1, 1, 0, 1)); // right of it
    EXPECT_FALSE(TPE_DrawPart(&m_entry, 0xFFFFFF, 10, 50, 8, 9, 0, 0, 1, 1, 0, 1)); // below it
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
}

TEST_F(TexturedQuadsTest, ARotatedPartMovesAlongTheRotatedAxes)
{
    ASSERT_TRUE(TPE_DrawPart(&m_entry, 0xFFFFFF, 0, 0, 10, 10, 100, 100, 1, 1, kPi / 2, 1));
    // Cut 4 along x (now pointing up) and 6 along y (now pointing right).
    EXPECT_NEAR(Vertices()[0].x, 106, 1e-3);
    EXPECT_NEAR(Vertices()[0].y, 96, 1e-3);
}

TEST_F(TexturedQuadsTest, GeneralMapsFramePixelsOneToOneAndColoursEachCorner)
{
    m_entry.width = 15; // ignored by the general form's mapping
    ASSERT_TRUE(TPE_DrawGeneral(&m_entry, 0x0000FF, 0x00FF00, 0xFF0000, 6, 6, 100, 3, 0, 0, 1, 1, 0, 0.5f, 0x123456));
    // width min(30, 100) = 30 (the offset inside the region is not taken off).
    const uint32_t colours[4] = {0x7F0000FF, 0x7F00FF00, 0x7FFF0000, 0x7F123456};
    ExpectBatch(Quad(0, 0, 30, 3, 12 * kU, 20 * kV, 42 * kU, 23 * kV, colours));
}

TEST_F(TexturedQuadsTest, GeneralKeepsASizeOfNothing)
{
    ASSERT_TRUE(TPE_DrawGeneral(&m_entry, 0, 0, 0, 0, 0, 2, 5, 0, 0, 1, 1, 0, 1, 0));
    EXPECT_EQ(g_VertexBatch.vertexCount, 6) << "a width of -2 is drawn, not skipped";
}

TEST_F(TexturedQuadsTest, CornerIdsMarkEachCornerOfAGeneralDraw)
{
    TexturedQuadServices services = {};
    services.cornerIdsEnabled = [] { return true; };
    TexturedQuads_SetServices(&services);
    ASSERT_TRUE(TPE_DrawGeneral(&m_entry, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 64, 64, 0, 0, 1, 1, 0, 1, 0xFFFFFF));
    EXPECT_EQ(Vertices()[0].colour, 0xFFFEFFFEu);
    EXPECT_EQ(Vertices()[1].colour, 0xFFFEFFFFu);
    EXPECT_EQ(Vertices()[2].colour, 0xFFFFFFFEu);
    EXPECT_EQ(Vertices()[4].colour, 0xFFFFFFFFu);
}

TEST_F(TexturedQuadsTest, CornerSetsComeFromTheDrawColourModule)
{
    TexturedQuadServices services = {};
    services.drawAlpha = [] { return 0.25f; };
    services.quadColours = [](uint32_t colour, float alpha, uint32_t out[4])
    {
        for (uint32_t i = 0; i < 4; ++i)
            out[i] = colour + i + (Quad_AlphaByte(alpha) << 24);
    };
    TexturedQuads_SetServices(&services);
    ASSERT_TRUE(TPE_Draw(&m_entry, 0, 0));
    ASSERT_TRUE(TPE_DrawCorners(&m_entry, 0x10, 0, 0, 10, 0, 10, 10, 0, 10, 1.0f));
    const uint32_t white[4] = {0x3FFFFFFF, 0x40000000, 0x40000001, 0x40000002};
    const uint32_t tinted[4] = {0xFF000010, 0xFF000011, 0xFF000012, 0xFF000013};
    std::vector<V> expected = Quad(4, 6, 34, 46, 10 * kU, 20 * kV, 40 * kU, 60 * kV, white);
    const std::vector<V> corners = Quad(0, 0, 10, 10, 10 * kU, 20 * kV, 40 * kU, 60 * kV, tinted);
    expected.insert(expected.end(), corners.begin(), corners.end());
    ExpectBatch(expected);
}

TEST_F(TexturedQuadsTest, CornersUVWritesItsArgumentsAsGiven)
{
    ASSERT_TRUE(Texture_DrawCornersUV(m_slot->texture, 1, 2, 3, 0, 0, 10, 1, 11, 12, 2, 9, 0.1f, 0.2f, 0.3f, 0.4f, 4));
    const std::vector<V> expected = {{0.1f, 0.2f, 1, 0, 0},   {0.3f, 0.2f, 2, 10, 1}, {0.3f, 0.4f, 3, 11, 12},
                                     {0.3f, 0.4f, 3, 11, 12}, {0.1f, 0.4f, 4, 2, 9},  {0.1f, 0.2f, 1, 0, 0}};
    ExpectBatch(expected);
}

TEST_F(TexturedQuadsTest, EntryTilesCoverTheViewBoundsWithOneExtraEachSide)
{
    Gfx_SetViewMatrices2D(0, 0, 100, 80, 0); // bounds -0.999 .. 100.999 x -0.999 .. 80.999
    ShowAroundTheViewBounds();
    m_entry.frameWidth = 40;
    m_entry.frameHeight = 50;
    ASSERT_TRUE(TPE_DrawTiled(&m_entry, true, true, 0xFFFFFF, 7, 7, 10, 20, 1, 1, 1));
    // Columns: fmod(10.999, 40) - 0.999 - 40 = -30, int((101.998 + 39) / 40 + 2) = 5.
    // Rows: fmod(20.999, 50) - 0.999 - 50 = -30, int((81.998 + 49) / 50 + 2) = 4.
    ASSERT_EQ(g_VertexBatch.vertexCount, 5 * 4 * 6);
    for (int tile = 0; tile < 20; ++tile)
    {
        const float x = -30 + 40 * (tile % 5) + 4;
        const float y = -30 + 50 * (tile / 5) + 6;
        EXPECT_NEAR(Vertices()[tile * 6].x, x, 1e-3) << tile;
        EXPECT_NEAR(Vertices()[tile * 6].y, y, 1e-3) << tile;
        EXPECT_NEAR(Vertices()[tile * 6 + 2].x, x + 30, 1e-3) << tile;
        EXPECT_NEAR(Vertices()[tile * 6 + 2].y, y + 40, 1e-3) << tile;
    }
}

TEST_F(TexturedQuadsTest, EntryTilingInOneDirectionKeepsThePositionInTheOther)
{
    Gfx_SetViewMatrices2D(0, 0, 100, 80, 0);
    ShowAroundTheViewBounds();
    m_entry.frameWidth = 40;
    ASSERT_TRUE(TPE_DrawTiled(&m_entry, true, false, 0xFFFFFF, 0, 0, 10, 33, 1, 1, 1));
    ASSERT_EQ(g_VertexBatch.vertexCount, 5 * 6);
    EXPECT_NEAR(Vertices()[0].y, 33 + 6, 1e-3);
}

TEST_F(TexturedQuadsTest, EntryTilingOffOrTinyScales)
{
    EXPECT_FALSE(TPE_DrawTiled(&m_entry, true, true, 0xFFFFFF, 0, 0, 0, 0, 0.00005f, 1, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    ASSERT_TRUE(TPE_DrawTiled(&m_entry, false, false, 0xFFFFFF, 10, 20, 100, 100, 2, 0.5f, 1));
    ASSERT_TRUE(TPE_DrawExt(&m_entry, 0xFFFFFF, 10, 20, 100, 100, 2, 0.5f, 0, 1));
    ASSERT_EQ(g_VertexBatch.vertexCount, 12);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Vertices()[i].x, Vertices()[i + 6].x);
        EXPECT_EQ(Vertices()[i].y, Vertices()[i + 6].y);
    }
}

TEST_F(TexturedQuadsTest, ManyEntryTilesNeverSplitATileBetweenReservations)
{
    Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
    ShowAroundTheViewBounds();
    m_entry.frameWidth = 1;
    m_entry.frameHeight = 1;
    // 259 x 163 tiles: many reservations of at most 16384 vertices.
    ASSERT_TRUE(TPE_DrawTiled(&m_entry, true, true, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount % 6, 0);
    const TexturedVertex& last = Vertices()[g_VertexBatch.vertexCount - 6];
    // The last tile is the bottom-right one.
    EXPECT_NEAR(last.x, -1 + 258 + 4, 1e-3);
    EXPECT_NEAR(last.y, -1 + 162 + 6, 1e-3);
}

// ---- Quads clipped away -----------------------------------------------------------------------

// One stretched quad (x, y, width, height) drawn under a set-up, and whether
// it reaches the batch. The window's view is (0, 0)-(256, 160).
struct ClipCase
{
    const char* name;
    float x, y, width, height;
    bool written;
};

TEST_F(TexturedQuadsTest, QuadsWhollyOutsideTheViewAreNotWrittenAndAllOthersAre)
{
    const ClipCase cases[] = {
        {"inside", 10, 10, 20, 20, true},
        {"covering the whole view", -500, -500, 1000, 1000, true},
        {"left of the view", -30, 10, 20, 20, false},
        {"right of the view", 260, 10, 20, 20, false},
        {"above the view", 10, -30, 20, 20, false},
        {"below the view", 10, 165, 20, 20, false},
        {"beyond a corner", -30, -30, 20, 20, false},
        {"straddling the left edge", -10, 10, 20, 20, true},
        {"straddling the right edge", 250, 10, 20, 20, true},
        {"straddling the top edge", 10, -10, 20, 20, true},
        {"straddling the bottom edge", 10, 150, 20, 20, true},
        {"reaching a quarter pixel into the view", -20, 10, 20.25f, 20, true},
        {"ending a quarter pixel before the view", -20, 10, 19.75f, 20, false},
        {"left of the view and below it, far off", -5000, 5000, 32, 32, false},
        {"mirrored into the view (negative width)", 300, 10, -100, 20, true},
        {"mirrored away from it (negative width)", -10, 10, -100, 20, false},
    };
    for (const ClipCase& c : cases)
    {
        VertexBatch_Reset();
        EXPECT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, c.x, c.y, c.width, c.height, 1)) << c.name;
        EXPECT_EQ(g_VertexBatch.vertexCount, c.written ? kQuadVertices : 0) << c.name;
    }
}

TEST_F(TexturedQuadsTest, RotationDecidesWhetherAQuadAnchoredNearTheEdgeIsWritten)
{
    // 40 x 20 (the 100 x 50 image at 0.4) anchored 5 pixels left of the view.
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, -5, 50, 0.4f, 0.4f, 0, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "unrotated it reaches 35 pixels in";
    VertexBatch_Reset();
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, -5, 50, 0.4f, 0.4f, kPi, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "a half turn lays it from -45 to -5";
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, -5, 50, 0.4f, 0.4f, -kPi / 2, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "a clockwise quarter turn lays its 20 pixels from -25 to -5";
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, -5, 50, 0.4f, 0.4f, kPi / 2, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "a counterclockwise one from -5 to 15";
}

TEST_F(TexturedQuadsTest, TheViewAndWorldMatricesMoveWhatIsClippedAway)
{
    Gfx_SetViewMatrices2D(1000, 1000, kWindowWidth, kWindowHeight, 0);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 1010, 1010, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "inside the moved view";
    VertexBatch_Reset();
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 10, 10, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "where the window's view was";

    // A world translation brings (10, 10) back into the moved view.
    Gfx_SetWorldTranslation(1000, 1000, 0);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 10, 10, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices);
    VertexBatch_Reset();
    // Scaled by 10 about the origin, a quad at (-5, ...) lies 50 pixels left.
    Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
    Gfx_SetWorldScaling(10, 10, 1);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, -5, 1, 2, 2, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 25, 1, 2, 2, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "at 250 to 270 it straddles the right edge";
    Gfx_SetWorldIdentity();
}

TEST_F(TexturedQuadsTest, APerspectiveViewClipsByWhatItShowsAndBehindTheEye)
{
    // The perspective 2D view of the window's rectangle shows the same
    // rectangle at depth 0; its eye sits 256 in front of that plane.
    Gfx_SetViewPerspective2D(0, 0, kWindowWidth, kWindowHeight, 0);
    const ClipCase cases[] = {
        {"inside", 10, 10, 20, 20, true},
        {"left of the view", -30, 10, 20, 20, false},
        {"straddling the left edge", -10, 10, 20, 20, true},
        {"below the view", 10, 165, 20, 20, false},
    };
    for (const ClipCase& c : cases)
    {
        VertexBatch_Reset();
        ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, c.x, c.y, c.width, c.height, 1)) << c.name;
        EXPECT_EQ(g_VertexBatch.vertexCount, c.written ? kQuadVertices : 0) << c.name;
    }
    VertexBatch_Reset();
    // Farther from the eye the view takes in more: at depth 256 it spans x
    // -128..384, and the quad left of the view at depth 0 lies inside.
    Gfx_SetDepth(256);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, -30, 70, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices);
    VertexBatch_Reset();
    // Behind the eye nothing shows.
    Gfx_SetDepth(-1000);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 118, 70, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    Gfx_SetDepth(0);
}

TEST_F(TexturedQuadsTest, CornersThatAreNotNumbersAreNeverClippedAway)
{
    const float nan = std::nanf("");
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, nan, 10, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices);
    ASSERT_TRUE(Texture_DrawCornersUV(m_slot->texture, 1, 1, 1, -30, -30, -20, -30, -20, nan, -30, -20, 0, 0, 1, 1, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 2 * kQuadVertices) << "three corners above the view, one not a number";
}

TEST_F(TexturedQuadsTest, ARotatedViewClipsByWhatItShows)
{
    // Turned a quarter about its centre (128, 80), the view shows x 48..208
    // and y -48..208.
    Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 90);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 10, 70, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "inside the unturned view, left of the turned one";
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 118, -40, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "above the unturned view, inside the turned one";
}

TEST_F(TexturedQuadsTest, ASurfaceTargetClipsByItsOwnSize)
{
    const int32_t surface = Surface_Create(64, 32, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 100, 10, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "inside the window, right of the 64 x 32 surface";
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 50, 20, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "across the surface's bottom-right corner";
    ASSERT_TRUE(Surface_ResetTarget());
    VertexBatch_Reset();
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, 100, 10, 20, 20, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "back on the window";
    Surface_Free(surface, true);
}

TEST_F(TexturedQuadsTest, NothingIsClippedAwayWhileAShaderIsSetOrWaitingToBeSet)
{
    // Any program index other than none counts as a script shader here: its
    // vertex stage may put the corners anywhere.
    const int program = g_BuiltinPrograms.textured[0];
    ASSERT_NE(program, kShaderNoProgram);
    ShaderProgram_Request(program);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, -5000, 10, 32, 32, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "waiting to be set";
    VertexBatch_Flush(); // applies it
    ASSERT_EQ(g_ShaderProgramState.current, program);
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, -5000, 10, 32, 32, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices) << "set";
    ShaderProgram_Request(kShaderNoProgram);
    VertexBatch_Flush();
    ASSERT_TRUE(Texture_DrawStretched(m_texture, 0xFFFFFF, -5000, 10, 32, 32, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "reset";
}

TEST_F(TexturedQuadsTest, EntryFormsAndTilesOutsideTheViewAreNotWritten)
{
    ASSERT_TRUE(TPE_Draw(&m_entry, -40, 10));
    ASSERT_TRUE(TPE_DrawExt(&m_entry, 0xFFFFFF, 0, 0, 300, 10, 1, 1, 0, 1));
    ASSERT_TRUE(TPE_DrawCorners(&m_entry, 0xFFFFFF, 0, -50, 10, -50, 10, -40, 0, -40, 1));
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    ASSERT_TRUE(TPE_Draw(&m_entry, -30, 10)); // the region starts 4 pixels right of x
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices);
    VertexBatch_Reset();

    // 40 x 50 frames over bounds of 100 x 80: of the 5 x 4 tiles from
    // (-30, -30) (the regions 30 x 40 at (-26 + 40 i, -24 + 50 j)) only the
    // 4 x 3 reaching into (0, 0)-(100, 80) are written.
    Gfx_SetViewMatrices2D(0, 0, 100, 80, 0);
    m_entry.frameWidth = 40;
    m_entry.frameHeight = 50;
    ASSERT_TRUE(TPE_DrawTiled(&m_entry, true, true, 0xFFFFFF, 7, 7, 10, 20, 1, 1, 1));
    ASSERT_EQ(g_VertexBatch.vertexCount, 4 * 3 * kQuadVertices);
    for (int i = 0; i < 12; ++i)
    {
        const float x = -30 + 40 * (i % 4) + 4;
        const float y = -30 + 50 * (i / 4) + 6;
        EXPECT_NEAR(Vertices()[i * kQuadVertices].x, x, 1e-3) << i;
        EXPECT_NEAR(Vertices()[i * kQuadVertices].y, y, 1e-3) << i;
    }
    VertexBatch_Reset();
    // Texture tiles (fans) likewise: 8 x 8 tiles over bounds reaching 100
    // pixels past the 100 x 80 view along x. Each fan is a batch of its own:
    // every one but the last has been drawn by the next one's reservation.
    const int flushes = g_VertexBatchFlushCount;
    ASSERT_TRUE(Texture_DrawTiled(m_texture, true, false, 0xFFFFFF, 0, 0, 0, 0, 0.08f, 0.16f, 0, 0, 200, 80, 1));
    ASSERT_EQ(g_VertexBatch.vertexCount, kQuadTileFanVertices);
    EXPECT_EQ(g_VertexBatchFlushCount - flushes + 1, 13) << "columns 0 to 96 of 0 to 192";
    EXPECT_NEAR(Vertices()[0].x, 96, 1e-3);
}

// ---- Pixels ---------------------------------------------------------------------------------

class TexturedQuadsPixelTest : public TexturedQuadsTest
{
  protected:
    void SetUp() override
    {
        TexturedQuadsTest::SetUp();
        if (m_slot != nullptr)
            *m_slot = m_saved; // the real 2 x 2 image
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
    }
    void TearDown() override
    {
        End_Frame(false);
        TexturedQuadsTest::TearDown();
    }
};

TEST_F(TexturedQuadsPixelTest, AScaledTextureShowsEachTexelAsABlock)
{
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, 20, 30, 10, 10, 0, 1));
    VertexBatch_Flush();
    EXPECT_EQ(BackBufferPixel(25, 35), kRed);
    EXPECT_EQ(BackBufferPixel(35, 35), kGreen);
    EXPECT_EQ(BackBufferPixel(25, 45), kBlue);
    EXPECT_EQ(BackBufferPixel(35, 45), kGrey);
    EXPECT_EQ(BackBufferPixel(19, 35), kBlack);
    EXPECT_EQ(BackBufferPixel(40, 35), kBlack);
}

TEST_F(TexturedQuadsPixelTest, QuadsAcrossTheEdgesShowTheirVisibleParts)
{
    // 20 x 20 blocks of 10 x 10 texels across the left and right edges, one
    // turned a half turn about an anchor just outside the bottom edge.
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, -10, 30, 10, 10, 0, 1));
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, kWindowWidth - 10, 30, 10, 10, 0, 1));
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, 100, kWindowHeight + 5, 10, 10, kPi, 1));
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, -30, 30, 10, 10, 0, 1)); // wholly outside
    VertexBatch_Flush();
    EXPECT_EQ(BackBufferPixel(5, 35), kGreen);
    EXPECT_EQ(BackBufferPixel(5, 45), kGrey);
    EXPECT_EQ(BackBufferPixel(kWindowWidth - 5, 35), kRed);
    EXPECT_EQ(BackBufferPixel(kWindowWidth - 5, 45), kBlue);
    // Turned a half turn: texel (0, 0) lies up and left of the anchor.
    EXPECT_EQ(BackBufferPixel(95, kWindowHeight - 1), kRed);
    EXPECT_EQ(BackBufferPixel(85, kWindowHeight - 1), kGreen);
    EXPECT_EQ(BackBufferPixel(105, kWindowHeight - 1), kBlack);
}

TEST_F(TexturedQuadsPixelTest, TiledTexturesRepeatOverTheViewUntinted)
{
    // Tint blue-free red 0x0000FF: stays red on the red texel (no byte swap).
    ASSERT_TRUE(
        Texture_DrawTiled(m_texture, true, true, 0x0000FF, 0, 0, 3, 5, 4, 4, 0, 0, kWindowWidth, kWindowHeight, 1));
    VertexBatch_Flush();
    // 8 x 8 tiles from (3, 5) back to (-5, -3): texel (0, 0) of the tile at (3, 5).
    EXPECT_EQ(BackBufferPixel(4, 6), kRed);
    EXPECT_EQ(BackBufferPixel(8, 6), kBlack) << "the green texel tinted red";
    EXPECT_EQ(BackBufferPixel(12, 6), kRed) << "the next tile";
    EXPECT_EQ(BackBufferPixel(0, 2), 0xFF000080u) << "the grey texel of the tile before, tinted";
    EXPECT_EQ(BackBufferPixel(4 + 248, 6 + 152), kRed) << "tiles reach the far corner of the view";
}

// Opaque pictures are drawn with blending off where that gives the same
// pixels; everything else still blends.
constexpr uint32_t kHalfRedTexel = 0x800000FFu; // red at alpha 0x80

uint32_t ChannelDistance(uint32_t a, uint32_t b)
{
    uint32_t largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int x = int((a >> shift) & 0xFF);
        const int y = int((b >> shift) & 0xFF);
        largest = std::max(largest, uint32_t(std::abs(x - y)));
    }
    return largest;
}

TEST_F(TexturedQuadsPixelTest, OnlyTexturesWhoseEveryTexelIsOpaqueAreMarkedOpaqueUntilWrittenTo)
{
    const uint32_t translucent[4] = {kRed, kGreen, kHalfRedTexel, kGrey};
    const int32_t other = Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(translucent), 16);
    ASSERT_NE(other, kNoTextureId);
    ASSERT_TRUE(Texture_DrawExt(m_texture, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1));
    ASSERT_TRUE(Texture_DrawExt(other, 0xFFFFFF, 0, 0, 10, 0, 1, 1, 0, 1));
    VertexBatch_Flush();
    GPUTexture* opaque = Texture_GetObject(m_texture);
    ASSERT_NE(opaque, nullptr);
    EXPECT_NE(opaque->flags & kGPUTextureFlagOpaque, 0u);
    EXPECT_EQ(Texture_GetObject(other)->flags & kGPUTextureFlagOpaque, 0u);

    const uint32_t red = kRed;
    Texture_WritePixels(reinterpret_cast<const uint8_t*>(&red), opaque, 0, 0, 1, 1);
    EXPECT_EQ(opaque->flags & kGPUTextureFlagOpaque, 0u) << "written texels are not known to be opaque";
    Texture_Delete(other);
}

struct BlendCase
{
    const char* name;
    uint32_t destBlend; // render-state value: 6 one minus source alpha, 2 one
    float alpha;        // the draw's alpha
    bool translucentTexel;
    uint32_t expected; // over a grey window
};

TEST_F(TexturedQuadsPixelTest, OpaqueDrawsGiveTheBlendedPixelsAndEverythingElseStillBlends)
{
    const uint32_t translucent[4] = {kHalfRedTexel, kHalfRedTexel, kHalfRedTexel, kHalfRedTexel};
    const int32_t halfRed = Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(translucent), 16);
    ASSERT_NE(halfRed, kNoTextureId);
    const BlendCase cases[] = {
        {"opaque texel, full alpha, normal blending", 6, 1.0f, false, kRed},
        {"opaque texel, half alpha", 6, 0.5f, false, 0xFF4040C0u},
        {"translucent texel, full alpha", 6, 1.0f, true, 0xFF4040C0u},
        {"opaque texel, full alpha, additive blending", 2, 1.0f, false, 0xFF8080FFu},
    };
    for (const BlendCase& c : cases)
    {
        Draw_Clear(kGrey);
        RenderState_Set(kRSDestBlend, c.destBlend);
        RenderState_Set(kRSDestBlendAlpha, c.destBlend);
        // Texel (0, 0) of the picture, 10 x 10 window pixels.
        ASSERT_TRUE(
            Texture_DrawExt(c.translucentTexel ? halfRed : m_texture, 0xFFFFFF, 0, 0, 20, 30, 10, 10, 0, c.alpha));
        VertexBatch_Flush();
        EXPECT_LE(ChannelDistance(BackBufferPixel(25, 35), c.expected), 1u)
            << c.name << ": " << std::hex << BackBufferPixel(25, 35);
        EXPECT_EQ(BackBufferPixel(45, 35), kGrey) << c.name;
    }
    RenderState_Set(kRSDestBlend, 6);
    RenderState_Set(kRSDestBlendAlpha, 6);
    VertexBatch_Flush();
    Texture_Delete(halfRed);
}

// Loads game data whose PNG page (4 x 4: 2 x 2 blocks red, green / blue,
// grey) has one entry "green", the top-right block trimmed out of a 6 x 4
// frame at offset (3, 1); `image` keeps the data the entry lies in.
void LoadGreenEntry(std::vector<uint8_t>* image, TexturePageEntry** entry)
{
    // A 4 x 4 page: four 2 x 2 blocks red, green / blue, grey.
    uint32_t page[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            page[y * 4 + x] = kPagePixels[(y / 2) * 2 + x / 2];
    std::vector<uint8_t> png;
    ASSERT_TRUE(GameDataPng_EncodeWords(page, 4, 4, &png));

    CGameDataWriter writer;
    writer.SetHeader(GameDataHeader());
    writer.AddTexturePage({0, 0, png});
    GameDataTexturePageEntry green; // the top-right block, trimmed out of a 6 x 4 frame
    green.name = "green";
    green.x = 2;
    green.width = 2;
    green.height = 2;
    green.xOffset = 3;
    green.yOffset = 1;
    green.drawnWidth = 2;
    green.drawnHeight = 2;
    green.frameWidth = 6;
    green.frameHeight = 4;
    writer.AddTexturePageEntry(green);
    *image = writer.Build();
    const GameDataChunk tpag = TestGameData_ChunkAt(*image, writer.ChunkOffset("TPAG"));
    const GameDataChunk txtr = TestGameData_ChunkAt(*image, writer.ChunkOffset("TXTR"));
    g_GameDataImage = {image->data(), uint32_t(image->size())};
    Wire_GameDataTextureServices();
    GameData_RememberTexturePageEntries(tpag);
    const bool loaded = GameData_LoadTextures(txtr);
    GameData_SetTextureServices(nullptr);
    ASSERT_TRUE(loaded);
    *entry = reinterpret_cast<TexturePageEntry*>(image->data() + writer.TexturePageEntryOffset("green"));
}

void FreeGreenEntry(TexturePageEntry* entry)
{
    Texture_Delete(entry->texturePage);
    GameData_FreeTextures();
    g_GameDataImage = {nullptr, 0};
}

TEST_F(TexturedQuadsPixelTest, AnEntryFromGameDataWithAPngPageDrawsItsRegion)
{
    std::vector<uint8_t> image;
    TexturePageEntry* entry = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadGreenEntry(&image, &entry));
    const int64_t handle = TPE_HandleOf(entry);
    ASSERT_NE(handle, -1);
    TexturePageEntry* named = TPE_FromHandle(handle);
    ASSERT_EQ(named, entry);
    ASSERT_TRUE(TPE_DrawExt(named, 0xFFFFFF, 0, 0, 100, 40, 10, 10, 0, 1));
    VertexBatch_Flush();
    // Drawn at (100 + 3 x 10, 40 + 1 x 10) = (130, 50), 20 x 20.
    EXPECT_EQ(BackBufferPixel(130, 50), kGreen);
    EXPECT_EQ(BackBufferPixel(149, 69), kGreen);
    EXPECT_EQ(BackBufferPixel(129, 60), kBlack);
    EXPECT_EQ(BackBufferPixel(150, 60), kBlack);
    EXPECT_EQ(BackBufferPixel(140, 49), kBlack);
    EXPECT_EQ(BackBufferPixel(140, 70), kBlack);

    FreeGreenEntry(entry);
}

// The whole path of a frame that draws off screen: an entry of the game data
// drawn into a surface, and the surface drawn into the window.
TEST_F(TexturedQuadsPixelTest, AnEntryDrawnIntoASurfaceShowsWhereTheSurfaceIsDrawn)
{
    std::vector<uint8_t> image;
    TexturePageEntry* entry = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadGreenEntry(&image, &entry));
    const int32_t surface = Surface_Create(64, 32, -1);
    ASSERT_GE(surface, 0);

    ASSERT_TRUE(Surface_SetTarget(0, surface));
    // Into the surface at 4 x scale: the frame offset (3, 1) puts the block at
    // (12, 4), 8 x 8.
    ASSERT_TRUE(TPE_DrawExt(entry, 0xFFFFFF, 0, 0, 0, 0, 4, 4, 0, 1));
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(BackBufferPixel(112, 44), kBlack) << "nothing reaches the window before the surface is drawn";

    ASSERT_TRUE(Surface_Draw(surface, 100, 40));
    VertexBatch_Flush();
    EXPECT_EQ(BackBufferPixel(112, 44), kGreen);
    EXPECT_EQ(BackBufferPixel(119, 51), kGreen);
    // The rest of the surface is transparent and leaves the window black.
    EXPECT_EQ(BackBufferPixel(111, 47), kBlack);
    EXPECT_EQ(BackBufferPixel(120, 47), kBlack);
    EXPECT_EQ(BackBufferPixel(115, 43), kBlack);
    EXPECT_EQ(BackBufferPixel(115, 52), kBlack);
    EXPECT_EQ(BackBufferPixel(100, 40), kBlack);

    Surface_Free(surface, true);
    FreeGreenEntry(entry);
}

} // namespace
