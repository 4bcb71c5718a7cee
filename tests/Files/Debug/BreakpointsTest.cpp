// The breakpoint table and the code handles of the debugger's wire: slots,
// the words they save and put back, and which handles name a code word.
#include "Files/Debug/Breakpoints.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/VM.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Code/Interpreter/VMRunSupport.h"
#include "tests/Files/Code/Interpreter/VMTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

using vmtest::CodeUnit;
using vmtest::Word;

const uint32_t kPopzInt = Word(kVMOpPopz, kVMTypeInt);

// A unit of one-word instructions, enough for every slot and one more.
std::unique_ptr<CodeUnit> OneWordUnit(int32_t count)
{
    VMWriteBuffer writer(4);
    // Alternating two word values makes neighbours differ, so a slot that saved the word beside
    // its own would be noticed.
    for (int32_t i = 0; i < count; ++i)
        writer.Write4(kPopzInt + uint32_t(i % 2));
    return std::make_unique<CodeUnit>(writer);
}

// push.d 2.5 (three words), push.i 7 (two), popz.i, popz.d: instructions
// start at bytes 0, 12, 20 and 24.
std::unique_ptr<CodeUnit> OperandUnit()
{
    VMWriteBuffer writer(4);
    writer.Write4(Word(kVMOpPush, kVMTypeDouble));
    writer.WriteDouble(2.5);
    writer.Write4(Word(kVMOpPush, kVMTypeInt));
    writer.WriteInt(7);
    writer.Write4(Word(kVMOpPopz, kVMTypeInt));
    writer.Write4(Word(kVMOpPopz, kVMTypeDouble));
    return std::make_unique<CodeUnit>(writer);
}

// The offset counts bytes, not words: the instruction at word 3 is reached with 12.
uint32_t* WordAt(const CodeUnit& unit, int32_t byteOffset)
{
    return reinterpret_cast<uint32_t*>(unit.code->byteCode->code + byteOffset);
}

// Allocated with ZK_ALLOC because Breakpoint_Add takes over the memory and the table frees it. A
// stack buffer or a vector's data would not do.
uint8_t* Condition(uint8_t fill)
{
    auto* bytes = static_cast<uint8_t*>(ZK_ALLOC(4));
    std::memset(bytes, fill, 4);
    return bytes;
}

// Walks all slots, including the last one that is kept free. A null address marks a slot as
// unused.
int UsedSlots()
{
    int used = 0;
    for (int i = 0; i < kBreakpointSlots; ++i)
        used += Breakpoints_Table()[i].address != nullptr ? 1 : 0;
    return used;
}

// The table is shared by all tests, so it is emptied on both sides of each. A test's code unit is
// gone once its body ends, so the reset in TearDown can meet slots whose code no longer exists.
class BreakpointsTest : public ::testing::Test
{
  protected:
    void SetUp() override { Breakpoints_Reset(); }
    void TearDown() override { Breakpoints_Reset(); }
};

TEST_F(BreakpointsTest, TheLastSlotStaysFreeWhenEveryUsableSlotIsTaken)
{
    // One word per slot, plus one more whose address is still new when the table is full.
    auto unit = OneWordUnit(kBreakpointSlots + 1);
    for (int32_t i = 0; i < kBreakpointSlots; ++i)
        Breakpoint_Add(WordAt(*unit, 4 * i), 0, nullptr);
    EXPECT_EQ(UsedSlots(), kBreakpointUsableSlots);
    EXPECT_EQ(Breakpoints_Table()[kBreakpointSlots - 1].address, nullptr);
    // The loop offered a word for the last slot too, but that call had to be dropped.
    EXPECT_EQ(Breakpoint_Find(WordAt(*unit, 4 * (kBreakpointSlots - 1))), nullptr);
    for (int32_t i = 0; i < kBreakpointUsableSlots; ++i)
    {
        const BreakpointSlot* slot = Breakpoint_Find(WordAt(*unit, 4 * i));
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot, &Breakpoints_Table()[i]) << "slots fill in order";
        EXPECT_EQ(slot->savedWord, kPopzInt + uint32_t(i % 2)) << i;
    }
    // A full table frees the condition it was handed (no leak report).
    Breakpoint_Add(WordAt(*unit, 4 * kBreakpointSlots), 4, Condition(1));
    EXPECT_EQ(UsedSlots(), kBreakpointUsableSlots);

    // A removed slot is the first free one again.
    Breakpoint_Remove(WordAt(*unit, 40));
    Breakpoint_Add(WordAt(*unit, 4 * kBreakpointSlots), 0, nullptr);
    // Byte 40 is word 10, which had filled slot 10, so the new address lands there and not at the
    // end.
    EXPECT_EQ(Breakpoints_Table()[10].address, WordAt(*unit, 4 * kBreakpointSlots));
}

TEST_F(BreakpointsTest, TheSameAddressTwiceKeepsOneSlotAndItsFirstCondition)
{
    auto unit = OperandUnit();
    uint32_t* at = WordAt(*unit, 12);
    uint8_t* first = Condition(1);
    Breakpoint_Add(at, 4, first);
    Breakpoint_Add(at, 4, Condition(2));
    EXPECT_EQ(UsedSlots(), 1);
    const BreakpointSlot* slot = Breakpoint_Find(at);
    ASSERT_NE(slot, nullptr);
    // Compares pointers, not bytes: the slot must still own the first allocation, and the second
    // condition must not replace it.
    EXPECT_EQ(slot->condition, first);
    EXPECT_EQ(slot->conditionLength, 4u);
    EXPECT_EQ(slot->savedWord, Word(kVMOpPush, kVMTypeInt));
}

TEST_F(BreakpointsTest, RestorePutsBackEverySavedWordAndRemoveCleansUp)
{
    auto unit = OperandUnit();
    const int32_t offsets[] = {0, 12, 24};
    std::vector<uint32_t> own;
    for (int32_t offset : offsets)
    {
        // The code's own word is noted before the break word overwrites it, to compare with what
        // Restore writes back.
        own.push_back(*WordAt(*unit, offset));
        Breakpoint_Add(WordAt(*unit, offset), 0, nullptr);
        *WordAt(*unit, offset) = kVMBreakWord; // as planted
    }
    Breakpoints_Restore();
    for (size_t i = 0; i < own.size(); ++i)
        EXPECT_EQ(*WordAt(*unit, offsets[i]), own[i]) << offsets[i];
    EXPECT_EQ(UsedSlots(), 3) << "putting words back keeps the slots";

    // A break word still planted when its slot goes is put back with it.
    *WordAt(*unit, 12) = kVMBreakWord;
    Breakpoint_Remove(WordAt(*unit, 12));
    EXPECT_EQ(*WordAt(*unit, 12), own[1]);
    EXPECT_EQ(Breakpoint_Find(WordAt(*unit, 12)), nullptr);
    // A word the code changed since is not touched by a removal.
    *WordAt(*unit, 24) = kPopzInt;
    // The slot saved popz.d, but the code now holds popz.i. Only a word that is still the break
    // word is put back, so the newer one stays.
    Breakpoint_Remove(WordAt(*unit, 24));
    EXPECT_EQ(*WordAt(*unit, 24), kPopzInt);

    // The slot for byte 0 is the only one left at this point.
    Breakpoints_Clear();
    EXPECT_EQ(UsedSlots(), 0);
}

// A disconnect clears the table while the break words stand in the code:
// none may stay behind without its slot.
TEST_F(BreakpointsTest, FreeingSlotsPutsBackTheWordsStillPlanted)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Clear and Reset
        // ignore the address; Remove needs it.
        void (*free)(const uint32_t* address);
    };
    const Case cases[] = {
        {"clear", [](const uint32_t*) { Breakpoints_Clear(); }},
        {"reset", [](const uint32_t*) { Breakpoints_Reset(); }},
        {"remove", [](const uint32_t* address) { Breakpoint_Remove(address); }},
    };
    for (const Case& c : cases)
    {
        // Each case gets fresh code, so a word left behind by one way of freeing cannot affect the
        // next.
        auto unit = OperandUnit();
        const uint32_t own = *WordAt(*unit, 20);
        Breakpoint_Add(WordAt(*unit, 20), 4, Condition(1));
        *WordAt(*unit, 20) = kVMBreakWord; // as planted
        c.free(WordAt(*unit, 20));
        // Had the break word stayed without a slot, its original instruction would be lost, as the
        // slot held the only saved copy.
        EXPECT_EQ(*WordAt(*unit, 20), own) << c.name;
        EXPECT_EQ(UsedSlots(), 0) << c.name;
        // A slot can take the word again.
        Breakpoint_Add(WordAt(*unit, 20), 0, nullptr);
        EXPECT_EQ(UsedSlots(), 1) << c.name;
        // Empties the table while this pass's code still exists, since the unit is destroyed at
        // the end of the pass.
        Breakpoints_Clear();
    }
}

TEST_F(BreakpointsTest, AddIgnoresWordsOutsideLiveCodeAndForeignBreakWords)
{
    // A valid instruction word, but on the stack, so it belongs to no live code and must be
    // refused.
    uint32_t loose = kPopzInt;
    Breakpoint_Add(&loose, 4, Condition(1));
    Breakpoint_Add(nullptr, 4, Condition(2));
    auto unit = OperandUnit();
    *WordAt(*unit, 20) = kVMBreakWord;
    // A break word with no slot gives no original to save. Accepting it would record the break
    // word as the code's own instruction.
    Breakpoint_Add(WordAt(*unit, 20), 0, nullptr);
    EXPECT_EQ(UsedSlots(), 0);
}

TEST_F(BreakpointsTest, RestoreLeavesTheWordsOfCodeThatWentAway)
{
    auto unit = OperandUnit();
    uint32_t* at = WordAt(*unit, 12);
    Breakpoint_Add(at, 0, nullptr);
    // Frees the code while its slot stays in the table, which leaves the slot's address dangling.
    unit.reset();
    // The slot now names freed memory: nothing may be written there (a
    // write would be a sanitizer report).
    Breakpoints_Restore();
    EXPECT_EQ(UsedSlots(), 1);
}

// ---- Code handles ---------------------------------------------------------------------

TEST_F(BreakpointsTest, HandlesNameOnlyInstructionStartsOfLiveSoundCode)
{
    auto unit = OperandUnit();
    // Handles move in step with byte offsets, so the cases below are built by adding to the handle
    // of the first word.
    const auto base = Debug_CodeHandle(WordAt(*unit, 0));
    struct Case
    {
        const char* name;
        // Signed so that a case can lie before the code.
        int64_t offset;
        bool accepted;
    };
    const Case cases[] = {
        {"first instruction", 0, true},
        {"push.i after an 8-byte operand", 12, true},
        {"popz.i", 20, true},
        {"last instruction", 24, true},
        {"inside the real operand", 4, false},
        {"second word of the real operand", 8, false},
        {"the int operand", 16, false},
        {"not word aligned", 13, false},
        {"one word before the code", -4, false},
        {"the end of the code", 28, false},
        {"past the end", 4096, false},
    };
    for (const Case& c : cases)
    {
        // The cast turns -4 into 2^64 - 4, and the unsigned sum wraps round to base - 4 as
        // intended.
        const uint64_t handle = base + uint64_t(c.offset);
        uint32_t* word = Debug_CodeWordFromHandle(handle);
        // Accepted handles must survive the round trip to a word and back; the others must give
        // null. An address inside the code is not enough, because it must also be the start of an
        // instruction.
        if (c.accepted)
            EXPECT_EQ(Debug_CodeHandle(word), handle) << c.name;
        else
            EXPECT_EQ(word, nullptr) << c.name;
    }
    uint32_t loose = kPopzInt;
    EXPECT_EQ(Debug_CodeWordFromHandle(Debug_CodeHandle(&loose)), nullptr) << "a word outside code";
    EXPECT_EQ(Debug_CodeWordFromHandle(0), nullptr);
    EXPECT_EQ(Debug_CodeWordFromHandle(~uint64_t(0)), nullptr) << "all bits set";
    // Adding one high bit to a good handle must not lead back to the same word, so the full 64
    // bits count.
    EXPECT_EQ(Debug_CodeWordFromHandle(base | (uint64_t(1) << 63)), nullptr) << "a high bit set";
}

TEST_F(BreakpointsTest, HandlesOfFreedOrMalformedCodeNameNothing)
{
    auto freed = OperandUnit();
    // The handle is taken while the code is alive, then used after it has been freed.
    const uint64_t stale = Debug_CodeHandle(WordAt(*freed, 12));
    freed.reset();
    EXPECT_EQ(Debug_CodeWordFromHandle(stale), nullptr);

    auto malformed = OperandUnit();
    // Marks the code as already judged malformed. Its words are unchanged, so the refusal comes
    // from the stored verdict alone.
    malformed->code->interpreterState[kCodeStateVerifyWord] = 2;
    EXPECT_EQ(Debug_CodeWordFromHandle(Debug_CodeHandle(WordAt(*malformed, 12))), nullptr);

    // Not yet verified: the verdict is taken now, on the code's own words.
    auto unverified = OperandUnit();
    // Zero stands for no verdict yet. The lookup has to verify the code itself, and the last check
    // shows that it also stores the result.
    unverified->code->interpreterState[kCodeStateVerifyWord] = 0;
    uint32_t* word = Debug_CodeWordFromHandle(Debug_CodeHandle(WordAt(*unverified, 12)));
    EXPECT_EQ(word, WordAt(*unverified, 12));
    EXPECT_EQ(unverified->code->interpreterState[kCodeStateVerifyWord], kCodeVerifiedSound);
}

TEST_F(BreakpointsTest, APlantedBreakWordDoesNotMoveTheInstructionStarts)
{
    auto unit = OperandUnit();
    // Added before the break word is written, so the slot keeps the real push.d.
    Breakpoint_Add(WordAt(*unit, 0), 0, nullptr);
    *WordAt(*unit, 0) = kVMBreakWord; // as planted over push.d
    const uint64_t base = Debug_CodeHandle(WordAt(*unit, 0));
    // The starts must be worked out from the saved word. Read as it stands, the break word would
    // hide the 8-byte operand of push.d, and byte 4 could pass for an instruction.
    EXPECT_EQ(Debug_CodeWordFromHandle(base + 4), nullptr) << "still the real operand";
    EXPECT_EQ(Debug_CodeWordFromHandle(base + 12), WordAt(*unit, 12));
    Breakpoints_Restore();
}

} // namespace
