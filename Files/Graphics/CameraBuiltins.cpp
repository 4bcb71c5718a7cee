// The registrar of the camera and view built-ins, the steps their handlers
// share, and creating, destroying and applying cameras with the default and
// active camera.
#include "Files/Graphics/CameraBuiltins.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/CameraBuiltinsInternal.h"

namespace
{

// The registration order: a function's position here is its built-in id
// when this family is registered first.
constexpr BuiltinRow kCameraBuiltinRows[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGetCamera, 1},
    {"view_get_visible", F_ViewGetVisible, 1},
    {"view_get_xport", F_ViewGetXPort, 1},
    {"view_get_yport", F_ViewGetYPort, 1},
    {"view_get_wport", F_ViewGetWPort, 1},
    {"view_get_hport", F_ViewGetHPort, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1},
    {"view_set_camera", F_ViewSetCamera, 2},
    {"view_set_visible", F_ViewSetVisible, 2},
    {"view_set_xport", F_ViewSetXPort, 2},
    {"view_set_yport", F_ViewSetYPort, 2},
    {"view_set_wport", F_ViewSetWPort, 2},
    {"view_set_hport", F_ViewSetHPort, 2},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2},
};
// Stops the build when a row is added or removed without changing kCameraBuiltinCount. It compares
// only the number of rows: two swapped rows still compile, yet both functions would trade ids, and
// compiled game code would call the wrong one.
static_assert(sizeof(kCameraBuiltinRows) / sizeof(kCameraBuiltinRows[0]) == kCameraBuiltinCount,
              "every camera and view built-in has its row");

// Argument positions.
constexpr int kArgCamera = 0;
// camera_create_view takes no camera id, so its own positions start at 0, the same place where
// other handlers read kArgCamera.
constexpr int kArgViewX = 0;
constexpr int kArgViewY = 1;
constexpr int kArgViewWidth = 2;
constexpr int kArgViewHeight = 3;
// camera_create_view's optional arguments: each is read only when every one
// before it was given.
constexpr int kArgAngle = 4;
// Position 5 is read only when argc is at least 6, so a script that wants to set a later value has
// to pass everything before it: a vertical border takes all 10 arguments.
constexpr int kArgTarget = 5;
constexpr int kArgSpeedX = 6;
constexpr int kArgSpeedY = 7;
constexpr int kArgBorderX = 8;
constexpr int kArgBorderY = 9;
// One more than kArgViewHeight: the rectangle is required, everything after it is optional.
constexpr int kCreateViewMinArgs = 4;

// camera_create_view's defaults for the optional arguments.
constexpr float kCreateViewAngle = 0.0f;
constexpr int32_t kCreateViewTarget = -1;
constexpr float kCreateViewSpeed = -1.0f; // no limit
constexpr float kCreateViewBorder = 0.0f;

// Reads argument `index` if the call has it, else gives the fallback. Positions count from 0, so
// index 4 needs argc of 5 or more; the test also keeps ZkGF from reading past the end of args.
float OptionalFloat(int argc, const RValue* args, int index, float fallback)
{
    return argc > index ? ZkGF(args, index) : fallback;
}

} // namespace

// ---- Shared steps ------------------------------------------------------------------------

void CameraBuiltin_SetReal(RValue& result, double x)
{
    // The drop has to come first: after the assignment the old content is no longer in `result`,
    // and the drop would act on the new real instead.
    RValue_DropRef(&result);
    result = RValue_MakeReal(x);
}

// Accepts one exact count only, so handlers with a minimum count or a message of their own, such
// as camera_create_view and camera_create, test argc themselves.
bool CameraBuiltin_CheckCount(int argc, int expected, const char* name)
{
    if (argc == expected)
        return true;
    RaiseRuntimeError("%s() - wrong number of arguments", name);
    return false;
}

// Looks the camera up afresh on each call and hands out a bare pointer that the table still owns.
// Callers test for null and must not use the pointer after DestroyCamera.
CViewCamera* CameraBuiltin_Camera(const RValue* args, int index)
{
    return g_CameraManager.FindCamera(ZkGI32(args, index));
}

// ---- Registration ------------------------------------------------------------------------

void Camera_RegisterBuiltins()
{
    Builtin_RegisterRows(kCameraBuiltinRows);
}

// ---- Creating, destroying and applying -------------------------------------------------------

void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    // Preset before the checks so that each early return, and a failed creation, leaves -1 as the
    // answer.
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (argc != 0)
    {
        RaiseRuntimeError("camera_create() - doesn't take any arguments");
        // Needed although an error was just raised: while errors are suppressed the call comes
        // back, and a camera would be created anyway.
        return;
    }
    CViewCamera* camera = g_CameraManager.CreateCamera();
    // Null means memory ran out; the preset -1 then stands.
    if (camera != nullptr)
        CameraBuiltin_SetReal(result, camera->GetId());
}

// Reads every argument before it creates the camera, so a conversion that ends the handler early
// leaves no half-set camera in the table. After that it fills the new camera in, builds its
// matrices and returns its id.
void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    // Only a lower limit: arguments after the tenth are accepted and never read.
    if (argc < kCreateViewMinArgs)
    {
        RaiseRuntimeError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    const float x = ZkGF(args, kArgViewX);
    const float y = ZkGF(args, kArgViewY);
    const float width = ZkGF(args, kArgViewWidth);
    const float height = ZkGF(args, kArgViewHeight);
    // With 6 arguments, for example, angle and target come from the call, while both speeds become
    // -1 and both borders 0.
    const float angle = OptionalFloat(argc, args, kArgAngle, kCreateViewAngle);
    // Written out because the target is an integer id and OptionalFloat would pass it through a
    // float.
    const int32_t target = argc > kArgTarget ? ZkGI32(args, kArgTarget) : kCreateViewTarget;
    const float speedX = OptionalFloat(argc, args, kArgSpeedX, kCreateViewSpeed);
    const float speedY = OptionalFloat(argc, args, kArgSpeedY, kCreateViewSpeed);
    const float borderX = OptionalFloat(argc, args, kArgBorderX, kCreateViewBorder);
    const float borderY = OptionalFloat(argc, args, kArgBorderY, kCreateViewBorder);

    CViewCamera* camera = g_CameraManager.CreateCamera();
    if (camera == nullptr)
        return;
    // These setters only store their value and do not mark the camera dirty, so the matrices stay
    // as they were until the build below.
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->SetTarget(target);
    camera->SetSpeedX(speedX);
    camera->SetSpeedY(speedY);
    camera->SetBorderX(borderX);
    camera->SetBorderY(borderY);
    // Comes after the setters because only the centre is passed in; size and angle have to be in
    // the camera already. A view at (100, 50) of 640 x 480 gives the centre (420, 290).
    camera->BuildOrthoMatrices(x + width / 2.0f, y + height / 2.0f);
    CameraBuiltin_SetReal(result, camera->GetId());
}

// The result is -1 whether or not a camera was destroyed, and an id that names no camera is
// ignored without an error.
void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (!CameraBuiltin_CheckCount(argc, 1, "camera_destroy"))
        return;
    CViewCamera* camera = CameraBuiltin_Camera(args, kArgCamera);
    if (camera == nullptr)
        return;
    // The table holds the active camera as a bare pointer, so it is cleared while the camera still
    // exists; otherwise it could be left pointing at a deleted one.
    if (g_CameraManager.GetActiveCamera() == camera)
        g_CameraManager.SetActiveCamera(kCameraNone);
    g_CameraManager.DestroyCamera(camera->GetId());
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (!CameraBuiltin_CheckCount(argc, 1, "camera_apply"))
        return;
    // An unknown id is skipped quietly. The result stays -1 in either case.
    if (CViewCamera* camera = CameraBuiltin_Camera(args, kArgCamera))
        camera->Apply();
}

// ---- The active and the default camera ---------------------------------------------------------

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (!CameraBuiltin_CheckCount(argc, 0, "camera_get_active"))
        return;
    // Without an active camera the script gets -1, the same value as kCameraNone.
    if (const CViewCamera* active = g_CameraManager.GetActiveCamera())
        CameraBuiltin_SetReal(result, active->GetId());
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (!CameraBuiltin_CheckCount(argc, 0, "camera_get_default"))
        return;
    // The stored id is looked up again because camera_destroy does not reset g_DefaultCameraId;
    // when no camera has that id, the answer is -1.
    if (g_CameraManager.FindCamera(g_DefaultCameraId) != nullptr)
        CameraBuiltin_SetReal(result, g_DefaultCameraId);
}

// The result stays as the caller handed it in.
void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CameraBuiltin_CheckCount(argc, 1, "camera_set_default"))
        return;
    // An id without a camera leaves the previous default in place.
    if (const CViewCamera* camera = CameraBuiltin_Camera(args, kArgCamera))
        g_DefaultCameraId = camera->GetId();
}
