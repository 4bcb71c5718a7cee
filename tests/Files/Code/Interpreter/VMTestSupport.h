// Shared helpers of the interpreter tests: words of the instruction encoding,
// and a rig that runs single handlers on a hand-made state and stack.
#pragma once

#include "Files/Code/VM.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vmtest
{

// An instruction word: opcode byte, first and second type, 16-bit field.
inline uint32_t Word(uint8_t opcode, uint32_t firstType = 0, uint32_t secondType = 0, int32_t field = 0)
{
    return uint32_t(opcode) << kVMOpcodeShift | (secondType & kVMTypeMask) << kVMSecondTypeShift |
           (firstType & kVMTypeMask) << kVMFirstTypeShift | (uint32_t(field) & 0xFFFFu);
}

// A two-type instruction with an operator mode in bits 8-11.
inline uint32_t ModeWord(uint8_t opcode, uint32_t firstType, uint32_t secondType, uint32_t mode)
{
    return Word(opcode, firstType, secondType, int32_t((mode & kVMModeMask) << kVMModeShift));
}

// A branch form with a signed offset in words.
inline uint32_t BranchWord(uint8_t opcode, int32_t offsetWords)
{
    return uint32_t(opcode) << kVMOpcodeShift | (uint32_t(offsetWords) & kVMBranchOffsetMask);
}

// A variable reference operand.
inline uint32_t VarRef(int32_t id, bool scopeInWord = true, bool noIndex = true)
{
    return (uint32_t(id) & kVMVarIdMask) | (scopeInWord ? kVMVarScopeInWordBit : 0u) |
           (noIndex ? kVMVarNoIndexBit : 0u);
}

// A state over a 16 KB stack block of its own, for calling handlers directly.
// The stack pointer starts kVMStackTopGap bytes below the block's end, where
// VM_Execute starts it; the block is 16-byte aligned.
class HandlerRig
{
  public:
    HandlerRig() : block_(new uint8_t[kVMStackInitialSize + 16])
    {
        auto at = reinterpret_cast<uintptr_t>(block_.get());
        base_ = reinterpret_cast<uint8_t*>((at + 15) & ~uintptr_t(15));
        std::memset(&state, 0, sizeof(state));
        state.stackBlock = base_;
        state.stackSize = kVMStackInitialSize;
        sp = base_ + kVMStackInitialSize - kVMStackTopGap;
        top_ = sp;
    }

    template <typename T> void Push(const T& value)
    {
        sp -= sizeof(T);
        VMStack_Store(sp, value);
    }
    void PushValue(const RValue& value) { Push(value); }
    template <typename T> T Top(int32_t byteOffset = 0) const { return VMStack_Load<T>(sp + byteOffset); }
    RValue TopValue(int32_t byteOffset = 0) const { return Top<RValue>(byteOffset); }
    // Bytes on the stack since the rig started.
    int32_t Depth() const { return int32_t(top_ - sp); }

    // Runs `handler` on `word` with `operand` words after it.
    void Run(VMOpHandler handler, uint32_t word, const std::vector<uint32_t>& operand = {})
    {
        operand_ = operand;
        operand_.push_back(0);
        sp = handler(word, sp, reinterpret_cast<const uint8_t*>(operand_.data()), &state);
    }

    VMExecState state;
    uint8_t* sp;

  private:
    std::unique_ptr<uint8_t[]> block_;
    uint8_t* base_;
    uint8_t* top_;
    std::vector<uint32_t> operand_;
};

} // namespace vmtest
