// The opcode table of the byte code, listed once: each opcode byte's
// mnemonic and the type codes its two type fields may hold. The verifier and
// the disassembler read it; the handlers decode the word themselves.
#pragma once

#include <cstdint>

// A set of type codes: bit t stands for type code t.
using VMTypeSet = uint16_t;

constexpr VMTypeSet VM_TypeBit(uint32_t type)
{
    return static_cast<VMTypeSet>(1u << type);
}
constexpr VMTypeSet kVMAnyType = 0xFFFFu;
// Types that hold a value in a stack slot: 0 to 6.
constexpr VMTypeSet kVMSlotTypes = 0x7Fu;
// The same, or undefined (9, no slot), as the dynamic modes read them.
constexpr VMTypeSet kVMSlotOrUndefinedTypes = kVMSlotTypes | VM_TypeBit(9);

struct VMOpcodeInfo
{
    uint8_t opcode;
    const char* mnemonic;
    VMTypeSet firstTypes;
    VMTypeSet secondTypes;
};

// The entry of an opcode byte, or null for a byte outside the table.
const VMOpcodeInfo* VM_FindOpcode(uint32_t opcodeByte);

inline bool VM_TypeAllowed(VMTypeSet set, uint32_t type)
{
    return (set & VM_TypeBit(type & 0xFu)) != 0;
}

// Opcode bytes of the branch forms whose offset names a target.
inline bool VM_IsBranchOpcode(uint32_t opcodeByte)
{
    return opcodeByte == 0xB6 || opcodeByte == 0xB7 || opcodeByte == 0xB8 || opcodeByte == 0xBA || opcodeByte == 0xBB;
}
// The with-block exit form of "popenv": bits 16-23 hold this and the offset
// names no target.
constexpr uint32_t kVMPopEnvExitMark = 0xF0u;
