// "pushenv" and "popenv": with-blocks. "pushenv" takes the instance code (or
// with bit 23 a struct value), collects the block's targets and pushes a
// record; each "popenv" moves self to the next target and jumps back to the
// block, or restores self and other and pops the record.
//
// The record, in pointer-sized words from the top:
//   one target:  0, old other, old self
//   two:         the second's id (tagged), then as one target
//   three or more: kManyMarker, the WithList, then as one target
// Instances after the first are held by id and looked up when their turn
// comes, so an instance deleted inside the block is passed over.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMEnvInternal.h"
#include "Files/Code/VMWithInternal.h"

namespace
{

using RecordWord = uintptr_t;
constexpr RecordWord kManyMarker = ~RecordWord(0);
constexpr int32_t kWordSize = sizeof(RecordWord);
constexpr int32_t kOneTargetWords = 3;
constexpr int32_t kManyExtraWords = 2;
constexpr uint32_t kWithStructBit = 1u << 23;
constexpr uint32_t kEarlyLeaveField = 0xF0u;
constexpr int32_t kCodeTargetValue = -9;

RecordWord Word(const uint8_t* sp, int32_t index)
{
    return VMStack_Load<RecordWord>(sp + index * kWordSize);
}

void PushWord(uint8_t** sp, RecordWord word)
{
    *sp -= kWordSize;
    VMStack_Store(*sp, word);
}

RecordWord TagId(int32_t id)
{
    return (RecordWord(uint32_t(id)) << 1) | 1u;
}

int32_t UntagId(RecordWord word)
{
    return int32_t(uint32_t(word >> 1));
}

template <typename T> RecordWord PointerWord(T* pointer)
{
    return reinterpret_cast<RecordWord>(pointer);
}

CInstance* InstanceWord(RecordWord word)
{
    return reinterpret_cast<CInstance*>(word);
}

int32_t BlockTarget(uint32_t word, const VMExecState* state)
{
    return state->currentInstruction + VM_BranchByteOffset(word);
}

// The instance code a -9 value names, or the struct it is.
void ResolveTargetValue(VMExecState* state, uint8_t** sp, WithTargets* targets)
{
    HeldValue value;
    value.value = VMStack_LoadValue(*sp);
    *sp += sizeof(RValue);
    switch (RValue_Kind(&value.value))
    {
    case kRValueReal:
    case kRValueString:
    case kRValueInt32:
    case kRValueInt64:
    case kRValueBool:
        WithTargets_Collect(state, ZkGI32(&value.value, 0), targets);
        return;
    case kRValueObject:
        // Structs stand in for instances as self.
        targets->single = reinterpret_cast<CInstance*>(value.value.ptr);
        return;
    default:
        VM_ReportError(state, "invalid with reference");
        targets->failed = true;
    }
}

void TakeOperand(uint32_t word, VMExecState* state, uint8_t** sp, WithTargets* targets)
{
    if (word & kWithStructBit)
    {
        if (!VM_StackHolds(state, *sp, sizeof(RValue)))
        {
            targets->failed = true;
            return;
        }
        HeldValue value;
        value.value = VMStack_LoadValue(*sp);
        *sp += sizeof(RValue);
        if (RValue_Kind(&value.value) == kRValueObject && value.value.ptr != nullptr)
            targets->single = reinterpret_cast<CInstance*>(value.value.ptr);
        else
        {
            VM_ReportError(state, "FOo");
            targets->failed = true;
        }
        return;
    }
    if (!VM_StackHolds(state, *sp, sizeof(int32_t)))
    {
        targets->failed = true;
        return;
    }
    const int32_t code = VMStack_Load<int32_t>(*sp);
    *sp += sizeof(int32_t);
    if (code != kCodeTargetValue)
        WithTargets_Collect(state, code, targets);
    else if (VM_StackHolds(state, *sp, sizeof(RValue)))
        ResolveTargetValue(state, sp, targets);
    else
        targets->failed = true;
}

// Pushes the record for the targets and makes the first to run self.
uint8_t* EnterBlock(VMExecState* state, uint8_t* sp, const WithTargets& targets)
{
    const int32_t count = static_cast<int32_t>(targets.instances.size());
    if (!VM_MakeRoom(state, &sp, (kOneTargetWords + kManyExtraWords) * kWordSize))
        return sp;
    PushWord(&sp, PointerWord(state->self));
    PushWord(&sp, PointerWord(state->other));
    PushWord(&sp, 0);
    CInstance* first = targets.single;
    if (count == 1)
        first = targets.instances[0];
    else if (count == 2)
    {
        PushWord(&sp, TagId(targets.instances[1]->id));
        first = targets.instances[0];
    }
    else if (count > 2)
    {
        PushWord(&sp, PointerWord(WithList_New(state, targets.instances, count - 1)));
        PushWord(&sp, kManyMarker);
        first = targets.instances[count - 1];
    }
    state->other = state->self;
    state->self = first;
    return sp;
}

// Restores self and other from a one-target record and pops it.
uint8_t* LeaveBlock(VMExecState* state, uint8_t* sp)
{
    state->other = InstanceWord(Word(sp, 1));
    state->self = InstanceWord(Word(sp, 2));
    return sp + kOneTargetWords * kWordSize;
}

// The next instance of the list that still exists, or null when it is used
// up.
CInstance* NextListed(WithList* list)
{
    while (list->cursor > 0)
    {
        if (CInstance* instance = g_InstanceIdMap.Find(list->ids[--list->cursor]))
            return instance;
    }
    return nullptr;
}

// Pops the whole record whatever remains of it.
uint8_t* LeaveEarly(VMExecState* state, uint8_t* sp)
{
    const RecordWord top = Word(sp, 0);
    if (top == kManyMarker)
    {
        WithList_Free(reinterpret_cast<WithList*>(Word(sp, 1)));
        sp += kManyExtraWords * kWordSize;
    }
    else if (top != 0)
        sp += kWordSize;
    return LeaveBlock(state, sp);
}

} // namespace

ZK_VM_HANDLER(VM_OpPushEnv)
{
    WithTargets targets;
    TakeOperand(word, state, &sp, &targets);
    if (targets.failed || (targets.single == nullptr && targets.instances.empty()))
    {
        VM_JumpTo(state, BlockTarget(word, state));
        return sp;
    }
    return EnterBlock(state, sp, targets);
}

ZK_VM_HANDLER(VM_OpPopEnv)
{
    if (!VM_StackHolds(state, sp, kOneTargetWords * kWordSize))
        return sp;
    if (((word >> kVMFirstTypeShift) & 0xFFu) == kEarlyLeaveField)
        return LeaveEarly(state, sp);
    const RecordWord top = Word(sp, 0);
    CInstance* next = nullptr;
    if (top == kManyMarker)
    {
        auto* list = reinterpret_cast<WithList*>(Word(sp, 1));
        next = NextListed(list);
        if (next == nullptr)
        {
            WithList_Free(list);
            sp += kManyExtraWords * kWordSize;
        }
    }
    else if (top != 0)
    {
        next = g_InstanceIdMap.Find(UntagId(top));
        sp += kWordSize;
    }
    if (next == nullptr)
        return LeaveBlock(state, sp);
    state->self = next;
    VM_JumpTo(state, BlockTarget(word, state));
    return sp;
}
