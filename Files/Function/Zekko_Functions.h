// The platform family: the built-ins through which a game asks about and
// uses its platform (URL opening, OS and display queries, hashes, devices,
// virtual keys, the application surface switches), the names of other
// platforms' services, which answer with a fixed value here, and the
// platform's built-in variables.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

// Results of the two fixed-value stubs.
constexpr double kStubMinusOneResult = -1.0;
constexpr double kStubZeroResult = 0.0;

// Rows registered by Platform_RegisterBuiltins before the language
// run-time's specials, and by the other registrars.
constexpr int32_t kPlatformFamilyRowCount = 505;
constexpr int32_t kWin8RowCount = 54;
constexpr int32_t kPushRowCount = 6;

constexpr const char* kPushProgressText = "InitPushFunctions...";
constexpr const char* kWin8UnsupportedText = "Windows8 functionality not supported\n";
constexpr const char* kUwpUnsupportedText = "Windows UWP functionality not supported\n";
constexpr const char* kCloudOpenFailedFormat = "ERROR!!! :: Failed to open file: %s\n";
constexpr const char* kAnalyticsPairError = "malformed analytics parameter must be string, number pair";

// ---- Registration ------------------------------------------------------------

// The platform family in its order; as its last step the language
// run-time's specials (Special_RegisterBuiltins).
void Platform_RegisterBuiltins();
// The win8_ and uwp_ stubs.
void Win8_RegisterBuiltins();
// Prints kPushProgressText on the start-up console, then the push_ stubs.
void InitPushFunctions();
// Registers nothing on this platform.
void Action_RegisterBuiltins();
// Installs the getters of os_type, os_device, os_version, os_browser,
// browser_width and browser_height (read-only rows of the variable table).
void Platform_RegisterVariables();

// ---- Services of the platform ----------------------------------------------------

// The platform hooks these built-ins hand their data to, filled by
// Wire_PlatformServiceHooks (Files/Run/Wiring.h). On this platform every one
// of them does nothing; a null member is a hook that does nothing.
struct PlatformServiceHooks
{
    void (*cloudSave)(const char* data, const char* description, int32_t requestId);
    void (*cloudSynchronise)(int32_t requestId);
    void (*leaveRating)(const char* a, const char* b, const char* c, const char* d);
    void (*analyticsEvent)(const char* name);
    // `count` (key, value) pairs.
    void (*analyticsEventExt)(const char* name, const char* const* keys, const double* values, int32_t count);
};
PlatformServiceHooks& Platform_ServiceHooks();

// vls_release_mode's re-binding of the checking and the non-checking forms
// of the vertex writers, installed by the vertex-buffer code. Null: there are
// no vertex writers to re-bind.
using VertexWritersBindFn = void (*)(bool checking);
void Platform_SetVertexWritersBinder(VertexWritersBindFn bind);

// interface settled
