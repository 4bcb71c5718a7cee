/*
 * Turns an error message into a thrown ZkVLSException and, when that exception escapes, into a
 * console and dialog report followed by process exit. RaiseRuntimeError and VM_ReportError feed
 * BuildErrorReport, which asks the hooks in s_services for the current event and byte code
 * position, finds the source line through cached line maps, and throws. Exception_Unhandled takes
 * the escaped exception, tries the game's handler and otherwise reports through ShowError. These
 * steps share s_error, whose suppressed flag decides whether an error is thrown or just noted. A
 * hook may be null, so it is tested before use.
 */
#include "Files/Code/RuntimeError.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StackTrace.h"
#include "Files/Support/Utf8.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool ErrorAbortInProgress = false;

namespace
{

struct ErrorState
{
    bool suppressed;
    bool raised;
    bool occurred;
    bool headless;
    bool dialogEnabled;
    bool abortOnAllErrors;
    bool shaderFragment;
    const char* shaderName;
    SharedString* last; // counted reference, or null
    // Set while the game's unhandled-exception handler runs: an error that
    // reaches the unhandled path meanwhile must not call the handler again.
    bool handlerRunning;
};

ErrorState s_error = {false, false, false, false, true, false, false, nullptr, nullptr, false};
RuntimeErrorServices s_services = {};

const char* Text_OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// ---- Exception fields ------------------------------------------------------------

void Exception_ClearFields(ZkVLSException* exception)
{
    // The fields must already hold valid values, since their references are dropped first. Storing
    // undefined afterwards keeps a later drop, such as the destructor's, from releasing the same
    // reference twice.
    RValue_DropRef(&exception->message);
    RValue_DropRef(&exception->longMessage);
    RValue_DropRef(&exception->script);
    RValue_DropRef(&exception->line);
    RValue_DropRef(&exception->stacktrace);
    exception->message = RValue_MakeUndefined();
    exception->longMessage = RValue_MakeUndefined();
    exception->script = RValue_MakeUndefined();
    exception->line = RValue_MakeUndefined();
    exception->stacktrace = RValue_MakeUndefined();
}

void Exception_CopyFields(ZkVLSException* to, const ZkVLSException& from)
{
    RValue_Assign(&to->message, &from.message);
    RValue_Assign(&to->longMessage, &from.longMessage);
    RValue_Assign(&to->script, &from.script);
    RValue_Assign(&to->line, &from.line);
    RValue_Assign(&to->stacktrace, &from.stacktrace);
}

void Value_InitText(RValue* value, const char* text)
{
    RValue_InitString(value, text);
    value->flags = 0;
}

// The stack trace: an array of strings assigned from the last element down,
// so the array takes its whole length on the first assignment.
void Exception_SetStackTrace(ZkVLSException* exception, char** lines, int count)
{
    // The field is overwritten without a drop on both paths, so it must hold no reference on
    // entry; Exception_Create clears it beforehand. With no lines it becomes a number, and
    // Exception_WriteReport, which looks for an array, then prints no stack part.
    if (count <= 0)
    {
        exception->stacktrace = RValue_MakeReal(0.0);
        return;
    }
    RValue trace = RValue_MakeUndefined();
    for (int i = count - 1; i >= 0; --i)
    {
        RValue element;
        Value_InitText(&element, lines[i]);
        Variable_SetSlot(&trace, &element, nullptr, i);
        RValue_DropRef(&element);
        if (lines[i] != nullptr)
            ZK_FREE(lines[i]);
        // Cleared because BuildErrorReport passes the same array to StackTrace_FreeLines
        // afterwards, which must not find a pointer to a text already freed here.
        lines[i] = nullptr;
    }
    exception->stacktrace = trace;
}

// ---- The report ------------------------------------------------------------------

ErrorEventContext Error_CurrentEvent()
{
    ErrorEventContext event = {0, 0, -1, 0};
    if (s_services.getCurrentEvent != nullptr)
        s_services.getCurrentEvent(&event);
    return event;
}

const char* Error_NameOr(const char* (*lookup)(int32_t), int32_t index)
{
    const char* name = lookup != nullptr ? lookup(index) : nullptr;
    return name != nullptr ? name : kErrorUndefinedName;
}

const char* Error_EventName(int32_t type, int32_t number)
{
    const char* name = s_services.eventTypeGetName != nullptr ? s_services.eventTypeGetName(type, number) : nullptr;
    return name != nullptr ? name : kErrorUnknownEventName;
}

// The number formed by the digits that end `name` (0 when it ends in none),
// kept within the int32 range.
int32_t Name_TrailingNumber(const char* name)
{
    const char* end = name + strlen(name);
    const char* start = end;
    while (start > name && start[-1] >= '0' && start[-1] <= '9')
        --start;
    int64_t number = 0;
    for (const char* p = start; p < end; ++p)
    {
        number = number * 10 + (*p - '0');
        // Tested after each digit, so number cannot exceed INT32_MAX * 10 + 9 before the return,
        // which 64 bits hold easily. For "Step_12" it goes 1, then 12.
        if (number > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(number);
}

// Where the error happened in byte code: the action number and the source
// line, from the interpreter's debug information when it has some.
struct ReportPlace
{
    int32_t action;
    int32_t line;
    const DebugInfoPair* entry;
};

ReportPlace Report_FindPlace(const ErrorEventContext& event, const ErrorVMContext* vm)
{
    // The report shows the event's action plus one, so action 2 is printed as 3. The line stays 0
    // when no byte code runs or the unit has no debug information, and becomes -1 when
    // SourceMap_GetLine finds no line.
    ReportPlace place = {event.action + 1, 0, nullptr};
    if (vm == nullptr || vm->debugInfo == nullptr)
        return place;
    place.entry = DebugInfo_FindEntry(vm->debugInfo, vm->debugInfoCount, vm->position);
    char* name = nullptr;
    place.line = SourceMap_GetLine(place.entry, vm->sourceText, &name);
    if (name != nullptr)
    {
        // A name with this prefix overrides the event's action: "vls_Object_Step_2" gives 2, with
        // nothing added, and a name without final digits gives 0. The name is this function's own
        // copy, so it is freed below.
        if (strncmp(name, kObjectCodePrefix, strlen(kObjectCodePrefix)) == 0)
            place.action = Name_TrailingNumber(name);
        Code_MemFree(name);
    }
    return place;
}

// The head of the report, chosen by the current event type, written into
// `buffer` (kErrorReportSize bytes, cut to one byte less).
void Report_WriteHead(char* buffer, const ErrorEventContext& event, int32_t action, const char* message)
{
    const size_t size = kErrorReportSize;
    message = Text_OrEmpty(message);
    // The room and shader heads print no action number, and the room comes from its own hook
    // instead of event.object. A timeline moment reads event.object as the timeline and
    // event.number as the step: number 30 and action 2 give "action number 2" and "at time
    // step30". snprintf cuts a long head and still terminates it.
    switch (event.type)
    {
    case kEventTypeRoomCreationCode:
    {
        int32_t room = s_services.getCurrentRoom != nullptr ? s_services.getCurrentRoom() : -1;
        snprintf(buffer, size, "FATAL ERROR in Room Creation Code for room %s\n\n\n%s\n",
                 Error_NameOr(s_services.roomGetName, room), message);
        break;
    }
    case kEventTypeShaderCompilation:
        snprintf(buffer, size, "%s%s\n\n\n%s\n",
                 s_error.shaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                        : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                 Text_OrEmpty(s_error.shaderName), message);
        break;
    case kEventTypeTimelineMoment:
        snprintf(buffer, size, "ERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", action,
                 event.number, Error_NameOr(s_services.timeLineGetName, event.object), message);
        break;
    default:
        snprintf(buffer, size, "ERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", action,
                 Error_EventName(event.type, event.number), Error_NameOr(s_services.objectName, event.object), message);
        break;
    }
}

// The long message of an error under byte code: the head, then where in the
// code unit it happened.
void Report_WriteVMLongMessage(TErrStreamConsole* console, const char* head, const ErrorVMContext& vm,
                               const ReportPlace& place, const char* innermostName)
{
    console->Output("%s\n", head);
    if (vm.debugInfo == nullptr)
    {
        console->Output("at %s\n", Text_OrEmpty(vm.codeName));
        return;
    }
    const char* name = innermostName != nullptr ? innermostName : Text_OrEmpty(vm.codeName);
    console->Output(" at %s (line %d) - %s\n", name, place.line, SourceLine_GetText(place.entry, vm.sourceText));
}

// ---- The unhandled-exception path --------------------------------------------------------

[[noreturn]] void Exception_Exit(int32_t status)
{
    if (s_services.setExitCode != nullptr)
        s_services.setExitCode(status);
    exit(status);
}

// The report of an unhandled error: the long message between two rules of
// '#', then the stack lines.
void Exception_WriteReport(TErrStreamConsole* console, const ZkVLSException& exception)
{
    char rule[kErrorReportRuleLength + 1];
    memset(rule, '#', kErrorReportRuleLength);
    rule[kErrorReportRuleLength] = '\0';
    console->Output("%s\n", rule);
    console->Output("%s", RValue_StringText(&exception.longMessage));
    console->Output("%s\n", rule);
    RefDynamicArrayOfRValue* trace = RValue_GetArray(&exception.stacktrace);
    if (trace == nullptr)
        return;
    for (int32_t i = 0; i < Array_Length(trace); ++i)
        console->Output("%s\n", RValue_StringText(Array_ElementAt(trace, i)));
}

[[noreturn]] void Exception_ReportAndExit(const ZkVLSException& exception)
{
    {
        // The console has a block of its own because exit does not destroy local objects; this way
        // its memory is released first. ShowError gets abort as true, so Ignore is not offered. If
        // an abort is already in progress it returns without output, and the process still ends.
        TErrStreamConsole console;
        Exception_WriteReport(&console, exception);
        ShowError(console.Text(), true);
    }
    Exception_Exit(kExitStatusUnhandledError);
}

// Calls the game's handler; true (with its status) when one was called. An
// error raised inside it goes straight to the report path.
bool Exception_RunGameHandler(const ZkVLSException& exception, int32_t* status)
{
    RValue result = RValue_MakeReal(kUnhandledHandlerDefaultResult);
    // Cleared again only when no handler was called; after a handler has run the process is about
    // to exit, so the flag stays set. Meanwhile a nested catch point that reaches
    // Exception_Unhandled skips the handler, which prevents endless recursion.
    s_error.handlerRunning = true;
    bool called = false;
    try
    {
        called = s_services.callUnhandledHandler(exception, &result);
    }
    catch (const ZkVLSException& inner)
    {
        // From here on the handler's own error is reported, not the one it was called for. The
        // result is dropped first because the next call does not return.
        RValue_DropRef(&result);
        Exception_ReportAndExit(inner);
    }
    if (!called)
    {
        s_error.handlerRunning = false;
        RValue_DropRef(&result);
        return false;
    }
    // A failed conversion of the result only sets the error-raised flag.
    s_error.suppressed = true;
    *status = RValue_ToInt32(&result);
    RValue_DropRef(&result);
    return true;
}

// ---- The error dialog's text -------------------------------------------------------------

// Bounded appends into the dialog's text buffer; the text stays terminated.
struct DialogText
{
    char* text;
    size_t size;
    size_t length;
};

void DialogText_Append(DialogText* out, const char* bytes, size_t count)
{
    // One byte is kept for the terminator, and length stays at or below size - 1, so the
    // subtraction cannot wrap. With size 10 and length 7 the room is 2, and a longer piece is cut
    // to two bytes.
    size_t room = out->size - 1 - out->length;
    if (count > room)
        count = room;
    memcpy(out->text + out->length, bytes, count);
    out->length += count;
    out->text[out->length] = '\0';
}

void DialogText_Repeat(DialogText* out, char c, int count)
{
    for (int i = 0; i < count; ++i)
        DialogText_Append(out, &c, 1);
}

bool Char_IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

// "\r\n", a rule of '_', "\r\n", then the text with its lines ended by "\r\n"
// and tabs widened; a break directly followed by another counts as one.
void DialogText_Reflow(DialogText* out, const char* text)
{
    DialogText_Append(out, "\r\n", 2);
    DialogText_Repeat(out, '_', kErrorDialogRuleLength);
    DialogText_Append(out, "\r\n", 2);
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p == '\t')
        {
            DialogText_Repeat(out, ' ', kErrorDialogTabSpaces);
        }
        else if (Char_IsBreak(*p))
        {
            // Steps over the second half of a pair, so "\r\n" gives one break, while "\n\n\n"
            // gives two because the third stands alone. p[1] may be the terminator, which is not a
            // break.
            if (Char_IsBreak(p[1]))
                ++p;
            DialogText_Append(out, "\r\n", 2);
        }
        else
        {
            DialogText_Append(out, p, 1);
        }
    }
}

// ---- Source line maps --------------------------------------------------------------------

struct LineMapEntry
{
    int32_t index; // character index where the line's entry starts
    int32_t line;
    const char* name; // script name of a "#line" directive, or null
};

struct LineMap
{
    int32_t count;
    LineMapEntry* entries;
};

// Source texts are keyed by address; they live in the loaded game data and
// never move.
struct SourceTextKey
{
    static uint32_t Hash(const char* key)
    {
        return static_cast<uint32_t>(((reinterpret_cast<uintptr_t>(key) >> 8) + 1) & kHashStoredMask);
    }
    static bool Equals(const char* a, const char* b) { return a == b; }
};

using LineMapCache = HashMap<const char*, LineMap*, SourceTextKey>;
LineMapCache* s_lineMaps = nullptr;

constexpr const char kLineDirective[] = "#line ";
// The directive is looked for this many bytes after a line break, and its
// name starts right behind it.
constexpr int kLineDirectiveSkip = 2;
constexpr int kLineDirectiveNameStart = kLineDirectiveSkip + sizeof(kLineDirective) - 1;

bool Char_IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decodes the text the same way as LineMap_Build, which sizes its entry array from this count. If
// the two disagreed about what a break is, the array could be too small.
int32_t Utf8_CountBreaks(const char* text)
{
    int32_t breaks = 0;
    const char* cursor = text;
    while (*cursor != '\0')
    {
        if (Utf8_DecodeChar(&cursor) == '\n')
            ++breaks;
    }
    return breaks;
}

// A "#line <name> <number>" directive starting at `at`: the name in a new
// block, the number in *line.
char* LineDirective_Parse(const char* at, int32_t* line)
{
    // For "game.gml 12" the name ends at the space and *line becomes 12; without digits *line is
    // 0. If the name's block cannot be allocated, the number is still read and the result is null,
    // so the line is mapped without a name.
    const char* nameEnd = at;
    while (*nameEnd != '\0' && !Char_IsSpace(*nameEnd))
        ++nameEnd;
    size_t length = static_cast<size_t>(nameEnd - at);
    auto* name = static_cast<char*>(ZK_ALLOC(length + 1));
    if (name != nullptr)
    {
        memcpy(name, at, length);
        name[length] = '\0';
    }
    const char* p = nameEnd;
    while (*p != '\0' && Char_IsSpace(*p))
        ++p;
    int64_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (number <= INT32_MAX)
            number = number * 10 + (*p - '0');
    }
    *line = number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
    return name;
}

// Walks the text once, counting characters, not bytes, in c. A break's own index starts the next
// entry. For "a\nbc" the entries are {0, 1}, {1, 2} and a closing {4, 2}, whose index is the
// text's length and bounds the last line for LineMap_Find.
LineMap* LineMap_Build(const char* text)
{
    int32_t breaks = Utf8_CountBreaks(text);
    auto* map = static_cast<LineMap*>(ZK_ALLOC_ZEROED(sizeof(LineMap)));
    // One entry for each break, one for the first line and the closing one, hence breaks + 2.
    auto* entries =
        static_cast<LineMapEntry*>(ZK_ALLOC_ZEROED(sizeof(LineMapEntry) * (static_cast<size_t>(breaks) + 2)));
    if (map == nullptr || entries == nullptr)
    {
        ZK_FREE(map);
        ZK_FREE(entries);
        return nullptr;
    }
    int32_t n = 0;
    entries[n++] = {0, 1, nullptr};
    int32_t c = 0;
    int32_t v = 1;
    const char* name = nullptr;
    const char* cursor = text;
    while (*cursor != '\0')
    {
        const char* at = cursor;
        if (Utf8_DecodeChar(&cursor) == '\n')
        {
            // The byte after the break is passed over; never past the end.
            if (at[1] != '\0' && strncmp(at + kLineDirectiveSkip, kLineDirective, sizeof(kLineDirective) - 1) == 0)
                name = LineDirective_Parse(at + kLineDirectiveNameStart, &v);
            else
                ++v;
            // A directive's number applies to its own line and later lines count on from it: after
            // "#line a 10" that line is 10 and the next is 11. The name also carries on until the
            // next directive, so several entries can point to one block.
            entries[n++] = {c, v, name};
        }
        ++c;
    }
    entries[n++] = {c, v, nullptr};
    map->count = n;
    map->entries = entries;
    return map;
}

LineMap* LineMap_Get(const char* text)
{
    if (s_lineMaps == nullptr)
    {
        s_lineMaps = LineMapCache::Create(kSourceMapCacheCapacity);
        if (s_lineMaps == nullptr)
            return nullptr;
    }
    if (LineMapCache::Entry* found = s_lineMaps->Find(text))
        return found->value;
    LineMap* map = LineMap_Build(text);
    // A failed build is not cached, so the next lookup of the same text tries again. The map
    // handed out stays in the cache, and callers must not free it.
    if (map != nullptr)
        s_lineMaps->Insert(text, map);
    return map;
}

// The entry i with index(i) <= offset < index(i + 1), or -1.
int32_t LineMap_Find(const LineMap* map, int32_t offset)
{
    int32_t low = 0;
    int32_t high = map->count; // first entry whose index is above offset
    while (low < high)
    {
        int32_t mid = low + (high - low) / 2;
        if (map->entries[mid].index <= offset)
            low = mid + 1;
        else
            high = mid;
    }
    // With indices 0, 1 and 4, offset 3 leaves low at 2 and yields entry 1. Offset 4 or more also
    // passes the closing entry, which makes low equal to count and gives -1; a negative offset
    // leaves low at 0 and gives -1 too.
    if (low == 0 || low >= map->count)
        return -1;
    return low - 1;
}

// SourceLine_GetText's result; overwritten by the next call.
char s_sourceLine[kSourceLineTextSize];

// TErrStreamConsole's shared formatting buffer.
char s_errStreamScratch[kErrStreamScratchSize];

} // namespace

// ---- ZkVLSException ------------------------------------------------------------------------

ZkVLSException::ZkVLSException()
    : message(RValue_MakeUndefined()), longMessage(RValue_MakeUndefined()), script(RValue_MakeUndefined()),
      line(RValue_MakeUndefined()), stacktrace(RValue_MakeUndefined())
{
}

// Exception_Create begins by dropping the old fields, so the delegated constructor has to make
// them undefined first.
ZkVLSException::ZkVLSException(const char* text) : ZkVLSException()
{
    Exception_Create(this, text, text, kUnknownScriptName, 0, nullptr, 0);
}

ZkVLSException::ZkVLSException(const ZkVLSException& other) : ZkVLSException()
{
    Exception_CopyFields(this, other);
}

ZkVLSException& ZkVLSException::operator=(const ZkVLSException& other)
{
    Exception_CopyFields(this, other);
    return *this;
}

ZkVLSException::~ZkVLSException()
{
    RValue_DropRef(&message);
    RValue_DropRef(&longMessage);
    RValue_DropRef(&script);
    RValue_DropRef(&line);
    RValue_DropRef(&stacktrace);
}

const char* ZkVLSException::Message() const
{
    return RValue_StringText(&message);
}

void Exception_Create(ZkVLSException* exception, const char* message, const char* longMessage, const char* script,
                      int32_t line, char** lines, int count)
{
    Exception_ClearFields(exception);
    Value_InitText(&exception->message, message);
    Value_InitText(&exception->longMessage, longMessage);
    Value_InitText(&exception->script, script);
    exception->line = RValue_MakeReal(line);
    Exception_SetStackTrace(exception, lines, count);
}

// ---- Reporting --------------------------------------------------------------------------------

void BuildErrorReport(const char* message)
{
    ErrorVMContext vm = {};
    const bool hasVM = s_services.getVMContext != nullptr && s_services.getVMContext(&vm);
    const ErrorEventContext event = Error_CurrentEvent();
    const ReportPlace place = Report_FindPlace(event, hasVM ? &vm : nullptr);

    int count = 0;
    char** lines = StackTrace_CollectLines(&count);
    const StackTraceFrame* head = StackTrace_Head();
    const char* innermostName = head != nullptr ? head->functionName : nullptr;

    auto* report = static_cast<char*>(ZK_ALLOC_ZEROED(kErrorReportSize));
    if (report != nullptr)
        Report_WriteHead(report, event, place.action, message);

    // The innermost function on the call stack names the script, then the running code unit, and
    // "unknown" is the last resort.
    const char* script = innermostName;
    if (script == nullptr && hasVM)
        script = vm.codeName;
    if (script == nullptr)
        script = kUnknownScriptName;

    ZkVLSException exception;
    if (hasVM)
    {
        TErrStreamConsole longMessage;
        Report_WriteVMLongMessage(&longMessage, Text_OrEmpty(report), vm, place, innermostName);
        Exception_Create(&exception, message, longMessage.Text(), script, place.line, lines, count);
    }
    else
    {
        Exception_Create(&exception, message, Text_OrEmpty(report), script, place.line, lines, count);
    }
    // Both blocks are released before the throw, because unwinding runs destructors but does not
    // free what plain pointers refer to.
    StackTrace_FreeLines(lines, count);
    ZK_FREE(report);
    throw exception;
}

void RaiseRuntimeError(const char* format, ...)
{
    // A suppressed error returns to the caller as if the call had worked, so code after a call to
    // this function must cope with running on.
    if (s_error.suppressed)
    {
        s_error.raised = true;
        return;
    }
    char text[kRuntimeErrorMessageSize];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof(text), format, args) < 0)
        text[0] = '\0';
    va_end(args);
    if (s_error.suppressed)
        return;
    BuildErrorReport(text);
}

void VM_ReportError(VMExecState* state, const char* format, ...)
{
    s_error.raised = true;
    // With no throw to unwind the interpreter, the hook has to stop it instead. The raised flag
    // above is set on the throwing path as well.
    if (s_error.suppressed)
    {
        if (s_services.stopVM != nullptr)
            s_services.stopVM(state);
        return;
    }
    char text[kRuntimeErrorMessageSize];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof(text), format, args) < 0)
        text[0] = '\0';
    va_end(args);
    if (s_error.suppressed)
        return;
    BuildErrorReport(text);
}

// ---- The unhandled-exception path --------------------------------------------------------------

void Exception_Unhandled(const ZkVLSException& exception)
{
    int32_t status = kExitStatusUnhandledError;
    if (!s_error.handlerRunning && s_services.callUnhandledHandler != nullptr &&
        Exception_RunGameHandler(exception, &status))
        Exception_Exit(status);
    Exception_ReportAndExit(exception);
}

void ShowError(const char* text, bool abort)
{
    if (ErrorAbortInProgress)
        return;
    text = Text_OrEmpty(text);
    abort = abort || s_error.abortOnAllErrors;
    if (!s_error.headless && s_error.dialogEnabled)
    {
        if (abort)
            ShowErrorDialog(text, false);
        else
            abort = ShowErrorDialog(text, true);
    }
    if (s_services.ioClear != nullptr)
        s_services.ioClear();

    RValue last;
    Value_InitText(&last, text);
    SharedString_Release(s_error.last);
    // The new record's reference moves into s_error.last, so `last` is not dropped here. A value
    // that is not a string leaves null, which Error_GetLast turns into an empty string.
    s_error.last = RValue_Kind(&last) == kRValueString ? last.pString : nullptr;

    if (!s_error.suppressed)
        g_pConsole->Output("ERROR!!! :: %s\n", text);
    s_error.occurred = true;
    if (abort)
    {
        // Set before the hooks run, so that an error shown from inside one of them returns at the
        // top of ShowError.
        ErrorAbortInProgress = true;
        if (s_services.setRoomChangeCode != nullptr)
            s_services.setRoomChangeCode(kRoomChangeErrorAbort);
        if (s_services.platformGameAborted != nullptr)
            s_services.platformGameAborted(kRoomChangeErrorAbort);
    }
}

bool ShowErrorDialog(const char* text, bool offerIgnore)
{
    text = Text_OrEmpty(text);
    // The rule and its two breaks take 2 + 43 + 2 = 47 bytes, well within the slack, and doubling
    // leaves room for single breaks to become "\r\n". A text of 100 characters gets (100 + 128) *
    // 2 = 456 bytes. A tab grows to seven spaces, so a text made mostly of tabs can run out of
    // room and is then cut by DialogText_Append.
    DialogText dialog = {nullptr, (strlen(text) + kErrorDialogSlack) * 2, 0};
    dialog.text = static_cast<char*>(ZK_ALLOC(dialog.size));
    if (dialog.text == nullptr)
        return true;
    dialog.text[0] = '\0';
    DialogText_Reflow(&dialog, text);

    // Abort is the answer when neither a debugger nor a dialog takes the error. A debugger that
    // takes it means carry on, and the dialog's answer counts only if Ignore was offered.
    bool abort = true;
    if (s_services.debuggerTakeError != nullptr && s_services.debuggerTakeError(dialog.text))
    {
        abort = false;
    }
    else if (s_services.codeErrorDialogRun != nullptr)
    {
        CodeErrorDialogRequest request = {dialog.text, offerIgnore};
        int answer = s_services.codeErrorDialogRun(&request);
        abort = !offerIgnore || answer == kErrorDialogAnswerAbort;
    }
    ZK_FREE(dialog.text);
    return abort;
}

// ---- Error state -----------------------------------------------------------------------------

void Error_SetSuppressed(bool suppressed)
{
    s_error.suppressed = suppressed;
}

bool Error_IsSuppressed()
{
    return s_error.suppressed;
}

void Error_SetRaised(bool raised)
{
    s_error.raised = raised;
}

bool Error_IsRaised()
{
    return s_error.raised;
}

void Error_SetHeadless(bool headless)
{
    s_error.headless = headless;
}

void Error_SetDialogEnabled(bool enabled)
{
    s_error.dialogEnabled = enabled;
}

bool Error_IsHeadless()
{
    return s_error.headless;
}

bool Error_IsDialogEnabled()
{
    return s_error.dialogEnabled;
}

void Error_SetAbortOnAllErrors(bool abort)
{
    s_error.abortOnAllErrors = abort;
}

void Error_SetShaderContext(bool fragment, const char* name)
{
    s_error.shaderFragment = fragment;
    s_error.shaderName = name;
}

const char* Error_LastText()
{
    return s_error.last != nullptr ? s_error.last->m_pText : nullptr;
}

void Error_GetLast(RValue* out)
{
    if (s_error.last == nullptr)
    {
        RValue_SetString(out, "");
        return;
    }
    // If `out` already refers to the last error's record, this drop cannot free it, because
    // s_error.last still holds its own reference.
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    s_error.last->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    out->v64 = 0;
    out->pString = s_error.last;
    out->flags = 0;
    out->kind = kRValueString;
}

void Error_SetLast(const RValue* value)
{
    if (RValue_Kind(value) != kRValueString)
        return;
    SharedString* record = value->pString;
    // The new reference is taken before the old one is released, so storing the record that is
    // already there cannot free it in between. A string value with a null record clears the last
    // error.
    if (record != nullptr)
        record->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    SharedString_Release(s_error.last);
    s_error.last = record;
}

bool Error_GetOccurred()
{
    return s_error.occurred;
}

void Error_SetOccurred(const RValue* value)
{
    s_error.occurred = RValue_ToReal(value) >= 0.5;
}

RuntimeErrorServices& RuntimeError_Services()
{
    return s_services;
}

// ---- Source lines --------------------------------------------------------------------------------

const DebugInfoPair* DebugInfo_FindEntry(const DebugInfoPair* table, int32_t count, int32_t position)
{
    // Ruling out a first position beyond `position` means low is at least 1 after the search, so
    // low - 1 is a valid index. With positions 0, 8 and 20, position 12 ends with low at 2 and
    // returns the pair at 8.
    if (table == nullptr || count <= 0 || table[0].position > position)
        return nullptr;
    int32_t low = 0;
    int32_t high = count; // first pair whose position is beyond
    while (low < high)
    {
        int32_t mid = low + (high - low) / 2;
        if (table[mid].position <= position)
            low = mid + 1;
        else
            high = mid;
    }
    return &table[low - 1];
}

int SourceMap_GetLine(const DebugInfoPair* entry, const char* text, char** outName)
{
    if (outName != nullptr)
        *outName = nullptr;
    if (entry == nullptr || text == nullptr)
        return -1;
    LineMap* map = LineMap_Get(text);
    if (map == nullptr)
        return -1;
    int32_t i = LineMap_Find(map, entry->offset);
    if (i < 0)
        return -1;
    // The caller gets a copy because it frees the name, as Report_FindPlace does, while the cached
    // map goes on using its own.
    if (outName != nullptr && map->entries[i].name != nullptr)
        *outName = String_Duplicate(map->entries[i].name);
    return map->entries[i].line;
}

const char* SourceLine_GetText(const DebugInfoPair* entry, const char* text)
{
    if (entry == nullptr)
        return kUnknownSourceLine;
    text = Text_OrEmpty(text);
    const int32_t n = Utf8_Length(text);
    // Offsets count characters, and one past the end is pulled back to the last character: with 4
    // characters, 9 becomes 3. For "a\nbc" and offset 3 the walk passes "a", the break and "b", so
    // lineStart is at "b" and the result is "bc". An empty text gives an empty line.
    int32_t target = entry->offset > n ? n - 1 : entry->offset;
    const char* cursor = text;
    const char* lineStart = text;
    for (int32_t k = 0; k < target && *cursor != '\0'; ++k)
    {
        if (Utf8_DecodeChar(&cursor) == '\n')
            lineStart = cursor;
    }
    size_t used = 0;
    const char* p = lineStart;
    while (*p != '\0')
    {
        const char* at = p;
        if (Utf8_DecodeChar(&p) == '\n')
            break;
        size_t size = static_cast<size_t>(p - at);
        // Stops ahead of a character that would not fit whole into the 255 usable bytes, so a
        // multi-byte character is not split.
        if (used + size > kSourceLineTextSize - 1)
            break;
        memcpy(s_sourceLine + used, at, size);
        used += size;
    }
    s_sourceLine[used] = '\0';
    return s_sourceLine;
}

// ---- Text collectors -------------------------------------------------------------------------------

TErrStreamConsole::TErrStreamConsole() : capacity(kErrStreamInitialCapacity), text(nullptr)
{
    text = static_cast<char*>(ZK_ALLOC_ZEROED(static_cast<size_t>(capacity)));
}

TErrStreamConsole::~TErrStreamConsole()
{
    if (text != nullptr)
        ZK_FREE(text);
}

void TErrStreamConsole::Output(const char* format, ...)
{
    if (text == nullptr)
        return;
    va_list args;
    va_start(args, format);
    // One buffer serves all consoles, so an argument must not point into it. Text() of a console
    // may be passed, since it lies in that console's own block.
    if (vsnprintf(s_errStreamScratch, sizeof(s_errStreamScratch), format, args) < 0)
        s_errStreamScratch[0] = '\0';
    va_end(args);
    const size_t added = strlen(s_errStreamScratch);
    const size_t length = strlen(text);
    if (length + added + 2 >= static_cast<size_t>(capacity))
    {
        // Including `added` makes one step enough for a piece of any length: with capacity 102400,
        // length 102000 and 500 new characters the block grows to 103924 bytes. If growing fails,
        // the text collected so far stays and the new piece is lost.
        const size_t grown = static_cast<size_t>(capacity) + added + kErrStreamGrowthSlack;
        void* block = ZK_REALLOC(text, grown);
        if (block == nullptr)
            return;
        text = static_cast<char*>(block);
        capacity = static_cast<int32_t>(grown);
    }
    memcpy(text + length, s_errStreamScratch, added + 1);
}

void TextBuffer_Printf(TextBuilder* buffer, const char* format, ...)
{
    char scratch[kTextBufferScratchSize];
    va_list args;
    va_start(args, format);
    if (vsnprintf(scratch, sizeof(scratch), format, args) < 0)
        scratch[0] = '\0';
    va_end(args);
    const int n = static_cast<int>(strlen(scratch));
    if (buffer->capacity - buffer->length - 1 < n + 1)
    {
        // Growing by half may not be enough, so the second test sizes from the real need. An empty
        // buffer taking 10 characters gets 11 * 3 / 2 = 16 bytes; with length 10, another 100 do
        // not fit in 24, so the capacity becomes 111 * 3 / 2 = 166.
        int capacity = (buffer->capacity == 0 ? n + 1 : buffer->capacity) * 3 / 2;
        if (capacity < buffer->length + n + 1)
            capacity = (buffer->length + n + 1) * 3 / 2;
        auto* block = static_cast<char*>(Code_MemAlloc(static_cast<size_t>(capacity)));
        // The old block is still in place at this point, so a failed allocation leaves the buffer
        // unchanged and only the new piece is lost.
        if (block == nullptr)
            return;
        if (buffer->text != nullptr)
        {
            memcpy(block, buffer->text, static_cast<size_t>(buffer->length) + 1);
            Code_MemFree(buffer->text);
        }
        else
        {
            block[0] = '\0';
        }
        buffer->text = block;
        buffer->capacity = capacity;
    }
    memcpy(buffer->text + buffer->length, scratch, static_cast<size_t>(n) + 1);
    buffer->length += n;
}
