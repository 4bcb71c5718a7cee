// The room group's accessors: the current room's size, caption, speed and
// flags, its legacy background slots and its view slots.
#include "Files/Code/Variable_BuiltInRoomView.h"
#include "Platform/MemoryManager.h"

#include "Files/Background/Background.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"
#include "Files/Room/RoomViews.h"
#include "Files/Support/Linux/Timing.h"

namespace
{

// What most getters give without a room.
constexpr double kNoRoomValue = -1.0;
// background_width / background_height without a room or a valid background.
constexpr double kNoBackgroundSize = 0.0;
// view_camera without a room.
constexpr double kNoRoomCamera = 0.0;

// A stored byte other than 0 reads as exactly 1, so scripts see 0 or 1 and not the raw byte.
double FlagValue(uint8_t flag)
{
    return flag != 0 ? 1.0 : 0.0;
}

// Null means either no room or an empty slot, and the callers treat both alike. The script's index
// goes through BuiltinIndex_Slot here, so callers pass it as it came.
RoomBackground* BackgroundSlot(CRoomRecord* room, int32_t index)
{
    return room != nullptr ? room->backgrounds[BuiltinIndex_Slot(index)] : nullptr;
}

// The same lookup for the views; the view accessors that take an index reach their slot through
// it.
RoomView* ViewSlot(CRoomRecord* room, int32_t index)
{
    return room != nullptr ? room->views[BuiltinIndex_Slot(index)] : nullptr;
}

// ---- Room fields -----------------------------------------------------------------------

template <int32_t CRoomRecord::*Field> bool GetRoomInt(CInstance*, int32_t, RValue* out)
{
    // A missing room is not an error for a getter: it answers true and gives -1 in place of the
    // field.
    const CRoomRecord* room = Room_Current();
    BuiltinOut_Real(out, room != nullptr ? double(room->*Field) : kNoRoomValue);
    return true;
}

template <int32_t CRoomRecord::*Field> bool SetRoomInt(CInstance*, int32_t, RValue* value)
{
    // The value is converted before the room is looked up, so one that can not be converted fails
    // even without a room, while a good value without a room is dropped and the write still
    // succeeds. The templated setters below keep this order.
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // The field holds whole numbers, so the script's real is rounded and not truncated; 639.8 is
    // stored as 640.
    if (CRoomRecord* room = Room_Current())
        room->*Field = BuiltinReal_Rounded(x);
    return true;
}

template <uint8_t CRoomRecord::*Field> bool GetRoomFlag(CInstance*, int32_t, RValue* out)
{
    const CRoomRecord* room = Room_Current();
    // Three results are possible: 1 or 0 from a room, and -1 without one. A script that tests only
    // for nonzero takes the last as set.
    BuiltinOut_Real(out, room != nullptr ? FlagValue(room->*Field) : kNoRoomValue);
    return true;
}

template <uint8_t CRoomRecord::*Field> bool SetRoomFlag(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // The byte is stored as 1 or 0 whatever the size of the value. The cut-off is the one in
    // BuiltinReal_FlagStrict, a different helper from the one the physics switches use.
    if (CRoomRecord* room = Room_Current())
        room->*Field = BuiltinReal_FlagStrict(x) ? 1 : 0;
    return true;
}

// Serves both spellings of the background colour row, so the two read the same field.
bool GetColour(CInstance*, int32_t, RValue* out)
{
    const CRoomRecord* room = Room_Current();
    BuiltinOut_Real(out, room != nullptr ? double(room->colour) : kNoRoomValue);
    return true;
}

bool SetColour(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // The rounded number is cast to unsigned, so a negative value wraps instead of failing: -1
    // becomes 4294967295.
    if (CRoomRecord* room = Room_Current())
        room->colour = static_cast<uint32_t>(BuiltinReal_Rounded(x));
    return true;
}

bool GetCaption(CInstance*, int32_t, RValue* out)
{
    const CRoomRecord* room = Room_Current();
    // Text has no -1 to stand for absence, so a missing room and a null caption both read as an
    // empty string.
    BuiltinOut_String(out, room != nullptr && room->caption != nullptr ? room->caption : "");
    return true;
}

bool SetCaption(CInstance*, int32_t, RValue* value)
{
    // Unlike the numeric setters, this looks for the room first, so without one the write succeeds
    // whatever the value's kind is.
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return true;
    // The copy is made before the old text goes: the value may be the
    // caption's own text read back.
    char* caption = RValue_Kind(value) == kRValueString ? MemoryManager_CopyText(RValue_StringText(value)) : nullptr;
    // The room owns its caption text, so the old text is freed before the pointer is replaced. A
    // value that is not a string leaves `caption` null: the write then clears the caption, which
    // GetCaption reads back as an empty string.
    RoomText_Free(room->caption);
    room->caption = caption;
    return true;
}

// Newer data runs at the frame timer's rate; older data at the room's speed.
bool GetRoomSpeed(CInstance*, int32_t, RValue* out)
{
    // With layers on, the rate comes from the timer and needs no room, so -1 can come only from
    // the older path below. PhysicsVariables_StepRate chooses by the data's major version instead
    // and gives 0 without a room.
    if (Room_LayersOn())
    {
        BuiltinOut_Real(out, FrameTimer_GetFPS(&g_GameTimer));
        return true;
    }
    const CRoomRecord* room = Room_Current();
    BuiltinOut_Real(out, room != nullptr ? double(room->speed) : kNoRoomValue);
    return true;
}

bool SetRoomSpeed(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // The check is made on the rounded value and before either store, so a refused speed changes
    // neither the timer nor the room. For example, 0.2 rounds to 0 and is refused with an error,
    // as is a negative speed of -5.
    if (BuiltinReal_Rounded(x) <= 0)
    {
        RaiseRuntimeError("%s", kRoomSpeedRefusedText);
        return false;
    }
    // The timer takes the value with its fraction, while the room's speed is a whole number cut
    // down by truncation: 59.94 sets the timer to 59.94 but the room to 59. On the older path
    // without a room, the value is dropped and the write succeeds.
    if (Room_LayersOn())
        FrameTimer_Init(&g_GameTimer, x);
    else if (CRoomRecord* room = Room_Current())
        room->speed = BuiltinReal_Truncated(x);
    return true;
}

// ---- Background slots --------------------------------------------------------------------

template <uint8_t RoomBackground::*Field> bool GetBackgroundFlag(CInstance*, int32_t index, RValue* out)
{
    // An empty slot reads as -1 just as a missing room does, so the two can not be told apart from
    // the result.
    const RoomBackground* slot = BackgroundSlot(Room_Current(), index);
    BuiltinOut_Real(out, slot != nullptr ? FlagValue(slot->*Field) : kNoRoomValue);
    return true;
}

template <uint8_t RoomBackground::*Field> bool SetBackgroundFlag(CInstance*, int32_t index, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // A write to an empty slot is ignored and creates no slot; the setter still answers true.
    if (RoomBackground* slot = BackgroundSlot(Room_Current(), index))
        slot->*Field = BuiltinReal_FlagStrict(x) ? 1 : 0;
    return true;
}

// Serves the background index and the blend, both of which widen to double without loss.
template <int32_t RoomBackground::*Field> bool GetBackgroundInt(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* slot = BackgroundSlot(Room_Current(), index);
    BuiltinOut_Real(out, slot != nullptr ? double(slot->*Field) : kNoRoomValue);
    return true;
}

template <int32_t RoomBackground::*Field> bool SetBackgroundInt(CInstance*, int32_t index, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // No check is made on the number stored. A background_index that names no background is
    // accepted here and shows up in GetBackgroundSize, which then gives 0.
    if (RoomBackground* slot = BackgroundSlot(Room_Current(), index))
        slot->*Field = BuiltinReal_Rounded(x);
    return true;
}

// The fields are single precision, so a value written as 0.1 reads back as about 0.10000000149.
template <float RoomBackground::*Field> bool GetBackgroundFloat(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* slot = BackgroundSlot(Room_Current(), index);
    BuiltinOut_Real(out, slot != nullptr ? double(slot->*Field) : kNoRoomValue);
    return true;
}

template <float RoomBackground::*Field> bool SetBackgroundFloat(CInstance*, int32_t index, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // The narrowing to float happens on the way in, so the slot holds the rounded value and later
    // reads repeat it exactly.
    if (RoomBackground* slot = BackgroundSlot(Room_Current(), index))
        slot->*Field = BuiltinReal_Float(x);
    return true;
}

// The size of the background the slot names; 0 when it names none.
template <int32_t (CBackgroundImage::*Size)() const> bool GetBackgroundSize(CInstance*, int32_t index, RValue* out)
{
    const RoomBackground* slot = BackgroundSlot(Room_Current(), index);
    // The index is tested before the lookup because scripts can store any number in it. A null
    // image from a valid index also falls through to 0.
    const CBackgroundImage* image =
        slot != nullptr && Background_IsValid(slot->backgroundIndex) ? Background_Get(slot->backgroundIndex) : nullptr;
    // Size is a pointer to a member function, so one template answers both width and height. The
    // slot's own xScale and yScale are not applied: the result is what the image reports.
    BuiltinOut_Real(out, image != nullptr ? double((image->*Size)()) : kNoBackgroundSize);
    return true;
}

// ---- View slots ---------------------------------------------------------------------------

bool GetViewCurrent(CInstance*, int32_t, RValue* out)
{
    // The view number is a global and not a field of the room; the room is tested only to decide
    // between that number and -1.
    BuiltinOut_Real(out, Room_Current() != nullptr ? double(g_RoomCurrentView) : kNoRoomValue);
    return true;
}

// Visibility has its own pair because it is the view slot's flag row; the other view rows hold
// whole numbers or floats.
bool GetViewVisible(CInstance*, int32_t index, RValue* out)
{
    const RoomView* slot = ViewSlot(Room_Current(), index);
    BuiltinOut_Real(out, slot != nullptr ? FlagValue(slot->visible) : kNoRoomValue);
    return true;
}

bool SetViewVisible(CInstance*, int32_t index, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // Showing or hiding a view does not mark the culling rectangle stale, unlike the rectangle,
    // angle and port setters below.
    if (RoomView* slot = ViewSlot(Room_Current(), index))
        slot->visible = BuiltinReal_FlagStrict(x) ? 1 : 0;
    return true;
}

// The rectangle and angle of a view, and its port, shape what is culled: a
// write marks the culling rectangle stale even without a room.
template <float RoomView::*Field> bool GetViewFloat(CInstance*, int32_t index, RValue* out)
{
    // Serves the view's position, size and angle. Reading has no effect on the culling rectangle.
    const RoomView* slot = ViewSlot(Room_Current(), index);
    BuiltinOut_Real(out, slot != nullptr ? double(slot->*Field) : kNoRoomValue);
    return true;
}

template <float RoomView::*Field> bool SetViewFloat(CInstance*, int32_t index, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    if (RoomView* slot = ViewSlot(Room_Current(), index))
        slot->*Field = BuiltinReal_Float(x);
    // Reached for an empty slot as well as a filled one, but not when the value failed to convert,
    // so a failed write leaves the culling state as it was.
    Gfx_InvalidateCullRect();
    return true;
}

// NoRoom is an int because a double can not be a template argument before C++20; it is turned back
// into a double when given out. The default is -1, and view_camera passes 0.
template <int32_t RoomView::*Field, int NoRoom = static_cast<int>(kNoRoomValue)>
bool GetViewInt(CInstance*, int32_t index, RValue* out)
{
    // An empty slot gives NoRoom too, so view_camera reads 0 for it and the other whole-number
    // rows read -1.
    const RoomView* slot = ViewSlot(Room_Current(), index);
    BuiltinOut_Real(out, slot != nullptr ? double(slot->*Field) : double(NoRoom));
    return true;
}

// Invalidates is off by default: borders, speeds, the followed object, the surface and the camera
// are stored without touching the culling rectangle. The four port rows turn it on.
template <int32_t RoomView::*Field, bool Invalidates = false> bool SetViewInt(CInstance*, int32_t index, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    if (RoomView* slot = ViewSlot(Room_Current(), index))
        slot->*Field = BuiltinReal_Rounded(x);
    // Stands outside the slot test, as in SetViewFloat, so a port write marks the rectangle stale
    // even when there was no slot to store into.
    if (Invalidates)
        Gfx_InvalidateCullRect();
    return true;
}

// A name for the template argument, so the port rows below say what their extra `true` means.
constexpr bool kInvalidatesCull = true;
// The template parameter is an int, so the constant is converted here once, from 0.0 to 0.
constexpr int kCameraWithoutRoom = static_cast<int>(kNoRoomCamera);

// ---- The rows ------------------------------------------------------------------------------

// The rows the view built-in functions go through too, by RoomViewField.
constexpr BuiltinAccessorEntry kViewFieldRows[kViewFieldCount] = {
    {"view_visible", GetViewVisible, SetViewVisible},
    {"view_xport", GetViewInt<&RoomView::portX>, SetViewInt<&RoomView::portX, kInvalidatesCull>},
    {"view_yport", GetViewInt<&RoomView::portY>, SetViewInt<&RoomView::portY, kInvalidatesCull>},
    {"view_wport", GetViewInt<&RoomView::portWidth>, SetViewInt<&RoomView::portWidth, kInvalidatesCull>},
    {"view_hport", GetViewInt<&RoomView::portHeight>, SetViewInt<&RoomView::portHeight, kInvalidatesCull>},
    {"view_surface_id", GetViewInt<&RoomView::surface>, SetViewInt<&RoomView::surface>},
    {"view_camera", GetViewInt<&RoomView::cameraId, kCameraWithoutRoom>, SetViewInt<&RoomView::cameraId>},
};

// Both spellings of the colour rows share their accessors.
const BuiltinAccessorEntry kRoomViewRows[] = {
    {"room_width", GetRoomInt<&CRoomRecord::width>, SetRoomInt<&CRoomRecord::width>},
    {"room_height", GetRoomInt<&CRoomRecord::height>, SetRoomInt<&CRoomRecord::height>},
    {"room_caption", GetCaption, SetCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    {"room_persistent", GetRoomFlag<&CRoomRecord::persistent>, SetRoomFlag<&CRoomRecord::persistent>},
    {"background_color", GetColour, SetColour},
    {"background_showcolor", GetRoomFlag<&CRoomRecord::showColour>, SetRoomFlag<&CRoomRecord::showColour>},
    {"background_colour", GetColour, SetColour},
    {"background_showcolour", GetRoomFlag<&CRoomRecord::showColour>, SetRoomFlag<&CRoomRecord::showColour>},
    {"background_visible", GetBackgroundFlag<&RoomBackground::visible>, SetBackgroundFlag<&RoomBackground::visible>},
    {"background_foreground", GetBackgroundFlag<&RoomBackground::foreground>,
     SetBackgroundFlag<&RoomBackground::foreground>},
    {"background_index", GetBackgroundInt<&RoomBackground::backgroundIndex>,
     SetBackgroundInt<&RoomBackground::backgroundIndex>},
    {"background_x", GetBackgroundFloat<&RoomBackground::x>, SetBackgroundFloat<&RoomBackground::x>},
    {"background_y", GetBackgroundFloat<&RoomBackground::y>, SetBackgroundFloat<&RoomBackground::y>},
    {"background_width", GetBackgroundSize<&CBackgroundImage::GetWidth>, nullptr},
    {"background_height", GetBackgroundSize<&CBackgroundImage::GetHeight>, nullptr},
    {"background_htiled", GetBackgroundFlag<&RoomBackground::tileH>, SetBackgroundFlag<&RoomBackground::tileH>},
    {"background_vtiled", GetBackgroundFlag<&RoomBackground::tileV>, SetBackgroundFlag<&RoomBackground::tileV>},
    {"background_xscale", GetBackgroundFloat<&RoomBackground::xScale>, SetBackgroundFloat<&RoomBackground::xScale>},
    {"background_yscale", GetBackgroundFloat<&RoomBackground::yScale>, SetBackgroundFloat<&RoomBackground::yScale>},
    {"background_hspeed", GetBackgroundFloat<&RoomBackground::speedH>, SetBackgroundFloat<&RoomBackground::speedH>},
    {"background_vspeed", GetBackgroundFloat<&RoomBackground::speedV>, SetBackgroundFloat<&RoomBackground::speedV>},
    {"background_blend", GetBackgroundInt<&RoomBackground::blend>, SetBackgroundInt<&RoomBackground::blend>},
    {"background_alpha", GetBackgroundFloat<&RoomBackground::alpha>, SetBackgroundFloat<&RoomBackground::alpha>},
    {"view_enabled", GetRoomFlag<&CRoomRecord::enableViews>, SetRoomFlag<&CRoomRecord::enableViews>},
    {"view_current", GetViewCurrent, nullptr},
    {"view_xview", GetViewFloat<&RoomView::viewX>, SetViewFloat<&RoomView::viewX>},
    {"view_yview", GetViewFloat<&RoomView::viewY>, SetViewFloat<&RoomView::viewY>},
    {"view_wview", GetViewFloat<&RoomView::viewWidth>, SetViewFloat<&RoomView::viewWidth>},
    {"view_hview", GetViewFloat<&RoomView::viewHeight>, SetViewFloat<&RoomView::viewHeight>},
    {"view_angle", GetViewFloat<&RoomView::angle>, SetViewFloat<&RoomView::angle>},
    {"view_hborder", GetViewInt<&RoomView::borderH>, SetViewInt<&RoomView::borderH>},
    {"view_vborder", GetViewInt<&RoomView::borderV>, SetViewInt<&RoomView::borderV>},
    {"view_hspeed", GetViewInt<&RoomView::speedH>, SetViewInt<&RoomView::speedH>},
    {"view_vspeed", GetViewInt<&RoomView::speedV>, SetViewInt<&RoomView::speedV>},
    {"view_object", GetViewInt<&RoomView::followedObject>, SetViewInt<&RoomView::followedObject>},
};
// Derived from the array, so it follows when rows are added or removed. The view field rows are
// counted apart, by kViewFieldCount.
constexpr int32_t kRoomViewRowCount = int32_t(sizeof(kRoomViewRows) / sizeof(kRoomViewRows[0]));

} // namespace

// The field is used directly as an index, so it must lie from 0 to kViewFieldCount - 1, and the
// order of kViewFieldRows must match RoomViewField. Null is passed as the instance because these
// accessors ignore that parameter; a row that read `self` could not be added to that table.
bool RoomViewField_Get(RoomViewField field, int32_t index, RValue* out)
{
    return kViewFieldRows[field].getter(nullptr, index, out);
}

// Each row of kViewFieldRows has a setter, so the pointer is called without a test; a read-only
// row there would break this. The answer is false when the value can not be converted to a real.
bool RoomViewField_Set(RoomViewField field, int32_t index, RValue* value)
{
    return kViewFieldRows[field].setter(nullptr, index, value);
}

bool RoomVariables_Install()
{
    // Both installs run before their answers are combined. Joining the calls directly with &&
    // would skip the second table whenever the first was refused.
    const bool rows = RoomVariableAccessors_Install(kRoomViewRows, kRoomViewRowCount);
    const bool views = RoomVariableAccessors_Install(kViewFieldRows, kViewFieldCount);
    return rows && views;
}
