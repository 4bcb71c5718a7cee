// The assembler's instruction table: mnemonic, opcode byte and form, and the
// type suffixes, as the listing prints them.
#pragma once

#include <cstdint>
#include <string>

enum class BytecodeForm : uint8_t
{
    OneType,  // one suffix
    TwoTypes, // two suffixes: first type, then second
    Branch,   // no suffix, a target
    Special,  // the 0xFF family: no suffix, the sub-code in the field
};

struct BytecodeMnemonic
{
    const char* name;
    uint8_t opcode;
    BytecodeForm form;
    int32_t subCode; // Special only
};

// The entry whose name matches `text` with the right number of suffixes;
// the types go to `types` (first, second). Null when none matches.
const BytecodeMnemonic* Bytecode_FindMnemonic(const std::string& text, uint32_t types[2]);
