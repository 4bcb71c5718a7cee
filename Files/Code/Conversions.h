// The language run-time's value rules: conversion to a primitive through an
// object's "valueOf" and "toString" methods, to number, integer, string and
// bool, strict and loose equality and the relational comparison. They follow
// the ECMAScript 5 rules, extended to the engine's own kinds (int32, int64,
// instances). JS_ToNumber itself lives in NumberParse.h.
//
// Every conversion that may run a script method returns a status:
// kJSStatusDone, kJSStatusNotConvertible (the caller reports its own error)
// or kJSStatusThrown (a try block of an older interpreter state took a thrown
// exception; the caller stops and passes it on).
#pragma once

#include "Files/Code/NumberParse.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class ZkObjectBase;

// Hints of F_JS_ToPrimitive and JS_Object_DefaultValue. The kind codes of
// int32 and int64 (7 and 10) order the methods as the number hint does; any
// other hint orders them by the object's class name ("Date": text first).
constexpr int32_t kJSHintNumber = 0;
constexpr int32_t kJSHintString = 1;

// Buffer JS_ToString formats a number into; always enough for the shortest
// digits.
constexpr int kJSNumberTextSize = 256;

// `out` (a value whose old content is released) becomes a primitive copy of
// `value` (with its reference); objects go through JS_Object_DefaultValue.
int F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint);
// The primitive of a struct through "valueOf"/"toString", in the hint's
// order. 1 when neither method gives a primitive.
int JS_Object_DefaultValue(ZkObjectBase* object, RValue* out, int32_t hint);

// The number truncated toward zero; NaN gives 0, infinities stay.
double JS_ToInteger(const RValue* value);
// The number wrapped into 32 bits, written into `out` as a number (kind 0).
int JS_ToInt32(RValue* out, const RValue* value);
int JS_ToUint32(RValue* out, const RValue* value);
// `out` becomes the value's text (a new string value); an object without
// text leaves it unset.
int JS_ToString(RValue* out, const RValue* value);
bool JS_ToBoolean(const RValue* value);

// An object value whose object is a function object.
bool JS_IsCallable(const RValue* value);
bool Object_IsFunction(const ZkObjectBase* object);

// "===".
bool JS_StrictEquals(const RValue* a, const RValue* b);
// "==": `out` becomes the number 1.0 or 0.0.
int JS_AbstractEquals(RValue* out, const RValue* a, const RValue* b);
// x < y: `out` becomes the number 1.0 or 0.0, or undefined when a side is
// NaN. `leftFirst` converts x before y.
int JS_Compare(RValue* out, const RValue* x, const RValue* y, bool leftFirst);

// Kinds 0, 1, 5, 7, 10, 12 and 13.
bool JS_IsPrimitive(const RValue* value);
bool JS_IsPrimitiveKind(uint32_t kind);
// False when the kinds are equal or both numeric (0, 7, 10, 13).
bool JS_TypesDiffer(uint32_t kindA, uint32_t kindB);
// Infinity or NaN (all exponent bits set).
bool Double_IsNonFinite(double x);

// Raises `message` as a runtime error (the interpreter's operators).
void JS_ReportError(const char* message);

// A walk over UTF-8 text, one code point at a time, without validation.
struct Utf8Cursor
{
    const char* start;
    const char* position;
    int32_t length; // bytes
};
void Utf8Cursor_Init(Utf8Cursor* cursor, const char* text);
void Utf8Cursor_Reset(Utf8Cursor* cursor);
// The code point at the position (1 to 4 bytes); the position advances.
int32_t Utf8Cursor_Next(Utf8Cursor* cursor);
// 1 with `*unit1` for a code point below 0x10000, else 2 with the surrogate
// pair in `*unit1`, `*unit2`.
int Utf16_FromCodePoint(int32_t codePoint, uint16_t* unit1, uint16_t* unit2);

// interface settled
