// The assembler's text against the listing: each instruction assembled from
// a line lists with the mnemonic and suffixes it was written with, and with
// its operand; Bytecode_List prints every line of a unit to the console.
#include "tools/bytecode/BytecodeAssembler.h"

#include "Files/Code/VM.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{

// The listing after the instruction's bytes (the mnemonic and the operand),
// without the line end.
std::string ListedTail(const BytecodeUnit& unit, int32_t position)
{
    VMBuffer buffer(static_cast<int32_t>(unit.bytes.size()), 0, 0, nullptr);
    buffer.code = const_cast<uint8_t*>(unit.bytes.data());
    char line[256];
    VM_DisassembleInstruction(&buffer, position, line, sizeof(line));
    buffer.code = nullptr; // the unit keeps its bytes
    std::string text(line);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    size_t at = text.find(" : ");
    if (at == std::string::npos)
        return "";
    for (at += 3; at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); ++at)
    {
    }
    return text.substr(at);
}

// Collapses the padding between mnemonic and operand to one space.
std::string Squeezed(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' '))
            out.push_back(c);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

TEST(BytecodeListing, EachLineListsAsItWasWritten)
{
    const struct
    {
        const char* text;
        const char* listed;
    } cases[] = {
        {"push.i.i -1", "push.i.i -1"},
        {"push.i 7", "push.i 7"},
        {"push.d 1.5", "push.d 1.500000"},
        {"push.l -9", "push.l -9"},
        {"push.b true", "push.b true"},
        {"push.b false", "push.b false"},
        {"push.e 12", "push.e 12"},
        {"add.i.d", "add.i.d"},
        {"conv.i.v", "conv.i.v"},
        {"set.v.v eq", "set.v.v"},
        {"pop.v.v [pop].#3", "pop.v.v $unknown$"},
        {"dup.v 0", "dup.v"},
        {"popz.v", "popz.v"},
        {"ret.v", "ret.v"},
        {"call.i 100005 1", "call.i 100005"},
        {"call.i 2", "call.i"},
        {"chkindex", "chkindex -1"},
        {"restorearef", "restorearef-9"}, // a long mnemonic runs past the operand column
        {"break -12", "break -12"},
    };
    for (const auto& c : cases)
    {
        BytecodeUnit unit;
        std::string error;
        ASSERT_TRUE(Bytecode_Assemble(c.text, &unit, &error)) << c.text << ": " << error;
        EXPECT_EQ(Squeezed(ListedTail(unit, 0)), c.listed) << c.text;
    }
}

TEST(BytecodeListing, BranchesListTheirLabelsPosition)
{
    BytecodeUnit unit;
    std::string error;
    ASSERT_TRUE(Bytecode_Assemble("@top:\npush.e 1\nbt @end\nb @top\n@end:\npopenv @top\n", &unit, &error)) << error;
    EXPECT_EQ(Squeezed(ListedTail(unit, 4)), "bt 0x0000000c");
    EXPECT_EQ(Squeezed(ListedTail(unit, 8)), "b 0x00000000");
    EXPECT_EQ(Squeezed(ListedTail(unit, 12)), "popenv 0x00000000");
}

TEST(BytecodeListing, ListPrintsEveryInstructionOfTheUnit)
{
    BytecodeUnit unit;
    std::string error;
    ASSERT_TRUE(Bytecode_Assemble("push.i.i 1\npush.d 2\nadd.d.i\npopz.v\n", &unit, &error)) << error;
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    Bytecode_List(unit);
    g_pConsole = saved;
    size_t lines = 0;
    for (char c : console.text)
        lines += c == '\n';
    EXPECT_EQ(lines, 4u) << console.text;
    for (const char* position : {" 00000000 : ", " 00000004 : ", " 00000010 : ", " 00000014 : "})
        EXPECT_NE(console.text.find(position), std::string::npos) << position << "\n" << console.text;
}

} // namespace
