// The platform family's registrars. The family's rows go in one fixed order
// (a built-in's id is its row); the stub rows fill the gaps between the rows
// with real handlers, taken in order from the minus-one names and then the
// zero names.
#include "Files/Function/Zekko_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Function/Function_Hash.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_OS.h"
#include "Files/Function/Zekko_FunctionsInternal.h"
#include "Files/Video/VideoBuiltins.h"

namespace
{

// One step of the family's order: a run of rows with real handlers, a
// registrar of another family's rows, or a run of stub rows.
struct PlatformStep
{
    // Empty in registrar and stub steps, so one loop can run all three kinds of step without a tag
    // to tell them apart.
    std::span<const BuiltinRow> rows;
    // Null unless the step hands over to another family, whose rows then take the next ids in that
    // family's own order.
    void (*registrar)();
    // How many rows to draw from the shared stub cursor; zero in the other two kinds of step.
    int32_t stubCount;
};

// Each macro yields the three PlatformStep members in declaration order, and the outer braces come
// from the kPlatformOrder entry: {STUBS(19)} becomes {{}, nullptr, 19}. Adding or reordering a
// member of the struct means changing all three macros.
#define ROWS(table) table, nullptr, 0
#define STUBS(n) {}, nullptr, n
#define REGISTRAR(fn) {}, fn, 0

// The columns are script name, handler and argument count. Each of the four handlers is bound
// under two names, and each name takes an id of its own. These eight rows fill places 0 to 7 of
// the family and the 19 stubs after them places 8 to 26, so cloud_file_save lands on 27.
const BuiltinRow kVirtualKeyRows[] = {
    {"Zekko_AddVirtualKey", F_VirtualKeyAdd, 5},   {"Zekko_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"Zekko_ShowVirtualKey", F_VirtualKeyShow, 1}, {"Zekko_HideVirtualKey", F_VirtualKeyHide, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},       {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},     {"virtual_key_hide", F_VirtualKeyHide, 1},
};

// The 2 of both savers has to agree with kCloudArgumentCount, which their handlers check again at
// run time.
const BuiltinRow kCloudRows[] = {
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
};

// The three opening handlers serve both spellings, so a change to one of them shows under both
// names; url_get_domain has a single row.
const BuiltinRow kUrlRows[] = {
    {"Zekko_OpenURL", F_UrlOpen, 1},          {"Zekko_OpenURL_ext", F_UrlOpenExt, 2},
    {"Zekko_OpenURL_full", F_UrlOpenFull, 3}, {"url_open", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenExt, 2},        {"url_open_full", F_UrlOpenFull, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
};

const BuiltinRow kShopRows[] = {
    {"shop_leave_rating", F_ShopLeaveRating, 4},
};

// Several handlers appear twice here, such as F_ZekkoGetTimer and F_OsGetConfig, and both
// spellings of maximise share one. Dropping a row that looks like a duplicate would lose a script
// name and move every later id down by one.
const BuiltinRow kOsRows[] = {
    {"Zekko_GetTimer", F_ZekkoGetTimer, 0},
    {"Zekko_GetPlatform", F_ZekkoGetPlatform, 0},
    {"Zekko_GetDevice", F_ZekkoGetDevice, 0},
    {"Zekko_GetCPUDetails", F_ZekkoGetCPUDetails, 0},
    {"Zekko_GetConfig", F_OsGetConfig, 0},
    {"get_timer", F_ZekkoGetTimer, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_request_permission", F_OsRequestPermission, 1},
    {"os_check_permission", F_OsCheckPermission, 1},
    {"code_is_compiled", F_CodeIsCompiled, 0},
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
};

// These bind the same handlers as the first seven rows of kDeviceMouseRows, with the same argument
// counts; only the names differ.
const BuiltinRow kZekkoMouseRows[] = {
    {"Zekko_MouseCheckButton", F_DeviceMouseCheckButton, 2},
    {"Zekko_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2},
    {"Zekko_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2},
    {"Zekko_MouseX", F_DeviceMouseX, 1},
    {"Zekko_MouseY", F_DeviceMouseY, 1},
    {"Zekko_MouseXRaw", F_DeviceMouseRawX, 1},
    {"Zekko_MouseYRaw", F_DeviceMouseRawY, 1},
};

// Second names for the four handlers that kDeviceRows binds again.
const BuiltinRow kZekkoTiltRows[] = {
    {"Zekko_GetTiltX", F_DeviceGetTiltX, 0},
    {"Zekko_GetTiltY", F_DeviceGetTiltY, 0},
    {"Zekko_GetTiltZ", F_DeviceGetTiltZ, 0},
    {"Zekko_IsKeypadOpen", F_DeviceIsKeypadOpen, 0},
};

// The last two rows, the GUI conversions, have no Zekko_ twin in kZekkoMouseRows.
const BuiltinRow kDeviceMouseRows[] = {
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
};

const BuiltinRow kDeviceRows[] = {
    {"device_get_tilt_x", F_DeviceGetTiltX, 0}, {"device_get_tilt_y", F_DeviceGetTiltY, 0},
    {"device_get_tilt_z", F_DeviceGetTiltZ, 0}, {"device_is_keypad_open", F_DeviceIsKeypadOpen, 0},
    {"os_is_paused", F_OsIsPaused, 0},          {"window_has_focus", F_WindowHasFocus, 0},
};

const BuiltinRow kOsSwitchRows[] = {
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"os_lock_orientation", F_OsLockOrientation, 1},
};

// The extended form takes any number of arguments because its key and value pairs vary;
// F_AnalyticsEventExt works out the pair count from argc itself.
const BuiltinRow kAnalyticsRows[] = {
    {"analytics_event", F_AnalyticsEvent, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, kBuiltinAnyArgCount},
};

const BuiltinRow kReleaseModeRows[] = {
    {"vls_release_mode", F_VlsReleaseMode, 1},
};

const BuiltinRow kAppSurfaceRows[] = {
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
};

const BuiltinRow kExtensionRows[] = {
    {"extension_stubfunc_string", F_ExtensionStubfuncString, 0},
};

const BuiltinRow kInputPlaybackRows[] = {
    {"tfc_record_input_playback", F_TfcRecordInputPlayback, 1},
    {"tfc_save_input_playback", F_TfcSaveInputPlayback, 1},
    {"tfc_input_playback", F_TfcInputPlayback, 1},
};

// The family's order.
const PlatformStep kPlatformOrder[] = {
    {ROWS(kVirtualKeyRows)},
    {STUBS(19)},
    {ROWS(kCloudRows)},
    {ROWS(kUrlRows)},
    {STUBS(7)},
    {ROWS(kShopRows)},
    {ROWS(kOsRows)},
    {STUBS(1)},
    {ROWS(kZekkoMouseRows)},
    {ROWS(kZekkoTiltRows)},
    {ROWS(kDeviceMouseRows)},
    {ROWS(kDeviceRows)},
    {REGISTRAR(Hash_RegisterBuiltins)}, // base64_encode ... sha1_file
    {ROWS(kOsSwitchRows)},
    {ROWS(kAnalyticsRows)},
    {STUBS(17)},
    {ROWS(kReleaseModeRows)},
    {ROWS(kAppSurfaceRows)},
    {STUBS(1)},
    {ROWS(kExtensionRows)},
    {STUBS(208)},
    {ROWS(kInputPlaybackRows)},
    {STUBS(14)},
    {REGISTRAR(Video_RegisterBuiltins)}, // video_open ... video_get_volume
    {STUBS(137)},
};

#undef ROWS
#undef STUBS
#undef REGISTRAR

// The stub rows in the order they fill the gaps: every minus-one row, then
// every zero row.
struct StubCursor
{
    int32_t next;
};

// Draws the next count rows from the two stub tables, treated as one list, and leaves the cursor
// where the next gap continues. Rows go in one at a time because a gap may start in the minus-one
// table and end in the zero table. With 10 minus-one rows, for example, position 9 is the last of
// them and position 12 is kZeroStubRows[2].
void RegisterNextStubs(StubCursor* cursor, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, ++cursor->next)
    {
        // Past the end of both tables nothing is registered although the cursor still moves, so
        // the STUBS counts in kPlatformOrder have to add up to the two table sizes for later rows
        // to keep their ids.
        const int32_t at = cursor->next;
        if (at < kMinusOneStubRowsCount)
            Builtin_RegisterRows({&kMinusOneStubRows[at], 1});
        else if (at - kMinusOneStubRowsCount < kZeroStubRowsCount)
            Builtin_RegisterRows({&kZeroStubRows[at - kMinusOneStubRowsCount], 1});
    }
}

// The stub tables are declared as arrays of unknown size, so a span cannot deduce their length
// here and the separate count has to supply it. The span only refers to the table and does not
// copy it.
std::span<const BuiltinRow> StubTable(const BuiltinRow* rows, int32_t count)
{
    return {rows, size_t(count)};
}

// The platform variables' getters: read-only reals.
bool SetOut(RValue* out, double value)
{
    *out = RValue_MakeReal(value);
    // The same success answer goes back from every getter below, as none of them has a failing
    // path.
    return true;
}
bool GetOsTypeVariable(CInstance*, int32_t, RValue* out)
{
    return SetOut(out, GetOsType());
}
bool GetOsDeviceVariable(CInstance*, int32_t, RValue* out)
{
    // A fixed value on this platform, like os_browser below; neither asks the system anything.
    return SetOut(out, kOsDeviceNone);
}
bool GetOsVersionVariable(CInstance*, int32_t, RValue* out)
{
    return SetOut(out, Platform_GetOsVersionCached());
}
bool GetOsBrowserVariable(CInstance*, int32_t, RValue* out)
{
    return SetOut(out, kOsBrowserNone);
}
bool GetBrowserWidthVariable(CInstance*, int32_t, RValue* out)
{
    // Asked for on each read rather than stored here, as is the height.
    return SetOut(out, Platform_GetClientWidth());
}
bool GetBrowserHeightVariable(CInstance*, int32_t, RValue* out)
{
    return SetOut(out, Platform_GetClientHeight());
}

// The null in the last column is the missing setter, which makes the row read-only.
const BuiltinAccessorEntry kPlatformVariables[] = {
    {"os_type", GetOsTypeVariable, nullptr},
    {"os_device", GetOsDeviceVariable, nullptr},
    {"os_version", GetOsVersionVariable, nullptr},
    {"os_browser", GetOsBrowserVariable, nullptr},
    {"browser_width", GetBrowserWidthVariable, nullptr},
    {"browser_height", GetBrowserHeightVariable, nullptr},
};

} // namespace

// Walks kPlatformOrder once, and the order of the calls is what assigns the ids. The cursor lives
// across the whole walk, so each gap goes on from the stub where the previous gap stopped.
void Platform_RegisterBuiltins()
{
    StubCursor cursor{0};
    for (const PlatformStep& step : kPlatformOrder)
    {
        // Of these three calls only one has work to do in any step, since the macros leave the
        // other two members empty, null or zero.
        Builtin_RegisterRows(step.rows);
        if (step.registrar != nullptr)
            step.registrar();
        RegisterNextStubs(&cursor, step.stubCount);
    }
    // After the loop, so that the number of specials has no effect on the ids of the family's own
    // rows.
    Special_RegisterBuiltins();
}

void Win8_RegisterBuiltins()
{
    // The win8 rows come before the uwp rows, and swapping the two calls would change the ids of
    // both groups.
    Builtin_RegisterRows(StubTable(kWin8StubRows, kWin8StubRowsCount));
    Builtin_RegisterRows(StubTable(kUwpStubRows, kUwpStubRowsCount));
}

void InitPushFunctions()
{
    // The text is passed as an argument to "%s" and not as the format, so a percent sign in it
    // would print as it stands.
    g_pStartupConsole->Output("%s", kPushProgressText);
    Builtin_RegisterRows(StubTable(kPushStubRows, kPushStubRowsCount));
}

// The empty body leaves the function table, and so the ids of whatever is registered later,
// unchanged.
void Action_RegisterBuiltins() {}

void Platform_RegisterVariables()
{
    // The count is computed from the array, so a new variable needs only its row in
    // kPlatformVariables.
    PlatformVariableAccessors_Install(kPlatformVariables,
                                      int32_t(sizeof(kPlatformVariables) / sizeof(kPlatformVariables[0])));
}
