// The debugger wire's call stack and the paused and running state bodies.
#include "Files/Code/Instance.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMInternal.h"
#include "Files/Debug/DebugWire.h"

namespace
{
// Sends where the running program stands to the debugger. Debug_WriteState writes the current
// state's code handle, position, self, other and locals, then the call stack, then the sections on
// globals, rooms, graphics and texts, while Debug_WriteSummary writes three of those sections
// alone. The call stack follows the VMExecState records through previous and, inside each one, the
// call frames through byte offsets. Both kinds go out through WriteEntry, so they share one
// layout. Fields carry no tags: the order of the writes is the format.
constexpr int32_t kCallStackFrameLimit = 100;
// Takes the place of the code handle when no state is running; the globals section then follows at
// once.
constexpr uint64_t kNoState = ~uint64_t(0);

void WriteArguments(IBuffer* buffer, const RValue* arguments, int32_t count)
{
    // The count sent has to match the values that follow, so a null pointer goes out as 0
    // arguments whatever the count says.
    if (arguments == nullptr || count < 0)
        count = 0;
    DebugWire_U32(buffer, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        Debug_WriteValue(buffer, &arguments[i]);
}

struct CallEntry
{
    const uint8_t* code;
    int32_t position;
    CInstance* self;
    CInstance* other;
    const RValue* arguments;
    int32_t argumentCount;
    ZkObjectBase* locals;
};

void WriteEntry(IBuffer* buffer, const CallEntry& entry)
{
    DebugWire_U64(buffer, Debug_ObjectHandle(entry.code));
    DebugWire_U32(buffer, uint32_t(entry.position));
    Debug_WriteObjectRef(buffer, entry.self);
    Debug_WriteObjectRef(buffer, entry.other);
    WriteArguments(buffer, entry.arguments, entry.argumentCount);
    // The fixed true sends an entry's locals even when bit 0x10 is off, which only empties the
    // current state's own list in Debug_WriteState.
    Debug_WriteMembersById(buffer, entry.locals, true);
}

// The frame `offset` bytes before the stack block's end, or null when the
// offset cannot name a whole frame inside the block.
VMCallFrame* FrameAt(const VMExecState* state, int32_t offset)
{
    // Offsets count back from the block's end. One smaller than a frame would let the frame run
    // past that end, and one above stackSize would start before the block.
    if (offset == kVMNoPreviousFrame || offset < int32_t(sizeof(VMCallFrame)) || offset > state->stackSize)
        return nullptr;
    return reinterpret_cast<VMCallFrame*>(VM_StackEnd(state) - offset);
}

const RValue* FrameArguments(const VMExecState* state, const VMCallFrame* frame)
{
    if (frame->argumentOffset <= 0 || frame->argumentOffset > state->stackSize)
        return nullptr;
    return reinterpret_cast<const RValue*>(VM_StackEnd(state) - frame->argumentOffset);
}

uint32_t WriteFrames(IBuffer* buffer, const VMExecState* state)
{
    uint32_t count = 0;
    // The limit holds per state: a depth of 3 walks at most 3 frames, a depth of 250 stops at 100.
    // It also ends the loop if the offsets ever lead in a circle.
    const int32_t limit = state->depth < kCallStackFrameLimit ? state->depth : kCallStackFrameLimit;
    VMCallFrame* frame = state->currentFrame;
    for (int32_t walked = 0; frame != nullptr && walked < limit; ++walked)
    {
        // Checked before the other fields are used, since without the marker previousFrame can't
        // be relied on to lead to another frame.
        if (frame->marker != kVMCallFrameMarker || frame->buffer == nullptr)
            break;
        const RValue* arguments = FrameArguments(state, frame);
        WriteEntry(buffer, {frame->buffer->code, frame->position, frame->self, frame->other, arguments,
                            arguments != nullptr ? frame->argumentCount : 0, frame->locals});
        ++count;
        frame = FrameAt(state, frame->previousFrame);
    }
    return count;
}
} // namespace

void Debug_WriteCallStack(IBuffer* buffer, VMExecState* state, bool flag)
{
    if (!flag || state == nullptr)
    {
        DebugWire_U32(buffer, kDebugNoData);
        return;
    }
    WriteArguments(buffer, state->arguments, state->argumentCount);
    const int at = DebugWire_BeginCount(buffer);
    uint32_t count = WriteFrames(buffer, state);
    // An outer state adds its own entry and then its frames. With 2 frames in the current state
    // and 3 in a single outer one, the count is 2 + 1 + 3 = 6.
    for (const VMExecState* outer = state->previous; outer != nullptr; outer = outer->previous)
    {
        WriteEntry(buffer, {outer->codeWords, outer->position, outer->self, outer->other, outer->arguments,
                            outer->argumentCount, outer->locals});
        ++count;
        count += WriteFrames(buffer, outer);
    }
    DebugWire_EndCount(buffer, at, count);
}

void Debug_WriteState(IBuffer* buffer, int32_t flags)
{
    VMExecState* state = VM_CurrentState();
    if (state != nullptr)
    {
        DebugWire_U64(buffer, Debug_ObjectHandle(state->codeWords));
        DebugWire_U32(buffer, uint32_t(state->position));
        Debug_WriteObjectRef(buffer, state->self);
        Debug_WriteObjectRef(buffer, state->other);
        Debug_WriteMembersById(buffer, state->locals, (flags & 0x10) != 0);
        ZkObjectBase* self = state->self;
        // The word 1 or 0 tells whether a snapshot follows. Self may be an object of another kind,
        // which has no instance fields to read.
        if ((flags & 0x20) != 0 && self != nullptr && self->kind == kObjectKindInstance)
        {
            DebugWire_U32(buffer, 1);
            Debug_WriteInstance(buffer, state->self);
        }
        else
        {
            DebugWire_U32(buffer, 0);
        }
        Debug_WriteCallStack(buffer, state, (flags & 0x40) != 0);
    }
    else
    {
        DebugWire_U64(buffer, kNoState);
    }
    Debug_WriteGlobals(buffer, (flags & 0x08) != 0);
    // Sending the console text also clears it, as Debug_WritePendingError does with the error, so
    // a second call doesn't repeat them.
    Debug_WriteConsoleText(buffer);
    Debug_WriteDsTableSizes(buffer);
    Debug_WriteRoomInstances(buffer, (flags & 0x01) != 0);
    Debug_WriteGraphicsState(buffer, (flags & 0x02) != 0);
    Debug_WriteTextures(buffer, (flags & 0x04) != 0);
    Debug_WritePendingError(buffer);
}

void Debug_WriteSummary(IBuffer* buffer, int32_t flags)
{
    Debug_WriteGlobals(buffer, (flags & 0x08) != 0);
    Debug_WriteDsTableSizes(buffer);
    Debug_WriteRoomInstances(buffer, (flags & 0x01) != 0);
}
