// "push" of constants, "push.l", "push.g", "push.b" and "push.i".
#include "tests/Files/Code/Interpreter/VMVarsFixture.h"

#include <cstring>

namespace
{

using namespace vmvars;
using vmtest::Word;

// One constant push. The handler runs on an instruction word made from `type` and `field`,
// followed by the operand words. The result is compared as raw bytes, so both the width of the
// slot and its contents are checked.
struct ConstantCase
{
    const char* name;
    uint32_t type;
    // The signed field inside the instruction word. Only the immediate row gives it a value, and
    // that row has no operand words.
    int32_t field;
    std::vector<uint32_t> operand;
    std::vector<uint8_t> expected; // the bytes on top of the stack
};

std::vector<uint8_t> Bytes(const void* data, size_t size)
{
    const auto* at = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(at, at + size);
}

// The argument's type sets the slot width: an int32_t yields 4 bytes and a double 8. The bytes are
// copied raw, so T has to be trivially copyable.
template <typename T> std::vector<uint8_t> BytesOf(T value)
{
    return Bytes(&value, sizeof(value));
}

// Splits the 8 bytes in memory order, which is how a two-word operand lies in the code.
std::vector<uint32_t> WordsOf(double value)
{
    uint32_t words[2];
    std::memcpy(words, &value, sizeof(words));
    return {words[0], words[1]};
}

// Depth is counted in bytes. A real has to grow the stack by 8, while an int or a bool grows it by
// 4. A slot of the wrong size would shift everything pushed after it.
TEST_F(VMVarsTest, ConstantsPushTheirOperandInASlotOfTheirType)
{
    // Too large for 32 bits and negative, so losing or swapping one of the two words changes the
    // value.
    const int64_t big = int64_t(0x123456789A) * -1;
    uint32_t bigWords[2];
    std::memcpy(bigWords, &big, sizeof(bigWords));
    float quarter = 0.25f;
    uint32_t quarterWord;
    std::memcpy(&quarterWord, &quarter, sizeof(quarterWord));
    const ConstantCase cases[] = {
        {"real", kVMTypeDouble, 0, WordsOf(-2.5), BytesOf(-2.5)},
        {"float", kVMTypeFloat, 0, {quarterWord}, BytesOf(quarter)},
        {"int", kVMTypeInt, 0, {0xFFFFFFF9u}, BytesOf(int32_t(-7))},
        {"long", kVMTypeLong, 0, {bigWords[0], bigWords[1]}, BytesOf(big)},
        {"bool", kVMTypeBool, 0, {1u}, BytesOf(int32_t(1))},
        {"immediate field is sign-extended", kVMTypeImmediate, -3, {}, BytesOf(int32_t(-3))},
        {"runtime text is a null string", kVMTypeDynString, 0, {5u}, BytesOf(kVMNullStringSlot)},
    };
    for (const ConstantCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t before = rig.Depth();
        rig.Run(VM_OpPush, Word(kVMOpPush, c.type, 0, c.field), c.operand);
        ASSERT_EQ(rig.Depth() - before, int32_t(c.expected.size()));
        EXPECT_EQ(Bytes(rig.sp, c.expected.size()), c.expected);
        // The stack grows downwards, so adding the size pops the constant.
        rig.sp += c.expected.size();
    }
    // Types without a value push nothing.
    for (uint32_t type = kVMTypeNone; type < kVMTypeImmediate; ++type)
    {
        // The rows above popped what they pushed, so the depth here is compared with 0 and not
        // with an earlier reading.
        rig.Run(VM_OpPush, Word(kVMOpPush, type), {0u});
        EXPECT_EQ(rig.Depth(), 0) << "type " << type;
    }
    rig.Run(VM_OpPushImmediate, Word(kVMOpPushI, kVMTypeInt, 0, -1));
    EXPECT_EQ(rig.Top<int32_t>(), -1);
}

// Entry 0 has text. Entry 1 is in range but null and reports length 0. Any other index returns
// null and leaves the length untouched.
const char* StringTable(int32_t index, uint32_t* length)
{
    static const char* const texts[] = {"hello", nullptr};
    if (index < 0 || index > 1)
        return nullptr;
    *length = texts[index] != nullptr ? uint32_t(std::strlen(texts[index])) : 0;
    return texts[index];
}

// The stack holds a handle, not a pointer. Peek looks up the record without changing ownership.
// Take hands the slot's reference to the caller and retires the handle, so a second Take gives
// null and the live count drops back.
TEST_F(VMVarsTest, StringConstantsCopyTheTableTextAndANullEntryPushesNull)
{
    VM_Services().stringText = StringTable;
    // Counts are compared with this starting value, since other slots may already be live.
    const int32_t live = VM_StringSlot_LiveCount();
    rig.Run(VM_OpPush, Word(kVMOpPush, kVMTypeString), {0u});
    const auto handle = rig.Top<uint32_t>();
    SharedString* record = VM_StringSlot_Peek(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->m_pText, "hello");
    EXPECT_EQ(record->m_RefCount.load(), 1);
    EXPECT_EQ(VM_StringSlot_LiveCount(), live + 1);

    rig.Run(VM_OpPush, Word(kVMOpPush, kVMTypeString), {1u});
    EXPECT_EQ(rig.Top<uint32_t>(), kVMNullStringSlot);

    EXPECT_EQ(VM_StringSlot_Take(handle), record);
    EXPECT_EQ(VM_StringSlot_Peek(handle), nullptr);
    EXPECT_EQ(VM_StringSlot_Take(handle), nullptr);
    EXPECT_EQ(VM_StringSlot_LiveCount(), live);
    // After Take the one reference belongs to this test, which has to release it.
    SharedString_Release(record);
}

// A push copies the value and leaves the source as it was. The string is shared, not duplicated:
// its count is 2, one for the local's slot and one for the pushed copy. The last check sets bits
// 27 to 31 of the operand and must still read global 2.
TEST_F(VMVarsTest, LocalGlobalAndBuiltinPushesCopyTheValue)
{
    ZkObjectBase* locals = UseLocals(4);
    RValue_SetString(&locals->slots[1], "local text");
    *Global(2) = Real(9.0);

    const RValue local = RunForValue(VM_OpPushLocal, Word(kVMOpPushL, kVMTypeVariable), {1u});
    ASSERT_EQ(RValue_Kind(&local), kRValueString);
    EXPECT_STREQ(RValue_StringText(&local), "local text");
    EXPECT_EQ(local.pString->m_RefCount.load(), 2);
    EXPECT_EQ(RunForValue(VM_OpPushGlobal, Word(kVMOpPushG, kVMTypeVariable), {2u}).val, 9.0);
    EXPECT_EQ(RunForValue(VM_OpPushBuiltin, Word(kVMOpPushB, kVMTypeVariable), {uint32_t(kRowGameWide)}).val, 7.0);
    // push.b has no instance.
    EXPECT_EQ(RunForValue(VM_OpPushBuiltin, Word(kVMOpPushB, kVMTypeVariable), {uint32_t(kRowX)}).val, -1.0);
    // The id sits in bits 0-26 of the operand.
    EXPECT_EQ(RunForValue(VM_OpPushGlobal, Word(kVMOpPushG, kVMTypeVariable), {2u | 0xF8000000u}).val, 9.0);
}

TEST_F(VMVarsTest, UnsetLocalsAndGlobalsAndBadBuiltinRowsReport)
{
    UseLocals(4);
    // The count itself is the smallest row that is out of range, so the check has to reject
    // equality too.
    const int32_t rows = BuiltinVariable_Count();
    struct Case
    {
        VMOpHandler handler;
        uint8_t opcode;
        uint32_t id;
        std::string expected;
    } cases[] = {
        {VM_OpPushLocal, kVMOpPushL, uint32_t(kVarLives),
         "local variable lives(" + std::to_string(kVarLives) + ") not set before reading it."},
        {VM_OpPushGlobal, kVMOpPushG, uint32_t(kVarScore),
         "global variable name 'score' index (" + std::to_string(kVarScore) + ") not set before reading it."},
        {VM_OpPushBuiltin, kVMOpPushB, uint32_t(rows),
         "DoPushBuiltin :: variable index is out of range " + std::to_string(rows) + " max is " + std::to_string(rows)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ErrorOf([&] { rig.Run(c.handler, Word(c.opcode, kVMTypeVariable), {c.id}); }), c.expected);
        // A failed push must not leave a half-written slot behind.
        EXPECT_EQ(rig.Depth(), 0);
    }
    // No locals object at all reads as unset too.
    rig.state.locals = nullptr;
    EXPECT_EQ(ErrorOf([&] { rig.Run(VM_OpPushLocal, Word(kVMOpPushL, kVMTypeVariable), {0u}); }),
              "local variable x(0) not set before reading it.");
}

// With errors suppressed execution goes on after the report, so the push still has to deliver a
// slot. Leaving it out would make the next pop take something else.
TEST_F(VMVarsTest, SuppressedErrorsLeaveUndefinedInTheSlot)
{
    Error_SetSuppressed(true);
    const RValue local = RunForValue(VM_OpPushLocal, Word(kVMOpPushL, kVMTypeVariable), {0u});
    const RValue variable = PushVariable(kVMScopeSelf, kVarLives);
    Error_SetSuppressed(false);
    // Lifting the suppression is not enough: the mark that an error was raised is cleared too, so
    // that it does not reach later code.
    Error_SetRaised(false);
    EXPECT_EQ(RValue_Kind(&local), kRValueUndefined);
    EXPECT_EQ(RValue_Kind(&variable), kRValueUndefined);
    EXPECT_EQ(rig.Depth(), 0);
}

} // namespace
