// The interpreter's side of the services other subsystems call.
#include "Files/Code/VMInterfaces.h"

#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VMInternal.h"
#include "Files/Function/Function_Misc.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>

namespace
{

// Gives other subsystems plain functions over the interpreter's states, frames and code buffers. A
// script call enters through VM_PushScriptCall: arguments already on the VM stack are framed in
// place, while arguments held elsewhere are copied below the position that VM_SetCallSite
// recorded, so that position has to be set first. The try functions read or rewrite the state they
// are given. A copy from VM_TrySaveState ends in VM_TryRestoreState or VM_TryFreeSavedState, and
// that choice also settles what happens to the things popped frames handed over. The call site is
// shared by all states.
constexpr int32_t kValueBytes = static_cast<int32_t>(sizeof(RValue));
constexpr const char* kNoCallSiteText = "script call without a call site";

// Null when no site is recorded. PushCopiedCall clears the pair once it has used it, so the next
// copied call needs a fresh VM_SetCallSite.
uint8_t* g_CallSiteSp = nullptr;
uint8_t* g_CallSiteTop = nullptr;

// The end address itself counts as inside: the stack grows down from there, so it is the stack
// pointer of an empty stack.
bool InStack(const VMExecState* state, const void* at)
{
    const auto* byte = static_cast<const uint8_t*>(at);
    return state->stackBlock != nullptr && byte >= state->stackBlock && byte <= VM_StackEnd(state);
}

// Copies, with their own references, of arguments held outside the stack,
// placed below the call site; the callee returns to the site's top.
void PushCopiedCall(VMExecState* state, CScript* script, int32_t argc, const RValue* args, ZkObjectBase* locals)
{
    // Both addresses must lie in this state's present block, so a site recorded for another
    // state's stack is refused before anything is written.
    if (g_CallSiteSp == nullptr || !InStack(state, g_CallSiteSp) || !InStack(state, g_CallSiteTop))
    {
        RaiseRuntimeError("%s", kNoCallSiteText);
        return;
    }
    // VM_EnsureStack may move the block, which would leave the raw top address stale. The distance
    // from the end survives the move, so it is taken first.
    const auto topOffset = static_cast<int32_t>(VM_StackEnd(state) - g_CallSiteTop);
    uint8_t* sp = VM_EnsureStack(state, g_CallSiteSp, argc * kValueBytes);
    g_CallSiteSp = nullptr;
    g_CallSiteTop = nullptr;
    // args[0] ends up at the lowest address. With 3 arguments of 16 bytes sp drops by 48, and the
    // copies start at sp, sp + 16 and sp + 32.
    sp -= argc * kValueBytes;
    for (int32_t i = 0; i < argc; ++i)
    {
        RValue copy = RValue_MakeUndefined();
        RValue_CopyFresh(&copy, &args[i]);
        VMStack_StoreValue(sp + i * kValueBytes, copy);
    }
    // The depth from before the push shows afterwards whether a frame was really entered.
    const int32_t depth = state->depth;
    VM_PushCallFrame(script, argc, sp, state, locals);
    if (state->depth == depth)
    {
        // No frame: the copies are not wanted.
        for (int32_t i = 0; i < argc; ++i)
        {
            // The slots own the references that RValue_CopyFresh took, and with no callee to
            // release them they must be dropped here.
            RValue copy = VMStack_LoadValue(sp + i * kValueBytes);
            RValue_DropRef(&copy);
        }
        return;
    }
    VMCallFrame* frame = state->currentFrame;
    // The arguments lie directly above the frame, counted by the state's own argumentCount rather
    // than by argc. The gap from there to the site's top goes into the frame: a top 160 bytes
    // below the stack end and arguments ending 208 below it give 48.
    uint8_t* argsEnd = reinterpret_cast<uint8_t*>(frame + 1) + state->argumentCount * kValueBytes;
    frame->unused = static_cast<int32_t>((VM_StackEnd(state) - topOffset) - argsEnd);
}

// A state copy for the unwinder.
struct SavedState
{
    VMExecState state;
};

} // namespace

// Keeps raw stack addresses that are checked only when a copied call uses them, so record them
// after the last step that can move the stack.
void VM_SetCallSite(uint8_t* sp, uint8_t* top)
{
    g_CallSiteSp = sp;
    g_CallSiteTop = top;
}

uint8_t* VM_LastCallStackPointer()
{
    return g_VMLastCallStackPointer;
}

// ---- Code records --------------------------------------------------------------------------------

VMBuffer* VM_NewCodeBuffer(int32_t length, int32_t locals, int32_t argumentWord, const uint8_t* code)
{
    // Null code is accepted only with length 0, which makes a buffer without bytes.
    if (length < 0 || (code == nullptr && length > 0))
        return nullptr;
    uint8_t* bytes = const_cast<uint8_t*>(code);
    const VMServices& services = VM_Services();
    const bool inImage = code != nullptr && services.inImage != nullptr && services.inImage(code);
    // Bytes inside the image are used in place. Without an inImage service, code counts as outside
    // and is copied.
    if (code != nullptr && !inImage)
    {
        // The buffer owns bytes outside the image: it takes its own copy.
        bytes = new (std::nothrow) uint8_t[static_cast<size_t>(length > 0 ? length : 1)];
        if (bytes == nullptr)
            return nullptr;
        std::memcpy(bytes, code, static_cast<size_t>(length));
    }
    return new VMBuffer(length, locals, argumentWord, bytes);
}

void VM_DeleteCodeBuffer(VMBuffer* buffer)
{
    delete buffer;
}

int32_t VM_CodeBufferLength(const VMBuffer* buffer)
{
    return buffer != nullptr ? buffer->length : 0;
}

const uint8_t* VM_CodeBufferData(const VMBuffer* buffer)
{
    return buffer != nullptr ? buffer->code : nullptr;
}

void VM_ExecuteForCode(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args, int32_t argc)
{
    VM_Execute(code, self, other, result, nullptr, argc, args);
}

void VM_GetArguments(RValue** args, int32_t* argc)
{
    *args = VM_CurrentArguments();
    *argc = VM_CurrentArgumentCount();
}

void VM_SetArguments(RValue* args, int32_t argc)
{
    VM_SetCurrentArguments(args, argc);
}

// ---- Calls ---------------------------------------------------------------------------------------

void VM_MakeStateCurrent(VMExecState* state)
{
    VM_SetCurrentState(state);
}

void VM_PushScriptCall(VMExecState* state, CScript* script, int32_t argc, RValue* args, ZkObjectBase* locals)
{
    // A negative count is treated as no arguments.
    argc = argc > 0 ? argc : 0;
    // Arguments on this stack are not copied: their address becomes the stack pointer, so args[0]
    // must be the lowest live slot. With null args the recorded site is used, and any argc values
    // must already lie there.
    if (args == nullptr || InStack(state, args))
    {
        uint8_t* sp = args != nullptr ? reinterpret_cast<uint8_t*>(args) : g_CallSiteSp;
        if (sp == nullptr)
        {
            RaiseRuntimeError("%s", kNoCallSiteText);
            return;
        }
        VM_PushCallFrame(script, argc, sp, state, locals);
        return;
    }
    PushCopiedCall(state, script, argc, args, locals);
}

void VM_SetLocalsShared(VMExecState* state, bool shared)
{
    state->localsShared = shared ? 1 : 0;
}

void VM_SetStateSelf(VMExecState* state, CInstance* self)
{
    state->self = self;
    // The process-wide self belongs to the running state; changing another state must leave it
    // alone.
    if (state == VM_CurrentState())
        VM_SetCurrentSelf(self);
}

bool VM_IgnoreBadReferences()
{
    return g_DebugSwitches.ignoreBadReferences;
}

// ---- Function objects ------------------------------------------------------------------------------

ZkObjectBase* VM_NewCallLocals()
{
    // Without a localSlotCount service the locals start with 0 slots.
    return VM_NewLocals(Call_Services().localSlotCount != nullptr ? Call_Services().localSlotCount() : 0);
}

void VM_ExecuteFunction(CCode* code, ZkObjectBase* self, ZkObjectBase* other, RValue* result, ZkObjectBase* locals,
                        int32_t argc, RValue* args, RValue* argumentsObject)
{
    // A function whose code reads its "Arguments" object finds it in its
    // locals, as the value call of byte code leaves it.
    Locals_SetArguments(locals, argumentsObject);
    VM_Execute(code, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), result, locals, argc,
               args);
}

// ---- Error reports ---------------------------------------------------------------------------------

bool VM_GetErrorContext(ErrorVMContext* out)
{
    const VMExecState* state = VM_CurrentState();
    // False leaves the caller's context untouched.
    if (state == nullptr)
        return false;
    const VMBuffer* table = state->debugInfo;
    // A table shorter than half a value, 8 bytes, counts as absent. The division below drops an
    // incomplete pair at its end.
    const bool hasTable = table != nullptr && table->code != nullptr && table->length >= kValueBytes / 2;
    out->debugInfo = hasTable ? reinterpret_cast<const DebugInfoPair*>(table->code) : nullptr;
    out->debugInfoCount = hasTable ? table->length / static_cast<int32_t>(sizeof(DebugInfoPair)) : 0;
    out->position = state->currentInstruction;
    out->sourceText = state->sourceText;
    out->codeName = state->codeName;
    return true;
}

void VM_StopRun(VMExecState* state)
{
    if (state == nullptr)
        state = VM_CurrentState();
    if (state == nullptr)
        return;
    // Only the bookkeeping changes: no frame is popped and nothing is freed here.
    state->depth = 0;
    state->position = state->end;
}

// ---- Script arguments ------------------------------------------------------------------------------

RValue* VM_ScriptArguments(int32_t* count, int32_t* capacity)
{
    RValue* args = VM_CurrentArguments();
    // Null arguments report a count of 0, whatever count is stored. Capacity equals the count, so
    // there are no spare slots to write.
    const int32_t argc = args != nullptr ? VM_CurrentArgumentCount() : 0;
    *count = argc;
    *capacity = argc;
    return args;
}

// ---- Try blocks --------------------------------------------------------------------------------------

VMExecState* VM_TryCurrentState()
{
    return VM_CurrentState();
}

VMExecState* VM_TryPreviousState(VMExecState* state)
{
    return state->previous;
}

VMCallFrame* VM_TryCurrentFrame(VMExecState* state)
{
    return state->currentFrame;
}

uint32_t VM_TryFrameMarker(const VMCallFrame* frame)
{
    return frame->marker;
}

TryRecord** VM_TryFrameList(VMCallFrame* frame)
{
    return &frame->tryList;
}

int32_t VM_TryEnteredFrameCount(VMExecState* state)
{
    return state->depth;
}

void VM_TryPopCallFrame(VMExecState* state)
{
    // Release is off so that the callee's locals, try records and arguments outlive the pop, in
    // case a saved state is written back.
    VM_PopCallFrameEx(state, false);
}

void VM_TryResumeAt(VMExecState* state, int32_t position)
{
    VM_JumpTo(state, position);
    // VM_GetErrorContext reports this field, so an error raised right after the jump names the
    // resume point.
    state->currentInstruction = position;
}

uint8_t* VM_TryStackBase(VMExecState* state)
{
    return VM_StackEnd(state);
}

CInstance* VM_TryCurrentSelf(VMExecState* state)
{
    return state->self;
}

CInstance* VM_TryCurrentOther(VMExecState* state)
{
    return state->other;
}

void VM_TrySetSelfOther(VMExecState* state, CInstance* self, CInstance* other)
{
    state->other = other;
    // Self goes through the setter so that the process-wide self follows when this state is
    // current.
    VM_SetStateSelf(state, self);
}

int32_t VM_TryArgumentCount(VMExecState* state)
{
    return state->argumentCount;
}

RValue* VM_TryArgumentPointer(VMExecState* state)
{
    return state->arguments;
}

void* VM_TrySaveState(VMExecState* state)
{
    // Drops earlier hand-overs without freeing them, so a later restore or free concerns only
    // frames popped after this copy.
    VM_ForgetDeferred();
    auto* saved = new (std::nothrow) SavedState;
    if (saved != nullptr)
        saved->state = *state;
    return saved;
}

void VM_TryRestoreState(VMExecState* state, void* saved)
{
    // The frames popped since the copy are the state's again.
    VM_ForgetDeferred();
    // Null means VM_TrySaveState ran out of memory; the state then stays as it is.
    if (saved == nullptr)
        return;
    *state = static_cast<SavedState*>(saved)->state;
    delete static_cast<SavedState*>(saved);
    // Must follow the write-back, since it publishes the arguments and self it reads from the
    // state.
    VM_PublishArguments(state);
}

void VM_TryFreeSavedState(void* saved)
{
    // The frames stay popped, so what they owned can be freed now. This runs even when the saved
    // copy is null.
    VM_ReleaseDeferred();
    delete static_cast<SavedState*>(saved);
}
