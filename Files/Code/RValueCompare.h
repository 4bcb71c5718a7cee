// Ordering of two script values, shared by compiled code's comparisons, the
// array built-ins and the data structures, and the engine-wide comparison
// epsilon that scripts adjust.
#pragma once

#include "Files/Code/RValue.h"

// The comparison epsilon at start-up.
constexpr double kMathEpsilonDefault = 1e-05;
// What a request for an epsilon of exactly 0 stores instead.
constexpr double kMathEpsilonZero = 1e-11;
// Epsilons at or above this are refused.
constexpr double kMathEpsilonLimit = 1.0;

// Result of RValue_Compare when undefined meets a number, bool or object.
constexpr int kCompareIncomparable = -2;

// The engine-wide comparison epsilon; every comparison reads it afresh.
extern double Math_Epsilon;
// Accepts 0 <= epsilon < 1 (0 stores 1e-11); anything else, NaN included, is
// ignored.
void Math_SetEpsilon(double epsilon);
double Math_GetEpsilon();

// -1, 0 or 1 as lhs is below, equal to or above rhs; kCompareIncomparable
// when undefined meets a number, bool or object. With `reportErrors`, a
// string that does not convert and an array against a number, bool or object
// raise runtime errors. Comparing unset with a number, array, object or unset
// always raises (result 0).
int RValue_Compare(const RValue* lhs, const RValue* rhs, bool reportErrors, double epsilon);
