// The code-error dialog where no dialog can be shown: nobody can choose
// "Ignore", so the answer is always abort, whatever an earlier dialog left in
// the interface's answer block.
#include <gtest/gtest.h>

#include "Files/Code/RuntimeError.h"
#include "Files/Extension/Extension.h"
#include "Files/Extension/RunnerInterface.h"
#include "Linux/X11Dialog.h"

namespace
{

TEST(ExtensionCodeErrorDialog, WithoutADialogAnErrorIsNeverIgnoredUnseen)
{
    ASSERT_FALSE(X11Dialog_IsEnabled());
    int32_t* block = Extension_CodeErrorBlock();
    block[kCodeErrorAnswerWord] = 0; // an earlier dialog's "Ignore"
    EXPECT_EQ(CodeErrorDialog_Run(CodeErrorRequest{"boom", true}), 1);
    EXPECT_EQ(CodeErrorDialog_Run(CodeErrorRequest{"boom", false}), 1);
    EXPECT_EQ(CodeErrorDialog_Run(CodeErrorRequest{nullptr, true}), 1);
    const CodeErrorDialogRequest request{"boom", true};
    EXPECT_EQ(CodeErrorDialog_RunForErrors(&request), 1);
    EXPECT_EQ(CodeErrorDialog_RunForErrors(nullptr), 1);
    EXPECT_EQ(block[kCodeErrorAnswerWord], 0) << "no dialog, no answer";
}

} // namespace
