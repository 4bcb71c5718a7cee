// Camera matrices: inversion, the orthographic and perspective builds with
// their inverses and products against hand-computed numbers, the simple-2D
// and perspective tests, the directions, copying state, and the view area a
// camera reports to the graphics layer when applied.
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Room/Room.h"
#include "tests/Files/Graphics/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using cameratest::MakeMatrix;
using cameratest::MatrixNear;

namespace
{

constexpr float kTolerance = 1e-6f;

// Takes the getter as a member pointer, so one helper serves the six matrix getters and their
// results can be used inside an expression.
Matrix Get(const CViewCamera& camera, void (CViewCamera::*getter)(Matrix*) const)
{
    Matrix m;
    (camera.*getter)(&m);
    return m;
}

Matrix Identity()
{
    Matrix m;
    Matrix_BuildIdentity(&m);
    return m;
}

// A camera at (x, y, w, h) with its orthographic matrices.
void Point(CViewCamera& camera, float x, float y, float w, float h, float angle)
{
    camera.SetViewX(x);
    camera.SetViewY(y);
    camera.SetViewWidth(w);
    camera.SetViewHeight(h);
    camera.SetViewAngle(angle);
    // The build takes the centre, not the corner: (100, 50, 320, 240) gives (260, 170). Size and
    // angle are not passed, so they must be set on the camera first.
    camera.BuildOrthoMatrices(x + w / 2.0f, y + h / 2.0f);
}

TEST(CameraMatrixInvertTest, InvertsByCofactorsAndLeavesASingularMatrixAlone)
{
    // Scale (2, 4, 8) then translate (3, 5, 7).
    Matrix m = MakeMatrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 3, 5, 7, 1});
    ASSERT_EQ(Matrix_Invert(&m), 1);
    // The inverse undoes the translation in scaled units, so its last row is -3/2, -5/4 and -7/8.
    EXPECT_TRUE(MatrixNear(m, MakeMatrix({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1.5f, -1.25f, -0.875f, 1}),
                           kTolerance));

    // A general matrix times its inverse is the identity.
    const Matrix general = MakeMatrix({1, 2, 0, 1, 0, 1, 3, 0, 2, 0, 1, 1, 4, 1, 0, 2});
    // Matrix_Invert works in place, so the original is kept for the product below.
    Matrix inverse = general;
    ASSERT_EQ(Matrix_Invert(&inverse), 1);
    Matrix product;
    Matrix_Multiply(&product, &general, &inverse);
    EXPECT_TRUE(MatrixNear(product, Identity(), 1e-5f));

    // The second row is twice the first, which makes the determinant zero. The call must return 0
    // and leave the matrix exactly as it was, which SetViewMatrix is seen to rely on further down.
    const Matrix singular = MakeMatrix({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5});
    Matrix copy = singular;
    EXPECT_EQ(Matrix_Invert(&copy), 0);
    EXPECT_TRUE(MatrixNear(copy, singular, 0.0f));
}

TEST(CameraMatrixBufferTest, MatricesTravelAsSixteenFloats)
{
    const Matrix m = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13.5f, -14, 15, 16});
    Buffer_Standard buffer(0, kBufferGrow, 1);
    Matrix_WriteToBuffer(&m, &buffer);
    EXPECT_EQ(buffer.m_UsedSize, 64);
    // Writing left the position at the end of the 64 bytes, so it has to go back to the start
    // before reading. The first read uses up those bytes and the second one must then fail.
    buffer.Seek(kBufferSeekStart, 0);
    Matrix back = {};
    ASSERT_TRUE(Matrix_ReadFromBuffer(&back, &buffer));
    EXPECT_TRUE(MatrixNear(back, m, 0.0f));
    EXPECT_FALSE(Matrix_ReadFromBuffer(&back, &buffer)); // nothing left
}

TEST(CameraMatrixTest, ANewCameraHasIdentityMatricesAndTheDefaults)
{
    CViewCamera camera;
    const auto getters = {&CViewCamera::GetProjMatrix,     &CViewCamera::GetViewMatrix,
                          &CViewCamera::GetViewProjMatrix, &CViewCamera::GetInvProjMatrix,
                          &CViewCamera::GetInvViewMatrix,  &CViewCamera::GetInvViewProjMatrix};
    for (auto getter : getters)
        EXPECT_TRUE(MatrixNear(Get(camera, getter), Identity(), 0.0f));
    EXPECT_EQ(cameratest::Describe(&camera), "-1: 0 0 0 0 a0 speed 0 0 border 0 0 target -1 scripts -1 -1 -1");
    EXPECT_TRUE(camera.IsSimple2D());
    EXPECT_TRUE(camera.IsOrthographic());
    EXPECT_FALSE(camera.IsDirty());
}

TEST(CameraMatrixTest, OrthographicMatricesOfAViewRectangle)
{
    CViewCamera camera;
    // A new camera is not dirty, so it is marked first; otherwise the check after the build could
    // not show that building clears the flag.
    camera.MarkDirty();
    Point(camera, 100, 50, 320, 240, 0);
    EXPECT_FALSE(camera.IsDirty());

    // Eye at (260, 170, -16000) looking along +z, y down the room.
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetViewMatrix),
                           MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -260, -170, 16000, 1}), kTolerance));
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetInvViewMatrix),
                           MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 260, 170, -16000, 1}), kTolerance));
    // Width 320, height 240, near 0, far 32000.
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetProjMatrix),
                           MakeMatrix({2.0f / 320, 0, 0, 0, 0, 2.0f / 240, 0, 0, 0, 0, 1.0f / 32000, 0, 0, 0, 0, 1}),
                           kTolerance));
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetInvProjMatrix),
                           MakeMatrix({160, 0, 0, 0, 0, 120, 0, 0, 0, 0, 32000, 0, 0, 0, 0, 1}), kTolerance));
    // The last row is the negated eye position scaled by the projection: -260 * 2 / 320 = -1.625,
    // -170 / 120, and 16000 / 32000 = 0.5. The room plane at z = 0 therefore lands halfway through
    // the depth range.
    EXPECT_TRUE(MatrixNear(
        Get(camera, &CViewCamera::GetViewProjMatrix),
        MakeMatrix({2.0f / 320, 0, 0, 0, 0, 2.0f / 240, 0, 0, 0, 0, 1.0f / 32000, 0, -1.625f, -170.0f / 120, 0.5f, 1}),
        kTolerance));
    // Read the other way, the centre of the projected space maps back to the eye, so the last row
    // is (260, 170, -16000). The tolerance is wider because rounding errors grow with the extra
    // multiplication or inversion.
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetInvViewProjMatrix),
                           MakeMatrix({160, 0, 0, 0, 0, 120, 0, 0, 0, 0, 32000, 0, 260, 170, -16000, 1}), 1e-5f));
    EXPECT_TRUE(camera.IsSimple2D());
    EXPECT_TRUE(camera.IsOrthographic());

    float v[3];
    camera.GetPosition(v);
    EXPECT_FLOAT_EQ(v[0], 260.0f);
    EXPECT_FLOAT_EQ(v[1], 170.0f);
    EXPECT_FLOAT_EQ(v[2], -16000.0f);
    camera.GetLookDirection(v);
    EXPECT_FLOAT_EQ(v[2], 1.0f);
    camera.GetUpDirection(v);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    camera.GetRightDirection(v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
}

TEST(CameraMatrixTest, ARotatedViewTurnsTheViewAxes)
{
    CViewCamera camera;
    Point(camera, 0, 0, 320, 240, 90);
    // Up is (sin -90, cos -90): the room's -x; the right axis is the room's +y.
    float v[3];
    camera.GetRightDirection(v);
    // Sine and cosine of 90 degrees in floats can leave a tiny remainder instead of an exact zero,
    // so these checks use an absolute tolerance.
    EXPECT_NEAR(v[0], 0.0f, kTolerance);
    EXPECT_NEAR(v[1], 1.0f, kTolerance);
    camera.GetUpDirection(v);
    EXPECT_NEAR(v[0], -1.0f, kTolerance);
    EXPECT_NEAR(v[1], 0.0f, kTolerance);
    EXPECT_TRUE(camera.IsSimple2D()); // a turn in the room plane is still 2D
}

TEST(CameraMatrixTest, APerspectiveProjectionMakesTheCameraPerspectiveAndRebuildsSo)
{
    CViewCamera camera;
    Point(camera, 0, 0, 320, 240, 0);
    // The 1 at the end of the third row copies z into w, and the last element is 0. That division
    // by depth makes the projection perspective; an orthographic one ends in 0, 0, 0, 1.
    const Matrix perspective = MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0});
    camera.SetProjMatrix(&perspective);
    EXPECT_FALSE(camera.IsOrthographic());
    EXPECT_FALSE(camera.IsSimple2D());

    camera.MarkDirty();
    // The rebuild keeps the kind of projection but not the numbers that were set: the x scale goes
    // from 1 to 2 / 1 = 2.
    camera.RebuildMatrices();
    EXPECT_FALSE(camera.IsDirty());
    // Eye at (160, 120, -320); projection (1, -(240 / 320), 1, 32000).
    float eye[3];
    camera.GetPosition(eye);
    EXPECT_FLOAT_EQ(eye[0], 160.0f);
    EXPECT_FLOAT_EQ(eye[1], 120.0f);
    EXPECT_FLOAT_EQ(eye[2], -320.0f);
    // With near 1 and far 32000 the depth scale is far / (far - near) = 32000 / 31999. The
    // negative height of 0.75 gives the y scale its minus sign.
    EXPECT_TRUE(MatrixNear(
        Get(camera, &CViewCamera::GetProjMatrix),
        MakeMatrix({2, 0, 0, 0, 0, -2.0f / 0.75f, 0, 0, 0, 0, 32000.0f / 31999, 1, 0, 0, -32000.0f / 31999, 0}),
        kTolerance));
    EXPECT_FALSE(camera.IsOrthographic());

    // And an orthographic projection set back makes it orthographic again.
    const Matrix ortho = MakeMatrix({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    camera.SetProjMatrix(&ortho);
    EXPECT_TRUE(camera.IsOrthographic());
    EXPECT_TRUE(camera.IsSimple2D());
}

TEST(CameraMatrixTest, SettingAMatrixKeepsItsInverseAndTheProductInStep)
{
    CViewCamera camera;
    Point(camera, 0, 0, 200, 100, 0);
    const Matrix view = MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, -20, 30, 1});
    camera.SetViewMatrix(&view);
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetInvViewMatrix),
                           MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, -30, 1}), kTolerance));
    Matrix product;
    // The projection from Point is still in place, since only the view was replaced. Vectors are
    // rows here, with the translation in the last row, so the product is view times projection, in
    // that order.
    const Matrix proj = Get(camera, &CViewCamera::GetProjMatrix);
    Matrix_Multiply(&product, &view, &proj);
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetViewProjMatrix), product, kTolerance));
    Matrix roundTrip;
    const Matrix vp = Get(camera, &CViewCamera::GetViewProjMatrix);
    const Matrix ivp = Get(camera, &CViewCamera::GetInvViewProjMatrix);
    Matrix_Multiply(&roundTrip, &vp, &ivp);
    EXPECT_TRUE(MatrixNear(roundTrip, Identity(), 1e-5f));

    // A view tilted out of the room plane is not simple 2D.
    const Matrix tilted = MakeMatrix({1, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    camera.SetViewMatrix(&tilted);
    EXPECT_FALSE(camera.IsSimple2D());

    // A singular view keeps itself as its "inverse".
    const Matrix flat = MakeMatrix({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The y row is all zero, so there is no inverse to compute, and the unchanged input of the
    // failed inversion becomes the stored result.
    camera.SetViewMatrix(&flat);
    EXPECT_TRUE(MatrixNear(Get(camera, &CViewCamera::GetInvViewMatrix), flat, 0.0f));
}

TEST(CameraMatrixTest, CopyStateTakesMatricesRectangleAndAngleOnly)
{
    CViewCamera source;
    Point(source, 10, 20, 300, 200, 45);
    // Speed, border and target get values unlike the defaults, so the description below would show
    // them if they were copied. It still reads speed 0, border 0 and target -1.
    source.SetSpeedX(5);
    source.SetBorderX(7);
    source.SetTarget(3);
    CViewCamera copy;
    copy.CopyState(&source);
    EXPECT_EQ(cameratest::Describe(&copy), "-1: 10 20 300 200 a45 speed 0 0 border 0 0 target -1 scripts -1 -1 -1");
    EXPECT_TRUE(MatrixNear(Get(copy, &CViewCamera::GetInvViewProjMatrix),
                           Get(source, &CViewCamera::GetInvViewProjMatrix), 0.0f));
    EXPECT_TRUE(MatrixNear(Get(copy, &CViewCamera::GetViewMatrix), Get(source, &CViewCamera::GetViewMatrix), 0.0f));
}

// ---- Applying ------------------------------------------------------------------------------

class CameraApplyTest : public ::testing::Test
{
  protected:
    // No room is current at the start, which the perspective test needs for its unit square.
    void SetUp() override
    {
        m_savedRoom = Room_Current();
        m_savedIndex = Room_CurrentIndex();
        Room_SetCurrent(nullptr, -1);
    }
    void TearDown() override { Room_SetCurrent(m_savedRoom, m_savedIndex); }

    // Reads the global view that the latest Apply filled in, so it belongs right after that call.
    // The tolerance is looser than for the matrices because the area is measured back from them.
    static void ExpectViewArea(float x, float y, float w, float h, float angle)
    {
        const GfxView2D& view = Gfx_GetView2D();
        EXPECT_NEAR(view.x, x, 1e-3f);
        EXPECT_NEAR(view.y, y, 1e-3f);
        EXPECT_NEAR(view.width, w, 1e-3f);
        EXPECT_NEAR(view.height, h, 1e-3f);
        EXPECT_NEAR(view.angle, angle, 1e-3f);
    }

    CRoomRecord* m_savedRoom = nullptr;
    int32_t m_savedIndex = -1;
};

TEST_F(CameraApplyTest, AnOrthographicCameraReportsItsViewArea)
{
    CViewCamera camera;
    Point(camera, 100, 50, 320, 240, 0);
    camera.Apply();
    ExpectViewArea(100, 50, 320, 240, 0);
    const GfxRect& bounds = Gfx_GetViewBounds();
    EXPECT_LE(bounds.left, 100.0f);
    EXPECT_GE(bounds.right, 420.0f);
}

TEST_F(CameraApplyTest, TheAreaIsReadBackFromTheMatricesSoARotationIsMeasuredFromThem)
{
    // The angle is read from the inverse view-projection, the other way round
    // from the one the camera was built with.
    struct Case
    {
        float angle;
        float reported;
    };
    // The reported angle is 360 minus the one set, so 30 becomes 330 and 300 becomes 60, while 180
    // stays as it is. The rectangle comes back unrotated, as it was given to Point.
    const Case cases[] = {{30, 330}, {90, 270}, {180, 180}, {300, 60}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        CViewCamera camera;
        Point(camera, 40, 30, 320, 240, c.angle);
        camera.Apply();
        ExpectViewArea(40, 30, 320, 240, c.reported);
    }
}

TEST_F(CameraApplyTest, ADirtyCameraIsRebuiltBeforeItIsApplied)
{
    CViewCamera camera;
    Point(camera, 0, 0, 100, 100, 0);
    camera.SetViewX(64);
    camera.SetViewWidth(200);
    // The setters change the fields while the matrices still describe x 0 and width 100. Since
    // Apply measures the matrices, the flag is what makes the new 64 and 200 reach the view area.
    camera.MarkDirty();
    camera.Apply();
    EXPECT_FALSE(camera.IsDirty());
    ExpectViewArea(64, 0, 200, 100, 0);
}

// A projection that flattens y leaves the view area no height: it has no
// direction to measure an angle from and is reported unrotated, with bounds
// that stay numbers.
TEST_F(CameraApplyTest, AViewAreaOfNoHeightIsUnrotated)
{
    struct Case
    {
        const char* what;
        Matrix projection;
        float width;
    };
    const Case cases[] = {
        // Without an inverse the product itself is read: x spans 2 x 0.5.
        {"y flattened", MakeMatrix({0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 1},
        {"everything flattened", MakeMatrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CViewCamera camera;
        // The view of a new camera is the identity, so the view-projection product equals this
        // matrix.
        camera.SetProjMatrix(&c.projection);
        camera.Apply();
        // The area is centred on the origin, so x is minus half the width: -0.5 for the first case
        // and 0 for the second.
        ExpectViewArea(-c.width / 2, 0, c.width, 0, 0);
        const GfxRect& bounds = Gfx_GetViewBounds();
        EXPECT_TRUE(std::isfinite(bounds.left) && std::isfinite(bounds.top) && std::isfinite(bounds.right) &&
                    std::isfinite(bounds.bottom));
    }
}

TEST_F(CameraApplyTest, APerspectiveCameraReportsTheWholeRoomOrAUnitSquare)
{
    CViewCamera camera;
    Point(camera, 100, 50, 320, 240, 0);
    const Matrix perspective = MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0});
    camera.SetProjMatrix(&perspective);
    camera.Apply();
    // The 320 by 240 rectangle given to Point plays no part once the projection is perspective.
    ExpectViewArea(0, 0, 1, 1, 0);

    CRoomRecord room;
    room.width = 800;
    room.height = 600;
    Room_SetCurrent(&room, 0);
    // The same camera is applied again with no change to it, so the room's size is looked up
    // during Apply and not kept from the earlier call.
    camera.Apply();
    ExpectViewArea(0, 0, 800, 600, 0);
    Room_SetCurrent(nullptr, -1);
}

} // namespace
