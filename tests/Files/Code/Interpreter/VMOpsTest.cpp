/*
 * Checks the arithmetic, bitwise, shift and unary handlers of the VM against tables of operands
 * and expected outcomes. The handler tests run each row by itself on a fresh stack, where typed
 * slots and whole values can both be operands. The last test feeds the same tables to
 * VMOpsRunTest, which builds a small unit from each row whose operands can be constants and runs
 * it in the plain and the debug loop. A row added to a table is therefore picked up by both kinds
 * of test. Two further tests cover the stack below the operands and the behaviour while errors are
 * suppressed.
 */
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
// Field 0 leaves the operation to the slot types; these bits pick a dynamic form instead. The two
// differ by operator: "1" + 2 is the text "12" in mode 1 and the number 3 in mode 2, and for DoNot
// mode 1 is logical and mode 2 bitwise.
constexpr uint32_t kMode1 = 0x100;
constexpr uint32_t kMode2 = 0x200;
// Used with DoShr, alone or together with mode 1, for the right shift whose result has a clear
// sign bit.
constexpr uint32_t kBit15 = 0x8000;

// A row is handler, opcode, left, right, field, result and, if it must fail, the message. In the
// messages ":1:" is the right operand and ":2:" the left. Integers wrap: 65536 * 65536 is 2^32,
// which leaves 0 in 32 bits, and the lowest integer divided by -1 stays itself. Add reads a string
// beside a number as a whole number, so 1.5 + "2.7" is 1.5 + 2 = 3.5. A repeat count loses its
// fraction, 3.9 giving three copies. Rem cuts both operands first: 7.9 by 2.5 is 7 / 2 = 3, and 5
// by 0.5 divides by zero.
const BinaryCase kTypedArithmetic[] = {
    // add: reals, integers, strings read in place, concatenation
    {DoAdd, kVMOpAdd, Real(1.5), Str("2.7"), 0, Real(3.5)},
    {DoAdd, kVMOpAdd, Int(1), Str("7.9"), 0, Int(8)},
    {DoAdd, kVMOpAdd, Long(10), Str("-3"), 0, Long(7)},
    {DoAdd, kVMOpAdd, Str("ab"), Str("cd"), 0, Str("abcd")},
    {DoAdd, kVMOpAdd, NullStr(), Str("cd"), 0, Str("cd")},
    {DoAdd, kVMOpAdd, Real(0.5), Int(2), 0, Real(2.5)},
    {DoAdd, kVMOpAdd, Int(2147483647), Int(1), 0, Int(-2147483647 - 1)},
    {DoAdd, kVMOpAdd, Int(-1), Long(5), 0, Long(4)},
    {DoAdd, kVMOpAdd, Long(std::numeric_limits<int64_t>::max()), Long(1), 0, Long(std::numeric_limits<int64_t>::min())},
    {DoAdd, kVMOpAdd, Str("ab"), Real(1), 0, {}, "DoAdd :: Execution Error"},
    {DoAdd, kVMOpAdd, Real(1), Str("x"), 0, {}, "unable to convert string \"x\" to float"},
    {DoAdd, kVMOpAdd, Int(1), Str("x"), 0, {}, "unable to convert string \"x\" to int64"},
    {DoAdd, kVMOpAdd, Float(1), Real(1), 0, {}, "DoAdd :: Execution Error"},
    // a variable on either side makes the result a whole value of the result's kind
    {DoAdd, kVMOpAdd, VInt(3), Int(4), 0, VInt(7)},
    {DoAdd, kVMOpAdd, Real(1), VLong(2), 0, VReal(3)},
    {DoAdd, kVMOpAdd, VStr("a"), Str("b"), 0, VStr("ab")},
    {DoAdd, kVMOpAdd, VBool(1), Real(2), 0, VReal(3)},
    {DoAdd, kVMOpAdd, Real(1), VKind(kRValueArray), 0, {}, "DoAdd :1: illegal array use"},
    {DoAdd, kVMOpAdd, VKind(kRValueArray), Real(1), 0, {}, "DoAdd :2: illegal array use"},
    {DoAdd, kVMOpAdd, Real(1), VKind(kRValuePtr), 0, {}, "DoAdd :1: illegal pointer use"},
    {DoAdd, kVMOpAdd, VKind(kRValueUndefined), Real(1), 0, {}, "DoAdd :2: undefined value"},
    {DoAdd, kVMOpAdd, Real(1), VKind(kRValueVec3), 0, {}, "DoAdd :1: Malformed variable"},
    {DoAdd, kVMOpAdd, Real(1), VKind(kRValueReal | 0x1000000), 0, {}, "DoAdd :1: Malformed variable"},
    // pairs that meet as reals keep the result's slot shape
    {DoAdd, kVMOpAdd, VInt(3), VReal(0.5), 0, VReal(3.5)},
    {DoAdd, kVMOpAdd, Real(0.25), Real(0.5), 0, Real(0.75)},
    {DoSub, kVMOpSub, VReal(10), Int(4), 0, VReal(6)},
    {DoSub, kVMOpSub, Real(10), Int(4), 0, Real(6)},
    {DoSub, kVMOpSub, Int(1), VBool(1), 0, VReal(0)},
    {DoMul, kVMOpMul, VReal(1.5), VInt(-2), 0, VReal(-3)},
    {DoDiv, kVMOpDiv, VInt(1), Real(0), 0, VReal(kInf)},
    {DoDiv, kVMOpDiv, Int(1), VInt(0), 0, {}, "DoDiv :: Divide by zero"},
    {DoSub, kVMOpSub, VKind(kRValueInt32 | 0x1000000), Real(1), 0, {}, "DoSub :2: Malformed variable"},
    // sub converts strings
    {DoSub, kVMOpSub, VStr("10"), Real(4), 0, VReal(6)},
    {DoSub, kVMOpSub, Str("10"), Real(4), 0, Real(6)},
    {DoSub, kVMOpSub, Int(-2147483647 - 1), Int(1), 0, Int(2147483647)},
    {DoSub, kVMOpSub, Long(1), Int(3), 0, Long(-2)},
    {DoSub, kVMOpSub, Bool(1), Real(1), 0, {}, "DoSub:: Execution Error"},
    {DoSub, kVMOpSub, Real(1), VKind(kRValueNull), 0, {}, "DoSub :1: Malformed variable"},
    {DoSub, kVMOpSub, Real(1), Str("x"), 0, {}, "unable to convert string \"x\" to float"},
    // mul: products and repetition
    {DoMul, kVMOpMul, Real(3.9), Str("ab"), 0, Str("ababab")},
    {DoMul, kVMOpMul, Real(-2), Str("ab"), 0, Str("")},
    {DoMul, kVMOpMul, Int(2), VStr("xy"), 0, VStr("xyxy")},
    {DoMul, kVMOpMul, Int(3), NullStr(), 0, Str("")},
    {DoMul, kVMOpMul, Str("ab"), Int(2), 0, {}, "DoMul :: Execution Error"},
    {DoMul, kVMOpMul, Int(65536), Int(65536), 0, Int(0)},
    {DoMul, kVMOpMul, Real(1.5), Long(4), 0, Real(6)},
    {DoMul, kVMOpMul, Real(1), VKind(kRValueArray), 0, {}, "illegal array use"},
    {DoMul, kVMOpMul, VKind(kRValueArray), Real(1), 0, {}, "Variable is malformed"},
    {DoMul, kVMOpMul, VKind(kRValueUndefined), Real(1), 0, {}, "undefined value"},
    {DoMul, kVMOpMul, Real(1), VKind(kRValueVec4), 0, {}, "Variable is malformed"},
    // div
    {DoDiv, kVMOpDiv, Int(7), Int(-2), 0, Int(-3)},
    {DoDiv, kVMOpDiv, Real(1), Real(0), 0, Real(kInf)},
    {DoDiv, kVMOpDiv, Real(1), Int(0), 0, Real(kInf)},
    {DoDiv, kVMOpDiv, Int(5), Int(0), 0, {}, "DoDiv :: Divide by zero"},
    {DoDiv, kVMOpDiv, Long(5), Int(0), 0, {}, "DoDiv :: Divide by zero"},
    {DoDiv, kVMOpDiv, Int(-2147483647 - 1), Int(-1), 0, Int(-2147483647 - 1)},
    {DoDiv, kVMOpDiv, Long(std::numeric_limits<int64_t>::min()), Long(-1), 0,
     Long(std::numeric_limits<int64_t>::min())},
    {DoDiv, kVMOpDiv, Long(-9), Int(2), 0, Long(-4)},
    {DoDiv, kVMOpDiv, Real(1), VStr("x"), 0, {}, "unable to convert string \"x\" to float"},
    {DoDiv, kVMOpDiv, Bool(1), Bool(1), 0, {}, "DoDiv :: Execution Error"},
    // rem: integer quotients
    {DoRem, kVMOpRem, Real(7.9), Real(2.5), 0, Real(3)},
    {DoRem, kVMOpRem, Real(5), Real(0.5), 0, {}, "DoRem :: Divide by zero"},
    {DoRem, kVMOpRem, Int(-7), Int(2), 0, Int(-3)},
    {DoRem, kVMOpRem, Int(7), Real(2.9), 0, Real(3)},
    {DoRem, kVMOpRem, Int(7), Int(0), 0, {}, "DoRem :: Divide by zero"},
    {DoRem, kVMOpRem, Long(9), Int(-1), 0, Long(-9)},
    // rem has no dynamic mode: mode 1 stays typed
    {DoRem, kVMOpRem, Int(-2147483647 - 1), Int(-1), kMode1, Int(-2147483647 - 1)},
    // mod: remainder with the left's sign
    {DoMod, kVMOpMod, Int(-7), Int(3), 0, Int(-1)},
    {DoMod, kVMOpMod, Real(5), Real(1e-11), 0, {}, "DoMod :: Divide by zero"},
    {DoMod, kVMOpMod, Int(5), Int(0), 0, {}, "DoMod :: Divide by zero"},
    {DoMod, kVMOpMod, Real(-7.5), Real(2), 0, Real(-1.5)},
    {DoMod, kVMOpMod, Int(-2147483647 - 1), Int(-1), 0, Int(0)},
    {DoMod, kVMOpMod, Long(-7), Int(3), 0, Long(-1)},
};

TEST(VMOpsTest, TypedArithmeticTable)
{
    // Rows have no names, so a failure is reported by index, counted from 0 across all groups of
    // the table. Inserting a row renumbers those after it.
    for (size_t i = 0; i < std::size(kTypedArithmetic); ++i)
        RunBinary(kTypedArithmetic[i], "row " + std::to_string(i));
}

// Two bools combine as truth values, so Bool(2) and Bool(1) give 1 although 2 & 1 is 0. Reals lose
// their fraction: 6.7 & 3 is 6 & 3 = 2. An int widens with its sign, so -1 keeps bit 32 of a long.
// Shift counts are cut to their low byte, 256 + 3 shifting by 3, but not to the operand's width: 1
// << 33 is 0 and -8 >> 40 is -1. With kBit15 the sign bit comes out clear, turning -4 into
// 0x7FFFFFFC and -1 into 0x7FFFFFFF.
const BinaryCase kTypedBitwise[] = {
    {DoAnd, kVMOpAnd, Bool(1), Bool(0), 0, Bool(0)},
    {DoAnd, kVMOpAnd, Bool(2), Bool(1), 0, Bool(1)},
    {DoAnd, kVMOpAnd, Real(6.7), Real(3), 0, Real(2)},
    {DoAnd, kVMOpAnd, Real(7), Bool(3), 0, Real(3)},
    {DoAnd, kVMOpAnd, Int(12), Int(10), 0, Int(8)},
    {DoAnd, kVMOpAnd, Int(-1), Long(0x100000000ll), 0, Long(0x100000000ll)},
    {DoAnd, kVMOpAnd, Str("6"), Int(3), 0, Real(2)},
    {DoAnd, kVMOpAnd, Float(6), Int(3), 0, {}, "DoAnd :: Execution Error"},
    {DoAnd, kVMOpAnd, VStr("6"), Real(3), 0, VReal(2)},
    {DoOr, kVMOpOr, Bool(0), Bool(0), 0, Bool(0)},
    {DoOr, kVMOpOr, Bool(0), Bool(5), 0, Bool(1)},
    {DoOr, kVMOpOr, Real(4), Bool(1), 0, Real(5)},
    {DoOr, kVMOpOr, Real(4), Bool(2), 0, Real(4)},
    {DoOr, kVMOpOr, Int(1), Int(2), 0, Int(3)},
    {DoXor, kVMOpXor, Bool(1), Bool(1), 0, Bool(0)},
    {DoXor, kVMOpXor, Bool(1), Bool(0), 0, Bool(1)},
    {DoXor, kVMOpXor, Real(6), Real(3), 0, Real(5)},
    {DoXor, kVMOpXor, Real(6), Bool(1), 0, {}, "DoXor :: Execution Error"},
    {DoShl, kVMOpShl, Int(1), Int(33), 0, Int(0)},
    {DoShl, kVMOpShl, Int(1), Int(4), 0, Int(16)},
    {DoShl, kVMOpShl, Int(1), Int(256 + 3), 0, Int(8)},
    {DoShl, kVMOpShl, Int(3), Real(2.9), 0, Real(12)},
    {DoShl, kVMOpShl, Int(-1), Long(63), 0, Long(std::numeric_limits<int64_t>::min())},
    {DoShl, kVMOpShl, Long(1), Int(64), 0, Long(0)},
    {DoShl, kVMOpShl, Real(1), VKind(kRValueArray), 0, {}, "DoShl :: illegal array use"},
    {DoShl, kVMOpShl, VKind(kRValueArray), Real(1), 0, {}, "DoShl :2: illegal array use"},
    {DoShl, kVMOpShl, Real(1), VKind(kRValueVec3), 0, {}, "DoShl :: Malformed variable"},
    {DoShr, kVMOpShr, Int(-8), Int(1), 0, Int(-4)},
    {DoShr, kVMOpShr, Int(-8), Int(1), kBit15, Int(0x7FFFFFFC)},
    {DoShr, kVMOpShr, Int(-8), Int(40), 0, Int(-1)},
    {DoShr, kVMOpShr, Int(-8), Int(40), kBit15, Int(0x7FFFFFFF)},
    {DoShr, kVMOpShr, Long(-8), Int(1), kBit15, Long(0x7FFFFFFFFFFFFFFCll)},
    {DoShr, kVMOpShr, Int(-8), Real(1), 0, Real(4294967292.0)},
    {DoShr, kVMOpShr, Real(-8), Real(1), kBit15, Real(9223372036854775804.0)},
    {DoShr, kVMOpShr, Real(1), Bool(1), 0, {}, "DoShr :: Execution Error"},
};

TEST(VMOpsTest, TypedBitwiseTable)
{
    for (size_t i = 0; i < std::size(kTypedBitwise); ++i)
        RunBinary(kTypedBitwise[i], "row " + std::to_string(i));
}

// Results here are whole values, real or string, whatever slots the operands came in. Numbers
// behave as reals: 7 / 2 is 3.5, 1 / 0 is infinity and 7 mod 0 is NaN, where the typed forms cut
// integers or report a divide by zero. Mode 1 add joins text when a side is a string, so true +
// "x" is "truex"; mode 2 converts, so "0x10" + 1 is 16 + 1 = 17. Shift counts wrap at 32: 1 << 33
// shifts by 1 and gives 2, against 0 in the typed table.
const BinaryCase kDynamic[] = {
    {DoAdd, kVMOpAdd, Str("1"), Real(2), kMode1, VStr("12")},
    {DoAdd, kVMOpAdd, Str("1"), Real(2), kMode2, VReal(3)},
    {DoAdd, kVMOpAdd, Real(1), Int(2), kMode1, VReal(3)},
    {DoAdd, kVMOpAdd, Bool(1), VStr("x"), kMode1, VStr("truex")},
    {DoAdd, kVMOpAdd, Str("0x10"), Real(1), kMode2, VReal(17)},
    {DoSub, kVMOpSub, Str("10"), Int(4), kMode1, VReal(6)},
    {DoMul, kVMOpMul, Real(3), Str("4"), kMode1, VReal(12)},
    {DoDiv, kVMOpDiv, Real(1), Real(0), kMode1, VReal(kInf)},
    {DoDiv, kVMOpDiv, Int(7), Int(2), kMode1, VReal(3.5)},
    {DoMod, kVMOpMod, Real(-7), Real(3), kMode1, VReal(-1)},
    {DoMod, kVMOpMod, Real(7), Real(0), kMode1, VReal(std::nan(""))},
    {DoMod, kVMOpMod, Real(7), VReal(kInf), kMode1, VReal(7)},
    {DoAnd, kVMOpAnd, Real(6.7), Real(3), kMode1, VReal(2)},
    {DoOr, kVMOpOr, Str("8"), Int(1), kMode2, VReal(9)},
    {DoXor, kVMOpXor, Int(6), Int(3), kMode1, VReal(5)},
    {DoShl, kVMOpShl, Int(1), Int(33), kMode1, VReal(2)},
    {DoShr, kVMOpShr, Int(-8), Int(1), kMode1, VReal(-4)},
    {DoShr, kVMOpShr, Int(-8), Int(1), kMode1 | kBit15, VReal(2147483644.0)},
};

TEST(VMOpsTest, DynamicModesTable)
{
    for (size_t i = 0; i < std::size(kDynamic); ++i)
        RunBinary(kDynamic[i], "row " + std::to_string(i));
}

// The one-operand counterpart of BinaryCase. The instruction word takes its first type from the
// operand, so a row does not state it.
struct UnaryCase
{
    VMOpHandler handler;
    uint8_t opcode;
    Slot operand;
    uint32_t field;
    Slot result;
    // Null means the row must succeed. The handler test compares the whole message, the loop runs
    // only look for it inside the reported text.
    const char* error = nullptr;
};

// Neg keeps the slot type except for strings, which become real values; Bool(1) turns into -1, and
// the lowest integer stays itself. In mode 2 the string "3" comes out as 3, converted with its
// sign unchanged. Typed not flips a bool slot between 0 and 1, so 7 gives 0, but works on bits for
// a bool held in a value: ~1 is -2. Reals are cut first, 5.9 giving ~5 = -6. Mode 1 not is
// logical, so the empty string gives 1 and 2 gives 0.
const UnaryCase kUnary[] = {
    {DoNeg, 0x11, Real(2.5), 0, Real(-2.5)},
    {DoNeg, 0x11, Float(2.5), 0, Float(-2.5)},
    {DoNeg, 0x11, Int(-2147483647 - 1), 0, Int(-2147483647 - 1)},
    {DoNeg, 0x11, Bool(1), 0, Bool(-1)},
    {DoNeg, 0x11, Long(5), 0, Long(-5)},
    {DoNeg, 0x11, VBool(1), 0, VBool(-1)},
    {DoNeg, 0x11, VInt(3), 0, VInt(-3)},
    {DoNeg, 0x11, VStr("4"), 0, VReal(-4)},
    {DoNeg, 0x11, Str("4.5"), 0, VReal(-4.5)},
    {DoNeg, 0x11, VKind(kRValueArray), 0, {}, "DoNeg :1: illegal array use"},
    {DoNeg, 0x11, VKind(kRValueUndefined), 0, {}, "DoNeg :1: undefined value"},
    {DoNeg, 0x11, Str("x"), 0, {}, "unable to convert string \"x\" to float"},
    {DoNeg, 0x11, Str("3"), kMode1, VReal(-3)},
    {DoNeg, 0x11, Str("3"), kMode2, VReal(3)},
    {DoNot, 0x12, Bool(0), 0, Bool(1)},
    {DoNot, 0x12, Bool(7), 0, Bool(0)},
    {DoNot, 0x12, VBool(1), 0, VBool(-2)},
    {DoNot, 0x12, Real(5.9), 0, Real(-6)},
    {DoNot, 0x12, Int(0), 0, Int(-1)},
    {DoNot, 0x12, Long(-1), 0, Long(0)},
    {DoNot, 0x12, Str("2"), 0, VReal(-3)},
    {DoNot, 0x12, VKind(kRValueArray), 0, {}, "DoNot :: illegal array use"},
    {DoNot, 0x12, VKind(kRValueUndefined), 0, {}, "DoNot :: Malformed variable"},
    {DoNot, 0x12, Str(""), kMode1, Bool(1)},
    {DoNot, 0x12, Real(2), kMode1, Bool(0)},
    {DoNot, 0x12, Real(5), kMode2, VReal(-6)},
};

TEST(VMOpsTest, NegAndNotTable)
{
    for (size_t i = 0; i < std::size(kUnary); ++i)
    {
        const UnaryCase& c = kUnary[i];
        const std::string where = "row " + std::to_string(i);
        vmtest::HandlerRig rig;
        // Counted before the operand is pushed, so an equal count at the end shows that the string
        // slots of both operand and result have been released.
        int32_t before = VM_StringSlot_LiveCount();
        PushSlot(rig, c.operand);
        std::string error =
            ErrorOf([&] { rig.Run(c.handler, vmtest::Word(c.opcode, c.operand.type, 0, int32_t(c.field))); });
        if (c.error != nullptr)
        {
            // After an error the stack is wherever the handler left it, so the result and the slot
            // count are not checked and the next row gets a new rig.
            EXPECT_EQ(error, c.error) << where;
            continue;
        }
        EXPECT_EQ(error, "<none>") << where;
        ExpectResult(rig, 0, c.result, where);
        EXPECT_EQ(VM_StringSlot_LiveCount(), before) << where;
    }
}

// Operands below the two an operator takes stay where they are.
TEST(VMOpsTest, DeeperSlotsAreLeftAlone)
{
    vmtest::HandlerRig rig;
    rig.Push(int32_t(0x5EED));
    // Depth with only the marker on the stack. ExpectResult measures the sum from here instead of
    // from 0.
    int32_t base = rig.Depth();
    PushSlot(rig, Int(2));
    PushSlot(rig, Real(0.5));
    // The word names the type of the top operand first: the double pushed last, then the int below
    // it.
    rig.Run(DoAdd, vmtest::Word(kVMOpAdd, kVMTypeDouble, kVMTypeInt));
    ExpectResult(rig, base, Real(2.5), "sum");
    // The sum is a double and still lies on top, so the marker is found 8 bytes further down.
    EXPECT_EQ(rig.Top<int32_t>(8), 0x5EED);
}

// While errors are suppressed a fatal message only stops the run: the
// handler returns with the stack as far as it got, and a conversion message
// lets the operation go on with 0.
TEST(VMOpsTest, SuppressedErrorsGoOnOrStop)
{
    // 5 / 0 stops. 1 + "x" goes on with 0 for the text and gives 1, while 1 - "x" stops although
    // the same conversion fails. An array converted to int gives 0, and comparing two arrays gives
    // false.
    const struct
    {
        VMOpHandler handler;
        uint32_t word;
        Slot left;
        Slot right;
        bool hasResult;
        Slot result;
    } rows[] = {
        {DoDiv, vmtest::Word(kVMOpDiv, kVMTypeInt, kVMTypeInt), Int(5), Int(0), false, {}},
        {DoAdd, vmtest::Word(kVMOpAdd, kVMTypeString, kVMTypeDouble), Real(1), Str("x"), true, Real(1)},
        {DoSub, vmtest::Word(kVMOpSub, kVMTypeString, kVMTypeDouble), Real(1), Str("x"), false, {}},
        {DoConv, vmtest::Word(kVMOpConv, kVMTypeVariable, kVMTypeInt), NoSlot(kVMTypeNone), VKind(kRValueArray), true,
         Int(0)},
        {DoSet, vmtest::ModeWord(kVMOpSet, kVMTypeVariable, kVMTypeVariable, 1), VKind(kRValueArray),
         VKind(kRValueArray), true, Bool(0)},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const auto& row = rows[i];
        const std::string where = "row " + std::to_string(i);
        vmtest::HandlerRig rig;
        // The conv row has a single operand: its left is NoSlot and the value to convert is the
        // right one.
        PushSlot(rig, row.left);
        PushSlot(rig, row.right);
        int32_t depth = rig.Depth();
        Error_SetSuppressed(true);
        // Cleared right before the run, so a raised flag afterwards can only come from this row.
        Error_SetRaised(false);
        std::string error = ErrorOf([&] { rig.Run(row.handler, row.word); });
        // Read before the resets below wipe it. Both flags are global and would otherwise carry
        // over into the next row and other tests.
        bool raised = Error_IsRaised();
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        // Suppression means nothing is thrown, so ErrorOf has no message to give and the raised
        // flag is the only sign of the failure.
        EXPECT_EQ(error, "<none>") << where;
        EXPECT_TRUE(raised) << where;
        // A stopped operation leaves both operands in place, hence the unchanged depth in the
        // other branch.
        if (row.hasResult)
            ExpectResult(rig, 0, row.result, where);
        else
            EXPECT_EQ(rig.Depth(), depth) << where;
    }
}

// The same tables as whole runs: both loops give what the handlers gave.
TEST_F(VMOpsRunTest, TablesGiveTheSameResultsInBothLoops)
{
    // The tables differ in length, so each is held as a pointer with its row count.
    const struct
    {
        const char* name;
        const BinaryCase* rows;
        size_t count;
    } tables[] = {
        {"arithmetic", kTypedArithmetic, std::size(kTypedArithmetic)},
        {"bitwise", kTypedBitwise, std::size(kTypedBitwise)},
        {"dynamic", kDynamic, std::size(kDynamic)},
    };
    for (const auto& table : tables)
    {
        for (size_t i = 0; i < table.count; ++i)
        {
            const BinaryCase& c = table.rows[i];
            // Rows with a whole value as operand are left to the handler tests, as "push" has no
            // constant for them.
            if (!Pushable({c.left, c.right}))
                continue;
            // The expected slot is the one the handler gave. RunBothLoops converts it to a value
            // for the comparison, so Int(8) is matched as the real 8.
            RunBothLoops({c.left, c.right}, BinaryWord(c), c.result, c.error,
                         std::string(table.name) + " row " + std::to_string(i));
        }
    }
    for (size_t i = 0; i < std::size(kUnary); ++i)
    {
        const UnaryCase& c = kUnary[i];
        if (!Pushable({c.operand}))
            continue;
        // The word is built as in NegAndNotTable, so handler and loops see the same instruction.
        RunBothLoops({c.operand}, vmtest::Word(c.opcode, c.operand.type, 0, int32_t(c.field)), c.result, c.error,
                     "unary row " + std::to_string(i));
    }
}

} // namespace
