// Shared between the stack-shuffle, with-block and 0xFF-family handlers.
#pragma once

#include "Files/Code/VM.h"

// Texts of the reports these handlers make.
constexpr const char* kVMStackUnderflowText = "Stack underflow";
constexpr const char* kVMDupSwapTypeText = "Argument type %d currently unhandled by DoDup swap mode";
constexpr const char* kVMPopNullText = "DoPopNull : Could not find variable";
constexpr const char* kVMUnhandledBreakText = "Unhandled break instruction %08x";

// True when `bytes` bytes from `sp` lie inside the state's stack block;
// otherwise reports kVMStackUnderflowText.
bool VM_StackHolds(VMExecState* state, const uint8_t* sp, int64_t bytes);

// Makes room for `bytes` more on the stack (it may move); false when there is
// none, the error already reported.
inline bool VM_MakeRoom(VMExecState* state, uint8_t** sp, int32_t bytes)
{
    *sp = VM_EnsureStack(state, *sp, bytes);
    return *sp - state->stackBlock >= bytes;
}

// "popz" (opcode 0x9E) and the 0xFF family, the two halves of handler 30/31.
uint8_t* VM_Popz(uint32_t word, uint8_t* sp, VMExecState* state);
uint8_t* VM_Special(uint32_t word, uint8_t* sp, VMExecState* state);
