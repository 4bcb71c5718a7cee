// The camera built-ins that read and write a camera's view and projection
// matrices as 16-element arrays (row by row, as reals).
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/CameraBuiltins.h"
#include "Files/Graphics/CameraBuiltinsInternal.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"

namespace
{

constexpr int kArgCamera = 0;
constexpr int kArgArray = 1;
constexpr int kSetArgCount = 2;
constexpr int kGetArgCount = 1;
// The projection column the screen's y flip negates (projection x
// diag(1, -1, 1, 1)), as Apply hands it to the GPU.
constexpr int kProjYColumn = 1;

static_assert(kCameraMatrixArrayLength == kMatrixElements, "a matrix array holds every entry");

struct MatrixBuiltin
{
    const char* name;
    const char* notArrayText;
    const char* badLengthText;
};

constexpr MatrixBuiltin kSetViewMat = {"camera_set_view_mat",
                                       "camera_set_view_mat() - array invalid (has it been created properly?)",
                                       "camera_set_view_mat() - must be 16 entries in array"};
constexpr MatrixBuiltin kSetProjMat = {"camera_set_proj_mat",
                                       "camera_set_proj_mat() - array invalid (has it been created properly?)",
                                       "camera_set_proj_mat() - must be 16 entries in array"};

// The result becomes a new array of the 16 entries.
void SetMatrixResult(RValue& result, const Matrix& matrix)
{
    RValue_DropRef(&result);
    RefDynamicArrayOfRValue* array = Array_New();
    result.v64 = 0;
    result.ptr = array;
    result.flags = 0;
    result.kind = kRValueArray;
    for (int i = 0; i < kMatrixElements; ++i)
    {
        const RValue entry = RValue_MakeReal(matrix.m[i]);
        Array_PushValue(array, &entry);
    }
}

// The camera a matrix read acts on, with its matrices current; null when
// the count was wrong or no camera has the id.
CViewCamera* CurrentCamera(RValue& result, int argc, const RValue* args, const char* name)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (!CameraBuiltin_CheckCount(argc, kGetArgCount, name))
        return nullptr;
    CViewCamera* camera = CameraBuiltin_Camera(args, kArgCamera);
    if (camera != nullptr && camera->IsDirty())
        camera->RebuildMatrices();
    return camera;
}

// Reads the array argument into `out`; false after the runtime error when
// it is no array or not 16 entries long.
bool ReadMatrixArgument(const RValue* args, const MatrixBuiltin& builtin, Matrix* out)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(&args[kArgArray]);
    if (array == nullptr)
    {
        RaiseRuntimeError("%s", builtin.notArrayText);
        return false;
    }
    if (Array_Length(array) != kMatrixElements)
    {
        RaiseRuntimeError("%s", builtin.badLengthText);
        return false;
    }
    for (int i = 0; i < kMatrixElements; ++i)
        out->m[i] = ZkGF(array->elements, i);
    return true;
}

template <void (CViewCamera::*Set)(const Matrix*)>
void SetMatrix(RValue& result, int argc, RValue* args, const MatrixBuiltin& builtin)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (!CameraBuiltin_CheckCount(argc, kSetArgCount, builtin.name))
        return;
    CViewCamera* camera = CameraBuiltin_Camera(args, kArgCamera);
    if (camera == nullptr)
        return;
    Matrix matrix;
    if (!ReadMatrixArgument(args, builtin, &matrix))
        return;
    if (camera->IsDirty())
        camera->RebuildMatrices();
    (camera->*Set)(&matrix);
}

} // namespace

void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CViewCamera* camera = CurrentCamera(result, argc, args, "camera_get_view_mat");
    if (camera == nullptr)
        return;
    Matrix view;
    camera->GetViewMatrix(&view);
    SetMatrixResult(result, view);
}

void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CViewCamera* camera = CurrentCamera(result, argc, args, "camera_get_proj_mat");
    if (camera == nullptr)
        return;
    Matrix projection;
    camera->GetProjMatrix(&projection);
    // While the screen is the target the GPU gets y turned over; a surface
    // gets the stored projection.
    if (RenderTarget_GetOrientation() != kRenderTargetOrientationTexture)
    {
        for (int row = 0; row < kMatrixSize; ++row)
            projection.m[row * kMatrixSize + kProjYColumn] = -projection.m[row * kMatrixSize + kProjYColumn];
    }
    SetMatrixResult(result, projection);
}

void F_CameraSetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrix<&CViewCamera::SetViewMatrix>(result, argc, args, kSetViewMat);
}

void F_CameraSetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrix<&CViewCamera::SetProjMatrix>(result, argc, args, kSetProjMat);
}
