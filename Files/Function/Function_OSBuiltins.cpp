// The OS, display and device query built-ins and the application surface
// switches. Fixed answers stand for: not a phone, not a browser, no sensors.
#include "Files/Function/Function_OS.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Room/RoomViews.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"

namespace
{

// Sensors and the keypad: nothing writes them on this platform.
float s_Tilt[3] = {0.0f, 0.0f, 0.0f};
bool s_KeypadOpen = false;

constexpr int kTiltX = 0;
constexpr int kTiltY = 1;
constexpr int kTiltZ = 2;
constexpr double kCpuDetailsNone = 0.0;
constexpr double kPermissionNone = 0.0;
constexpr double kCodeCompiled = 1.0;
constexpr double kWindowFocused = 1.0;
constexpr double kNetworkConnected = 1.0;
// The values come in the order scale x, scale y, offset x, offset y.
constexpr int kMaximiseValueCount = 4;
constexpr int kMaximiseScalePair = 2;
constexpr float kMaximiseScaleUnset = -1.0f;
// A negative size means none was set: the width and height getters then answer with the
// application surface's requested size.
constexpr int32_t kGUISizeFollowSurface = -1;

void SetReal(RValue& result, double value)
{
    result = RValue_MakeReal(value);
}

// The GUI settings back to "no maximise": offsets not given, scales 1.
void GUI_ClearMaximise()
{
    g_GUISettings.maximise = false;
    g_GUISettings.offsetX = kGUIOffsetUnset;
    g_GUISettings.offsetY = kGUIOffsetUnset;
    g_GUISettings.scaleX = 1.0f;
    g_GUISettings.scaleY = 1.0f;
}

void GUI_RecomputeIfReady()
{
    // Before graphics are ready only the settings are stored and no transform is computed here.
    // Callers must finish writing g_GUISettings first, since this is their last step.
    if (Gfx_IsReady())
        GUI_SetupTransform();
}

} // namespace

void F_ZekkoGetTimer(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The result is a double, which holds whole numbers exactly only up to 2 to the 53rd.
    SetReal(result, static_cast<double>(Timing_Time()));
}

void F_ZekkoGetPlatform(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, GetOsType());
}

void F_ZekkoGetDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kOsDeviceNone);
}

void F_ZekkoGetCPUDetails(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kCpuDetailsNone);
}

void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, GameHeader_ConfigName());
}

void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Each call makes a new map and nothing here destroys it, so the script has to. A negative
    // result means no map was made.
    SetReal(result, Platform_OsInfoMap());
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The text lives in one static buffer that the next call may overwrite. The environment's
    // locale is looked up again on every call.
    RValue_SetString(&result, Platform_GetLanguage());
}

void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, Platform_GetRegion());
}

void F_OsRequestPermission(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kPermissionNone);
}

void F_OsCheckPermission(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kPermissionNone);
}

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kCodeCompiled);
}

void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Gives 96 while the display has no positive density of its own.
    SetReal(result, GetDisplayDpiX());
}

void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, GetDisplayDpiY());
}

void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> a(argc, args);
    const int32_t width = ZkGI32(a, 0);
    const int32_t height = ZkGI32(a, 1);
    g_GUISettings.width = width;
    g_GUISettings.height = height;
    // An explicit size ends maximise mode. The clear leaves width and height alone, so the values
    // just stored survive it.
    GUI_ClearMaximise();
    GUI_RecomputeIfReady();
    SetReal(result, 0.0);
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int32_t width = g_GUISettings.width;
    // 0 counts as a set size and is returned as it is; only a negative width, such as the -1 that
    // maximise stores, falls back to the surface's requested width.
    SetReal(result, width >= 0 ? width : g_AppSurfaceSettings.requestedWidth);
}

void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int32_t height = g_GUISettings.height;
    // Same rule as the width, tested on its own, so one can be set while the other follows the
    // surface.
    SetReal(result, height >= 0 ? height : g_AppSurfaceSettings.requestedHeight);
}

void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The clear puts scales at 1 and offsets at unset, which is what remains when the
    // default-scales case below skips its writes. It also turns maximise off, so the flag must be
    // set after it.
    GUI_ClearMaximise();
    g_GUISettings.maximise = true;
    g_GUISettings.width = kGUISizeFollowSurface;
    g_GUISettings.height = kGUISizeFollowSurface;
    // Arguments past the fourth are ignored, and the loop below never reads past those passed.
    const int count = argc < kMaximiseValueCount ? argc : kMaximiseValueCount;
    // Starting values for arguments not given: a single argument of 2 gives scale x 2, scale y 1
    // and both offsets unset.
    float values[kMaximiseValueCount] = {1.0f, 1.0f, kGUIOffsetUnset, kGUIOffsetUnset};
    for (int i = 0; i < count; ++i)
        values[i] = ZkGF(args, i);
    // Two values that are both -1 ask for the default scales.
    const bool defaultScales =
        count == kMaximiseScalePair && values[0] == kMaximiseScaleUnset && values[1] == kMaximiseScaleUnset;
    // Only exactly two arguments of -1 skip this. With -1, -1 and a third value the count is 3, so
    // the scales are stored as -1.
    if (!defaultScales)
    {
        g_GUISettings.scaleX = values[0];
        g_GUISettings.scaleY = values[1];
        g_GUISettings.offsetX = values[2];
        g_GUISettings.offsetY = values[3];
    }
    GUI_RecomputeIfReady();
}

void F_DeviceGetTiltX(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, s_Tilt[kTiltX]);
}

void F_DeviceGetTiltY(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, s_Tilt[kTiltY]);
}

void F_DeviceGetTiltZ(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, s_Tilt[kTiltZ]);
}

void F_DeviceIsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, s_KeypadOpen ? 1.0 : 0.0);
}

void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // True from the poll that takes up a pending pause event until the next poll that finds none.
    SetReal(result, Platform_IsPaused() ? 1.0 : 0.0);
}

void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // A constant answer; the real focus state is not consulted.
    SetReal(result, kWindowFocused);
}

void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument is optional, so it is read only when passed, and its value does not change the
    // answer.
    if (argc > 0)
    {
        const bool ignored = ZkGB(args, 0);
        (void)ignored;
    }
    SetReal(result, kNetworkConnected);
}

void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The platform's power-saving hook does nothing here; the flag is read
    // all the same, so a bad argument is reported.
    BuiltinArgs<1> a(argc, args);
    const bool enable = ZkGB(a, 0);
    (void)enable;
}

void F_OsLockOrientation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The orientation hook does nothing here; the flag is read all the same.
    BuiltinArgs<1> a(argc, args);
    const int32_t flag = ZkGI32(a, 0);
    (void)flag;
    SetReal(result, 0.0);
}

void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const double flag = ZkGR(a, 0);
    // The flag must be above 0.5: 1 turns drawing on, while 0.5, 0 and negative numbers turn it
    // off. Only this setting changes; whether the surface is enabled is kept apart.
    g_AppSurfaceSettings.drawEnabled = flag > 0.5;
}

void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    AppSurface_GetDisplayRect(&left, &top, &right, &bottom);
    // The script gets two corners, not a position and a size. The count of 4 must match the values
    // after it, and the casts make each one a double.
    RValue_MakeRealArray(&result, 4, static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                         static_cast<double>(bottom));
}

void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const double flag = ZkGR(a, 0);
    // Uses the same 0.5 threshold as the draw flag, but goes through a setter instead of writing
    // the field.
    AppSurface_SetEnabled(flag > 0.5);
}

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Reports the enabled setting alone, so it can be 1 while drawing is switched off.
    SetReal(result, g_AppSurfaceSettings.enabled ? 1.0 : 0.0);
}
