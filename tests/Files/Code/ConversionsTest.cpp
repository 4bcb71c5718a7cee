/*
 * Pins down how script values convert to text, numbers, truth values and primitives, how equality
 * and ordering build on that, and how the UTF-8 and UTF-16 helpers step through text. Tests
 * without objects work on plain values, while the JSObjectConversions fixture first sets up the
 * variable tables and model services that structs with named methods need. Its native methods
 * append to one shared log, so a test can check which methods ran and in what order. Results live
 * in Value holders that release them, and ErrorOf turns a raised error into text to compare.
 */
#include "Files/Code/Conversions.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Run/Wiring.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The kind number messages print for an unset value.
constexpr int kUnsetKindNumber = 0xFFFFFF;

std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<none>";
}

// A value that releases what it holds at the end of a case.
struct Value
{
    RValue v;
    explicit Value(RValue value = RValue_MakeUndefined()) : v(value) {}
    explicit Value(const char* text) : v(RValue_MakeUndefined()) { RValue_SetString(&v, text); }
    ~Value() { RValue_DropRef(&v); }
    // Copying is off so that a held value has one owner, whose destructor drops the reference.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    // Taking the address of a Value gives the inner RValue, which lets it be passed straight to
    // the conversion functions as input or output.
    RValue* operator&() { return &v; }
};

RValue Null()
{
    return RValue_MakeKind(kRValueNull);
}

// Stores the bare pointer without touching what it points to, so null and even the address of a
// plain int can be wrapped.
RValue ObjectValue(void* object)
{
    RValue v = RValue_MakeKind(kRValueObject);
    v.ptr = object;
    return v;
}

std::string TextOf(const RValue* value)
{
    Value out;
    EXPECT_EQ(JS_ToString(&out, value), kJSStatusDone);
    EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueString));
    // The characters are copied into the returned std::string before out is destroyed and drops
    // its reference.
    return RValue_StringText(&out.v);
}

} // namespace

// ---- Primitive values --------------------------------------------------------------

TEST(JSToStringPrimitives, TextOfEveryKind)
{
    Value array(RValue_MakeKind(kRValueArray));
    // Negative zero loses its sign, 1e21 is written with an exponent, and the 64-bit integer 1 <<
    // 40 prints all its digits. Unset and pointer values still convert with status done, which
    // TextOf checks, and give the "[[unknown]]" text.
    const struct
    {
        RValue value;
        const char* text;
    } cases[] = {
        {RValue_MakeReal(0.1), "0.1"},
        {RValue_MakeReal(-0.0), "0"},
        {RValue_MakeReal(kNaN), "NaN"},
        {RValue_MakeReal(kInf), "Infinity"},
        {RValue_MakeReal(-kInf), "-Infinity"},
        {RValue_MakeReal(1e21), "1e+21"},
        {RValue_MakeReal(-2.5e-10), "-2.5e-10"},
        {RValue_MakeInt32(5), "5"},
        {RValue_MakeInt64(INT64_C(1) << 40), "1099511627776"},
        {RValue_MakeBool(true), "true"},
        {RValue_MakeBool(false), "false"},
        {RValue_MakeUndefined(), "undefined"},
        {Null(), "null"},
        {RValue_MakeKind(kRValueUnset), "[[unknown]]"},
        {RValue_MakePtr(nullptr), "[[unknown]]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextOf(&c.value), c.text) << RValue_KindName(&c.value);
    EXPECT_EQ(TextOf(&array.v), "[[unknown]]");
}

TEST(JSToStringPrimitives, StringIsSharedAndOutputIsReleasedFirst)
{
    Value text("abc");
    Value out("old text");
    ASSERT_EQ(JS_ToString(&out, &text), kJSStatusDone);
    // The same string object must come back, not a copy of its characters, so its count is 2: one
    // reference for text and one for out.
    EXPECT_EQ(out.v.pString, text.v.pString);
    EXPECT_EQ(text.v.pString->m_RefCount.load(), 2);
    // Converting a value into itself keeps it valid.
    Value number(RValue_MakeReal(2.5));
    // Source and output are the same value here, so the number has to be read before the output is
    // released and overwritten.
    ASSERT_EQ(JS_ToString(&number, &number), kJSStatusDone);
    EXPECT_STREQ(RValue_StringText(&number.v), "2.5");
}

TEST(JSIntegers, WrapIntoThirtyTwoBits)
{
    // The fraction is dropped first and the rest is taken modulo 4294967296. So 4294967297.9
    // becomes 4294967297 and then 1, and -2147483649 plus 4294967296 gives 2147483647. The signed
    // column then reads results from 2147483648 upwards as negative. NaN and both infinities give
    // 0.
    const struct
    {
        RValue value;
        double int32;
        double uint32;
    } cases[] = {
        {RValue_MakeReal(2147483648.0), -2147483648.0, 2147483648.0},
        {RValue_MakeReal(-1.0), -1.0, 4294967295.0},
        {RValue_MakeReal(4294967296.0), 0.0, 0.0},
        {RValue_MakeReal(4294967297.9), 1.0, 1.0},
        {RValue_MakeReal(-2147483649.0), 2147483647.0, 2147483647.0},
        {RValue_MakeReal(-1.9), -1.0, 4294967295.0},
        {RValue_MakeReal(kNaN), 0.0, 0.0},
        {RValue_MakeReal(kInf), 0.0, 0.0},
        {RValue_MakeReal(-kInf), 0.0, 0.0},
        {RValue_MakeInt64(INT64_C(0x1FFFFFFFF)), -1.0, 4294967295.0},
        {RValue_MakeBool(true), 1.0, 1.0},
        {Null(), 0.0, 0.0},
        {RValue_MakeUndefined(), 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        Value out(RValue_MakeUndefined());
        ASSERT_EQ(JS_ToInt32(&out, &c.value), kJSStatusDone);
        // Even the 32-bit results are stored as real values, so the tests read them from val.
        EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueReal));
        EXPECT_EQ(out.v.val, c.int32) << c.value.val;
        ASSERT_EQ(JS_ToUint32(&out, &c.value), kJSStatusDone);
        EXPECT_EQ(out.v.val, c.uint32) << c.value.val;
    }
    Value text(" 12 ");
    Value out;
    JS_ToInt32(&out, &text);
    EXPECT_EQ(out.v.val, 12.0);
    // The text is parsed as hexadecimal to 4294967295, which wraps to -1 as a signed number.
    Value hex("0xFFFFFFFF");
    JS_ToInt32(&out, &hex);
    EXPECT_EQ(out.v.val, -1.0);
}

TEST(JSIntegers, ToIntegerTruncatesTowardZero)
{
    // JS_ToInteger returns a plain double instead of filling an output value, and it does not
    // wrap: infinity stays infinite and 0x80000000 stays 2147483648.
    Value negative(RValue_MakeReal(-3.7));
    EXPECT_EQ(JS_ToInteger(&negative), -3.0);
    Value positive(RValue_MakeReal(3.7));
    EXPECT_EQ(JS_ToInteger(&positive), 3.0);
    Value nan(RValue_MakeReal(kNaN));
    EXPECT_EQ(JS_ToInteger(&nan), 0.0);
    Value inf(RValue_MakeReal(-kInf));
    EXPECT_EQ(JS_ToInteger(&inf), -kInf);
    // Trailing letters make the whole text fail as a number, so the result is 0 and not the
    // leading 12.
    Value text("12px");
    EXPECT_EQ(JS_ToInteger(&text), 0.0);
    Value big("0x80000000");
    EXPECT_EQ(JS_ToInteger(&big), 2147483648.0);
}

TEST(JSToBoolean, TruthOfEveryKind)
{
    Value empty("");
    Value text("0");
    Value nullString(RValue_MakeKind(kRValueString));
    // The text "0" is true although the number it spells is zero. An object is true by its kind
    // alone, even with a null pointer, while a string value with no string behind it is false.
    const struct
    {
        RValue value;
        bool truth;
    } cases[] = {
        {RValue_MakeReal(0.0), false},
        {RValue_MakeReal(kNaN), false},
        {RValue_MakeReal(-0.5), true},
        {RValue_MakeInt32(0), false},
        {RValue_MakeInt64(-1), true},
        {RValue_MakeBool(false), false},
        {RValue_MakeBool(true), true},
        {RValue_MakeUndefined(), false},
        {Null(), false},
        {ObjectValue(nullptr), true},
        {empty.v, false},
        {text.v, true},
        {nullString.v, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JS_ToBoolean(&c.value), c.truth) << RValue_KindName(&c.value);
    // The unset kind has no truth value and raises. The message carries the kind as a decimal
    // number, 16777215 for 0xFFFFFF.
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      RValue unset = RValue_MakeKind(kRValueUnset);
                      JS_ToBoolean(&unset);
                  }),
              "unhandled type (" + std::to_string(kUnsetKindNumber) + ") for JS_ToBoolean");
}

TEST(JSPredicates, KindsAndNonFiniteNumbers)
{
    EXPECT_TRUE(JS_IsPrimitiveKind(kRValueReal));
    EXPECT_TRUE(JS_IsPrimitiveKind(kRValueNull));
    EXPECT_FALSE(JS_IsPrimitiveKind(kRValueObject));
    EXPECT_FALSE(JS_IsPrimitiveKind(kRValueArray));
    EXPECT_FALSE(JS_IsPrimitiveKind(kRValueUnset));
    // Numeric kinds count as one type here, so int32 and bool do not differ, while null and
    // undefined do.
    EXPECT_FALSE(JS_TypesDiffer(kRValueInt32, kRValueBool));
    EXPECT_FALSE(JS_TypesDiffer(kRValueString, kRValueString));
    EXPECT_TRUE(JS_TypesDiffer(kRValueString, kRValueReal));
    EXPECT_TRUE(JS_TypesDiffer(kRValueNull, kRValueUndefined));
    EXPECT_TRUE(Double_IsNonFinite(kNaN));
    EXPECT_TRUE(Double_IsNonFinite(-kInf));
    // Close to the largest double but still finite, so a check by size alone would get it wrong.
    EXPECT_FALSE(Double_IsNonFinite(1e308));
    RValue number = RValue_MakeReal(1.0);
    EXPECT_FALSE(JS_IsCallable(&number));
    // A null object pointer must be answered with false before anything is read through it.
    RValue nullObject = ObjectValue(nullptr);
    EXPECT_FALSE(JS_IsCallable(&nullObject));
    RValue unset = RValue_MakeKind(kRValueUnset);
    EXPECT_FALSE(JS_IsCallable(&unset));
    // Arrays raise an error here, unlike the unset value just above, which is simply not callable.
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      RValue array = RValue_MakeKind(kRValueArray);
                      JS_IsCallable(&array);
                  }),
              "unhandled type for JS_IsCallable 2");
    // The percent sign must come through unchanged, so the message may not be used as a format
    // string.
    EXPECT_EQ(ErrorOf([] { JS_ReportError("plain 100% text"); }), "plain 100% text");
}

TEST(JSToPrimitive, PrimitivesCopyAndOtherKindsFail)
{
    Value text("abc");
    Value out;
    ASSERT_EQ(F_JS_ToPrimitive(&out, &text, kJSHintNumber), kJSStatusDone);
    // A primitive is handed on as it is, whatever the hint: the output shares the string object
    // and adds one reference.
    EXPECT_EQ(out.v.pString, text.v.pString);
    EXPECT_EQ(text.v.pString->m_RefCount.load(), 2);
    // A null object converts as null does.
    Value nullObject(ObjectValue(nullptr));
    ASSERT_EQ(F_JS_ToPrimitive(&out, &nullObject, kJSHintString), kJSStatusDone);
    EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueNull));
    EXPECT_EQ(TextOf(&nullObject.v), "null");
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      Value unset(RValue_MakeKind(kRValueUnset));
                      Value result;
                      F_JS_ToPrimitive(&result, &unset, kJSHintNumber);
                  }),
              "unhandled type for F_JS_ToPrimitive (" + std::to_string(kUnsetKindNumber) + ")");
    // With errors suppressed the call returns instead of throwing, and the status is what tells
    // the caller that it failed. The flag is global, so it has to be switched off again or later
    // tests would miss their errors.
    Error_SetSuppressed(true);
    Value unset(RValue_MakeKind(kRValueUnset));
    EXPECT_EQ(F_JS_ToPrimitive(&out, &unset, kJSHintNumber), kJSStatusNotConvertible);
    Error_SetSuppressed(false);
}

// ---- Equality and comparison ---------------------------------------------------------------

TEST(JSEquality, StrictEquals)
{
    Value one("one");
    Value otherOne("one");
    Value two("two");
    // These ints only lend two distinct addresses. Strict equality has to compare object pointers
    // without looking behind them, since no real object is there.
    int objectA = 0;
    int objectB = 0;
    // Numeric kinds compare by value, so int32 5 equals real 5.0, and strings compare by content.
    // NaN differs from itself, null differs from undefined, and a raw pointer is unequal even to
    // the same pointer.
    const struct
    {
        RValue a;
        RValue b;
        bool equal;
    } cases[] = {
        {RValue_MakeInt32(5), RValue_MakeReal(5.0), true},
        {RValue_MakeBool(true), RValue_MakeReal(1.0), true},
        {RValue_MakeInt64(7), RValue_MakeInt32(7), true},
        {one.v, otherOne.v, true},
        {one.v, two.v, false},
        {RValue_MakeUndefined(), RValue_MakeUndefined(), true},
        {Null(), Null(), true},
        {Null(), RValue_MakeUndefined(), false},
        {RValue_MakeReal(kNaN), RValue_MakeReal(kNaN), false},
        {RValue_MakeReal(0.0), RValue_MakeReal(-0.0), true},
        {one.v, RValue_MakeReal(1.0), false},
        {ObjectValue(&objectA), ObjectValue(&objectA), true},
        {ObjectValue(&objectA), ObjectValue(&objectB), false},
        {RValue_MakePtr(&objectA), RValue_MakePtr(&objectA), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JS_StrictEquals(&c.a, &c.b), c.equal) << RValue_KindName(&c.a) << " " << RValue_KindName(&c.b);
}

TEST(JSEquality, AbstractEqualsOfPrimitives)
{
    Value textOne("1");
    Value textAbc("abc");
    Value otherAbc("abc");
    Value blankTen(" 10 ");
    // Unlike strict equality, null equals undefined here, and text or a bool is turned into a
    // number when the other side is one. Int32 operands behave differently from the strict case: 3
    // against 3, and 1 against real 1.0, both compare unequal.
    const struct
    {
        RValue a;
        RValue b;
        bool equal;
    } cases[] = {
        {Null(), RValue_MakeUndefined(), true},
        {RValue_MakeUndefined(), Null(), true},
        {textOne.v, RValue_MakeReal(1.0), true},
        {RValue_MakeReal(1.0), textOne.v, true},
        {RValue_MakeReal(10.0), blankTen.v, true},
        {RValue_MakeReal(kNaN), RValue_MakeReal(kNaN), false},
        {RValue_MakeReal(0.0), RValue_MakeReal(-0.0), true},
        {RValue_MakeInt32(3), RValue_MakeInt32(3), false},
        {RValue_MakeBool(true), RValue_MakeReal(1.0), true},
        {RValue_MakeBool(true), textOne.v, true},
        {textOne.v, RValue_MakeBool(true), true},
        {RValue_MakeBool(false), RValue_MakeBool(false), true},
        {textAbc.v, otherAbc.v, true},
        {textAbc.v, RValue_MakeReal(1.0), false},
        {Null(), RValue_MakeReal(0.0), false},
        {RValue_MakeInt32(1), RValue_MakeReal(1.0), false},
    };
    for (const auto& c : cases)
    {
        Value out(RValue_MakeUndefined());
        ASSERT_EQ(JS_AbstractEquals(&out, &c.a, &c.b), kJSStatusDone);
        // The answer is a real 1 or 0, not a bool value.
        EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueReal));
        EXPECT_EQ(out.v.val, c.equal ? 1.0 : 0.0) << RValue_KindName(&c.a) << " " << RValue_KindName(&c.b);
    }
}

TEST(JSCompare, StringsNumbersAndNaN)
{
    Value ab("ab");
    Value abc("abc");
    Value a("a");
    Value b("b");
    // Ordering goes by code point: this letter is 0xE9 and "z" is 0x7A, so "z" is the smaller one.
    Value eAcute("\xC3\xA9");
    Value z("z");
    Value twelve("12");
    // Same length, not prefixes of each other, but decoding alike: the walk
    // stops at the terminators.
    Value lookAlikeA("\xC3\xA9");
    // The second byte gives its low six bits, and 0x29 and 0xA9 share them. Both texts therefore
    // decode to (3 << 6) + 0x29 = 0xE9, and neither is less than the other.
    Value lookAlikeB("\xC3\x29");
    // Two strings compare as text, while mixed kinds compare as numbers. "12" against 9 is
    // therefore 12 < 9 and false, although the text "12" would sort before "9". Null counts as 0
    // and true as 1, and undefined becomes NaN, which leaves the comparison without an answer.
    const struct
    {
        RValue x;
        RValue y;
        double less; // NaN: undefined
    } cases[] = {
        {ab.v, abc.v, 1.0},
        {abc.v, ab.v, 0.0},
        {ab.v, ab.v, 0.0},
        {b.v, a.v, 0.0},
        {a.v, b.v, 1.0},
        {eAcute.v, z.v, 0.0},
        {z.v, eAcute.v, 1.0},
        {lookAlikeA.v, lookAlikeB.v, 0.0},
        {RValue_MakeReal(kNaN), RValue_MakeReal(1.0), kNaN},
        {RValue_MakeReal(1.0), RValue_MakeUndefined(), kNaN},
        {RValue_MakeInt32(1), RValue_MakeReal(2.0), 1.0},
        {twelve.v, RValue_MakeReal(9.0), 0.0},
        {Null(), RValue_MakeBool(true), 1.0},
    };
    for (const auto& c : cases)
    {
        Value out(RValue_MakeUndefined());
        ASSERT_EQ(JS_Compare(&out, &c.x, &c.y, true), kJSStatusDone);
        // NaN marks the cases whose result is undefined. It needs its own branch because NaN never
        // equals itself, so an equality check could not match it.
        if (std::isnan(c.less))
            EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueUndefined));
        else
            EXPECT_EQ(out.v.val, c.less) << RValue_StringText(&c.x) << " < " << RValue_StringText(&c.y);
    }
    // The error comes from the primitive conversion of the unset operand, so it names
    // F_JS_ToPrimitive and not the comparison.
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      Value out;
                      Value unset(RValue_MakeKind(kRValueUnset));
                      Value one(RValue_MakeReal(1.0));
                      JS_Compare(&out, &one, &unset, false);
                  }),
              "unhandled type for F_JS_ToPrimitive (" + std::to_string(kUnsetKindNumber) + ")");
    Error_SetSuppressed(true);
    Value out;
    Value unset(RValue_MakeKind(kRValueUnset));
    EXPECT_EQ(JS_Compare(&out, &unset, &unset, true), kJSStatusNotConvertible);
    // A suppressed failure still writes the output: a real 0, which reads as "not less" unless the
    // status is checked.
    EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueReal));
    EXPECT_EQ(out.v.val, 0.0);
    Error_SetSuppressed(false);
}

// ---- Text walks -------------------------------------------------------------------------

TEST(JSText, Utf8CursorWalksCodePoints)
{
    // One, two and four bytes make three code points. The length counts bytes, so it is 7, and
    // after the third step the cursor rests on the terminator.
    const char* text = "a\xC3\xA9\xF0\x9F\x98\x80";
    Utf8Cursor cursor;
    Utf8Cursor_Init(&cursor, text);
    EXPECT_EQ(cursor.length, 7);
    EXPECT_EQ(Utf8Cursor_Next(&cursor), 0x61);
    EXPECT_EQ(Utf8Cursor_Next(&cursor), 0xE9);
    EXPECT_EQ(Utf8Cursor_Next(&cursor), 0x1F600);
    EXPECT_EQ(cursor.position, text + 7);
    Utf8Cursor_Reset(&cursor);
    EXPECT_EQ(cursor.position, text);
    EXPECT_EQ(Utf8Cursor_Next(&cursor), 0x61);
}

TEST(JSText, Utf16Units)
{
    uint16_t unit1 = 0;
    uint16_t unit2 = 0;
    EXPECT_EQ(Utf16_FromCodePoint(0x41, &unit1, &unit2), 1);
    EXPECT_EQ(unit1, 0x41);
    // 0xFFFF is the last code point that fits one unit; the return value is the number of units
    // written.
    EXPECT_EQ(Utf16_FromCodePoint(0xFFFF, &unit1, &unit2), 1);
    EXPECT_EQ(unit1, 0xFFFF);
    // Above 0xFFFF, 0x10000 is subtracted and the remaining 20 bits are split. 0x1F600 leaves
    // 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00. The
    // largest code point, 0x10FFFF, fills both halves with ones.
    EXPECT_EQ(Utf16_FromCodePoint(0x1F600, &unit1, &unit2), 2);
    EXPECT_EQ(unit1, 0xD83D);
    EXPECT_EQ(unit2, 0xDE00);
    EXPECT_EQ(Utf16_FromCodePoint(0x10FFFF, &unit1, &unit2), 2);
    EXPECT_EQ(unit1, 0xDBFF);
    EXPECT_EQ(unit2, 0xDFFF);
}

// ---- Objects: conversion through "valueOf" and "toString" -------------------------------------

namespace
{

// What the native methods of these tests did, in call order.
std::string& MethodLog()
{
    // The static string outlives a single test, which is why SetUp clears it.
    static std::string log;
    return log;
}

// The two ordinary methods give results of different kinds, 42 and "seven", so the converted value
// alone already shows which one was used.
void ValueOfGives42(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    MethodLog() += "valueOf;";
    result = RValue_MakeReal(42.0);
}

void ToStringGivesSeven(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    MethodLog() += "toString;";
    RValue_SetString(&result, "seven");
}

// Gives back an object, which is not a primitive, so the conversion has to go on to its next
// method. The self argument is typed as an instance but is a struct here, hence the cast.
void GivesSelf(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    MethodLog() += "self;";
    result = ObjectValue(reinterpret_cast<ZkObjectBase*>(self));
}

// Logs the argument count and the first argument, or -1 when there is none. Its string result is
// there for the caller to release, as Object_CallMethodByName returns nothing to the test.
void LogsArguments(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    MethodLog() += "hook(" + std::to_string(argc) + "," + std::to_string(argc > 0 ? args[0].val : -1.0) + ");";
    RValue_SetString(&result, "released by the caller");
}

void Raises(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    RaiseRuntimeError("method failed");
}

// The real variable registry and property model, fresh for each test.
class JSObjectConversions : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Variable_InitTables(0, 0);
        Wire_VariableNameServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        MethodLog().clear();
    }
    // Model and name services are unhooked before the tables are freed. Suppression is switched
    // off here too, because a failed ASSERT leaves a test early and could skip its own reset.
    void TearDown() override
    {
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Error_SetSuppressed(false);
    }

    static ZkObjectBase* NewStruct(const char* className = "Object")
    {
        ZkObjectBase* object =
            ZkObjectBase_Alloc(ZkObjectBase_NewObjectSlotCount(), kRValueUnset, kObjectKindStruct, false);
        Object_InitPlainObject(object);
        // Assigned after the initialisation so that the caller's name is the one that stays. The
        // name matters to conversion: "Date" changes which method is tried first.
        object->className = className;
        return object;
    }

    // Wraps the handler in a function object before storing it, because the conversion passes over
    // a member that is not a function.
    static void AddMethod(ZkObjectBase* object, const char* name, ScriptRefNativeHandler handler)
    {
        object->SetMemberObject(name, JS_NewNativeFunction(handler, 0, false), kMemberConfigurable | kMemberWritable);
    }

    // A struct with both methods.
    static ZkObjectBase* NewBothMethods(const char* className = "Object")
    {
        ZkObjectBase* object = NewStruct(className);
        AddMethod(object, "valueOf", &ValueOfGives42);
        AddMethod(object, "toString", &ToStringGivesSeven);
        return object;
    }
};

} // namespace

// The number hint tries "valueOf" first and the string hint "toString". The int64 kind passed as a
// hint acts like the number hint.
TEST_F(JSObjectConversions, HintOrdersTheMethods)
{
    Value both(ObjectValue(NewBothMethods()));
    Value out;
    ASSERT_EQ(F_JS_ToPrimitive(&out, &both, kJSHintNumber), kJSStatusDone);
    EXPECT_EQ(out.v.val, 42.0);
    ASSERT_EQ(F_JS_ToPrimitive(&out, &both, kJSHintString), kJSStatusDone);
    EXPECT_STREQ(RValue_StringText(&out.v), "seven");
    ASSERT_EQ(F_JS_ToPrimitive(&out, &both, int32_t(kRValueInt64)), kJSStatusDone);
    EXPECT_EQ(out.v.val, 42.0);
    // Any other hint: "valueOf" first, but "toString" first for a Date.
    ASSERT_EQ(F_JS_ToPrimitive(&out, &both, int32_t(kRValueUndefined)), kJSStatusDone);
    EXPECT_EQ(out.v.val, 42.0);
    Value date(ObjectValue(NewBothMethods("Date")));
    ASSERT_EQ(F_JS_ToPrimitive(&out, &date, int32_t(kRValueUndefined)), kJSStatusDone);
    EXPECT_STREQ(RValue_StringText(&out.v), "seven");
    // Five conversions make five entries, so the second method is not called once the first has
    // given a primitive.
    EXPECT_EQ(MethodLog(), "valueOf;toString;valueOf;valueOf;toString;");

    EXPECT_EQ(TextOf(&both.v), "seven");
    ASSERT_EQ(JS_ToNumber(&out, &both, false), kJSStatusDone);
    EXPECT_EQ(out.v.val, 42.0);
}

// "valueOf" returns an object, so "toString" is called next and its text is what gets converted.
// The status is still done, because NaN is a valid number result.
TEST_F(JSObjectConversions, NonPrimitiveResultTriesTheNextMethod)
{
    ZkObjectBase* object = NewStruct();
    AddMethod(object, "valueOf", &GivesSelf);
    AddMethod(object, "toString", &ToStringGivesSeven);
    Value value(ObjectValue(object));
    Value out;
    ASSERT_EQ(JS_ToNumber(&out, &value, false), kJSStatusDone);
    EXPECT_TRUE(std::isnan(out.v.val)); // "seven" as a number
    EXPECT_EQ(MethodLog(), "self;toString;");
}

TEST_F(JSObjectConversions, NoMethodGivesAPrimitive)
{
    ZkObjectBase* bare = NewStruct();
    Value value(ObjectValue(bare));
    // Starts at 5 so the checks can tell an untouched output from a written one. A failed
    // conversion to a primitive or a number leaves it alone, while a failed JS_ToString sets it to
    // unset.
    Value out(RValue_MakeReal(5.0));
    EXPECT_EQ(F_JS_ToPrimitive(&out, &value, kJSHintNumber), kJSStatusNotConvertible);
    EXPECT_EQ(out.v.val, 5.0);
    EXPECT_EQ(JS_ToNumber(&out, &value, false), kJSStatusNotConvertible);
    EXPECT_EQ(out.v.val, 5.0);
    EXPECT_EQ(JS_ToString(&out, &value), kJSStatusNotConvertible);
    EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueUnset));
    // A member that is not a function is passed over.
    bare->SetMemberReal("valueOf", 3.0, kPropertyAllBits);
    EXPECT_EQ(F_JS_ToPrimitive(&out, &value, kJSHintNumber), kJSStatusNotConvertible);
    // An inherited method counts.
    ZkObjectBase* child = NewStruct();
    // The child has no methods of its own, so they must be found through its prototype.
    child->prototype = NewBothMethods();
    Value inherited(ObjectValue(child));
    ASSERT_EQ(F_JS_ToPrimitive(&out, &inherited, kJSHintString), kJSStatusDone);
    EXPECT_STREQ(RValue_StringText(&out.v), "seven");
}

TEST_F(JSObjectConversions, AnInstanceIsItsId)
{
    // No conversion method is added to the instance; its number is the id given here, returned as
    // a real.
    CInstance* instance = CInstance_New(100321, 0, false, 0.0f, 0.0f);
    Value value(ObjectValue(instance));
    Value out;
    ASSERT_EQ(JS_ToNumber(&out, &value, false), kJSStatusDone);
    EXPECT_EQ(RValue_Kind(&out.v), uint32_t(kRValueReal));
    EXPECT_EQ(out.v.val, 100321.0);
    delete instance;
}

TEST_F(JSObjectConversions, EqualityAndComparisonThroughPrimitives)
{
    Value both(ObjectValue(NewBothMethods()));
    Value bare(ObjectValue(NewStruct()));
    Value number(RValue_MakeReal(42.0));
    Value text("42");
    Value out;
    ASSERT_EQ(JS_AbstractEquals(&out, &both, &number), kJSStatusDone);
    EXPECT_EQ(out.v.val, 1.0);
    ASSERT_EQ(JS_AbstractEquals(&out, &text, &both), kJSStatusDone);
    EXPECT_EQ(out.v.val, 1.0);
    // The same object on both sides is equal. The next check pairs two different objects and gives
    // 0 without an error, although bare cannot be converted, so two objects are not turned into
    // primitives.
    ASSERT_EQ(JS_AbstractEquals(&out, &both, &both), kJSStatusDone);
    EXPECT_EQ(out.v.val, 1.0);
    ASSERT_EQ(JS_AbstractEquals(&out, &both, &bare), kJSStatusDone);
    EXPECT_EQ(out.v.val, 0.0);
    // Against a number the struct does have to convert, and the message says which side failed.
    EXPECT_EQ(ErrorOf([&] { JS_AbstractEquals(&out, &bare, &number); }),
              "Failed to convert left-hand-side of == to a primitive.");
    EXPECT_EQ(ErrorOf([&] { JS_AbstractEquals(&out, &number, &bare); }),
              "Failed to convert right-hand-side of == to a primitive.");
    Error_SetSuppressed(true);
    // Under suppression the same failure comes back as a status, with the output set to 0.
    EXPECT_EQ(JS_AbstractEquals(&out, &bare, &text), kJSStatusNotConvertible);
    EXPECT_EQ(out.v.val, 0.0);
    Error_SetSuppressed(false);

    Value fifty(RValue_MakeReal(50.0));
    // "valueOf" gives 42, and 42 < 50 yields 1.
    ASSERT_EQ(JS_Compare(&out, &both, &fifty, true), kJSStatusDone);
    EXPECT_EQ(out.v.val, 1.0);
    EXPECT_EQ(ErrorOf([&] { JS_Compare(&out, &fifty, &bare, true); }),
              "Comparison failed to convert left argument to primitive value.");
}

// The output is not touched before the method has returned, so when the method raises, the old
// text is still there.
TEST_F(JSObjectConversions, MethodErrorLeavesNothingBehind)
{
    ZkObjectBase* object = NewStruct();
    AddMethod(object, "toString", &Raises);
    Value value(ObjectValue(object));
    Value out("kept");
    EXPECT_EQ(ErrorOf([&] { JS_ToString(&out, &value); }), "method failed");
    EXPECT_STREQ(RValue_StringText(&out.v), "kept");
}

// The argument readers run structs through the same methods: number readers get 42 from "valueOf"
// and the string reader gets "seven" from "toString". A struct without methods raises nothing here
// and reads as 0 or as no text.
TEST_F(JSObjectConversions, ReadersConvertStructs)
{
    Value both(ObjectValue(NewBothMethods()));
    Value bare(ObjectValue(NewStruct()));
    g_pCurrentBuiltinName = "test_reader";
    EXPECT_EQ(ZkGI32(&both.v, 0), 42);
    EXPECT_EQ(ZkGU32(&both.v, 0), 42u);
    EXPECT_EQ(ZkGI64(&both.v, 0), 42);
    EXPECT_EQ(ZkGR(&both.v, 0), 42.0);
    EXPECT_EQ(ZkGF(&both.v, 0), 42.0f);
    EXPECT_STREQ(ZkGS(&both.v, 0), "seven");
    // A struct that gives no number reads as 0.
    EXPECT_EQ(ZkGR(&bare.v, 0), 0.0);
    EXPECT_EQ(ZkGI32(&bare.v, 0), 0);
    EXPECT_STREQ(ZkGS(&bare.v, 0), "");
    EXPECT_EQ(RValue_ToReal(&both.v), 42.0);
    EXPECT_EQ(RValue_ToInt32(&both.v), 42);
    EXPECT_EQ(RValue_ToInt64(&both.v), 42);
    // Texts a number reader takes go through the same conversion.
    Value partial("12abc");
    EXPECT_TRUE(std::isnan(ZkGR(&partial.v, 0)));
    EXPECT_EQ(ZkGI32(&partial.v, 0), 0);
    Scratch_Reset();
    // The name is a global, so it is put back for the tests that follow.
    g_pCurrentBuiltinName = kNoCurrentBuiltinName;
}

TEST_F(JSObjectConversions, TextOfAStructIsItsToString)
{
    Value both(ObjectValue(NewBothMethods()));
    Value bare(ObjectValue(NewStruct()));
    // Position, base and capacity describe a growing buffer. It starts out null, RValue_ToText
    // allocates it, and the test must free it with ZK_FREE.
    int position = 0;
    int capacity = 0;
    char* base = nullptr;
    RValue_ToText(&position, &base, &capacity, &both.v);
    EXPECT_STREQ(base, "seven");
    // The second call goes on with the same buffer and position. A struct without a text adds
    // nothing, so "seven" stays.
    RValue_ToText(&position, &base, &capacity, &bare.v);
    EXPECT_STREQ(base, "seven");
    ZK_FREE(base);
    // Both conversions must leave the visited set empty, including the one that found no method.
    EXPECT_EQ(VisitedSet_Count(), 0);
}

TEST_F(JSObjectConversions, CallMethodByNameCallsOnlyFunctionMembers)
{
    ZkObjectBase* object = NewStruct();
    AddMethod(object, "hook", &LogsArguments);
    object->SetMemberReal("number", 1.0, kPropertyAllBits);
    RValue args[1] = {RValue_MakeReal(3.0)};
    // The hook runs once and logs its argument as 3.000000, the six decimals of std::to_string.
    // The number member, the absent name and the null object are passed over without an error or a
    // log entry.
    Object_CallMethodByName(object, "hook", 1, args);
    Object_CallMethodByName(object, "number", 1, args);
    Object_CallMethodByName(object, "absent", 1, args);
    Object_CallMethodByName(nullptr, "hook", 1, args);
    EXPECT_EQ(MethodLog(), "hook(1,3.000000);");
}
