// Entering and leaving a byte-code script's frame, shared by the frame code
// (VMFrames.cpp) and the plain loop, which enters and leaves the commonest
// frames itself. VMFrame_CanEnterLean and VMFrame_CanLeaveLean name the
// shapes the plain loop takes on: a verified and prepared unit with a sound
// start, no trace, no profiler, no static struct to switch, room on the stack
// without growing it, and on the way out no try block and no profiled frame.
// Every other shape goes through VM_PushCallFrame and VM_PopCallFrameEx.
#pragma once

#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/Instance.h"
#include "Files/Code/VMInternal.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/Profiler.h"

constexpr uintptr_t kVMArgumentAlignment = 16;

// Calls entered while the profiler ran whose frames are still held.
extern int32_t g_VMProfiledFrameCount;

// Writes the caller's state into the frame below a callee's arguments; `pad`
// is the gap the arguments' alignment left above them.
inline void VMFrame_Write(VMCallFrame* frame, const VMExecState* state, int32_t pad)
{
    uint8_t* end = VM_StackEnd(state);
    frame->marker = kVMCallFrameMarker;
    frame->position = state->position;
    frame->frameExtra = state->frameExtra;
    frame->argumentCount = state->argumentCount;
    frame->previousFrame = state->currentFrame != nullptr
                               ? static_cast<int32_t>(end - reinterpret_cast<uint8_t*>(state->currentFrame))
                               : kVMNoPreviousFrame;
    frame->localsShared = state->localsShared;
    frame->argumentOffset = static_cast<int32_t>(end - reinterpret_cast<uint8_t*>(state->arguments));
    frame->self = state->self;
    frame->other = state->other;
    frame->code = state->code;
    frame->buffer = state->buffer;
    frame->debugInfo = state->debugInfo;
    frame->sourceText = state->sourceText;
    frame->codeName = state->codeName;
    frame->tryList = nullptr;
    frame->locals = state->locals;
    frame->unused = pad;
    frame->selfPrototype = state->self != nullptr ? static_cast<ZkObjectBase*>(state->self)->prototype : nullptr;
}

// Where the callee's `n` arguments start when the `argc` at `sp` move down to
// 16-byte alignment; its frame lies just below.
inline uint8_t* VMFrame_ArgumentsAt(uint8_t* sp, int32_t argc, int32_t n)
{
    constexpr int32_t valueBytes = static_cast<int32_t>(sizeof(RValue));
    uint8_t* top = sp + argc * valueBytes;
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(top - n * valueBytes) & ~(kVMArgumentAlignment - 1));
}

// Moves the `argc` arguments at `sp` down to 16-byte alignment with room for
// `n`, fills the missing ones with undefined, writes the frame below them
// and makes the callee's code, arguments and start the state's. The buffer is
// prepared. Returns the frame.
inline VMCallFrame* VMFrame_Enter(VMExecState* state, CCode* code, int32_t start, int32_t argc, int32_t n, uint8_t* sp)
{
    constexpr int32_t valueBytes = static_cast<int32_t>(sizeof(RValue));
    uint8_t* top = sp + argc * valueBytes;
    uint8_t* args = VMFrame_ArgumentsAt(sp, argc, n);
    auto* values = reinterpret_cast<RValue*>(args);
    // The arguments move down (or stay): a copy from the first one on never
    // overwrites one not yet copied.
    for (int32_t i = 0; args != sp && i < argc; ++i)
        values[i] = VMStack_LoadValue(sp + i * valueBytes);
    for (int32_t i = argc; i < n; ++i)
        values[i] = RValue_MakeUndefined();
    const auto pad = static_cast<int32_t>(top - (args + n * valueBytes));
    auto* frame = reinterpret_cast<VMCallFrame*>(args - sizeof(VMCallFrame));
    VMFrame_Write(frame, state, pad);

    VMBuffer* buffer = code->byteCode;
    state->code = code;
    state->buffer = buffer;
    state->codeWords = buffer->code;
    state->end = buffer->length;
    state->debugInfo = code->lineInfo;
    state->sourceText = code->sourceText;
    state->codeName = code->name;
    state->position = start;
    state->frameExtra = 0;
    state->handlers = buffer->handlers;
    state->positionMap = buffer->positions;
    state->handlerIndex = state->positionMap != nullptr ? state->positionMap[start / 4] : 0;
    state->arguments = values;
    state->argumentCount = n;
    state->currentFrame = frame;
    VM_PublishArguments(state);
    return frame;
}

// The callee's locals: none for a unit without them, the given struct, or a
// new one the frame owns.
inline void VMFrame_SetLocals(VMExecState* state, const CCode* code, ZkObjectBase* locals)
{
    if ((code->flags & kCallCodeFlagNoLocals) != 0)
    {
        state->locals = nullptr;
        state->localsShared = 1;
    }
    else if (locals != nullptr)
    {
        state->locals = locals;
        state->localsShared = 1;
    }
    else
    {
        state->locals = VM_NewLocals(code->locals);
        state->localsShared = 0;
    }
}

// Whether `code` can be entered by a "call" of `argc` arguments at `sp`
// without anything VM_PushCallFrame does beyond VMFrame_Enter and
// VMFrame_SetLocals (no report, no trace, no profiler node, no static struct,
// no preparing and no growing of the stack).
inline bool VMFrame_CanEnterLean(const VMExecState* state, const CCode* code, int32_t argc, const uint8_t* sp)
{
    if (code == nullptr || state->traceCalls != 0 || (code->flags & kCodeIdFlagBit) != 0 ||
        code->interpreterState[kCodeStateVerifyWord] != kCodeVerifiedSound ||
        g_profilingActive.load(std::memory_order_relaxed))
        return false;
    const VMBuffer* buffer = code->byteCode;
    if (buffer == nullptr || buffer->code == nullptr || buffer->handlers == nullptr || buffer->positions == nullptr)
        return false;
    const int32_t start = code->scriptFlagOrStart;
    if (start < 0 || start > buffer->length || start % 4 != 0 || buffer->positions[start / 4] < 0)
        return false;
    const int64_t missing = code->arguments > argc ? int64_t(code->arguments) - argc : 0;
    const int64_t room =
        missing * int64_t(sizeof(RValue)) + int64_t(kVMArgumentAlignment) + int64_t(sizeof(VMCallFrame));
    return sp - state->stackBlock >= room + kVMStackMargin;
}

// Lets go of a popped callee's arguments.
inline void VMFrame_ReleaseArguments(RValue* args, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // Only strings, arrays and owning pointers have anything to let go.
        const uint32_t kind = RValue_Kind(&args[i]);
        if (kind == kRValueString || kind == kRValueArray || kind == kRValuePtr)
            RValue_DropRef(&args[i]);
        args[i] = RValue_MakeUndefined();
    }
}

// Gives the state back what the frame saved of its caller: self and other,
// the code, its buffer and position, the frame below, the locals. The
// prepared handlers and the position map are left to the caller.
inline void VMFrame_RestoreCaller(VMExecState* state, const VMCallFrame* frame)
{
    uint8_t* end = VM_StackEnd(state);
    VMBuffer* buffer = frame->buffer;
    state->self = frame->self;
    state->other = frame->other;
    state->code = frame->code;
    state->buffer = buffer;
    state->position = frame->position;
    state->debugInfo = frame->debugInfo;
    state->sourceText = frame->sourceText;
    state->codeName = frame->codeName;
    state->frameExtra = frame->frameExtra;
    state->currentFrame = frame->previousFrame == kVMNoPreviousFrame
                              ? nullptr
                              : reinterpret_cast<VMCallFrame*>(end - frame->previousFrame);
    state->codeWords = buffer->code;
    state->end = buffer->length;
    state->locals = frame->locals;
    state->localsShared = frame->localsShared;
}

// Whether the current frame can be left by VMFrame_LeaveLean: a sound frame
// inside the stack with a caller's buffer that is still prepared, no try
// block, no profiled frame to close and no static struct to switch back.
inline bool VMFrame_CanLeaveLean(const VMExecState* state)
{
    const VMCallFrame* frame = state->currentFrame;
    if (frame == nullptr || frame->marker != kVMCallFrameMarker || frame->buffer == nullptr ||
        frame->tryList != nullptr || g_VMProfiledFrameCount != 0 || frame->buffer->handlers == nullptr ||
        frame->buffer->positions == nullptr || (state->code != nullptr && (state->code->flags & kCodeIdFlagBit) != 0))
        return false;
    const auto* at = reinterpret_cast<const uint8_t*>(frame);
    const uint8_t* top =
        at + sizeof(VMCallFrame) + int64_t(state->argumentCount) * int64_t(sizeof(RValue)) + frame->unused;
    return at >= state->stackBlock && top <= VM_StackEnd(state);
}

// Pops the current frame, releasing what the callee owned, and gives the
// stack top above the callee's arguments. The frame passed
// VMFrame_CanLeaveLean.
inline uint8_t* VMFrame_LeaveLean(VMExecState* state)
{
    VMCallFrame* frame = state->currentFrame;
    --state->depth;
    RValue* calleeArgs = state->arguments;
    const int32_t calleeCount = state->argumentCount;
    ZkObjectBase* calleeLocals = state->localsShared == 0 ? state->locals : nullptr;
    uint8_t* end = VM_StackEnd(state);
    uint8_t* top =
        reinterpret_cast<uint8_t*>(frame + 1) + calleeCount * static_cast<int32_t>(sizeof(RValue)) + frame->unused;
    VMFrame_RestoreCaller(state, frame);
    VMBuffer* buffer = frame->buffer;
    state->handlers = buffer->handlers;
    state->positionMap = buffer->positions;
    state->handlerIndex = buffer->positions[state->position / 4];
    if (calleeLocals != nullptr)
        VM_FreeLocals(calleeLocals);
    VMFrame_ReleaseArguments(calleeArgs, calleeCount);
    state->argumentCount = frame->argumentCount;
    state->arguments = reinterpret_cast<RValue*>(end - frame->argumentOffset);
    VM_PublishArguments(state);
    return top;
}
