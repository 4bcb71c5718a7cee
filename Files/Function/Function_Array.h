// The array built-ins: lengths, element access for compiled code (with the
// pre- and post-value forms of compound assignments), creation, copying,
// resizing, push/pop, insertion, deletion, sorting and deep comparison. All
// of them change the array object in place, so every value sharing it sees
// the change.
#pragma once

#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

#define ZK_ARRAY_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_ARRAY_HANDLER(F_ArrayLength);
ZK_ARRAY_HANDLER(F_ArrayLength2D);
ZK_ARRAY_HANDLER(F_ArrayHeight2D);
ZK_ARRAY_HANDLER(F_ArrayGet);
ZK_ARRAY_HANDLER(F_ArraySet);
ZK_ARRAY_HANDLER(F_ArraySetPre);
ZK_ARRAY_HANDLER(F_ArraySetPost);
ZK_ARRAY_HANDLER(F_ArrayGet2D);
ZK_ARRAY_HANDLER(F_ArraySet2D);
ZK_ARRAY_HANDLER(F_ArraySet2DPre);
ZK_ARRAY_HANDLER(F_ArraySet2DPost);
ZK_ARRAY_HANDLER(F_ArrayEquals);
ZK_ARRAY_HANDLER(F_ArrayCreate);
ZK_ARRAY_HANDLER(F_ArrayCopy);
ZK_ARRAY_HANDLER(F_ArrayResize);
ZK_ARRAY_HANDLER(F_ArrayPush);
ZK_ARRAY_HANDLER(F_ArrayPop);
ZK_ARRAY_HANDLER(F_ArrayInsert);
ZK_ARRAY_HANDLER(F_ArrayDelete);
ZK_ARRAY_HANDLER(F_ArraySort);
ZK_ARRAY_HANDLER(F_ArraySetOwner);

#undef ZK_ARRAY_HANDLER

// Registers the array rows of the math family, from array_length to
// @@array_set_owner@@, in the family's order (the math registrar calls it
// right after instanceof).
void Array_RegisterBuiltins();

// ---- Direct entry points of compiled code ------------------------------------

// Element `index` of the array `arrayRef` holds (an array value, or a pointer
// value to a slot holding one) into `result`; with `forWrite` a pointer value
// to the element's slot. Undefined for a non-array; the array_get range
// message for a bad index.
void Array_CodeGet(RValue* result, RValue* arrayRef, int32_t index, bool forWrite);
// Stores `value` at `index` with the messages of array_set.
void Array_CodeSet(RValue* arrayRef, int32_t index, const RValue* value);
// Stores `value` at [i][j] with the messages of array_set_2D.
void Array_CodeSet2D(RValue* arrayRef, int32_t i, int32_t j, const RValue* value);
// Deep comparison of two arrays: same length and every element equal,
// nested arrays by content, other pairs by RValue_Compare with the math
// epsilon.
bool Array_Equals(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b);

// interface settled
