// The breakpoint table: up to 255 breakpoints, each planted into byte code as
// the break word (0xFFFF0000, the 0xFF family with sub-code 0). The table is
// only edited while the saved words are back in the code: the debugger
// restores every word before it serves its connection and inserts them again
// afterwards; the break handler does the same around the replaced
// instruction. Runs on the thread that serves the debugger.
#pragma once

#include <cstdint>

struct VMExecState;

constexpr int kBreakpointSlots = 256;
constexpr int kBreakpointUsableSlots = 255; // the last slot stays free

struct BreakpointSlot
{
    uint32_t savedWord;
    uint32_t* address; // null marks a free slot (the wire's all-ones)
    uint32_t conditionLength;
    uint8_t* condition; // byte code of the condition, owned; null for none
};

void Breakpoints_Reset();
void Breakpoints_Clear();
// Takes ownership of `condition` (MemoryManager block) when the breakpoint
// is added; frees it otherwise.
void Breakpoint_Add(uint32_t* address, uint32_t conditionLength, uint8_t* condition);
BreakpointSlot* Breakpoint_Find(const uint32_t* address);
void Breakpoint_Remove(const uint32_t* address);
void Breakpoints_Insert(); // nothing while a game restart is pending
void Breakpoints_Restore();
const BreakpointSlot* Breakpoints_Table();

// The code word a wire code address names: only the start of an instruction
// of a live byte-code buffer; null for anything else.
uint32_t* Debug_CodeWordFromHandle(uint64_t handle);
// The code's own word at `at`: the saved word where a breakpoint's break
// word stands, else the word itself (how the interpreter prepares and
// verifies byte code while breakpoints are planted).
uint32_t Debug_OriginalCodeWord(const uint8_t* at);
// The wire handle of a code word (its address).
uint64_t Debug_CodeHandle(const uint32_t* word);

// The break instruction with sub-code 0, from the interpreter (also
// synthesised by the debug loop for steps): checks the breakpoint's
// condition, pauses through the debugger, runs the replaced instruction and
// plants the break words again. Takes and returns the stack pointer, as
// every instruction handler does.
uint8_t* Debug_HandleBreak(uint32_t word, uint8_t* sp, VMExecState* state);

// interface settled
