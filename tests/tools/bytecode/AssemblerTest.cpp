// The byte-code assembler: instruction words and operands for each form,
// branch targets, the uses it leaves for the loader, and its errors.
#include "tools/bytecode/BytecodeAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Goes through memcpy because the byte vector promises no alignment for 32-bit reads. The division
// drops a tail shorter than four bytes, so comparing words alone would not show one.
std::vector<uint32_t> Words(const BytecodeUnit& unit)
{
    std::vector<uint32_t> words(unit.bytes.size() / 4);
    std::memcpy(words.data(), unit.bytes.data(), words.size() * 4);
    return words;
}

// Names resolve to fixed ids, so the words are complete.
BytecodeResolver FixedIds()
{
    BytecodeResolver resolver;
    // -1 stands for a name without an id. The score id 100001 is 0x186A1, so it appears in the
    // expected words as 0xA00186A1 and needs more than 16 bits.
    resolver.variable = [](const std::string& name) { return name == "x" ? 7 : name == "score" ? 100001 : -1; };
    resolver.function = [](const std::string& name) { return name == "show_debug_message" ? 5 : -1; };
    resolver.string = [](const std::string& text) { return text == "hi" ? 3 : -1; };
    return resolver;
}

struct WordCase
{
    const char* text;
    std::vector<uint32_t> words;
};

// The half that the expected operand lists first. For 1.5, whose bits are 0x3FF8000000000000, this
// gives 0 and High gives 0x3FF80000.
uint32_t Low(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return static_cast<uint32_t>(bits);
}
uint32_t High(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return static_cast<uint32_t>(bits >> 32);
}
// Keeps the bit pattern, 0x40200000 for 2.5f, where a plain cast would convert the value to 2.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Assembles one instruction at a time with its names resolvable, so complete words can be
// compared. A failed assembly ends the test; a wrong word is reported and the next row still runs.
TEST(BytecodeAssembler, EachFormGivesTheListingsWords)
{
    // In the typed forms the top byte is the opcode, bits 16-19 the first type, bits 20-23 the
    // second and the low 16 bits a small operand. In conv.i.v, 0x07520000, i is 2 and v is 5. A
    // comparison number sits one byte higher, so lt as 1 gives 0x0100. A variable's scope fills
    // the low 16 bits (self is -1, 0xFFFF) and its id goes into the second word under form bits.
    // Scope 100003 is stored as 100003 - 100000 = 3, told apart from a plain 3 by 0xE in place of
    // 0xA.
    const WordCase cases[] = {
        {"push.i 5", {0xC0020000u, 5u}},
        {"push.i.i -1", {0x8402FFFFu}},
        {"push.d 1.5", {0xC0000000u, Low(1.5), High(1.5)}},
        {"push.f 2.5", {0xC0010000u, FloatBits(2.5f)}},
        {"push.l -2", {0xC0030000u, 0xFFFFFFFEu, 0xFFFFFFFFu}},
        {"push.b true", {0xC0040000u, 1u}},
        {"push.b false", {0xC0040000u, 0u}},
        {"push.s \"hi\"", {0xC0060000u, 3u}},
        {"push.ds 4", {0xC0070000u, 4u}},
        {"push.e 12", {0xC00F000Cu}},
        {"push.u", {0xC0090000u}},
        {"conv.i.v", {0x07520000u}},
        {"add.i.d", {0x0C020000u}},
        {"add.s.i 1", {0x0C260100u}},
        {"set.d.d lt", {0x15000100u}},
        {"set.v.v 12", {0x15550C00u}},
        {"pop.v.v self.x", {0x4555FFFFu, 0xA0000007u}},
        {"pop.i.v global.score", {0x4552FFFBu, 0xA00186A1u}},
        {"pop.e.v 258", {0x455F0102u}},
        {"push.v global.score", {0xC005FFFBu, 0xA00186A1u}},
        {"push.v [stack].x", {0xC005FFF7u, 0xA0000007u}},
        {"push.v [pop].x[]", {0xC0050000u, 0x00000007u}},
        {"push.v self.x[]", {0xC005FFFFu, 0x20000007u}},
        {"push.v self.x[*]", {0xC005FFFFu, 0xB0000007u}},
        {"push.v 100003.x", {0xC0050003u, 0xE0000007u}},
        {"push.v 4.x", {0xC0050004u, 0xA0000007u}},
        {"push.v outer.#258", {0xC005FFF3u, 0xA0000102u}},
        {"push.v argument.x", {0xC005FFF1u, 0xA0000007u}},
        {"push.v static.x", {0xC005FFF0u, 0xA0000007u}},
        {"push.v builtin.x", {0xC005FFFAu, 0xA0000007u}},
        {"push.v local.x", {0xC005FFF9u, 0xA0000007u}},
        {"push.v other.x", {0xC005FFFEu, 0xA0000007u}},
        {"push.l.v local.x", {0xC105FFF9u, 0xA0000007u}},
        {"push.g.v global.score", {0xC205FFFBu, 0xA00186A1u}},
        {"push.b.v builtin.x", {0xC305FFFAu, 0xA0000007u}},
        {"pushv.v self", {0x8005FFFFu}},
        {"popv.v.v other", {0x0555FFFEu}},
        {"dup.v 3", {0x86050003u}},
        {"popz.v", {0x9E050000u}},
        {"ret.v", {0x9C050000u}},
        {"exit.i", {0x9D020000u}},
        {"call.i show_debug_message 1", {0xD9020001u, 5u}},
        {"call.i 100002 3", {0xD9020003u, 100002u}},
        {"call.i 2", {0x99020002u}},
        {"chkindex", {0xFFFFFFFFu}},
        {"restorearef", {0xFFFFFFF7u}},
        {"isnullish", {0xFFFFFFF6u}},
        {"break", {0xFFFF0000u}},
        {"break -12", {0xFFFFFFF4u}},
        {"b 3", {0xB6000003u}},
        {"bf -2", {0xB87FFFFEu}},
        {".word 0x8402ffff", {0x8402FFFFu}},
    };
    const BytecodeResolver resolver = FixedIds();
    for (const WordCase& c : cases)
    {
        BytecodeUnit unit;
        std::string error;
        ASSERT_TRUE(Bytecode_Assemble(c.text, &unit, &error, &resolver)) << c.text << ": " << error;
        EXPECT_EQ(Words(unit), c.words) << c.text;
        // Names found by the resolver and ids written as numbers, as in call.i 100002 3, both
        // leave no use behind.
        EXPECT_TRUE(unit.variableUses.empty() && unit.functionUses.empty() && unit.stringUses.empty()) << c.text;
    }
}

// Branch operands count words from the branch instruction itself and take 23 bits. The bt at byte
// 4 reaches @end at 16 with (16 - 4) / 4 = 3; the b at 8 goes back to 0 with -2, stored as
// 0x7FFFFE. A label may be used before it is set.
TEST(BytecodeAssembler, LabelsGiveWordOffsetsBothWays)
{
    const char* text = "@top:\n"
                       "push.e 1       ; 0\n"
                       "bt @end        ; 4: +3 words\n"
                       "b @top         ; 8: -2 words\n"
                       "pushenv @end struct ; 12: +1 word, bit 23\n"
                       "@end:\n"
                       "popenv @top    ; 16: -4 words\n"
                       "push.i @end    ; 20: the label's byte position\n";
    BytecodeUnit unit;
    std::string error;
    ASSERT_TRUE(Bytecode_Assemble(text, &unit, &error)) << error;
    // pushenv carries the struct mark in bit 23, just above the displacement: 0x800000 + 1. The
    // last two words show push.i taking the label's byte position, not a word distance.
    EXPECT_EQ(Words(unit), (std::vector<uint32_t>{0xC00F0001u, 0xB7000003u, 0xB67FFFFEu, 0xBA800001u, 0xBB7FFFFCu,
                                                  0xC0020000u, 16u}));
}

// Runs without a resolver, so names must come back as uses. A variable use records the start of
// its instruction, while string and function uses record the operand four bytes later: push.v at 8
// gives 8, but call.i at 40 gives 44.
TEST(BytecodeAssembler, UnresolvedNamesBecomeUsesAtTheirPositions)
{
    const char* text = ".locals 3\n.args 2\n.flags 4\n"
                       ".line 2\n"
                       "push.s \"a\"          ; 0, operand 4\n"
                       "push.v self.hp       ; 8\n"
                       ".line 3\n"
                       "pop.v.v global.hp    ; 16\n"
                       "push.s \"b\"          ; 24, operand 28\n"
                       "push.s \"a\"          ; 32, operand 36\n"
                       "call.i my_script 2   ; 40, operand 44\n"
                       "call.i 100001 0      ; 48: a literal id is no use\n"
                       "push.v self.#9       ; 56: neither is a literal variable\n";
    BytecodeUnit unit;
    std::string error;
    ASSERT_TRUE(Bytecode_Assemble(text, &unit, &error)) << error;
    ASSERT_EQ(unit.variableUses.size(), 2u);
    EXPECT_EQ(unit.variableUses[0].name, "hp");
    EXPECT_EQ(unit.variableUses[0].position, 8);
    EXPECT_EQ(unit.variableUses[1].position, 16);
    ASSERT_EQ(unit.functionUses.size(), 1u);
    EXPECT_EQ(unit.functionUses[0].name, "my_script");
    EXPECT_EQ(unit.functionUses[0].position, 44);
    ASSERT_EQ(unit.stringUses.size(), 3u);
    EXPECT_EQ(unit.stringUses[2].position, 36);
    EXPECT_EQ(unit.strings, (std::vector<std::string>{"a", "b"}));
    const std::vector<uint32_t> words = Words(unit);
    // A word's index is its byte position / 4, so words 1, 7 and 9 are the string operands at 4,
    // 28 and 36. They hold indices into unit.strings, where the repeated text is stored once.
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[7], 1u);
    EXPECT_EQ(words[9], 0u);
    EXPECT_EQ(words[3], 0xA0000000u) << "the id bits wait for the loader";
    EXPECT_EQ(unit.localCount, 3);
    // The argument count and the flags share one word: 2 arguments plus flags 4 times 0x2000 gives
    // 0x8002.
    EXPECT_EQ(BytecodeUnit_ArgumentWord(unit), 0x8002);
    ASSERT_EQ(unit.lines.size(), 2u);
    // A .line entry takes the position of the next instruction; the instructions that follow under
    // the same line add no entries.
    EXPECT_EQ(unit.lines[0].position, 0);
    EXPECT_EQ(unit.lines[0].line, 2);
    EXPECT_EQ(unit.lines[1].position, 16);
    EXPECT_EQ(unit.lines[1].line, 3);
}

TEST(BytecodeAssembler, MistakesNameTheLine)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"push.i 1\nfrob.i", "line 2: unknown instruction \"frob.i\""},
        {"push.i.i 70000", "line 1: number 70000 out of range"},
        {"push.i", "line 1: expected 1 operand(s), got 0"},
        {"add.i", "line 1: unknown instruction \"add.i\""},
        {"push.i.i.i 1", "line 1: unknown instruction"},
        {"b @nowhere", "line 1: unknown label @nowhere"},
        {"@a:\n@a:", "line 2: label @a: set twice"},
        {"push.s \"open", "line 1: unterminated string"},
        {"push.v selfx", "line 1: expected scope.name"},
        {"push.v moon.x", "line 1: unknown scope \"moon\""},
        {"push.v self.x[1]", "line 1: bad array form [1]"},
        {"push.v 200000.x", "does not fit the 16-bit field"},
        {"pop.d.v self.x", "pop takes a .v, .i or .e destination"},
        {"set.d.d 16", "out of range"},
        {".args 9000", "out of range"},
        {".frob 1", "unknown directive"},
    };
    for (const auto& c : cases)
    {
        BytecodeUnit unit;
        std::string error;
        EXPECT_FALSE(Bytecode_Assemble(c.text, &unit, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
    }
}

} // namespace
