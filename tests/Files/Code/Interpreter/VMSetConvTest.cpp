/*
 * Runs the comparison handler DoSet and the conversion handler DoConv over tables of operand slots
 * and expected outcomes. A table row is pushed on its own handler rig and run as one instruction
 * word; then either the result slot or the exact error text is compared, and after a success the
 * count of live string slots must be back where it began. The last test sends the same tables
 * through whole runs in the plain and the debug loop, so a row added to a table is picked up there
 * too. The tests between them call the typed slot reader, the string slot handles and the text
 * parsers directly.
 */
#include "Files/Code/RValueCompare.h"
#include "Files/Code/StringParse.h"
#include "Files/Code/VM.h"
#include "VMOpsRunSupport.h"
#include "VMOpsTestSupport.h"
#include "VMTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vmops;

namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();
// std::nan is a run-time call, so this is not constexpr like kInf. The tables below read it while
// they are initialised, which happens in order of definition, so it has to stay above them.
const double kNaN = std::nan("");

// A pointer value at a made-up address (compared, never read).
Slot VPtr(uintptr_t address)
{
    // The address travels in the integer field; PushSetSlot turns it back into a pointer when the
    // slot is pushed.
    Slot s = VKind(kRValuePtr);
    s.integer = int64_t(address);
    return s;
}

// One comparison: left is pushed first, so right ends up on top of the stack. When error is set,
// it decides the row and SetTable does not look at result.
struct SetCase
{
    Slot left;
    Slot right;
    // Goes into the mode word unchanged and selects the comparison.
    uint32_t kind;
    int32_t result; // -1: an error is expected
    const char* error = nullptr;
};

// The pointer slot's payload: VKind leaves it 0, so set it here.
void PushSetSlot(vmtest::HandlerRig& rig, const Slot& s)
{
    if (s.type == kVMTypeVariable && s.kind == kRValuePtr)
    {
        // A pointer needs its payload built by hand, or two different addresses would both be
        // pushed as 0 and the row with 0x1000 and 0x2000 could not tell them apart.
        RValue v = RValue_MakePtr(reinterpret_cast<void*>(uintptr_t(s.integer)));
        rig.PushValue(v);
        return;
    }
    PushSlot(rig, s);
}

// A failure names a row by its index here. In the messages "DoSet :1:" blames the right operand,
// the top of the stack, and "DoSet :2:" the left one. 0.1 + 0.2 is not exactly 0.3 as a double,
// yet kind 3 gives 1 because the gap is below the epsilon; 1.0 and 1.00002 are too far apart. Text
// beside a number is parsed, so "10" is compared with 9 as 10. For text that does not parse the
// kind matters: "abc" against a real gives an answer for kinds 3 and 4 but raises for kind 1.
const SetCase kSetCases[] = {
    // the comparison epsilon
    {Real(0.1 + 0.2), Real(0.3), 3, 1},
    {Real(1.0), Real(1.00002), 3, 0},
    {Real(1.0), Real(1.000005), 1, 0},
    {Real(1.0), Real(1.000005), 2, 1},
    {Real(2), Real(1), 6, 1},
    {Real(2), Real(1), 5, 1},
    {Real(1), Real(2), 5, 0},
    {Real(1), Real(2), 4, 1},
    // NaN and infinities, pinned as the run-time has them
    {Real(kNaN), Real(kNaN), 3, 0},
    {Real(kNaN), Real(kNaN), 6, 1},
    {Real(kNaN), Real(5), 4, 0},
    {Real(kInf), Real(kInf), 3, 1},
    {VReal(kNaN), VReal(kNaN), 6, 1},
    {VReal(kNaN), Int(5), 6, 0},
    {Int(5), VReal(kNaN), 4, 0},
    {VReal(kInf), VReal(kInf), 3, 1},
    {VReal(kInf), Int(1), 6, 1},
    // mixed numeric pairs
    {Real(0.7), Bool(1), 3, 1},
    {Int(3), Real(3.0000001), 3, 1},
    {Long(1ll << 40), Int(5), 6, 1},
    {Int(-1), Bool(0), 1, 1},
    {VInt(4), Long(4), 3, 1},
    {VBool(1), Int(1), 3, 1},
    {VInt(3), VReal(3.0000001), 3, 1},
    {VReal(1.5), VBool(1), 6, 1},
    {Real(1), VKind(kRValueReal | 0x1000000), 3, -1, "DoSet :1: Malformed variable"},
    {VKind(kRValueInt32 | 0x1000000), Int(1), 3, -1, "DoSet :2: Malformed variable"},
    // strings
    {Str("10"), Real(9), 6, 1},
    {Str("abc"), Real(0), 3, 0},
    {Str("abc"), Real(0), 4, 1},
    {Str("abc"), Real(0), 1, -1, "unable to convert string \"abc\" to float"},
    {Int(7), Str("7"), 3, 1},
    {Str("x"), Int(7), 2, -1, "unable to convert string \"x\" to int64"},
    {Bool(1), Str("TRUE"), 3, 1},
    {Bool(1), Str("0.2"), 3, 0},
    {Str("maybe"), Bool(0), 6, -1, "unable to convert string \"maybe\" to bool"},
    {Float(2.5), Str("2.5"), 3, 1},
    {Str("ab"), Str("b"), 1, 1},
    {NullStr(), Str(""), 3, 1},
    {VStr("b"), Str("a"), 6, 1},
    // references and undefined
    {VKind(kRValueArray), VKind(kRValueArray), 3, 1},
    {VKind(kRValueArray), VKind(kRValueArray), 1, -1, "illegal array use"},
    {Real(1), VKind(kRValueArray), 3, 0},
    {VPtr(0x1000), VPtr(0x1000), 3, 1},
    {VPtr(0x1000), VPtr(0x2000), 1, 1},
    {VKind(kRValueUndefined), VKind(kRValueUndefined), 3, 1},
    {VKind(kRValueUndefined), Real(0), 4, 1},
    {VKind(kRValueUndefined), Real(0), 3, 0},
    {VKind(kRValueUndefined), Real(0), 1, 0},
    {Real(1), VKind(kRValueVec3), 3, -1, "DoSet :1: Malformed variable"},
    {VKind(kRValueNull), Real(1), 3, -1, "DoSet :2: Malformed variable"},
    // a float against a real or a float is no pair
    {Float(1), Real(1), 3, 0},
    {Float(1), Real(1), 4, 1},
    {Float(1), Float(1), 5, 0},
    // dynamic kinds
    {Real(1), Real(2), 7, 1},
    {Real(1), Real(2), 8, 0},
    {Real(2), Real(2), 9, 1},
    {Real(2), Real(2), 10, 1},
    {Str("a"), Str("b"), 7, 1},
    {Real(kNaN), Real(1), 10, 0},
    {Real(kNaN), Real(1), 9, 0},
    {Str("1"), Real(1), 12, 1},
    {Str("1"), Real(1), 13, 0},
    {Int(3), Int(3), 12, 1},
    {VInt(3), VInt(3), 12, 0},
    {Str("1"), Real(1), 14, 0},
    {Real(1), Int(1), 14, 1},
    {Str("a"), Str("a"), 15, 0},
    {Str("a"), Real(1), 11, -1, "right-hand side of in operator must be an object"},
};

TEST(VMSetConvTest, SetTable)
{
    // The epsilon is global, so it is set here to keep the rows independent of what ran earlier.
    Math_SetEpsilon(kMathEpsilonDefault);
    for (size_t i = 0; i < std::size(kSetCases); ++i)
    {
        const SetCase& c = kSetCases[i];
        const std::string where = "row " + std::to_string(i);
        vmtest::HandlerRig rig;
        // Taken before the operands are pushed, so that the strings a row puts into slots show up
        // as a difference if one is still held at the end.
        int32_t before = VM_StringSlot_LiveCount();
        PushSetSlot(rig, c.left);
        PushSetSlot(rig, c.right);
        // The type of the top slot, the right operand, comes first. The order matters because
        // slots differ in size: for "10" against 9 a 4-byte string handle lies under an 8-byte
        // real, and swapped types would split the stack at the wrong byte.
        uint32_t word = vmtest::ModeWord(kVMOpSet, c.right.type, c.left.type, c.kind);
        std::string error = ErrorOf([&] { rig.Run(DoSet, word); });
        // For an error row only the message is compared; the stack and the live count are not
        // looked at after a raise.
        if (c.error != nullptr)
        {
            EXPECT_EQ(error, c.error) << where;
            continue;
        }
        EXPECT_EQ(error, "<none>") << where;
        // The answer is a bool slot whatever the operand types were.
        ExpectResult(rig, 0, Bool(c.result), where);
        EXPECT_EQ(VM_StringSlot_LiveCount(), before) << where;
    }
}

// The comparison reads the epsilon afresh every time.
TEST(VMSetConvTest, SetFollowsTheEpsilon)
{
    // 1.0 and 1.4 differ by 0.4, which is within 0.5. Under the default epsilon even 1.0 and
    // 1.00002 count as different, so a result of 1 proves that the new setting was used.
    Math_SetEpsilon(0.5);
    vmtest::HandlerRig rig;
    PushSlot(rig, Real(1.0));
    PushSlot(rig, Real(1.4));
    rig.Run(DoSet, vmtest::ModeWord(kVMOpSet, kVMTypeDouble, kVMTypeDouble, 3));
    // The setting outlives the test, so it is put back as soon as the handler has run.
    Math_SetEpsilon(kMathEpsilonDefault);
    ExpectResult(rig, 0, Bool(1), "within 0.5");
}

// One conversion: a source slot, the type it is converted to and the slot expected back. As in
// SetCase, a set error decides the row, and its result stays empty.
struct ConvCase
{
    Slot source;
    uint32_t target;
    // Extra bits of the instruction word that change the mode. Bool(3) to a variable with 0 gives
    // a bool value of 1, while Bool(1) with 0x200 gives the real value 1.
    uint32_t field;
    Slot result;
    const char* error = nullptr;
};

// Reals lose their fraction towards zero, so -2.7 becomes -2, and are clamped to the int range, so
// 1e30 becomes 2147483647. Wide integers, and text parsed as one, keep their low 32 bits instead:
// 4294967298 is 2^32 + 2 and becomes 2. A number is true only above 0.5, so 0.5 and -3 are both
// false. A bool slot turns into the text "true", but a bool held in a variable turns into "1".
const ConvCase kConvCases[] = {
    {Real(2.7), kVMTypeInt, 0, Int(2)},
    {Real(-2.7), kVMTypeInt, 0, Int(-2)},
    {Real(1e30), kVMTypeInt, 0, Int(2147483647)},
    {Real(kNaN), kVMTypeLong, 0, Long(0)},
    {Float(2.7), kVMTypeDouble, 0, Real(2.0)},
    {Int(5), kVMTypeVariable, 0, VReal(5)},
    {Long(5), kVMTypeVariable, 0, VLong(5)},
    {Bool(3), kVMTypeVariable, 0, VBool(1)},
    {Real(0.5), kVMTypeBool, 0, Bool(0)},
    {Real(0.6), kVMTypeBool, 0, Bool(1)},
    {Int(-3), kVMTypeBool, 0, Bool(0)},
    {Str("yes"), kVMTypeBool, 0, {}, "unable to convert string \"yes\" to bool"},
    {Str("False"), kVMTypeBool, 0, Bool(0)},
    {Str("0.75"), kVMTypeBool, 0, Bool(1)},
    {Bool(1), kVMTypeString, 0, Str("true")},
    {Bool(0), kVMTypeString, 0, Str("false")},
    {Int(-12), kVMTypeString, 0, Str("-12")},
    {Long(1ll << 40), kVMTypeString, 0, Str("1099511627776")},
    {Real(0.5), kVMTypeString, 0, Str("0.5")},
    {Str("abc"), kVMTypeString, 0, Str("abc")},
    {Str("abc"), kVMTypeVariable, 0, VStr("abc")},
    {Str("4294967298"), kVMTypeInt, 0, Int(2)},
    {Str("12"), kVMTypeLong, 0, Long(12)},
    {Str("2.5"), kVMTypeFloat, 0, Float(2.5)},
    {Str("x"), kVMTypeDouble, 0, {}, "unable to convert string \"x\" to float"},
    {NullStr(), kVMTypeLong, 0, {}, "unable to convert string \"\" to int64"},
    {Long(0x100000007ll), kVMTypeInt, 0, Int(7)},
    {Int(-1), kVMTypeLong, 0, Long(-1)},
    {Bool(5), kVMTypeDouble, 0, Real(1)},
    {Int(3), kVMTypeFloat, 0, Float(3)},
    {Real(1e300), kVMTypeFloat, 0, Float(kInf)},
    // variable sources
    {VReal(2.9), kVMTypeInt, 0, Int(2)},
    {VStr("8"), kVMTypeLong, 0, Long(8)},
    {VInt(9), kVMTypeDouble, 0, Real(9)},
    {VBool(1), kVMTypeString, 0, Str("1")},
    {VStr("kept"), kVMTypeString, 0, Str("kept")},
    {VKind(kRValueUndefined), kVMTypeBool, 0, Bool(0)},
    {VKind(kRValueUndefined), kVMTypeInt, 0, {}, "DoConv :1: illegal undefined/null use"},
    {VKind(kRValueArray), kVMTypeDouble, 0, {}, "DoConv :1: illegal array use"},
    {VKind(kRValueUnset), kVMTypeDouble, 0, {}, "DoConv :1: Could not find variable"},
    {VKind(kRValueVec3), kVMTypeDouble, 0, {}, "DoConv :1: Malformed variable"},
    {VReal(1), kVMTypeVariable, 0, {}, "DoConv :: Execution Error"},
    {Real(1), kVMTypeDynString, 0, {}, "DoConv :: Execution Error"},
    // the bool and number modes
    {Str(""), kVMTypeBool, 0x100, Bool(0)},
    {Real(2), kVMTypeBool, 0x100, Bool(1)},
    {Str(" 12 "), kVMTypeVariable, 0x200, VReal(12)},
    {Bool(1), kVMTypeVariable, 0x200, VReal(1)},
    {Int(4), kVMTypeDouble, 0xC00, Real(4)},
};

TEST(VMSetConvTest, ConvTable)
{
    for (size_t i = 0; i < std::size(kConvCases); ++i)
    {
        const ConvCase& c = kConvCases[i];
        const std::string where = "row " + std::to_string(i);
        vmtest::HandlerRig rig;
        // Counted before the source is pushed, as in SetTable.
        int32_t before = VM_StringSlot_LiveCount();
        PushSlot(rig, c.source);
        // The source type takes the first type field and the target the second; the mode bits go
        // in with the sub-code argument.
        uint32_t word = vmtest::Word(kVMOpConv, c.source.type, c.target, int32_t(c.field));
        std::string error = ErrorOf([&] { rig.Run(DoConv, word); });
        if (c.error != nullptr)
        {
            EXPECT_EQ(error, c.error) << where;
            continue;
        }
        EXPECT_EQ(error, "<none>") << where;
        ExpectResult(rig, 0, c.result, where);
        // A row from string to string has a source handle and a result handle, and both must be
        // gone by now.
        EXPECT_EQ(VM_StringSlot_LiveCount(), before) << where;
    }
}

// Walks one stack from the top downwards through its slots, using the returned pointer as the
// cursor for the next read.
TEST(VMSetConvTest, TypedSlotReadsEveryType)
{
    vmtest::HandlerRig rig;
    // Pushed in the reverse of the reading order: the real pushed last lies at rig.sp, and the
    // string ends up 8 + 4 + 8 + 4 = 24 bytes above it.
    PushSlot(rig, Str("s"));
    PushSlot(rig, Bool(1));
    PushSlot(rig, Long(-3));
    PushSlot(rig, Int(7));
    PushSlot(rig, Real(0.25));
    // Rows stand in reading order. Int and long slots come back as real values, so -3 is compared
    // as a double, while a bool keeps its own kind. An undefined slot takes no bytes at all.
    const struct
    {
        uint32_t type;
        uint32_t kind;
        double real;
        int32_t size;
    } rows[] = {
        {kVMTypeUndefined, kRValueUndefined, 0, 0},
        {kVMTypeDouble, kRValueReal, 0.25, 8},
        {kVMTypeInt, kRValueReal, 7, 4},
        {kVMTypeLong, kRValueReal, -3, 8},
        {kVMTypeBool, kRValueBool, 1, 4},
    };
    const uint8_t* at = rig.sp;
    for (const auto& row : rows)
    {
        RValue v;
        const uint8_t* next = VM_ReadTypedSlot(row.type, at, &v);
        EXPECT_EQ(next - at, row.size) << row.type;
        EXPECT_EQ(RValue_Kind(&v), row.kind) << row.type;
        // An undefined value has no number to compare.
        if (row.kind != kRValueUndefined)
        {
            EXPECT_EQ(v.val, row.real) << row.type;
        }
        at = next;
    }
    RValue text;
    // The cursor is not moved past the string, so that the handle left in the slot can be looked
    // up again below.
    EXPECT_EQ(VM_ReadTypedSlot(kVMTypeString, at, &text) - at, 4);
    EXPECT_STREQ(RValue_StringText(&text), "s");
    // The value took the reference: the slot's handle is spent.
    EXPECT_EQ(VM_StringSlot_Peek(VMStack_Load<uint32_t>(at)), nullptr);
    // The reference that came out of the slot now belongs to this value and has to be dropped by
    // hand.
    RValue_DropRef(&text);
    // Preset to 42 to show that reading type none moves nothing and leaves the output value alone.
    RValue untouched = RValue_MakeInt32(42);
    EXPECT_EQ(VM_ReadTypedSlot(kVMTypeNone, at, &untouched), at);
    EXPECT_EQ(untouched.v32, 42);
}

TEST(VMSetConvTest, StringSlotHandlesAreCheckedAndSpentOnce)
{
    int32_t before = VM_StringSlot_LiveCount();
    // Put takes over the reference of the new record: with one handle the count is 1, and the copy
    // below makes it 2.
    uint32_t handle = VM_StringSlot_Put(NewRecord("abc"));
    ASSERT_NE(handle, kVMNullStringSlot);
    uint32_t copy = VM_StringSlot_Copy(handle);
    EXPECT_NE(copy, handle);
    EXPECT_EQ(VM_StringSlot_Peek(copy), VM_StringSlot_Peek(handle));
    EXPECT_EQ(VM_StringSlot_Peek(handle)->m_RefCount.load(), 2);
    VM_StringSlot_Release(copy);
    // Take hands the slot's reference to the caller instead of dropping it, so the record outlives
    // its handle.
    SharedString* record = VM_StringSlot_Take(handle);
    ASSERT_NE(record, nullptr);
    // A spent handle, a number never handed out and the null handle read as null.
    const uint32_t bogus[] = {handle, copy, 0x00FFFFFEu, 0xDEADBEEFu, kVMNullStringSlot};
    // Release on a dead handle has to do nothing. If the spent handle or the spent copy still
    // reached the record, the count checked after the loop would no longer be 1.
    for (uint32_t h : bogus)
    {
        EXPECT_EQ(VM_StringSlot_Take(h), nullptr) << std::hex << h;
        VM_StringSlot_Release(h);
    }
    EXPECT_EQ(record->m_RefCount.load(), 1);
    // Drops the reference that Take handed over, the last one.
    SharedString_Release(record);
    // The entry is reused under a new generation: the old handle stays dead.
    uint32_t again = VM_StringSlot_Put(NewRecord("d"));
    EXPECT_NE(again, handle);
    EXPECT_EQ(VM_StringSlot_Peek(handle), nullptr);
    VM_StringSlot_Release(again);
    EXPECT_EQ(VM_StringSlot_LiveCount(), before);
    // A null record maps to the null handle, which reads back as null in the loop above.
    EXPECT_EQ(VM_StringSlot_Put(nullptr), kVMNullStringSlot);
}

TEST(VMSetConvTest, TextConversions)
{
    // Each text goes through three parsers, with the value expected and whether the parse
    // succeeds; a failed parse gives 0. In "  -7x" the leading blanks and the trailing letter are
    // skipped, and its truth is 0 because -7 is not above 0.5. "TRUE" is understood by the bool
    // parser alone.
    const struct
    {
        const char* text;
        bool realOk;
        double real;
        bool int64Ok;
        int64_t int64;
        bool boolOk;
        int32_t truth;
    } rows[] = {
        {"2.5", true, 2.5, true, 2, true, 1},  {"0.5", true, 0.5, true, 0, true, 0},
        {"TRUE", false, 0, false, 0, true, 1}, {"false", false, 0, false, 0, true, 0},
        {"", false, 0, false, 0, false, 0},    {"  -7x", true, -7, true, -7, true, 0},
        {"yes", false, 0, false, 0, false, 0},
    };
    for (const auto& row : rows)
    {
        // One flag serves the three calls, so a parser must also clear it on success: for "TRUE"
        // it is true after the first two and has to be false after the third.
        bool failed = false;
        EXPECT_EQ(String_ToReal(row.text, false, &failed), row.real) << row.text;
        EXPECT_EQ(failed, !row.realOk) << row.text;
        EXPECT_EQ(String_ToInt64(row.text, false, &failed), row.int64) << row.text;
        EXPECT_EQ(failed, !row.int64Ok) << row.text;
        EXPECT_EQ(String_ToBool(row.text, false, &failed), row.truth) << row.text;
        EXPECT_EQ(failed, !row.boolOk) << row.text;
    }
    bool failed = false;
    // With true as the second argument a failed parse raises an error instead of only setting the
    // flag.
    EXPECT_EQ(ErrorOf([&] { String_ToBool("yes", true, &failed); }), "unable to convert string \"yes\" to bool");
    EXPECT_EQ(ErrorOf([&] { String_ToInt64("q", true, &failed); }), "unable to convert string \"q\" to int64");
    int32_t n = 0;
    EXPECT_TRUE(String_ParseInt32("99999999999", &n));
    // This parser clamps, unlike the conversion row for "4294967298", which keeps the low 32 bits.
    EXPECT_EQ(n, 2147483647);
}

// The same tables as whole runs: both loops give what the handlers gave; the
// plain loop runs "conv" from int32 to a value through its prepared handler.
TEST_F(VMOpsRunTest, SetAndConvTablesGiveTheSameResultsInBothLoops)
{
    Math_SetEpsilon(kMathEpsilonDefault);
    for (size_t i = 0; i < std::size(kSetCases); ++i)
    {
        const SetCase& c = kSetCases[i];
        // Rows whose operands Pushable turns down are covered by SetTable alone. The index still
        // counts them, so a row number means the same row in both tests.
        if (!Pushable({c.left, c.right}))
            continue;
        uint32_t word = vmtest::ModeWord(kVMOpSet, c.right.type, c.left.type, c.kind);
        RunBothLoops({c.left, c.right}, word, Bool(c.result), c.error, "set row " + std::to_string(i));
    }
    for (size_t i = 0; i < std::size(kConvCases); ++i)
    {
        const ConvCase& c = kConvCases[i];
        // Targets from kVMTypeDynString upwards are left to ConvTable as well, which pins the
        // error for them.
        if (!Pushable({c.source}) || c.target >= kVMTypeDynString)
            continue;
        uint32_t word = vmtest::Word(kVMOpConv, c.source.type, c.target, int32_t(c.field));
        RunBothLoops({c.source}, word, c.result, c.error, "conv row " + std::to_string(i));
    }
}

} // namespace
