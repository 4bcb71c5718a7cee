// The language run-time's conversion of a value to a number, with its rules
// for texts: leading and trailing white space, hexadecimal "0x" texts,
// "Infinity", and strtod for the rest.
#pragma once

#include "Files/Code/RValue.h"

// Status codes of the run-time's conversions.
constexpr int kJSStatusDone = 0;
constexpr int kJSStatusNotConvertible = 1;
constexpr int kJSStatusThrown = 2;

// `out` (its old content released) becomes the value as a number (kind 0),
// or an int64 (kind 10) for a hexadecimal text of 2^31 or more, or for any
// hexadecimal text when `wantInt64` is set. An instance gives its id; another
// object converts through its primitive (F_JS_ToPrimitive, number hint), which
// may run script methods and give kJSStatusNotConvertible or kJSStatusThrown.
// Kinds with no number conversion leave `out` as it was.
int JS_ToNumber(RValue* out, const RValue* value, bool wantInt64);

// True for the code points that number texts may carry around the number.
bool JS_IsNumberWhiteSpace(int32_t codePoint);
