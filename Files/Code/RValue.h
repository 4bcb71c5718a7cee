// The script language's dynamic value. Every variable, argument, result and
// member is one 16-byte RValue: an 8-byte payload, a flags word and a kind
// word whose low 24 bits hold the kind.
#pragma once

#include <cstdint>

struct SharedString;

enum RValueKind : uint32_t
{
    kRValueReal = 0,
    kRValueString = 1,
    kRValueArray = 2,
    kRValuePtr = 3,
    kRValueVec3 = 4,
    kRValueUndefined = 5,
    kRValueObject = 6,
    kRValueInt32 = 7,
    kRValueVec4 = 8,
    kRValueVec44 = 9,
    kRValueInt64 = 10,
    kRValueAccessor = 11,
    kRValueNull = 12,
    kRValueBool = 13,
    kRValueIterator = 14,
    // A value nothing ever wrote (a variable never assigned).
    kRValueUnset = 0xFFFFFF,
};

// Readers always mask the kind word with this; the bits above are free.
constexpr uint32_t kRValueKindMask = 0xFFFFFFu;
// Bit (kind & 31) of this set marks the kinds that hold a reference and must
// be released before they are overwritten: string, array and object.
constexpr uint32_t kRValueRefKindBits = 0x46u;
// Flag of a pointer value that owns its (polymorphic) pointee.
constexpr uint32_t kRValueFlagOwnedPointee = 0x8u;

// Base of anything a pointer value may own: releasing an owning pointer value
// deletes the pointee through its virtual destructor.
struct IOwnedPointee
{
    virtual ~IOwnedPointee() = default;
};

struct RValue
{
    union
    {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        SharedString* pString;
        IOwnedPointee* pOwned;
    };
    uint32_t flags;
    uint32_t kind;
};

static_assert(sizeof(RValue) == 16, "RValue is a 16-byte value in every layout scripts can see");

inline uint32_t RValue_Kind(const RValue* value)
{
    return value->kind & kRValueKindMask;
}

inline bool RValue_IsRefKind(uint32_t kind)
{
    return ((kRValueRefKindBits >> (kind & 31u)) & 1u) != 0;
}

// Fresh values (no reference held, flags clear).
inline RValue RValue_MakeReal(double x)
{
    RValue v;
    v.v64 = 0;
    v.val = x;
    v.flags = 0;
    v.kind = kRValueReal;
    return v;
}

inline RValue RValue_MakeInt32(int32_t i)
{
    RValue v;
    v.v64 = 0;
    v.v32 = i;
    v.flags = 0;
    v.kind = kRValueInt32;
    return v;
}

inline RValue RValue_MakeInt64(int64_t i)
{
    RValue v;
    v.v64 = i;
    v.flags = 0;
    v.kind = kRValueInt64;
    return v;
}

inline RValue RValue_MakeBool(bool b)
{
    RValue v = RValue_MakeReal(b ? 1.0 : 0.0);
    v.kind = kRValueBool;
    return v;
}

inline RValue RValue_MakePtr(void* p)
{
    RValue v;
    v.v64 = 0;
    v.ptr = p;
    v.flags = 0;
    v.kind = kRValuePtr;
    return v;
}

inline RValue RValue_MakeKind(uint32_t kind)
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = kind;
    return v;
}

inline RValue RValue_MakeUndefined()
{
    return RValue_MakeKind(kRValueUndefined);
}

// Drops the reference the value holds; kind and flags stay as they are.
void RValue_DropRef(RValue* value);
// Reference half of a copy: `destination` already has its flags and kind
// written and its old content released.
void RValue_CopyRef(RValue* destination, const RValue* source, uint32_t kind);
// Full assignment: releases the destination's old content, copies the source.
RValue* RValue_Assign(RValue* destination, const RValue* source);
// The name every type message prints for the value's kind.
const char* RValue_KindName(const RValue* value);

// Copy into a fresh value (one whose old content needs no release): flags,
// kind, then the reference or the payload. A copy never owns a pointee.
void RValue_CopyFresh(RValue* destination, const RValue* source);

// A value owned by a scope: its reference, if any, is dropped on every way
// out, errors included.
struct HeldValue
{
    RValue value = RValue_MakeUndefined();
    HeldValue() = default;
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
    ~HeldValue()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
};

// A growable text: `length` bytes in use of `capacity` allocated, NUL-ended.
// Starts all zero; the owner frees `text` with Code_MemFree.
struct TextBuilder
{
    char* text;
    int capacity;
    int length;
};

// Compound assignments of compiled code. Each returns `left`; a failure is a
// runtime error that leaves `left` as it was.
RValue* RValue_AddAssign(RValue* left, const RValue* right);
RValue* RValue_SubAssign(RValue* left, const RValue* right);
RValue* RValue_MulAssign(RValue* left, const RValue* right);
RValue* RValue_DivAssign(RValue* left, const RValue* right);
// `left` becomes `right`'s text repeated RValue_ToInt32(left) times.
void RValue_RepeatString(RValue* left, const RValue* right);
void RValue_AddInt(RValue* value, int32_t n);
// `destination` is fresh (not released first) and becomes source - n,
// source * n or source / x; when the operation raises, it is released again
// (left undefined) before the error leaves.
void RValue_MinusInt(RValue* destination, const RValue* source, int32_t n);
void RValue_TimesInt(RValue* destination, const RValue* source, int32_t n);
void RValue_TimesInt64(RValue* destination, const RValue* source, int64_t n);
void RValue_DivideReal(RValue* destination, const RValue* source, double x);

// Comparisons against an integer with the comparison epsilon. The ordering
// ones report array errors; undefined against n makes each of them false.
bool RValue_LessThanInt(const RValue* value, int32_t n);
bool RValue_LessEqualInt(const RValue* value, int32_t n);
bool RValue_GreaterThanInt(const RValue* value, int32_t n);
bool RValue_GreaterEqualInt(const RValue* value, int32_t n);
bool RValue_EqualsInt(const RValue* value, int32_t n);

// Raises "invalid type for <operator> lhs=... rhs=..." with both values'
// texts and kind numbers.
void RValue_OperatorTypeError(const char* op, const RValue* left, const RValue* right);
// Appends the value's text; an undefined value raises "unable to add
// undefined to a string" and appends nothing.
void RValue_AppendText(TextBuilder* builder, const RValue* value);

// The value as a double when its kind is numeric (number, bool, int32,
// int64); false for every other kind.
bool RValue_NumberOf(const RValue* value, double* out);
// The same as a double, 0 for every other kind.
double RValue_NumberOrZero(const RValue* value);
