/*
 * Builds rotation, view and projection matrices in row-major order and multiplies them. The view
 * and projection builders suit row vectors: translation sits in row 3, and in Matrix_Multiply `a`
 * acts before `b`. View depth grows from the eye towards the target, and the projections map zNear
 * to 0 and zFar to 1. Every builder writes the whole matrix, so `out` needs no setup. Rotations
 * take degrees, the field of view radians.
 */
#include "Files/Support/Matrix.h"

#include <cmath>

namespace
{

struct Vec3
{
    float x, y, z;
};

Vec3 Load(const float* v)
{
    return {v[0], v[1], v[2]};
}

Vec3 Sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector stays zero: dividing by its length would fill the matrix
// with NaNs.
Vec3 Normalise(Vec3 v)
{
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f)
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

float& At(Matrix* out, int row, int column)
{
    return out->m[row * kMatrixSize + column];
}

void Clear(Matrix* out)
{
    for (float& value : out->m)
        value = 0.0f;
}

// Identity with the 2x2 block at rows/columns (i, j) set to a rotation.
void BuildPlaneRotation(Matrix* out, float degrees, int i, int j, bool negateUpper)
{
    const float radians = degrees * kMatrixDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    Matrix_BuildIdentity(out);
    At(out, i, i) = c;
    At(out, j, j) = c;
    // The two sines need opposite signs. For rows 1 and 2 at 90 degrees with negateUpper, (1, 2)
    // is -1 and (2, 1) is 1.
    At(out, i, j) = negateUpper ? -s : s;
    At(out, j, i) = negateUpper ? s : -s;
}

} // namespace

void Matrix_BuildIdentity(Matrix* out)
{
    Clear(out);
    for (int k = 0; k < kMatrixSize; ++k)
        At(out, k, k) = 1.0f;
}

// `out` must be neither `a` nor `b`: elements are written while both inputs are still being read.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b)
{
    for (int i = 0; i < kMatrixSize; ++i)
    {
        for (int j = 0; j < kMatrixSize; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < kMatrixSize; ++k)
                sum += a->m[i * kMatrixSize + k] * b->m[k * kMatrixSize + j];
            out->m[i * kMatrixSize + j] = sum;
        }
    }
}

// The local product lets `out` be one of the inputs.
void Matrix_MultiplyTo(Matrix* out, const Matrix* a, const Matrix* b)
{
    Matrix product;
    Matrix_Multiply(&product, a, b);
    *out = product;
}

void Matrix_BuildRotationX(Matrix* out, float degrees)
{
    BuildPlaneRotation(out, degrees, 1, 2, true);
}

void Matrix_BuildRotationY(Matrix* out, float degrees)
{
    // The pair (0, 2) runs against the cyclic order x, y, z, so the sign flips to match the X and
    // Z rotations.
    BuildPlaneRotation(out, degrees, 0, 2, false);
}

void Matrix_BuildRotationZ(Matrix* out, float degrees)
{
    BuildPlaneRotation(out, degrees, 0, 1, true);
}

// Also writes the normalised axis back to the caller's array.
void Matrix_BuildRotationAxis(Matrix* out, float* axis, float degrees)
{
    const Vec3 n = Normalise(Load(axis));
    axis[0] = n.x;
    axis[1] = n.y;
    axis[2] = n.z;
    // For a zero axis the formulas below would leave the cosine on the diagonal, which scales
    // instead of rotating.
    if (Dot(n, n) == 0.0f)
    {
        Matrix_BuildIdentity(out);
        return;
    }
    const float radians = degrees * kMatrixDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    const float x = n.x, y = n.y, z = n.z;
    Clear(out);
    At(out, 0, 0) = c + t * x * x;
    At(out, 0, 1) = t * x * y + s * z;
    At(out, 0, 2) = t * x * z - s * y;
    At(out, 1, 0) = t * x * y - s * z;
    At(out, 1, 1) = c + t * y * y;
    At(out, 1, 2) = t * y * z + s * x;
    At(out, 2, 0) = t * x * z + s * y;
    At(out, 2, 1) = t * y * z - s * x;
    At(out, 2, 2) = c + t * z * z;
    At(out, 3, 3) = 1.0f;
}

void Matrix_BuildLookAt(Matrix* out, const float* eye, const float* target, const float* up)
{
    const Vec3 e = Load(eye);
    const Vec3 zAxis = Normalise(Sub(Load(target), e));
    const Vec3 xAxis = Normalise(Cross(Normalise(Load(up)), zAxis));
    // Recomputed because `up` need not be perpendicular to the view direction. It needs both other
    // axes, so it comes last.
    const Vec3 yAxis = Normalise(Cross(zAxis, xAxis));
    const Vec3 axes[3] = {xAxis, yAxis, zAxis};
    Clear(out);
    for (int column = 0; column < 3; ++column)
    {
        At(out, 0, column) = axes[column].x;
        At(out, 1, column) = axes[column].y;
        At(out, 2, column) = axes[column].z;
        // Moves the eye to the origin: with the eye at (0, 0, -5) looking at the origin, element
        // (3, 2) is 5, the target's depth.
        At(out, 3, column) = -Dot(axes[column], e);
    }
    At(out, 3, 3) = 1.0f;
}

void Matrix_BuildPerspectiveFov(Matrix* out, float fovRadians, float aspect, float zNear, float zFar)
{
    if (fovRadians == 0.0f || aspect == 0.0f || zNear == zFar)
    {
        Matrix_BuildIdentity(out);
        return;
    }
    const float h = 1.0f / std::tan(fovRadians / 2.0f);
    Clear(out);
    At(out, 0, 0) = h / aspect;
    At(out, 1, 1) = h;
    // With zNear 1 and zFar 101 this is 1.01 and (3, 2) is -1.01. Depth 101 gives 101, and
    // dividing by w, which (2, 3) sets to the depth, gives 1.
    At(out, 2, 2) = zFar / (zFar - zNear);
    At(out, 2, 3) = 1.0f;
    At(out, 3, 2) = -zNear * zFar / (zFar - zNear);
}

void Matrix_BuildPerspective(Matrix* out, float width, float height, float zNear, float zFar)
{
    if (width == 0.0f || height == 0.0f || zNear == zFar)
    {
        Matrix_BuildIdentity(out);
        return;
    }
    Clear(out);
    // `width` and `height` are the view's size at zNear: x = width / 2 there gives zNear, and 1
    // after the division by w.
    At(out, 0, 0) = 2.0f * zNear / width;
    At(out, 1, 1) = 2.0f * zNear / height;
    At(out, 2, 2) = zFar / (zFar - zNear);
    At(out, 2, 3) = 1.0f;
    At(out, 3, 2) = -zNear * zFar / (zFar - zNear);
}

void Matrix_BuildOrtho(Matrix* out, float width, float height, float zNear, float zFar)
{
    if (width == 0.0f || height == 0.0f || zNear == zFar)
    {
        Matrix_BuildIdentity(out);
        return;
    }
    Clear(out);
    At(out, 0, 0) = 2.0f / width;
    At(out, 1, 1) = 2.0f / height;
    // With zNear 1 and zFar 5 the scale is 0.25 and the offset -0.25, so depth 5 gives 1. Here w
    // stays 1.
    At(out, 2, 2) = 1.0f / (zFar - zNear);
    At(out, 3, 2) = zNear / (zNear - zFar);
    At(out, 3, 3) = 1.0f;
}
