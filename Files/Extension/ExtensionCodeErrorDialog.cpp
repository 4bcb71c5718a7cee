// The code-error dialog run for the runtime-error display. Its answer is kept
// in the second word of a two-word block whose address extensions receive
// through the runner interface. Without the ignore flag the result is 1
// (abort) whatever the dialog says. Where no dialog can be shown nobody can
// choose "Ignore", so the result is 1 as well: an error is never ignored
// unseen.
#include "Files/Code/RuntimeError.h"
#include "Files/Extension/Extension.h"
#include "Files/Extension/RunnerInterface.h"
#include "Linux/X11Dialog.h"

namespace
{

constexpr int32_t kAnswerAbort = 1;

void StoreAnswer(int result)
{
    Extension_CodeErrorBlock()[kCodeErrorAnswerWord] = result;
}

} // namespace

int32_t CodeErrorDialog_Run(const CodeErrorRequest& request)
{
    if (!X11Dialog_IsEnabled())
        return kAnswerAbort;
    X11Dialog_ShowCodeError(request.text != nullptr ? request.text : "", StoreAnswer, request.ignoreAllowed);
    return request.ignoreAllowed ? Extension_CodeErrorBlock()[kCodeErrorAnswerWord] : kAnswerAbort;
}

int CodeErrorDialog_RunForErrors(const CodeErrorDialogRequest* request)
{
    if (request == nullptr)
        return kAnswerAbort;
    return CodeErrorDialog_Run(CodeErrorRequest{request->text, request->offerIgnore});
}
