// Runs of byte code: VM_Execute, the plain and debug execution loops, the
// process-wide current state and arguments, and the delivery of exceptions
// to the try block that took them.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VMFrameEntry.h"
#include "Files/Code/VMInternal.h"
#include "Files/Code/VMOps.h"
#include "Files/Code/VMPlainPaths.h"
#include "Files/Code/ZkObjectBase.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

constexpr int32_t kValueBytes = static_cast<int32_t>(sizeof(RValue));
constexpr int32_t kFrameBytes = static_cast<int32_t>(sizeof(VMCallFrame));
constexpr uint32_t kPauseWord = 0xFF0F0000u;
constexpr uint32_t kSpecialHandler = 31;

VMExecState* g_CurrentState = nullptr;
int32_t g_NestedRuns = 0;
bool g_PoolCleared = false;
bool g_DebugLoopForced = false;

bool UseDebugLoop()
{
    return g_DebugLoopForced || (VM_Services().debuggerServerExists != nullptr && VM_Services().debuggerServerExists());
}

// Pushes the pending exception where the catching try block resumes.
uint8_t* DeliverException(VMExecState* state)
{
    ExceptionState& exception = Exception_State();
    auto* sp = reinterpret_cast<uint8_t*>(exception.resumeStack) - kValueBytes;
    RValue value = RValue_MakeUndefined();
    RValue_CopyFresh(&value, &exception.pendingException);
    VMStack_StoreValue(sp, value);
    state->arguments = exception.resumeArguments;
    state->argumentCount = exception.resumeArgumentCount;
    VM_PublishArguments(state);
    exception.deliverPendingValue = false;
    return sp;
}

// A script exception from inside a handler: thrown into the script when a
// try block can take it, else passed on.
void ThrowIntoScript(const ZkVLSException& exception)
{
    RValue value = RValue_MakeUndefined();
    Exception_ToStruct(exception, &value);
    {
        GCRootScope keep(RValue_Kind(&value) == kRValueObject ? static_cast<ZkObjectBase*>(value.ptr) : nullptr);
        JS_ThrowValue(&value);
    }
    RValue_DropRef(&value);
}

// One instruction through the fixed table, as the debug loop runs it.
uint8_t* StepFixed(VMExecState* state, uint8_t* sp)
{
    const int32_t at = state->position;
    const uint8_t* words = state->codeWords;
    const uint32_t word = VM_ReadWord(words + at);
    state->currentInstruction = at;
    const VMServices& services = VM_Services();
    const bool step = services.debuggerStepBreaks != nullptr && services.debuggerStepBreaks(state);
    const bool pause = services.debuggerTakePause != nullptr && services.debuggerTakePause();
    VM_SetCurrentState(state);
    if (step || pause)
    {
        state->position = at + 4;
        sp = VM_HandlerTable[kSpecialHandler](kPauseWord, sp, words + at + 4, state);
    }
    else
    {
        state->position = at + VM_InstructionLength(word);
        ++state->handlerIndex;
        sp = VM_HandlerTable[VM_HandlerIndex(word)](word, sp, words + at + 4, state);
    }
    VM_SetCurrentState(state);
    return sp;
}

// Runs instructions until the end of the run's code at depth 0, or until an
// exception for an outer state leaves. Returns false in that case.
template <uint8_t* (*Step)(VMExecState*, uint8_t*)> bool RunInstructions(VMExecState* state, uint8_t*& sp)
{
    // One process-wide record: its address never changes.
    const ExceptionState& exception = Exception_State();
    for (;;)
    {
        while (state->position < state->end)
        {
            sp = Step(state, sp);
            if (exception.deliverPendingValue)
            {
                if (exception.catchingState != state)
                    return false;
                sp = DeliverException(state);
            }
        }
        if (state->depth <= 0)
            return true;
        // The end of a called script's code: the caller gets the number 0.
        sp = VM_PopCallFrame(state) - kValueBytes;
        VMStack_StoreValue(sp, RValue_MakeReal(0.0));
    }
}

// GCC and clang dispatch the plain loop through a table of label addresses
// from the end of each instruction (threaded dispatch); other compilers, and
// a build that defines ZK_VM_SWITCH_DISPATCH, take one switch at the loop's
// head.
#if !defined(ZK_VM_SWITCH_DISPATCH) && (defined(__GNUC__) || defined(__clang__))
#define ZK_VM_THREADED_DISPATCH 1
#else
#define ZK_VM_THREADED_DISPATCH 0
#endif

// A branch from `at` whose target is sound: its position and handler index;
// false leaves the report of a bad target to the handler.
inline bool BranchTarget(int32_t at, uint32_t word, int32_t end, const int32_t* positionMap, int32_t* position,
                         int32_t* index)
{
    const int32_t target = at + VM_BranchByteOffset(word);
    if (target < 0 || target > end || target % 4 != 0 || positionMap[target / 4] < 0)
        return false;
    *position = target;
    *index = positionMap[target / 4];
    return true;
}

// The plain loop. The position, handler index and stack pointer live in
// locals between instructions. Branches, "push.i", "conv.i.v" and
// "conv.v.i", the variable reads and writes of VMPlainPaths.h, the typed
// operators and comparisons on numbers, "call" of a script by constant id
// and "ret.v" of a called script (with the lean frame entry and exit of
// VMFrameEntry.h, when the frame needs nothing more) run here; every other
// instruction, and every other shape of these, runs its prepared handler
// with the locals written to the state before and read back after (a
// handler may move any of them: a branch, a call, a return, a try block
// taking an exception, a grown stack). Each inline path checks that the
// prepared handler is the one whose short form it is.
bool RunPlain(VMExecState* state, uint8_t*& stackPointer)
{
    const ExceptionState& exception = Exception_State();
    uint8_t* sp = stackPointer;
    int32_t at = 0;
    int32_t position = 0;
    int32_t index = 0;
    int32_t end = 0;
    const uint8_t* words = nullptr;
    VMOpHandler* handlers = nullptr;
    uint32_t word = 0;
    VMOpHandler handler = nullptr;
    VMFastPair pair;

#if ZK_VM_THREADED_DISPATCH
    static const void* const kLabels[32] = {
        &&push,        &&general, &&general, &&general, &&pushImmediate, &&pop,     &&general, &&conv,
        &&mul,         &&div,     &&general, &&general, &&add,           &&sub,     &&general, &&general,
        &&general,     &&general, &&general, &&general, &&general,       &&set,     &&branch,  &&branchTrue,
        &&branchFalse, &&call,    &&general, &&general, &&ret,           &&general, &&general, &&general,
    };
#define ZK_PLAIN_NEXT()                                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        if (position >= end)                                                                                           \
            goto codeEnd;                                                                                              \
        at = position;                                                                                                 \
        word = VM_ReadWord(words + at);                                                                                \
        handler = handlers[index++];                                                                                   \
        position = at + VM_InstructionLength(word);                                                                    \
        goto* kLabels[VM_HandlerIndex(word)];                                                                          \
    } while (false)
#else
#define ZK_PLAIN_NEXT() goto next
#endif

reload:
    at = state->currentInstruction;
    position = state->position;
    index = state->handlerIndex;
    end = state->end;
    words = state->codeWords;
    handlers = state->handlers;
#if ZK_VM_THREADED_DISPATCH
    ZK_PLAIN_NEXT();
#else
next:
    if (position >= end)
        goto codeEnd;
    at = position;
    word = VM_ReadWord(words + at);
    handler = handlers[index++];
    position = at + VM_InstructionLength(word);
    switch (VM_HandlerIndex(word))
    {
    case 0:
        goto push;
    case 4:
        goto pushImmediate;
    case 5:
        goto pop;
    case 7:
        goto conv;
    case 8:
        goto mul;
    case 9:
        goto div;
    case 12:
        goto add;
    case 13:
        goto sub;
    case 21:
        goto set;
    case 22:
        goto branch;
    case 23:
        goto branchTrue;
    case 24:
        goto branchFalse;
    case 25:
        goto call;
    case 28:
        goto ret;
    default:
        goto general;
    }
#endif

pushImmediate:
    if (handler != VM_OpPushImmediate || sp - sizeof(int32_t) < state->stackBlock + kVMStackMargin)
        goto general;
    sp -= sizeof(int32_t);
    VMStack_Store(sp, int32_t(VM_Field16(word)));
    ZK_PLAIN_NEXT();

push:
    if (handler != VM_OpPush || VM_OpcodeByte(word) != kVMOpPush || VM_FirstType(word) != kVMTypeVariable ||
        sp - kValueBytes < state->stackBlock + kVMStackMargin)
        goto general;
    {
        const uint32_t ref = VM_ReadWord(words + at + 4);
        const RValue* plain = VMPlain_Argument(word, ref, state->arguments, state->argumentCount);
        if (plain == nullptr)
            plain = VMPlain_Local(word, ref, state->locals);
        if (plain != nullptr)
        {
            VMPlain_ResetReadErrors();
            sp -= kValueBytes;
            VMStack_StoreValue(sp, *plain);
            ZK_PLAIN_NEXT();
        }
        plain = VMPlain_StackMember(word, ref, sp);
        if (plain != nullptr)
        {
            // The struct's slot takes the member.
            VMPlain_ResetReadErrors();
            VMStack_StoreValue(sp, *plain);
            ZK_PLAIN_NEXT();
        }
        plain = VMPlain_LocalElement(word, ref, state->locals, VMStack_Load<int32_t>(sp));
        if (plain == nullptr)
            goto general;
        VMPlain_ResetReadErrors();
        sp += sizeof(int32_t) - kValueBytes;
        VMStack_StoreValue(sp, *plain);
    }
    ZK_PLAIN_NEXT();

pop:
    if (handler == VM_OpPopToLocal)
    {
        if (!VMPlain_PopToLocal(word, VM_ReadWord(words + at + 4), state->locals, VMStack_LoadValue(sp)))
            goto general;
        ArrayIndexError_Clear();
        sp += kValueBytes;
        ZK_PLAIN_NEXT();
    }
    if (handler != VM_OpPop || VM_FirstType(word) != kVMTypeVariable || VM_SecondType(word) != kVMTypeVariable ||
        !VM_HasOperand(word) || !VMPlain_PopToStackMember(word, VM_ReadWord(words + at + 4), sp))
        goto general;
    ArrayIndexError_Clear();
    sp += 2 * kValueBytes;
    ZK_PLAIN_NEXT();

conv:
    if (handler == VM_OpWidenIntToReal)
    {
        if (sp - (kValueBytes - int32_t(sizeof(int32_t))) < state->stackBlock + kVMStackMargin)
            goto general;
        const auto value = VMStack_Load<int32_t>(sp);
        sp -= kValueBytes - int32_t(sizeof(int32_t));
        VMStack_StoreValue(sp, RValue_MakeReal(double(value)));
        ZK_PLAIN_NEXT();
    }
    // "conv.v.i" of a value holding a number.
    if (handler != DoConv || VM_Mode(word) != 0 || VM_FirstType(word) != kVMTypeVariable ||
        VM_SecondType(word) != kVMTypeInt || sp - kVMOpMaxGrowth < state->stackBlock + kVMStackMargin)
        goto general;
    {
        const RValue value = VMStack_LoadValue(sp);
        const uint32_t kind = value.kind;
        int32_t number = 0;
        if (kind == kRValueReal || kind == kRValueBool)
            number = Double_ToInt32Saturated(value.val);
        else if (kind == kRValueInt32)
            number = value.v32;
        else
            goto general;
        sp += kValueBytes - int32_t(sizeof(int32_t));
        VMStack_Store<int32_t>(sp, number);
    }
    ZK_PLAIN_NEXT();

add:
    if (handler != DoAdd || VM_Mode(word) == 1 || VM_Mode(word) == 2 ||
        sp - kVMOpMaxGrowth < state->stackBlock + kVMStackMargin)
        goto general;
    if (VMOp_TakeFastRealPair(word, sp, &pair))
    {
        sp = VMOp_WriteFastReal(pair, pair.left.real + pair.right.real);
        ZK_PLAIN_NEXT();
    }
    if (!VMOp_TakeFastIntPair(word, sp, &pair))
        goto general;
    sp = VMOp_WriteFastInt(pair, VMOp_WrapAdd32(VMOp_FastInt(pair.left), VMOp_FastInt(pair.right)));
    ZK_PLAIN_NEXT();

sub:
    if (handler != DoSub || VM_Mode(word) == 1 || sp - kVMOpMaxGrowth < state->stackBlock + kVMStackMargin)
        goto general;
    if (VMOp_TakeFastRealPair(word, sp, &pair))
    {
        sp = VMOp_WriteFastReal(pair, pair.left.real - pair.right.real);
        ZK_PLAIN_NEXT();
    }
    if (!VMOp_TakeFastIntPair(word, sp, &pair))
        goto general;
    sp = VMOp_WriteFastInt(pair, VMOp_WrapSub32(VMOp_FastInt(pair.left), VMOp_FastInt(pair.right)));
    ZK_PLAIN_NEXT();

mul:
    if (handler != DoMul || VM_Mode(word) == 1 || sp - kVMOpMaxGrowth < state->stackBlock + kVMStackMargin)
        goto general;
    if (VMOp_TakeFastRealPair(word, sp, &pair))
    {
        sp = VMOp_WriteFastReal(pair, pair.left.real * pair.right.real);
        ZK_PLAIN_NEXT();
    }
    if (!VMOp_TakeFastIntPair(word, sp, &pair))
        goto general;
    sp = VMOp_WriteFastInt(pair, VMOp_WrapMul32(VMOp_FastInt(pair.left), VMOp_FastInt(pair.right)));
    ZK_PLAIN_NEXT();

div:
    if (handler != DoDiv || VM_Mode(word) == 1 || sp - kVMOpMaxGrowth < state->stackBlock + kVMStackMargin ||
        !VMOp_TakeFastRealPair(word, sp, &pair))
        goto general;
    sp = VMOp_WriteFastReal(pair, pair.left.real / pair.right.real);
    ZK_PLAIN_NEXT();

set:
    if (handler != DoSet || VM_Mode(word) > kVMSetGreater || sp - kVMOpMaxGrowth < state->stackBlock + kVMStackMargin ||
        !VMOp_TakeFastRealPair(word, sp, &pair))
        goto general;
    {
        const double epsilon = Math_Epsilon;
        const double l = pair.left.real;
        const double r = pair.right.real;
        const double d = pair.left.isInt || pair.right.isInt ? l - r : VMOp_RealDifference(l, r, epsilon);
        sp = pair.end - sizeof(int32_t);
        VMStack_Store<int32_t>(sp, VMOp_DecideSet(VM_Mode(word), d, epsilon) ? 1 : 0);
    }
    ZK_PLAIN_NEXT();

branch:
    if (handler != VM_OpBranch || !BranchTarget(at, word, end, state->positionMap, &position, &index))
        goto general;
    ZK_PLAIN_NEXT();

branchTrue:
    if (handler != VM_OpBranchTrue)
        goto general;
    if (VMStack_Load<int32_t>(sp) == 0)
    {
        sp += sizeof(int32_t);
        ZK_PLAIN_NEXT();
    }
    goto branchTaken;

branchFalse:
    if (handler != VM_OpBranchFalse)
        goto general;
    if (VMStack_Load<int32_t>(sp) != 0)
    {
        sp += sizeof(int32_t);
        ZK_PLAIN_NEXT();
    }
    goto branchTaken;

branchTaken:
    if (!BranchTarget(at, word, end, state->positionMap, &position, &index))
        goto general;
    sp += sizeof(int32_t);
    ZK_PLAIN_NEXT();

call:
    // "call" of a script by constant id whose frame needs nothing beyond the
    // plain state (VMFrame_CanEnterLean); every other callee, and a count or
    // id the handler would report, takes the handler.
    if (handler != VM_OpCallScriptFast)
        goto general;
    {
        const int32_t argc = VM_Field16(word);
        if (argc < 0 || int64_t(argc) * kValueBytes > VM_StackEnd(state) - sp)
            goto general;
        const CScript* script = Script_Get(VMStack_Load<int32_t>(words + at + 4) - kFunctionIdScriptBase);
        CCode* code = script != nullptr ? script->code : nullptr;
        if (!VMFrame_CanEnterLean(state, code, argc, sp))
            goto general;
        state->currentInstruction = at;
        state->position = position;
        state->handlerIndex = index;
        stackPointer = sp;
        const int32_t n = argc > code->arguments ? argc : code->arguments;
        VMCallFrame* frame = VMFrame_Enter(state, code, code->scriptFlagOrStart, argc, n, sp);
        VMFrame_SetLocals(state, code, nullptr);
        ++state->depth;
        sp = reinterpret_cast<uint8_t*>(frame);
        g_VMLastCallStackPointer = sp;
    }
    goto reload;

ret:
    // "ret.v" of a called script: the value (undefined when nothing was
    // pushed since the frame) goes where the caller's call left its operands.
    if (handler != VM_OpRet || VM_FirstType(word) != kVMTypeVariable || state->depth <= 0)
        goto general;
    {
        const RValue value = sp + kValueBytes <= reinterpret_cast<uint8_t*>(state->currentFrame)
                                 ? VMStack_LoadValue(sp)
                                 : RValue_MakeUndefined();
        state->currentInstruction = at;
        state->position = position;
        state->handlerIndex = index;
        stackPointer = sp;
        sp = (VMFrame_CanLeaveLean(state) ? VMFrame_LeaveLean(state) : VM_PopCallFrame(state)) - kValueBytes;
        VMStack_StoreValue(sp, value);
    }
    goto reload;

general:
    state->currentInstruction = at;
    state->position = position;
    state->handlerIndex = index;
    stackPointer = sp;
    sp = handler(word, sp, words + at + 4, state);
    if (exception.deliverPendingValue)
    {
        if (exception.catchingState != state)
        {
            stackPointer = sp;
            return false;
        }
        sp = DeliverException(state);
    }
    goto reload;

codeEnd:
    state->currentInstruction = at;
    state->position = position;
    state->handlerIndex = index;
    stackPointer = sp;
    if (state->depth <= 0)
        return true;
    // The end of a called script's code: the caller gets the number 0.
    sp = (VMFrame_CanLeaveLean(state) ? VMFrame_LeaveLean(state) : VM_PopCallFrame(state)) - kValueBytes;
    VMStack_StoreValue(sp, RValue_MakeReal(0.0));
    goto reload;
#undef ZK_PLAIN_NEXT
}

template <bool (*Run)(VMExecState*, uint8_t*&)> bool RunLoop(VMExecState* state, uint8_t*& sp)
{
    for (;;)
    {
        try
        {
            return Run(state, sp);
        }
        catch (const ZkVLSException& exception)
        {
            // Inner runs the exception left have unlinked themselves.
            g_CurrentState = state;
            if (!VM_HasActiveHandler())
                throw;
            ThrowIntoScript(exception);
            if (!Exception_State().deliverPendingValue)
                throw;
            if (Exception_State().catchingState != state)
                return false;
            sp = DeliverException(state);
        }
    }
}

// Undoes a run however it ends: unlinks the state, restores the arguments
// and self, returns the stack block and frees the locals the run made.
class RunScope
{
  public:
    RunScope(VMExecState* state, RValue* callerArgs, int32_t argc)
        : m_state(state), m_callerArgs(callerArgs), m_argc(argc),
          m_firstArgsOffset(static_cast<int32_t>(VM_StackEnd(state) - reinterpret_cast<uint8_t*>(state->arguments))),
          m_savedArgs(g_VMArguments), m_savedCount(g_VMArgumentCount), m_savedOwner(g_ArrayOwnerToken),
          m_normalEnd(false)
    {
        ++g_NestedRuns;
    }
    ~RunScope()
    {
        VMExecState* state = m_state;
        if (!m_normalEnd)
        {
            // Frames the run still holds are left without their values.
            while (state->depth > 0 && state->currentFrame != nullptr)
                VM_PopCallFrame(state);
        }
        VM_EndProfiledFrames(state);
        // Try blocks the run's first frame still holds end with it.
        auto* first = reinterpret_cast<VMCallFrame*>(VM_StackEnd(state) - m_firstArgsOffset - kFrameBytes);
        for (TryRecord* record = first->tryList; record != nullptr;)
        {
            TryRecord* next = record->next;
            ZK_FREE(record);
            record = next;
        }
        first->tryList = nullptr;
        if (state->previous != nullptr)
            state->previous->next = nullptr;
        g_CurrentState = state->previous;
        // The first frame's slots go back to the caller however the run
        // ended: they hold the references the caller's array handed over.
        if (m_callerArgs != nullptr && m_argc > 0)
            std::memcpy(static_cast<void*>(m_callerArgs), VM_StackEnd(state) - m_firstArgsOffset,
                        sizeof(RValue) * static_cast<size_t>(m_argc));
        g_VMArguments = m_savedArgs;
        g_VMArgumentCount = m_savedCount;
        g_ArrayOwnerToken = m_savedOwner;
        Scratch_Reset();
        VM_FreeWithLists(state);
        VMStackPool_Return(state->stackBlock);
        state->stackBlock = nullptr;
        if (state->localsShared == 0 && state->locals != nullptr)
            VM_FreeLocals(state->locals);
        state->locals = nullptr;
        --g_NestedRuns;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

    void SetNormalEnd() { m_normalEnd = true; }

  private:
    VMExecState* m_state;
    RValue* m_callerArgs;
    int32_t m_argc;
    int32_t m_firstArgsOffset;
    RValue* m_savedArgs;
    int32_t m_savedCount;
    int64_t m_savedOwner;
    bool m_normalEnd;
};

// Lays out the run's first frame and its arguments at the stack's top.
uint8_t* StartStack(VMExecState* state, int32_t argc, const RValue* args, int32_t n)
{
    uint8_t* top = VM_StackEnd(state) - kVMStackTopGap;
    auto* values = reinterpret_cast<RValue*>(top - n * kValueBytes);
    if (argc > 0 && args != nullptr)
        std::memcpy(static_cast<void*>(values), args, sizeof(RValue) * static_cast<size_t>(argc));
    for (int32_t i = (args != nullptr ? argc : 0); i < n; ++i)
        values[i] = RValue_MakeUndefined();
    auto* frame = reinterpret_cast<VMCallFrame*>(reinterpret_cast<uint8_t*>(values) - kFrameBytes);
    std::memset(static_cast<void*>(frame), 0, sizeof(VMCallFrame));
    frame->marker = kVMCallFrameMarker;
    frame->argumentCount = n;
    frame->previousFrame = kVMNoPreviousFrame;
    frame->argumentOffset = static_cast<int32_t>(VM_StackEnd(state) - reinterpret_cast<uint8_t*>(values));
    state->arguments = values;
    state->argumentCount = n;
    state->currentFrame = frame;
    return reinterpret_cast<uint8_t*>(frame);
}

} // namespace

RValue* g_VMArguments = nullptr;
int32_t g_VMArgumentCount = 0;

// ---- Process-wide values -------------------------------------------------------------------------

VMExecState* VM_CurrentState()
{
    return g_CurrentState;
}

void VM_SetCurrentState(VMExecState* state)
{
    g_CurrentState = state;
}

int32_t VM_CurrentArgumentCount()
{
    return g_VMArgumentCount;
}

RValue* VM_CurrentArguments()
{
    return g_VMArguments;
}

void VM_SetCurrentArguments(RValue* args, int32_t argc)
{
    g_VMArguments = args;
    g_VMArgumentCount = argc;
}

void VM_SetDebugLoopForced(bool forced)
{
    g_DebugLoopForced = forced;
}

bool VM_DebugLoopActive()
{
    return UseDebugLoop();
}

void VM_FreeLocals(ZkObjectBase* locals)
{
    for (int32_t g = 0; g <= locals->generation; ++g)
        GCGeneration_RemoveRoot(GC_Generation(g), locals);
    GC_FreeObject(locals, false);
}

uint8_t* VM_RunLoop(VMExecState* state, uint8_t* sp)
{
    if (UseDebugLoop())
        RunLoop<RunInstructions<StepFixed>>(state, sp);
    else
        RunLoop<RunPlain>(state, sp);
    return sp;
}

// ---- VM_Execute ------------------------------------------------------------------------------------

void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, ZkObjectBase* locals, int32_t argc,
                RValue* args)
{
    if (code == nullptr || code->byteCode == nullptr || code->byteCode->code == nullptr)
        return;
    if (g_NestedRuns >= kVMMaxNestedRuns)
    {
        VM_ReportError(g_CurrentState, "%s", kVMStackOverflowText);
        return;
    }
    // A unit already found sound needs no second look.
    if (code->interpreterState[kCodeStateVerifyWord] != kCodeVerifiedSound)
        VM_CheckCode(code);
    if (!g_PoolCleared)
    {
        VMStackPool_Reset();
        g_PoolCleared = true;
    }
    const bool trace = VM_Services().traceEnabled != nullptr && VM_Services().traceEnabled();
    if (trace)
        g_pConsole->Output("script = %s\n", code->name != nullptr ? code->name : "");
    if (g_VMListing != 0)
        VM_DisassembleBuffer(code->byteCode);

    VMExecState state;
    std::memset(static_cast<void*>(&state), 0, sizeof(state));
    state.stackBlock = VMStackPool_Take();
    if (state.stackBlock == nullptr)
    {
        VM_ReportError(g_CurrentState, "%s", kVMStackOverflowText);
        return;
    }
    state.stackSize = kVMStackInitialSize;
    state.traceCalls = trace ? 1 : 0;
    state.self = self;
    state.other = other;
    argc = argc > 0 ? argc : 0;
    const int32_t n = argc > code->arguments ? argc : code->arguments;
    // Arguments past what one block holds cannot be laid out.
    if (n > kVMRunMaxArguments)
    {
        VMStackPool_Return(state.stackBlock);
        VM_ReportError(g_CurrentState, "%s", kVMStackOverflowText);
        return;
    }
    uint8_t* sp = StartStack(&state, argc, args, n);
    state.localsShared = 1;
    state.locals = locals;
    RunScope run(&state, args, argc);
    VM_PublishArguments(&state);

    state.previous = g_CurrentState;
    if (g_CurrentState != nullptr)
        g_CurrentState->next = &state;
    g_CurrentState = &state;
    if (locals == nullptr)
    {
        state.locals = VM_NewLocals(Call_Services().localSlotCount != nullptr ? Call_Services().localSlotCount() : 0);
        state.localsShared = 0;
    }
    const int32_t start = code->scriptFlagOrStart;
    if (!VM_CheckStart(&state, code, code->byteCode, start))
        return;
    // The state's own first frame has no caller buffer; EnterCode-like setup.
    state.code = code;
    state.buffer = code->byteCode;
    state.codeWords = state.buffer->code;
    state.end = state.buffer->length;
    state.debugInfo = code->lineInfo;
    state.sourceText = code->sourceText;
    state.codeName = code->name;
    state.position = start;
    state.handlers = state.buffer->handlers;
    state.positionMap = state.buffer->positions;
    state.handlerIndex = state.positionMap[start / 4];

    sp = VM_RunLoop(&state, sp);
    // The saved argument count comes back before the result is taken.
    if (result != nullptr && !Exception_State().deliverPendingValue &&
        sp + kValueBytes <= reinterpret_cast<uint8_t*>(state.currentFrame))
        *result = VMStack_LoadValue(sp);
    run.SetNormalEnd();
}
