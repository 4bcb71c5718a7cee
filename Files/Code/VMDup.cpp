// "dup": copies of the top slots, or (bit 15 of the field) the swap form
// that moves the top slots below the ones under them.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VMEnvInternal.h"

#include <algorithm>

namespace
{

constexpr uint32_t kDupSwapBit = 0x8000u;
// The copy form stores one less than its slot count, so a field of 0 copies one slot.
constexpr uint32_t kDupCountMask = 0x7FFFu;
constexpr uint32_t kDupSwapMovedMask = 0x7FFu;
constexpr uint32_t kDupSwapPassedShift = 11;
constexpr uint32_t kDupSwapPassedMask = 0xFu;

// The copy holds its own reference; a string becomes a record of its own.
void OwnCopies(uint32_t type, uint8_t* at, int32_t count)
{
    const int32_t size = VM_StackSlotSizes[type];
    for (int32_t i = 0; i < count; ++i, at += size)
    {
        if (type == kVMTypeVariable)
        {
            // The memcpy duplicated only bits, so this value still belongs to the original slot.
            // The fresh copy overwrites those bits without releasing them, or the original would
            // lose its reference.
            const RValue source = VMStack_LoadValue(at);
            RValue copy;
            RValue_CopyFresh(&copy, &source);
            VMStack_StoreValue(at, copy);
        }
        else if (type == kVMTypeString)
        {
            const SharedString* record = VM_StringSlot_Peek(VMStack_Load<uint32_t>(at));
            uint32_t handle = kVMNullStringSlot;
            if (record != nullptr)
            {
                RValue text = RValue_MakeUndefined();
                RValue_InitString(&text, record->m_pText);
                handle = VM_StringSlot_Put(text.pString);
            }
            VMStack_Store<uint32_t>(at, handle);
        }
    }
}

uint8_t* DupCopy(uint32_t type, uint32_t field, uint8_t* sp, VMExecState* state)
{
    const int32_t size = VM_StackSlotSizes[type];
    const int32_t count = static_cast<int32_t>(field & kDupCountMask) + 1;
    const int32_t bytes = count * size;
    if (bytes == 0)
        return sp;
    // Growing the stack may move the block, so sp is updated here and the failure path must return
    // it too. The source slots are checked afterwards, against the new block.
    if (!VM_MakeRoom(state, &sp, bytes) || !VM_StackHolds(state, sp, bytes))
        return sp;
    // The stack grows downwards: the copy lies directly below the source, and the two ranges touch
    // without overlapping.
    uint8_t* copy = sp - bytes;
    std::memcpy(copy, sp, static_cast<size_t>(bytes));
    OwnCopies(type, copy, count);
    return copy;
}

uint8_t* DupSwap(uint32_t type, uint32_t field, uint8_t* sp, VMExecState* state)
{
    if (type != kVMTypeInt && type != kVMTypeVariable)
    {
        VM_ReportError(state, kVMDupSwapTypeText, static_cast<int>(type));
        return sp;
    }
    const int64_t size = VM_StackSlotSizes[type];
    // Both counts are taken as they stand, without the copy form's extra one. For ints, field
    // 0x9002 gives moved 2 and passed 2, 8 bytes each, so a b c d from the top becomes c d a b.
    const int64_t moved = (field & kDupSwapMovedMask) * size;
    const int64_t passed = ((field >> kDupSwapPassedShift) & kDupSwapPassedMask) * size;
    // Rotation only reorders bytes within the checked range, so references keep their single owner
    // and sp stays put.
    if (VM_StackHolds(state, sp, moved + passed))
        std::rotate(sp, sp + moved, sp + moved + passed);
    return sp;
}

} // namespace

bool VM_StackHolds(VMExecState* state, const uint8_t* sp, int64_t bytes)
{
    const uint8_t* end = state->stackBlock + state->stackSize;
    // Comparing with the remaining distance avoids forming a pointer past the block; an sp beyond
    // the end fails even for zero bytes.
    if (sp >= state->stackBlock && bytes >= 0 && bytes <= end - sp)
        return true;
    VM_ReportError(state, "%s", kVMStackUnderflowText);
    return false;
}

ZK_VM_HANDLER(VM_OpDup)
{
    const uint32_t type = VM_FirstType(word);
    const uint32_t field = word & 0xFFFFu;
    if (field & kDupSwapBit)
        return DupSwap(type, field, sp, state);
    return DupCopy(type, field, sp, state);
}
