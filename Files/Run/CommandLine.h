// The runner's command line: the token reader, the list of every token read
// (parameter_count and parameter_string read it) and the option values.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kCommandLineTokenSize = 4096; // characters of one token, NUL included
constexpr int32_t kCommandLineTokenMax = 100;  // tokens kept in the list

// Debug-overlay flags the options set.
constexpr int32_t kDebugOverlayFps = 0x02;
constexpr int32_t kDebugOverlayAudio = 0x10;

// Option values, reset by every ParseCommandLine. Options whose effect lives
// in another module (input recording, error dialogs, code execution, the
// console files) are handed to that module as they are read.
struct RunnerOptions
{
    bool nativeCallsOff; // "-ext": plain native extension functions are not called
    bool windowed;       // "-inawindow": full-screen flags of the data ignored
    bool audioOn;        // cleared by "-noaudio"
    bool trace;          // "-trace"
    bool vmTrace;        // "-vmtrace"
    bool clearWithQuad;  // "-intel"
    bool networkDebug;   // "-networkdebug"
    bool debugger;       // "-debugger" or "-debuggerwait": the remote debugger's server starts
    bool debuggerWait;   // "-debuggerwait": the game waits for the debugger
    bool outputDebugString;
    bool headless;               // "-headless"
    bool gameFileSeen;           // a "-game" was read (a later "-debug" is ignored)
    int32_t debugOverlayFlags;   // "-debug", "-audiodebug"
    char* profileDumpFile;       // "-profiledump" file (engine allocator) or null
    int32_t profileDumpInterval; // "-profiledump" interval in seconds (0: only at game end)
    double sleepMargin;          // "-sleepmargin" (default 10)
    bool memoryReportEachRoom;   // "-memoryreport": the allocator's report at every room start
};
extern RunnerOptions g_RunnerOptions;

constexpr double kDefaultSleepMargin = 10.0;

// Start-up, once the command line and the options file are read: the debug
// overlay's flags word becomes the overlay flags the options chose.
void CommandLine_ApplyDebugOverlay();

// The tokens of the last parse, options and arguments alike, in order.
int32_t CommandLine_TokenCount();
const char* CommandLine_Token(int32_t index); // null outside the list
void CommandLine_FreeTokens();

// interface settled
