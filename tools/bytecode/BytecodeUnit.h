// One assembled unit of byte code: its bytes, and where it uses variables,
// functions and strings by name. Plain data: the game-data writer takes it
// without linking the assembler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A use of a name at a byte position of the unit. For a variable the
// position is the instruction word's (its VMVarRef follows); for a function
// and a string it is the operand word's.
struct BytecodeUse
{
    std::string name;
    int32_t position;
};

// A code position and the source line (1-based) it was assembled under.
struct BytecodeLine
{
    int32_t position;
    int32_t line;
};

struct BytecodeUnit
{
    std::vector<uint8_t> bytes;
    std::vector<BytecodeUse> variableUses;
    std::vector<BytecodeUse> functionUses;
    std::vector<BytecodeUse> stringUses;
    // The unit's strings in first-use order; an unresolved string operand
    // holds its index here.
    std::vector<std::string> strings;
    // Set by ".line": each instruction after it maps to that line.
    std::vector<BytecodeLine> lines;
    // ".locals", ".args" and ".flags": the code entry's locals count, and the
    // argument count and flags of its argument word.
    uint16_t localCount = 0;
    uint16_t argumentCount = 0;
    uint16_t argumentFlags = 0;
};

// Argument word of a code entry: low 13 bits the count, top 3 bits flags.
constexpr uint16_t kBytecodeArgCountMask = 0x1FFF;
constexpr int kBytecodeArgFlagsShift = 13;
constexpr uint16_t kBytecodeArgFlagsMask = 0x7;

inline uint16_t BytecodeUnit_ArgumentWord(const BytecodeUnit& unit)
{
    return static_cast<uint16_t>((unit.argumentCount & kBytecodeArgCountMask) |
                                 ((unit.argumentFlags & kBytecodeArgFlagsMask) << kBytecodeArgFlagsShift));
}
