// The message and input dialogs behind the dialog built-ins: the modal shows,
// the asynchronous requests and their queue.
//
// An asynchronous dialog is a request of the asynchronous request list. The
// requests wait in a queue, newest first; only the oldest is on screen. When
// its dialog closes, the close routine stores the answer in the request and
// completes it; the next asynchronous pass builds the answer's map, raises
// Other event 63 with it and shows the next waiting request.
//
// A modal dialog takes the one dialog window from a showing asynchronous one;
// once the modal one has closed, the oldest waiting request is shown again.
//
// Main thread only (the request list itself is shared under "HttpMutex").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/IO/Async.h"

enum DialogKind : int32_t
{
    kDialogKindText = 0, // a line of text (string or number)
    kDialogKindQuestion = 1,
    kDialogKindMessage = 2,
    kDialogKindLogin = 3,
};

// The text field's buffer: defaults longer than kDialogEditBufferSize - 1
// bytes are cut.
constexpr size_t kDialogEditBufferSize = 8194;
// The login's defaults are cut to this many bytes; the password field's
// buffer holds that and the terminator, and never less than the dialog's
// field size.
constexpr size_t kDialogLoginDefaultLimit = 1024;
constexpr size_t kDialogPasswordBufferSize = kDialogLoginDefaultLimit + 1;

// Button values the dialog window hands the close routines.
constexpr int kDialogAnswerYes = 1;
constexpr int kDialogAnswerNo = 0;

// The message a message dialog's request completes with.
constexpr const char* kDialogMessageResult = "OK";
// The debugger notices of a modal dialog and of show_error.
constexpr int32_t kDialogDebuggerMessageKind = 1;
constexpr const char* kDialogDebuggerModalText = "Show modal dialog";
constexpr const char* kDialogDebuggerErrorText = "Show error";

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT
{
    // Links the request into the request list with the next request id and
    // keeps copies of the texts. `defaultText` is only kept for text dialogs.
    DIALOG_REQ_CONTEXT(DialogKind kind, const char* first, const char* second, const char* defaultText);
    // Leaves the pending queue when still on it.
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* m_pNextPending;
    std::string m_first;  // the title, or the login's default user name
    std::string m_second; // the prompt or message, or the login's default password
    std::string m_default;
    DialogKind m_kind;

    // The answer, stored by the close routine.
    std::string m_result;   // the field's text, "1" for YES, the user name
    std::string m_password; // login only
    int32_t m_answerStatus;
};

// The title of every dialog but show_message's: set once from the game's
// display name when the interaction family registers.
void InputQuery_SetTitle(const char* title);
const char* InputQuery_Title();

// Asynchronous request: queues a dialog of `kind` and shows it at once when
// nothing else waits. Returns the request id. `first` is the title (the
// default user name for the login), `second` the prompt or message (the
// default password for the login), `defaultText` the text field's default.
int32_t InputQuery_Request(DialogKind kind, const char* first, const char* second, const char* defaultText);

// Modal shows. Each returns once the dialog has closed (or at once without a
// dialog window or before the game runs).
// The answer of a question: 1 YES, 0 NO or no answer.
int32_t InputQuery_AskQuestion(const char* text);
// The field's text when the dialog closes, starting from `defaultText`;
// Cancel keeps what the field held.
std::string InputQuery_AskString(const char* prompt, const char* defaultText);
// A message box through the console's ShowMessage.
void InputQuery_ShowMessage(const char* text);

// The request a value's text converts to: the C locale's decimal
// conversion of its leading number, 0 when it starts with none.
double InputQuery_TextValue(const char* text);

// The queue, for inspection: the number of waiting requests (the one on
// screen included) and the id of the request on screen (-1 before any).
int32_t InputQuery_PendingCount();
int32_t InputQuery_CurrentId();

// What the dialogs use of the remote debugger. A null member is skipped.
struct InputQueryServices
{
    bool (*debuggerConnected)();
    // Keeps the debugger served while the main thread waits in a modal
    // dialog.
    void (*debuggerStartThread)();
    void (*debuggerStopThread)();
};
void InputQuery_SetServices(const InputQueryServices* services);
const InputQueryServices& InputQuery_Services();
// Whether a remote debugger is connected (false while nothing tells).
bool InputQuery_DebuggerConnected();
