// Shared by the push handlers: the variable form of "push" and the report of
// a variable that could not be read.
#pragma once

#include "Files/Code/VM.h"

// "push" of type 5 and "pushv".
uint8_t* VM_PushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecState* state);
// Reports a failed read (`readOk` false) or an unset `value`; `target` is the
// popped target of -9 and -10, else null. While errors are suppressed it
// returns with `value` undefined.
void VMVar_ReportUnreadable(VMExecState* state, const VMVarRefAccess& ref, const RValue* target, bool readOk,
                            RValue* value);
