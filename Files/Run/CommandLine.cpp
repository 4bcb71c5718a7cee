// The runner's command line: tokens, the list parameter_count and
// parameter_string read, and the option table.
#include "Files/Run/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Extension/External.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/IO/InputRecord.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

namespace
{

// Characters below this one separate tokens (control characters and blanks).
constexpr char kFirstTokenChar = '!';
constexpr char kQuote = '"';
// Options take at most this many arguments.
constexpr int32_t kMaxOptionArguments = 2;
constexpr int kDecimalBase = 10;

char* s_Tokens[kCommandLineTokenMax] = {};
int32_t s_TokenCount = 0;

char* CopyText(const char* text)
{
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

void ReplaceText(char** slot, char* text)
{
    ZK_FREE(*slot);
    *slot = text;
}

void RecordToken(const char* token)
{
    // The list holds the first kCommandLineTokenMax tokens; later ones are
    // still read and acted on, but parameter_string cannot reach them.
    if (s_TokenCount >= kCommandLineTokenMax)
        return;
    s_Tokens[s_TokenCount++] = CopyText(token);
}

// Reads the token at `cursor` into `buffer` (kCommandLineTokenSize bytes) and
// records it. Characters below '!' separate tokens except inside double
// quotes; quotes switch quoting and are not copied. A token longer than the
// buffer keeps its first kCommandLineTokenSize - 1 characters and the rest is
// skipped. Returns the position after the token, or null at the end of the
// text.
const char* ReadToken(const char* cursor, char* buffer)
{
    while (*cursor != '\0' && *cursor < kFirstTokenChar)
        cursor++;
    if (*cursor == '\0')
        return nullptr;
    size_t length = 0;
    bool quoted = false;
    for (; *cursor != '\0' && (quoted || *cursor >= kFirstTokenChar); cursor++)
    {
        if (*cursor == kQuote)
            quoted = !quoted;
        else if (length + 1 < kCommandLineTokenSize)
            buffer[length++] = *cursor;
    }
    buffer[length] = '\0';
    RecordToken(buffer);
    return cursor;
}

// ---- Option effects ----------------------------------------------------------------

using OptionEffect = void (*)(char* const* arguments);

void OptionDebug(char* const*)
{
    // A "-debug" after the game's own "-game" belongs to the game's
    // arguments, not to the runner.
    if (g_RunnerOptions.gameFileSeen)
        return;
    g_RunnerOptions.debugOverlayFlags = kDebugOverlayFps;
    if (g_pInstallPhysicsErrorHandler != nullptr)
        g_pInstallPhysicsErrorHandler();
}

void OptionTrace(char* const*)
{
    g_RunnerOptions.trace = true;
}
void OptionVMTrace(char* const*)
{
    g_RunnerOptions.vmTrace = true;
}
void OptionExt(char* const*)
{
    g_RunnerOptions.nativeCallsOff = true;
    External_SetPlainCallsDisabled(true);
}
void OptionNoErrors(char* const*)
{
    Error_SetDialogEnabled(false);
}
void OptionOldExec(char* const*)
{
    Code_SetExecutionEnabled(false);
}
void OptionNoAudio(char* const*)
{
    g_RunnerOptions.audioOn = false;
}
void OptionInAWindow(char* const*)
{
    g_RunnerOptions.windowed = true;
}
void OptionOutputDebugString(char* const*)
{
    g_RunnerOptions.outputDebugString = true;
}
void OptionIntel(char* const*)
{
    g_RunnerOptions.clearWithQuad = true;
}
void OptionAudioDebug(char* const*)
{
    g_RunnerOptions.debugOverlayFlags |= kDebugOverlayAudio;
}
void OptionNetworkDebug(char* const*)
{
    g_RunnerOptions.networkDebug = true;
}
// The remote debugger's server starts at game start (with the shared token
// in the environment); "-debuggerwait" also makes the game wait for it.
void OptionDebugger(char* const*)
{
    g_RunnerOptions.debugger = true;
}
void OptionDebuggerWait(char* const*)
{
    g_RunnerOptions.debugger = true;
    g_RunnerOptions.debuggerWait = true;
}
void OptionAccepted(char* const*) {}

void OptionGame(char* const* arguments)
{
    ReplaceText(&g_run.Settings.pGameFile, CopyText(arguments[0]));
    g_RunnerOptions.gameFileSeen = true;
}

void OptionExit(char* const* arguments)
{
    ReplaceText(&g_restart.ExitGameFile, CopyText(arguments[0]));
}
void OptionRecord(char* const* arguments)
{
    InputRecord_SetRecordFile(arguments[0]);
}
void OptionPlayback(char* const* arguments)
{
    InputRecord_SetPlaybackFile(arguments[0]);
}
void OptionOutput(char* const* arguments)
{
    Console_SetOutputFile(arguments[0]);
}
void OptionDebugOutput(char* const* arguments)
{
    Console_SetDebugOutputFile(arguments[0]);
}

void OptionHeadless(char* const*)
{
    g_RunnerOptions.headless = true;
    Error_SetHeadless(true);
    // No collector, so no collector thread; nothing collects at the end.
    g_GCState.enabled = 0;
    GC_SetHeadless(true);
}

// The file and the interval in seconds. An interval that is not a number is
// 0: the profile is written once, at the game's end.
void OptionProfileDump(char* const* arguments)
{
    ReplaceText(&g_RunnerOptions.profileDumpFile, CopyText(arguments[0]));
    g_RunnerOptions.profileDumpInterval = static_cast<int32_t>(strtol(arguments[1], nullptr, kDecimalBase));
}

// A text that is not a number leaves the margin as it was.
void OptionSleepMargin(char* const* arguments)
{
    char* end = nullptr;
    errno = 0;
    const double margin = strtod(arguments[0], &end);
    if (end == arguments[0] || errno != 0)
        return;
    g_RunnerOptions.sleepMargin = margin;
}

// Test runs: frames back to back on the virtual frame clock.
void OptionVirtualClock(char* const*)
{
    Timing_SetVirtualFrameClock(true);
}

// Test runs: the allocator's report at every room start, so that a long run
// can be watched for growth.
void OptionMemoryReport(char* const*)
{
    g_RunnerOptions.memoryReportEachRoom = true;
}

struct OptionRow
{
    const char* name;
    int32_t argumentCount;
    OptionEffect effect;
};

constexpr OptionRow kOptions[] = {
    {"-debug", 0, OptionDebug},
    {"-trace", 0, OptionTrace},
    {"-vmtrace", 0, OptionVMTrace},
    {"-ext", 0, OptionExt},
    {"-noerrors", 0, OptionNoErrors},
    {"-oldexec", 0, OptionOldExec},
    {"-noaudio", 0, OptionNoAudio},
    {"-inawindow", 0, OptionInAWindow},
    {"-minidump", 0, OptionAccepted},
    {"-fullminidump", 0, OptionAccepted},
    {"-outputdebugstring", 0, OptionOutputDebugString},
    {"-minidumpdir", 1, OptionAccepted},
    {"-game", 1, OptionGame},
    {"-exit", 1, OptionExit},
    {"-dir", 1, OptionAccepted},
    {"-zkdebugpath", 1, OptionAccepted},
    {"-record", 1, OptionRecord},
    {"-playback", 1, OptionPlayback},
    {"-software", 0, OptionAccepted},
    {"-vanillaGFX", 0, OptionAccepted},
    {"-intel", 0, OptionIntel},
    {"-audiodebug", 0, OptionAudioDebug},
    {"-networkdebug", 0, OptionNetworkDebug},
    {"-debugger", 0, OptionDebugger},
    {"-debuggerwait", 0, OptionDebuggerWait},
    {"-output", 1, OptionOutput},
    {"-debugoutput", 1, OptionDebugOutput},
    {"-headless", 0, OptionHeadless},
    {"-profiledump", 2, OptionProfileDump},
    {"-sleepmargin", 1, OptionSleepMargin},
    {"-multivb", 0, OptionAccepted},
    {"-novb", 0, OptionAccepted},
    {"-compresstextures", 0, OptionAccepted},
    {"-manualvsync", 0, OptionAccepted},
    {"-nodirectinput", 0, OptionAccepted},
    {"-runTest", 0, OptionAccepted},
    {"-virtualclock", 0, OptionVirtualClock},
    {"-memoryreport", 0, OptionMemoryReport},
};

const OptionRow* FindOption(const char* token)
{
    for (const OptionRow& row : kOptions)
    {
        if (strcmp(row.name, token) == 0)
            return &row;
    }
    return nullptr;
}

void ResetOptions()
{
    ZK_FREE(g_RunnerOptions.profileDumpFile);
    g_RunnerOptions = {};
    g_RunnerOptions.audioOn = true;
    g_RunnerOptions.sleepMargin = kDefaultSleepMargin;
    Timing_SetVirtualFrameClock(false);
    InputRecord_ClearOptions();
    Code_SetExecutionEnabled(true);
    External_SetPlainCallsDisabled(false);
    Error_SetHeadless(false);
    Error_SetDialogEnabled(true);
    g_GCState.enabled = 1;
    GC_SetHeadless(false);
    ReplaceText(&g_run.Settings.pGameFile, nullptr);
    ReplaceText(&g_restart.ExitGameFile, nullptr);
}

// Reads the option's arguments into `arguments` (each its own copy) and
// applies it; an option whose arguments run past the end has no effect.
const char* ApplyOption(const OptionRow& row, const char* cursor, char* buffer)
{
    char* arguments[kMaxOptionArguments] = {};
    int32_t read = 0;
    for (; read < row.argumentCount && cursor != nullptr; read++)
    {
        cursor = ReadToken(cursor, buffer);
        if (cursor != nullptr)
            arguments[read] = CopyText(buffer);
    }
    if (cursor != nullptr)
        row.effect(arguments);
    for (char* argument : arguments)
        ZK_FREE(argument);
    return cursor;
}

} // namespace

void ParseCommandLine(const char* commandLine)
{
    CommandLine_FreeTokens();
    ResetOptions();
    if (commandLine == nullptr)
        return;
    auto* buffer = static_cast<char*>(ZK_ALLOC(kCommandLineTokenSize));
    const char* cursor = commandLine;
    while (cursor != nullptr)
    {
        cursor = ReadToken(cursor, buffer);
        if (cursor == nullptr)
            break;
        if (const OptionRow* row = FindOption(buffer))
            cursor = ApplyOption(*row, cursor, buffer);
    }
    ZK_FREE(buffer);
}

void CommandLine_ApplyDebugOverlay()
{
    g_DebugOverlayFlags = static_cast<uint32_t>(g_RunnerOptions.debugOverlayFlags);
}

int32_t CommandLine_TokenCount()
{
    return s_TokenCount;
}

const char* CommandLine_Token(int32_t index)
{
    if (index < 0 || index >= s_TokenCount)
        return nullptr;
    return s_Tokens[index];
}

void CommandLine_FreeTokens()
{
    for (int32_t i = 0; i < s_TokenCount; i++)
    {
        ZK_FREE(s_Tokens[i]);
        s_Tokens[i] = nullptr;
    }
    s_TokenCount = 0;
}
