// The message and input dialog built-ins and their registration rows.
#include "Files/Function/Function_Dialog.h"

#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Debug/InputQuery.h"
#include "Files/IO/IO_Input.h"
#include "Files/Run/Frame.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Support.h"
#include "Platform/MemoryManager.h"

namespace
{

// Argument positions.
constexpr int kArgValue = 0;
// The positions repeat from 0 because each pair belongs to a different built-in: prompt and
// default for the text dialogs, user and password for the login, text and abort flag for
// show_error.
constexpr int kArgPrompt = 0;
constexpr int kArgDefault = 1;
constexpr int kArgUser = 0;
constexpr int kArgPassword = 1;
constexpr int kArgErrorText = 0;
constexpr int kArgErrorAbort = 1;

// The header's first byte of a game built for the debugger.
constexpr uint8_t kDebugBuildByte = 0;

// A shown text: the value's text form with the legacy '#' new lines.
std::string ShownText(const RValue* value)
{
    // The buffer starts as null with no capacity and is handed over by address, so RValue_ToText
    // can supply one. Whatever comes back is owned here until the ZK_FREE below.
    int position = 0;
    int capacity = 0;
    char* text = nullptr;
    RValue_ToText(&position, &text, &capacity, value);
    std::string shown;
    if (text != nullptr)
    {
        // The conversion works in place, so it has to come before the copy into `shown`; otherwise
        // the caller would get the text with its '#' marks.
        String_ConvertLegacyNewlines(text);
        shown = text;
    }
    // `shown` holds its own characters by now, so the buffer can go. A null buffer gives the
    // caller an empty string.
    ZK_FREE(text);
    return shown;
}

// The debugger's notice before a modal message or question, and after a
// suppressed show_error.
void NoteToDebugger(const char* text)
{
    // The notice goes out only when all four conditions hold; the hook is a plain function pointer
    // and must be tested for null before the call.
    const FrameServices& frame = Frame_Services();
    if (InputQuery_DebuggerConnected() && GameData_IsMajorVersion2() && GameHeader_DebugByte() == kDebugBuildByte &&
        frame.debuggerMessage != nullptr)
        frame.debuggerMessage(kDialogDebuggerMessageKind, text);
}

// Hands a request's id to the script as a real. The async built-ins return this id at once and not
// the player's answer.
void ReturnId(RValue& result, int32_t id)
{
    result = RValue_MakeReal(id);
}

// Serves both get_string_async and get_integer_async. The request has the same text kind for both,
// so nothing in it says whether a number is wanted.
void TextDialogAsync(RValue& result, int argc, RValue* args)
{
    const BuiltinArgs<2> given(argc, args);
    const char* prompt = ZkGS(given, kArgPrompt);
    // The default may be a value of another kind, such as a number, so it is turned into text
    // first. Its '#' marks become new lines, while the prompt is passed on as it was read.
    const std::string defaultText = ShownText(&given.values[kArgDefault]);
    ReturnId(result, InputQuery_Request(kDialogKindText, InputQuery_Title(), prompt, defaultText.c_str()));
}

// Asks and waits, then returns the typed text. The callers differ only in what they make of it:
// F_GetString keeps the text, F_GetInteger turns it into a number.
std::string TextDialogModal(int argc, RValue* args)
{
    const BuiltinArgs<2> given(argc, args);
    const char* prompt = ZkGS(given, kArgPrompt);
    const std::string defaultText = ShownText(&given.values[kArgDefault]);
    std::string answer = InputQuery_AskString(prompt, defaultText.c_str());
    // Has to follow the dialog: clearing earlier would leave in place any input that arrived while
    // it was open.
    IO_Clear();
    return answer;
}

// Keep the order of the rows, since compiled game code calls built-ins by position. The last
// column is the argument count.
constexpr BuiltinRow kMessageRows[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
};

constexpr BuiltinRow kInputRows[] = {
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetIntegerAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
};

} // namespace

// Must run before the first async message, question or text request, because those read the title
// back through InputQuery_Title.
void Dialog_CopyTitle()
{
    InputQuery_SetTitle(GameHeader_DisplayName());
}

void Dialog_RegisterMessageBuiltins()
{
    Builtin_RegisterRows(kMessageRows);
}

void Dialog_RegisterInputBuiltins()
{
    Builtin_RegisterRows(kInputRows);
}

// ---- Messages and questions --------------------------------------------------------------------

void F_ShowMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const std::string text = ShownText(&given.values[kArgValue]);
    // Sent before the dialog opens, because the next call does not return until the player has
    // closed it.
    NoteToDebugger(kDialogDebuggerModalText);
    InputQuery_ShowMessage(text.c_str());
    IO_Clear();
}

// Blocks until the question is answered. The answer is kept in a local so that the input can be
// cleared before the result is written.
void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const std::string text = ShownText(&given.values[kArgValue]);
    NoteToDebugger(kDialogDebuggerModalText);
    const int32_t answer = InputQuery_AskQuestion(text.c_str());
    IO_Clear();
    result = RValue_MakeReal(answer);
}

void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const std::string text = ShownText(&given.values[kArgValue]);
    // A message has no default text, so the last slot is null. The call returns with the id while
    // the message may still be open.
    ReturnId(result, InputQuery_Request(kDialogKindMessage, InputQuery_Title(), text.c_str(), nullptr));
    IO_Clear();
}

void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    const std::string text = ShownText(&given.values[kArgValue]);
    ReturnId(result, InputQuery_Request(kDialogKindQuestion, InputQuery_Title(), text.c_str(), nullptr));
    // The message and question requests clear the input right after being queued; the text and
    // login requests do not.
    IO_Clear();
}

void F_ShowError(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> given(argc, args);
    // Read with ZkGS and not ShownText, so '#' marks stay as they are in an error text.
    const std::string text = ZkGS(given, kArgErrorText);
    (void)ZkGB(given, kArgErrorAbort);
    // The text is the message itself, never a format.
    RaiseRuntimeError("%s", text.c_str());
    // Only a suppressed error comes back here.
    NoteToDebugger(kDialogDebuggerErrorText);
}

// Only prints a notice to the console and clears the input; the result is left untouched.
void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_pConsole->Output("%s", kShowInfoUnsupportedText);
    IO_Clear();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_pConsole->Output("%s", kLoadInfoUnsupportedText);
    // The script gets 0 whatever file it named, as the arguments are not read.
    result = RValue_MakeReal(0.0);
}

// ---- Text, numbers and the login ---------------------------------------------------------------

void F_GetString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string answer = TextDialogModal(argc, args);
    RValue_SetString(&result, answer.c_str());
}

void F_GetInteger(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string answer = TextDialogModal(argc, args);
    // The number is taken from the typed text only after the dialog has closed. The dialog itself
    // is the same as for get_string and does not limit what can be typed.
    result = RValue_MakeReal(InputQuery_TextValue(answer.c_str()));
}

void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextDialogAsync(result, argc, args);
}

void F_GetIntegerAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextDialogAsync(result, argc, args);
}

// The login has no slots of its own: the user name travels where other requests put the title, and
// the password where they put the prompt. Neither has its '#' marks converted.
void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> given(argc, args);
    const char* user = ZkGS(given, kArgUser);
    const char* password = ZkGS(given, kArgPassword);
    ReturnId(result, InputQuery_Request(kDialogKindLogin, user, password, nullptr));
}
