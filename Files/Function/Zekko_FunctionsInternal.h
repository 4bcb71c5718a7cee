// Shared by the platform family's source files: the stub rows (each with its
// stub handler) and the handlers the registrar binds.
#pragma once

#include "Files/Code/FunctionRegistry.h"

#include <cstdint>

// Each table is declared without a size, so its row count travels beside it and has to be kept
// equal to the real length. The extern is needed because a const object at namespace scope is
// otherwise private to its source file.
extern const BuiltinRow kMinusOneStubRows[];
// Also the point where the gap filling moves over to the zero table: stub position
// kMinusOneStubRowsCount is kZeroStubRows[0].
extern const int32_t kMinusOneStubRowsCount;
extern const BuiltinRow kZeroStubRows[];
extern const int32_t kZeroStubRowsCount;
extern const BuiltinRow kPushStubRows[];
extern const int32_t kPushStubRowsCount;
extern const BuiltinRow kWin8StubRows[];
extern const int32_t kWin8StubRowsCount;
extern const BuiltinRow kUwpStubRows[];
extern const int32_t kUwpStubRowsCount;

// Messages of the URL and cloud built-ins.
constexpr const char* kIllegalArgumentCount = "Illegal argument count";
// Raised by the argument check that cloud_file_save and cloud_string_save share.
constexpr const char* kIllegalArgumentType = "Illegal argument type";
constexpr const char* kUrlFileProtocolError = "file URI protocol not support.";
constexpr const char* kUrlMissingProtocolError =
    "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
constexpr const char* kUrlFilePrefix = "file:/";
constexpr const char* kUrlDomain = "localhost";

// Gives every handler the one signature a BuiltinRow can hold; the macro is undefined after the
// list so that it does not leak into including files.
#define ZK_PLATFORM_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ZK_PLATFORM_BUILTIN(F_StubMinusOne);
ZK_PLATFORM_BUILTIN(F_StubZero);
ZK_PLATFORM_BUILTIN(F_Win8Unsupported);
ZK_PLATFORM_BUILTIN(F_UwpUnsupported);
ZK_PLATFORM_BUILTIN(F_CloudFileSave);
ZK_PLATFORM_BUILTIN(F_CloudStringSave);
ZK_PLATFORM_BUILTIN(F_CloudSynchronise);
ZK_PLATFORM_BUILTIN(F_ShopLeaveRating);
ZK_PLATFORM_BUILTIN(F_AnalyticsEvent);
ZK_PLATFORM_BUILTIN(F_AnalyticsEventExt);
ZK_PLATFORM_BUILTIN(F_VlsReleaseMode);
ZK_PLATFORM_BUILTIN(F_ExtensionStubfuncString);
ZK_PLATFORM_BUILTIN(F_TfcRecordInputPlayback);
ZK_PLATFORM_BUILTIN(F_TfcSaveInputPlayback);
ZK_PLATFORM_BUILTIN(F_TfcInputPlayback);
// This handler and the two after it are each bound under a Zekko_OpenURL name and a url_open name.
ZK_PLATFORM_BUILTIN(F_UrlOpen);
ZK_PLATFORM_BUILTIN(F_UrlOpenExt);
ZK_PLATFORM_BUILTIN(F_UrlOpenFull);
ZK_PLATFORM_BUILTIN(F_UrlGetDomain);
#undef ZK_PLATFORM_BUILTIN
