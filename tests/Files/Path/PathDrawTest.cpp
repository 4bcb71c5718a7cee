// Drawing a path into the vertex batch on a started graphics layer: one line
// strip with the white texture, the current depth and the draw colour, and a
// strip longer than the batch takes split into pieces that share their
// joining vertex.
#include "Files/Path/Path.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "support/GraphicsWindow.h"

namespace
{

constexpr int kDisplaySize = 256;
constexpr int kWindowSize = 64;
constexpr uint32_t kColour = 0xFF336699u;

class PathDraw : public ::testing::Test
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
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        VertexBatch_Flush();
        VertexBatch_Reset();
        PathServices services = {};
        services.drawColour = [] { return kColour; };
        Path_SetServices(&services);
    }
    void TearDown() override
    {
        VertexBatch_Reset();
        Path_SetServices(nullptr);
        Gfx_SetDepth(0);
    }

    static const ColouredVertex* Vertices() { return reinterpret_cast<const ColouredVertex*>(g_VertexBatch.pBuffer); }

    static inline TestGraphicsWindow* s_window = nullptr;
};

TEST_F(PathDraw, APathIsOneLineStripAtTheCurrentDepthAndColour)
{
    CPathData path;
    path.SetClosed(false);
    path.AddPoint(10, 20, 100);
    path.AddPoint(50, 20, 100); // length 40: 10 vertices
    Gfx_SetDepth(-7.0f);
    path.Draw(false, 0, 0);

    ASSERT_EQ(g_VertexBatch.primitive, kPrimitiveLineStrip);
    ASSERT_EQ(g_VertexBatch.vertexCount, 10);
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideColoured);
    ASSERT_NE(Gfx_GetWhiteTextureSlot(), nullptr);
    EXPECT_EQ(g_VertexBatch.pTexture, Gfx_GetWhiteTextureSlot()->texture);
    const ColouredVertex* v = Vertices();
    EXPECT_FLOAT_EQ(v[0].x, 0.0f) << "relative: the path starts at (x, y)";
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);
    EXPECT_FLOAT_EQ(v[9].x, 36.0f);
    EXPECT_EQ(v[9].z, -7.0f);
    EXPECT_EQ(v[9].colour, kColour);

    CPathData tiny;
    tiny.AddPoint(0, 0, 100);
    tiny.AddPoint(0, 1, 100);
    VertexBatch_Reset();
    tiny.Draw(true, 0, 0);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0) << "shorter than half a vertex step: nothing";
}

TEST_F(PathDraw, AStripLongerThanTheBatchGoesInPiecesSharingAVertex)
{
    constexpr int32_t kVertices = kVertexBatchMaxVertices + 1000;
    CPathData path;
    path.SetClosed(false);
    path.AddPoint(0, 0, 100);
    path.AddPoint(float(kVertices) * 4.0f, 0, 100);
    ASSERT_EQ(path.DrawVertexCount(), kVertices);
    path.Draw(true, 0, 0);

    // The first piece was drawn when the second was reserved; the batch
    // holds the second, which starts with the first piece's last vertex.
    ASSERT_EQ(g_VertexBatch.primitive, kPrimitiveLineStrip);
    ASSERT_EQ(g_VertexBatch.vertexCount, 1 + 1000);
    // Vertex i lies at the fraction accumulated by adding 1 / count i times.
    std::vector<float> expectedX;
    float t = 0.0f;
    for (int32_t i = 0; i < kVertices; i++)
    {
        expectedX.push_back(path.XPosition(t));
        t += 1.0f / float(kVertices);
    }
    const ColouredVertex* v = Vertices();
    EXPECT_EQ(v[0].x, expectedX[kVertexBatchMaxVertices - 1]);
    EXPECT_EQ(v[1].x, expectedX[kVertexBatchMaxVertices]);
    EXPECT_EQ(v[1000].x, expectedX[kVertices - 1]);
    EXPECT_EQ(v[1000].colour, kColour);
}

} // namespace
