// Drawing particle systems on a real window: the shape quads and their
// pixels, batching, the blend mode following the additive flag, the draw
// order, passes cut short, the depth queries of rooms without layers and
// the game data's shape images taking the place of the built-in textures.
#include "Files/Particle/ParticleDraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/EmbeddedImageTable.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Runner/GameData.h"
#include "support/GameDataChunkAt.h"
#include "support/GraphicsWindow.h"
#include "tools/gamedata/GameDataWriter.h"
#include "Linux/EmbeddedImages.h"

namespace
{

// Fills particle systems, draws them, and checks either the vertices still waiting in the shared
// batch or pixels read back from the window. The window and the shape textures last for the whole
// suite, while SetUp begins a frame with an empty batch and one new system, and TearDown ends the
// frame and empties the tables. Vertex checks have to come before a flush, and reading a pixel
// flushes. A derived fixture adds a small game data image, so that one shape is drawn from an
// embedded image instead of its texture.
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;

constexpr uint32_t kBlack = 0xFF000000u;  // 0xAABBGGRR
constexpr uint32_t kGrey = 0xFF404040u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRedRgb = 0x0000FFu;  // particle colours 0x00BBGGRR
constexpr uint32_t kGreenRgb = 0x00FF00u;
constexpr uint32_t kBlueRgb = 0xFF0000u;

constexpr int32_t kDisk = 1;
constexpr int32_t kSquare = 2;
// Vertices per particle: two triangles of three, with the shared corners written twice.
constexpr int kQuad = 6;

// Each colour channel of `got` within `tolerance` of `want` (the window's
// alpha is not looked at).
::testing::AssertionResult PixelNear(uint32_t got, uint32_t want, int tolerance)
{
    // The channels are compared as ints, because an unsigned difference would wrap when `got` is
    // the smaller. With a tolerance of 2, 0x7F passes against 0x81 but not against 0x82.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "pixel 0x" << got << ", want 0x" << want;
    return ::testing::AssertionSuccess();
}

// Started graphics on the game window for the whole suite with the shape
// textures made; each test starts a frame on a cleared window and empty
// particle tables.
class ParticleDrawTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The runner registers its built-in images at start-up.
        EmbeddedImages_Register(EmbeddedImageBlock_Get());
        s_window = new TestGraphicsWindow();
        // A failed start only skips the textures here. SetUp then fails each test with the
        // window's own error text.
        if (s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight))
            ParticleShapes_CreateTextures();
    }
    static void TearDownTestSuite()
    {
        // The textures are released while the window they were made on still exists.
        ParticleShapes_DestroyTextures();
        delete s_window;
        EmbeddedImages_Register(nullptr);
        s_window = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test draws without a
        // window.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
        ParticleShapes_FindEmbeddedImages();  // none loaded
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        // The view spans as many units as the viewport has pixels, so a particle drawn at (110,
        // 80) is found at pixel (110, 80).
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        RenderState_SetBlendMode(kBlendModeNormal);
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
        // Room for every vertex a test writes, so that only a change of
        // texture or state flushes.
        VertexBatch_Flush();
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideTextured, kVertexBatchMaxVertices);
        // Drops the vertices just reserved, so that the counts the tests read start from 0. The
        // flush counter is cleared after the flush above for the same reason.
        VertexBatch_Reset();
        g_VertexBatchFlushCount = 0;
        // Made after the tables were emptied. It is the only system in a test until the test makes
        // more.
        m_system = ParticleSystem_NewRecord();
    }
    void TearDown() override
    {
        End_Frame(false);
        // Blend mode and depth are global state that outlives a test, so both are put back for
        // whatever runs next.
        RenderState_SetBlendMode(kBlendModeNormal);
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
        Gfx_SetDepth(0);
    }

    // A type of the shape at size 1 with no wiggles.
    static int32_t ShapeType(int32_t shape, bool additive = false)
    {
        const int32_t t = ParticleType_Create();
        ParticleType_SetShape(t, shape);
        ParticleType_SetSize(t, 1, 1, 0, 0);
        ParticleType_SetBlend(t, additive);
        return t;
    }
    // Appends one particle of the type with this colour and alpha, unturned.
    CPartParticle& AddTo(int32_t system, int32_t type, float x, float y, uint32_t colour = 0xFFFFFF, float alpha = 1)
    {
        ParticleSystem_CreateParticles(system, type, 1, x, y);
        CPartSystem* s = ParticleSystem_Get(system);
        // New particles go at the end, so the one just made is at particleCount - 1.
        CPartParticle& p = s->particles[s->particleCount - 1];
        p.colour = colour;
        p.alpha = alpha;
        p.angle = 0;
        return p;
    }
    CPartParticle& Add(int32_t type, float x, float y, uint32_t colour = 0xFFFFFF, float alpha = 1)
    {
        return AddTo(m_system, type, x, y, colour, alpha);
    }
    CPartSystem& S() { return *ParticleSystem_Get(m_system); }

    static const TexturedVertex* Vertices() { return reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer); }
    // The centres of the quads in the batch, in batch order.
    static std::vector<float> QuadCentresX()
    {
        std::vector<float> xs;
        // Vertices 0 and 2 are opposite corners of a quad, so their mean is its centre whatever
        // its size: a 64 wide square at x 10 has corners at -22 and 42, and (-22 + 42) / 2 = 10.
        // An incomplete quad at the end is left out.
        for (int i = 0; i + kQuad <= g_VertexBatch.vertexCount; i += kQuad)
            xs.push_back((Vertices()[i].x + Vertices()[i + 2].x) / 2);
        return xs;
    }
    static uint32_t Pixel(int x, int y)
    {
        // Quads still waiting in the batch are not on the back buffer yet, so they are drawn
        // before the pixel is read.
        VertexBatch_Flush();
        return TestGraphicsWindow::BackBufferPixel(x, y);
    }

    int32_t m_system = -1;
    static inline TestGraphicsWindow* s_window = nullptr;
};

// ---- The built-in shape quad -------------------------------------------------------------

TEST_F(ParticleDrawTest, ADiskOfKnownColourAndAlphaLandsOnItsPixels)
{
    // The system's position is added to the particle's, so the disc's centre is at 10 + 100 = 110.
    S().x = 10;
    Add(ShapeType(kDisk), 100, 80, kRedRgb, 0.5f);
    ParticleSystem_DrawIt(m_system);
    // Red at alpha 0.5 over black is 255 x 0.5 = 127.5, or about 0x7F. The tolerance of 2 leaves
    // room for rounding.
    const uint32_t halfRed = 0xFF00007Fu;
    EXPECT_TRUE(PixelNear(Pixel(110, 80), halfRed, 2));
    EXPECT_TRUE(PixelNear(Pixel(110 + 25, 80), halfRed, 2)) << "inside the disc";
    EXPECT_TRUE(PixelNear(Pixel(110, 80 - 25), halfRed, 2));
    EXPECT_EQ(Pixel(110 + 30, 80), kBlack) << "past the disc's edge";
    // The point 22 across and 22 down is about 31.1 from the centre. It lies inside the 64 x 64
    // quad but outside the disc, so the texture's own alpha must keep it black.
    EXPECT_EQ(Pixel(110 + 22, 80 + 22), kBlack) << "the square's corner lies outside the disc";
}

TEST_F(ParticleDrawTest, TheQuadIsCentredOnTheTruncatedPositionScaledTurnedAndCarriesAlphaAndDepth)
{
    const int32_t t = ShapeType(kSquare);
    ParticleType_SetScale(t, 2, 1);
    Gfx_SetDepth(7);
    // The fractions show that the position is cut towards zero: 50.9 becomes 50 and -20.7 becomes
    // -20, where rounding down would give -21.
    CPartParticle& p = Add(t, 50.9f, -20.7f, 0x123456, 0.75f);
    p.angle = 90;
    ParticleSystem_DrawIt(m_system);
    ASSERT_EQ(g_VertexBatch.vertexCount, kQuad);
    EXPECT_EQ(g_VertexBatch.pTexture, ParticleShapes_Texture(kSquare));
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideTextured);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleList);
    // Corner offsets (+-64, +-32) turned a quarter: (dx, dy) -> (dy, -dx).
    struct Corner
    {
        float u, v, x, y;
    };
    // Two triangles going round the quad, where entry 3 repeats entry 2 and entry 5 repeats entry
    // 0. The top-left offset (-64, -32) turns into (-32, 64), which puts the first corner at (18,
    // 44).
    const Corner corners[kQuad] = {{0, 0, 50 - 32, -20 + 64}, {1, 0, 50 - 32, -20 - 64}, {1, 1, 50 + 32, -20 - 64},
                                   {1, 1, 50 + 32, -20 - 64}, {0, 1, 50 + 32, -20 + 64}, {0, 0, 50 - 32, -20 + 64}};
    for (int i = 0; i < kQuad; ++i)
    {
        const TexturedVertex& v = Vertices()[i];
        EXPECT_EQ(v.u, corners[i].u) << i;
        EXPECT_EQ(v.v, corners[i].v) << i;
        // The positions have been through a rotation in floating point, so they are compared with
        // a small margin. The texture coordinates, depth and colour must match exactly.
        EXPECT_NEAR(v.x, corners[i].x, 1e-3) << i;
        EXPECT_NEAR(v.y, corners[i].y, 1e-3) << i;
        EXPECT_EQ(v.z, 7.0f) << i;
        EXPECT_EQ(v.colour, 0xBF123456u) << i;  // 0.75 x 255 = 191.25
    }
}

TEST_F(ParticleDrawTest, AlphaOutsideZeroToOneIsClampedInTheVertexColour)
{
    const int32_t t = ShapeType(kSquare);
    // Without the clamp, 1.7 x 255 = 433 wouldn't fit in the alpha byte. The negative alpha
    // becomes 0, and its quad is still written, so two quads are expected.
    Add(t, 10, 10, 0xABCDEF, 1.7f);
    Add(t, 10, 10, 0xABCDEF, -0.3f);
    ParticleSystem_DrawIt(m_system);
    ASSERT_EQ(g_VertexBatch.vertexCount, 2 * kQuad);
    EXPECT_EQ(Vertices()[0].colour, 0xFFABCDEFu);
    EXPECT_EQ(Vertices()[kQuad].colour, 0x00ABCDEFu);
}

TEST_F(ParticleDrawTest, SizeAndOrientationWigglesAndRelativeDirectionShapeTheQuad)
{
    const int32_t t = ShapeType(kSquare);
    ParticleType_SetSize(t, 1, 1, 0, 0.5f);
    ParticleType_SetOrientation(t, 0, 0, 0, 90, true);
    CPartParticle& p = Add(t, 100, 100);
    // Age and size are pinned, so between the cases only the seed and the direction change the
    // quad.
    p.age = 0;
    p.size = 1;
    struct Case
    {
        int32_t seed;
        float direction;
        float topLeftX, topLeftY;
    };
    // In the first row the corner offset (-32, -32) turned by 180 becomes (32, 32). In the second,
    // 1.5 x 32 = 48 and the offset (-48, -48) turned by -90 becomes (48, -48), giving (148, 52).
    const Case cases[] = {
        // Size phase 4 of 16: no size wiggle; orientation phase 8: +90, and
        // the direction 90: turned by 180.
        {4, 90, 100 + 32, 100 + 32},
        // Size phase 8: size 1.5; orientation phase 16: -90.
        {8, 0, 100 + 48, 100 - 48},
    };
    for (const Case& c : cases)
    {
        // Empties the batch, so that vertex 0 belongs to this case's quad and not the previous
        // one's.
        VertexBatch_Reset();
        p.seed = c.seed;
        p.direction = c.direction;
        ParticleSystem_DrawIt(m_system);
        ASSERT_EQ(g_VertexBatch.vertexCount, kQuad);
        EXPECT_NEAR(Vertices()[0].x, c.topLeftX, 1e-3) << "seed " << c.seed;
        EXPECT_NEAR(Vertices()[0].y, c.topLeftY, 1e-3) << "seed " << c.seed;
    }
}

// ---- Batching and blending ---------------------------------------------------------------

TEST_F(ParticleDrawTest, ConsecutiveParticlesOfOneTextureShareOneDrawCall)
{
    struct Case
    {
        std::vector<int32_t> shapes;
        int drawCalls;
    };
    // Disk, square, disk needs three draws although only two textures are involved: particles are
    // kept in order and not grouped by texture, since grouping would change which one is on top.
    const Case cases[] = {{{kDisk, kDisk, kDisk}, 1}, {{kDisk, kSquare, kDisk}, 3}, {{kSquare, kSquare, kDisk}, 2}};
    for (const Case& c : cases)
    {
        ParticleSystem_ClearParticles(m_system);
        float x = 40;
        for (int32_t shape : c.shapes)
        {
            // Each particle gets a type of its own, so a shared draw call depends on the texture
            // and not on the type being the same.
            Add(ShapeType(shape), x, 60);
            x += 40;
        }
        g_VertexBatchFlushCount = 0;
        ParticleSystem_DrawIt(m_system);
        // The last run of quads is still waiting after the pass. Without this flush it wouldn't be
        // counted, and the first case would give 0.
        VertexBatch_Flush();
        EXPECT_EQ(g_VertexBatchFlushCount, c.drawCalls) << "case of " << c.shapes.size() << " starting " << c.shapes[0]
                                                       << ", second " << c.shapes[1];
    }
}

TEST_F(ParticleDrawTest, AnAdditiveTypeBetweenNormalOnesSwitchesBlendingThereAndBack)
{
    // On grey the two blend modes can be told apart. Adding green to 0x40 in each channel keeps
    // red and blue at 0x40 and holds green at 0xFF, while an opaque normal quad hides the grey.
    Draw_Clear(kGrey);
    Add(ShapeType(kSquare), 40, 60, kRedRgb);
    Add(ShapeType(kSquare, true), 120, 60, kGreenRgb);
    Add(ShapeType(kSquare), 200, 60, kBlueRgb);
    ParticleSystem_DrawIt(m_system);
    EXPECT_EQ(Pixel(40, 60), kRed);
    EXPECT_EQ(Pixel(120, 60), 0xFF40FF40u) << "green added to the grey";
    EXPECT_EQ(Pixel(200, 60), kBlue) << "blue drawn over the grey";
    EXPECT_EQ(RenderState_Get(kRSDestBlend), uint32_t(kBlendInvSrcAlpha));
}

TEST_F(ParticleDrawTest, EveryPassLeavesTheBlendModeNormal)
{
    struct Case
    {
        const char* name;
        int32_t first;
        int32_t end;
        int32_t step;
    };
    const int32_t additive = ShapeType(kSquare, true);
    Add(additive, 40, 60);
    Add(additive, 80, 60).lifetime = 0;
    Add(additive, 120, 60);
    // Particle 1 has a lifetime of 0, so the second row stops there after drawing one additive
    // quad. The last row has an empty range and draws nothing.
    const Case cases[] = {
        {"the whole pass", 0, 1, 1},
        {"cut short by a lifetime of 0", 0, 3, 1},
        {"first equal to end", 2, 2, 1},
    };
    for (const Case& c : cases)
    {
        // Starts from the additive mode, so even a pass that draws nothing has to set the normal
        // mode itself.
        RenderState_SetBlendMode(kBlendModeAdd);
        ParticleSystem_Draw(m_system, c.first, c.end, c.step);
        EXPECT_EQ(RenderState_Get(kRSDestBlend), uint32_t(kBlendInvSrcAlpha)) << c.name;
    }
    // A shape past the last one cuts the pass short too.
    ParticleSystem_ClearParticles(m_system);
    Add(additive, 40, 60);
    // Valid shapes run from 0 to kParticleShapeCount - 1, so this is the first bad one. The pass
    // ends at it instead of skipping it, which is why the particle at 120 is missing from the
    // expected centres.
    Add(ShapeType(kParticleShapeCount, true), 80, 60);
    Add(additive, 120, 60);
    VertexBatch_Reset();
    ParticleSystem_DrawIt(m_system);
    EXPECT_EQ(RenderState_Get(kRSDestBlend), uint32_t(kBlendInvSrcAlpha));
    EXPECT_EQ(QuadCentresX(), std::vector<float>({40}));
}

// ---- Order and passes cut short ----------------------------------------------------------

TEST_F(ParticleDrawTest, TheDrawOrderDecidesWhichParticleIsOnTop)
{
    struct Case
    {
        bool oldToNew;
        uint32_t top;
    };
    // Whatever is drawn last covers the rest. Old to new ends with the newer blue square, and the
    // other way round ends with the older red one.
    for (const Case& c : {Case{true, kBlue}, Case{false, kRed}})
    {
        Draw_Clear(kBlack);
        ParticleSystem_ClearParticles(m_system);
        S().drawOldToNew = c.oldToNew;
        Add(ShapeType(kSquare), 100, 80, kRedRgb);   // older
        Add(ShapeType(kSquare), 100, 80, kBlueRgb);  // newer
        ParticleSystem_DrawIt(m_system);
        EXPECT_EQ(Pixel(100, 80), c.top) << "old to new: " << c.oldToNew;
    }
}

TEST_F(ParticleDrawTest, ALifetimeOfZeroEndsThePassAndAnEmptyTypeIsSkipped)
{
    const int32_t t = ShapeType(kSquare);
    const int32_t gone = ShapeType(kSquare);
    Add(t, 10, 0);
    Add(gone, 20, 0);
    Add(t, 30, 0);
    Add(t, 40, 0).lifetime = 0;
    Add(t, 50, 0);
    // Destroyed only after its particle was made, so that the particle is left naming a type that
    // no longer exists.
    ParticleType_Destroy(gone);
    struct Case
    {
        bool oldToNew;
        std::vector<float> drawn;
    };
    // Old to new draws 10, skips 20, draws 30 and stops at 40. New to old draws 50 and stops at 40
    // straight away, so 30 and 10 are never reached.
    for (const Case& c : {Case{true, {10, 30}}, Case{false, {50}}})
    {
        VertexBatch_Reset();
        S().drawOldToNew = c.oldToNew;
        ParticleSystem_DrawIt(m_system);
        EXPECT_EQ(QuadCentresX(), c.drawn) << "old to new: " << c.oldToNew;
    }
}

TEST_F(ParticleDrawTest, BadHandlesAndSystemsWithoutAutomaticDrawDrawNothingByIndex)
{
    Add(ShapeType(kSquare), 10, 0);
    ParticleSystem_DrawIt(-1);
    // Only the fixture's system exists, so the next index is unused.
    ParticleSystem_DrawIt(m_system + 1);
    ParticleSystem_DrawByIndex(m_system + 1);
    // The automatic draw flag counts for DrawByIndex only. DrawIt draws the same system with the
    // flag still off.
    S().automaticDraw = 0;
    ParticleSystem_DrawByIndex(m_system);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    ParticleSystem_DrawIt(m_system);
    EXPECT_EQ(QuadCentresX(), std::vector<float>({10})) << "drawn on demand whatever the flag";
    VertexBatch_Reset();
    S().automaticDraw = 1;
    ParticleSystem_DrawByIndex(m_system);
    EXPECT_EQ(QuadCentresX(), std::vector<float>({10}));
}

// ---- Rooms without layers ----------------------------------------------------------------

TEST_F(ParticleDrawTest, DrawAtDepthTakesSystemsWithinOneHundredth)
{
    const int32_t t = ShapeType(kSquare);
    S().depth = 100.005f;
    Add(t, 10, 0);
    const int32_t far = ParticleSystem_NewRecord();
    ParticleSystem_Get(far)->depth = 100.02f;
    AddTo(far, t, 20, 0);
    const int32_t hidden = ParticleSystem_NewRecord();
    ParticleSystem_Get(hidden)->depth = 100;
    ParticleSystem_Get(hidden)->automaticDraw = 0;
    AddTo(hidden, t, 30, 0);
    const int32_t below = ParticleSystem_NewRecord();
    ParticleSystem_Get(below)->depth = 99.995f;
    AddTo(below, t, 40, 0);
    // The distances from 100 are 0.005, 0.02, 0 and 0.005. The second is too far away, and the
    // third matches exactly but has automatic drawing off, so only the quads at 10 and 40 are
    // expected.
    ParticleSystem_DrawAtDepth(100);
    EXPECT_EQ(QuadCentresX(), std::vector<float>({10, 40}));
}

TEST_F(ParticleDrawTest, DepthQueriesSeeOnlyExistingSystemsWithAutomaticDraw)
{
    // A new record has depth 0 and automatic drawing on, so it counts in the query at once.
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), 0.0f) << "the fixture's system";
    ParticleSystem_FreeRecord(m_system);
    // With no system to report, both queries answer -1e9. That marks the end for a caller stepping
    // down through the depths.
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), -1e9f);
    EXPECT_EQ(ParticleSystem_NextDrawDepthBelow(0), -1e9f);
    const float depths[] = {5, -3, 10, 7};
    int32_t systems[4];
    for (int i = 0; i < 4; ++i)
    {
        systems[i] = ParticleSystem_NewRecord();
        ParticleSystem_Get(systems[i])->depth = depths[i];
    }
    // Takes depth 10 out by its flag, and the next line takes out 7 by freeing its record. Only 5
    // and -3 are left to be found.
    ParticleSystem_Get(systems[2])->automaticDraw = 0;
    ParticleSystem_FreeRecord(systems[3]);
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), 5.0f);
    struct Case
    {
        float depth;
        float below;
    };
    // The comparison is strict: asking below 5 gives -3 and not 5 again, so stepping down from the
    // highest depth always moves on.
    for (const Case& c : {Case{100, 5}, Case{5, -3}, Case{4.5f, -3}, Case{-3, -1e9f}})
        EXPECT_EQ(ParticleSystem_NextDrawDepthBelow(c.depth), c.below) << "below " << c.depth;
}

TEST_F(ParticleDrawTest, ShutdownDestroysTheShapeTexturesAndAResetKeepsThem)
{
    Particles_Reset();
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        EXPECT_NE(ParticleShapes_Texture(shape), nullptr) << shape;
    Particles_Shutdown();
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        EXPECT_EQ(ParticleShapes_Texture(shape), nullptr) << shape;
    // The textures are made once for the suite and the shutdown has just destroyed them, so they
    // are made again for the tests that follow.
    ParticleShapes_CreateTextures();
}

// ---- The game data's shape images --------------------------------------------------------

class ParticleDrawImageTest : public ParticleDrawTest
{
  protected:
    // The base SetUp goes first because it starts the frame and empties the tables. Then game data
    // with one page, one entry and one named image is built and loaded, the entry is pointed at a
    // real texture, and the shapes look up their images last, when there is something to find.
    void SetUp() override
    {
        ParticleDrawTest::SetUp();
        m_writer.AddTexturePage({0, 0, {1, 2, 3, 4}});
        GameDataTexturePageEntry entry;
        entry.name = "disk";
        entry.width = entry.height = entry.drawnWidth = entry.drawnHeight = 2;
        entry.frameWidth = entry.frameHeight = 64;
        // Two pixels starting at 31 cover 31 to 33, so their middle is 32, the centre of the 64
        // wide frame. The image is therefore centred on the particle.
        entry.xOffset = entry.yOffset = 31;
        m_writer.AddTexturePageEntry(entry);
        GameDataEmbeddedImages images;
        images.images = {{std::string("my_pt_shape_disk_img"), "disk"}};
        m_writer.SetEmbeddedImages(images);
        m_image = m_writer.Build();
        // Points into m_image without owning it, so the vector has to stay alive and unchanged
        // until TearDown clears the global.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        GameDataReader reader = GameDataReader_ForChunk(TestGameData_ChunkAt(m_image, m_writer.ChunkOffset("EMBI")));
        ASSERT_TRUE(EmbeddedImages_Load(&reader));
        const uint32_t pixels[4] = {kRed, kRed, kRed, kRed};
        m_texture = Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(pixels), sizeof(pixels));
        ASSERT_NE(m_texture, kNoTextureId);
        m_entry = EmbeddedImage_Find("my_pt_shape_disk_img", false)->entry;
        // The entry is redirected to the texture made above, so drawing the image uses four known
        // red pixels.
        m_entry->texturePage = int16_t(m_texture);
        ParticleShapes_FindEmbeddedImages();
    }
    void TearDown() override
    {
        // The frame is ended by the base class before the things it drew with are released.
        ParticleDrawTest::TearDown();
        EmbeddedImages_Free();
        // Repeated once the images are freed, so that no shape goes on pointing at an entry from
        // this test.
        ParticleShapes_FindEmbeddedImages();
        Texture_Delete(m_texture);
        TPE_ResetTable();
        g_GameDataImage = {nullptr, 0};
    }

    CGameDataWriter m_writer;
    std::vector<uint8_t> m_image;
    int32_t m_texture = kNoTextureId;
    // Borrowed from the loaded image's record and not deleted here. It is of no use once
    // TPE_ResetTable has run.
    TexturePageEntry* m_entry = nullptr;
};

TEST_F(ParticleDrawImageTest, AnEmbeddedImageNamedAfterTheShapeTakesThePlaceOfItsTexture)
{
    EXPECT_EQ(ParticleShapes_Image(kDisk), m_entry);
    EXPECT_EQ(ParticleShapes_Image(kSquare), nullptr);
    CPartParticle& p = Add(ShapeType(kDisk), 100, 80);
    p.angle = 90;
    ParticleSystem_DrawIt(m_system);
    ASSERT_EQ(g_VertexBatch.vertexCount, kQuad);
    EXPECT_EQ(g_VertexBatch.pTexture, Texture_GetSlot(m_texture)->texture);
    // The image's 2 x 2 pixels at (31, 31) of its 64 x 64 frame, centred on
    // the particle and turned a quarter (degrees passed on as radians): the
    // top-left corner (-1, -1) goes to (-1, 1).
    EXPECT_NEAR(Vertices()[0].x, 100 - 1, 1e-3);
    EXPECT_NEAR(Vertices()[0].y, 80 + 1, 1e-3);
    VertexBatch_Reset();
    Add(ShapeType(kSquare), 10, 10);
    // Draws particle 1 alone, from 1 up to but not including 2. The disk would otherwise be drawn
    // too and bring its own texture into the batch.
    ParticleSystem_Draw(m_system, 1, 2, 1);
    EXPECT_EQ(g_VertexBatch.pTexture, ParticleShapes_Texture(kSquare)) << "a shape without an image";
}

TEST_F(ParticleDrawImageTest, AShapeWithNeitherImageNorTextureDrawsNothing)
{
    // Takes the built-in textures away but leaves the disk's embedded image. The square comes
    // first in the system, so the disk is drawn only if the pass carries on past a shape that has
    // nothing to draw.
    ParticleShapes_DestroyTextures();
    const int32_t disk = ShapeType(kDisk);
    Add(ShapeType(kSquare), 10, 10);
    Add(disk, 100, 80);
    ParticleSystem_DrawIt(m_system);
    // Made again before the checks because the whole suite shares these textures. The vertices
    // being checked are already in the batch and aren't changed by this.
    ParticleShapes_CreateTextures();
    EXPECT_EQ(g_VertexBatch.vertexCount, kQuad) << "only the disk's image";
    EXPECT_EQ(g_VertexBatch.pTexture, Texture_GetSlot(m_texture)->texture);
}

}  // namespace
