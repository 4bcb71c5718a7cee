// Helpers the sequence built-in files share. Results are written through the
// sequence property setters (SeqProp_SetReal, SeqProp_SetObject,
// SeqProp_SetText), which release what the result held.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

// The result every handler starts from.
constexpr double kSequenceBuiltinNone = -1.0;

// The result becomes a new array of the reals in `values`.
void SeqBuiltin_SetRealArray(RValue& result, const double* values, int32_t count);

// Whether the call has exactly `needed` arguments; otherwise raises
// `message` as a runtime error and answers false.
bool SeqBuiltin_Count(int argc, int needed, const char* message);
