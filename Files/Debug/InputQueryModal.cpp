// The modal dialogs: each waits for its answer, keeps a connected debugger
// served meanwhile, and hands the window back to a waiting asynchronous
// dialog afterwards.
#include "Files/Debug/InputQuery.h"

#include "Files/Base/Console.h"
#include "Files/Debug/InputQueryInternal.h"
#include "Linux/X11Dialog.h"

namespace
{

// The button that closed the last modal dialog. Reset before every show, so
// a show that ends without an answer gives 0.
int s_answer = 0;

void StoreModalAnswer(int button)
{
    s_answer = button;
}

template <typename ShowFn> void RunModal(ShowFn show)
{
    s_answer = kDialogAnswerNo;
    const InputQueryServices& services = InputQuery_Services();
    const bool debugger = InputQuery_DebuggerConnected();
    if (debugger && services.debuggerStartThread != nullptr)
        services.debuggerStartThread();
    show();
    if (debugger && services.debuggerStopThread != nullptr)
        services.debuggerStopThread();
    InputQuery_ShowOldestAgain();
}

} // namespace

int32_t InputQuery_AskQuestion(const char* text)
{
    RunModal([text] { X11Dialog_ShowQuestion(InputQuery_Title(), text, StoreModalAnswer, true); });
    return s_answer;
}

std::string InputQuery_AskString(const char* prompt, const char* defaultText)
{
    InputQuery_CopyToEditBuffer(defaultText);
    RunModal([prompt]
             { X11Dialog_GetString(InputQuery_Title(), prompt, InputQuery_EditBuffer(), StoreModalAnswer, true); });
    return InputQuery_EditBuffer();
}

void InputQuery_ShowMessage(const char* text)
{
    RunModal([text] { ShowMessage(text); });
}
