// "dup" (copies and the swap form) and "popz" (by type, releasing what the
// dropped slot holds).
#include "Files/Code/SharedString.h"
#include "tests/Files/Code/Interpreter/VMEnvFixture.h"

#include <gtest/gtest.h>

namespace
{

using vmtest::ErrorOf;
using vmtest::Word;

// In the 16-bit field of a dup word this bit selects the swap form; without it the field holds the
// number of slots to copy, less one.
constexpr uint32_t kSwap = 0x8000u;

// Packs both slot counts below the swap bit: `moved` in the low 11 bits, `passed` from bit 11 up,
// so `passed` must stay at or below 15. SwapField(1, 2) is 0x8000 | 0x1000 | 1 = 0x9001.
uint32_t SwapField(uint32_t moved, uint32_t passed)
{
    return kSwap | passed << 11 | moved;
}

RValue StringValue(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, text);
    return value;
}

class VMDupTest : public vmtest::VMEnvTest
{
  protected:
    // A handle slot holding a new record of `text`.
    void PushString(const char* text)
    {
        // There is no RValue_DropRef here: the reference made for the text passes to the slot, so
        // the new record's count stays 1.
        RValue value = StringValue(text);
        rig.Push<uint32_t>(VM_StringSlot_Put(value.pString));
    }
    SharedString* StringAt(int32_t byteOffset) { return VM_StringSlot_Peek(rig.Top<uint32_t>(byteOffset)); }
    void Popz(uint32_t type) { rig.Run(VM_OpPopzOrSpecial, Word(kVMOpPopz, type)); }
};

TEST_F(VMDupTest, CopiesTheTopSlotsInOrder)
{
    rig.Push<int32_t>(1);
    rig.Push<int32_t>(2);
    rig.Push<int32_t>(3);
    // Field 1 copies two slots: 3 and 2 appear again above the originals, and the depth grows from
    // 12 to 20 bytes.
    rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeInt, 0, 1));
    const int32_t topFirst[] = {3, 2, 3, 2, 1};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(rig.Top<int32_t>(4 * i), topFirst[i]) << i;
    EXPECT_EQ(rig.Depth(), 20);

    rig.Push<double>(2.5);
    // With no field given one slot is copied: 20 bytes plus two doubles of 8 make 36.
    rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeDouble));
    EXPECT_EQ(rig.Top<double>(), 2.5);
    EXPECT_EQ(rig.Top<double>(8), 2.5);
    EXPECT_EQ(rig.Depth(), 36);
}

TEST_F(VMDupTest, CopiedValuesHoldTheirOwnReferences)
{
    RValue text = StringValue("shared");
    // The slot takes over the only reference of `text`, and dup adds the second. The local is not
    // dropped afterwards, because the two popz release both.
    rig.PushValue(text);
    rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeVariable));
    EXPECT_EQ(text.pString->m_RefCount.load(), 2);
    EXPECT_EQ(rig.TopValue().pString, text.pString);
    Popz(kVMTypeVariable);
    Popz(kVMTypeVariable);
    EXPECT_EQ(rig.Depth(), 0);
    // Both references are gone: ASan reports a leak otherwise.
}

TEST_F(VMDupTest, CopiedStringSlotsGetRecordsOfTheirOwn)
{
    // The count covers all live records, so the test compares against its value at the start.
    const int32_t before = VM_StringSlot_LiveCount();
    PushString("text");
    rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeString));
    ASSERT_NE(StringAt(0), nullptr);
    // Copying only the handle bits would leave two slots naming one record, which two popz would
    // then release twice.
    EXPECT_NE(StringAt(0), StringAt(4));
    EXPECT_STREQ(StringAt(0)->m_pText, "text");
    EXPECT_EQ(StringAt(4)->m_RefCount.load(), 1);
    EXPECT_EQ(VM_StringSlot_LiveCount(), before + 2);
    Popz(kVMTypeString);
    Popz(kVMTypeString);
    EXPECT_EQ(VM_StringSlot_LiveCount(), before);

    // A null handle has no record to duplicate, so the copy is the same handle and the live count
    // stays put.
    rig.Push<uint32_t>(kVMNullStringSlot);
    rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeString));
    EXPECT_EQ(rig.Top<uint32_t>(), kVMNullStringSlot);
    EXPECT_EQ(VM_StringSlot_LiveCount(), before);
}

TEST_F(VMDupTest, SwapMovesTheTopSlotsBelowTheNext)
{
    // Top first: 1, 2, 3, 4; one slot moves below the next two.
    rig.Push<int32_t>(4);
    rig.Push<int32_t>(3);
    rig.Push<int32_t>(2);
    rig.Push<int32_t>(1);
    rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeInt, 0, int32_t(SwapField(1, 2))));
    const int32_t ints[] = {2, 3, 1, 4};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(rig.Top<int32_t>(4 * i), ints[i]) << i;

    rig.PushValue(RValue_MakeReal(30));
    rig.PushValue(RValue_MakeReal(20));
    rig.PushValue(RValue_MakeReal(10));
    // Here two slots pass below one: 10 and 20 go under 30 and keep their order.
    rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeVariable, 0, int32_t(SwapField(2, 1))));
    const double values[] = {30, 10, 20};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(rig.TopValue(16 * i).val, values[i]) << i;
    // The four ints from the first half are still below: 16 + 3 * 16 = 64.
    EXPECT_EQ(rig.Depth(), 64);
}

TEST_F(VMDupTest, SwapOfOtherTypesIsReported)
{
    for (uint32_t type : {kVMTypeDouble, kVMTypeFloat, kVMTypeLong, kVMTypeBool, kVMTypeString})
    {
        // Eight bytes hold one slot of the widest type in the list, so a missing slot cannot be
        // the error reported.
        rig.Push<double>(0);
        const std::string message =
            ErrorOf([&] { rig.Run(VM_OpDup, Word(kVMOpDup, type, 0, int32_t(SwapField(1, 0)))); });
        EXPECT_EQ(message, "Argument type " + std::to_string(type) + " currently unhandled by DoDup swap mode");
    }
}

// A dup or swap that names more slots than the stack holds reads nothing
// past the block's end.
TEST_F(VMDupTest, SlotsThatAreNotThereAreReported)
{
    rig.Push<int32_t>(1);
    // Field 40 asks for 41 values of 16 bytes, 656 bytes, while the stack holds 4.
    EXPECT_EQ(ErrorOf([&] { rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeVariable, 0, 40)); }), "Stack underflow");
    // A swap needs both groups present: 100 + 15 ints are 460 bytes.
    EXPECT_EQ(ErrorOf([&] { rig.Run(VM_OpDup, Word(kVMOpDup, kVMTypeInt, 0, int32_t(SwapField(100, 15)))); }),
              "Stack underflow");
}

TEST_F(VMDupTest, PopzDropsTheSlotOfItsType)
{
    // Bytes dropped, indexed by type number; types 7 to 15 drop nothing.
    const int32_t sizes[16] = {8, 4, 4, 8, 4, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t type = 0; type < 16; ++type)
    {
        // The real 2.0 reads as a value, and its low word as a null string.
        rig.PushValue(RValue_MakeReal(1));
        rig.PushValue(RValue_MakeReal(2));
        Popz(type);
        EXPECT_EQ(32 - rig.Depth(), sizes[type]) << type;
        // Moves the stack pointer up over what is left, so the next type starts from an empty
        // stack. Reals hold no reference, so nothing needs releasing.
        rig.sp += rig.Depth();
    }
}

TEST_F(VMDupTest, PopzReleasesWhatItDrops)
{
    RValue text = StringValue("kept");
    RValue copy;
    // The copy raises the count to 2 and the slot takes that reference over, so popz must bring
    // the count back to 1.
    RValue_CopyFresh(&copy, &text);
    rig.PushValue(copy);
    Popz(kVMTypeVariable);
    EXPECT_EQ(text.pString->m_RefCount.load(), 1);
    RValue_DropRef(&text);

    const int32_t before = VM_StringSlot_LiveCount();
    PushString("dropped");
    Popz(kVMTypeString);
    EXPECT_EQ(VM_StringSlot_LiveCount(), before);
}

TEST_F(VMDupTest, PopzOfAnUnsetValueIsAReferenceError)
{
    rig.PushValue(RValue_MakeKind(kRValueUnset));
    const std::string message = ErrorOf([&] { Popz(kVMTypeVariable); });
    EXPECT_NE(message.find("ReferenceError"), std::string::npos) << message;
    EXPECT_NE(message.find("DoPopNull : Could not find variable"), std::string::npos) << message;
}

} // namespace
