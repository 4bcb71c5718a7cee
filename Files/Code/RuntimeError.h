// Runtime errors: the one error path of the runner. Built-ins, the object
// model and the allocator's failure callback report through RaiseRuntimeError
// (the interpreter through VM_ReportError); both format the message, build a
// report naming where the error happened and throw the script exception
// ZkVLSException. The engine's catch points hand an escaped exception to
// Exception_Unhandled, which ends the process.
//
// Everything here runs on the main thread, the only thread that runs script
// code; the state below is plain process-wide data.
#pragma once

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"

#include <cstdint>

struct VMExecState;
struct TextBuilder;

// ---- Limits and texts ------------------------------------------------------

// Message buffer; a message is cut to one character less.
constexpr int kRuntimeErrorMessageSize = 1024;
// The report buffer; its head is cut to one byte less.
constexpr int kErrorReportSize = 32768;
// The rule of '#' characters around an unhandled error's report.
constexpr int kErrorReportRuleLength = 92;
// Exit status of a run ended by an unhandled error.
constexpr int kExitStatusUnhandledError = 1;
// What the game's unhandled-exception handler's result starts as.
constexpr double kUnhandledHandlerDefaultResult = 1.0;
// Pending room change that ends the game after an aborting error.
constexpr int32_t kRoomChangeErrorAbort = -400;

// Event types with a head of their own; every other type names an object's
// event.
constexpr int32_t kEventTypeRoomCreationCode = -2;
constexpr int32_t kEventTypeShaderCompilation = -1;
constexpr int32_t kEventTypeTimelineMoment = 100000;

constexpr const char* kUnknownScriptName = "unknown";
constexpr const char* kUnknownSourceLine = "<unknown source line>";
// Code units of object events bear this prefix; their trailing digits name
// the action.
constexpr const char* kObjectCodePrefix = "vls_Object";

// TErrStreamConsole: first capacity, the shared formatting buffer and the
// slack added on each growth.
constexpr int kErrStreamInitialCapacity = 102400;
constexpr int kErrStreamScratchSize = 16384;
constexpr int kErrStreamGrowthSlack = 1024;

// The error dialog's text: extra room, the rule of '_' characters at its
// top and the spaces a tab becomes.
constexpr int kErrorDialogSlack = 128;
constexpr int kErrorDialogRuleLength = 43;
constexpr int kErrorDialogTabSpaces = 7;
// The dialog's answer for "Abort".
constexpr int kErrorDialogAnswerAbort = 1;

// Source lines: the size of SourceLine_GetText's buffer and the first
// capacity of the line-map cache.
constexpr int kSourceLineTextSize = 256;
constexpr int kSourceMapCacheCapacity = 128;
// TextBuffer_Printf's formatting buffer.
constexpr int kTextBufferScratchSize = 4096;

// ---- The script exception ----------------------------------------------------

// Thrown by value by the reporting routines, caught by the catch points. The
// fields keep the script-visible member names and own their references.
struct ZkVLSException
{
    RValue message;     // string: the formatted error text
    RValue longMessage; // string: the report
    RValue script;      // string: the script, event function or code unit
    RValue line;        // number: the source line; 0 outside byte code
    RValue stacktrace;  // one text per call-stack entry, innermost first; the
                        // number 0 when the call stack was empty

    // Every field undefined.
    ZkVLSException();
    // An error with no report context: message and long message `text`,
    // script "unknown", line 0, no stack.
    explicit ZkVLSException(const char* text);
    ZkVLSException(const ZkVLSException& other);
    ZkVLSException& operator=(const ZkVLSException& other);
    ~ZkVLSException();

    // The message text (never null).
    const char* Message() const;
};

// ---- Reporting -----------------------------------------------------------------

// Formats the message (cut at 1023 characters) and throws ZkVLSException.
// While errors are suppressed it sets the error-raised flag and returns.
void RaiseRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for the interpreter's instruction handlers: sets the error-raised
// flag always; while suppressed it also stops the interpreter's run (through
// RuntimeErrorServices::stopVM) and returns.
void VM_ReportError(VMExecState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Builds the report and the exception for `message` and throws it.
[[noreturn]] void BuildErrorReport(const char* message);
// Fills `exception`: message, long message and script as new strings, the
// line as a number, and the stack lines (freed and cleared here) as the
// stack trace.
void Exception_Create(ZkVLSException* exception, const char* message, const char* longMessage, const char* script,
                      int32_t line, char** lines, int count);

// ---- The unhandled-exception path ------------------------------------------------

// Runs the game's own unhandled-exception handler when one is set (its
// integer result is the exit status); otherwise reports the exception on the
// console and in the error dialog, with status 1. Stores the status as the
// game's exit code and ends the process. An error raised while the game's
// handler runs, directly or through a nested catch point, never reaches the
// handler again: it takes the report path and status 1.
[[noreturn]] void Exception_Unhandled(const ZkVLSException& exception);

// The shape of every engine catch point (event dispatch, the frame, runner
// initialisation, start-up, the game's end, the end of a run): runs `work`
// and hands a script exception that escapes it, and no other exception, to
// Exception_Unhandled.
template <typename Work> void Exception_CatchPoint(Work&& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& exception)
    {
        Exception_Unhandled(exception);
    }
}

// Console line, dialog, last-error state and the abort decision.
void ShowError(const char* text, bool abort);
// Shows `text` in the code-error dialog (or hands it to a connected
// debugger); true when the user chose "Abort". Without "Ignore" the answer is
// always "Abort".
bool ShowErrorDialog(const char* text, bool offerIgnore);

// ---- Error state -------------------------------------------------------------------

// Errors leave only the error-raised flag while suppressed: during a
// debugger watch evaluation, an is_nan or is_infinity test, and from the
// return of the game's unhandled handler on.
void Error_SetSuppressed(bool suppressed);
bool Error_IsSuppressed();
// Set by a suppressed error (and by every VM_ReportError); cleared when a
// code unit starts running.
void Error_SetRaised(bool raised);
bool Error_IsRaised();

// Command-line options read by ShowError: "-headless" sets headless,
// "-noerrors" clears the dialog option (on by default); the game data's
// abort-on-every-error option.
void Error_SetHeadless(bool headless);
void Error_SetDialogEnabled(bool enabled);
bool Error_IsHeadless();
bool Error_IsDialogEnabled();
void Error_SetAbortOnAllErrors(bool abort);

// The shader being compiled, named by reports with event type -1: the stage
// (fragment when set, vertex when clear) and its name (kept, not copied).
void Error_SetShaderContext(bool fragment, const char* name);

// The state behind the built-in variables error_last and error_occurred.
// The getter makes `out` a string referring to the last error record (an
// empty string when there is none). The setter takes a counted reference to
// a string value's record; a value that is not a string changes nothing.
void Error_GetLast(RValue* out);
// The last error's text, or null; valid until the next error replaces it.
const char* Error_LastText();
void Error_SetLast(const RValue* value);
// error_occurred reads 0 or 1; a value of 0.5 or more sets it.
bool Error_GetOccurred();
void Error_SetOccurred(const RValue* value);

// Set once ShowError decides to abort; ShowError does nothing while it is
// set, and the X11 event pump returns at once. The restart loop clears it.
extern bool ErrorAbortInProgress;

// ---- Services of neighbouring subsystems ---------------------------------------------

// The event being run, as the event dispatcher keeps it (the values behind
// event_type, event_number, event_object and event_action).
struct ErrorEventContext
{
    int32_t type;
    int32_t number;
    int32_t object;
    int32_t action;
};

// One pair of a code unit's debug information: a code position in bytes and
// the character offset into the unit's source text, sorted by position.
struct DebugInfoPair
{
    int32_t position;
    int32_t offset;
};

// The interpreter's current run, when byte code is running.
struct ErrorVMContext
{
    const DebugInfoPair* debugInfo; // null: the unit has no debug information
    int32_t debugInfoCount;
    int32_t position;       // the current instruction's code position
    const char* sourceText; // the unit's source text (may be null)
    const char* codeName;   // the code unit's name
};

// What the code-error dialog is asked to show.
struct CodeErrorDialogRequest
{
    const char* text;
    bool offerIgnore;
};

// Filled by Wire_RuntimeErrorServices (Files/Run/Wiring.h). A null hook
// means the service is not there; the defaults say so plainly.
struct RuntimeErrorServices
{
    // Event dispatcher. Without it: event type 0, number 0, object -1,
    // action 0, no room (-1), "<Unknown Event>" and "<undefined>" names.
    void (*getCurrentEvent)(ErrorEventContext* out);
    int32_t (*getCurrentRoom)();
    const char* (*eventTypeGetName)(int32_t type, int32_t number);
    const char* (*objectName)(int32_t objectIndex);
    const char* (*roomGetName)(int32_t room);
    const char* (*timeLineGetName)(int32_t timeline);
    // Game loop: the pending room change and the game's exit code.
    void (*setRoomChangeCode)(int32_t code);
    void (*setExitCode)(int32_t status);
    // Interpreter: fills the context and returns true while byte code runs;
    // stops a run so that its whole call chain ends after the current
    // instruction.
    bool (*getVMContext)(ErrorVMContext* out);
    void (*stopVM)(VMExecState* state);
    // Language run-time: when the game's unhandled-exception handler is set
    // and callable, calls it with the exception (global object as self and
    // other), stores its result in `result` and returns true.
    bool (*callUnhandledHandler)(const ZkVLSException& exception, RValue* result);
    // Input: clears all keyboard and mouse state.
    void (*ioClear)();
    // Platform hook called after an aborting error.
    void (*platformGameAborted)(int32_t roomChangeCode);
    // X11 dialog layer: shows the modal "Code Error..." dialog and returns
    // its answer (kErrorDialogAnswerAbort for "Abort").
    int (*codeErrorDialogRun)(const CodeErrorDialogRequest* request);
    // Remote debugger: when one is connected, takes the text as its pending
    // error, waits until it resumes and returns true.
    bool (*debuggerTakeError)(const char* text);
};

// The installed hooks; each subsystem sets its own members.
RuntimeErrorServices& RuntimeError_Services();

// Event name used when no event-name service is installed.
constexpr const char* kErrorUnknownEventName = "<Unknown Event>";
// Object, room and timeline name used when there is none.
constexpr const char* kErrorUndefinedName = "<undefined>";

// ---- Source lines of byte code -------------------------------------------------------

// The last pair whose position is at most `position`; null for an empty
// table or one whose first position lies beyond.
const DebugInfoPair* DebugInfo_FindEntry(const DebugInfoPair* table, int32_t count, int32_t position);
// The source line of the entry's character offset, or -1. With `outName`,
// a copy of the script name a "#line" directive gave that line (or null).
int SourceMap_GetLine(const DebugInfoPair* entry, const char* text, char** outName);
// The text of the entry's source line in a buffer the next call overwrites.
const char* SourceLine_GetText(const DebugInfoPair* entry, const char* text);

// ---- Text collectors -----------------------------------------------------------------

// A console that collects its output in memory.
struct TErrStreamConsole : tagIConsole
{
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    int IsAvailable() override { return 1; }
    // Each piece is cut at kErrStreamScratchSize - 1 characters.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // The collected text (never null).
    const char* Text() const { return text != nullptr ? text : ""; }

    int32_t capacity;
    char* text;
};

// Appends formatted text (cut at kTextBufferScratchSize - 1 characters) to a
// growable text, growing it by half as needed.
void TextBuffer_Printf(TextBuilder* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
