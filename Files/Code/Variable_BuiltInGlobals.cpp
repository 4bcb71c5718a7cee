// The global rows built here: the running script's arguments and constants,
// the classic game state, the directories, time, the event being run and the
// last error.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/Code/Variable_BuiltInRows.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/GameState.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Support/Support.h"
#include "Linux/VorluneM.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// All members start null: until services are set, no script arguments exist and no events are
// raised.
GlobalVariableServices g_Services;
int32_t g_FontTexturePageSize = kFontTexturePageSizeDefault;

// Number of argumentK rows; SetArgument also uses it as the limit for its index.
constexpr int32_t kScriptArgumentRows = 16;
constexpr char kArgumentMissing[] = "illegal access of argument, argument is not provided to script";
constexpr char kTransitionKindBug[] =
    "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n";
constexpr int32_t kTransitionNone = 0;
// Other events raised when the last life or the last health is gone.
constexpr int32_t kEventTypeOther = 7;
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr intptr_t kPointerInvalid = -1;
constexpr char kDirectorySeparator = '/';
constexpr char kOtherSeparator = '\\';

// ---- Script context --------------------------------------------------------------------

RValue* ScriptArguments(int32_t* count, int32_t* capacity)
{
    *count = 0;
    *capacity = 0;
    // A missing service and a null array end the same way, with both numbers at 0. Callers rely on
    // this: their bounds checks then fail for every index, so the null pointer is not
    // dereferenced.
    RValue* arguments = g_Services.scriptArguments != nullptr ? g_Services.scriptArguments(count, capacity) : nullptr;
    if (arguments == nullptr)
        *count = *capacity = 0;
    return arguments;
}

bool GetArgumentRelative(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Code_GetArgumentRelative() ? 1.0 : 0.0);
    return true;
}

bool GetArgument(CInstance*, int32_t index, RValue* out)
{
    int32_t count, capacity;
    RValue* arguments = ScriptArguments(&count, &capacity);
    // Reads are bounded by the arguments given, not by the writable capacity: with two arguments,
    // index 2 raises the error even if the array has room for it.
    if (index < 0 || index >= count)
    {
        RaiseRuntimeError(kArgumentMissing);
        // Reached when the error is suppressed and RaiseRuntimeError returns; `out` is left unset.
        return false;
    }
    // The script's index was used up in choosing the argument, so the slot is read as a whole
    // value rather than as an array element.
    return Variable_GetSlot(out, &arguments[index], nullptr, kArrayWholeValueIndex, false, false);
}

bool SetArgument(CInstance*, int32_t index, RValue* value)
{
    int32_t count, capacity;
    RValue* arguments = ScriptArguments(&count, &capacity);
    // Writing folds where reading raises: an index of -1 or 16 writes argument 0. The capacity
    // test below then rejects slots the array does not have, including slot 0 when no script runs.
    const int32_t slot = index < 0 || index >= kScriptArgumentRows ? 0 : index;
    if (slot >= capacity)
        return false;
    return Variable_SetSlot(&arguments[slot], value, nullptr, kArrayWholeValueIndex);
}

// Reads one fixed argument. Here the script's index is not the argument number but goes on to the
// argument's own value, so argument3 with an index addresses an element inside that argument.
template <int K> bool GetArgumentK(CInstance*, int32_t index, RValue* out)
{
    int32_t count, capacity;
    RValue* arguments = ScriptArguments(&count, &capacity);
    // An argument that was not given reads as undefined without an error, unlike argument[K]: with
    // three arguments, argument3 takes this path.
    if (count <= K)
    {
        BuiltinOut_Undefined(out);
        return true;
    }
    return Variable_GetSlot(out, &arguments[K], nullptr, index, false, false);
}

template <int K> bool SetArgumentK(CInstance*, int32_t index, RValue* value)
{
    int32_t count, capacity;
    RValue* arguments = ScriptArguments(&count, &capacity);
    // Writes are bounded by capacity, not count. With two arguments and a capacity of 16,
    // argument5 can be assigned, yet GetArgumentK<5> still gives undefined while the count stays
    // 2.
    if (K >= capacity)
        return false;
    return Variable_SetSlot(&arguments[K], value, nullptr, index);
}

bool GetArgumentCount(CInstance*, int32_t, RValue* out)
{
    int32_t count, capacity;
    ScriptArguments(&count, &capacity);
    BuiltinOut_Real(out, count);
    return true;
}

bool GetPointerInvalid(CInstance*, int32_t, RValue* out)
{
    // The pointer is made from the integer -1, so it differs from pointer_null.
    RValue pointer = RValue_MakePtr(reinterpret_cast<void*>(kPointerInvalid));
    BuiltinOut_Copy(out, &pointer);
    return true;
}

bool GetPointerNull(CInstance*, int32_t, RValue* out)
{
    RValue pointer = RValue_MakePtr(nullptr);
    BuiltinOut_Copy(out, &pointer);
    return true;
}

bool GetUndefined(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Undefined(out);
    return true;
}

bool GetNaN(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, std::numeric_limits<double>::quiet_NaN());
    return true;
}

bool GetInfinity(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, std::numeric_limits<double>::infinity());
    return true;
}

// ---- Game state ------------------------------------------------------------------------------

bool GetScore(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_GameState.score);
    return true;
}

bool SetScore(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // Score is a whole number with ties going to even: assigning 2.5 stores 2.
    g_GameState.score = BuiltinReal_Rounded(x);
    return true;
}

void RaiseOnAll(int32_t number)
{
    // Without the service the state change still stands; just the event is left out.
    if (g_Services.performEventAll != nullptr)
        g_Services.performEventAll(kEventTypeOther, number);
}

bool GetLives(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_GameState.lives);
    return true;
}

bool SetLives(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // The old value is kept to detect the crossing. Going from 3 to 0 raises the event, but from 0
    // to -1 does not, so repeated assignments at or below zero stay quiet.
    const int32_t old = g_GameState.lives;
    g_GameState.lives = BuiltinReal_Rounded(x);
    // Tested on the rounded value: assigning 0.5 to a positive count stores 0 and raises the
    // event. The new value is stored first, so handlers see it.
    if (old > 0 && g_GameState.lives < 1)
        RaiseOnAll(kOtherNoMoreLives);
    return true;
}

bool GetHealth(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_GameState.health);
    return true;
}

bool SetHealth(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    const double old = g_GameState.health;
    // Health keeps its fraction, unlike lives: 0.4 is stored as it is and does not count as gone.
    // A NaN fails the comparison below and raises nothing.
    g_GameState.health = x;
    if (old > 0.0 && x <= 0.0)
        RaiseOnAll(kOtherNoMoreHealth);
    return true;
}

// The member pointer is a template argument, so one body serves the three show_ flags and each
// still has the plain getter signature the table needs.
template <bool GameState::*Flag> bool GetShowFlag(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_GameState.*Flag ? 1.0 : 0.0);
    return true;
}

template <bool GameState::*Flag> bool SetShowFlag(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // The value is rounded before the test, so 0.5 and -1 switch the flag off and 0.6 switches it
    // on.
    g_GameState.*Flag = BuiltinReal_FlagStrict(x);
    return true;
}

// The captions share the string value's text; a caption that holds no
// string reads as the empty string.
template <RValue GameState::*Caption> bool GetCaption(CInstance*, int32_t, RValue* out)
{
    const RValue& caption = g_GameState.*Caption;
    if (RValue_Kind(&caption) == kRValueString)
        BuiltinOut_Copy(out, &caption);
    else
        BuiltinOut_String(out, "");
    return true;
}

// A value that is not a string changes nothing (as error_last).
template <RValue GameState::*Caption> bool SetCaption(CInstance*, int32_t, RValue* value)
{
    if (RValue_Kind(value) == kRValueString)
        RValue_Assign(&(g_GameState.*Caption), value);
    return true;
}

bool GetCursorSprite(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_GameState.cursorSprite);
    return true;
}

bool SetCursorSprite(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    g_GameState.cursorSprite = BuiltinReal_Rounded(x);
    return true;
}

bool GetTransitionKind(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_GameState.transitionKind);
    return true;
}

// Room transitions are not carried out: the kind is stored, reported and
// put back to none.
bool SV_TransitionKind(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    g_GameState.transitionKind = BuiltinReal_Rounded(x);
    g_pConsole->Output("%s", kTransitionKindBug);
    // Put back after the message, so the assigned kind does not outlast this call and later reads
    // give none.
    g_GameState.transitionKind = kTransitionNone;
    return true;
}

bool GetTransitionSteps(CInstance*, int32_t, RValue* out)
{
    // Constant, because the setter below discards its value. The pair lets scripts assign the
    // variable without an error.
    BuiltinOut_Real(out, 0.0);
    return true;
}

bool SetTransitionSteps(CInstance*, int32_t, RValue*)
{
    // The value is not even converted, so one of an unsuitable kind cannot raise a conversion
    // error here.
    return true;
}

bool GetGameId(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_GameState.gameId);
    return true;
}

bool GetGameSaveId(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_String(out, GetSavePrefix());
    return true;
}

// ---- Directories -----------------------------------------------------------------------------

// The text with a "/" appended unless it already ends in a separator. An
// empty text stays empty: "/" would name the file system's root.
void OutDirectory(RValue* out, const char* text)
{
    // A null text counts as empty. The length test must come first in the condition below, since
    // text[length - 1] needs at least one character.
    const size_t length = text != nullptr ? strlen(text) : 0;
    // Either slash counts as an ending on every platform: "assets" becomes "assets/", while
    // "assets/" and "assets\" pass unchanged.
    if (length == 0 || text[length - 1] == kDirectorySeparator || text[length - 1] == kOtherSeparator)
    {
        BuiltinOut_String(out, length == 0 ? "" : text);
        return;
    }
    const char separator[] = {kDirectorySeparator, '\0'};
    char* withSeparator = String_Concat(text, separator);
    BuiltinOut_String(out, withSeparator);
    // The joined text belongs to this function and goes back through Code_MemFree, a different
    // release call from the ZK_FREE used for the Support_ texts below.
    Code_MemFree(withSeparator);
}

bool GetWorkingDirectory(CInstance*, int32_t, RValue* out)
{
    // The global keeps ownership of its text, so nothing is freed here, unlike in the next two
    // getters.
    OutDirectory(out, g_pWorkingDirectory);
    return true;
}

bool GetTempDirectory(CInstance*, int32_t, RValue* out)
{
    char* text = Support_GetTempDirectory();
    OutDirectory(out, text);
    // The text is this getter's to release, and it must stay alive until OutDirectory has finished
    // reading it.
    ZK_FREE(text);
    return true;
}

bool GetProgramDirectory(CInstance*, int32_t, RValue* out)
{
    char* text = Support_GetDirectory(GetExecutablePath(), false);
    OutDirectory(out, text);
    ZK_FREE(text);
    return true;
}

// ---- Time, event, error, fonts -----------------------------------------------------------------

bool GetCurrentTime(CInstance*, int32_t, RValue* out)
{
    // The division is done on integers before the conversion to double, so part milliseconds are
    // dropped: 1999 microseconds read as 1.
    BuiltinOut_Real(out, double(Timing_Time() / kMicrosecondsPerMillisecond));
    return true;
}

ErrorEventContext CurrentEvent()
{
    // These values are the answer when no event service is installed, and also for whatever fields
    // an installed service leaves unwritten.
    ErrorEventContext event = {0, 0, -1, 0};
    if (RuntimeError_Services().getCurrentEvent != nullptr)
        RuntimeError_Services().getCurrentEvent(&event);
    return event;
}

template <int32_t ErrorEventContext::*Field> bool GetEventField(CInstance*, int32_t, RValue* out)
{
    // Fetches the whole context afresh on each read and picks one field from it.
    BuiltinOut_Real(out, CurrentEvent().*Field);
    return true;
}

bool GetErrorOccurred(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, Error_GetOccurred() ? 1.0 : 0.0);
    return true;
}

bool SetErrorOccurred(CInstance*, int32_t, RValue* value)
{
    double x;
    if (!BuiltinValue_ToReal(value, &x))
        return false;
    // Reduced to exactly 1 or 0 before it is passed on: 0.5 and 7 give 1, while 0.49 and -1 give
    // 0.
    RValue flag = RValue_MakeReal(BuiltinReal_FlagHalfOrAbove(x) ? 1.0 : 0.0);
    Error_SetOccurred(&flag);
    return true;
}

bool GetErrorLast(CInstance*, int32_t, RValue* out)
{
    Error_GetLast(out);
    return true;
}

bool SetErrorLast(CInstance*, int32_t, RValue* value)
{
    Error_SetLast(value);
    return true;
}

bool GetFontTexturePageSize(CInstance*, int32_t, RValue* out)
{
    BuiltinOut_Real(out, g_FontTexturePageSize);
    return true;
}

bool SetFontTexturePageSize(CInstance*, int32_t, RValue* value)
{
    // Reads the value with the argument reader, as entry 0 of a list of one, instead of
    // BuiltinValue_ToReal. This setter therefore has no failure return of its own.
    g_FontTexturePageSize = ZkGI32(value, 0);
    return true;
}
} // namespace

const GlobalVariableServices& GlobalVariables_Services()
{
    return g_Services;
}

void GlobalVariables_SetServices(const GlobalVariableServices* services)
{
    // Copies the pointers, so the caller's structure may go away afterwards. Null puts back the
    // all-null table.
    g_Services = services != nullptr ? *services : GlobalVariableServices{};
}

int32_t FontTexturePageSize_Get()
{
    return g_FontTexturePageSize;
}

void FontTexturePageSize_Set(int32_t size)
{
    g_FontTexturePageSize = size;
}

// The number in each argument name must equal its template argument, as nothing else ties them
// together. The sixteen rows also match kScriptArgumentRows, so changing one means changing the
// other.
const BuiltinAccessorEntry kScriptVariableRows[] = {
    {"argument_relative", GetArgumentRelative, nullptr},
    {"argument", GetArgument, SetArgument},
    {"argument0", GetArgumentK<0>, SetArgumentK<0>},
    {"argument1", GetArgumentK<1>, SetArgumentK<1>},
    {"argument2", GetArgumentK<2>, SetArgumentK<2>},
    {"argument3", GetArgumentK<3>, SetArgumentK<3>},
    {"argument4", GetArgumentK<4>, SetArgumentK<4>},
    {"argument5", GetArgumentK<5>, SetArgumentK<5>},
    {"argument6", GetArgumentK<6>, SetArgumentK<6>},
    {"argument7", GetArgumentK<7>, SetArgumentK<7>},
    {"argument8", GetArgumentK<8>, SetArgumentK<8>},
    {"argument9", GetArgumentK<9>, SetArgumentK<9>},
    {"argument10", GetArgumentK<10>, SetArgumentK<10>},
    {"argument11", GetArgumentK<11>, SetArgumentK<11>},
    {"argument12", GetArgumentK<12>, SetArgumentK<12>},
    {"argument13", GetArgumentK<13>, SetArgumentK<13>},
    {"argument14", GetArgumentK<14>, SetArgumentK<14>},
    {"argument15", GetArgumentK<15>, SetArgumentK<15>},
    {"argument_count", GetArgumentCount, nullptr},
    {"pointer_invalid", GetPointerInvalid, nullptr},
    {"pointer_null", GetPointerNull, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"NaN", GetNaN, nullptr},
    {"infinity", GetInfinity, nullptr},
};
const int32_t kScriptVariableRowCount = int32_t(sizeof(kScriptVariableRows) / sizeof(kScriptVariableRows[0]));

// The show_, caption_ and event_ rows differ just in the member pointer they pass. Getter and
// setter of a row must name the same member, or a script would write one field and read another.
const BuiltinAccessorEntry kGameStateVariableRows[] = {
    {"transition_kind", GetTransitionKind, SV_TransitionKind},
    {"transition_steps", GetTransitionSteps, SetTransitionSteps},
    {"score", GetScore, SetScore},
    {"lives", GetLives, SetLives},
    {"health", GetHealth, SetHealth},
    {"game_id", GetGameId, nullptr},
    {"game_save_id", GetGameSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"show_score", GetShowFlag<&GameState::showScore>, SetShowFlag<&GameState::showScore>},
    {"show_lives", GetShowFlag<&GameState::showLives>, SetShowFlag<&GameState::showLives>},
    {"show_health", GetShowFlag<&GameState::showHealth>, SetShowFlag<&GameState::showHealth>},
    {"caption_score", GetCaption<&GameState::captionScore>, SetCaption<&GameState::captionScore>},
    {"caption_lives", GetCaption<&GameState::captionLives>, SetCaption<&GameState::captionLives>},
    {"caption_health", GetCaption<&GameState::captionHealth>, SetCaption<&GameState::captionHealth>},
    {"current_time", GetCurrentTime, nullptr},
    {"event_type", GetEventField<&ErrorEventContext::type>, nullptr},
    {"event_number", GetEventField<&ErrorEventContext::number>, nullptr},
    {"event_object", GetEventField<&ErrorEventContext::object>, nullptr},
    {"event_action", GetEventField<&ErrorEventContext::action>, nullptr},
    {"error_occurred", GetErrorOccurred, SetErrorOccurred},
    {"error_last", GetErrorLast, SetErrorLast},
    {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
};
const int32_t kGameStateVariableRowCount = int32_t(sizeof(kGameStateVariableRows) / sizeof(kGameStateVariableRows[0]));
