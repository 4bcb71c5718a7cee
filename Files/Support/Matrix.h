// 4x4 matrices: left-handed, row vectors (a point is a row vector times the
// matrix), depth range 0 to 1, angles in degrees unless named otherwise.
#pragma once

constexpr int kMatrixSize = 4;
constexpr int kMatrixElements = kMatrixSize * kMatrixSize;
// Degrees to radians, as the builders use it.
constexpr float kMatrixDegreesToRadians = 0.017453292f;

// Sixteen floats row by row: element [r][c] is m[4 r + c]; the translation
// is in the last row (m[12], m[13], m[14]).
struct Matrix
{
    float m[kMatrixElements];
};

// Every builder writes all sixteen elements of `out`.
void Matrix_BuildIdentity(Matrix* out);

// out = a x b. `out` must be a third matrix: the product is written while
// the inputs are still being read.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b);
// The same product; `out` may be `a` or `b`.
void Matrix_MultiplyTo(Matrix* out, const Matrix* a, const Matrix* b);

void Matrix_BuildRotationX(Matrix* out, float degrees);
void Matrix_BuildRotationY(Matrix* out, float degrees);
void Matrix_BuildRotationZ(Matrix* out, float degrees);
// Rotation about `axis` (three floats, normalised in place). An axis of
// length 0 gives the identity.
void Matrix_BuildRotationAxis(Matrix* out, float* axis, float degrees);

// View matrix from three-float eye, target and up vectors. A vector of
// length 0 is left as it is rather than divided by its length.
void Matrix_BuildLookAt(Matrix* out, const float* eye, const float* target, const float* up);

// Projections; each gives the identity when its first or second size is 0
// or near equals far.
void Matrix_BuildPerspectiveFov(Matrix* out, float fovRadians, float aspect, float zNear, float zFar);
void Matrix_BuildPerspective(Matrix* out, float width, float height, float zNear, float zFar);
void Matrix_BuildOrtho(Matrix* out, float width, float height, float zNear, float zFar);
