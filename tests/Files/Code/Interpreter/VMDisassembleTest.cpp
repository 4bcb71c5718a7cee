// The listing: one line per instruction in the fixed debugging format. Lines
// are compared from the position on; the address field is checked apart.
#include "VMProgramSupport.h"

#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace vmtest;

// One bracket, eight digits, a bracket and a space. The width is constant, so the field can be cut
// off by length; its value changes from run to run and can't be part of an expected line.
constexpr size_t kAddressField = 11; // "[%08x] "

class ListingTest : public ProgramTest
{
  protected:
    // The line of the instruction at `position`, from the position on.
    std::string Line(const VMBuffer* unit, int32_t position, int32_t* length = nullptr)
    {
        char text[512];
        const int32_t taken = VM_DisassembleInstruction(unit, position, text, sizeof(text));
        if (length != nullptr)
            *length = taken;
        const std::string line = text;
        // Text shorter than the address field, such as the empty text at the end of the code, is
        // returned whole, because substr throws when it starts past the end.
        return line.size() >= kAddressField ? line.substr(kAddressField) : line;
    }
};

struct LineCase
{
    const char* what;
    std::vector<uint32_t> words;
    const char* line;
};

// The hex column shows the bytes in memory order, lowest first: the word 0x8402FFFF reads
// ffff0284, and the script id 100005, which is 0x186A5, reads a5860100. Operands that can't be
// resolved still give a full line: a string index outside the table prints as "", and a variable
// with no known name as $unknown$.
const LineCase kLines[] = {
    {"push.i of the field 0xFFFF", {0x8402FFFFu}, "00000000 : ffff0284                 push.i.i  -1\n"},
    {"call by a built-in id",
     {Word(kVMOpCall, kVMTypeInt, 0, 1), 5},
     "00000000 : 010002d905000000         call.i    show_debug_message\n"},
    {"call by a script id",
     {Word(kVMOpCall, kVMTypeInt, 0, 0), 100005},
     "00000000 : 000002d9a5860100         call.i    100005\n"},
    {"string with a per-cent sign",
     {Word(kVMOpPush, kVMTypeString), 1},
     "00000000 : 000006c001000000         push.s    \"50% off\"\n"},
    {"two types, first then second",
     {Word(kVMOpAdd, kVMTypeInt, kVMTypeDouble)},
     "00000000 : 0000020c                 add.i.d   \n"},
    {"bool true", {Word(kVMOpPush, kVMTypeBool), 1}, "00000000 : 000004c001000000         push.b    true\n"},
    {"bool false", {Word(kVMOpPush, kVMTypeBool), 0}, "00000000 : 000004c000000000         push.b    false\n"},
    {"bool neither 0 nor 1",
     {Word(kVMOpPush, kVMTypeBool), 2},
     "00000000 : 000004c002000000         push.b    false\n"},
    {"variable without its scope in the word",
     {Word(kVMOpPush, kVMTypeVariable, 0, -1), VarRef(1, false)},
     "00000000 : ffff05c001000080         push.v    $unknown$\n"},
    {"variable named by its id",
     {Word(kVMOpPush, kVMTypeVariable, 0, -1), VarRef(2)},
     "00000000 : ffff05c0020000a0         push.v    $depth$\n"},
    {"real",
     {Word(kVMOpPush, kVMTypeDouble), DoubleWords(1.5)[0], DoubleWords(1.5)[1]},
     "00000000 : 000000c0000000000000f83f push.d    1.500000\n"},
    {"64-bit integer",
     {Word(kVMOpPush, kVMTypeLong), Bits(-5), Bits(-1)},
     "00000000 : 000003c0fbffffffffffffff push.l    -5\n"},
    {"0xFF family by sub-code",
     {Word(kVMOpSpecial, 15, 15, kVMSpecialChkIndex)},
     "00000000 : ffffffff                 chkindex  -1\n"},
    {"0xFF sub-code without a mnemonic",
     {Word(kVMOpSpecial, 15, 15, kVMSpecialIsNullish)},
     "00000000 : f6ffffff                 break     -10\n"},
    {"opcode byte outside the table",
     {Word(0x01, kVMTypeInt, kVMTypeInt)},
     "00000000 : 00002201                 unknown.i.i\n"},
    {"suffix-less type still counts two", {Word(kVMOpPopz, 12)}, "00000000 : 00000c9e                 popz    \n"},
    {"string index outside the table",
     {Word(kVMOpPush, kVMTypeString), 9},
     "00000000 : 000006c009000000         push.s    \"\"\n"},
};

TEST_F(ListingTest, LinesFromThePositionOn)
{
    for (const LineCase& c : kLines)
        EXPECT_EQ(Line(Unit(c.words), 0), c.line) << c.what;
}

// Eight one-word instructions put the branch at 0x20. Its offset counts words from the branch
// itself, so -2 leads to 0x20 - 8 = 0x18.
TEST_F(ListingTest, ABranchShowsItsTargetAndTheAddressItsLowBits)
{
    std::vector<uint32_t> words(8, Word(kVMOpPopz, kVMTypeInt));
    words.push_back(BranchWord(kVMOpB, -2));
    const VMBuffer* unit = Unit(words);
    char text[512];
    ASSERT_EQ(VM_DisassembleInstruction(unit, 0x20, text, sizeof(text)), 4);
    char address[16];
    // Eight digits hold 32 bits, so on a 64-bit platform the expected address is the low half of
    // the pointer.
    std::snprintf(address, sizeof(address), "[%08x] ", uint32_t(reinterpret_cast<uintptr_t>(unit->code + 0x20)));
    EXPECT_EQ(std::string(text), std::string(address) + "00000020 : feff7fb6                 b         0x00000018\n");
}

// The unit holds a push of a double (4 + 8 bytes) at 0, a call (4 + 4) at 12 and a single word at
// 20, which puts the end at 24.
TEST_F(ListingTest, LengthsAndTheCutOfTheOutput)
{
    const VMBuffer* unit =
        Unit({Word(kVMOpPush, kVMTypeDouble), 0, 0, Word(kVMOpCall, kVMTypeInt, 0, 0), 0, Word(kVMOpPopz, kVMTypeInt)});
    int32_t length = 0;
    Line(unit, 0, &length);
    EXPECT_EQ(length, 12);
    Line(unit, 12, &length);
    EXPECT_EQ(length, 8);
    Line(unit, 20, &length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Line(unit, 24, &length), "");
    EXPECT_EQ(length, 0) << "no instruction at the end";
    char whole[512];
    VM_DisassembleInstruction(unit, 20, whole, sizeof(whole));
    char small[8];
    EXPECT_EQ(VM_DisassembleInstruction(unit, 20, small, sizeof(small)), 4);
    // The text is cut to seven characters and a terminator, while the returned length is still
    // that of the instruction, so a caller can step on even with a short buffer.
    EXPECT_EQ(std::string(small), std::string(whole).substr(0, sizeof(small) - 1));
}

// Swaps the global console for a capturing one, as the buffer listing is printed and not returned.
// The old pointer must be restored, because the capturing console is destroyed with the fixture.
class BufferListingTest : public ListingTest
{
  protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        g_pConsole = m_saved;
        ListingTest::TearDown();
    }
    // The listing with each line's address field dropped.
    std::string Listing() const
    {
        std::string out;
        size_t at = 0;
        while (at < m_console.text.size())
        {
            const size_t end = m_console.text.find('\n', at);
            // Relies on each line ending in a newline, which is kept. For a line with five
            // characters after the field, `end` is 16 and substr(11, 6) takes those five and the
            // newline.
            out += m_console.text.substr(at + kAddressField, end - at - kAddressField + 1);
            at = end + 1;
        }
        return out;
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
};

// The positions show each step following the instruction's length: the call at 4 takes 8 bytes, so
// the exit is at 0xc.
TEST_F(BufferListingTest, EveryInstructionInOrder)
{
    VM_DisassembleBuffer(Unit({0x8402FFFFu, Word(kVMOpCall, kVMTypeInt, 0, 1), 5, Word(kVMOpExit, kVMTypeInt)}));
    EXPECT_EQ(Listing(), "00000000 : ffff0284                 push.i.i  -1\n"
                         "00000004 : 010002d905000000         call.i    show_debug_message\n"
                         "0000000c : 0000029d                 exit.i    \n");
}

// Compares the raw console text, so a heading or a blank line would fail the test too. A null
// buffer must be accepted like an empty one.
TEST_F(BufferListingTest, AnEmptyBufferListsNothing)
{
    VM_DisassembleBuffer(Unit({}, 0));
    VM_DisassembleBuffer(nullptr);
    EXPECT_EQ(m_console.text, "");
}

// The push needs 8 operand bytes and the code ends after 4. Those 4 appear in the hex column, the
// operand is left blank, and the listing stops there.
TEST_F(BufferListingTest, ACutLastInstructionShowsTheBytesThereAre)
{
    VM_DisassembleBuffer(Unit({Word(kVMOpPopz, kVMTypeInt), Word(kVMOpPush, kVMTypeDouble), 0x11223344}));
    EXPECT_EQ(Listing(), "00000000 : 0000029e                 popz.i    \n"
                         "00000004 : 000000c044332211         push.d    \n");
}

TEST_F(BufferListingTest, TheListingFlagStaysOff)
{
    EXPECT_EQ(g_VMListing, 0);
}

} // namespace
