// The misc family: its registration routine (events, debug, reflection,
// clipboard, dates, game speed, the collector), and the built-ins that
// control the garbage collector, print debug text, send debug commands, set
// the game speed and read extension options.
//
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class IniFile;

// show_debug_message: texts up to this many characters go out in one piece;
// longer ones in pieces of one less, the last piece with the line end.
constexpr int32_t kDebugMessageMaxPiece = 1024;
// Start size of the text a non-string value is turned into.
constexpr int32_t kDebugMessageTextStart = 256;
// Message type of debug text queued for the remote debugger.
constexpr int32_t kDebugMessageType = 1;

// Prints the value's text on the console (any length, one line end) and,
// for newer data files whose header does not disable the debugger, queues it
// for the remote debugger. The compiled code calls it too.
void ShowDebugMessage(const RValue* value);

// ---- Services other subsystems provide later ---------------------------------------------

// The remote debugger's message queue: (type, text). None installed: nothing
// is queued.
using DebugQueueMessageFn = void (*)(int32_t type, const char* text);
void Misc_SetDebugQueue(DebugQueueMessageFn queue);
// Whether the header disables the debugger (the data-file reader sets it).
void Misc_SetDebuggerDisabled(bool disabled);

// The options file the game was started with, kept for extension_get_string.
// Not owned. Null: no extension is listed.
void Misc_SetOptionsIni(IniFile* ini);

// The live counts of tables owned by other subsystems, for
// debug_event("ResourceCounts"); a null hook prints and stores 0. Filled by
// Wire_ResourceCountHooks (Files/Run/Wiring.h).
struct ResourceCountHooks
{
    int32_t (*timelines)();
    int32_t (*audioEmitters)();
    int32_t (*particleSystems)();
    int32_t (*particleTypes)();
    int32_t (*particleEmitters)();
};
// The record is copied; null clears every hook.
void Misc_SetResourceCountHooks(const ResourceCountHooks* hooks);
const ResourceCountHooks& Misc_ResourceCountHooks();

// Interpreter and debug switches that debug_event sets and that have no
// other home; the interpreter reads them once it exists. "VMTraceOn" /
// "VMTraceOff" and "OutputDebugOn" / "OutputDebugOff" set the command line's
// switches (g_RunnerOptions.vmTrace, g_RunnerOptions.outputDebugString).
struct DebugSwitches
{
    bool ignoreBadReferences; // "VMBadRefsIgnore" / "VMBadRefsCrash"
    bool breakOnError;        // "BreakOnError"
};
extern DebugSwitches g_DebugSwitches;

// ---- Built-in handlers -------------------------------------------------------------------------

#define ZK_MISC_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_MISC_HANDLER(F_ShowDebugMessage);
ZK_MISC_HANDLER(F_ShowDebugOverlay);
ZK_MISC_HANDLER(F_DebugEvent);
ZK_MISC_HANDLER(F_GCCollect);
ZK_MISC_HANDLER(F_GCEnable);
ZK_MISC_HANDLER(F_GCIsEnabled);
ZK_MISC_HANDLER(F_GCGetStats);
ZK_MISC_HANDLER(F_GCTargetFrameTime);
ZK_MISC_HANDLER(F_GCGetTargetFrameTime);
ZK_MISC_HANDLER(F_GameSetSpeed);
ZK_MISC_HANDLER(F_GameGetSpeed);
ZK_MISC_HANDLER(F_ExtensionGetString);

#undef ZK_MISC_HANDLER

// Runtime error texts.
constexpr const char* kGameSpeedBackwards = "game_set_speed() - game time can't run backwards";
constexpr const char* kExtensionArgCountError = "extension_get_string() - should be passed two parameters";
constexpr const char* kExtensionNotFound =
    "extension_get_string() - Extension not found, extension name not listed with options";
constexpr const char* kExtensionOptionNotFound =
    "extension_get_string() - Option name not found, option name not listed with options";

// Registers the misc family in its order (event rows first, extension_get_string
// last). The GIF and collector rows are registered only for data files whose
// header version is above 1.
void Misc_RegisterBuiltins();

// interface settled
