// The interpreter's "call" instructions: the general handler (an id operand,
// or a function value on the stack) and the prepared handlers for a built-in
// or a script by constant id. A function value that names a script gets its
// frame from the frame code, below the call site this handler names.
//
// Arguments lie on the stack as 16-byte values, the first on top. The stack
// keeps them only 4-byte aligned; built-ins, extensions and Calls.cpp take an
// RValue array, so a misaligned block is moved to a 16-byte boundary below
// it first and the result is put back where the deepest argument was.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"

#include <cstring>

namespace
{
constexpr const char* kCallTypeErrorText = "DoCall :: Execution Engine type error";
constexpr int32_t kSlotBytes = 16;
constexpr uintptr_t kValueAlignMask = 15;

uint8_t* StackEnd(const VMExecState* state)
{
    return state->stackBlock + state->stackSize;
}

// The call site of a value call, named for the frame push and cleared
// however the call ends.
class CallSiteScope
{
  public:
    CallSiteScope(uint8_t* sp, uint8_t* top) { VM_SetCallSite(sp, top); }
    ~CallSiteScope() { VM_SetCallSite(nullptr, nullptr); }
    CallSiteScope(const CallSiteScope&) = delete;
    CallSiteScope& operator=(const CallSiteScope&) = delete;
};

// Whether `argc` arguments and `extra` more 16-byte values lie between `sp`
// and the stack's end; a count the code cannot have pushed is malformed
// byte code.
bool SlotsFit(VMExecState* state, const uint8_t* sp, int32_t argc, int32_t extra = 0)
{
    if (argc >= 0 && (static_cast<int64_t>(argc) + extra) * kSlotBytes <= StackEnd(state) - sp)
        return true;
    VM_ReportError(state, kVMMalformedText, state->codeName != nullptr ? state->codeName : "<unknown>",
                   state->currentInstruction);
    return false;
}

// The newest try record of the running frame, or null.
TryRecord* TryHead(const VMExecState* state)
{
    return state->currentFrame != nullptr ? state->currentFrame->tryList : nullptr;
}

// Releases an argument as the general call does: strings, arrays and structs.
void ReleaseArgument(RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == kRValueString || kind == kRValueArray || kind == kRValueObject)
        RValue_DropRef(value);
}

// Runs a native call on the `argc` arguments at `sp`. `call` takes them as a
// 16-byte aligned array and returns the stack top as VM_CallBuiltinOnStack
// does (the result in the deepest argument's slot, or pushed).
template <typename Call> uint8_t* CallNative(VMExecState* state, uint8_t* sp, int32_t argc, const Call& call)
{
    if ((reinterpret_cast<uintptr_t>(sp) & kValueAlignMask) == 0)
        return reinterpret_cast<uint8_t*>(call(reinterpret_cast<RValue*>(sp)));
    // Room for the shift and for a result pushed below an empty list.
    sp = VM_EnsureStack(state, sp, 2 * kSlotBytes);
    const auto shift = static_cast<int32_t>(reinterpret_cast<uintptr_t>(sp) & kValueAlignMask);
    uint8_t* moved = sp - shift;
    std::memmove(moved, sp, static_cast<size_t>(argc) * kSlotBytes);
    const TryRecord* tryHead = TryHead(state);
    call(reinterpret_cast<RValue*>(moved));
    if (Exception_State().deliverPendingValue)
        return sp;
    // A try block entered by the call took its stack top from the address
    // of the arguments: it resumes where they lay on the stack.
    if (TryRecord* entered = TryHead(state); entered != nullptr && entered != tryHead)
        entered->stackOffset += shift;
    const int32_t resultOffset = (argc > 0 ? argc - 1 : -1) * kSlotBytes;
    std::memmove(sp + resultOffset, moved + resultOffset, kSlotBytes);
    return sp + resultOffset;
}

uint8_t* CallBuiltin(VMExecState* state, uint8_t* sp, int32_t id, int32_t argc, bool fastPath)
{
    return CallNative(state, sp, argc,
                      [&](RValue* args)
                      { return VM_CallBuiltinOnStack(state, id, argc, args, state->self, state->other, fastPath); });
}

// Built-in and extension ids run as VM_CallById runs them; a script id's
// script (read as VM_CallById reads it) gets its frame below the call site,
// and one that names no script is reported there.
uint8_t* CallById(VMExecState* state, uint8_t* sp, int32_t id, int32_t argc)
{
    if (VM_CallIdIsNative(id))
        return CallNative(state, sp, argc,
                          [&](RValue* args) { return VM_CallById(state, id, argc, args, state->self, state->other); });
    CScript* script = VM_TakeCallScript(id, &sp, &argc);
    return VM_PushCallFrame(script, argc, sp, state, nullptr);
}

// "call" with a function value: the callee on top, the self value below it,
// then the arguments.
uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExecState* state)
{
    const int32_t argc = VM_Field16(word);
    if (!SlotsFit(state, sp, argc, 2))
        return sp;
    RValue callee = VMStack_LoadValue(sp);
    RValue selfValue = VMStack_LoadValue(sp + kSlotBytes);
    uint8_t* end = StackEnd(state);
    uint8_t* top = sp + (argc + 2) * kSlotBytes;
    const auto topOffset = static_cast<int32_t>(end - top);
    // The callee's and self's slots leave room to align the arguments.
    auto* args = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(sp + 2 * kSlotBytes) & ~kValueAlignMask);
    std::memmove(args, sp + 2 * kSlotBytes, static_cast<size_t>(argc) * kSlotBytes);
    const auto argsOffset = static_cast<int32_t>(end - args);

    RValue result = RValue_MakeUndefined();
    const int32_t depth = state->depth;
    int32_t outcome = kValueCallSkipped;
    {
        CallSiteScope site(sp, top);
        outcome = VM_CallFunctionValue(state, &callee, &selfValue, state->self, state->other, argc,
                                       reinterpret_cast<RValue*>(args), &result);
    }
    RValue_DropRef(&callee);
    RValue_DropRef(&selfValue);
    const bool entered = outcome == kValueCallFramePushed && state->depth > depth;
    if (!entered && Exception_State().deliverPendingValue)
    {
        RValue_DropRef(&result);
        return sp;
    }
    // The frame holds copies of the arguments; a native call is done with
    // them. The stack may have moved while the frame was pushed.
    end = StackEnd(state);
    auto* own = reinterpret_cast<RValue*>(end - argsOffset);
    for (int32_t i = 0; i < argc; ++i)
        ReleaseArgument(&own[i]);
    if (entered)
        return VM_LastCallStackPointer();
    // A native handler's result, or undefined when nothing ran.
    uint8_t* slot = end - topOffset - kSlotBytes;
    VMStack_StoreValue(slot, result);
    return slot;
}

int32_t OperandId(const uint8_t* operand)
{
    return VMStack_Load<int32_t>(operand);
}
} // namespace

ZK_VM_HANDLER(VM_OpCall)
{
    if (!VM_HasOperand(word))
        return CallValue(word, sp, state);
    const uint32_t type = VM_FirstType(word);
    if (type != kVMTypeInt && type != kVMTypeVariable)
    {
        VM_ReportError(state, "%s", kCallTypeErrorText);
        return sp;
    }
    const int32_t argc = VM_Field16(word);
    if (!SlotsFit(state, sp, argc))
        return sp;
    return CallById(state, sp, OperandId(operand), argc);
}

ZK_VM_HANDLER(VM_OpCallBuiltinFast)
{
    const int32_t argc = VM_Field16(word);
    if (!SlotsFit(state, sp, argc))
        return sp;
    return CallBuiltin(state, sp, OperandId(operand), argc, true);
}

ZK_VM_HANDLER(VM_OpCallScriptFast)
{
    const int32_t argc = VM_Field16(word);
    if (!SlotsFit(state, sp, argc))
        return sp;
    return VM_PushCallFrame(Script_Get(OperandId(operand) - kFunctionIdScriptBase), argc, sp, state, nullptr);
}
