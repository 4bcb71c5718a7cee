// The math family's registrar. A built-in's id is its row in the registry, so
// the order below (and that of the array and string registrars it calls at
// their places) fixes the ids of the whole family.
#include "Files/Function/Function_Math.h"

#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_MathInternal.h"
#include "Files/Function/Function_String.h"
#include "Files/Function/Function_Type.h"

namespace
{

// Short name that keeps the rows narrow. It marks the built-ins that take a variable number of
// arguments, such as min, choose and weak_ref_any_alive.
constexpr int32_t kAny = kBuiltinAnyArgCount;

// Kind tests and methods, up to instanceof.
constexpr BuiltinRow kTypeRows[] = {
    {"is_bool", F_IsBool, 1},
    {"is_real", F_IsReal, 1},
    {"is_numeric", F_IsNumeric, 1},
    {"is_string", F_IsString, 1},
    {"is_array", F_IsArray, 1},
    {"is_undefined", F_IsUndefined, 1},
    {"is_int32", F_IsInt32, 1},
    {"is_int64", F_IsInt64, 1},
    {"is_ptr", F_IsPtr, 1},
    {"is_vec3", F_IsVec3, 1},
    {"is_vec4", F_IsVec4, 1},
    {"is_matrix", F_IsMatrix, 1},
    {"is_struct", F_IsStruct, 1},
    {"zkAsm", F_ZkAsm, 1},
    {"method", F_Method, 2},
    {"method_get_index", F_MethodGetIndex, 1},
    {"method_get_self", F_MethodGetSelf, 1},
    {"is_method", F_IsMethod, 1},
    {"is_nan", F_IsNan, 1},
    {"is_infinity", F_IsInfinity, 1},
    {"typeof", F_Typeof, 1},
    {"instanceof", F_Instanceof, 1},
};

// Random numbers and math, from random to lerp.
constexpr BuiltinRow kMathRows[] = {
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"randomise", F_Randomize, 0},
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_Sin, 1},
    {"cos", F_Cos, 1},
    {"tan", F_Tan, 1},
    {"arcsin", F_Arcsin, 1},
    {"arccos", F_Arccos, 1},
    {"arctan", F_Arctan, 1},
    {"arctan2", F_Arctan2, 2},
    {"dsin", F_Dsin, 1},
    {"dcos", F_Dcos, 1},
    {"dtan", F_Dtan, 1},
    {"darcsin", F_Darcsin, 1},
    {"darccos", F_Darccos, 1},
    {"darctan", F_Darctan, 1},
    {"darctan2", F_Darctan2, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_Logn, 2},
    {"min", F_Min, kAny},
    {"max", F_Max, kAny},
    {"mean", F_Mean, kAny},
    {"median", F_Median, kAny},
    {"choose", F_Choose, kAny},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"real", F_Real, 1},
    {"bool", F_Bool, 1},
};

// After "string": the remaining conversions.
constexpr BuiltinRow kConversionRows[] = {
    {"int64", F_Int64, 1},
    {"ptr", F_Ptr, 1},
};

// Geometry, epsilon and weak references, after the string rows.
constexpr BuiltinRow kGeometryRows[] = {
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthdirX, 2},
    {"lengthdir_y", F_LengthdirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 2},
    {"weak_ref_create", F_WeakRefCreate, 1},
    {"weak_ref_alive", F_WeakRefAlive, 1},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, kAny},
};

} // namespace

// Each call adds its rows behind those already registered, so an id is the number of rows before
// it. Inserting, removing or moving a row in any of the tables, or swapping two calls, shifts the
// ids of what follows. Spelling variants are rows of their own with a shared handler: randomize
// and randomise sit at offsets 6 and 7 of the math rows.
void Math_RegisterBuiltins()
{
    // These 22 rows take offsets 0 to 21 from where the family starts, is_bool first and
    // instanceof last.
    Builtin_RegisterRows(kTypeRows);
    // The array rows therefore begin at offset 22, right after instanceof.
    Array_RegisterBuiltins();
    // 47 rows, from random to bool. A row added here moves the string, conversion and geometry ids
    // but not the type and array ones.
    Builtin_RegisterRows(kMathRows);
    // Registered apart from the other string built-ins because its place is between bool and
    // int64.
    String_RegisterStringBuiltin();
    Builtin_RegisterRows(kConversionRows);
    // The rest of the string family follows the two conversion rows, so its size sets where the
    // geometry rows start.
    String_RegisterBuiltins();
    // Last in the family, so a row appended at the end of this table leaves the earlier ids of the
    // family unchanged.
    Builtin_RegisterRows(kGeometryRows);
}
