// The shared vertex batch on a real GL context: when reservations join and
// when they flush, buffer growth, strip joining, the program chosen for a
// draw and what reaches the window.
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#endif

#include "Files/Buffer/VertexFormat.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "support/CapturingConsole.h"
#include "support/GraphicsTestContext.h"

namespace
{

constexpr int kWindowSize = 64;
constexpr int kQuadVertices = 6;
// Red is the lowest byte and alpha the highest, so opaque red is 0xFF0000FF. Vertex colours and
// pixels read back use this order, which lets the tests compare them directly.
constexpr uint32_t kClearPixel = 0xFF000000u; // opaque black, 0xAABBGGRR
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The id bit tells a custom format from the built-in layouts, whose layout number is their stride.
// The log test below shows the whole id as 0x1000007.
constexpr int kCustomId = kVertexFormatIdBit | 7;
// Well above what the joining tests reserve, so that running out of room does not cause a flush
// there.
constexpr int kRoomyBatch = 1024;

// Corners of a quad as two triangles, in clip space (identity matrices).
struct Corner
{
    float x;
    float y;
};
// Gives two triangles that share the diagonal from left top to right bottom, with both of its ends
// repeated. Clip space has y pointing up, so a quad over the whole window has top 1 and bottom -1.
void QuadCorners(float left, float top, float right, float bottom, Corner out[kQuadVertices])
{
    const Corner corners[kQuadVertices] = {{left, top},     {right, top},   {right, bottom},
                                           {right, bottom}, {left, bottom}, {left, top}};
    std::memcpy(out, corners, sizeof(corners));
}

// Works on the shared batch, so calls in a row may join or flush depending on its state. A failed
// ASSERT leaves only this helper, not the calling test. The other primitives passed in reuse the
// same six vertices.
void ReserveColouredQuad(float left, float top, float right, float bottom, uint32_t colour, int primitive = 4)
{
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(primitive, nullptr, kVertexStrideColoured, kQuadVertices));
    ASSERT_NE(v, nullptr);
    Corner corners[kQuadVertices];
    QuadCorners(left, top, right, bottom, corners);
    for (int i = 0; i < kQuadVertices; i++)
        v[i] = {corners[i].x, corners[i].y, 0.5f, colour};
}

// Covers the whole window. Texture coordinates come from the position by (x + 1) / 2, so -1
// becomes 0 and 1 becomes 1.
void ReserveTexturedQuad(GPUTexture* texture, uint32_t colour)
{
    auto* v = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, texture, kVertexStrideTextured, kQuadVertices));
    ASSERT_NE(v, nullptr);
    Corner corners[kQuadVertices];
    QuadCorners(-1, 1, 1, -1, corners);
    for (int i = 0; i < kQuadVertices; i++)
        v[i] = {(corners[i].x + 1) / 2, (corners[i].y + 1) / 2, colour, corners[i].x, corners[i].y, 0.5f};
}

void ReserveNormalQuad(uint32_t colour)
{
    auto* v = static_cast<NormalVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideNormal, kQuadVertices));
    ASSERT_NE(v, nullptr);
    Corner corners[kQuadVertices];
    QuadCorners(-1, 1, 1, -1, corners);
    for (int i = 0; i < kQuadVertices; i++)
        v[i] = {corners[i].x, corners[i].y, 0.5f, 0, 0, 1, colour, 0.5f, 0.5f};
}

// Strip vertices marked by their x so the buffer can be read back.
void ReserveMarkedStrip(int count, float firstMark)
{
    // The marks run up from firstMark, so a value read back names both the strip and the vertex:
    // 103 is the fourth vertex of the strip that starts at 100. All points lie on one line, so
    // these strips cover no pixels when drawn.
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleStrip, nullptr, kVertexStrideColoured, count));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < count; i++)
        v[i] = {firstMark + static_cast<float>(i), 0, 0, kWhite};
}

// Reads the batch's own memory, which still holds the vertices after a flush. It is valid only for
// coloured vertices and for indices already reserved.
float MarkAt(int index)
{
    return reinterpret_cast<const ColouredVertex*>(g_VertexBatch.pBuffer)[index].x;
}

// With all three matrices set to identity, vertex positions are clip space coordinates, which is
// what the pixel positions in the tests rely on.
void SetIdentityMatrices()
{
    Matrix identity = {};
    for (int i = 0; i < 4; i++)
        identity.m[i * 5] = 1.0f;
    Gfx_SetMatrix(kMatrixWorld, &identity);
    Gfx_SetMatrix(kMatrixView, &identity);
    Gfx_SetMatrix(kMatrixProjection, &identity);
}

// The custom formats the tests hand the batch through the lookup hook.
VertexElement s_TwoColourElements[] = {
    {0, kVertexElementFloat2, kVertexUsagePosition, 1},
    {8, kVertexElementColour, kVertexUsageColour, 2},
    {12, kVertexElementColour, kVertexUsageColour, 4},
};
// The stride of 16 is the sum of the three elements, 8 bytes of position and twice 4 bytes of
// colour. The 7 joins the element bits 1, 2 and 4.
VertexFormat s_TwoColourFormat = {kCustomId, 3, s_TwoColourElements, nullptr, 7, 16,
                                  (1u << kVertexUsagePosition) | (1u << kVertexUsageColour)};
// Answers null for every other id, so a wrong id behaves like a format that does not exist.
VertexFormat* FindTestFormat(int id)
{
    return id == kCustomId ? &s_TwoColourFormat : nullptr;
}

// Must keep the offsets 0, 8 and 12 and the size of 16 that s_TwoColourElements and
// s_TwoColourFormat describe, because the batch reads these bytes by the format.
struct TwoColourVertex
{
    float x;
    float y;
    uint32_t first;
    uint32_t second;
};

// Needs FindTestFormat installed as the hook first. Without it the format is unknown and gets a
// stride of 1, and six vertices of 16 bytes would be written where 6 bytes were reserved.
void ReserveTwoColourQuad(uint32_t first, uint32_t second)
{
    auto* v = static_cast<TwoColourVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kCustomId, kQuadVertices));
    ASSERT_NE(v, nullptr);
    Corner corners[kQuadVertices];
    QuadCorners(-1, 1, 1, -1, corners);
    for (int i = 0; i < kQuadVertices; i++)
        v[i] = {corners[i].x, corners[i].y, first, second};
}

// The batch, render state, matrices and current program are global and shared by all tests on one
// context. SetUp therefore brings them to a known state instead of relying on the order of the
// tests.
class VertexBatchTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        if (!s_started)
            GTEST_FAIL() << "no GL context: " << s_gl->Error();
        g_VertexFormat_FindHook = nullptr;
        ShaderProgram_Request(kShaderNoProgram);
        RenderState_Set(kRSBlendEnable, 0);
        RenderState_Set(kRSZTestEnable, 0);
        RenderState_Set(kRSCullMode, 0);
        RenderState_Set(kRSAlphaTestEnable, 0);
        RenderState_Set(kRSFogEnable, 0);
        RenderState_Set(kRSLighting, 0);
        // Like the states above, this only becomes pending here and reaches GL with the flush
        // below. It has to be applied before glClear, which obeys the colour mask: a mask left at
        // 0 would keep old pixels in the window.
        RenderState_Set(kRSColourWriteEnable, 15);
        VertexBatch_Flush();
        SetIdentityMatrices();
        Gfx_SetViewportRect(0, 0, kWindowSize, kWindowSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Room for every test's batches, so joins depend only on parameters.
        ASSERT_NE(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, kRoomyBatch), nullptr);
        // Forgets the vertices reserved above, which were not filled in, without drawing them. The
        // grown buffer stays.
        VertexBatch_Reset();
        // Set last, so flushes made while preparing are not counted against the test.
        g_VertexBatchFlushCount = 0;
    }
    // Runs even when SetUp failed, so it has to check for a context itself. The first flush draws
    // what the test left behind. The second draws nothing, but applies the request for no program,
    // which would otherwise stay pending.
    void TearDown() override
    {
        g_VertexFormat_FindHook = nullptr;
        if (s_started)
        {
            VertexBatch_Flush();
            ShaderProgram_Request(kShaderNoProgram);
            VertexBatch_Flush();
        }
    }

    // Draws what is batched and reads the window at (x, y), y from the top.
    uint32_t FlushAndRead(int x, int y)
    {
        VertexBatch_Flush();
        // Waits until GL has finished drawing, so the pixel read next is the result of the flush.
        glFinish();
        return s_gl->ReadPixel(x, y);
    }

    static TestGraphics* s_gl;
    static bool s_started;
};
TestGraphics* VertexBatchTest::s_gl = nullptr;
bool VertexBatchTest::s_started = false;

// ---- joining and flushing ----------------------------------------------------

TEST_F(VertexBatchTest, EqualReservationsShareOneDraw)
{
    // The three quads cover the upper left, lower right and upper right quarters. The lower left
    // stays empty, so the pixel at (16, 48) shows that nothing else was drawn.
    ReserveColouredQuad(-1, 1, 0, 0, kRed);
    ReserveColouredQuad(0, 0, 1, -1, kRed);
    ReserveColouredQuad(0, 1, 1, 0, kRed);
    EXPECT_EQ(g_VertexBatchFlushCount, 0);
    EXPECT_EQ(g_VertexBatch.vertexCount, 3 * kQuadVertices);
    VertexBatch_Flush();
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveNone);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    // All three quads were in that one draw.
    glFinish();
    EXPECT_EQ(s_gl->ReadPixel(16, 16), kRed);
    EXPECT_EQ(s_gl->ReadPixel(48, 48), kRed);
    EXPECT_EQ(s_gl->ReadPixel(48, 16), kRed);
    EXPECT_EQ(s_gl->ReadPixel(16, 48), kClearPixel);
    // Flushing the empty batch draws nothing more.
    VertexBatch_Flush();
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
}

TEST_F(VertexBatchTest, DifferentTextureLayoutOrPrimitiveFlushesFirst)
{
    const uint32_t pixels[4] = {kRed, kRed, kRed, kRed};
    GPUTexture* a = GPUTexture_CreateFromPixels(pixels, 2, 2, nullptr);
    GPUTexture* b = GPUTexture_CreateFromPixels(pixels, 2, 2, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    struct Step
    {
        int primitive;
        GPUTexture* texture;
        int layout;
        int flushesBefore;
    };
    // Changes one parameter at a time: the texture in the third step, then the layout, then the
    // primitive. A repeated step must join. The expected running count is 0, 0, 1, 2, 3, 3.
    const Step steps[] = {
        {kPrimitiveTriangleList, a, kVertexStrideTextured, 0}, {kPrimitiveTriangleList, a, kVertexStrideTextured, 0},
        {kPrimitiveTriangleList, b, kVertexStrideTextured, 1}, {kPrimitiveTriangleList, b, kVertexStrideNormal, 1},
        {kPrimitiveLineList, b, kVertexStrideNormal, 1},       {kPrimitiveLineList, b, kVertexStrideNormal, 0},
    };
    int flushes = 0;
    for (const Step& step : steps)
    {
        flushes += step.flushesBefore;
        ASSERT_NE(VertexBatch_Reserve(step.primitive, step.texture, step.layout, 4), nullptr);
        // Fills the whole batch with zeros, because a later step or the flush draws it. All its
        // points then coincide and the memory is not left unset.
        std::memset(g_VertexBatch.pBuffer, 0, static_cast<size_t>(g_VertexBatch.vertexCount * g_VertexBatch.stride));
        EXPECT_EQ(g_VertexBatchFlushCount, flushes);
    }
    // The batch still refers to texture b, so it has to be drawn before the textures are
    // destroyed.
    VertexBatch_Flush();
    GPUTexture_Destroy(a);
    GPUTexture_Destroy(b);
}

// Two fans cannot be one draw, since all triangles of a fan share its first vertex, and joined
// line strips would gain a line between them. The first reservation finds the batch empty, so only
// the second one flushes.
TEST_F(VertexBatchTest, FansAndLineStripsAlwaysStartANewBatch)
{
    for (int primitive : {kPrimitiveTriangleFan, kPrimitiveLineStrip})
    {
        SCOPED_TRACE(primitive);
        g_VertexBatchFlushCount = 0;
        ReserveColouredQuad(-1, 1, 1, -1, kRed, primitive);
        ReserveColouredQuad(-1, 1, 1, -1, kRed, primitive);
        EXPECT_EQ(g_VertexBatchFlushCount, 1);
        EXPECT_EQ(g_VertexBatch.vertexCount, kQuadVertices);
        VertexBatch_Flush();
        EXPECT_EQ(g_VertexBatchFlushCount, 2);
    }
}

TEST_F(VertexBatchTest, PendingRenderStateFlushesAndAppliesToTheNextBatchOnly)
{
    ReserveColouredQuad(-1, 1, 0, -1, kRed); // left half
    RenderState_Set(kRSColourWriteEnable, 0);
    // A summary other than 0 means that changes wait to be applied. It is back at 0 after the
    // reservation below has applied them.
    EXPECT_NE(g_RenderState.summary, 0u);
    // This reservation first draws the red left half with the old state and then applies the new
    // mask. Applying it earlier would have lost the left half too.
    ReserveColouredQuad(0, 1, 1, -1, kRed); // right half, drawn with writes off
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
    EXPECT_EQ(g_RenderState.summary, 0u);
    EXPECT_EQ(g_GLApplied.colourMask, 0u);
    // The flush inside draws the right half with all colour writes off, so its pixel keeps the
    // clear colour.
    EXPECT_EQ(FlushAndRead(48, 32), kClearPixel);
    EXPECT_EQ(s_gl->ReadPixel(16, 32), kRed);
    RenderState_Set(kRSColourWriteEnable, 15);
}

TEST_F(VertexBatchTest, FlushingAnEmptyBatchStillAppliesPendingChanges)
{
    BuiltinShaders_Create();
    const int program = g_BuiltinPrograms.colourOnly[0];
    RenderState_Set(kRSBlendEnable, 1);
    ShaderProgram_Request(program);
    VertexBatch_Flush();
    // The counter counts draws, not calls: with no vertices batched it stays at 0 although the
    // state and the program below were applied.
    EXPECT_EQ(g_VertexBatchFlushCount, 0);
    EXPECT_EQ(g_RenderState.summary, 0u);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(g_ShaderProgramState.pending);
    EXPECT_EQ(g_ShaderProgramState.current, program);

    // A pending shader change also keeps a reservation from joining.
    ReserveColouredQuad(-1, 1, 1, -1, kRed);
    // The two quads are equal in every batch parameter, so only the waiting program change can
    // cause the flush. The first quad is drawn before the request takes effect.
    ShaderProgram_Request(kShaderNoProgram);
    ReserveColouredQuad(-1, 1, 1, -1, kRed);
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
    EXPECT_EQ(g_ShaderProgramState.current, kShaderNoProgram);
    RenderState_Set(kRSBlendEnable, 0);
}

TEST_F(VertexBatchTest, UnreserveGivesBackTheLastVertices)
{
    ReserveColouredQuad(-1, 1, 1, -1, kRed);
    const int before = g_VertexBatch.vertexCount;
    // Goes from 6 to 18 vertices. Giving back the same 12 returns to 6, and the first quad stays
    // batched.
    ASSERT_NE(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 12), nullptr);
    VertexBatch_Unreserve(12);
    EXPECT_EQ(g_VertexBatch.vertexCount, before);
    // Asks for 11 back when only 6 are left; the count stops at 0 instead of going negative.
    VertexBatch_Unreserve(before + 5); // never below empty
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    // Giving back all vertices is a separate step from forgetting the batch. The reset clears the
    // primitive too, so the next reservation starts from an empty batch.
    VertexBatch_Reset();
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveNone);
}

// ---- capacity ---------------------------------------------------------------------

TEST_F(VertexBatchTest, AReservationReachingCapacityMinusTwoFlushesFirst)
{
    // SetUp left a large buffer, so it is freed to let the sizes below follow from this test's
    // first reservation alone.
    VertexBatch_FreeBuffer();
    ASSERT_NE(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 10), nullptr);
    EXPECT_EQ(g_VertexBatch.bufferSize, 256u); // 160 bytes to the next power of two
    EXPECT_EQ(g_VertexBatch.capacity, 16);
    ASSERT_NE(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 3), nullptr);
    EXPECT_EQ(g_VertexBatchFlushCount, 0); // 13 < 16 - 2
    EXPECT_EQ(g_VertexBatch.vertexCount, 13);
    // The limit is on the total after the reservation: 13 + 1 = 14 is no longer below 16 - 2, so
    // the 13 are drawn and the new batch holds just one vertex.
    ASSERT_NE(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 1), nullptr);
    EXPECT_EQ(g_VertexBatchFlushCount, 1); // 14 reaches 16 - 2
    EXPECT_EQ(g_VertexBatch.vertexCount, 1);
    VertexBatch_Reset();
}

// A run of equal small reservations must not stay stuck at the capacity where
// joining stops: the buffer grows with the run, so that once it has grown a
// whole run of 1,000 quads is one draw.
TEST_F(VertexBatchTest, ARunOfEqualQuadsGrowsTheBufferUntilItIsOneDraw)
{
    constexpr int kQuads = 1000;
    // Draws one run and leaves its number of draws in the counter. The vertices are zeroed because
    // growing or the final flush will draw them. A failed ASSERT ends only the lambda, so the
    // counts are checked outside it.
    const auto drawRun = [] {
        g_VertexBatchFlushCount = 0;
        for (int i = 0; i < kQuads; ++i)
        {
            void* room = VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, kQuadVertices);
            ASSERT_NE(room, nullptr);
            std::memset(room, 0, static_cast<size_t>(kQuadVertices) * kVertexStrideColoured);
        }
        VertexBatch_Flush();
    };
    VertexBatch_FreeBuffer();
    // Starts without a buffer. One quad is 96 bytes, which rounds up to 128; the run is 6000
    // vertices or 96000 bytes, which rounds up to 131072. That is ten doublings, and with the
    // flush at the end 11 draws, within the bound of 12.
    drawRun();
    // Growing took a few draws, one per doubling at most.
    EXPECT_LE(g_VertexBatchFlushCount, 12);
    // A run that outgrows the buffer once more grows it again; by the third
    // run the buffer holds the whole run.
    drawRun();
    // Leaves room for one more growth in the middle of the run besides the flush at its end.
    EXPECT_LE(g_VertexBatchFlushCount, 2);
    drawRun();
    EXPECT_GE(g_VertexBatch.capacity, kQuads * kQuadVertices);
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
}

TEST_F(VertexBatchTest, BufferGrowsToPowersOfTwoAndForTheCombinedBatch)
{
    struct Case
    {
        const char* name;
        int first;
        int second;
        size_t sizeAfterFirst;
        size_t sizeAfterSecond;
    };
    // Sizes are 16 bytes a vertex, rounded up to a power of two. 1000 vertices need 16000 bytes
    // and get 16384, and both together need 32000 and get 32768. 10000 get 262144, room for 16384.
    // 20000 need 320000 and get 524288.
    const Case cases[] = {
        // 1000 + 1000 vertices outgrow 1024: the buffer grows for both.
        {"combined", 1000, 1000, 16384, 32768},
        // 10000 + 10000 is beyond the vertex limit: only the new batch counts.
        {"beyond the limit", 10000, 10000, 262144, 262144},
        // One reservation above the limit still gets its room.
        {"oversized", 20000, 1, 524288, 524288},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The buffer is kept between batches and the sizes must not depend on the case before, so
        // each case starts without one.
        VertexBatch_FreeBuffer();
        void* first = VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, c.first);
        ASSERT_NE(first, nullptr);
        // The second reservation may draw this batch before it starts its own, so the memory has
        // to be filled by then.
        std::memset(first, 0, static_cast<size_t>(c.first) * kVertexStrideColoured);
        EXPECT_EQ(g_VertexBatch.bufferSize, c.sizeAfterFirst);
        void* second = VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, c.second);
        ASSERT_NE(second, nullptr);
        std::memset(second, 0, static_cast<size_t>(c.second) * kVertexStrideColoured);
        EXPECT_EQ(g_VertexBatch.bufferSize, c.sizeAfterSecond);
        EXPECT_EQ(g_VertexBatch.capacity, static_cast<int>(c.sizeAfterSecond / kVertexStrideColoured));
        VertexBatch_Reset();
    }
    EXPECT_EQ(VertexBatch_GetMaxVertices(), 16384);
    // Works out at 36 bytes for each of the 16384 vertices.
    EXPECT_EQ(VertexBatch_GetMaxBytes(), 589824);
    EXPECT_TRUE(Gfx_UsesBufferObjects());
}

// ---- strips ---------------------------------------------------------------------------

TEST_F(VertexBatchTest, StripsJoinWithDegenerateVertices)
{
    // A join repeats the last vertex of the old strip and then the first of the new one, so the
    // triangles between have no area. The new strip must start at an even index to keep its
    // winding, so it takes 2 extra vertices after 4 and 3 after 5.
    struct Case
    {
        int firstStrip;
        int joinVertices;
    };
    for (const Case& c : {Case{4, 2}, Case{5, 3}})
    {
        SCOPED_TRACE(c.firstStrip);
        g_VertexBatchFlushCount = 0;
        // The strips are marked from 0, 100 and 200, so a value read from the buffer tells which
        // strip it was copied from.
        ReserveMarkedStrip(c.firstStrip, 0);
        ReserveMarkedStrip(4, 100);
        ReserveMarkedStrip(4, 200);
        // Gives 4 + 2 = 6 or 5 + 3 = 8, an even index in both cases.
        const int secondStart = c.firstStrip + c.joinVertices;
        // The second strip's joining vertices were written when the third came.
        EXPECT_EQ(MarkAt(c.firstStrip), MarkAt(c.firstStrip - 1));
        for (int i = c.firstStrip + 1; i < secondStart; i++)
            EXPECT_EQ(MarkAt(i), 100) << i;
        EXPECT_EQ(MarkAt(secondStart), 100);
        // The third strip's join is written at the flush.
        const int join = secondStart + 4;
        // The second strip has 4 vertices, so the join sits at 10 or 12 and the third strip starts
        // at 12 or 14.
        const int third = join + ((join % 2) == 0 ? 2 : 3);
        // The join cannot be written when the strip is reserved, because the caller fills in the
        // strip's first vertex only afterwards. The batch remembers the position instead, and the
        // next reservation or the flush fills it in.
        EXPECT_EQ(g_VertexBatch.joinIndex, join);
        EXPECT_EQ(g_VertexBatch.vertexCount, third + 4);
        VertexBatch_Flush();
        EXPECT_EQ(g_VertexBatchFlushCount, 1);
        EXPECT_EQ(g_VertexBatch.joinIndex, 0);
        // The last vertex of the second strip, 100 + 3, repeated as the first joining vertex.
        EXPECT_EQ(MarkAt(join), 103);
        for (int i = join + 1; i < third; i++)
            EXPECT_EQ(MarkAt(i), 200) << i;
        EXPECT_EQ(MarkAt(third), 200);
        EXPECT_EQ(MarkAt(third + 3), 203);
    }
}

TEST_F(VertexBatchTest, JoinedStripsDrawBothStripsAndNothingBetween)
{
    // Two squares as 4-vertex strips, left and right, with a gap between.
    const float squares[2][2] = {{-1.0f, -0.25f}, {0.25f, 1.0f}};
    // Both strips go into one batch. In the 64 pixel window the left square ends at x 24 and the
    // right one starts at 40, so the pixel at 32 would show any triangle drawn between them.
    for (const auto& square : squares)
    {
        auto* v = static_cast<ColouredVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleStrip, nullptr, kVertexStrideColoured, 4));
        ASSERT_NE(v, nullptr);
        v[0] = {square[0], 1, 0.5f, kGreen};
        v[1] = {square[0], -1, 0.5f, kGreen};
        v[2] = {square[1], 1, 0.5f, kGreen};
        v[3] = {square[1], -1, 0.5f, kGreen};
    }
    EXPECT_EQ(FlushAndRead(8, 32), kGreen);
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
    EXPECT_EQ(s_gl->ReadPixel(56, 32), kGreen);
    EXPECT_EQ(s_gl->ReadPixel(32, 32), kClearPixel);
}

// ---- what reaches the window -------------------------------------------------------------

TEST_F(VertexBatchTest, ColouredTriangleGivesTheExpectedPixels)
{
    auto* v = static_cast<ColouredVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, 3));
    ASSERT_NE(v, nullptr);
    // The lower-left half of the window.
    v[0] = {-1, 1, 0.5f, kRed};
    v[1] = {1, -1, 0.5f, kRed};
    v[2] = {-1, -1, 0.5f, kRed};
    // Rows count from the top, so (8, 56) lies inside the lower left half and (56, 8) lies outside
    // it.
    EXPECT_EQ(FlushAndRead(8, 56), kRed);
    EXPECT_EQ(s_gl->ReadPixel(56, 8), kClearPixel);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBatchTest, UnknownPrimitiveDrawsAsTriangleList)
{
    // 9 is none of the known primitives. Drawn as a list, the six vertices cover the whole window,
    // centre included.
    ReserveColouredQuad(-1, 1, 1, -1, kBlue, 9);
    EXPECT_EQ(FlushAndRead(32, 32), kBlue);
}

TEST_F(VertexBatchTest, TexturedLayoutSamplesTheBatchTexture)
{
    const uint32_t pixels[4] = {kGreen, kGreen, kGreen, kGreen};
    GPUTexture* texture = GPUTexture_CreateFromPixels(pixels, 2, 2, nullptr);
    ASSERT_NE(texture, nullptr);
    // White vertices leave the texture colour as it is, so green can only come from the texture.
    ReserveTexturedQuad(texture, kWhite);
    EXPECT_EQ(FlushAndRead(32, 32), kGreen);
    // No texture: the default white texture times the vertex colour.
    ReserveTexturedQuad(nullptr, kBlue);
    EXPECT_EQ(FlushAndRead(32, 32), kBlue);
    GPUTexture_Destroy(texture);
}

TEST_F(VertexBatchTest, MatricesReachTheBuiltinProgram)
{
    // Scales x and y by one half, so the full quad shrinks to -0.5 to 0.5, which is pixels 16 to
    // 48. The centre is still covered, while the pixel at (4, 4) no longer is.
    Matrix half = {};
    half.m[0] = 0.5f;
    half.m[5] = 0.5f;
    half.m[10] = 1.0f;
    half.m[15] = 1.0f;
    Gfx_SetMatrix(kMatrixProjection, &half);
    ReserveColouredQuad(-1, 1, 1, -1, kRed);
    EXPECT_EQ(FlushAndRead(32, 32), kRed);
    EXPECT_EQ(s_gl->ReadPixel(4, 4), kClearPixel);
    SetIdentityMatrices();
}

TEST_F(VertexBatchTest, AlphaTestVariantDiscardsAtTheReference)
{
    // Red with an alpha of 0x40, a value right at the reference used below.
    const uint32_t faint = 0x400000FFu;
    ReserveColouredQuad(-1, 1, 1, -1, faint);
    EXPECT_EQ(FlushAndRead(32, 32), faint); // blending off: written as is

    // Removes the pixels of the first draw. They have the same colour, so without this a discarded
    // quad would look as if it had been drawn.
    glClear(GL_COLOR_BUFFER_BIT);
    RenderState_Set(kRSAlphaTestEnable, 1);
    RenderState_Set(kRSAlphaRef, 0x40);
    ReserveColouredQuad(-1, 1, 1, -1, faint);
    EXPECT_EQ(FlushAndRead(32, 32), kClearPixel);
    // A fragment has to be above the reference to be kept: 0x40 is discarded against 0x40 and
    // passes against 0x3F.
    RenderState_Set(kRSAlphaRef, 0x3F);
    ReserveColouredQuad(-1, 1, 1, -1, faint);
    EXPECT_EQ(FlushAndRead(32, 32), faint);
}

TEST_F(VertexBatchTest, FogVariantMixesInTheFogColour)
{
    // Fog from z 0 to 0.1: everything at z 0.5 is fully fogged.
    RenderState_SetFog(true, 0xFF0000u, 0.0f, 0.1f);
    // The quad is red and lies at z 0.5, far past the fog's end at 0.1. A blue pixel means that
    // the fog colour replaced the vertex colour completely.
    ReserveColouredQuad(-1, 1, 1, -1, kRed);
    EXPECT_EQ(FlushAndRead(32, 32), kBlue);
    RenderState_SetFog(false, 0, 0, 0);
}

TEST_F(VertexBatchTest, NormalLayoutUsesTheLitProgramOnlyWithLighting)
{
    // The green ambient light is set before both draws, so the first one shows that it has no
    // effect while lighting is off.
    Gfx_SetAmbientLight(0xFF00FF00u);
    ReserveNormalQuad(kRed);
    EXPECT_EQ(FlushAndRead(32, 32), kRed); // textured with normals: vertex colour

    RenderState_Set(kRSLighting, 1);
    ReserveNormalQuad(kRed);
    // No lights enabled: the vertex colour adds nothing and the ambient shows.
    EXPECT_EQ(FlushAndRead(32, 32), kGreen);
    Gfx_SetAmbientLight(0);
}

// ---- custom vertex formats -------------------------------------------------------------------

TEST_F(VertexBatchTest, UnknownCustomFormatLogsTakesStrideOneAndDrawsNothing)
{
    // SetUp cleared the lookup hook, so the custom id is not found. The capture starts before the
    // reservation because that is the call that logs.
    ConsoleCapture capture;
    void* room = VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kCustomId, 8);
    ASSERT_NE(room, nullptr);
    // With a stride of 1, eight vertices take just 8 bytes, and no more than that may be written.
    std::memset(room, 0xFF, 8);
    EXPECT_EQ(g_VertexBatch.stride, 1);
    EXPECT_NE(capture.console.text.find("Invalid vertex format: 0x1000007\n"), std::string::npos)
        << capture.console.text;
    EXPECT_EQ(FlushAndRead(32, 32), kClearPixel);
    // The batch still goes through a flush and is counted, although no program can be chosen for
    // it and no pixel changes.
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
    EXPECT_EQ(Gfx_SelectProgram(kCustomId), nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBatchTest, FormatWithoutRoomTakesStrideOne)
{
    static VertexFormat empty = {kCustomId, 0, nullptr, nullptr, 0, 0, 0};
    // This format is found, unlike in the test before, but has no elements and a size of 0. The
    // hook is a plain function pointer, so the lambda cannot capture anything and the format has
    // to be static.
    g_VertexFormat_FindHook = [](int id) -> VertexFormat* { return id == kCustomId ? &empty : nullptr; };
    ASSERT_NE(VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kCustomId, 3), nullptr);
    EXPECT_EQ(g_VertexBatch.stride, 1);
    // The capacity is the buffer size divided by the stride, so a stride of 0 would have nothing
    // valid to divide by.
    EXPECT_GT(g_VertexBatch.capacity, 0);
    std::memset(g_VertexBatch.pBuffer, 0, 3);
    EXPECT_EQ(FlushAndRead(32, 32), kClearPixel); // nothing to feed: the colour-only needs are not met
}

TEST_F(VertexBatchTest, ListedAttributesAreFedByUsageAndUsageIndex)
{
    g_VertexFormat_FindHook = &FindTestFormat;
    constexpr const char* vertex = R"(#version 120
attribute vec2 in_Position;
attribute vec4 in_Colour0;
attribute vec4 in_Colour1;
uniform float u_Pick;
varying vec4 v_colour;
void main()
{
    v_colour = mix(in_Colour0, in_Colour1, u_Pick);
    gl_Position = vec4(in_Position, 0.5, 1.0);
}
)";
    constexpr const char* fragment = "#version 120\nvarying vec4 v_colour;\nvoid main() { gl_FragColor = v_colour; }\n";
    // The two colours get usage indices 0 and 1 from their order here, and these pair them with
    // the first and second colour element of the format.
    const char* names[] = {"in_Position", "in_Colour0", "in_Colour1"};
    const int index = ShaderProgram_Add(vertex, fragment, nullptr, nullptr, 3, names);
    ASSERT_GE(index, 0);
    const ShaderProgram* program = ShaderProgram_Get(index);
    ShaderProgram_Request(index);
    // Nothing is batched, but the flush makes the requested program current. The uniform set in
    // the loop goes to the current program, so this has to come first.
    VertexBatch_Flush();
    for (float pick : {0.0f, 1.0f})
    {
        SCOPED_TRACE(pick);
        // The shader mixes by this value: 0 gives in_Colour0, fed with red, and 1 gives
        // in_Colour1, fed with blue. Testing both shows that the two elements reach different
        // attributes.
        ShaderProgram_SetVector(g_GL.GetUniformLocation(program->program, "u_Pick"), 1, 1, &pick);
        ReserveTwoColourQuad(kRed, kBlue);
        EXPECT_EQ(FlushAndRead(32, 32), pick == 0.0f ? kRed : kBlue);
    }
}

TEST_F(VertexBatchTest, WithoutAnAttributeListTheFirstElementOfAUsageWins)
{
    g_VertexFormat_FindHook = &FindTestFormat;
    constexpr const char* vertex = R"(#version 120
attribute vec2 in_Position;
attribute vec4 in_Colour;
varying vec4 v_colour;
void main()
{
    v_colour = in_Colour;
    gl_Position = vec4(in_Position, 0.5, 1.0);
}
)";
    constexpr const char* fragment = "#version 120\nvarying vec4 v_colour;\nvoid main() { gl_FragColor = v_colour; }\n";
    // Added without names, so the program has no attribute list and the batch can match elements
    // to attributes by usage only.
    const int index = ShaderProgram_Add(vertex, fragment, nullptr, nullptr, 0, nullptr);
    ASSERT_GE(index, 0);
    ShaderProgram_Request(index);
    VertexBatch_Flush();
    ReserveTwoColourQuad(kGreen, kBlue);
    // The format has two colour elements and the shader one colour input. Blue here would mean
    // that the second element had replaced the first.
    EXPECT_EQ(FlushAndRead(32, 32), kGreen);
}

TEST_F(VertexBatchTest, CustomFormatWithoutAUserShaderUsesTheBuiltinProgram)
{
    g_VertexFormat_FindHook = &FindTestFormat;
    ReserveTwoColourQuad(kBlue, kRed);
    // The stride comes from the format found through the hook, not from the layout number as with
    // the built-in layouts.
    EXPECT_EQ(g_VertexBatch.stride, 16);
    // Position and colour only: the colour-only program, fed the first colour.
    EXPECT_EQ(FlushAndRead(32, 32), kBlue);
}

TEST_F(VertexBatchTest, GLDescriptionFollowsElementTypesAndCountsUsages)
{
    VertexElement elements[] = {
        {0, kVertexElementFloat3, kVertexUsagePosition, 1}, {12, kVertexElementColour, kVertexUsageColour, 2},
        {16, kVertexElementUByte4, kVertexUsageTextureCoord, 4}, {20, kVertexElementColour, kVertexUsageColour, 8},
        {24, kVertexElementFloat1, kVertexUsageTextureCoord, 16}, {28, 9, 9, 32},
    };
    // The 63 joins the six element bits from 1 to 32.
    VertexFormat format = {kCustomId, 6, elements, nullptr, 63, 28, 0};
    VertexFormat_BuildGLDescription(&format);
    ASSERT_NE(format.pGLDescription, nullptr);
    struct Expected
    {
        GLenum type;
        int components;
        int normalised;
        int usageIndex;
    };
    // Colour and UByte4 are both four unsigned bytes, but only the colour is normalised to the
    // range 0 to 1. Usage indices count separately for each usage, so the second colour and the
    // second texture coordinate both get 1. The unknown type 9 is described as four floats.
    const Expected expected[] = {{GL_FLOAT, 3, 0, 0},         {GL_UNSIGNED_BYTE, 4, 1, 0}, {GL_UNSIGNED_BYTE, 4, 0, 0},
                                 {GL_UNSIGNED_BYTE, 4, 1, 1}, {GL_FLOAT, 1, 0, 1},         {GL_FLOAT, 4, 0, 0}};
    for (int i = 0; i < 6; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(format.pGLDescription[i].glType, expected[i].type);
        EXPECT_EQ(format.pGLDescription[i].components, expected[i].components);
        EXPECT_EQ(format.pGLDescription[i].normalised, expected[i].normalised);
        EXPECT_EQ(format.pGLDescription[i].usageIndex, expected[i].usageIndex);
    }
    // The description belongs to the format and is freed through it; the pointer is cleared as
    // well, so it does not dangle.
    VertexFormat_FreeGLDescription(&format);
    EXPECT_EQ(format.pGLDescription, nullptr);
}

// ---- vertex buffers in buffer objects ---------------------------------------------------------

TEST_F(VertexBatchTest, VertexBufferDrawsFromItsBufferObject)
{
    // Starts zeroed, so the first Init finds no earlier GL object to replace.
    GPUVertexBuffer buffer = {};
    ASSERT_TRUE(GPUVertexBuffer_Init(&buffer, kVertexStrideColoured, kQuadVertices, 0));
    ASSERT_NE(buffer.pName, nullptr);
    EXPECT_EQ(buffer.pName->unused, -1);
    EXPECT_EQ(buffer.stride, kVertexStrideColoured);
    EXPECT_TRUE(GPUVertexBuffer_IsResident(&buffer));
    ColouredVertex vertices[kQuadVertices];
    Corner corners[kQuadVertices];
    QuadCorners(-1, 1, 1, -1, corners);
    for (int i = 0; i < kQuadVertices; i++)
        vertices[i] = {corners[i].x, corners[i].y, 0.5f, kGreen};
    GPUVertexBuffer_Upload(&buffer, vertices, sizeof(vertices));

    // Whatever is batched is drawn first.
    ReserveColouredQuad(-1, 1, 1, -1, kRed);
    // Both quads cover the whole window. Green at the centre therefore shows that the batched red
    // quad was drawn before the buffer and not over it.
    Gfx_DrawVertexBuffer(kPrimitiveTriangleList, kQuadVertices, kVertexStrideColoured, nullptr, &buffer);
    EXPECT_EQ(g_VertexBatchFlushCount, 1);
    glFinish();
    EXPECT_EQ(s_gl->ReadPixel(32, 32), kGreen);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    // The binding has to be back at 0: while a buffer is bound, GL takes a vertex pointer as an
    // offset into that buffer instead of an address in memory.
    EXPECT_EQ(bound, 0);

    // A count beyond the buffer draws only what the buffer holds.
    glClear(GL_COLOR_BUFFER_BIT);
    // Asks for 600 vertices from a buffer of 6. The count is cut to what the buffer holds, so GL
    // does not read past its end.
    Gfx_DrawVertexBuffer(kPrimitiveTriangleList, kQuadVertices * 100, kVertexStrideColoured, nullptr, &buffer);
    glFinish();
    EXPECT_EQ(s_gl->ReadPixel(32, 32), kGreen);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Nothing for a count of 0 or a buffer without its GL object.
    glClear(GL_COLOR_BUFFER_BIT);
    Gfx_DrawVertexBuffer(kPrimitiveTriangleList, 0, kVertexStrideColoured, nullptr, &buffer);
    GPUVertexBuffer_Destroy(&buffer);
    EXPECT_EQ(buffer.pName, nullptr);
    EXPECT_FALSE(GPUVertexBuffer_IsResident(&buffer));
    // The buffer has no GL object any more. The clear pixel below covers this call and the one
    // with a count of 0, since neither may draw.
    Gfx_DrawVertexBuffer(kPrimitiveTriangleList, kQuadVertices, kVertexStrideColoured, nullptr, &buffer);
    glFinish();
    EXPECT_EQ(s_gl->ReadPixel(32, 32), kClearPixel);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBatchTest, VertexBufferUsageFollowsTheDynamicFlag)
{
    using GetBufferParameteriv = void (*)(GLenum, GLenum, GLint*);
    auto getParameter = reinterpret_cast<GetBufferParameteriv>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetBufferParameteriv")));
    ASSERT_NE(getParameter, nullptr);
    const uint8_t data[64] = {};
    for (uint32_t flags : {0u, kGPUVertexBufferDynamic})
    {
        GPUVertexBuffer buffer = {};
        ASSERT_TRUE(GPUVertexBuffer_Init(&buffer, kVertexStrideTextured, 2, flags));
        GPUVertexBuffer_Upload(&buffer, data, sizeof(data));
        // The parameter queries read whichever buffer is bound, so it is bound for them and
        // released again before the checks.
        g_GL.BindBuffer(GL_ARRAY_BUFFER, buffer.pName->name);
        GLint usage = 0;
        GLint size = 0;
        getParameter(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
        getParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        g_GL.BindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(usage, flags != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        // GL's size is that of the uploaded data, all 64 bytes.
        EXPECT_EQ(size, 64);
        // Initialising again replaces the GL object.
        ASSERT_TRUE(GPUVertexBuffer_Init(&buffer, kCustomId, 2, flags));
        EXPECT_EQ(buffer.stride, 1); // no such format
        EXPECT_NE(buffer.pName->name, 0u);
        GPUVertexBuffer_Destroy(&buffer);
    }
}

} // namespace
