// The drawing depth, the world transforms and the world-matrix stack, and
// the flags the view set-ups keep.
#include "Files/Graphics/DrawingDepth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Support/Matrix.h"
#include "support/GraphicsTestContext.h"

namespace
{

constexpr int kWindowSize = 32;

TEST(DrawingDepthTest, DepthIsClampedToTheVisibleRange)
{
    struct Case
    {
        float in;
        float stored;
    };
    const Case cases[] = {
        {20000.0f, 16000.0f},
        {-16000.5f, -16000.0f},
        {16000.0f, 16000.0f},
        {-16000.0f, -16000.0f},
        {123.5f, 123.5f},
        {-0.25f, -0.25f},
        {std::numeric_limits<float>::infinity(), 16000.0f},
    };
    for (const Case& c : cases)
    {
        Gfx_SetDepth(c.in);
        EXPECT_EQ(Gfx_GetDepth(), c.stored) << c.in;
    }
    // NaN compares false with both limits, so a clamp may settle on different values depending on
    // how it is written. The test asks just for a result inside the range; a stored NaN would fail
    // both checks.
    Gfx_SetDepth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_GE(Gfx_GetDepth(), kDrawingDepthMin);
    EXPECT_LE(Gfx_GetDepth(), kDrawingDepthMax);
    // The depth is global state, so it goes back to zero for the tests that follow.
    Gfx_SetDepth(0.0f);
}

// Runs the world-matrix tests on one graphics context shared by the suite. The matrix and its
// stack are global, so both are reset before and after each test.
class WorldTransformTest : public ::testing::Test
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
        ASSERT_TRUE(s_started) << s_gl->Error();
        Gfx_WorldStackClear();
        Gfx_SetWorldIdentity();
    }
    void TearDown() override
    {
        Gfx_WorldStackClear();
        Gfx_SetWorldIdentity();
    }

    static void ExpectTransform(float x, float y, float z, float ex, float ey, float ez)
    {
        Gfx_TransformByWorld(&x, &y, &z);
        EXPECT_NEAR(x, ex, 1e-4f);
        EXPECT_NEAR(y, ey, 1e-4f);
        EXPECT_NEAR(z, ez, 1e-4f);
    }
    static Matrix World()
    {
        Matrix m;
        Gfx_GetMatrix(kMatrixWorld, &m);
        return m;
    }

    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* WorldTransformTest::s_gl = nullptr;
bool WorldTransformTest::s_started = false;

TEST_F(WorldTransformTest, TranslationSitsInTheLastRow)
{
    Gfx_SetWorldTranslation(5, 6, 7);
    const Matrix world = World();
    EXPECT_FLOAT_EQ(world.m[12], 5.0f);
    EXPECT_FLOAT_EQ(world.m[13], 6.0f);
    EXPECT_FLOAT_EQ(world.m[14], 7.0f);
    ExpectTransform(1, 1, 1, 6, 7, 8);
}

TEST_F(WorldTransformTest, AddedTransformsApplyAfterTheCurrentOne)
{
    // The origin tells the orders apart: moved and then scaled it lands on (2, 20, -3); scaled
    // first it would end at (1, 2, 3).
    Gfx_SetWorldTranslation(1, 2, 3);
    Gfx_AddWorldScaling(2, 10, -1);
    // Translate first, then scale.
    ExpectTransform(0, 0, 0, 2, 20, -3);

    // Setting replaces the whole matrix, so the earlier translation is gone: (1, 1, 0) scales to
    // (2, 2, 0) and then moves to (3, 2, 0).
    Gfx_SetWorldScaling(2, 2, 2);
    Gfx_AddWorldTranslation(1, 0, 0);
    ExpectTransform(1, 1, 0, 3, 2, 0);

    Gfx_SetWorldIdentity();
    Gfx_AddWorldRotationZ(90);
    Gfx_AddWorldTranslation(10, 0, 0);
    // The turn takes (1, 0, 0) onto the y axis and the translation then gives x = 10; in the other
    // order x would end near 0. The absolute value leaves the sense of the turn open.
    float x = 1, y = 0, z = 0;
    Gfx_TransformByWorld(&x, &y, &z);
    EXPECT_NEAR(std::fabs(y), 1.0f, 1e-4f);
    EXPECT_NEAR(x, 10.0f, 1e-4f);
}

// The axis form takes the negated angle, so about the z axis it turns as the
// z rotation does.
TEST_F(WorldTransformTest, RotationAboutTheZAxisMatchesTheZRotation)
{
    Gfx_SetWorldRotationZ(30);
    const Matrix aboutZ = World();
    // The axis has length 2, so the match also shows that its length does not affect the rotation.
    Gfx_SetWorldRotationAxis(0, 0, 2, 30);
    const Matrix aboutAxis = World();
    for (int i = 0; i < kMatrixElements; ++i)
        EXPECT_NEAR(aboutAxis.m[i], aboutZ.m[i], 1e-5f) << i;
}

// The cull rectangle is the view bounds seen through the inverse of the world
// matrix. A world matrix without an inverse, or whose inverse is not finite
// (its determinant too small for 1 / determinant, or an entry too large for a
// float), maps nothing back: the rectangle is the view bounds themselves.
TEST_F(WorldTransformTest, TheCullRectangleIsTheViewBoundsWhenTheWorldHasNoFiniteInverse)
{
    // The first case halves the bounds and cuts towards zero: 9.501 / 2 = 4.75 gives 4. In the
    // fourth the determinant is 1e-40, whose reciprocal 1e40 overflows a float. In the last the
    // determinant 4e-30 still has a finite reciprocal, so checking that alone would not be enough.
    struct Case
    {
        const char* what;
        float xScale;
        float yScale;
        float zScale;
        float zTranslation;
        GfxRect expected;
    };
    // The bounds: 9.501 .. 111.499 across, 19.501 .. 71.499 down.
    const Case cases[] = {
        {"scaled by two", 2, 2, 1, 0, {4, 9, 55, 35}},
        {"singular: x scaled by zero", 0, 1, 1, 0, {9, 19, 111, 71}},
        {"singular: both scaled by zero", 0, 0, 1, 0, {9, 19, 111, 71}},
        {"determinant below the smallest normal float", 1e-20f, 1e-20f, 1, 0, {9, 19, 111, 71}},
        // x and y invert finely; the inverse's z translation (-1e40) does not.
        {"an inverse entry beyond the float range", 2, 2, 1e-30f, 1e10f, {9, 19, 111, 71}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Gfx_SetViewBounds(10.5f, 20.5f, 100, 50, 0);
        Matrix world;
        Matrix_BuildIdentity(&world);
        world.m[0] = c.xScale;
        world.m[5] = c.yScale;
        world.m[10] = c.zScale;
        world.m[14] = c.zTranslation;
        Gfx_SetMatrix(kMatrixWorld, &world);
        // The update keeps its earlier rectangle until invalidated, so without this call a case
        // could see the previous one's result.
        Gfx_InvalidateCullRect();
        const GfxRect r = Gfx_UpdateCullRect();
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(WorldTransformTest, StackHoldsFiftyOneLevels)
{
    EXPECT_TRUE(Gfx_WorldStackIsEmpty());
    EXPECT_FALSE(Gfx_WorldStackPop());
    EXPECT_FALSE(Gfx_WorldStackTop());
    EXPECT_FALSE(Gfx_WorldStackDiscard());
    // Each level stores its own index as the x translation, so m[12] later tells which level was
    // loaded.
    for (int i = 0; i < kWorldStackSlots; ++i)
    {
        Gfx_SetWorldTranslation(static_cast<float>(i), 0, 0);
        EXPECT_TRUE(Gfx_WorldStackPush()) << i;
    }
    // 99 marks the current matrix as different from the stored levels, so the 50 read below must
    // have come from the stack.
    Gfx_SetWorldTranslation(99, 0, 0);
    EXPECT_FALSE(Gfx_WorldStackPush());
    // The refused push changed nothing: the top is still level 50.
    EXPECT_TRUE(Gfx_WorldStackTop());
    EXPECT_FLOAT_EQ(World().m[12], 50.0f);
    // Pop loads level 50 and removes it; the discard then takes off 49, so the next pop gives 48.
    EXPECT_TRUE(Gfx_WorldStackPop());
    EXPECT_FLOAT_EQ(World().m[12], 50.0f);
    EXPECT_TRUE(Gfx_WorldStackDiscard()); // level 49 dropped
    EXPECT_TRUE(Gfx_WorldStackPop());
    EXPECT_FLOAT_EQ(World().m[12], 48.0f);
    Gfx_WorldStackClear();
    EXPECT_TRUE(Gfx_WorldStackIsEmpty());
    EXPECT_FALSE(Gfx_WorldStackPop());
}

TEST_F(WorldTransformTest, TopKeepsTheLevel)
{
    Gfx_SetWorldTranslation(3, 0, 0);
    ASSERT_TRUE(Gfx_WorldStackPush());
    Gfx_SetWorldTranslation(8, 0, 0);
    // Top loads the stored matrix over the current one, 3 in place of 8, and leaves the level for
    // the later pop.
    EXPECT_TRUE(Gfx_WorldStackTop());
    EXPECT_FLOAT_EQ(World().m[12], 3.0f);
    EXPECT_FALSE(Gfx_WorldStackIsEmpty());
    EXPECT_TRUE(Gfx_WorldStackPop());
    EXPECT_TRUE(Gfx_WorldStackIsEmpty());
}

TEST_F(WorldTransformTest, ViewSetUpsKeepTheirFlags)
{
    Gfx_SetViewOrtho2D(0, 0, 100, 50, 0);
    EXPECT_TRUE(Gfx_IsOrtho2D());
    EXPECT_TRUE(Gfx_IsProjection2D());
    // The 2D view maps the rectangle's centre to the middle of clip space.
    Matrix wvp;
    Gfx_GetMatrix(kMatrixWorldViewProjection, &wvp);
    // The row-vector product for the point (50, 25, 0, 1): the z row adds nothing, and m[12] and
    // m[13] bring in the translation.
    const float cx = 50 * wvp.m[0] + 25 * wvp.m[4] + wvp.m[12];
    const float cy = 50 * wvp.m[1] + 25 * wvp.m[5] + wvp.m[13];
    EXPECT_NEAR(cx, 0.0f, 1e-4f);
    EXPECT_NEAR(cy, 0.0f, 1e-4f);

    const float eye[3] = {0, 0, -10};
    const float target[3] = {0, 0, 0};
    const float up[3] = {0, 1, 0};
    Gfx_SetViewPerspectiveFov(eye, target, up, 60, 1, 1, 100);
    EXPECT_FALSE(Gfx_IsOrtho2D());
    EXPECT_FALSE(Gfx_IsProjection2D());

    // The ortho call raises the flag again, so the check after the 2D perspective set-up shows
    // that this set-up clears it itself.
    Gfx_SetViewOrtho2D(0, 0, 10, 10, 0);
    Gfx_SetViewPerspective2D(0, 0, 10, 10, 0);
    EXPECT_FALSE(Gfx_IsOrtho2D());
    Gfx_SetViewMatrices2D(0, 0, kWindowSize, kWindowSize, 0);
}

} // namespace
