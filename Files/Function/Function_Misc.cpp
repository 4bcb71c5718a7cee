// The misc family's registration, debug text, the debug overlay switch, the
// game speed and extension options.
#include "Files/Function/Function_Misc.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StackTrace.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_Event.h"
#include "Files/Function/Function_External.h"
#include "Files/Function/Function_Gif.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_MiscInternal.h"
#include "Files/Function/Function_Variable.h"
#include "Files/Graphics_API/CommonOpenGL/DebugOverlay.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/IniFile.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Argument positions.
constexpr int kArgValue = 0;
// Positions count from 0 for each built-in separately, which is why several of these constants are
// equal.
constexpr int kArgFlag = 0;
constexpr int kArgSpeed = 0;
constexpr int kArgSpeedKind = 1;
constexpr int kArgGetSpeedKind = 0;
constexpr int kArgExtension = 0;
constexpr int kArgOption = 1;
constexpr int kExtensionArgCount = 2;

// game_set_speed / game_get_speed kinds.
constexpr int32_t kSpeedFramesPerSecond = 0;
// The value is then the length of a frame, not a rate.
constexpr int32_t kSpeedMicroseconds = 1;

// Stays null until Misc_SetDebugQueue is called; until then debug text reaches the console alone.
DebugQueueMessageFn g_DebugQueue = nullptr;
bool g_DebuggerDisabled = false;
// Borrowed: nothing here frees it, so the object must stay alive as long as scripts can ask for
// extension options.
IniFile* g_pOptionsIni = nullptr;

constexpr BuiltinRow kExternalRows[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
};

constexpr BuiltinRow kWindowRows[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_InteractionNothing, 0},
};

constexpr BuiltinRow kDebugRows[] = {
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, 1},
    {"debug_get_callstack", debug_get_callstack, kDebugCallstackArgCount},
};

// Newer data files only.
constexpr BuiltinRow kGifRows[] = {
    {"gif_add_surface", F_GifAddSurface, 3},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
    {"gif_open", F_GifOpen, -1},
};

// Newer data files only.
constexpr BuiltinRow kCollectorRows[] = {
    {"gc_collect", F_GCCollect, 0},
    {"gc_enable", F_GCEnable, 1},
    {"gc_is_enabled", F_GCIsEnabled, 0},
    {"gc_get_stats", F_GCGetStats, 0},
    {"gc_target_frame_time", F_GCTargetFrameTime, 1},
    {"gc_get_target_frame_time", F_GCGetTargetFrameTime, 1},
};

// These names share one handler with window_device, so a change to F_InteractionNothing reaches
// them too.
constexpr BuiltinRow kClipboardRows[] = {
    {"clipboard_has_text", F_InteractionNothing, 0},
    {"clipboard_set_text", F_InteractionNothing, 1},
    {"clipboard_get_text", F_InteractionNothing, 0},
};

constexpr BuiltinRow kSpeedRows[] = {
    {"game_set_speed", F_GameSetSpeed, 2},
    {"game_get_speed", F_GameGetSpeed, 2},
    {"extension_get_string", F_ExtensionGetString, 2},
};

// Prints a text of any length: pieces of one less than the limit while at
// least the limit is left, then the rest with the line end.
void PrintInPieces(const char* text)
{
    size_t left = strlen(text);
    // A text of exactly the limit still goes out whole; splitting starts one character later.
    if (left <= size_t(kDebugMessageMaxPiece))
    {
        g_pConsole->Output("%s\n", text);
        return;
    }
    // An int because the precision of "%.*s" must be one.
    const int piece = kDebugMessageMaxPiece - 1;
    // With a limit of 100, a text of 200 goes out as 99, 99 and 2. At least 100 are left when a
    // piece of 99 is taken, so the final line is never empty.
    while (left >= size_t(kDebugMessageMaxPiece))
    {
        g_pConsole->Output("%.*s", piece, text);
        text += piece;
        left -= size_t(piece);
    }
    g_pConsole->Output("%s\n", text);
}

} // namespace

// ---- Services ----------------------------------------------------------------------------------

void Misc_SetDebugQueue(DebugQueueMessageFn queue)
{
    // Replaces the earlier function; null switches queueing off again.
    g_DebugQueue = queue;
}

void Misc_SetDebuggerDisabled(bool disabled)
{
    g_DebuggerDisabled = disabled;
}

void Misc_SetOptionsIni(IniFile* ini)
{
    g_pOptionsIni = ini;
}

void Misc_QueueDebugText(const char* text)
{
    // Queueing needs version 2 data, an enabled debugger and an installed queue. If one is missing
    // the text is dropped silently, after ShowDebugMessage has already printed it.
    if (!GameData_IsMajorVersion2() || g_DebuggerDisabled || g_DebugQueue == nullptr)
        return;
    g_DebugQueue(kDebugMessageType, text);
}

void ShowDebugMessage(const RValue* value)
{
    // A string is printed from its own storage, which spares the buffer the other kinds need.
    if (RValue_Kind(value) == kRValueString)
    {
        const char* text = RValue_StringText(value);
        PrintInPieces(text);
        Misc_QueueDebugText(text);
        return;
    }
    int position = 0;
    int capacity = kDebugMessageTextStart;
    auto* text = static_cast<char*>(ZK_ALLOC(size_t(capacity)));
    if (text == nullptr)
        return;
    // Makes the buffer a valid empty text before anything is written to it.
    text[0] = '\0';
    // Buffer pointer and capacity go in by address so that the call can replace them. Use text as
    // it stands afterwards, and keep no copy of the old pointer.
    RValue_ToText(&position, &text, &capacity, value);
    PrintInPieces(text);
    Misc_QueueDebugText(text);
    // The queue function has run by now with this pointer, so one that keeps the text must copy
    // it.
    ZK_FREE(text);
}

// ---- Built-ins ---------------------------------------------------------------------------------

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    ShowDebugMessage(&given.values[kArgValue]);
}

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    // Just the FPS bit is set or cleared below; other overlay flags keep their state.
    const bool on = ZkGB(given, kArgFlag);
    if (on)
        g_DebugOverlayFlags |= kOverlayFlagFps;
    else
        g_DebugOverlayFlags &= ~kOverlayFlagFps;
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> given(argc, args);
    const double value = ZkGR(given, kArgSpeed);
    const int32_t kind = ZkGI32(given, kArgSpeedKind);
    // Refused before the timer is touched, so the old speed stays in force.
    if (value < 0.0)
    {
        RaiseRuntimeError("%s", kGameSpeedBackwards);
        return;
    }
    // Zero is handled ahead of the kind, which also keeps it out of the division below. A kind
    // that is neither of the two leaves the timer as it was. In microseconds, 20000 becomes 50
    // frames per second.
    if (value == 0.0)
        FrameTimer_Init(&g_GameTimer, 0.0);
    else if (kind == kSpeedFramesPerSecond)
        FrameTimer_Init(&g_GameTimer, value);
    else if (kind == kSpeedMicroseconds)
        FrameTimer_Init(&g_GameTimer, double(kMicrosecondsPerSecond) / value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const int32_t kind = ZkGI32(given, kArgGetSpeedKind);
    // Written as a negation so that a NaN target also answers 0, like a target of 0.
    if (!(g_GameTimer.target > 0.0))
    {
        result = RValue_MakeReal(0.0);
        return;
    }
    const double rate = FrameTimer_GetFPS(&g_GameTimer);
    // Any kind other than frames per second is answered in microseconds: a rate of 50 gives 20000.
    result = RValue_MakeReal(kind == kSpeedFramesPerSecond ? rate : double(kMicrosecondsPerSecond) / rate);
}

namespace
{

// Raises the error; when errors are suppressed the call goes on with the
// result the built-in starts with, the empty string. The string is made only
// then, so a raised error leaves nothing behind in the caller's result.
void ExtensionError(RValue& result, const char* message)
{
    RaiseRuntimeError("%s", message);
    RValue_SetString(&result, "");
}

} // namespace

// Looks an option up in steps, each with its own error: the argument count, then the section named
// after the extension, then the key. The text found is handed back as a string, without conversion
// to a number.
void F_ExtensionGetString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != kExtensionArgCount)
    {
        ExtensionError(result, kExtensionArgCountError);
        return;
    }
    const BuiltinArgs<kExtensionArgCount> given(argc, args);
    const char* extension = ZkGS(given, kArgExtension);
    const char* option = ZkGS(given, kArgOption);
    // The order matters: the ini pointer and the name are tested before FindSection uses them.
    // Missing options, a null name and an unknown section give the same error.
    if (g_pOptionsIni == nullptr || extension == nullptr || g_pOptionsIni->FindSection(extension) == nullptr)
    {
        ExtensionError(result, kExtensionNotFound);
        return;
    }
    // A null option name skips the lookup and is reported as an option not found.
    const IniKey* key = option != nullptr ? g_pOptionsIni->FindKey(extension, option) : nullptr;
    if (key == nullptr)
    {
        ExtensionError(result, kExtensionOptionNotFound);
        return;
    }
    // A key without a value counts as found and gives an empty string, with no error.
    RValue_SetString(&result, key->pValue != nullptr ? key->pValue : "");
}

// ---- Registration ------------------------------------------------------------------------------

void Misc_RegisterBuiltins()
{
    // The data version is asked during registration, so the game data must be known before this
    // runs. Version 2 data adds four gif rows and six collector rows in the middle of the
    // sequence, ahead of the rows that follow them.
    Event_RegisterBuiltins();
    Builtin_RegisterRows(kExternalRows);
    Builtin_RegisterRows(kWindowRows);
    Builtin_RegisterRows(kDebugRows);
    if (GameData_IsMajorVersion2())
        Builtin_RegisterRows(kGifRows);
    Event_RegisterAlarmBuiltins();
    Variable_RegisterReflectionBuiltins();
    // Tested a second time because the alarm and reflection built-ins, which are registered for
    // any version, sit between the two conditional tables.
    if (GameData_IsMajorVersion2())
        Builtin_RegisterRows(kCollectorRows);
    Builtin_RegisterRows(kClipboardRows);
    Date_RegisterBuiltins();
    Builtin_RegisterRows(kSpeedRows);
}
