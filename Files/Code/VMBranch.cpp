// "b", "bt" and "bf": a branch targets its own position plus four times the
// signed word offset in bits 0-22 of its word. The loop has already moved the
// position past the branch; the state's current instruction is the branch.
#include "Files/Code/VM.h"

namespace
{

int32_t BranchTarget(uint32_t word, const VMExecState* state)
{
    return state->currentInstruction + VM_BranchByteOffset(word);
}

} // namespace

ZK_VM_HANDLER(VM_OpBranch)
{
    VM_JumpTo(state, BranchTarget(word, state));
    return sp;
}

ZK_VM_HANDLER(VM_OpBranchTrue)
{
    const int32_t condition = VMStack_Load<int32_t>(sp);
    sp += sizeof(int32_t);
    if (condition != 0)
        VM_JumpTo(state, BranchTarget(word, state));
    return sp;
}

ZK_VM_HANDLER(VM_OpBranchFalse)
{
    const int32_t condition = VMStack_Load<int32_t>(sp);
    sp += sizeof(int32_t);
    if (condition == 0)
        VM_JumpTo(state, BranchTarget(word, state));
    return sp;
}
