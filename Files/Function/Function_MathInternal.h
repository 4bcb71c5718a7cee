// Handlers of the math family's own rows (math, random, geometry, types,
// methods and weak references), listed by the family's registrar.
#pragma once

#include "Files/Code/RValue.h"

// Declares the built-in handlers through one macro, so that their signatures cannot drift apart. A
// handler finds its arguments in args, argc of them, and answers by writing to result, since it
// returns nothing. The bodies are spread over the family's sources, such as those for numbers,
// random draws and geometry. Math_Snap stands apart as a plain helper that the trigonometric code
// passes its results through.
class CInstance;

// A prototype per use; the #undef after the last one keeps the macro out of the including sources.
#define ZK_MATH_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Kind tests, conversions, naming, methods, weak references.
ZK_MATH_HANDLER(F_IsBool);
ZK_MATH_HANDLER(F_IsReal);
ZK_MATH_HANDLER(F_IsNumeric);
ZK_MATH_HANDLER(F_IsString);
ZK_MATH_HANDLER(F_IsArray);
ZK_MATH_HANDLER(F_IsUndefined);
ZK_MATH_HANDLER(F_IsInt32);
ZK_MATH_HANDLER(F_IsInt64);
ZK_MATH_HANDLER(F_IsPtr);
ZK_MATH_HANDLER(F_IsVec3);
ZK_MATH_HANDLER(F_IsVec4);
ZK_MATH_HANDLER(F_IsMatrix);
ZK_MATH_HANDLER(F_IsStruct);
ZK_MATH_HANDLER(F_ZkAsm);
ZK_MATH_HANDLER(F_Method);
ZK_MATH_HANDLER(F_MethodGetIndex);
ZK_MATH_HANDLER(F_MethodGetSelf);
ZK_MATH_HANDLER(F_IsMethod);
ZK_MATH_HANDLER(F_IsNan);
ZK_MATH_HANDLER(F_IsInfinity);
ZK_MATH_HANDLER(F_Typeof);
ZK_MATH_HANDLER(F_Instanceof);
ZK_MATH_HANDLER(F_Real);
ZK_MATH_HANDLER(F_Bool);
ZK_MATH_HANDLER(F_Int64);
ZK_MATH_HANDLER(F_Ptr);
ZK_MATH_HANDLER(F_WeakRefCreate);
ZK_MATH_HANDLER(F_WeakRefAlive);
ZK_MATH_HANDLER(F_WeakRefAnyAlive);

// Random.
ZK_MATH_HANDLER(F_Random);
ZK_MATH_HANDLER(F_RandomRange);
ZK_MATH_HANDLER(F_IRandom);
ZK_MATH_HANDLER(F_IRandomRange);
// Leaves result untouched, unlike F_Randomize, which reports the seed it chose.
ZK_MATH_HANDLER(F_RandomSetSeed);
ZK_MATH_HANDLER(F_RandomGetSeed);
ZK_MATH_HANDLER(F_Randomize);
ZK_MATH_HANDLER(F_Choose);

// Rounding, powers, trigonometry, aggregates, epsilon.
ZK_MATH_HANDLER(F_Abs);
ZK_MATH_HANDLER(F_Round);
ZK_MATH_HANDLER(F_Floor);
ZK_MATH_HANDLER(F_Ceil);
ZK_MATH_HANDLER(F_Sign);
ZK_MATH_HANDLER(F_Frac);
ZK_MATH_HANDLER(F_Sqrt);
ZK_MATH_HANDLER(F_Sqr);
ZK_MATH_HANDLER(F_Exp);
ZK_MATH_HANDLER(F_Ln);
ZK_MATH_HANDLER(F_Log2);
ZK_MATH_HANDLER(F_Log10);
ZK_MATH_HANDLER(F_Sin);
ZK_MATH_HANDLER(F_Cos);
ZK_MATH_HANDLER(F_Tan);
ZK_MATH_HANDLER(F_Arcsin);
ZK_MATH_HANDLER(F_Arccos);
ZK_MATH_HANDLER(F_Arctan);
// Takes y before x, in the order of std::atan2.
ZK_MATH_HANDLER(F_Arctan2);
ZK_MATH_HANDLER(F_Dsin);
ZK_MATH_HANDLER(F_Dcos);
ZK_MATH_HANDLER(F_Dtan);
ZK_MATH_HANDLER(F_Darcsin);
ZK_MATH_HANDLER(F_Darccos);
ZK_MATH_HANDLER(F_Darctan);
ZK_MATH_HANDLER(F_Darctan2);
ZK_MATH_HANDLER(F_DegToRad);
ZK_MATH_HANDLER(F_RadToDeg);
ZK_MATH_HANDLER(F_Power);
ZK_MATH_HANDLER(F_Logn);
ZK_MATH_HANDLER(F_Min);
ZK_MATH_HANDLER(F_Max);
ZK_MATH_HANDLER(F_Mean);
ZK_MATH_HANDLER(F_Median);
ZK_MATH_HANDLER(F_Clamp);
ZK_MATH_HANDLER(F_Lerp);
ZK_MATH_HANDLER(F_MathSetEpsilon);
ZK_MATH_HANDLER(F_MathGetEpsilon);

// Geometry.
ZK_MATH_HANDLER(F_PointDistance);
ZK_MATH_HANDLER(F_PointDirection);
ZK_MATH_HANDLER(F_LengthdirX);
ZK_MATH_HANDLER(F_LengthdirY);
ZK_MATH_HANDLER(F_PointDistance3D);
// Reads its arguments as doubles, while the normalised variants work in floats, so the two can
// differ in the last digits.
ZK_MATH_HANDLER(F_DotProduct);
ZK_MATH_HANDLER(F_DotProductNormalised);
ZK_MATH_HANDLER(F_DotProduct3D);
ZK_MATH_HANDLER(F_DotProduct3DNormalised);
ZK_MATH_HANDLER(F_AngleDifference);

#undef ZK_MATH_HANDLER

// A result below the math epsilon in magnitude becomes 0.
double Math_Snap(double value);
