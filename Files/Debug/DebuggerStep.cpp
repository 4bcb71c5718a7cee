// Stepping: where a step began (the code unit's source text, its line and
// the call depth) and the debug loop's question, at each instruction,
// whether the step ends there.
#include "Files/Debug/Debugger.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/VM.h"
#include "Files/Debug/DebuggerInternal.h"

#include <atomic>

namespace
{
constexpr int32_t kNoLine = -1;

// The step's start. Written before the kind is stored; the debug loop reads
// them only after it has read a kind of 0 or more.
const char* s_stepCode = nullptr;
int32_t s_stepLine = kNoLine;
int32_t s_stepDepth = 0;
std::atomic<int32_t> s_stepKind{kDebuggerStepNone};
std::atomic<bool> s_breakRequest{false};

// The source line of the state's current instruction, or -1.
int32_t CurrentLine(const VMExecState* state)
{
    const VMBuffer* table = state->debugInfo;
    if (table == nullptr || table->code == nullptr || table->length < static_cast<int32_t>(sizeof(DebugInfoPair)))
        return kNoLine;
    const auto* pairs = reinterpret_cast<const DebugInfoPair*>(table->code);
    const int32_t count = table->length / static_cast<int32_t>(sizeof(DebugInfoPair));
    const DebugInfoPair* entry = DebugInfo_FindEntry(pairs, count, state->currentInstruction);
    return SourceMap_GetLine(entry, state->sourceText, nullptr);
}

// Each state of the chain counts its depth plus one.
int32_t CallDepth(const VMExecState* state)
{
    int32_t depth = 0;
    for (; state != nullptr; state = state->previous)
        depth += state->depth + 1;
    return depth;
}

// Whether a step of `kind` ends at an instruction of (code, line) at `depth`
// whose (code, line) differs from the start's.
bool StepEndsAt(int32_t kind, const char* code, int32_t depth)
{
    switch (kind)
    {
    case kDebuggerStepInto:
        return true;
    case kDebuggerStepOver:
        return depth <= s_stepDepth;
    case kDebuggerStepOut:
        return code != s_stepCode && depth <= s_stepDepth;
    default:
        return false;
    }
}
} // namespace

void Debugger_ForgetStepStart()
{
    s_stepLine = kNoLine;
    s_stepCode = nullptr;
}

void Debugger_Step(int32_t kind)
{
    const VMExecState* state = VM_CurrentState();
    const char* code = state != nullptr ? state->sourceText : nullptr;
    const int32_t line = state != nullptr ? CurrentLine(state) : kNoLine;
    const int32_t depth = CallDepth(state);
    Debugger_SetPausedState(false);
    s_stepCode = code;
    s_stepLine = line;
    s_stepDepth = depth;
    s_stepKind.store(kind);
}

int32_t Debugger_StepKind()
{
    return s_stepKind.load();
}

void Debugger_SetStepKind(int32_t kind)
{
    s_stepKind.store(kind);
}

// A step ends (its kind goes back to none) at the first instruction of a
// code unit with source text whose (source text, line) is not the start's
// and that the kind accepts.
bool Debugger_StepBreaks(VMExecState* state)
{
    const int32_t kind = s_stepKind.load();
    if (kind < 0 || state == nullptr || state->sourceText == nullptr)
        return false;
    const char* code = state->sourceText;
    const int32_t line = CurrentLine(state);
    if (code == s_stepCode && line == s_stepLine)
        return false;
    if (!StepEndsAt(kind, code, CallDepth(state)))
        return false;
    s_stepKind.store(kDebuggerStepNone);
    return true;
}

bool Debugger_TakeBreakRequest()
{
    return s_breakRequest.exchange(false);
}

void Debugger_ClearBreakRequest()
{
    s_breakRequest.store(false);
}
