/*
 * Gives scripts control of the display, the window, the mouse position and a few drawing switches,
 * and registers these built-ins by name. A handler reads its arguments as typed values, passes
 * them to the platform or stores them, and a getter puts its answer into the result, mostly as a
 * real. Several switches share g_DisplaySwitches, which small query functions open to the rest of
 * the program; the sleep margin and the draw-event flag live in the runner options and the game
 * state instead. The row table near the end ties script names to handlers, and its order decides
 * their ids.
 */
#include "Files/Function/Function_GraphicsDisplay.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Run/GameState.h"
#include "Files/Runner/RunnerOptions.h"
#include "Linux/X11Window.h"

#include <iterator>

namespace
{

// The values are positional and must follow the field order of DisplaySwitches. This one constant
// serves both program start and DisplaySwitches_Reset, so the two cannot drift apart.
constexpr DisplaySwitches kDisplaySwitchesInitial = {0, 0, kSwfAALevelInitial, 0, 1};

} // namespace

DisplaySwitches g_DisplaySwitches = kDisplaySwitchesInitial;

// Replaces the whole structure, so everything scripts changed in it is lost at once, and a field
// added later is reset too.
void DisplaySwitches_Reset()
{
    g_DisplaySwitches = kDisplaySwitchesInitial;
}

bool DrawSwitch_CornerIdsEnabled()
{
    return g_DisplaySwitches.cornerIds != 0;
}

// F_DrawSetSwfAALevel clamps what it stores, so callers need not check a level set by a script.
float DrawSwitch_SwfAALevel()
{
    return g_DisplaySwitches.swfAALevel;
}

// A fixed answer: the orientation is not derived from the width and height.
int32_t GetDisplayOrientation()
{
    return kDisplayOrientationLandscape;
}

namespace
{

void SetReal(RValue& result, double value)
{
    GraphicsBuiltin_SetReal(result, value);
}

// Script-side truth values are reals here: true is 1 and false is 0.
void SetBool(RValue& result, bool value)
{
    SetReal(result, value ? 1.0 : 0.0);
}

} // namespace

#define ZK_DISPLAY_HANDLER(name) ZK_GRAPHICS_HANDLER(name)

// ---- Display ---------------------------------------------------------------------------

ZK_DISPLAY_HANDLER(F_DisplayGetWidth)
{
    SetReal(result, Display_GetWidth());
}

ZK_DISPLAY_HANDLER(F_DisplayGetHeight)
{
    SetReal(result, Display_GetHeight());
}

ZK_DISPLAY_HANDLER(F_DisplayGetFrequency)
{
    // A constant, not a query, so it does not follow the monitor's real refresh rate.
    SetReal(result, kDisplayFrequency);
}

ZK_DISPLAY_HANDLER(F_DisplayGetOrientation)
{
    SetReal(result, GetDisplayOrientation());
}

// Its registry row says one argument; vsync is the second. A call without it
// keeps vsync off rather than reading past the arguments.
ZK_DISPLAY_HANDLER(F_DisplayReset)
{
    const BuiltinArgs<1> level(argc, args);
    // Bits outside the mask are dropped silently; a level that is out of range is not reported to
    // the script.
    const int32_t antialias = ZkGI32(level, 0) & kDisplayResetAALevelMask;
    // The count is tested first, so args[1] is read only when it was passed. The raw array is used
    // because `level` covers just one argument.
    const bool vsync = argc > 1 && ZkGB(args, 1);
    Gfx_ResetDisplay(antialias, vsync);
    Graphics_RequestReset();
}

ZK_DISPLAY_HANDLER(F_DisplayMouseGetX)
{
    SetReal(result, Display_MouseGetX());
}

ZK_DISPLAY_HANDLER(F_DisplayMouseGetY)
{
    SetReal(result, Display_MouseGetY());
}

ZK_DISPLAY_HANDLER(F_DisplayMouseSet)
{
    const BuiltinArgs<2> a(argc, args);
    // Each argument is read into its own local first, since C++ leaves the evaluation order of
    // call arguments open. This way x is converted before y; the other handlers with several
    // values do the same.
    const int32_t x = ZkGI32(a, 0);
    const int32_t y = ZkGI32(a, 1);
    Display_MouseSet(x, y);
}

// The method is kept inverted: method 0 sets the flag, method 1 clears it.
ZK_DISPLAY_HANDLER(F_DisplaySetTimingMethod)
{
    const BuiltinArgs<1> a(argc, args);
    const int32_t method = ZkGI32(a, 0);
    // Any other method number leaves the flag as it was, without an error.
    if (method == 0)
        g_DisplaySwitches.timingMethodFlag = 1;
    else if (method == 1)
        g_DisplaySwitches.timingMethodFlag = 0;
}

ZK_DISPLAY_HANDLER(F_DisplayGetTimingMethod)
{
    // Undoes the inversion of the setter: method 1 stores flag 0, and flag 0 reads back as 1.
    SetBool(result, g_DisplaySwitches.timingMethodFlag == 0);
}

// The margin lives with the runner options, where the options file and the
// command line also put it.
ZK_DISPLAY_HANDLER(F_DisplaySetSleepMargin)
{
    const BuiltinArgs<1> a(argc, args);
    // The value passes through a 32-bit integer, so a script can set whole margins only, though
    // the option itself is a double.
    g_RunnerOptions.sleepMargin = static_cast<double>(ZkGI32(a, 0));
}

ZK_DISPLAY_HANDLER(F_DisplayGetSleepMargin)
{
    // The option can also come from outside the script and hold a fraction or a huge number. The
    // saturating conversion keeps the answer within 32 bits: 1e10 reads as 2147483647.
    SetReal(result, static_cast<double>(Double_ToInt32Saturated(g_RunnerOptions.sleepMargin)));
}

// Accepted for compatibility of the call only: the argument is not read, nothing changes and the
// answer is 0.
ZK_DISPLAY_HANDLER(F_DisplaySetUIVisibility)
{
    SetReal(result, 0.0);
}

ZK_DISPLAY_HANDLER(F_DisplaySetWindowsAlternateSync)
{
    SetReal(result, 0.0);
}

// ---- Window ----------------------------------------------------------------------------

ZK_DISPLAY_HANDLER(F_WindowSetFullscreen)
{
    const BuiltinArgs<1> a(argc, args);
    Window_SetFullscreen(ZkGB(a, 0));
}

ZK_DISPLAY_HANDLER(F_WindowGetFullscreen)
{
    SetBool(result, Window_GetFullscreen());
}

ZK_DISPLAY_HANDLER(F_WindowSetCaption)
{
    const BuiltinArgs<1> a(argc, args);
    Window_SetCaption(ZkGS(a, 0));
}

ZK_DISPLAY_HANDLER(F_WindowGetCaption)
{
    const char* caption = Window_GetCaption();
    // A missing caption becomes an empty string, so the script gets a string in either case.
    RValue_InitString(&result, caption != nullptr ? caption : "");
}

namespace
{

// The shared body of the four size-limit handlers, which differ only in the function passed as
// `store`. The value goes on unchecked, so negative numbers reach the window code as they are.
void SetWindowLimit(int argc, const RValue* args, void (*store)(int))
{
    const BuiltinArgs<1> a(argc, args);
    store(ZkGI32(a, 0));
}

} // namespace

ZK_DISPLAY_HANDLER(F_WindowSetMinWidth)
{
    SetWindowLimit(argc, args, Window_SetMinWidth);
}

ZK_DISPLAY_HANDLER(F_WindowSetMaxWidth)
{
    SetWindowLimit(argc, args, Window_SetMaxWidth);
}

ZK_DISPLAY_HANDLER(F_WindowSetMinHeight)
{
    SetWindowLimit(argc, args, Window_SetMinHeight);
}

ZK_DISPLAY_HANDLER(F_WindowSetMaxHeight)
{
    SetWindowLimit(argc, args, Window_SetMaxHeight);
}

ZK_DISPLAY_HANDLER(F_WindowSetCursor)
{
    const BuiltinArgs<1> a(argc, args);
    Window_SetCursor(ZkGI32(a, 0));
}

ZK_DISPLAY_HANDLER(F_WindowGetCursor)
{
    SetReal(result, Window_GetCursor());
}

ZK_DISPLAY_HANDLER(F_WindowSetColour)
{
    const BuiltinArgs<1> a(argc, args);
    // The cast keeps the bit pattern: -1 becomes 0xFFFFFFFF.
    Window_SetColour(static_cast<uint32_t>(ZkGI32(a, 0)));
}

ZK_DISPLAY_HANDLER(F_WindowGetColour)
{
    // A double holds every 32-bit integer exactly, so no colour bits are lost on the way to the
    // script.
    SetReal(result, static_cast<double>(Window_GetColour()));
}

ZK_DISPLAY_HANDLER(F_WindowSetPosition)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t x = ZkGI32(a, 0);
    const int32_t y = ZkGI32(a, 1);
    Window_SetPosition(x, y);
}

// The window decides: nothing in full screen, and a reset is requested only
// when the size differs from the current one.
ZK_DISPLAY_HANDLER(F_WindowSetSize)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t width = ZkGI32(a, 0);
    const int32_t height = ZkGI32(a, 1);
    Window_SetSize(width, height);
}

ZK_DISPLAY_HANDLER(F_WindowSetRectangle)
{
    // Position comes first and size second, and all four go to the window in one call, not as a
    // move followed by a resize.
    const BuiltinArgs<4> a(argc, args);
    const int32_t x = ZkGI32(a, 0);
    const int32_t y = ZkGI32(a, 1);
    const int32_t width = ZkGI32(a, 2);
    const int32_t height = ZkGI32(a, 3);
    Window_SetRectangle(x, y, width, height);
}

ZK_DISPLAY_HANDLER(F_WindowCenter)
{
    WindowCentre();
}

ZK_DISPLAY_HANDLER(F_WindowGetX)
{
    SetReal(result, Window_GetX());
}

ZK_DISPLAY_HANDLER(F_WindowGetY)
{
    SetReal(result, Window_GetY());
}

ZK_DISPLAY_HANDLER(F_WindowGetWidth)
{
    SetReal(result, Window_GetWidth());
}

ZK_DISPLAY_HANDLER(F_WindowGetHeight)
{
    SetReal(result, Window_GetHeight());
}

// The platform's visible-rectangle query answers no rectangles on this
// platform (and so hands back no rectangle buffer): the array is always
// empty. The four reals are still read (and type-checked) as given.
ZK_DISPLAY_HANDLER(F_WindowGetVisibleRects)
{
    const BuiltinArgs<kVisibleRectsArgCount> a(argc, args);
    for (int i = 0; i < kVisibleRectsArgCount; ++i)
        (void)ZkGR(a, i);
    (void)Window_GetVisibleRects();
    RValue_MakeRealArray(&result, 0);
}

ZK_DISPLAY_HANDLER(F_WindowMouseGetX)
{
    SetReal(result, Mouse_GetWindowX());
}

ZK_DISPLAY_HANDLER(F_WindowMouseGetY)
{
    SetReal(result, Mouse_GetWindowY());
}

ZK_DISPLAY_HANDLER(F_WindowMouseSet)
{
    const BuiltinArgs<2> a(argc, args);
    const int32_t x = ZkGI32(a, 0);
    const int32_t y = ZkGI32(a, 1);
    Window_WarpPointer(x, y);
}

ZK_DISPLAY_HANDLER(F_WindowViewMouseGetX)
{
    const BuiltinArgs<1> a(argc, args);
    // The view number is passed on as given; no range check is made here.
    SetReal(result, Mouse_GetViewX(ZkGI32(a, 0)));
}

ZK_DISPLAY_HANDLER(F_WindowViewMouseGetY)
{
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, Mouse_GetViewY(ZkGI32(a, 0)));
}

ZK_DISPLAY_HANDLER(F_WindowViewsMouseGetX)
{
    // Gives room coordinates for one fixed device, so unlike window_view_mouse_get_x it takes no
    // view number.
    SetReal(result, Mouse_GetRoomX(kViewsMouseDevice));
}

ZK_DISPLAY_HANDLER(F_WindowViewsMouseGetY)
{
    SetReal(result, Mouse_GetRoomY(kViewsMouseDevice));
}

// Serves both the script getter below and the rest of the program. The script's window_set_visible
// is bound to F_WindowStubSet, so calling it does not change this flag.
bool Display_WindowVisible()
{
    return g_DisplaySwitches.windowVisible != 0;
}

ZK_DISPLAY_HANDLER(F_WindowGetVisible)
{
    SetBool(result, Display_WindowVisible());
}

// Shared by the window calls that have no effect here. Arguments are neither read nor
// type-checked, and the result stays as it was on entry, which is why one handler fits rows with 0
// to 3 arguments.
ZK_DISPLAY_HANDLER(F_WindowStubSet) {}

// The counterpart for getters: it sets a real 0, so scripts can use the answer in arithmetic or a
// condition.
ZK_DISPLAY_HANDLER(F_WindowStubGetZero)
{
    SetReal(result, 0.0);
}

// ---- Drawing switches ------------------------------------------------------------------

// The step skips its drawing phase (Draw, GUI and the room) while it is off.
ZK_DISPLAY_HANDLER(F_DrawEnableDrawevent)
{
    const BuiltinArgs<1> a(argc, args);
    g_GameState.automaticDraw = ZkGB(a, 0);
}

ZK_DISPLAY_HANDLER(F_DrawEnableSwfAA)
{
    const BuiltinArgs<1> a(argc, args);
    // Stored as exactly 1 or 0, the form in which the other integer switches are kept.
    g_DisplaySwitches.swfAA = ZkGB(a, 0) ? 1 : 0;
}

ZK_DISPLAY_HANDLER(F_DrawSetSwfAALevel)
{
    const BuiltinArgs<1> a(argc, args);
    float level = ZkGF(a, 0);
    // A level outside the range is moved to the nearer bound rather than refused, so the call
    // raises no error for it.
    if (level < kSwfAALevelMin)
        level = kSwfAALevelMin;
    if (level > kSwfAALevelMax)
        level = kSwfAALevelMax;
    g_DisplaySwitches.swfAALevel = level;
}

ZK_DISPLAY_HANDLER(F_DrawGetSwfAALevel)
{
    SetReal(result, g_DisplaySwitches.swfAALevel);
}

ZK_DISPLAY_HANDLER(F_ShaderEnableCornerId)
{
    const BuiltinArgs<1> a(argc, args);
    // Only the switch is stored here; it takes effect where DrawSwitch_CornerIdsEnabled is asked.
    g_DisplaySwitches.cornerIds = ZkGB(a, 0) ? 1 : 0;
}

#undef ZK_DISPLAY_HANDLER

// ---- Registration ----------------------------------------------------------------------

namespace
{

// Each row holds the script name, the handler and the argument count; the two colour rows add a
// flag and a second spelling of the name. Rows may share a handler, as the stubs do. Inserting or
// moving a row shifts the ids of the rows after it.
constexpr BuiltinRow kDisplayBuiltins[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_reset", F_DisplayReset, 1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"display_set_ui_visibility", F_DisplaySetUIVisibility, 1},
    {"display_set_windows_alternate_sync", F_DisplaySetWindowsAlternateSync, 1},

    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_colour", F_WindowSetColour, 1, false, "window_set_color"},
    {"window_get_colour", F_WindowGetColour, 0, false, "window_get_color"},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, kVisibleRectsArgCount},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_get_visible", F_WindowGetVisible, 0},

    {"window_set_visible", F_WindowStubSet, 1},
    {"window_set_showborder", F_WindowStubSet, 1},
    {"window_set_showicons", F_WindowStubSet, 1},
    {"window_set_stayontop", F_WindowStubSet, 1},
    {"window_set_sizeable", F_WindowStubSet, 1},
    {"window_default", F_WindowStubSet, 0},
    {"window_views_mouse_set", F_WindowStubSet, 2},
    {"window_view_mouse_set", F_WindowStubSet, 3},
    {"window_get_showborder", F_WindowStubGetZero, 0},
    {"window_get_showicons", F_WindowStubGetZero, 0},
    {"window_get_stayontop", F_WindowStubGetZero, 0},
    {"window_get_sizeable", F_WindowStubGetZero, 0},

    {"draw_enable_drawevent", F_DrawEnableDrawevent, 1},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
};

} // namespace

// Graphics_RegisterBuiltins calls this between the texture and skeleton groups, so a change in the
// number of rows here also moves the ids of the skeleton built-ins.
void GraphicsDisplay_RegisterBuiltins()
{
    Builtin_RegisterRows(kDisplayBuiltins);
}
