// "b", "bt" and "bf": targets counted in words from the branch itself, and
// the condition popped by the two conditional forms.
#include "tests/Files/Code/Interpreter/VMEnvFixture.h"

#include <gtest/gtest.h>

namespace
{

using vmtest::BranchWord;
using vmtest::kEnvHandlerBase;

class VMBranchTest : public vmtest::VMEnvTest
{
};

// Each case pushes a condition if its form needs one, runs a single handler at byte c.at, and then
// checks stack depth, position and handler index.
TEST_F(VMBranchTest, TargetsAndConditions)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        int32_t offsetWords;
        int32_t at;
        bool pushCondition;
        int32_t condition;
        bool jumps;
    };
    const Case cases[] = {
        {"back three words", kVMOpB, -3, 40, false, 0, true},
        {"offset zero is itself", kVMOpB, 0, 12, false, 0, true},
        {"forward", kVMOpB, 5, 8, false, 0, true},
        {"bt on one", kVMOpBt, 2, 16, true, 1, true},
        {"bt on any non-zero", kVMOpBt, -1, 16, true, -7, true},
        {"bt on zero falls through", kVMOpBt, 2, 16, true, 0, false},
        {"bf on zero", kVMOpBf, -4, 20, true, 0, true},
        {"bf on non-zero falls through", kVMOpBf, -4, 20, true, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken before the push, so an equal depth afterwards means that a conditional branch
        // popped exactly its condition and a plain one left the stack alone.
        const int32_t depth = rig.Depth();
        if (c.pushCondition)
            rig.Push<int32_t>(c.condition);
        const VMOpHandler handler = c.opcode == kVMOpB    ? VM_OpBranch
                                    : c.opcode == kVMOpBt ? VM_OpBranchTrue
                                                          : VM_OpBranchFalse;
        RunAt(c.at, handler, BranchWord(c.opcode, c.offsetWords));
        EXPECT_EQ(rig.Depth(), depth) << "the condition is popped, nothing else";
        // Offsets are in words and positions in bytes: -3 from byte 40 gives 40 - 12 = 28, while a
        // branch not taken at 16 goes on at 20.
        const int32_t target = c.jumps ? c.at + 4 * c.offsetWords : c.at + 4;
        EXPECT_EQ(rig.state.position, target);
        // Byte 28 is word 7, so that jump expects kEnvHandlerBase + 7.
        EXPECT_EQ(rig.state.handlerIndex, c.jumps ? kEnvHandlerBase + target / 4 : -1);
    }
}

} // namespace
