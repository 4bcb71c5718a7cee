// The platform family's fixed-value stubs and the other platforms' services
// that have no effect here: cloud saving, store rating, analytics, the
// release-mode switch, the extension string stub and the input recorder's
// script entry points.
#include "Files/Function/Zekko_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Zekko_FunctionsInternal.h"
#include "Files/IO/Async.h"
#include "Files/IO/InputRecord.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Starts with every hook null, which is why each call below tests its hook first.
PlatformServiceHooks s_Hooks{};
// Stays null until the vertex-buffer code installs its function; vls_release_mode then skips that
// half of its work.
VertexWritersBindFn s_BindVertexWriters = nullptr;

// Arguments of analytics_event_ext after the name come in (key, value) pairs.
constexpr int kAnalyticsFirstPair = 1;
// The key stands at the start of a pair and the value one place after it.
constexpr int kAnalyticsPairSize = 2;
// Serves both as the count that is checked and as the size of the argument reader, so the two
// cannot drift apart.
constexpr int kCloudArgumentCount = 2;

void SetReal(RValue& result, double value)
{
    result = RValue_MakeReal(value);
}

// The id the next asynchronous request will get; reading it does not use it up.
double CurrentRequestId()
{
    return static_cast<double>(Async_NextRequestId());
}

// The checks both cloud savers share; false when an error was raised (and
// suppressed).
bool CloudArgumentsValid(int argc, const RValue* args)
{
    // Comes first because the test below reads args[0] and args[1], which exist only when the
    // count is right.
    if (argc != kCloudArgumentCount)
    {
        RaiseRuntimeError("%s", kIllegalArgumentCount);
        return false;
    }
    if (RValue_Kind(&args[0]) != kRValueString && RValue_Kind(&args[1]) != kRValueString)
    {
        RaiseRuntimeError("%s", kIllegalArgumentType);
        return false;
    }
    return true;
}

// The file's bytes with a terminating zero (engine allocator), from the save
// area, else the bundle area; null (with the console line) when not found or
// not readable.
char* Cloud_ReadWholeFile(const char* name)
{
    // Remembered so that the read and the failure message below use the same area. A file present
    // in both areas is taken from the save area.
    const bool inSave = LoadSave_SaveFileExists(name);
    if (!inSave && !LoadSave_BundleFileExists(name))
    {
        g_pConsole->Output(kCloudOpenFailedFormat, name);
        return nullptr;
    }
    int length = 0;
    char* bytes = inSave ? LoadSave_ReadSaveFile(name, &length) : LoadSave_ReadBundleFile(name, &length);
    // The file was found but could not be read, so the message gives the full path that was tried
    // instead of the bare name.
    if (bytes == nullptr)
    {
        char path[kLoadSavePathSize];
        if (inSave)
            LoadSave_MakeSavePath(path, sizeof(path), name);
        else
            LoadSave_MakeBundlePath(path, sizeof(path), name);
        g_pConsole->Output(kCloudOpenFailedFormat, path);
        return nullptr;
    }
    // One byte more than the file, for the terminator: a 5-byte file gets a 6-byte block with the
    // zero at text[5]. The caller owns the block and releases it with ZK_FREE.
    char* text = static_cast<char*>(ZK_ALLOC(static_cast<size_t>(length) + 1));
    if (text != nullptr)
    {
        memcpy(text, bytes, static_cast<size_t>(length));
        text[length] = '\0';
    }
    // Released whether or not the copy could be allocated; a failed allocation returns null
    // without a console line.
    ZK_FREE(bytes);
    return text;
}

} // namespace

// Returns a reference to the live table, so hooks assigned through it take effect from the next
// built-in call.
PlatformServiceHooks& Platform_ServiceHooks()
{
    return s_Hooks;
}

void Platform_SetVertexWritersBinder(VertexWritersBindFn bind)
{
    s_BindVertexWriters = bind;
}

// ---- Stubs ---------------------------------------------------------------------------

void F_StubMinusOne(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kStubMinusOneResult);
}

void F_StubZero(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kStubZeroResult);
}

// Unlike the plain zero stub, this also prints a console line on every call, so a script calling
// it each step prints each step.
void F_Win8Unsupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kStubZeroResult);
    g_pConsole->Output("%s", kWin8UnsupportedText);
}

void F_UwpUnsupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, kStubZeroResult);
    g_pConsole->Output("%s", kUwpUnsupportedText);
}

// ---- Cloud saving --------------------------------------------------------------------

void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set before anything can fail, so bad arguments or an unreadable file leave the script with 0
    // and not a request id.
    SetReal(result, 0.0);
    if (!CloudArgumentsValid(argc, args))
        return;
    BuiltinArgs<kCloudArgumentCount> a(argc, args);
    const char* name = ZkGS(a, 0);
    const char* description = ZkGS(a, 1);
    char* data = Cloud_ReadWholeFile(name);
    if (data == nullptr)
        return;
    // Read before the hook runs: a request started inside the hook would use this id up, and a
    // later read would give the script the wrong number.
    const double id = CurrentRequestId();
    if (s_Hooks.cloudSave != nullptr)
        s_Hooks.cloudSave(data, description, static_cast<int32_t>(id));
    // The buffer lasts only for the call, so a hook that needs the data afterwards has to copy it.
    ZK_FREE(data);
    SetReal(result, id);
}

// Follows cloud_file_save, except that the data is the first argument's own text, so there is no
// file to read and no buffer to free.
void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, 0.0);
    if (!CloudArgumentsValid(argc, args))
        return;
    BuiltinArgs<kCloudArgumentCount> a(argc, args);
    const char* text = ZkGS(a, 0);
    const char* description = ZkGS(a, 1);
    const double id = CurrentRequestId();
    if (s_Hooks.cloudSave != nullptr)
        s_Hooks.cloudSave(text, description, static_cast<int32_t>(id));
    SetReal(result, id);
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Without a hook the script still receives the id, but no request is started and the next call
    // may return the same number.
    const double id = CurrentRequestId();
    if (s_Hooks.cloudSynchronise != nullptr)
        s_Hooks.cloudSynchronise(static_cast<int32_t>(id));
    SetReal(result, id);
}

// ---- Store and analytics ---------------------------------------------------------------

void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<4> a(argc, args);
    const char* first = ZkGS(a, 0);
    const char* second = ZkGS(a, 1);
    const char* third = ZkGS(a, 2);
    const char* fourth = ZkGS(a, 3);
    // The arguments are converted before this test, so they are read the same way with or without
    // a hook.
    if (s_Hooks.leaveRating != nullptr)
        s_Hooks.leaveRating(first, second, third, fourth);
}

void F_AnalyticsEvent(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    if (s_Hooks.analyticsEvent != nullptr)
        s_Hooks.analyticsEvent(name);
}

// Runs in two passes: all pairs are checked first, then gathered into parallel arrays, so a
// malformed pair late in the list stops the event before any of it is sent. With argc 6 there are
// (6 - 1) / 2 = 2 pairs, keys at args[1] and args[3], values at args[2] and args[4], and args[5]
// is left out.
void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Covers only the name; the pairs are read straight from args, within the bounds pairCount
    // sets.
    BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    // Every complete pair is checked; an odd argument at the end is ignored.
    const int pairCount = argc > kAnalyticsFirstPair ? (argc - kAnalyticsFirstPair) / kAnalyticsPairSize : 0;
    for (int i = 0; i < pairCount; ++i)
    {
        const RValue& key = args[kAnalyticsFirstPair + i * kAnalyticsPairSize];
        const RValue& value = args[kAnalyticsFirstPair + i * kAnalyticsPairSize + 1];
        if (RValue_Kind(&key) != kRValueString || RValue_Kind(&value) != kRValueReal)
        {
            RaiseRuntimeError("%s", kAnalyticsPairError);
            return;
        }
    }
    // With only a name, or a name and one stray argument, this acts as analytics_event and uses
    // that hook.
    if (pairCount == 0)
    {
        if (s_Hooks.analyticsEvent != nullptr)
            s_Hooks.analyticsEvent(name);
        return;
    }
    // Tested after the check, so malformed pairs raise their error even where no hook is
    // installed.
    if (s_Hooks.analyticsEventExt == nullptr)
        return;
    const char** keys = static_cast<const char**>(ZK_ALLOC(sizeof(const char*) * size_t(pairCount)));
    double* values = static_cast<double*>(ZK_ALLOC(sizeof(double) * size_t(pairCount)));
    if (keys != nullptr && values != nullptr)
    {
        for (int i = 0; i < pairCount; ++i)
        {
            // The key pointers are borrowed from the script's arguments; only the two arrays
            // belong to this function, and the hook must not keep either after it returns.
            keys[i] = RValue_StringText(&args[kAnalyticsFirstPair + i * kAnalyticsPairSize]);
            // Reading val directly is valid because the first pass accepted only reals here.
            values[i] = args[kAnalyticsFirstPair + i * kAnalyticsPairSize + 1].val;
        }
        s_Hooks.analyticsEventExt(name, keys, values, pairCount);
    }
    // Reached also when one allocation failed; the event is then not sent, but the other array
    // still has to be released.
    ZK_FREE(keys);
    ZK_FREE(values);
}

// ---- Engine switches ---------------------------------------------------------------------

void F_VlsReleaseMode(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const double flag = ZkGR(a, 0);
    // Release mode is the opposite of checking: 1 gives false and turns the checks off, 0 gives
    // true and turns them on, and 0.5 already counts as release.
    const bool debugMode = flag < 0.5;
    // The data structures' checks re-bind "ds_grid_set" and "ds_grid_get".
    Ds_SetDebugChecks(debugMode);
    if (s_BindVertexWriters != nullptr)
        s_BindVertexWriters(debugMode);
}

void F_ExtensionStubfuncString(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Answers through the string setter, unlike the fixed-value stubs above, which give a real.
    RValue_SetString(&result, nullptr);
}

// ---- Input recorder ----------------------------------------------------------------------

void F_TfcRecordInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const int32_t flags = ZkGI32(a, 0);
    InputRecorder_StartRecording(flags);
}

void F_TfcSaveInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    InputRecorder_Save(name);
}

void F_TfcInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    // Loading has to come before the start, so that playback runs on the named recording.
    InputRecorder_Load(name);
    InputRecorder_StartPlayback();
}
