// Matrix built-ins: the renderer's view, projection and world matrices as
// 16-element arrays, the matrix builders, products and point transforms, and
// the script-side matrix stack. Matrices pass through single precision.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_GPU.h"
#include "Files/Function/Function_GPUInternal.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"

#include <cmath>

namespace
{

// Lets scripts read and set the renderer's matrices, build and combine matrices of their own, and
// keep a stack of them. A matrix arrives as a script array, is checked and narrowed to floats by
// Gpu_ReadMatrixArray, and leaves through Gpu_SetMatrixResult as a new array, so results do not
// share storage with arguments. The exception is F_MatrixTransformVertex, which reads its array
// element by element and accepts other lengths. Points are treated as rows, which puts the
// translation in elements 12 to 14. The stack handlers share s_Stack, and none of them sends its
// contents to the renderer.
constexpr int kArgType = 0;
constexpr int kArgMatrix = 1;
constexpr int kBuildArgCount = 9;
constexpr int kMultiplyArgCount = 2;
constexpr int kStackSetArgCount = 1;
constexpr int kVertexComponents = 3;
constexpr int kVertexArgX = 1;
constexpr int kVertexArgCount = kVertexArgX + kVertexComponents;
constexpr int kProjectionArgCount = 4;
constexpr int kMatrixTypeLast = kMatrixWorld;
constexpr int kRowStride = kMatrixSize;

struct MatrixStack
{
    Matrix levels[kMatrixStackLevels];
    // Index of the current level, from 0 to kMatrixStackTopMax. Levels above it keep old contents
    // until a push overwrites them.
    int32_t top;
};
// MatrixStack_Reset makes level 0 the identity; Gpu_RegisterBuiltins calls it after registering
// the stack rows.
MatrixStack s_Stack = {};

bool ValidMatrixType(int32_t type)
{
    // A range test, which relies on the view, projection and world constants being consecutive
    // with view first and world last.
    return type >= kMatrixView && type <= kMatrixTypeLast;
}

float ArgFloat(const RValue* args, int index)
{
    return static_cast<float>(ZkGR(args, index));
}

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> view(argc, args);
    const int32_t type = ZkGI32(view, kArgType);
    if (!ValidMatrixType(type))
    {
        RaiseRuntimeError("Illegal matrix type");
        return;
    }
    Matrix matrix;
    Gfx_GetMatrix(type, &matrix);
    Gpu_SetMatrixResult(result, matrix);
}

void F_MatrixSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> view(argc, args);
    const int32_t type = ZkGI32(view, kArgType);
    if (!ValidMatrixType(type))
    {
        RaiseRuntimeError("Illegal matrix type");
        return;
    }
    // The type, the argument kind and the array's contents are checked in turn, and the renderer's
    // matrix is replaced only after the last check passes.
    RefDynamicArrayOfRValue* array = RValue_GetArray(&view.values[kArgMatrix]);
    if (array == nullptr)
    {
        RaiseRuntimeError("Illegal argument type, expecting matrix");
        return;
    }
    Matrix matrix;
    if (!Gpu_ReadMatrixArray(array, &matrix))
    {
        RaiseRuntimeError("Illegal matrix");
        return;
    }
    Gfx_SetMatrix(type, &matrix);
}

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Matrix matrix;
    Matrix_BuildIdentity(&matrix);
    Gpu_SetMatrixResult(result, matrix);
}

// Sine and cosine of an angle in degrees, in single precision; the sine is
// taken of the negated angle and negated back.
void SinCos(float degrees, float* s, float* c)
{
    const float radians = degrees * kMatrixDegreesToRadians;
    *s = -sinf(-radians);
    *c = cosf(radians);
}

void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The count is compared exactly because the loop below reads nine values straight from args.
    if (argc != kBuildArgCount)
    {
        RaiseRuntimeError("Illegal argument count or type");
        return;
    }
    float v[kBuildArgCount];
    for (int i = 0; i < kBuildArgCount; ++i)
        v[i] = static_cast<float>(ZkGR(args, i));
    float sx, cx, sy, cy, sz, cz;
    // Arguments 0 to 2 are the translation, 3 to 5 the angles in degrees about x, y and z, and 6
    // to 8 the scales.
    SinCos(v[3], &sx, &cx);
    SinCos(v[4], &sy, &cy);
    SinCos(v[5], &sz, &cz);
    const float kx = v[6], ky = v[7], kz = v[8];
    Matrix m;
    // The nine products are the combined rotation about y, then x, then z, for points taken as
    // rows. Each scale multiplies a whole column, so it acts after the rotation and along the
    // fixed axes. With a z angle of 90 and an x scale of 2, element 4 is 1 * 2, and the point (0,
    // 1, 0) lands on (2, 0, 0) before translation.
    m.m[0] = (cy * cz + sx * sy * sz) * kx;
    m.m[1] = (sx * sy * cz - cy * sz) * ky;
    m.m[2] = (cx * sy) * kz;
    m.m[3] = 0.0f;
    m.m[4] = (cx * sz) * kx;
    m.m[5] = (cx * cz) * ky;
    m.m[6] = (-sx) * kz;
    m.m[7] = 0.0f;
    m.m[8] = (sx * cy * sz - sy * cz) * kx;
    m.m[9] = (sx * cy * cz + sy * sz) * ky;
    m.m[10] = (cx * cy) * kz;
    m.m[11] = 0.0f;
    // Not multiplied by the scales, so the translation is applied last and at its given size.
    m.m[12] = v[0];
    m.m[13] = v[1];
    m.m[14] = v[2];
    m.m[15] = 1.0f;
    Gpu_SetMatrixResult(result, m);
}

void F_MatrixBuildLookAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kBuildArgCount> view(argc, args);
    float v[kBuildArgCount];
    for (int i = 0; i < kBuildArgCount; ++i)
        v[i] = ArgFloat(view, i);
    Matrix m;
    // Passes the nine values as three consecutive groups of three, starting at 0, 3 and 6.
    Matrix_BuildLookAt(&m, &v[0], &v[3], &v[6]);
    Gpu_SetMatrixResult(result, m);
}

struct ProjectionArgs
{
    // The meaning of a and b depends on the caller: width and height for F_MatrixBuildPerspective,
    // field of view and aspect for F_MatrixBuildPerspectiveFov.
    float a, b, zNear, zFar;
};

ProjectionArgs ReadProjection(int argc, const RValue* args)
{
    const BuiltinArgs<kProjectionArgCount> view(argc, args);
    return {ArgFloat(view, 0), ArgFloat(view, 1), ArgFloat(view, 2), ArgFloat(view, 3)};
}

void F_MatrixBuildOrtho(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const ProjectionArgs p = ReadProjection(argc, args);
    Matrix m;
    Matrix_BuildOrtho(&m, p.a, p.b, p.zNear, p.zFar);
    Gpu_SetMatrixResult(result, m);
}

void F_MatrixBuildPerspective(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const ProjectionArgs p = ReadProjection(argc, args);
    // Tested after narrowing to float, so a nonzero script value too small for a float, such as
    // 1e-50, is refused as well.
    if (p.a == 0.0f || p.b == 0.0f)
    {
        RaiseRuntimeError("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix m;
    Matrix_BuildPerspective(&m, p.a, p.b, p.zNear, p.zFar);
    Gpu_SetMatrixResult(result, m);
}

void F_MatrixBuildPerspectiveFov(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const ProjectionArgs p = ReadProjection(argc, args);
    if (p.a == 0.0f || p.b == 0.0f)
    {
        RaiseRuntimeError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix m;
    // The script gives the angle in degrees; only this argument is converted.
    Matrix_BuildPerspectiveFov(&m, p.a * kMatrixDegreesToRadians, p.b, p.zNear, p.zFar);
    Gpu_SetMatrixResult(result, m);
}

void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != kMultiplyArgCount)
    {
        RaiseRuntimeError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    // The exact count test above is what makes both direct reads of args valid.
    RefDynamicArrayOfRValue* a = RValue_GetArray(&args[0]);
    RefDynamicArrayOfRValue* b = RValue_GetArray(&args[1]);
    if (a == nullptr || b == nullptr)
    {
        RaiseRuntimeError("Illegal argument type expected array");
        return;
    }
    Matrix ma, mb;
    if (!Gpu_ReadMatrixArray(a, &ma) || !Gpu_ReadMatrixArray(b, &mb))
    {
        RaiseRuntimeError("Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix product;
    // The operands keep the script's order, which matters since matrix products do not commute.
    Matrix_Multiply(&product, &ma, &mb);
    Gpu_SetMatrixResult(result, product);
}

// Element `index` of the array as a float; 0 past its end.
float ElementOrZero(RefDynamicArrayOfRValue* array, int32_t index)
{
    // Lets F_MatrixTransformVertex take arrays of other lengths. With 12 elements the translation
    // at 12 to 14 reads as 0, so the point is only rotated and scaled.
    if (array->elements == nullptr || index >= Array_Length(array))
        return 0.0f;
    return static_cast<float>(RValue_ToReal(Array_ElementAt(array, index)));
}

void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kVertexArgCount> view(argc, args);
    RefDynamicArrayOfRValue* array = RValue_GetArray(&view.values[0]);
    if (array == nullptr)
    {
        RaiseRuntimeError("Illegal argument type");
        return;
    }
    float point[kVertexComponents];
    for (int i = 0; i < kVertexComponents; ++i)
        point[i] = ArgFloat(view, kVertexArgX + i);
    double out[kVertexComponents];
    for (int column = 0; column < kVertexComponents; ++column)
    {
        // Each output is a dot product of the point with one column, plus that column's
        // translation. For x this is x * m[0] + y * m[4] + z * m[8] + m[12]. The fourth column is
        // not read and there is no division by a fourth component, so a projection matrix does not
        // give a projected point here.
        float sum = 0.0f;
        for (int row = 0; row < kVertexComponents; ++row)
            sum += point[row] * ElementOrZero(array, row * kRowStride + column);
        out[column] = sum + ElementOrZero(array, kVertexComponents * kRowStride + column);
    }
    Gpu_SetRealArray(result, out, kVertexComponents);
}

// ---- Matrix stack -----------------------------------------------------------------------

// A failed push leaves the stack as it was: the level is only taken once the
// argument has been accepted.
void F_MatrixStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The top index stops at 50, and a push there would write past the last of the 51 levels.
    if (s_Stack.top >= kMatrixStackTopMax)
    {
        RaiseRuntimeError("matrix_stack_push() - stack is full");
        return;
    }
    const Matrix& below = s_Stack.levels[s_Stack.top];
    // Without an argument the push duplicates the current level, so a later pop returns to the
    // same matrix.
    Matrix pushed = below;
    if (argc >= 1)
    {
        RefDynamicArrayOfRValue* array = RValue_GetArray(&args[0]);
        if (array == nullptr)
        {
            RaiseRuntimeError("matrix_stack_push() - argument must be matrix");
            return;
        }
        Matrix given;
        if (!Gpu_ReadMatrixArray(array, &given))
        {
            RaiseRuntimeError("matrix_stack_push() - matrix not valid");
            return;
        }
        // The given matrix is the first operand and the level below the second, so each level
        // already includes the ones under it and the top can be used alone. The product goes to a
        // separate matrix, which leaves the level below unchanged.
        Matrix_Multiply(&pushed, &given, &below);
    }
    s_Stack.levels[++s_Stack.top] = pushed;
}

void F_MatrixStackPop(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Going down a level needs no copying, as the lower matrix is still in place. At the bottom
    // there is nothing to remove, so level 0 becomes the identity again and no error is raised.
    if (s_Stack.top > 0)
        --s_Stack.top;
    else
        Matrix_BuildIdentity(&s_Stack.levels[0]);
}

void F_MatrixStackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A wrong argument count and an argument that is not an array both end in the same error, and
    // args is read only when the count is right.
    RefDynamicArrayOfRValue* array = argc == kStackSetArgCount ? RValue_GetArray(&args[0]) : nullptr;
    if (array == nullptr)
    {
        RaiseRuntimeError("matrix_stack_set() - expects matrix");
        return;
    }
    Matrix given;
    if (!Gpu_ReadMatrixArray(array, &given))
    {
        RaiseRuntimeError("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the current level outright, without combining it with the level below as a push
    // does.
    s_Stack.levels[s_Stack.top] = given;
}

void F_MatrixStackClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    MatrixStack_Reset();
}

void F_MatrixStackTop(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Gpu_SetMatrixResult(result, s_Stack.levels[s_Stack.top]);
}

void F_MatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Looks at the index only: level 0 counts as empty even after matrix_stack_set has put another
    // matrix there.
    Gpu_SetReal(result, s_Stack.top == 0 ? 1.0 : 0.0);
}

constexpr BuiltinRow kMatrixRows[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
};

constexpr BuiltinRow kMatrixStackRows[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0},     {"matrix_stack_pop", F_MatrixStackPop, 0},
    {"matrix_stack_set", F_MatrixStackSet, 1},       {"matrix_stack_clear", F_MatrixStackClear, 0},
    {"matrix_stack_top", F_MatrixStackTop, 0},       {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
};

} // namespace

GpuRows GpuMatrixRows()
{
    return kMatrixRows;
}

GpuRows GpuMatrixStackRows()
{
    return kMatrixStackRows;
}

void MatrixStack_Reset()
{
    // Only level 0 needs rebuilding, because each higher level is written by a push before it can
    // be read.
    s_Stack.top = 0;
    Matrix_BuildIdentity(&s_Stack.levels[0]);
}

int32_t MatrixStack_TopIndex()
{
    return s_Stack.top;
}

const Matrix& MatrixStack_Top()
{
    // The reference points into the stack itself. A later set or reset can change what it shows,
    // and after a push or pop it may no longer be the top, so copy the matrix to keep it.
    return s_Stack.levels[s_Stack.top];
}

bool Gpu_ReadMatrixArray(RefDynamicArrayOfRValue* array, Matrix* out)
{
    // Requiring the exact length keeps the indexes below within the array. On false `out` has not
    // been written, so callers must not use it.
    if (array == nullptr || array->elements == nullptr || Array_Length(array) != kMatrixElements)
        return false;
    for (int i = 0; i < kMatrixElements; ++i)
        out->m[i] = static_cast<float>(RValue_ToReal(Array_ElementAt(array, i)));
    return true;
}
