/*
 * Checks the matrix builders against hand-worked values and a plain reference multiplication.
 * Elements lie row by row and vectors are rows multiplied from the left, so translation sits in
 * the last row. Most outputs start from Poisoned, so an element that a builder forgets to write
 * shows up as 99. At, Transform and the Expect helpers carry the comparisons for all the tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Support/Matrix.h"

namespace
{

// An absolute tolerance for results that pass through trigonometry, where the cosine of 90 degrees
// comes out as a tiny number instead of 0.
constexpr float kTolerance = 1e-5f;

// Row 3, column 0 is element 12, the first of the translation.
float At(const Matrix& m, int row, int column)
{
    return m.m[row * kMatrixSize + column];
}

// Row vector times matrix.
void Transform(const Matrix& m, const float in[4], float out[4])
{
    // Each out[c] is written while in is still being read, so the two arrays must be different.
    for (int c = 0; c < kMatrixSize; ++c)
    {
        out[c] = 0.0f;
        for (int r = 0; r < kMatrixSize; ++r)
            out[c] += in[r] * At(m, r, c);
    }
}

void ExpectNear(const Matrix& actual, const Matrix& expected)
{
    for (int i = 0; i < kMatrixElements; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], kTolerance) << "element " << i;
}

void ExpectIdentity(const Matrix& m)
{
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    ExpectNear(m, identity);
}

// Sixteen consecutive values, all different, so a swapped row and column cannot go unnoticed.
Matrix Sequence(float start)
{
    Matrix m;
    for (int i = 0; i < kMatrixElements; ++i)
        m.m[i] = start + static_cast<float>(i);
    return m;
}

// 99 is far from the values the tests expect of a finished matrix.
Matrix Poisoned()
{
    Matrix m;
    for (float& v : m.m)
        v = 99.0f;
    return m;
}

} // namespace

TEST(Matrix, IdentityHasOnesOnTheDiagonal)
{
    Matrix m = Poisoned();
    Matrix_BuildIdentity(&m);
    for (int r = 0; r < kMatrixSize; ++r)
        for (int c = 0; c < kMatrixSize; ++c)
            EXPECT_EQ(At(m, r, c), r == c ? 1.0f : 0.0f);
}

// For the first element, row 1, 2, 3, 4 meets column -3, 1, 5, 9 and gives -3 + 2 + 15 + 36 = 50.
TEST(Matrix, MultiplyIsRowTimesColumn)
{
    const Matrix a = Sequence(1.0f);
    const Matrix b = Sequence(-3.0f);
    Matrix out = Poisoned();
    Matrix_Multiply(&out, &a, &b);
    for (int i = 0; i < kMatrixSize; ++i)
        for (int j = 0; j < kMatrixSize; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < kMatrixSize; ++k)
                sum += At(a, i, k) * At(b, k, j);
            EXPECT_FLOAT_EQ(At(out, i, j), sum);
        }
}

// With a shared output, an element written early could be read again as input. Sharing with the
// left operand endangers its rows and with the right its columns, so both are tried.
TEST(Matrix, MultiplyToAllowsOutputToAliasEitherInput)
{
    const Matrix a = Sequence(1.0f);
    const Matrix b = Sequence(-3.0f);
    Matrix expected;
    Matrix_Multiply(&expected, &a, &b);

    Matrix left = a;
    Matrix_MultiplyTo(&left, &left, &b);
    ExpectNear(left, expected);

    Matrix right = b;
    Matrix_MultiplyTo(&right, &a, &right);
    ExpectNear(right, expected);

    Matrix identity;
    Matrix_BuildIdentity(&identity);
    Matrix m = a;
    Matrix_MultiplyTo(&m, &m, &identity);
    ExpectNear(m, a);
}

// Angles are in degrees. At 90, the Z rotation takes +x to -y and +y to +x; these signs fix the
// turning direction of each builder.
TEST(Matrix, AxisRotationsMapUnitVectors)
{
    struct Case
    {
        void (*build)(Matrix*, float);
        float in[4];
        float expected[4];
    };
    const Case cases[] = {
        {Matrix_BuildRotationZ, {1, 0, 0, 1}, {0, -1, 0, 1}}, {Matrix_BuildRotationZ, {0, 1, 0, 1}, {1, 0, 0, 1}},
        {Matrix_BuildRotationX, {0, 1, 0, 1}, {0, 0, -1, 1}}, {Matrix_BuildRotationY, {1, 0, 0, 1}, {0, 0, 1, 1}},
        {Matrix_BuildRotationY, {0, 0, 1, 1}, {-1, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        Matrix m = Poisoned();
        c.build(&m, 90.0f);
        float out[4];
        Transform(m, c.in, out);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], c.expected[k], kTolerance) << "component " << k;
        EXPECT_EQ(At(m, 3, 3), 1.0f);
        EXPECT_EQ(At(m, 3, 0), 0.0f);
    }
}

TEST(Matrix, RotationAxisMatchesAxisBuildersAndNormalises)
{
    struct Case
    {
        float axis[3];
        void (*build)(Matrix*, float);
    };
    const Case cases[] = {
        {{2, 0, 0}, Matrix_BuildRotationX},
        {{0, 5, 0}, Matrix_BuildRotationY},
        {{0, 0, 0.5f}, Matrix_BuildRotationZ},
    };
    for (const Case& c : cases)
    {
        // The builder normalises the axis in place, so (0, 5, 0) comes back as (0, 1, 0). It gets
        // a copy because the case is const, and that copy is then checked for unit length.
        float axis[3] = {c.axis[0], c.axis[1], c.axis[2]};
        Matrix general = Poisoned();
        Matrix_BuildRotationAxis(&general, axis, 30.0f);
        EXPECT_NEAR(std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]), 1.0f, kTolerance);
        Matrix specific;
        c.build(&specific, -30.0f);
        // The axis builder's sign convention is the transpose of the plane
        // builders': the same angle turns the other way.
        ExpectNear(general, specific);
    }
}

// An axis of length zero has no direction to normalise, and the expected result is no rotation at
// all.
TEST(Matrix, RotationAboutZeroAxisIsIdentity)
{
    float axis[3] = {0, 0, 0};
    Matrix m = Poisoned();
    Matrix_BuildRotationAxis(&m, axis, 45.0f);
    ExpectIdentity(m);
}

// Looking along +z with y up leaves the axes unturned, so only the eye's negated position remains:
// (-1, -2, 10) in the last row. The up vector has length 3, so it need not be a unit vector.
TEST(Matrix, LookAtAlongZIsATranslation)
{
    const float eye[3] = {1, 2, -10};
    const float target[3] = {1, 2, 0};
    const float up[3] = {0, 3, 0};
    Matrix m = Poisoned();
    Matrix_BuildLookAt(&m, eye, target, up);
    Matrix expected;
    Matrix_BuildIdentity(&expected);
    expected.m[12] = -1;
    expected.m[13] = -2;
    expected.m[14] = 10;
    ExpectNear(m, expected);
}

// Eye to target is (-5, 11, -4), whose length is the root of 162, about 12.73. The view must place
// the target that far along z with x and y at 0.
TEST(Matrix, LookAtPutsTheTargetOnThePositiveZAxis)
{
    const float eye[3] = {3, -4, 5};
    const float target[3] = {-2, 7, 1};
    const float up[3] = {0, 0, 1};
    Matrix m;
    Matrix_BuildLookAt(&m, eye, target, up);
    const float in[4] = {target[0], target[1], target[2], 1};
    float out[4];
    Transform(m, in, out);
    const float distance = std::sqrt(25.0f + 121.0f + 16.0f);
    EXPECT_NEAR(out[0], 0.0f, 1e-4f);
    EXPECT_NEAR(out[1], 0.0f, 1e-4f);
    EXPECT_NEAR(out[2], distance, 1e-4f);
    EXPECT_EQ(At(m, 0, 3), 0.0f);
    EXPECT_EQ(At(m, 1, 3), 0.0f);
    EXPECT_EQ(At(m, 2, 3), 0.0f);
    EXPECT_EQ(At(m, 3, 3), 1.0f);
}

// Eye and target coincide, so the view direction has length zero and dividing by it would give
// NaN. Only the absence of NaN is checked, not the resulting orientation.
TEST(Matrix, LookAtWithEyeOnTargetHasNoNaN)
{
    const float point[3] = {1, 1, 1};
    const float up[3] = {0, 1, 0};
    Matrix m;
    Matrix_BuildLookAt(&m, point, point, up);
    for (float v : m.m)
        EXPECT_FALSE(std::isnan(v));
}

// The scales are 2/640 = 0.003125 and 2/480 = 1/240. Depth maps near to 0 and far to 1: for 10 to
// 110 the scale is 1/100 and the offset -10/100 = -0.1.
TEST(Matrix, Ortho)
{
    Matrix m = Poisoned();
    Matrix_BuildOrtho(&m, 640, 480, 0, 1);
    EXPECT_FLOAT_EQ(At(m, 0, 0), 0.003125f);
    EXPECT_FLOAT_EQ(At(m, 1, 1), 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(At(m, 2, 2), 1.0f);
    EXPECT_FLOAT_EQ(At(m, 3, 2), 0.0f);
    EXPECT_FLOAT_EQ(At(m, 3, 3), 1.0f);
    EXPECT_FLOAT_EQ(At(m, 2, 3), 0.0f);
    EXPECT_FLOAT_EQ(At(m, 3, 0), 0.0f);

    Matrix_BuildOrtho(&m, 100, 100, 10, 110);
    EXPECT_FLOAT_EQ(At(m, 2, 2), 0.01f);
    EXPECT_FLOAT_EQ(At(m, 3, 2), -0.1f);
}

// Width 4, height 2 and near 1 give 2/4 = 0.5 and 2/2 = 1. The depth scale is 11/10 = 1.1 with
// offset -1.1. Element (2, 3) copies z into w, so z = 1 ends at 0 and z = 11 at (12.1 - 1.1) / 11
// = 1.
TEST(Matrix, Perspective)
{
    Matrix m = Poisoned();
    Matrix_BuildPerspective(&m, 4, 2, 1, 11);
    EXPECT_FLOAT_EQ(At(m, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(At(m, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(At(m, 2, 2), 1.1f);
    EXPECT_FLOAT_EQ(At(m, 2, 3), 1.0f);
    EXPECT_FLOAT_EQ(At(m, 3, 2), -1.1f);
    EXPECT_FLOAT_EQ(At(m, 3, 3), 0.0f);
    EXPECT_FLOAT_EQ(At(m, 0, 1), 0.0f);
}

// The field of view is in radians, unlike the rotation angles. Half of it is 45 degrees, whose
// cotangent 1 is the y scale, and dividing by the aspect ratio 2 gives 0.5 for x.
TEST(Matrix, PerspectiveFov)
{
    Matrix m = Poisoned();
    const float halfPi = 1.5707964f;
    Matrix_BuildPerspectiveFov(&m, halfPi, 2.0f, 1, 11);
    EXPECT_NEAR(At(m, 1, 1), 1.0f, kTolerance);
    EXPECT_NEAR(At(m, 0, 0), 0.5f, kTolerance);
    EXPECT_FLOAT_EQ(At(m, 2, 2), 1.1f);
    EXPECT_FLOAT_EQ(At(m, 2, 3), 1.0f);
    EXPECT_FLOAT_EQ(At(m, 3, 2), -1.1f);
    EXPECT_FLOAT_EQ(At(m, 3, 3), 0.0f);
}

// Each row of arguments makes one divisor zero: width, height, or far minus near. The
// field-of-view builder takes the same numbers as an angle and an aspect ratio, so there the first
// two rows mean a zero angle and a zero ratio.
TEST(Matrix, DegenerateProjectionsGiveIdentity)
{
    using Builder = void (*)(Matrix*, float, float, float, float);
    const Builder builders[] = {Matrix_BuildOrtho, Matrix_BuildPerspective, Matrix_BuildPerspectiveFov};
    const float args[][4] = {{0, 480, 0, 1}, {640, 0, 0, 1}, {640, 480, 5, 5}};
    for (Builder build : builders)
        for (const auto& a : args)
        {
            Matrix m = Poisoned();
            build(&m, a[0], a[1], a[2], a[3]);
            ExpectIdentity(m);
        }
}
