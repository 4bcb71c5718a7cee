// Shared by the files that hold the built-in variables' accessors: the
// accessor tables of each group and the small helpers every accessor uses.
#pragma once

#include "Files/Code/Instance.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInConvert.h"

#include <cstdint>

// The accessor tables built here, one per group of rows.
extern const BuiltinAccessorEntry kMotionVariableRows[];
extern const int32_t kMotionVariableRowCount;
extern const BuiltinAccessorEntry kImageVariableRows[];
extern const int32_t kImageVariableRowCount;
extern const BuiltinAccessorEntry kContextVariableRows[];
extern const int32_t kContextVariableRowCount;
extern const BuiltinAccessorEntry kScriptVariableRows[];
extern const int32_t kScriptVariableRowCount;
extern const BuiltinAccessorEntry kGameStateVariableRows[];
extern const int32_t kGameStateVariableRowCount;

// `self` as an instance; null when it is none (a struct or nothing), so
// that no instance field is read from an object that has none.
CInstance* BuiltinSelf(CInstance* self);

// `out` (its old content released) becomes the real x, an integer, a copy
// of `text`, or undefined.
void BuiltinOut_Real(RValue* out, double x);
void BuiltinOut_String(RValue* out, const char* text);
void BuiltinOut_Undefined(RValue* out);
// `out` becomes a counted copy of `value`.
void BuiltinOut_Copy(RValue* out, const RValue* value);

// A setter's instance and the real its value converts to; false (nothing
// to change) when `self` is no instance or the conversion failed.
bool BuiltinSetterInput(CInstance* self, const RValue* value, CInstance** instance, double* x);

// Accessor shapes shared by several rows.

template <float CInstance::*Field> bool BuiltinGetFloat(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, instance->*Field);
    return true;
}

template <float CInstance::*Field> bool BuiltinSetFloat(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    instance->*Field = BuiltinReal_Float(x);
    return true;
}

// Hands the value, as a float, to an instance operation: a function of the
// variable's own, or one of the instance's methods.
template <void (*Apply)(CInstance*, float)> bool BuiltinSetThrough(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    Apply(instance, BuiltinReal_Float(x));
    return true;
}

template <void (CInstance::*Apply)(float)> bool BuiltinSetThrough(CInstance* self, int32_t, RValue* value)
{
    CInstance* instance;
    double x;
    if (!BuiltinSetterInput(self, value, &instance, &x))
        return false;
    (instance->*Apply)(BuiltinReal_Float(x));
    return true;
}

template <uint32_t Bit> bool BuiltinGetFlag(CInstance* self, int32_t, RValue* out)
{
    CInstance* instance = BuiltinSelf(self);
    if (instance == nullptr)
        return false;
    BuiltinOut_Real(out, (instance->instanceFlags & Bit) != 0 ? 1.0 : 0.0);
    return true;
}
