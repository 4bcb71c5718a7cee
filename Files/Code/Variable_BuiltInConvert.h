// The conversions every built-in variable setter applies to the value it is
// given, and the array-index rules of the indexed built-in variables.
//
// Each setter first takes the value to a real (BuiltinValue_ToReal); the
// other conversions start from that real.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

// Slots of the indexed room variables (backgrounds, views) and alarms.
constexpr uint32_t kBuiltinSlotCount = 8;
constexpr uint32_t kBuiltinAlarmCount = 12;

// The value as a real: a real is used directly, any other kind goes through
// RValue_ToReal. False when that conversion raised its runtime error while
// errors were suppressed (the setter then changes nothing); an error that is
// not suppressed leaves through the exception.
bool BuiltinValue_ToReal(const RValue* value, double* out);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4);
// saturated to the int32 range, NaN gives 0.
int32_t BuiltinReal_Rounded(double x);
// Toward zero; saturated, NaN gives 0.
int32_t BuiltinReal_Truncated(double x);
float BuiltinReal_Float(double x);
// Narrowed to single precision, then rounded as BuiltinReal_Rounded.
float BuiltinReal_FloatRounded(double x);
// True when the rounded integer is above 0 (-1 gives false).
bool BuiltinReal_FlagStrict(double x);
// True when the single-precision value, rounded, is not 0 (-1 gives true).
bool BuiltinReal_FlagNonZero(double x);
// error_occurred: 0.5 and above. The physics flags: above 0.5.
bool BuiltinReal_FlagHalfOrAbove(double x);
bool BuiltinReal_FlagAboveHalf(double x);

// The index read as an unsigned number: 8 or more (so any negative index)
// means slot 0.
uint32_t BuiltinIndex_Slot(int32_t index);
// Likewise for the alarms: 12 or more means alarm 0.
uint32_t BuiltinIndex_Alarm(int32_t index);
