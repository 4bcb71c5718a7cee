// Particles drawn with a sprite frame into the shared batch on a real
// window: which particles are drawn, the corners, texture coordinates,
// depth and colours of a quad, the extended draw's scale, rotation and
// clamped alpha, the split into chunks, what draws nothing, and the debug
// renderer's particles with their colours.
#include "Files/Physics/PhysicsParticleDraw.h"
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Physics/PhysicsDrawRecorder.h"
#include "tests/Files/Physics/PhysicsForceFixture.h"

#include "support/GraphicsWindow.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int kDisplaySize = 256;
constexpr int kWindowSize = 64;
// Width and height differ, so texture coordinates scaled by the wrong axis would not match.
constexpr int kPageWidth = 64;
constexpr int kPageHeight = 32;
// A quad is two separate triangles, so its two shared corners are stored twice.
constexpr int kQuad = 6;

// The sizes of the reservations a draw makes, passed on to the batch.
std::vector<int>& Reservations()
{
    // The list outlives a single test, so a test clears it before it counts reservations.
    static std::vector<int> sizes;
    return sizes;
}

// Stands in for the batch's reserve function with the same signature. It still hands out the
// batch's own memory, so the vertices can be checked as well as the sizes.
void* RecordReserve(int primitive, GPUTexture* texture, int layout, int count)
{
    Reservations().push_back(count);
    return VertexBatch_Reserve(primitive, texture, layout, count);
}

// The window is shared by the suite, while the world, texture and sprite are made anew for each
// test. Draws leave their vertices in g_VertexBatch, where the tests read them directly, so a test
// must look before the batch is flushed or reset.
class PhysicsParticleDrawTest : public physforce::PhysicsWorldFixture
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplaySize, kDisplaySize, kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        // A window that failed to start is reported here, in each test, before a texture is
        // created.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        // The pixels' content does not matter, because the tests compare vertices and not the
        // picture.
        const std::vector<uint32_t> pixels(size_t(kPageWidth) * kPageHeight, 0xFFFFFFFFu);
        m_texture = Texture_CreateFromPixels(kPageWidth, kPageHeight, reinterpret_cast<const uint8_t*>(pixels.data()),
                                             uint32_t(pixels.size() * sizeof(uint32_t)));
        ASSERT_NE(m_texture, kNoTextureId);
        // Frame 0 is a trimmed 6 x 4 region at (10, 4) of the page, 2 and 1
        // pixels into its frame; frame 1 has a drawn size of 0.
        m_entries[0] = {10, 4, 6, 4, 2, 1, 6, 4, 10, 8, int16_t(m_texture)};
        m_entries[1] = {20, 8, 3, 3, 0, 0, 0, 0, 3, 3, int16_t(m_texture)};
        m_sprite = Sprite_AddEmpty();
        ASSERT_GE(m_sprite, 0);
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->frames = static_cast<TexturePageEntry**>(ZK_ALLOC(2 * sizeof(TexturePageEntry*)));
        sprite->frames[0] = &m_entries[0];
        sprite->frames[1] = &m_entries[1];
        // The entries are members of this fixture, so the sprite is marked as not owning them.
        sprite->framesOwned = false;
        sprite->frameCount = 2;
        // With frame 0's offset of 2 and 1, the origin puts a quad's left edge at x + 2 - 5 = x -
        // 3 and its top at y + 1 - 3 = y - 2.
        sprite->xOrigin = 5;
        sprite->yOrigin = 3;
        // Starts with an empty batch, so that vertexCount and the first vertex belong to the
        // test's own draws.
        VertexBatch_Flush();
        VertexBatch_Reset();
        Gfx_SetDepth(0.0f);
    }

    void TearDown() override
    {
        // Done here too, because a failed ASSERT leaves a test before it can remove its own hook.
        PhysicsParticles_SetReserve(nullptr);
        // Drops the vertices still waiting before the texture they refer to is deleted.
        VertexBatch_Reset();
        Gfx_SetDepth(0.0f);
        Sprite_Delete(m_sprite);
        Texture_Delete(m_texture);
        PhysicsWorldFixture::TearDown();
    }

    int32_t Add(uint32_t flags, b2Vec2 position, PhysicsParticleColour colour = {1, 2, 3, 4}, int32_t category = 0)
    {
        return m_world->particles->CreateParticle({flags, position, b2Vec2(0, 0), colour, category});
    }

    // -2 stands for the fixture's sprite, which leaves -1 free to be passed on as an invalid
    // index.
    void Draw(uint32_t mask, int32_t category, int32_t image = 0, int32_t sprite = -2)
    {
        Args args{R(mask), R(category), R(sprite == -2 ? m_sprite : sprite), R(image)};
        RValue result = RValue_MakeUndefined();
        F_PhysicsParticleDraw(result, nullptr, nullptr, args.Count(), args.Data());
    }

    // Mask 0 and category 0 select the particles without flags, whatever their category.
    void DrawExt(float xScale, float yScale, float angle, uint32_t colour, double alpha)
    {
        Args args{R(0), R(0), R(m_sprite), R(0), R(xScale), R(yScale), R(angle), R(colour), R(alpha)};
        RValue result = RValue_MakeUndefined();
        F_PhysicsParticleDrawExt(result, nullptr, nullptr, args.Count(), args.Data());
    }

    // Valid only while the batch holds the textured layout. Fetch it again after a new draw rather
    // than keeping the pointer.
    static const TexturedVertex* Vertices() { return reinterpret_cast<const TexturedVertex*>(g_VertexBatch.pBuffer); }

    static void ExpectVertex(const TexturedVertex& v, float x, float y, float u, float vv)
    {
        EXPECT_NEAR(v.x, x, 1e-3f);
        EXPECT_NEAR(v.y, y, 1e-3f);
        EXPECT_FLOAT_EQ(v.u, u);
        EXPECT_FLOAT_EQ(v.v, vv);
    }

    static inline TestGraphicsWindow* s_window = nullptr;
    int32_t m_texture = kNoTextureId;
    int32_t m_sprite = -1;
    // The sprite's frames point into this array, so a test can change an entry and the next draw
    // sees it.
    TexturePageEntry m_entries[2] = {};
};

TEST_F(PhysicsParticleDrawTest, OneParticlesQuadMatchesTheFrameExactly)
{
    Add(0, b2Vec2(10.0f, 20.0f), {0x10, 0x20, 0x30, 0x40});
    // The depth is global state read at draw time, and it must turn up as z in all six vertices.
    Gfx_SetDepth(7.0f);
    Draw(0, 0);

    ASSERT_EQ(g_VertexBatch.vertexCount, kQuad);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleList);
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideTextured);
    EXPECT_EQ(g_VertexBatch.pTexture, Texture_GetObject(m_texture));
    // Texture coordinates are page pixels times the texel size: u from 10 to 10 + 6, v from 4 to 4
    // + 4.
    const TextureSlot* slot = Texture_GetSlot(m_texture);
    const float uL = 10 * slot->texelWidth, uR = 16 * slot->texelWidth;
    const float vT = 4 * slot->texelHeight, vB = 8 * slot->texelHeight;
    // (10, 20) m is (100, 200) room units; x0 = 2 - 5 + 100, y0 = 1 - 3 + 200.
    const float x0 = 97, y0 = 198, x1 = 103, y1 = 202;
    // The triangles share the diagonal from top left to bottom right, so corner 3 repeats 2 and
    // corner 5 repeats 0.
    const TexturedVertex* v = Vertices();
    ExpectVertex(v[0], x0, y0, uL, vT);
    ExpectVertex(v[1], x1, y0, uR, vT);
    ExpectVertex(v[2], x1, y1, uR, vB);
    ExpectVertex(v[3], x1, y1, uR, vB);
    ExpectVertex(v[4], x0, y1, uL, vB);
    ExpectVertex(v[5], x0, y0, uL, vT);
    for (int i = 0; i < kQuad; ++i)
    {
        // The first component is the lowest byte here, so {0x10, 0x20, 0x30, 0x40} becomes
        // 0x40302010. Data written to buffers uses another order.
        EXPECT_EQ(v[i].colour, 0x40302010u) << i;
        EXPECT_FLOAT_EQ(v[i].z, 7.0f) << i;
    }
}

TEST_F(PhysicsParticleDrawTest, TheFrameWrapsAndADrawnSizeOfZeroCountsAsOne)
{
    Add(0, b2Vec2(0.0f, 0.0f));
    Draw(0, 0, -1); // -1 wraps to frame 1
    ASSERT_EQ(g_VertexBatch.vertexCount, kQuad);
    const TexturedVertex* v = Vertices();
    // Frame 1 has no offset, so its corner is just minus the origin, (-5, -3).
    ExpectVertex(v[0], -5, -3, 20 * Texture_GetSlot(m_texture)->texelWidth,
                 8 * Texture_GetSlot(m_texture)->texelHeight);
    // The quad is one unit wide and high, from -5 to -4 and -3 to -2, while the texture
    // coordinates still span the region's 3 pixels.
    ExpectVertex(v[2], -4, -2, 23 * Texture_GetSlot(m_texture)->texelWidth,
                 11 * Texture_GetSlot(m_texture)->texelHeight);
}

TEST_F(PhysicsParticleDrawTest, TypeMaskAndCategoryChooseTheParticles)
{
    // index: flags, category
    Add(0, b2Vec2(1, 0), {}, 3);     // 0
    Add(4, b2Vec2(2, 0), {}, 3);     // 1: wall
    Add(8, b2Vec2(3, 0), {}, 5);     // 2: spring
    Add(0, b2Vec2(4, 0), {}, 5);     // 3
    Add(4 | 8, b2Vec2(5, 0), {}, 3); // 4
    struct Case
    {
        uint32_t mask;
        int32_t category;
        std::vector<int> drawn;
    };
    // A particle without flags passes any mask; others need one bit in common, so particle 4 (4 |
    // 8) passes mask 4. Category 0 accepts all categories, and another value must match exactly.
    // Mask 8 with category 5 thus gives 2 by its flag and 3 for having none.
    const Case cases[] = {
        {0, 0, {0, 3}}, {4, 0, {0, 1, 3, 4}}, {8, 5, {2, 3}}, {0xFFFFFFFFu, 3, {0, 1, 4}}, {0, 9, {}},
    };
    for (const Case& c : cases)
    {
        VertexBatch_Reset();
        Draw(c.mask, c.category);
        ASSERT_EQ(g_VertexBatch.vertexCount, int(c.drawn.size()) * kQuad) << c.mask << "/" << c.category;
        // Quads come in index order, so the q-th quad must belong to the q-th index listed.
        for (size_t q = 0; q < c.drawn.size(); ++q)
        {
            // Each quad's left edge: 2 - 5 + (index + 1) x 10.
            EXPECT_NEAR(Vertices()[q * kQuad].x, -3.0f + 10.0f * float(c.drawn[q] + 1), 1e-3f) << q;
        }
    }
}

TEST_F(PhysicsParticleDrawTest, MoreParticlesThanOneBatchHoldsGoInChunks)
{
    const int chunk = PhysicsParticles_ChunkVertices();
    EXPECT_EQ(chunk, 16380);
    // 16380 / 6 = 2730 whole quads, so no quad is split between two chunks.
    const int perChunk = chunk / kQuad;
    const int count = perChunk + 20;
    // A step of 0.1 m is one room unit, which puts the left edge of quad i at i - 3 and lets a
    // position identify its particle.
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(Add(0, b2Vec2(0.1f * float(i), 0.0f)), i);
    Reservations().clear();
    PhysicsParticles_SetReserve(RecordReserve);

    Draw(0, 0);
    // 2750 particles make one full chunk and a rest of 20 x 6 = 120 vertices.
    EXPECT_EQ(Reservations(), (std::vector<int>{chunk, 20 * kQuad}));
    ASSERT_EQ(g_VertexBatch.vertexCount, count * kQuad) << "the batch took both chunks";
    const TexturedVertex* v = Vertices();
    EXPECT_NEAR(v[chunk].x, -3.0f + float(perChunk), 1e-2f) << "the second chunk starts where the first ended";
    EXPECT_NEAR(v[(count - 1) * kQuad].x, -3.0f + float(count - 1), 1e-2f);

    // The extended draw has to split its particles in the same way, so both records start again
    // from empty.
    VertexBatch_Reset();
    Reservations().clear();
    DrawExt(1.0f, 1.0f, 0.0f, 0, 1.0);
    EXPECT_EQ(Reservations(), (std::vector<int>{chunk, 20 * kQuad}));
    EXPECT_EQ(g_VertexBatch.vertexCount, count * kQuad);
    PhysicsParticles_SetReserve(nullptr);
}

TEST_F(PhysicsParticleDrawTest, TheExtendedDrawScalesRotatesAndClampsItsAlpha)
{
    // The particle's own colour must not appear below: the extended draw takes colour and alpha
    // from its arguments.
    Add(0, b2Vec2(10.0f, 20.0f), {9, 9, 9, 9});
    struct Case
    {
        double alpha;
        uint32_t alphaByte;
    };
    // Alpha is clamped to 0..1 and then cut, not rounded: 0.5 x 255 = 127.5 gives 127. The top
    // byte of the colour argument, 0xAB, is dropped. Alpha 0 still produces a quad.
    for (const Case c : {Case{1.5, 255u}, Case{0.5, 127u}, Case{-1.0, 0u}})
    {
        VertexBatch_Reset();
        DrawExt(2.0f, 3.0f, 0.0f, 0xAB123456u, c.alpha);
        ASSERT_EQ(g_VertexBatch.vertexCount, kQuad);
        for (int i = 0; i < kQuad; ++i)
            EXPECT_EQ(Vertices()[i].colour, c.alphaByte << 24 | 0x123456u) << c.alpha;
    }
    // L = -2 x (5 - 2) = -6, R = -6 + 12; T = -3 x (3 - 1) = -6, B = -6 + 12.
    const TexturedVertex* v = Vertices();
    // The centre is (100, 200), so the corner is 100 - 6 and 200 - 6. Each texture coordinate is
    // compared with itself, which leaves only the position tested.
    ExpectVertex(v[0], 94, 194, v[0].u, v[0].v);
    ExpectVertex(v[2], 106, 206, v[2].u, v[2].v);

    VertexBatch_Reset();
    DrawExt(2.0f, 3.0f, 90.0f, 0, 1.0);
    // 90 degrees: (cx, cy) becomes (cy, -cx).
    ExpectVertex(Vertices()[0], 100 - 6, 200 + 6, Vertices()[0].u, Vertices()[0].v);
    // Corner 1 is (6, -6) before the turn and becomes (-6, -6). Scaling is applied first, then the
    // rotation about the particle's position.
    ExpectVertex(Vertices()[1], 100 - 6, 200 - 6, Vertices()[1].u, Vertices()[1].v);
    ExpectVertex(Vertices()[2], 100 + 6, 200 - 6, Vertices()[2].u, Vertices()[2].v);
}

TEST_F(PhysicsParticleDrawTest, NothingIsDrawnWithoutASpriteFrameOrTexture)
{
    Add(0, b2Vec2(0, 0));
    // The batch is not reset between these draws, so the single count at the end covers all four.
    Draw(0, 0, 0, 999);
    Draw(0, 0, 0, -1);
    CSprite* sprite = Sprite_Get(m_sprite);
    m_entries[0].texturePage = int16_t(m_texture + 100);
    Draw(0, 0, 0);
    // With no frames there is nothing for image 1 to wrap into, so the draw must stop before it
    // picks a frame.
    sprite->frameCount = 0;
    Draw(0, 0, 1);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
}

TEST_F(PhysicsParticleDrawTest, WithoutAWorldBothDrawsRaise)
{
    LeaveWorldlessRoom();
    // Both built-ins raise under this one name, the extended draw included.
    const std::string text = "physics_particles_draw() The current room does not have a physics world representation";
    EXPECT_EQ(RuntimeErrorOf([&] { Draw(0, 0); }), text);
    EXPECT_EQ(RuntimeErrorOf([&] { DrawExt(1, 1, 0, 0, 1); }), text);
}

TEST_F(PhysicsParticleDrawTest, DebugDrawingWithShapesDrawsEachParticleInItsColour)
{
    // 0.5 m is 5 room units, the half size of the ellipses checked below.
    m_world->particles->SetRadius(0.5f);
    Add(0, b2Vec2(1.0f, 2.0f), {0x11, 0x22, 0x33, 0x99});
    Add(0, b2Vec2(3.0f, 4.0f), {0, 0, 0, 0});
    physdraw::Recorder recorder;
    for (const double flags : {2.0, 0.0})
    {
        Args args{R(flags)};
        RValue result = RValue_MakeUndefined();
        F_PhysicsWorldDrawDebug(result, nullptr, nullptr, args.Count(), args.Data());
    }
    EXPECT_TRUE(recorder.Of(physdraw::Kind::kEllipse).empty()) << "only the shapes flag draws particles";

    Args args{R(1)};
    RValue result = RValue_MakeUndefined();
    F_PhysicsWorldDrawDebug(result, nullptr, nullptr, args.Count(), args.Data());
    const std::vector<physdraw::Call>& calls = recorder.calls();
    // A colour and an ellipse for each of the two particles, in index order, and nothing else, as
    // the world has no bodies.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, physdraw::Kind::kColour);
    // The first component is the lowest byte, and the fourth, 0x99, is left out.
    EXPECT_EQ(calls[0].colour, 0x332211u);
    EXPECT_EQ(calls[1].kind, physdraw::Kind::kEllipse);
    EXPECT_TRUE(calls[1].outline);
    // The ellipse is given by its bounds: centre (10, 20) less and plus 5 gives 5, 15 and 15, 25.
    EXPECT_NEAR(calls[1].v[0], 5.0f, 1e-3f);
    EXPECT_NEAR(calls[1].v[1], 15.0f, 1e-3f);
    EXPECT_NEAR(calls[1].v[2], 15.0f, 1e-3f);
    EXPECT_NEAR(calls[1].v[3], 25.0f, 1e-3f);
    EXPECT_EQ(calls[2].colour, 0u);
    EXPECT_NEAR(calls[3].v[0], 25.0f, 1e-3f);
    // The flags passed to the built-in last for that call only.
    EXPECT_EQ(m_world->debugRender->GetFlags(), 0u);

    // Forgets the calls made so far, so that the counts below belong to the direct call alone.
    physdraw::Calls().clear();
    m_world->debugRender->DrawParticles(m_world->particles->PositionArray(), 0.5f, nullptr, 2);
    ASSERT_EQ(recorder.Of(physdraw::Kind::kColour).size(), 2u);
    EXPECT_EQ(recorder.Of(physdraw::Kind::kColour)[1].colour, 0u) << "no colours: black";
}

} // namespace
