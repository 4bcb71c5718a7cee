// The view built-ins: the eight view slots of the current room, read and
// written through the same accessors as the view_ built-in variables.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Variable_BuiltInRoomView.h"
#include "Files/Graphics/CameraBuiltinsInternal.h"

namespace
{

// The view index comes first in both forms, and the setters add one value. These are view indices,
// not camera ids.
constexpr int kArgView = 0;
constexpr int kArgValue = 1;
constexpr int kGetArgCount = 1;
constexpr int kSetArgCount = 2;

// The seven getters differ only in the field they name, so the count check and the default result
// are kept in one place.
void GetView(RValue& result, int argc, RValue* args, RoomViewField field, const char* name)
{
    // Set first so that a wrong argument count still returns a defined value.
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    if (!CameraBuiltin_CheckCount(argc, kGetArgCount, name))
        return;
    // The index is passed on as read; no range test happens in this function.
    RoomViewField_Get(field, ZkGI32(args, kArgView), &result);
}

// Counterpart of GetView for the seven setters. The accessor isn't given result, so a setter
// returns the default even when the write succeeds.
void SetView(RValue& result, int argc, RValue* args, RoomViewField field, const char* name)
{
    CameraBuiltin_SetReal(result, kCameraBuiltinDefaultResult);
    // Both arguments are read below, so the count has to be right before that.
    if (!CameraBuiltin_CheckCount(argc, kSetArgCount, name))
        return;
    const int32_t view = ZkGI32(args, kArgView);
    // The accessor takes a pointer to a value, as a variable write would supply, so the argument
    // is wrapped in a fresh real. view_set_xport(1, 320) becomes view 1 with the real 320. A
    // double holds every 32-bit id exactly, so camera and surface ids survive the trip.
    RValue value = RValue_MakeReal(ZkGR(args, kArgValue));
    RoomViewField_Set(field, view, &value);
}

} // namespace

void F_ViewGetCamera(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The id returned is the kind the camera built-ins take as their first argument.
    GetView(result, argc, args, kViewFieldCamera, "view_get_camera");
}

void F_ViewGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetView(result, argc, args, kViewFieldVisible, "view_get_visible");
}

void F_ViewGetXPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The port is separate from the camera's rectangle, whose x is read with camera_get_view_x.
    GetView(result, argc, args, kViewFieldXPort, "view_get_xport");
}

void F_ViewGetYPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetView(result, argc, args, kViewFieldYPort, "view_get_yport");
}

void F_ViewGetWPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Likewise the port's width is held apart from the camera's, so the two can differ.
    GetView(result, argc, args, kViewFieldWPort, "view_get_wport");
}

void F_ViewGetHPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetView(result, argc, args, kViewFieldHPort, "view_get_hport");
}

void F_ViewGetSurfaceId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetView(result, argc, args, kViewFieldSurfaceId, "view_get_surface_id");
}

void F_ViewSetCamera(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The camera manager keeps its own pointer for each view, which RefreshViewSlots fills from
    // the room's view records.
    SetView(result, argc, args, kViewFieldCamera, "view_set_camera");
}

void F_ViewSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetView(result, argc, args, kViewFieldVisible, "view_set_visible");
}

void F_ViewSetXPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetView(result, argc, args, kViewFieldXPort, "view_set_xport");
}

void F_ViewSetYPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetView(result, argc, args, kViewFieldYPort, "view_set_yport");
}

void F_ViewSetWPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetView(result, argc, args, kViewFieldWPort, "view_set_wport");
}

void F_ViewSetHPort(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetView(result, argc, args, kViewFieldHPort, "view_set_hport");
}

void F_ViewSetSurfaceId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetView(result, argc, args, kViewFieldSurfaceId, "view_set_surface_id");
}
