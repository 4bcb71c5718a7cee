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

// Lets the call path make method values from function indices (the maker
// `method` uses). Math_RegisterBuiltins installs it.
void Method_InstallServices();

// interface settled
