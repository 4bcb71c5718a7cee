// Kind tests and conversions of script values, method values and weak
// references. Registered by Math_RegisterBuiltins.
#pragma once

#include "Files/Code/FunctionRegistry.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;
struct RValue;

// 100000 + the index of the script the function object calls, or the
// registry index of the built-in whose handler it wraps, or -1.
int32_t Method_GetIndex(ZkObjectBase* function);

// `out` (fresh) becomes the method value `method` makes from a function
// index bound to `self` (the call path's method maker, CallServices).
void Method_MakeFromIndex(RValue* out, const RValue* self, int32_t index);

// interface settled
