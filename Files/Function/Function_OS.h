// OS, display and device queries: what the game runs on (platform code, OS
// version, language, region, machine id, the GL driver's strings, display
// density, timer), the GUI size settings, the application surface switches
// and the pause event that follows a focus loss. Main thread only.
#pragma once

#include "Files/Code/RValue.h"

#include <cstddef>
#include <cstdint>

class CInstance;

// The code of this platform (os_type, Zekko_GetPlatform).
constexpr int32_t kOsTypeLinux = 6;
constexpr double kOsDeviceNone = -1.0;
constexpr double kOsBrowserNone = -1.0;
// Display density before the display is opened.
constexpr float kDefaultDisplayDpi = 96.0f;

constexpr const char* kOsVersionCommand = "lsb_release -r";
// The version command's output is read line by line into a buffer this big.
constexpr int kOsVersionLineSize = 256;
constexpr const char* kDefaultLanguage = "en";
constexpr const char* kDefaultRegion = "us";
// Language and region texts: two characters and a terminating zero.
constexpr int kLanguageTextSize = 3;

constexpr const char* kMachineIdPath = "/etc/machine-id";
constexpr const char* kMachineIdFallbackPath = "/var/lib/dbus/machine-id";
constexpr int kMachineIdMaxBytes = 256;
constexpr const char* kDeviceIdUnsupported = "NOT YET SUPPORTED";
// GL strings and the device id are cut to this many characters in the
// os_get_info map.
constexpr int kOsInfoTextMax = 2047;

constexpr const char* kPauseRegisteredText = "Pause event has been registered for this frame\n";
constexpr const char* kPauseUnregisteredText = "Pause event has been unregistered\n";

// ---- Platform routines ----------------------------------------------------------

int32_t GetOsType();
// The release number "lsb_release -r" prints; 0 without output or a number,
// -1 when the pipe cannot be opened.
double Platform_GetOsVersion();
// Platform_GetOsVersion run once, on the first call (os_version).
double Platform_GetOsVersionCached();
// Reads `text` (the version command's last output line) as the version.
double Platform_ParseOsVersion(const char* text);
// The language of the user's locale environment (first two characters of
// the locale name LC_ALL / LC_MESSAGES / LANG resolve to). Keeps the
// previous text when the environment names no usable locale. The process
// locale is never changed.
const char* Platform_GetLanguage();
const char* Platform_GetRegion();
// The machine id text, unchanged (line end included), as a new text of the
// engine allocator the caller frees; kDeviceIdUnsupported when neither file
// opens.
char* Platform_GetDeviceId();
// The id of a new map with "gl_vendor_string", "gl_renderer_string" and
// "gl_version_string" (needs the GL context current); -1 when no map can be
// made.
int32_t Platform_GetGLInfo();
float GetDisplayDpiX();
float GetDisplayDpiY();
// GetDisplayOrientation (landscape, 0) lives with the display built-ins
// (Function_GraphicsDisplay.h).
// The window's client size in pixels (browser_width, browser_height).
int32_t Platform_GetClientWidth();
int32_t Platform_GetClientHeight();
// Window point -> GUI point through the window-to-GUI matrix.
void TransformToGui(float* guiX, float* guiY, float windowX, float windowY);

// "udid" of os_get_info: a keyed hash of the machine id, with the game's
// identity (project name, game id and unique id of the game data) as the key, written as 40 lower-case hex digits.
// Stable for one game on one machine; another game (or machine) gets another value, and the machine id cannot be read
// back from it.
constexpr int kDeviceIdHashHexLength = 40;
// `out` receives kDeviceIdHashHexLength digits and a zero: HMAC-SHA1 of the
// machine id under `key`.
void Platform_HashDeviceId(const char* machineId, const void* key, size_t keyLength,
                           char out[kDeviceIdHashHexLength + 1]);
// The same under this game's identity.
void Platform_DeviceIdForGame(const char* machineId, char out[kDeviceIdHashHexLength + 1]);
// os_get_info's map: the GL strings, "udid" (unless the machine id is
// unknown) and "is64bit" (1 on this 64-bit build); its id, or a negative
// value when no map can be made.
int32_t Platform_OsInfoMap();

// ---- Pause events ------------------------------------------------------------------

// Run once per step: the pause hook, then registration -> paused for one
// step (with the console lines).
void Platform_PollPauseEvent();
// Registers a pause event; false clears both the registration and paused.
void Platform_SetPauseEvent(bool registered);
bool Platform_IsPaused();

// ---- Services of neighbouring subsystems ---------------------------------------------

// Filled by Wire_OsQueryServices (Files/Run/Wiring.h); tests put their own
// driver strings here.
struct OsQueryServices
{
    // The GL driver's string of `name` (GL_VENDOR ...); null: none.
    const char* (*glString)(uint32_t name);
};
OsQueryServices& Os_QueryServices();

// ---- Built-in handlers (registered by the platform family) -----------------------------

#define ZK_OS_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ZK_OS_BUILTIN(F_ZekkoGetTimer);
ZK_OS_BUILTIN(F_ZekkoGetPlatform);
ZK_OS_BUILTIN(F_ZekkoGetDevice);
ZK_OS_BUILTIN(F_ZekkoGetCPUDetails);
ZK_OS_BUILTIN(F_OsGetConfig);
ZK_OS_BUILTIN(F_OsGetInfo);
ZK_OS_BUILTIN(F_OsGetLanguage);
ZK_OS_BUILTIN(F_OsGetRegion);
ZK_OS_BUILTIN(F_OsRequestPermission);
ZK_OS_BUILTIN(F_OsCheckPermission);
ZK_OS_BUILTIN(F_CodeIsCompiled);
ZK_OS_BUILTIN(F_DisplayGetDpiX);
ZK_OS_BUILTIN(F_DisplayGetDpiY);
ZK_OS_BUILTIN(F_DisplaySetGuiSize);
ZK_OS_BUILTIN(F_DisplayGetGuiWidth);
ZK_OS_BUILTIN(F_DisplayGetGuiHeight);
ZK_OS_BUILTIN(F_DisplaySetGuiMaximise);
ZK_OS_BUILTIN(F_DeviceGetTiltX);
ZK_OS_BUILTIN(F_DeviceGetTiltY);
ZK_OS_BUILTIN(F_DeviceGetTiltZ);
ZK_OS_BUILTIN(F_DeviceIsKeypadOpen);
ZK_OS_BUILTIN(F_OsIsPaused);
ZK_OS_BUILTIN(F_WindowHasFocus);
ZK_OS_BUILTIN(F_OsIsNetworkConnected);
ZK_OS_BUILTIN(F_OsPowersaveEnable);
ZK_OS_BUILTIN(F_OsLockOrientation);
ZK_OS_BUILTIN(F_ApplicationSurfaceDrawEnable);
ZK_OS_BUILTIN(F_ApplicationGetPosition);
ZK_OS_BUILTIN(F_ApplicationSurfaceEnable);
ZK_OS_BUILTIN(F_ApplicationSurfaceIsEnabled);
#undef ZK_OS_BUILTIN

// interface settled
