// The break instruction (the 0xFF family's sub-code 0): the word a
// breakpoint plants over an instruction, and the pause word the debug loop
// runs in place of an instruction where a step or a pause stops. Either way
// the replaced instruction is found again, the game pauses when it should,
// and the instruction runs from the code's own word.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMEnvInternal.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/BreakpointsInternal.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Runner/GameData.h"

namespace
{

constexpr int32_t kWordBytes = sizeof(uint32_t);

bool IsBreakInstruction(uint32_t word)
{
    return VM_OpcodeByte(word) == kVMOpSpecial && VM_Field16(word) == kVMSpecialBreak;
}

// The word the handler was entered on: the one just before the position,
// which must be a word of the running code.
uint32_t* ReplacedWord(const VMExecState* state)
{
    const int32_t at = state->position - kWordBytes;
    if (state->codeWords == nullptr || at < 0 || at > state->end - kWordBytes)
        return nullptr;
    return reinterpret_cast<uint32_t*>(state->codeWords + at);
}

// Newer game data breaks at a conditional breakpoint only when its
// condition holds (or fails to evaluate); everything else breaks. The code
// holds its own words while the condition runs, so a script it calls cannot
// meet this breakpoint again.
bool ShouldStop(const uint32_t* address)
{
    if (!GameData_IsMajorVersion2())
        return true;
    const BreakpointSlot* slot = Breakpoint_Find(address);
    if (slot == nullptr || slot->condition == nullptr || slot->conditionLength == 0)
        return true;
    return Debugger_EvaluateCondition(slot->condition, slot->conditionLength);
}

// Plants the break words again however the replaced instruction ends.
class ReinsertOnExit
{
  public:
    ReinsertOnExit() = default;
    ~ReinsertOnExit() { Breakpoints_Insert(); }
    ReinsertOnExit(const ReinsertOnExit&) = delete;
    ReinsertOnExit& operator=(const ReinsertOnExit&) = delete;
};

// Runs the instruction at the state's position through the fixed table.
uint8_t* RunReplaced(uint32_t* address, uint8_t* sp, VMExecState* state)
{
    const int32_t at = state->position;
    const uint32_t word = Breakpoints_OriginalWord(address);
    // A break word that no breakpoint put there would run this again.
    if (IsBreakInstruction(word))
    {
        VM_ReportError(state, kVMUnhandledBreakText, word);
        return sp;
    }
    state->currentInstruction = at;
    state->position = at + VM_InstructionLength(word);
    if (state->positionMap != nullptr && state->positionMap[at / kWordBytes] >= 0)
        state->handlerIndex = state->positionMap[at / kWordBytes] + 1;
    VM_SetCurrentState(state);
    sp = VM_HandlerTable[VM_HandlerIndex(word)](word, sp, state->codeWords + at + kWordBytes, state);
    VM_SetCurrentState(state);
    return sp;
}

} // namespace

uint8_t* Debug_HandleBreak(uint32_t word, uint8_t* sp, VMExecState* state)
{
    uint32_t* address = ReplacedWord(state);
    if (address == nullptr)
    {
        VM_ReportError(state, kVMUnhandledBreakText, word);
        return sp;
    }
    state->position -= kWordBytes;
    ReinsertOnExit reinsert;
    Breakpoints_Restore();
    const bool stop = ShouldStop(address);
    if (stop)
    {
        Profiler_SetPaused(true);
        if (Debugger_InterfaceExists())
            Debugger_WaitWhilePaused();
    }
    return RunReplaced(address, sp, state);
}
