// The room built-ins over the room table: settings of room templates, their
// views and cameras, and the rooms made at run time.
#include "Files/Function/Function_ResourceInternal.h"
#include "Platform/MemoryManager.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Camera.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h" // the room's own text copy and free

namespace
{

// Script calls are turned into reads and writes on CRoomRecord entries of the room table and on
// the RoomView entries they hold. RoomArg checks the argument count and finds the room, ViewArg
// narrows that to one view, and a null from either makes the handler stop or answer with its
// fallback. Simple settings are generated by a macro on top of RoomEdit and write straight into
// the record. Adding, duplicating and assigning rooms goes through the Room_ functions, with
// duplication also adjusting the cameras of the new room.
constexpr int kArgRoom = 0;
constexpr int kArgValue = 1; // width, height, flag, colour, caption, source room
constexpr int kArgShowColour = 2;
constexpr int kArgView = 1;
// room_set_viewport(ind, vind, visible, x, y, w, h)
constexpr int kArgPortVisible = 2;
constexpr int kArgPortX = 3;
constexpr int kArgPortY = 4;
constexpr int kArgPortWidth = 5;
constexpr int kArgPortHeight = 6;
// room_set_camera(ind, vind, camera)
constexpr int kArgCamera = 2;
// room_instance_add(ind, x, y, obj)
constexpr int kArgPlaceX = 1;
constexpr int kArgPlaceY = 2;
constexpr int kArgPlaceObject = 3;

constexpr double kNoRoom = -1.0;
// Marks a view without a camera. F_RoomGetCamera also answers with it when the room or view is
// missing, so scripts see -1 in both cases.
constexpr int32_t kNoCamera = -1;
// Must equal the number of doubles passed after it to RValue_MakeRealArray; both calls in
// F_RoomGetViewport pass five.
constexpr int32_t kViewportValues = 5;
constexpr const char* kAssignFailed = "Error assigning a room.";

// The room the first argument names, or null (the count checked first).
CRoomRecord* RoomArg(int argc, RValue* args, int needed)
{
    // On a count error null is returned before args is touched, which lets handlers chain this
    // call straight into ViewArg.
    if (!ResourceBuiltin_Need(argc, needed))
        return nullptr;
    return Room_Get(ZkGI32(args, kArgRoom));
}

// The view the second argument names (0..7), or null.
RoomView* ViewArg(CRoomRecord* room, RValue* args)
{
    // Accepting a null room is what makes ViewArg(RoomArg(...), args) work: after a count error
    // the view argument is not read either.
    if (room == nullptr)
        return nullptr;
    const int32_t view = ZkGI32(args, kArgView);
    // Both ends are tested before the array is indexed. With eight views, 7 passes while 8 and -1
    // give null.
    if (view < 0 || view >= kRoomViewCount)
        return nullptr;
    // The entry itself can be null, so callers have to test the result even for an index in range.
    return room->views[view];
}

// Runs edit on the room if it exists; a missing room is skipped without an error and the script's
// result is left alone.
template <typename Edit> void RoomEdit(int argc, RValue* args, int needed, Edit edit)
{
    CRoomRecord* room = RoomArg(argc, args, needed);
    if (room != nullptr)
        edit(*room, args);
}

} // namespace

// The statement is pasted into a lambda body, so it may hold several statements separated by
// semicolons, as the background colour setter does. A comma outside parentheses would be taken as
// a further macro argument.
#define ZK_ROOM_EDIT(handler, needed, statement)                                                                       \
    void handler(RValue&, CInstance*, CInstance*, int argc, RValue* args)                                              \
    {                                                                                                                  \
        RoomEdit(argc, args, needed, [](CRoomRecord& r, RValue* a) { statement; });                                    \
    }

// Boolean settings are stored as exactly 1 or 0. The colour is read as a signed number and cast to
// unsigned, which keeps its bits: -1 becomes 0xFFFFFFFF.
ZK_ROOM_EDIT(F_RoomSetWidth, 2, r.width = ZkGI32(a, kArgValue))
ZK_ROOM_EDIT(F_RoomSetHeight, 2, r.height = ZkGI32(a, kArgValue))
ZK_ROOM_EDIT(F_RoomSetPersistent, 2, r.persistent = ZkGB(a, kArgValue) ? 1 : 0)
ZK_ROOM_EDIT(F_RoomSetViewEnabled, 2, r.enableViews = ZkGB(a, kArgValue) ? 1 : 0)
ZK_ROOM_EDIT(F_RoomSetBackgroundColour, 3, r.colour = uint32_t(ZkGI32(a, kArgValue));
             r.showColour = ZkGB(a, kArgShowColour) ? 1 : 0)

#undef ZK_ROOM_EDIT

void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoomRecord* room = RoomArg(argc, args, kArgValue + 1);
    if (room == nullptr)
        return;
    // The new text is copied before the old one is freed. In the opposite order, an argument
    // pointing at the current caption would be read after its memory was gone.
    char* caption = MemoryManager_CopyText(ZkGS(args, kArgValue));
    // The record owns its caption buffer, so the old one has to be released before the pointer is
    // overwritten, or it would leak.
    RoomText_Free(room->caption);
    room->caption = caption;
}

void F_RoomExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (ResourceBuiltin_Need(argc, kArgRoom + 1))
        ResourceBuiltin_SetReal(result, Room_IsValid(ZkGI32(args, kArgRoom)) ? 1.0 : 0.0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (ResourceBuiltin_Need(argc, kArgRoom + 1))
        ResourceBuiltin_SetString(result, Room_GetName(ZkGI32(args, kArgRoom)));
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Seven arguments are needed, the room and view indexes plus five values, so either the whole
    // viewport is written or none of it.
    RoomView* view = ViewArg(RoomArg(argc, args, kArgPortHeight + 1), args);
    if (view == nullptr)
        return;
    view->visible = ZkGB(args, kArgPortVisible) ? 1 : 0;
    view->portX = ZkGI32(args, kArgPortX);
    view->portY = ZkGI32(args, kArgPortY);
    view->portWidth = ZkGI32(args, kArgPortWidth);
    view->portHeight = ZkGI32(args, kArgPortHeight);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgView + 1))
        return;
    // The count was checked above on its own, so that a count error leaves the result alone while
    // a missing room or view still yields an array.
    const RoomView* view = ViewArg(Room_Get(ZkGI32(args, kArgRoom)), args);
    // The old value's reference is released and the slot reset to undefined before the array is
    // built, so nothing the result held before is lost or released twice.
    RValue_DropRef(&result);
    result = RValue_MakeUndefined();
    if (view == nullptr)
    {
        // Five zeros keep the shape of a normal answer, so a script can index the array without
        // testing it first.
        RValue_MakeRealArray(&result, kViewportValues, 0.0, 0.0, 0.0, 0.0, 0.0);
        return;
    }
    // The element order is visible, x, y, width, height, the same as the arguments of the setter.
    // A nonzero visible field is reported as 1.
    RValue_MakeRealArray(&result, kViewportValues, double(view->visible != 0 ? 1 : 0), double(view->portX),
                         double(view->portY), double(view->portWidth), double(view->portHeight));
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoCamera);
    const RoomView* view = ViewArg(RoomArg(argc, args, kArgView + 1), args);
    if (view != nullptr)
        ResourceBuiltin_SetReal(result, view->cameraId);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The camera id is stored as given, without looking the camera up.
    RoomView* view = ViewArg(RoomArg(argc, args, kArgCamera + 1), args);
    if (view != nullptr)
        view->cameraId = ZkGI32(args, kArgCamera);
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, Room_Add());
}

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoRoom);
    // This call serves as the count and existence check; its pointer is not kept, because
    // Room_Duplicate works from the index.
    if (RoomArg(argc, args, kArgRoom + 1) == nullptr)
        return;
    const int32_t copy = Room_Duplicate(ZkGI32(args, kArgRoom));
    // The new index is reported before the lookup below, so the script receives it even if there
    // are no cameras to adjust.
    ResourceBuiltin_SetReal(result, copy);
    CRoomRecord* room = Room_Get(copy);
    if (room == nullptr)
        return;
    // The copy's cameras must outlive the end of the room they were cloned for.
    for (RoomView* view : room->views)
    {
        // Three cases give null and are skipped: an empty view slot, a view without a camera, and
        // an id that Camera_Get does not find.
        CViewCamera* camera = view != nullptr && view->cameraId != kNoCamera ? Camera_Get(view->cameraId) : nullptr;
        if (camera != nullptr)
            camera->SetRoomCopy(false);
    }
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgValue + 1))
        return;
    // Unlike the path version, a room assigned to itself gets no exception: a 0 from Room_Assign
    // raises this error whatever the two indexes are.
    if (Room_Assign(ZkGI32(args, kArgRoom), ZkGI32(args, kArgValue)) == 0)
        RaiseRuntimeError("%s", kAssignFailed);
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, kNoRoom);
    // Scripts pass x, y, object while AddPlacement takes the object first, so the arguments are
    // reordered below. The -1 stored above stays if the room is missing.
    CRoomRecord* room = RoomArg(argc, args, kArgPlaceObject + 1);
    if (room != nullptr)
        ResourceBuiltin_SetReal(
            result, room->AddPlacement(ZkGI32(args, kArgPlaceObject), ZkGF(args, kArgPlaceX), ZkGF(args, kArgPlaceY)));
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoomRecord* room = RoomArg(argc, args, kArgRoom + 1);
    if (room != nullptr)
        room->ClearPlacements();
}
