// The argument readers every built-in reads its arguments through, and the
// engine's general conversions of a value to a number, an integer, a truth
// value and text.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class ZkObjectBase;

// Name of the built-in being called; the call path sets it for the duration
// of a call. The readers print it first in their type messages.
extern const char* g_pCurrentBuiltinName;
constexpr const char* kNoCurrentBuiltinName = "<unknown built-in>";

// Readers: argument `index` (0-based) of `args`. A kind a reader does not
// accept raises "%s argument %d incorrect type (%s) ..." and gives the
// reader's default.
bool ZkGB(const RValue* args, int index);
int32_t ZkGI32(const RValue* args, int index);
uint32_t ZkGU32(const RValue* args, int index);
int64_t ZkGI64(const RValue* args, int index);
double ZkGR(const RValue* args, int index);
float ZkGF(const RValue* args, int index);
// The text stays valid until the scratch area is reset (or, for a string
// argument, as long as the argument holds its string).
const char* ZkGS(const RValue* args, int index);
void* ZkGPtr(const RValue* args, int index);
// A number (saturated) or the low word of a pointer, int32 or int64; -1 on a
// type error.
int32_t ZkGNumberOrPtr(const RValue* args, int index);

double RValue_ToReal(const RValue* value);
int32_t RValue_ToInt32(const RValue* value);
int64_t RValue_ToInt64(const RValue* value);
bool RValue_ToBool(const RValue* value);
// A pointer-sized integer: numbers truncated, strings read as hexadecimal,
// pointers and objects their address. Only ever compared or handed back,
// never dereferenced here.
intptr_t RValue_ToPointer(const RValue* value);
// A 32-bit hash of the value: numbers saturated, strings their CRC-32,
// arrays their element block's address, undefined 1.
int32_t RValue_Hash(const RValue* value);

// Appends the value's text to a growable text in the engine allocator:
// `*position` bytes of `*base` are in use, `*capacity` are allocated. The
// text stays NUL-terminated; the block grows as needed.
void RValue_ToText(int* position, char** base, int* capacity, const RValue* value);
// The text RValue_ToText gives a string value, without a copy: the string's
// own bytes (the empty text for a null record), valid while the value holds
// them. Null for any other kind of value, and for every value while the
// conversion of an enclosing array or struct quotes its strings.
const char* RValue_BorrowText(const RValue* value);

// The set of objects a text conversion is inside of, to find structures that
// contain themselves. Insert gives the position that Remove takes back.
int VisitedSet_Insert(const void* object);
void VisitedSet_Remove(int position, const void* object);
bool VisitedSet_Contains(const void* object);
void VisitedSet_Clear();
int VisitedSet_Count();

// `object`'s own member `name`, or null; `found` (when given) tells whether a
// set member was found.
RValue* Object_TryGetMember(ZkObjectBase* object, const char* name, bool* found);
// Calls `object`'s own member `name` with the object as self when it holds a
// function object; the call's result is released, not returned.
void Object_CallMethodByName(ZkObjectBase* object, const char* name, int32_t argc, RValue* args);

// The asset tables' lookup by name: the asset's index (its asset kind in
// `*type`), or a negative value when no asset has that name.
using AssetFindByNameFn = int32_t (*)(const char* name, int32_t* type);
// Installed by the asset tables; none installed means no asset exists.
void Asset_SetFindByName(AssetFindByNameFn find);
// `out` becomes the number -1, or the index of the asset named `name`.
bool Asset_GetIndexValue(const char* name, RValue* out);

// Float-to-integer conversions of the readers: truncation toward zero that
// saturates at the target's limits, NaN giving 0.
int64_t Double_ToInt64Saturated(double x);
int32_t Double_ToInt32Saturated(double x);
uint32_t Double_ToUint32Saturated(double x);

// The arguments of a built-in call as a handler reads them. The registry does
// not enforce argument counts, so a handler reads through this view, in which
// positions not given read as undefined (and so fail their reader's type
// check) instead of past the caller's values. The view copies the values
// without taking references; it lives only for the handler's call.
template <int N> struct BuiltinArgs
{
    RValue values[N];

    BuiltinArgs(int argc, const RValue* args)
    {
        for (int i = 0; i < N; ++i)
            values[i] = (i < argc && args != nullptr) ? args[i] : RValue_MakeUndefined();
    }
    operator const RValue*() const { return values; }
};
