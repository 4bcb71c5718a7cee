// The camera built-ins over a camera's rectangle, speeds, borders, angle and
// target, and over its three scripts.
#include "Files/Code/ArgReaders.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/CameraBuiltinsInternal.h"

namespace
{

// Positions in args, and the exact counts Target is given: a pair setter takes the camera and two
// values, a single setter the camera and one, a query the camera alone.
constexpr int kArgCamera = 0;
constexpr int kArgFirst = 1;
constexpr int kArgSecond = 2;
constexpr int kPairArgCount = 3;
constexpr int kSingleArgCount = 2;
constexpr int kQueryArgCount = 1;

// The camera a setter or query acts on: the result preset to -1, the count
// checked, the camera looked up. Null: nothing more to do.
CViewCamera* Target(RValue& result, int argc, const RValue* args, int expected, const char* name)
{
    // The default goes in before the checks, so each early exit leaves a defined value. The
    // setters never touch result again and so return it on success too.
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    // The count comes before the lookup because the lookup reads args[0], which a call with no
    // arguments doesn't have.
    if (!CameraBuiltin_CheckCount(argc, expected, name))
        return nullptr;
    return CameraBuiltin_Camera(args, kArgCamera);
}

// Position, size and angle shape the matrices: those setters mark the camera
// dirty so the matrices are rebuilt before it is next used.
constexpr bool kMarksDirty = true;
// Speeds and borders only feed the follow step in CViewCamera::Update; BuildMatrices doesn't read
// them, so the matrices stay valid.
constexpr bool kKeepsMatrices = false;

// The two member functions are fixed at compile time and take the values in call order.
// camera_set_view_pos(cam, 100, 50) ends up as SetViewX(100), SetViewY(50) and a dirty mark, with
// no matrix work yet.
template <void (CViewCamera::*SetFirst)(float), void (CViewCamera::*SetSecond)(float), bool Dirty>
void SetPair(RValue& result, int argc, RValue* args, const char* name)
{
    CViewCamera* camera = Target(result, argc, args, kPairArgCount, name);
    if (camera == nullptr)
        return;
    (camera->*SetFirst)(ZkGF(args, kArgFirst));
    (camera->*SetSecond)(ZkGF(args, kArgSecond));
    // Leaving the rebuild to the next user of the matrices means that setting position and then
    // size costs one rebuild, not two. That rebuild derives both matrices from the rectangle and
    // angle, so it also replaces any set through camera_set_view_mat or camera_set_proj_mat.
    if (Dirty)
        camera->MarkDirty();
}

// The auto parameter lets getters with different return types share this body, as each value is
// turned into a double. Unlike camera_get_view_mat, a query doesn't rebuild a dirty camera.
template <auto Get> void Query(RValue& result, int argc, RValue* args, const char* name)
{
    const CViewCamera* camera = Target(result, argc, args, kQueryArgCount, name);
    // A null camera leaves the preset -1. A script can't tell that from a stored -1, such as a
    // speed of -1 that lifts the limit.
    if (camera != nullptr)
        CameraBuiltin_SetReal(result, double((camera->*Get)()));
}

// The argument goes on as a raw RValue, not as a number, because a method would be lost in a
// conversion. Scripts don't shape the matrices, so nothing is marked dirty.
template <void (CViewCamera::*Set)(const RValue*)>
void SetScript(RValue& result, int argc, RValue* args, const char* name)
{
    CViewCamera* camera = Target(result, argc, args, kSingleArgCount, name);
    if (camera != nullptr)
        (camera->*Set)(&args[kArgFirst]);
}

// A counted copy of the stored value: a script index, -1 or a method.
template <const RValue* (CViewCamera::*Get)() const>
void GetScript(RValue& result, int argc, RValue* args, const char* name)
{
    // A camera without a script also gives -1, the same value as an unknown camera.
    const CViewCamera* camera = Target(result, argc, args, kQueryArgCount, name);
    if (camera != nullptr)
        RValue_Assign(&result, (camera->*Get)());
}

} // namespace

// ---- Settings ----------------------------------------------------------------------------------

void F_CameraSetViewPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The position is the rectangle's low corner, not its centre. RebuildMatrices adds half the
    // size, so x 100 with width 640 looks at x 420.
    SetPair<&CViewCamera::SetViewX, &CViewCamera::SetViewY, kMarksDirty>(result, argc, args, "camera_set_view_pos");
}

void F_CameraSetViewSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A resize keeps the corner and therefore moves the centre; it also changes the projection,
    // which is built from the width and height.
    SetPair<&CViewCamera::SetViewWidth, &CViewCamera::SetViewHeight, kMarksDirty>(result, argc, args,
                                                                                  "camera_set_view_size");
}

void F_CameraSetViewSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The values cap how far one follow step may move the view on each axis. Zero holds that axis
    // still and a negative value removes the cap.
    SetPair<&CViewCamera::SetSpeedX, &CViewCamera::SetSpeedY, kKeepsMatrices>(result, argc, args,
                                                                              "camera_set_view_speed");
}

void F_CameraSetViewBorder(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A border is the distance from the view's edge at which a followed target starts to push the
    // view. Once twice the border reaches the view's size, the target is centred instead.
    SetPair<&CViewCamera::SetBorderX, &CViewCamera::SetBorderY, kKeepsMatrices>(result, argc, args,
                                                                                "camera_set_view_border");
}

void F_CameraSetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CViewCamera* camera = Target(result, argc, args, kSingleArgCount, "camera_set_view_angle");
    if (camera == nullptr)
        return;
    // The angle is in degrees; BuildMatrices converts it to radians and turns the camera's up
    // vector by it.
    camera->SetViewAngle(ZkGF(args, kArgFirst));
    camera->MarkDirty();
}

void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CViewCamera* camera = Target(result, argc, args, kSingleArgCount, "camera_set_view_target");
    // The id is stored without looking it up. A negative id turns following off, one from
    // kCameraTargetInstanceBase upwards means an instance, and one below it means an object. The
    // view itself moves only at the next Update.
    if (camera != nullptr)
        camera->SetTarget(ZkGI32(args, kArgFirst));
}

// ---- Queries -----------------------------------------------------------------------------------

void F_CameraGetViewX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Following writes this field too, so the answer can differ from the last camera_set_view_pos.
    Query<&CViewCamera::GetViewX>(result, argc, args, "camera_get_view_x");
}

void F_CameraGetViewY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Query<&CViewCamera::GetViewY>(result, argc, args, "camera_get_view_y");
}

void F_CameraGetViewWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Query<&CViewCamera::GetViewWidth>(result, argc, args, "camera_get_view_width");
}

void F_CameraGetViewHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Query<&CViewCamera::GetViewHeight>(result, argc, args, "camera_get_view_height");
}

void F_CameraGetViewSpeedX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // This is the stored limit, not the distance the view moved in the last update.
    Query<&CViewCamera::GetSpeedX>(result, argc, args, "camera_get_view_speed_x");
}

void F_CameraGetViewSpeedY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Query<&CViewCamera::GetSpeedY>(result, argc, args, "camera_get_view_speed_y");
}

void F_CameraGetViewBorderX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // One number serves both the left and the right edge.
    Query<&CViewCamera::GetBorderX>(result, argc, args, "camera_get_view_border_x");
}

void F_CameraGetViewBorderY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Query<&CViewCamera::GetBorderY>(result, argc, args, "camera_get_view_border_y");
}

void F_CameraGetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The angle comes back in degrees, with no wrapping into one turn here.
    Query<&CViewCamera::GetViewAngle>(result, argc, args, "camera_get_view_angle");
}

void F_CameraGetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An object id comes back as that object id; which of its instances is followed is settled
    // anew in each Update.
    Query<&CViewCamera::GetTarget>(result, argc, args, "camera_get_view_target");
}

// ---- Scripts -----------------------------------------------------------------------------------

void F_CameraSetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // This script takes precedence over the target: when RunUpdateScript reports true, Update
    // skips following for that frame.
    SetScript<&CViewCamera::SetUpdateScript>(result, argc, args, "camera_set_update_script");
}

void F_CameraSetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript<&CViewCamera::SetBeginScript>(result, argc, args, "camera_set_begin_script");
}

void F_CameraSetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript<&CViewCamera::SetEndScript>(result, argc, args, "camera_set_end_script");
}

void F_CameraGetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript<&CViewCamera::GetUpdateScript>(result, argc, args, "camera_get_update_script");
}

void F_CameraGetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript<&CViewCamera::GetBeginScript>(result, argc, args, "camera_get_begin_script");
}

void F_CameraGetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript<&CViewCamera::GetEndScript>(result, argc, args, "camera_get_end_script");
}
