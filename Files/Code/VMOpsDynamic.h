// The dynamic modes of the operators: both operands read as values and
// combined by the language run-time's conversion rules.
#pragma once

#include "Files/Code/VM.h"

enum class VMDynArith
{
    Sub,
    Mul,
    Div,
    Mod,
};
enum class VMDynBitwise
{
    And,
    Or,
    Xor,
    Shl,
    Shr,
};

uint8_t* VMDyn_Add(uint32_t word, uint8_t* sp, VMExecState* state);
uint8_t* VMDyn_AddNumeric(uint32_t word, uint8_t* sp, VMExecState* state);
uint8_t* VMDyn_Arith(uint32_t word, uint8_t* sp, VMExecState* state, VMDynArith op);
uint8_t* VMDyn_Bitwise(uint32_t word, uint8_t* sp, VMExecState* state, VMDynBitwise op);
// Mode 1 negation, mode 2 unary plus.
uint8_t* VMDyn_Neg(uint32_t word, uint8_t* sp, VMExecState* state);
// Mode 1 logical not, mode 2 bitwise not.
uint8_t* VMDyn_Not(uint32_t word, uint8_t* sp, VMExecState* state);
// The ECMAScript remainder.
double VMDyn_Remainder(double left, double right);
