// The option values the command line sets, read by every subsystem an
// option changes (audio, networking, the debugger, the clear, the loader).
// The command line (Files/Run/CommandLine.h) parses them.
#pragma once

#include <cstdint>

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

// interface settled
