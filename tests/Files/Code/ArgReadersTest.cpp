/*
 * Checks how a script value turns into a C++ number, bool, text or pointer, and the exact error
 * text when it cannot. The ReaderTest cases mostly go through the ZkG readers, which take an
 * argument array and an index and start their messages with the current built-in's name, a global
 * the fixture sets and restores. The Conversions cases call the RValue functions on a single
 * value, and their rules for strings and out-of-range numbers often differ from the readers'. In
 * both, Arg owns the value and ErrorOf turns a thrown error into text to compare. The last tests
 * cover the visited set, the asset lookup through a replaceable finder, and member lookup on no
 * object.
 */
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/Checksum.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The message of the runtime error `f` raises, or "<none>".
std::string ErrorOf(const std::function<void()>& f)
{
    // Only the runtime's own exception type is caught, so anything else that is thrown still fails
    // the test.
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

// An object value by address only (nothing is read through it).
RValue ObjectValue(const void* object)
{
    // The value carries the object tag and an address but no real object, which is enough for
    // conversions that just compare the pointer with null.
    RValue v = RValue_MakeKind(kRValueObject);
    v.ptr = const_cast<void*>(object);
    return v;
}

// Holds one argument value and releases it at the end of a case.
struct Arg
{
    RValue value;
    explicit Arg(RValue v) : value(v) {}
    // Also the constructor that Arg(nullptr) selects, which gives a string value with a null text
    // rather than an undefined value.
    explicit Arg(const char* text) : value(RValue_MakeUndefined()) { RValue_SetString(&value, text); }
    ~Arg() { RValue_DropRef(&value); }
    // A copy would release the same value a second time in its destructor, so copying is ruled
    // out.
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
    // Lets a test write &Arg(...) on a temporary, which the built-in operator does not allow, and
    // hands the readers an RValue pointer. The temporary lives to the end of the full expression,
    // so the pointer must not be kept beyond it.
    const RValue* operator&() const { return &value; }
};

class ReaderTest : public ::testing::Test
{
  protected:
    void SetUp() override { g_pCurrentBuiltinName = "buffer_write"; }
    void TearDown() override
    {
        g_pCurrentBuiltinName = kNoCurrentBuiltinName;
        // Readers place the text of non-string values in the shared scratch area, so it is emptied
        // between tests.
        Scratch_Reset();
    }
};

} // namespace

// Reals lose their fraction first and then keep the low 32 bits: 4294967297 is 2^32 + 1 and reads
// as 1. The text "12abc" reads as NaN, as the ZkGR case below shows, and NaN becomes 0.
TEST_F(ReaderTest, I32TruncatesThenKeepsTheLowWord)
{
    EXPECT_EQ(ZkGI32(&Arg(RValue_MakeReal(4294967297.0)), 0), 1);
    EXPECT_EQ(ZkGI32(&Arg(RValue_MakeReal(-1.7)), 0), -1);
    EXPECT_EQ(ZkGI32(&Arg(RValue_MakeReal(kNaN)), 0), 0);
    EXPECT_EQ(ZkGI32(&Arg(RValue_MakeBool(true)), 0), 1);
    EXPECT_EQ(ZkGI32(&Arg(RValue_MakeInt32(-9)), 0), -9);
    EXPECT_EQ(ZkGI32(&Arg(RValue_MakeInt64(0x100000005LL)), 0), 5);
    EXPECT_EQ(ZkGI32(&Arg("42"), 0), 42);
    EXPECT_EQ(ZkGI32(&Arg("12abc"), 0), 0);
    // As a number this is 2147483648, one above INT32_MAX, so its low word is the smallest int32.
    EXPECT_EQ(ZkGI32(&Arg("0x80000000"), 0), INT32_MIN);
}

// The index counts from 0 but the message counts from 1, so index 2 is reported as argument 3.
TEST_F(ReaderTest, ReadsTheArgumentAtTheIndex)
{
    RValue args[3] = {RValue_MakeInt32(1), RValue_MakeInt32(2), RValue_MakeUndefined()};
    EXPECT_EQ(ZkGI32(args, 1), 2);
    EXPECT_EQ(ErrorOf([&] { ZkGI32(args, 2); }),
              "buffer_write argument 3 incorrect type (undefined) expecting a Number (ZkGI32)");
}

// Each message ends with the name of its reader, except ZkGI64's, which has no ending. ZkGI32 and
// ZkGR refuse a text with a leading minus, while ZkGF accepts "-3.5" in a later test.
TEST_F(ReaderTest, NumberReadersRejectWithTheirOwnEndings)
{
    Arg minus("-5");
    Arg word("abc");
    Arg ptr(RValue_MakePtr(nullptr));
    EXPECT_EQ(ErrorOf([&] { ZkGI32(&minus, 0); }),
              "buffer_write argument 1 incorrect type (string) expecting a Number (ZkGI32)");
    EXPECT_EQ(ErrorOf([&] { ZkGU32(&word, 0); }),
              "buffer_write argument 1 incorrect type (string) expecting a Number (ZkGU32)");
    EXPECT_EQ(ErrorOf([&] { ZkGI64(&ptr, 0); }), "buffer_write argument 1 incorrect type (ptr) expecting a Number");
    EXPECT_EQ(ErrorOf([&] { ZkGR(&minus, 0); }),
              "buffer_write argument 1 incorrect type (string) expecting a Number (ZkGR)");
    EXPECT_EQ(ErrorOf([&] { ZkGF(&word, 0); }),
              "buffer_write argument 1 incorrect type (string) expecting a Number (ZkGF)");
    EXPECT_EQ(ErrorOf([&] { ZkGB(&word, 0); }),
              "buffer_write argument 1 incorrect type (string) expecting a Boolean (ZkGB)");
    EXPECT_EQ(ErrorOf([&] { ZkGS(&ptr, 0); }),
              "buffer_write argument 1 incorrect type (ptr) expecting a String (ZkGS)");
}

// The ZkGR reader refuses a null text, whereas RValue_ToReal turns it into 0; ZkGS gives an empty
// string, not a null pointer.
TEST_F(ReaderTest, NullStringIsNotANumber)
{
    Arg null(nullptr);
    EXPECT_NE(ErrorOf([&] { ZkGR(&null, 0); }), "<none>");
    EXPECT_STREQ(ZkGS(&null, 0), "");
}

// Negative reals pass through int32 and are then reinterpreted, so -1 gives 4294967295. Positive
// ones keep the full unsigned range and stop at its top, as 5e9 does.
TEST_F(ReaderTest, U32ReinterpretsNegativesAndSaturates)
{
    EXPECT_EQ(ZkGU32(&Arg(RValue_MakeReal(-1.0)), 0), 4294967295u);
    EXPECT_EQ(ZkGU32(&Arg(RValue_MakeReal(-3e9)), 0), 2147483648u); // saturates at INT32_MIN first
    EXPECT_EQ(ZkGU32(&Arg(RValue_MakeReal(5e9)), 0), 4294967295u);
    EXPECT_EQ(ZkGU32(&Arg(RValue_MakeReal(kNaN)), 0), 0u);
    EXPECT_EQ(ZkGU32(&Arg(RValue_MakeReal(3.99)), 0), 3u);
    EXPECT_EQ(ZkGU32(&Arg(RValue_MakeInt64(-1)), 0), 4294967295u);
    EXPECT_EQ(ZkGU32(&Arg("4000000000"), 0), 4000000000u);
}

TEST_F(ReaderTest, I64AsksForInt64HexResults)
{
    EXPECT_EQ(ZkGI64(&Arg("0x10"), 0), 16);
    // All 64 bits are kept as they stand, so sixteen F digits read as -1 instead of being clamped
    // to INT64_MAX.
    EXPECT_EQ(ZkGI64(&Arg("0xFFFFFFFFFFFFFFFF"), 0), -1);
    EXPECT_EQ(ZkGI64(&Arg(RValue_MakeReal(-2.9)), 0), -2);
    // A real beyond the int64 range is clamped, unlike ZkGI32, which wraps to the low word.
    EXPECT_EQ(ZkGI64(&Arg(RValue_MakeReal(1e300)), 0), INT64_MAX);
    EXPECT_EQ(ZkGI64(&Arg(RValue_MakeInt32(-3)), 0), -3);
}

TEST_F(ReaderTest, RealAndFloat)
{
    // A leading digit gets the text past the type check, but the letters after it make the whole
    // number NaN. RValue_ToReal instead keeps the leading part, as "2.5xyz" shows.
    EXPECT_TRUE(std::isnan(ZkGR(&Arg("12abc"), 0)));
    EXPECT_NE(ErrorOf([] { ZkGR(&Arg(" 1"), 0); }), "<none>") << "a text must start with a digit";
    EXPECT_EQ(ZkGR(&Arg(RValue_MakeInt64(1LL << 40)), 0), double(1LL << 40));
    EXPECT_EQ(ZkGR(&Arg("0x80000000"), 0), 2147483648.0);
    EXPECT_EQ(ZkGF(&Arg("-3.5"), 0), -3.5f);
    EXPECT_EQ(ZkGF(&Arg(RValue_MakeReal(0.1)), 0), 0.1f);
}

// A number is true only above 0.5, so 0.5 itself and -1 are false. Pointers and objects are true
// when they are not null; &cases merely serves as some non-null address.
TEST_F(ReaderTest, BoolTable)
{
    const struct
    {
        RValue value;
        bool expected;
    } cases[] = {
        {RValue_MakeReal(0.5), false},         {RValue_MakeReal(0.51), true},   {RValue_MakeBool(true), true},
        {RValue_MakeBool(false), false},       {RValue_MakeInt32(1), true},     {RValue_MakeInt32(-1), false},
        {RValue_MakeInt64(2), true},           {RValue_MakeUndefined(), false}, {RValue_MakePtr(nullptr), false},
        {RValue_MakePtr((void*)&cases), true}, {ObjectValue(nullptr), false},   {ObjectValue(&cases), true}};
    for (const auto& c : cases)
        EXPECT_EQ(ZkGB(&c.value, 0), c.expected) << RValue_KindName(&c.value);
}

// Whole 3.0 prints without decimals and 3.14159 with two, but 1e20 gets two decimals although it
// is whole.
TEST_F(ReaderTest, TextOfNonStringsGoesToTheScratchArea)
{
    EXPECT_STREQ(ZkGS(&Arg(RValue_MakeReal(3.0)), 0), "3");
    EXPECT_STREQ(ZkGS(&Arg(RValue_MakeReal(3.14159)), 0), "3.14");
    EXPECT_STREQ(ZkGS(&Arg(RValue_MakeReal(1e20)), 0), "100000000000000000000.00");
    EXPECT_STREQ(ZkGS(&Arg(RValue_MakeInt64(-1234567890123LL)), 0), "-1234567890123");
    EXPECT_STREQ(ZkGS(&Arg(RValue_MakeBool(true)), 0), "1");
    Arg s("own text");
    // Compares addresses, not characters: no copy is made, so this text lasts no longer than the
    // string value that owns it.
    EXPECT_EQ(ZkGS(&s, 0), s.value.pString->m_pText) << "a string hands out its own text";
    // Two texts of one call stay valid together.
    const char* a = ZkGS(&Arg(RValue_MakeReal(1e20)), 0);
    // The second text must go after the first in the scratch area. Writing it at the same place
    // would change what the first pointer shows.
    const char* b = ZkGS(&Arg(RValue_MakeInt32(5)), 0);
    EXPECT_STREQ(a, "100000000000000000000.00");
    EXPECT_STREQ(b, "5");
    EXPECT_EQ(ErrorOf([] { ZkGS(&Arg(RValue_MakeUndefined()), 0); }),
              "buffer_write argument 1 incorrect type (undefined) expecting a String (ZkGS)");
}

// Reals and numeric texts are clamped here, so 4294967297 gives INT32_MAX where ZkGI32 gives 1. An
// int64 still keeps its low word: 0x100000007 gives 7.
TEST(Conversions, ToInt32)
{
    EXPECT_EQ(RValue_ToInt32(&Arg(RValue_MakeReal(4294967297.0))), INT32_MAX);
    EXPECT_EQ(RValue_ToInt32(&Arg(RValue_MakeReal(-1e12))), INT32_MIN);
    EXPECT_EQ(RValue_ToInt32(&Arg(RValue_MakeReal(kNaN))), 0);
    EXPECT_EQ(RValue_ToInt32(&Arg(RValue_MakeReal(-2.7))), -2);
    EXPECT_EQ(RValue_ToInt32(&Arg("123")), 123);
    EXPECT_EQ(RValue_ToInt32(&Arg("99999999999")), INT32_MAX);
    EXPECT_EQ(RValue_ToInt32(&Arg(nullptr)), 0);
    EXPECT_EQ(RValue_ToInt32(&Arg(RValue_MakeInt64(0x100000007LL))), 7);
    EXPECT_EQ(ErrorOf([] { RValue_ToInt32(&Arg("abc")); }), "unable to convert string \"abc\" to integer");
    EXPECT_EQ(ErrorOf([] { RValue_ToInt32(&Arg(RValue_MakeUndefined())); }), "I32 argument is undefined");
    EXPECT_EQ(ErrorOf([] { RValue_ToInt32(&Arg(RValue_MakeKind(kRValueUnset))); }), "I32 argument is unset");
    EXPECT_EQ(ErrorOf([] { RValue_ToInt32(&Arg(RValue_MakeKind(kRValueArray))); }), "I32 argument is array");
    // Kinds without a message of their own are reported by their number, 4 for this one.
    EXPECT_EQ(ErrorOf([] { RValue_ToInt32(&Arg(RValue_MakeKind(kRValueVec3))); }), "I32 argument incorrect type 4");
}

// Parsing stops at the first character that does not fit, so "2.5xyz" is 2.5, and only a text with
// no leading number is an error.
TEST(Conversions, ToReal)
{
    EXPECT_EQ(RValue_ToReal(&Arg("2.5xyz")), 2.5);
    EXPECT_EQ(RValue_ToReal(&Arg(RValue_MakeInt32(-3))), -3.0);
    EXPECT_EQ(RValue_ToReal(&Arg(nullptr)), 0.0);
    EXPECT_EQ(ErrorOf([] { RValue_ToReal(&Arg("x")); }), "unable to convert string \"x\" to number");
    EXPECT_EQ(ErrorOf([] { RValue_ToReal(&Arg(RValue_MakeKind(kRValueUnset))); }), "REAL argument is unset");
    // Undefined has no wording of its own here and falls to the general message, unlike in the
    // integer conversions.
    EXPECT_EQ(ErrorOf([] { RValue_ToReal(&Arg(RValue_MakeUndefined())); }), "REAL argument incorrect type undefined");
}

// Unlike the int32 conversion this one takes a pointer and returns its whole address. The array
// message says INT64 where the others say I64, and the test holds it to that text.
TEST(Conversions, ToInt64)
{
    EXPECT_EQ(RValue_ToInt64(&Arg("-9000000000")), -9000000000LL);
    EXPECT_EQ(RValue_ToInt64(&Arg(RValue_MakeReal(-1.5))), -1);
    EXPECT_EQ(RValue_ToInt64(&Arg(RValue_MakeInt32(-8))), -8);
    int local = 0;
    EXPECT_EQ(RValue_ToInt64(&Arg(RValue_MakePtr(&local))), int64_t(reinterpret_cast<intptr_t>(&local)));
    EXPECT_EQ(ErrorOf([] { RValue_ToInt64(&Arg("x")); }), "unable to convert string \"x\" to int64");
    EXPECT_EQ(ErrorOf([] { RValue_ToInt64(&Arg(RValue_MakeUndefined())); }), "I64 argument is undefined");
    EXPECT_EQ(ErrorOf([] { RValue_ToInt64(&Arg(RValue_MakeKind(kRValueUnset))); }), "I64 argument is unset");
    EXPECT_EQ(ErrorOf([] { RValue_ToInt64(&Arg(RValue_MakeKind(kRValueArray))); }), "INT64 argument is array");
    EXPECT_EQ(ErrorOf([] { RValue_ToInt64(&Arg(RValue_MakeKind(kRValueNull))); }), "I64 argument incorrect type 12");
}

// Text may be the word true or false in mixed case, or a number judged by the same limit of 0.5:
// "0.7" is true and "0.2" false. Other words raise an error, but a null text is simply false.
TEST(Conversions, ToBool)
{
    EXPECT_TRUE(RValue_ToBool(&Arg("TRUE")));
    EXPECT_TRUE(RValue_ToBool(&Arg("0.7")));
    EXPECT_FALSE(RValue_ToBool(&Arg("0.2")));
    EXPECT_FALSE(RValue_ToBool(&Arg("False")));
    EXPECT_FALSE(RValue_ToBool(&Arg(nullptr)));
    EXPECT_FALSE(RValue_ToBool(&Arg(RValue_MakeUndefined())));
    EXPECT_FALSE(RValue_ToBool(&Arg(RValue_MakeInt64(-1))));
    int standIn = 0;
    EXPECT_TRUE(RValue_ToBool(&Arg(ObjectValue(&standIn))));
    EXPECT_FALSE(RValue_ToBool(&Arg(ObjectValue(nullptr))));
    EXPECT_TRUE(RValue_ToBool(&Arg(RValue_MakeReal(0.6))));
    EXPECT_EQ(ErrorOf([] { RValue_ToBool(&Arg("maybe")); }), "unable to convert string \"maybe\" to bool");
    EXPECT_EQ(ErrorOf([] { RValue_ToBool(&Arg(RValue_MakeKind(kRValueUnset))); }), "bool argument is unset");
    EXPECT_EQ(ErrorOf([] { RValue_ToBool(&Arg(RValue_MakeKind(kRValueArray))); }), "bool argument is array");
    EXPECT_EQ(ErrorOf([] { RValue_ToBool(&Arg(RValue_MakeKind(kRValueVec4))); }), "bool argument incorrect type 8");
}

// Covers the special spellings: negative zero loses its sign, NaN and the infinities become words,
// and the null and vector kinds add nothing at all.
TEST(Conversions, TextOfEachKind)
{
    int x = 0;
    const struct
    {
        RValue value;
        const char* expected;
    } cases[] = {{RValue_MakeReal(3), "3"},
                 {RValue_MakeReal(3.14159), "3.14"},
                 {RValue_MakeReal(-0.5), "-0.50"},
                 {RValue_MakeReal(1e20), "100000000000000000000.00"},
                 {RValue_MakeReal(-0.0), "0"},
                 {RValue_MakeReal(kNaN), "NaN"},
                 {RValue_MakeReal(kInf), "inf"},
                 {RValue_MakeReal(-kInf), "-inf"},
                 {RValue_MakeInt32(-7), "-7"},
                 {RValue_MakeInt64(1LL << 40), "1099511627776"},
                 {RValue_MakeBool(true), "1"},
                 {RValue_MakeBool(false), "0"},
                 {RValue_MakeUndefined(), "undefined"},
                 {RValue_MakePtr(nullptr), "null"},
                 {RValue_MakeKind(kRValueNull), ""},
                 {RValue_MakeKind(kRValueVec3), ""}};
    for (const auto& c : cases)
    {
        // Starting with no buffer makes the conversion allocate one itself. It may stay null when
        // the text is empty, which is why the comparison below allows for that.
        int position = 0;
        int capacity = 0;
        char* base = nullptr;
        RValue_ToText(&position, &base, &capacity, &c.value);
        EXPECT_STREQ(base != nullptr ? base : "", c.expected) << RValue_KindName(&c.value);
        // The position counts characters without the terminator, which makes it the place where
        // the next append starts.
        EXPECT_EQ(position, int(strlen(c.expected)));
        // The buffer belongs to the caller, who frees it with the memory manager's own call.
        ZK_FREE(base);
    }
    int position = 0;
    int capacity = 0;
    char* base = nullptr;
    RValue_ToText(&position, &base, &capacity, &Arg(RValue_MakePtr(&x)));
    char expected[64];
    // How %p looks depends on the platform, so the expected text is formatted here rather than
    // written out.
    snprintf(expected, sizeof(expected), "%p", static_cast<void*>(&x));
    EXPECT_STREQ(base, expected);
    ZK_FREE(base);
}

// "hello" needs 6 bytes and the buffer has 4, so it must grow, and base is passed by address
// because growing may move it. The second call starts at position 5 and ends at 7, which with the
// terminator takes 8 bytes.
TEST(Conversions, TextAppendsAndGrows)
{
    int position = 0;
    int capacity = 4;
    auto* base = static_cast<char*>(ZK_ALLOC(4));
    base[0] = '\0';
    Arg s("hello");
    RValue_ToText(&position, &base, &capacity, &s);
    RValue_ToText(&position, &base, &capacity, &Arg(RValue_MakeInt32(42)));
    EXPECT_STREQ(base, "hello42");
    EXPECT_EQ(position, 7);
    EXPECT_GE(capacity, 8);
    ZK_FREE(base);
    // An unset value raises an error instead of adding an empty text.
    EXPECT_EQ(ErrorOf(
                  []
                  {
                      int p = 0, c = 0;
                      char* b = nullptr;
                      RValue_ToText(&p, &b, &c, &Arg(RValue_MakeKind(kRValueUnset)));
                  }),
              "STRING argument is unset");
}

// A drawing built-in reads a string argument without copying it: the
// borrowed text is the string's own, and anything else is left to
// RValue_ToText.
TEST(Conversions, OnlyATopLevelStringLendsItsText)
{
    Arg s("hello");
    EXPECT_EQ(RValue_BorrowText(&s), RValue_StringText(&s.value));
    EXPECT_STREQ(RValue_BorrowText(&s), "hello");
    RValue nullRecord = RValue_MakeKind(kRValueString);
    nullRecord.pString = nullptr;
    ASSERT_NE(RValue_BorrowText(&nullRecord), nullptr);
    EXPECT_STREQ(RValue_BorrowText(&nullRecord), "");
    EXPECT_EQ(RValue_BorrowText(&Arg(RValue_MakeReal(1.5))), nullptr);
    EXPECT_EQ(RValue_BorrowText(&Arg(RValue_MakeKind(kRValueUnset))), nullptr);
}

TEST_F(ReaderTest, PointerReaders)
{
    int target = 0;
    EXPECT_EQ(ZkGPtr(&Arg(RValue_MakePtr(&target)), 0), &target);
    EXPECT_EQ(ErrorOf([] { ZkGPtr(&Arg(RValue_MakeReal(1)), 0); }),
              "buffer_write argument 1 incorrect type (number) expecting a Pointer");

    // Reals are cut to whole numbers and clamped to int32, while int64 values and pointers keep
    // just their low 32 bits: 0x1200000034 reads as 0x34. Bools and numeric texts are refused.
    EXPECT_EQ(ZkGNumberOrPtr(&Arg(RValue_MakeReal(-3.9)), 0), -3);
    EXPECT_EQ(ZkGNumberOrPtr(&Arg(RValue_MakeReal(1e12)), 0), INT32_MAX);
    EXPECT_EQ(ZkGNumberOrPtr(&Arg(RValue_MakeInt64(0x100000009LL)), 0), 9);
    EXPECT_EQ(ZkGNumberOrPtr(&Arg(RValue_MakeInt32(-5)), 0), -5);
    EXPECT_EQ(ZkGNumberOrPtr(&Arg(RValue_MakePtr(reinterpret_cast<void*>(0x1200000034ull))), 0), 0x34);
    EXPECT_EQ(ErrorOf([] { ZkGNumberOrPtr(&Arg(RValue_MakeBool(true)), 0); }),
              "buffer_write argument 1 incorrect type (bool) expecting a Number or Pointer");
    EXPECT_EQ(ErrorOf([] { ZkGNumberOrPtr(&Arg("1"), 0); }),
              "buffer_write argument 1 incorrect type (string) expecting a Number or Pointer");
}

// Text is read as hexadecimal with or without the 0x, so "ff" is 255 and "0x10" is 16. A null text
// gives 0.
TEST(Conversions, ToPointer)
{
    int target = 0;
    EXPECT_EQ(RValue_ToPointer(&Arg("ff")), 255);
    EXPECT_EQ(RValue_ToPointer(&Arg("0x10")), 16);
    EXPECT_EQ(RValue_ToPointer(&Arg(nullptr)), 0);
    EXPECT_EQ(RValue_ToPointer(&Arg(RValue_MakeReal(-2.7))), -2);
    EXPECT_EQ(RValue_ToPointer(&Arg(RValue_MakeInt32(-1))), -1);
    EXPECT_EQ(RValue_ToPointer(&Arg(RValue_MakeInt64(1LL << 40))), intptr_t(1LL << 40));
    EXPECT_EQ(RValue_ToPointer(&Arg(RValue_MakePtr(&target))), reinterpret_cast<intptr_t>(&target));
    EXPECT_EQ(ErrorOf([] { RValue_ToPointer(&Arg(RValue_MakeKind(kRValueArray))); }), "PTR argument is array");
    EXPECT_EQ(ErrorOf([] { RValue_ToPointer(&Arg(RValue_MakeUndefined())); }), "PTR argument is undefined");
    EXPECT_EQ(ErrorOf([] { RValue_ToPointer(&Arg(RValue_MakeKind(kRValueUnset))); }), "PTR argument is unset");
    EXPECT_EQ(ErrorOf([] { RValue_ToPointer(&Arg(RValue_MakeKind(kRValueVec3))); }), "PTR argument incorrect type 4");
}

// Reals are cut and clamped to int32, and strings use the CRC of their text. A string value with
// no record hashes to 0, which differs from the -1 of an empty or null text.
TEST(Conversions, Hash)
{
    EXPECT_EQ(RValue_Hash(&Arg(RValue_MakeReal(-7.9))), -7);
    EXPECT_EQ(RValue_Hash(&Arg(RValue_MakeReal(1e12))), INT32_MAX);
    EXPECT_EQ(RValue_Hash(&Arg("abc")), int32_t(Crc32_StringChecked("abc")));
    EXPECT_EQ(RValue_Hash(&Arg("")), -1) << "an empty text hashes to 0xFFFFFFFF";
    EXPECT_EQ(RValue_Hash(&Arg(nullptr)), -1) << "so does a null text";
    RValue noRecord = RValue_MakeKind(kRValueString);
    EXPECT_EQ(RValue_Hash(&noRecord), 0);
    EXPECT_EQ(RValue_Hash(&Arg(RValue_MakeUndefined())), 1);
    EXPECT_EQ(RValue_Hash(&Arg(RValue_MakeInt64(0x100000005LL))), 5);
    // The result 0 matches the low half of the double 1.0, whose bits are 0x3FF0000000000000, so
    // true cannot be told from false by hash.
    EXPECT_EQ(RValue_Hash(&Arg(RValue_MakeBool(true))), 0) << "other kinds: the payload's low word";
    EXPECT_EQ(ErrorOf([] { RValue_Hash(&Arg(RValue_MakeKind(kRValueUnset))); }), "HASH argument is unset");
}

TEST(VisitedSet, KeepsObjectsSortedAndGivesPositionsBack)
{
    static int objects[24];
    // The set is shared by the whole process, so it is emptied first to make the counts below
    // exact.
    VisitedSet_Clear();
    // Inserted out of address order, nested as a text walk does.
    std::vector<int> positions;
    // Going from the highest address down puts each new object before all the earlier ones, so the
    // sorted set returns position 0 every time.
    for (int i = 23; i >= 0; --i)
        positions.push_back(VisitedSet_Insert(&objects[i]));
    EXPECT_EQ(VisitedSet_Count(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE(VisitedSet_Contains(&objects[i]));
    int outside = 0;
    EXPECT_FALSE(VisitedSet_Contains(&outside));
    // Each insert lands at the front, so the nested removes take position 0.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(positions[size_t(i)], 0);
    // A position that does not hold the object changes nothing.
    VisitedSet_Remove(3, &outside);
    EXPECT_EQ(VisitedSet_Count(), 24);
    // Lowest address first means the object to remove is always at the front, the reverse of the
    // order of insertion.
    for (int i = 0; i < 24; ++i)
        VisitedSet_Remove(0, &objects[i]);
    EXPECT_EQ(VisitedSet_Count(), 0);
}

// A null object prints as a word, with no object to walk through.
TEST(Conversions, NullStructText)
{
    int position = 0;
    int capacity = 0;
    char* base = nullptr;
    RValue nullObject = RValue_MakeKind(kRValueObject);
    RValue_ToText(&position, &base, &capacity, &nullObject);
    EXPECT_STREQ(base, "null");
    ZK_FREE(base);
}

namespace
{

// Stands in for the asset tables: it knows one name and answers -1 for others. It sets the type
// even on a miss, so the type alone does not show that a name was found.
int32_t FindTwoAssets(const char* name, int32_t* type)
{
    *type = 1;
    if (strcmp(name, "spr_player") == 0)
        return 4;
    return -1;
}

} // namespace

TEST(AssetIndex, MinusOneUnlessTheAssetTablesKnowTheName)
{
    RValue out = RValue_MakeUndefined();
    // With no finder installed the lookup fails like an unknown name, and it still overwrites the
    // undefined output with -1.
    EXPECT_FALSE(Asset_GetIndexValue("spr_player", &out));
    EXPECT_EQ(out.val, -1.0);
    Asset_SetFindByName(FindTwoAssets);
    EXPECT_TRUE(Asset_GetIndexValue("spr_player", &out));
    EXPECT_EQ(RValue_Kind(&out), uint32_t(kRValueReal));
    EXPECT_EQ(out.val, 4.0);
    EXPECT_FALSE(Asset_GetIndexValue("spr_ghost", &out));
    EXPECT_EQ(out.val, -1.0);
    // The finder is global, so it is removed again to keep later tests from seeing this one.
    Asset_SetFindByName(nullptr);
}

TEST(ObjectMember, NoObjectHasNoMember)
{
    // Starts as true so that the check below proves the call wrote false.
    bool found = true;
    EXPECT_EQ(Object_TryGetMember(nullptr, "x", &found), nullptr);
    EXPECT_FALSE(found);
}
