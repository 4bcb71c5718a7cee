// Shared inside the interpreter's own files: the stack pool, locals release
// and the frame bookkeeping the execution loop and the service adapters use.
#pragma once

#include "Files/Code/VM.h"

class CCode;
class ZkObjectBase;

// A stack block of kVMStackInitialSize bytes from the pool, 16-byte aligned;
// null when no page could be made.
uint8_t* VMStackPool_Take();
// Gives a block back: a pool block to the free list, a grown block to the
// engine allocator.
void VMStackPool_Return(uint8_t* block);
// Clears the pool's lists (the first run of the process does this).
void VMStackPool_Reset();
// The pool's used and free block counts.
int32_t VMStackPool_UsedCount();
int32_t VMStackPool_FreeCount();

// The end of the state's stack block: frame and argument offsets count back
// from here, so they survive a move of the stack.
inline uint8_t* VM_StackEnd(const VMExecState* state)
{
    return state->stackBlock + state->stackSize;
}

// Removes a locals struct this interpreter made from the collector's root
// sets and frees it.
void VM_FreeLocals(ZkObjectBase* locals);

// The process-wide current script arguments (VM_CurrentArguments).
extern RValue* g_VMArguments;
extern int32_t g_VMArgumentCount;

// Makes `self` the process-wide current self (the array owner token).
inline void VM_SetCurrentSelf(CInstance* self)
{
    g_ArrayOwnerToken = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
}
// Makes the state's arguments and self the process-wide current ones.
inline void VM_PublishArguments(const VMExecState* state)
{
    g_VMArguments = state->arguments;
    g_VMArgumentCount = state->argumentCount;
    VM_SetCurrentSelf(state->self);
}

// Pops the current frame; with `release` clear, what the callee owned (its
// locals, try records and arguments) is handed to VM_DeferRelease instead of
// being freed, so that a state copy taken before can still be written back.
uint8_t* VM_PopCallFrameEx(VMExecState* state, bool release);
// Frees what deferred pops handed over; or forgets it (the state copy was
// written back, so the frames are live again).
void VM_ReleaseDeferred();
void VM_ForgetDeferred();
// Closes the profiler nodes of calls the run still holds when it ends.
void VM_EndProfiledFrames(const VMExecState* state);

// The code position a unit starts at, checked against its buffer; a bad one
// is reported as malformed byte code. False when the unit cannot run.
bool VM_CheckStart(VMExecState* state, CCode* code, VMBuffer* buffer, int32_t start);

// Runs the loop chosen for this process on a prepared state.
uint8_t* VM_RunLoop(VMExecState* state, uint8_t* sp);

// The stack pointer the last script call returned, and the top above the
// caller's arguments a call whose arguments lie outside the stack uses.
extern uint8_t* g_VMLastCallStackPointer;
extern uint8_t* g_VMCallArgumentsTop;
