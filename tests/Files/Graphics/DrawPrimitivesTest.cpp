// The primitive drawer in a real window: the vertices each shape writes into
// the shared batch, the free-form builder, and the pixels rectangles,
// circles, lines and triangles light.
#include "Files/Graphics/DrawPrimitives.h"

#include <gtest/gtest.h>

#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Motion/MotionGrid.h"
#include "support/GraphicsWindow.h"

#include <string>

namespace
{

// Draws shapes in a real window and checks them at two stages. The first fixture empties the
// shared vertex batch before each test, so a body can draw one shape and read its vertices from
// the start of the buffer before they are flushed. The pixel fixture builds on it by opening a
// frame on a black back buffer, and its reads flush the batch first. One window serves a whole
// suite, while draw state, depth and view are set again for each test.
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 128;
constexpr int kWindowHeight = 96;

constexpr uint32_t kBlack = 0xFF000000u; // 0xAABBGGRR
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class DrawPrimitivesTest : public ::testing::Test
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
        // A fatal failure here makes the test framework skip the body, so no test draws without a
        // window.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        Draw_ResetState();
        // Viewport and view both match the window size, so one drawing unit is one pixel and shape
        // coordinates can be compared with pixel positions directly.
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        VertexBatch_Flush();
        // The bodies compare absolute vertex counts and index from zero, so the batch has to be
        // empty when they start.
        VertexBatch_Reset();
    }
    void TearDown() override
    {
        // Vertices a body left pending are dropped here, so they cannot show up in the next test's
        // batch.
        VertexBatch_Reset();
        Draw_ResetState();
        Gfx_SetDepth(0);
    }

    // Views the batch from its first byte as vertices of type V. Nothing checks the type, so V
    // must match the layout the last shape wrote: the rectangles here are read as TexturedVertex,
    // the circles and wide lines as ColouredVertex.
    template <typename V>
    static const V* Vertices()
    {
        return reinterpret_cast<const V*>(g_VertexBatch.pBuffer);
    }

    static inline TestGraphicsWindow* s_window = nullptr;
};

// ---- Vertices ------------------------------------------------------------------------------

TEST_F(DrawPrimitivesTest, AFilledRectangleCoversItsLastPixelAndNudgesWholeEdges)
{
    Draw_SetColour(0x0000FF);
    Gfx_SetDepth(5);
    // The extra pixel goes to the second corner as passed, before ordering: 10 becomes 11 and 10.5
    // becomes 11.5. After ordering, 20 is the right and bottom edge and, being whole, gets the
    // 0.01.
    Draw_Rectangle(false, 20, 20, 10, 10.5f); // reversed corners are ordered
    ASSERT_EQ(g_VertexBatch.vertexCount, 5);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleFan);
    EXPECT_EQ(g_VertexBatch.layout, kVertexStrideTextured);
    const auto* v = Vertices<TexturedVertex>();
    // x: 10 .. 20 + 1 (whole, so + 0.01); y: 10.5 + 1 = 11.5 and 20.
    const float xs[5] = {11.0f, 20.01f, 20.01f, 11.0f, 11.0f};
    const float ys[5] = {11.5f, 11.5f, 20.01f, 20.01f, 11.5f};
    // The corners run from the top left through top right, bottom right and bottom left; the fifth
    // vertex repeats the first to close the fan.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(v[i].x, xs[i], 1e-4) << i;
        EXPECT_NEAR(v[i].y, ys[i], 1e-4) << i;
        EXPECT_EQ(v[i].z, 5.0f);
        EXPECT_EQ(v[i].colour, 0xFF0000FFu);
    }
}

TEST_F(DrawPrimitivesTest, RectangleFormsSpanTheSpecifiedCoordinates)
{
    Draw_Rectangle(false, 10, 10, 20, 20);
    const auto* v = Vertices<TexturedVertex>();
    EXPECT_NEAR(v[0].x, 10.0f, 1e-4);
    EXPECT_NEAR(v[2].x, 21.01f, 1e-4);
    EXPECT_NEAR(v[2].y, 21.01f, 1e-4);
    VertexBatch_Reset();
    // The outline's strip is flushed by its corner points, which remain.
    Draw_Rectangle(true, 10, 10, 20, 20);
    // Outline corners get the 0.01 nudge but not the extra pixel of the filled form, hence 20.01
    // below where the fill had 21.01.
    ASSERT_EQ(g_VertexBatch.primitive, kPrimitivePointList);
    ASSERT_EQ(g_VertexBatch.vertexCount, 4);
    v = Vertices<TexturedVertex>();
    EXPECT_NEAR(v[0].x, 10.01f, 1e-4);
    EXPECT_NEAR(v[0].y, 10.01f, 1e-4);
    EXPECT_NEAR(v[2].x, 20.01f, 1e-4);
    EXPECT_NEAR(v[2].y, 20.01f, 1e-4);
}

TEST_F(DrawPrimitivesTest, CornerColoursFollowTheirCornersWithTheDrawAlpha)
{
    Draw_SetAlpha(0.5f);
    Draw_RectangleColour(0x000001, 0x000002, 0x000003, 0x000004, 0, 0, 4, 4, false);
    const auto* v = Vertices<TexturedVertex>();
    const uint32_t expected[5] = {0x7F000001u, 0x7F000002u, 0x7F000003u, 0x7F000004u, 0x7F000001u};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v[i].colour, expected[i]) << i;
}

TEST_F(DrawPrimitivesTest, CirclesHavePrecisionSidesInEitherForm)
{
    Draw_SetCirclePrecision(8);
    Draw_Circle(false, 50, 40, 10);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleList);
    // Eight sides make eight separate triangles of three vertices. Each starts at the centre, so
    // the second triangle ends at vertex 5, which is rim point 2.
    ASSERT_EQ(g_VertexBatch.vertexCount, 24);
    const auto* v = Vertices<ColouredVertex>();
    EXPECT_FLOAT_EQ(v[0].x, 50.0f);
    EXPECT_FLOAT_EQ(v[1].x, 60.0f);
    EXPECT_NEAR(v[5].y, 50.0f, 1e-4); // rim point 2 lies straight below
    VertexBatch_Reset();
    Draw_Ellipse(true, 10, 10, 30, 20);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveLineStrip);
    // The outline needs eight rim points plus a repeat of the first. The box 10,10 - 30,20 gives
    // centre (20, 15) with radii 10 and 5, so the rim starts at x = 30 and reaches y = 20 a
    // quarter turn later.
    ASSERT_EQ(g_VertexBatch.vertexCount, 9);
    v = Vertices<ColouredVertex>();
    EXPECT_FLOAT_EQ(v[0].x, 30.0f);
    EXPECT_NEAR(v[2].y, 20.0f, 1e-4);
    EXPECT_NEAR(v[8].x, 30.0f, 1e-4);
}

TEST_F(DrawPrimitivesTest, RoundedRectanglesAreFansOfPrecisionPlusSix)
{
    Draw_SetCirclePrecision(4);
    Draw_RoundRectColour(0x0000FF, 0x00FF00, false, 0, 0, 100, 50, 10, 10);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveTriangleFan);
    // Precision 4 gives 4 + 6 = 10 vertices: the centre in the first colour, then the rim in the
    // second, whose last point repeats vertex 1. The centre's x is half of 0 + 100.01.
    ASSERT_EQ(g_VertexBatch.vertexCount, 10);
    const auto* v = Vertices<TexturedVertex>();
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_NEAR(v[0].x, 50.005f, 1e-3);
    // First arc point: the lower-right arc centre plus (cw / 2, 0).
    EXPECT_NEAR(v[1].x, 100.01f, 1e-3);
    EXPECT_NEAR(v[1].y, 45.01f, 1e-3);
    EXPECT_EQ(v[1].colour, 0xFF00FF00u);
    EXPECT_EQ(v[9].x, v[1].x);
    EXPECT_EQ(v[9].y, v[1].y);
    VertexBatch_Reset();
    Draw_RoundRectColour(0x0000FF, 0x00FF00, true, 0, 0, 100, 50, 10, 10);
    EXPECT_EQ(g_VertexBatch.primitive, kPrimitiveLineStrip);
    v = Vertices<TexturedVertex>();
    // An outline has no centre vertex; its first rim point is written twice instead, in the second
    // colour.
    EXPECT_EQ(v[0].x, v[1].x);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u);
}

TEST_F(DrawPrimitivesTest, ZeroLengthWideLinesAndArrowsDrawNothing)
{
    Draw_LineWidth(5, 5, 5, 5, 3);
    Draw_Arrow(5, 5, 5, 5, 3);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
    // Width 4 puts the sides 2 units from the line, and the 0.01 nudge turns 2 and -2 into 2.01
    // and -1.99. Vertices 0 and 3 belong to the start and take the first colour, 1 and 2 to the
    // end.
    Draw_LineWidthColour(0x0000FF, 0xFF0000, 0, 0, 10, 0, 4);
    ASSERT_EQ(g_VertexBatch.vertexCount, 4);
    const auto* v = Vertices<ColouredVertex>();
    EXPECT_NEAR(v[0].y, 2.01f, 1e-4);
    EXPECT_NEAR(v[3].y, -1.99f, 1e-4);
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);
    EXPECT_EQ(v[1].colour, 0xFFFF0000u);
    EXPECT_EQ(v[2].colour, 0xFFFF0000u);
    EXPECT_EQ(v[3].colour, 0xFF0000FFu);
}

TEST_F(DrawPrimitivesTest, HealthBarsFillTheirShareInTheBlendedColour)
{
    struct Case
    {
        float amount;
        int32_t direction;
        float left, top, right, bottom; // expected filled vertices 0 and 2
        uint32_t colour;
    };
    // Low red, middle green, high blue; box 0,0 - 99,49.
    const Case cases[] = {
        {150, 0, 0, 0, 100.01f, 50.01f, 0xFFFF0000u},  // full bar, high colour
        {25, 0, 0, 0, 25.75f, 50.01f, 0xFF008080u},    // a quarter from the left, halfway low-middle
        {50, 1, 49.5f, 0, 100.01f, 50.01f, 0xFF00FF00u}, // keeps the right edge
        {50, 2, 0, 0, 100.01f, 25.5f, 0xFF00FF00u},      // keeps the top
        {50, 3, 0, 24.5f, 100.01f, 50.01f, 0xFF00FF00u}, // keeps the bottom
    };
    for (const Case& c : cases)
    {
        VertexBatch_Reset();
        Draw_HealthBar(0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0, 0, 99, 49, c.amount, c.direction, false, false);
        ASSERT_EQ(g_VertexBatch.vertexCount, 5) << c.amount;
        const auto* v = Vertices<TexturedVertex>();
        EXPECT_NEAR(v[0].x, c.left, 1e-3) << c.amount << " " << c.direction;
        EXPECT_NEAR(v[0].y, c.top, 1e-3) << c.amount << " " << c.direction;
        EXPECT_NEAR(v[2].x, c.right, 1e-3) << c.amount << " " << c.direction;
        EXPECT_NEAR(v[2].y, c.bottom, 1e-3) << c.amount << " " << c.direction;
        EXPECT_EQ(v[0].colour, c.colour) << c.amount << " " << c.direction;
    }
    VertexBatch_Reset();
    // Amounts of zero or less leave no bar at all, not even a degenerate one.
    Draw_HealthBar(0, 0, 0, 0, 0, 0, 99, 49, 0, 0, false, false);
    Draw_HealthBar(0, 0, 0, 0, 0, 0, 99, 49, -5, 0, false, false);
    EXPECT_EQ(g_VertexBatch.vertexCount, 0);
}

// ---- Free-form primitives --------------------------------------------------------------------

TEST_F(DrawPrimitivesTest, APrimitiveWithTooFewVerticesOrABadKindDrawsNothing)
{
    // The list kinds and strips fall one vertex short of their minimum. Kinds 0 and 7 get six
    // vertices, so the count cannot be what rejects them.
    const int32_t cases[][2] = {{kPrimitiveTriangleList, 2}, {kPrimitiveLineList, 1}, {kPrimitiveTriangleFan, 2},
                                {kPrimitiveLineStrip, 1},   {0, 6},                   {7, 6}};
    for (const auto& c : cases)
    {
        Draw_PrimitiveBegin(c[0], -1);
        for (int i = 0; i < c[1]; ++i)
            Draw_Vertex(float(i), float(i));
        Draw_PrimitiveEnd();
        EXPECT_EQ(g_VertexBatch.vertexCount, 0) << c[0];
    }
    // A single point is a complete primitive. The count of 1 also relies on the rejected cases
    // having left the batch empty, since nothing resets it in between.
    Draw_PrimitiveBegin(kPrimitivePointList, -1);
    Draw_Vertex(1, 2);
    Draw_PrimitiveEnd();
    EXPECT_EQ(g_VertexBatch.vertexCount, 1);
}

TEST_F(DrawPrimitivesTest, TheBuilderKeepsAtMost1001Vertices)
{
    Draw_PrimitiveBegin(kPrimitivePointList, -1);
    for (int i = 0; i < 1500; ++i)
        Draw_VertexColour(float(i), 0, 0x00FF00, 0.5f);
    // Vertices past the limit are dropped and the earliest are kept, so the last index, 1000,
    // still holds x = 1000.
    EXPECT_EQ(Draw_PrimitiveVertexCount(), kPrimitiveBuilderMaxVertices);
    Draw_PrimitiveEnd();
    ASSERT_EQ(g_VertexBatch.vertexCount, kPrimitiveBuilderMaxVertices);
    const auto* v = Vertices<TexturedVertex>();
    EXPECT_EQ(v[1000].x, 1000.0f);
    EXPECT_EQ(v[0].colour, 0x7F00FF00u);
}

TEST_F(DrawPrimitivesTest, TextureValuesAreIdsEntriesOrIllegal)
{
    const uint32_t pixels[4] = {kWhite, kWhite, kWhite, kWhite};
    const int32_t texture = Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(pixels), 16);
    ASSERT_NE(texture, kNoTextureId);
    TexturePageEntry entry = {};
    entry.x = 1;
    entry.y = 0;
    entry.drawnWidth = 1;
    entry.drawnHeight = 2;
    entry.texturePage = static_cast<int16_t>(texture);
    const int64_t handle = TPE_Register(&entry);

    // Coordinates given with an entry's handle are relative to the entry, and the drawer maps them
    // to the page: u = 0 becomes (1 + 0) / 2 = 0.5, the entry's left edge on the 2-texel page.
    Draw_PrimitiveBegin(kPrimitiveTriangleList, handle);
    Draw_VertexTexture(0, 0, 1.0f, 0.5f);
    Draw_VertexTexture(1, 0, 0, 0);
    Draw_VertexTextureColour(1, 1, 0, 1, 0x0000FF, 1);
    Draw_PrimitiveEnd();
    ASSERT_EQ(g_VertexBatch.vertexCount, 3);
    EXPECT_EQ(g_VertexBatch.pTexture, Texture_GetObject(texture));
    const auto* v = Vertices<TexturedVertex>();
    EXPECT_FLOAT_EQ(v[0].u, 1.0f); // (1 + 1 x 1) / 2
    EXPECT_FLOAT_EQ(v[0].v, 0.5f); // (0 + 2 x 0.5) / 2
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
    EXPECT_EQ(v[2].colour, 0xFF0000FFu);

    // If nothing is thrown the string stays empty and the comparison after the handler fails, so a
    // missing error is caught too.
    std::string error;
    try
    {
        Draw_PrimitiveBegin(kPrimitiveTriangleList, 5000);
    }
    catch (const ZkVLSException& e)
    {
        error = e.Message();
    }
    EXPECT_EQ(error, "Illegal texture supplied.");
    TPE_Unregister(handle);
    Texture_Delete(texture);
}

// ---- Pixels ---------------------------------------------------------------------------------

class DrawPrimitivesPixelTest : public DrawPrimitivesTest
{
  protected:
    void SetUp() override
    {
        DrawPrimitivesTest::SetUp();
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
        Draw_SetColour(0xFFFFFF);
    }
    void TearDown() override
    {
        // The frame is closed before the base fixture resets the state, mirroring the order of
        // SetUp.
        End_Frame(false);
        DrawPrimitivesTest::TearDown();
    }
    // Shapes wait in the batch until it is flushed, so a read without the flush would see the back
    // buffer as it was before them.
    static uint32_t Pixel(int x, int y)
    {
        VertexBatch_Flush();
        return TestGraphicsWindow::BackBufferPixel(x, y);
    }
};

TEST_F(DrawPrimitivesPixelTest, AFilledRectangleLightsExactlyItsPixelsInclusive)
{
    Draw_Rectangle(false, 10, 20, 30, 40);
    EXPECT_EQ(Pixel(10, 20), kWhite);
    EXPECT_EQ(Pixel(30, 40), kWhite);
    EXPECT_EQ(Pixel(20, 30), kWhite);
    EXPECT_EQ(Pixel(9, 30), kBlack);
    EXPECT_EQ(Pixel(31, 30), kBlack);
    EXPECT_EQ(Pixel(20, 19), kBlack);
    EXPECT_EQ(Pixel(20, 41), kBlack);
}

TEST_F(DrawPrimitivesPixelTest, AnOutlinedRectangleLightsItsEdgesAndCornersOnly)
{
    Draw_Rectangle(true, 10, 20, 30, 40);
    const int lit[][2] = {{10, 20}, {30, 20}, {30, 40}, {10, 40}, {20, 20}, {20, 40}, {10, 30}, {30, 30}};
    for (const auto& p : lit)
        EXPECT_EQ(Pixel(p[0], p[1]), kWhite) << p[0] << "," << p[1];
    // The points (11, 21) and (29, 39) lie diagonally just inside two corners and prove the
    // outline is one pixel thick.
    const int dark[][2] = {{20, 30}, {11, 21}, {29, 39}, {9, 30}, {31, 30}, {20, 19}, {20, 41}};
    for (const auto& p : dark)
        EXPECT_EQ(Pixel(p[0], p[1]), kBlack) << p[0] << "," << p[1];
}

TEST_F(DrawPrimitivesPixelTest, CircleCoverageFollowsThePrecision)
{
    // (x + 0.6 r, y + 0.6 r) lies inside the circle but outside the square
    // that precision 4 makes of it.
    Draw_SetCirclePrecision(4);
    // Precision 4 leaves a square standing on its corner, holding points whose x and y offsets add
    // up to at most 20. Pixel (72, 60) is 12 + 12 = 24 away by that measure but about 17 from the
    // centre, inside the true circle. It must be read before the second circle, as nothing is
    // cleared between them.
    Draw_Circle(false, 60, 48, 20);
    EXPECT_EQ(Pixel(60, 48), kWhite);
    EXPECT_EQ(Pixel(72, 60), kBlack);
    EXPECT_EQ(Pixel(60, 30), kWhite);
    Draw_SetCirclePrecision(64);
    Draw_Circle(false, 60, 48, 20);
    EXPECT_EQ(Pixel(72, 60), kWhite);
    EXPECT_EQ(Pixel(76, 64), kBlack); // beyond the radius
}

TEST_F(DrawPrimitivesPixelTest, LinesAndTrianglesLightTheirPixels)
{
    Draw_SetColour(0x00FF00);
    Draw_Line(5, 10, 50, 10);
    EXPECT_EQ(Pixel(20, 10), 0xFF00FF00u);
    EXPECT_EQ(Pixel(20, 12), kBlack);
    // The legs are 40 long, so a pixel is inside while its offsets from (60, 20) sum to less than
    // 40: 5 + 5 for the lit one, 35 + 35 for the dark one.
    Draw_Triangle(false, 60, 20, 100, 20, 60, 60);
    EXPECT_EQ(Pixel(65, 25), 0xFF00FF00u);
    EXPECT_EQ(Pixel(95, 55), kBlack);
    // Width 6 reaches 3 units either side of y = 80, so 82 is covered and 86 is not.
    Draw_LineWidth(10, 80, 50, 80, 6);
    EXPECT_EQ(Pixel(30, 82), 0xFF00FF00u);
    EXPECT_EQ(Pixel(30, 86), kBlack);
}

// A motion-planning grid draws its cells as filled rectangles over the room:
// blocked cells red, free ones half-intensity green; an unknown grid draws
// nothing.
TEST_F(DrawPrimitivesPixelTest, AMotionGridDrawsBlockedAndFreeCells)
{
    const int32_t grid = MotionGrid_Create(40, 60, 2, 2, 10, 10);
    // The cell is given as column, then row. With the grid's corner at (40, 60) and cells of 10,
    // cell (1, 0) starts at (50, 60) and holds pixel (55, 65).
    MotionGrid_AddCell(grid, 1, 0);
    MotionGrid_Draw(grid);
    MotionGrid_Draw(grid + 1);
    EXPECT_EQ(Pixel(45, 65), 0xFF008000u) << "free cell";
    EXPECT_EQ(Pixel(55, 65), 0xFF0000FFu) << "blocked cell";
    EXPECT_EQ(Pixel(55, 75), 0xFF008000u);
    EXPECT_EQ(Pixel(38, 65), kBlack);
    MotionGrid_FreeAll();
}

} // namespace
