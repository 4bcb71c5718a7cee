// Call frames of the interpreter: entering a byte-code script, leaving it
// through "ret", "exit" or the end of its code, and the search for a try
// block that can take an exception.
#include "Files/Base/Console.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VMFrameEntry.h"
#include "Files/Code/VMInternal.h"
#include "Files/Debug/Profiler.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <vector>

// A frame is written field by field and read back soon after (a leaf call
// returns a few instructions later). GCC's straight-line vectorising pairs
// the fields differently on the two sides, and a 16-byte read of two 8-byte
// writes cannot take the values from the store buffer: it waits for them to
// reach the cache. Frames are moved a field at a time here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

uint8_t* g_VMLastCallStackPointer = nullptr;
uint8_t* g_VMCallArgumentsTop = nullptr;
int32_t g_VMProfiledFrameCount = 0;

namespace
{

constexpr int32_t kValueBytes = static_cast<int32_t>(sizeof(RValue));
constexpr int32_t kFrameBytes = static_cast<int32_t>(sizeof(VMCallFrame));

// What a pop without release left to free.
struct DeferredRelease
{
    ZkObjectBase* locals;
    TryRecord* tryList;
    RValue* arguments;
    int32_t count;
};
std::vector<DeferredRelease> g_Deferred;

// A byte-code call entered while the profiler ran: the run and the depth its
// frame was pushed at. Its node closes when that frame is popped, by "ret",
// by an exception unwinding it or by the end of the run that holds it.
struct ProfiledFrame
{
    const VMExecState* state;
    int32_t depth;
};
std::vector<ProfiledFrame> g_ProfiledFrames;

void ProfileFrameEntry(const VMExecState* state, const CCode* code)
{
    if (!g_profilingActive.load(std::memory_order_relaxed))
        return;
    const CodeServices& services = Code_Services();
    if (services.profilerPush == nullptr || services.profilerPop == nullptr)
        return;
    services.profilerPush(code->index);
    g_ProfiledFrames.push_back(ProfiledFrame{state, state->depth});
    g_VMProfiledFrameCount = static_cast<int32_t>(g_ProfiledFrames.size());
}

void ProfileFrameExit(const VMExecState* state)
{
    if (g_ProfiledFrames.empty())
        return;
    const ProfiledFrame& top = g_ProfiledFrames.back();
    if (top.state != state || top.depth != state->depth)
        return;
    g_ProfiledFrames.pop_back();
    g_VMProfiledFrameCount = static_cast<int32_t>(g_ProfiledFrames.size());
    if (Code_Services().profilerPop != nullptr)
        Code_Services().profilerPop();
}

[[noreturn]] void StopOnCorruptFrame()
{
    std::abort();
}

void CheckMarker(const VMCallFrame* frame)
{
    if (frame == nullptr || frame->marker != kVMCallFrameMarker)
        StopOnCorruptFrame();
}

void FreeTryList(TryRecord* record)
{
    while (record != nullptr)
    {
        TryRecord* next = record->next;
        ZK_FREE(record);
        record = next;
    }
}

// The stack grows down from its end: a stack pointer or frame lies between
// the block's start and its end.
[[maybe_unused]] bool StackHolds(const VMExecState* state, const uint8_t* at)
{
    return at >= state->stackBlock && at <= VM_StackEnd(state);
}

// A script without byte code gives undefined and leaves its arguments.
uint8_t* PushUndefined(uint8_t* sp, VMExecState* state)
{
    sp = VM_EnsureStack(state, sp, kValueBytes);
    sp -= kValueBytes;
    VMStack_StoreValue(sp, RValue_MakeUndefined());
    g_VMLastCallStackPointer = sp;
    return sp;
}

} // namespace

// ---- Frames -------------------------------------------------------------------------------

uint8_t* VM_PushCallFrame(CScript* script, int32_t argc, uint8_t* sp, VMExecState* state, ZkObjectBase* locals)
{
    if (script == nullptr)
    {
        VM_ReportError(state, "call to non-existent script\n");
        return PushUndefined(sp, state);
    }
    CCode* code = script->code;
    if (code == nullptr || code->byteCode == nullptr || code->byteCode->code == nullptr)
        return PushUndefined(sp, state);
    // A unit already found sound needs no second look.
    if (code->interpreterState[kCodeStateVerifyWord] != kCodeVerifiedSound)
        VM_CheckCode(code);
    const int32_t start = code->scriptFlagOrStart;
    if (!VM_CheckStart(state, code, code->byteCode, start))
        return PushUndefined(sp, state);
    if (state->traceCalls != 0)
        g_pConsole->Output("script call = %s\n", script->name != nullptr ? script->name : "");

    argc = argc > 0 ? argc : 0;
    const int32_t n = argc > code->arguments ? argc : code->arguments;
    const int32_t room = (n - argc) * kValueBytes + static_cast<int32_t>(kVMArgumentAlignment) + kFrameBytes;
    sp = VM_EnsureStack(state, sp, room);
    ZK_ASSERT(StackHolds(state, VMFrame_ArgumentsAt(sp, argc, n) - kFrameBytes));
    VMBuffer* buffer = code->byteCode;
    if (buffer->handlers == nullptr)
        buffer->Prepare();
    VMCallFrame* frame = VMFrame_Enter(state, code, start, argc, n, sp);
    if ((code->flags & kCodeIdFlagBit) != 0 && state->self != nullptr)
        static_cast<ZkObjectBase*>(state->self)->prototype = code->GetStaticStruct();
    VMFrame_SetLocals(state, code, locals);
    ++state->depth;
    ProfileFrameEntry(state, code);
    g_VMLastCallStackPointer = reinterpret_cast<uint8_t*>(frame);
    return reinterpret_cast<uint8_t*>(frame);
}

uint8_t* VM_PopCallFrameEx(VMExecState* state, bool release)
{
    VMCallFrame* frame = state->currentFrame;
    CheckMarker(frame);
    ProfileFrameExit(state);
    --state->depth;
    if (frame->buffer == nullptr)
        return reinterpret_cast<uint8_t*>(frame + 1);

    RValue* calleeArgs = state->arguments;
    const int32_t calleeCount = state->argumentCount;
    ZkObjectBase* calleeLocals = state->localsShared == 0 ? state->locals : nullptr;
    if (state->code != nullptr && (state->code->flags & kCodeIdFlagBit) != 0 && frame->self != nullptr)
        static_cast<ZkObjectBase*>(frame->self)->prototype = frame->selfPrototype;

    uint8_t* end = VM_StackEnd(state);
    uint8_t* top = reinterpret_cast<uint8_t*>(frame + 1) + calleeCount * kValueBytes + frame->unused;
    ZK_ASSERT(StackHolds(state, reinterpret_cast<uint8_t*>(frame)) && StackHolds(state, top));
    VMFrame_RestoreCaller(state, frame);
    if (state->buffer->handlers == nullptr)
        state->buffer->Prepare();
    state->handlers = state->buffer->handlers;
    state->positionMap = state->buffer->positions;
    state->handlerIndex = state->positionMap != nullptr ? state->positionMap[state->position / 4] : 0;

    TryRecord* tries = frame->tryList;
    frame->tryList = nullptr;
    if (release)
    {
        if (calleeLocals != nullptr)
            VM_FreeLocals(calleeLocals);
        FreeTryList(tries);
        VMFrame_ReleaseArguments(calleeArgs, calleeCount);
    }
    else
    {
        g_Deferred.push_back(DeferredRelease{calleeLocals, tries, calleeArgs, calleeCount});
    }
    state->argumentCount = frame->argumentCount;
    state->arguments = reinterpret_cast<RValue*>(end - frame->argumentOffset);
    VM_PublishArguments(state);
    return top;
}

void VM_EndProfiledFrames(const VMExecState* state)
{
    while (!g_ProfiledFrames.empty() && g_ProfiledFrames.back().state == state)
    {
        g_ProfiledFrames.pop_back();
        g_VMProfiledFrameCount = static_cast<int32_t>(g_ProfiledFrames.size());
        if (Code_Services().profilerPop != nullptr)
            Code_Services().profilerPop();
    }
}

uint8_t* VM_PopCallFrame(VMExecState* state)
{
    return VM_PopCallFrameEx(state, true);
}

void VM_ReleaseDeferred()
{
    std::vector<DeferredRelease> pending;
    pending.swap(g_Deferred);
    for (const DeferredRelease& entry : pending)
    {
        if (entry.locals != nullptr)
            VM_FreeLocals(entry.locals);
        FreeTryList(entry.tryList);
        VMFrame_ReleaseArguments(entry.arguments, entry.count);
    }
}

void VM_ForgetDeferred()
{
    g_Deferred.clear();
}

// ---- "ret" and "exit" ------------------------------------------------------------------------

namespace
{

int32_t ReturnBytes(uint32_t type)
{
    switch (type)
    {
    case kVMTypeDouble:
    case kVMTypeLong:
        return 8;
    case kVMTypeVariable:
    case kVMTypeImmediate:
        return kValueBytes;
    case kVMTypeFloat:
    case kVMTypeInt:
    case kVMTypeBool:
    case kVMTypeString:
        return 4;
    default:
        return 0;
    }
}

} // namespace

ZK_VM_HANDLER(VM_OpRet)
{
    const uint32_t type = VM_FirstType(word);
    if (type == kVMTypeImmediate)
    {
        sp = VM_EnsureStack(state, sp, kValueBytes);
        sp -= kValueBytes;
        VMStack_StoreValue(sp, RValue_MakeUndefined());
    }
    if (state->depth <= 0)
    {
        state->position = state->end;
        return sp;
    }
    const int32_t bytes = ReturnBytes(type);
    uint8_t value[sizeof(RValue)];
    // Nothing pushed since the frame: the frame's own words are no value.
    if (sp + bytes <= reinterpret_cast<uint8_t*>(state->currentFrame))
        std::memcpy(value, sp, static_cast<size_t>(bytes));
    else if (bytes == kValueBytes)
        VMStack_StoreValue(value, RValue_MakeUndefined());
    else
        std::memset(value, 0, sizeof(value));
    uint8_t* top = VM_PopCallFrame(state);
    top -= bytes;
    std::memcpy(top, value, static_cast<size_t>(bytes));
    return top;
}

ZK_VM_HANDLER(VM_OpExit)
{
    if (state->depth <= 0)
    {
        state->position = state->end;
        return sp;
    }
    uint8_t* top = VM_PopCallFrame(state) - kValueBytes;
    VMStack_StoreValue(top, RValue_MakeUndefined());
    return top;
}

// ---- Jumps, starts and handlers ----------------------------------------------------------------

bool VM_CheckStart(VMExecState* state, CCode* code, VMBuffer* buffer, int32_t start)
{
    if (buffer->handlers == nullptr)
        buffer->Prepare();
    const bool valid = buffer->positions != nullptr && start >= 0 && start <= buffer->length && start % 4 == 0 &&
                       buffer->positions[start / 4] >= 0;
    if (!valid)
        VM_ReportError(state, kVMMalformedText, code->name != nullptr ? code->name : "", start);
    return valid;
}

void VM_JumpTo(VMExecState* state, int32_t target)
{
    if (target < 0 || target > state->end || target % 4 != 0 || state->positionMap[target / 4] < 0)
    {
        VM_ReportError(state, kVMMalformedText, state->codeName != nullptr ? state->codeName : "", target);
        return;
    }
    state->position = target;
    state->handlerIndex = state->positionMap[target / 4];
}

bool VM_HasActiveHandler()
{
    for (VMExecState* state = VM_CurrentState(); state != nullptr; state = state->previous)
    {
        uint8_t* end = VM_StackEnd(state);
        VMCallFrame* frame = state->currentFrame;
        for (int32_t walked = 0; frame != nullptr && walked <= state->depth; ++walked)
        {
            CheckMarker(frame);
            if (frame->tryList != nullptr)
            {
                if (frame->tryList->catchPosition != kTryNoPosition ||
                    frame->tryList->finallyPosition != kTryNoPosition)
                    return true;
                break;
            }
            frame = frame->previousFrame == kVMNoPreviousFrame
                        ? nullptr
                        : reinterpret_cast<VMCallFrame*>(end - frame->previousFrame);
        }
    }
    return false;
}
