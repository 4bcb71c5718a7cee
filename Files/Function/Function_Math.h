// The math family: random numbers, rounding, powers, trigonometry,
// aggregates and geometry, and the registration routine of the whole family
// (type tests, methods, arrays, random, math, strings, geometry, weak
// references), whose order fixes the ids of all of them.
#pragma once

#include "Files/Code/FunctionRegistry.h"

#include <cstdint>

class CInstance;
struct RValue;

// Registers the family's rows in their fixed order.
void Math_RegisterBuiltins();

// The direct entry points of compiled game code: plain arguments, the same
// results as the built-ins of the same names.
double Math_IRandom(int64_t n);
// n as a real: the divisor is trunc(|n|) + 1, the sign of n decides the side.
double Math_IRandomReal(double n);
double Math_Random(double x);
double Math_RandomRange(double a, double b);
double Math_IRandomRange(int64_t a, int64_t b);
double Math_Abs(double x);
double Math_Sign(double x);
// Double precision, snapped to 0 below the math epsilon.
double Math_Sin(double x);
double Math_Cos(double x);
double Math_DegToRad(double x);
double Math_PointDirection(float x1, float y1, float x2, float y2);
double Math_LengthdirX(float length, float direction);
double Math_LengthdirY(float length, float direction);
// Over an array of value pointers: `result` receives a copy of the chosen
// value (0 for no values).
void Math_Min(RValue& result, int count, RValue* const* values);
void Math_Max(RValue& result, int count, RValue* const* values);
void Math_Choose(RValue& result, int count, RValue* const* values);

// interface settled
