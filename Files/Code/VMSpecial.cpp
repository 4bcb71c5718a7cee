// The 0xFF family: array element access through references (pushaf, popaf,
// pushac), the array owner and its saved copy, the statics flag of the
// running unit, and the undefined test. Sub-code 0, the break word, belongs
// to the debugger's breakpoints (Files/Debug/BreakInstruction.cpp).
#include "Files/Code/Array.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMEnvInternal.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/Breakpoints.h"

namespace
{

// These sub-codes work on arrays through a current owner, g_pArrayElementContainer. "pushac"
// enters an array, pushes a reference to one of its elements and makes that array the owner;
// "pushaf" and "popaf" accept such a reference only while it points into the owner, and a
// completed "popaf" clears it. The owner can be parked in one saved slot, so a second save
// replaces the first. Operations that take operands first check that the stack holds them and
// otherwise return sp unchanged.
constexpr int32_t kVMArrayIndexLimit = 32000;
// The member of a unit's static struct that records its statics are set up.
constexpr int32_t kVMStaticsDoneMember = 99999;

constexpr const char* kIndexNegativeText = "Array index must be positive";
constexpr const char* kIndexTooLargeText = "Array index must be < %d";
constexpr const char* kIndexRangeText = "Variable Index [%d] out of range [%d]";
constexpr const char* kArraySetupText = "Array setup incorrect";
constexpr const char* kNotArrayText = "variable is not an array";

// The array owner "savearef" keeps.
RefDynamicArrayOfRValue* g_SavedArrayOwner = nullptr;

// Does no check of its own: callers test VM_StackHolds for all their operands before the first
// pop.
int32_t PopInt(uint8_t** sp)
{
    const int32_t value = VMStack_Load<int32_t>(*sp);
    *sp += sizeof(int32_t);
    return value;
}

// The popped reference passes to the caller uncounted, so a counted one has to go into a
// HeldValue.
RValue PopValue(uint8_t** sp)
{
    const RValue value = VMStack_LoadValue(*sp);
    *sp += sizeof(RValue);
    return value;
}

uint8_t* PushBool(VMExecState* state, uint8_t* sp, bool value)
{
    // Making room may move the stack, so sp is passed by address; on failure nothing is pushed.
    if (!VM_MakeRoom(state, &sp, sizeof(int32_t)))
        return sp;
    sp -= sizeof(int32_t);
    VMStack_Store<int32_t>(sp, value ? 1 : 0);
    return sp;
}

// Uses the error left by the last slot access, so it must run before the next
// ArrayIndexError_Clear.
void ReportIndexError(VMExecState* state)
{
    VM_ReportError(state, kIndexRangeText, g_ArrayIndexError.index, g_ArrayIndexError.length);
}

// The element a reference names. "pushac" makes references to elements of
// the array it enters, which becomes the current array owner; any other
// pointer value (a script can turn numbers into pointers) names nothing.
RValue* ElementReference(const RValue* operand)
{
    const RefDynamicArrayOfRValue* container = g_pArrayElementContainer;
    if (RValue_Kind(operand) != kRValuePtr || operand->ptr == nullptr || container == nullptr ||
        container->elements == nullptr)
        return nullptr;
    // Compared as integers, since the pointer may have nothing to do with this array. With 16-byte
    // values and a length of 4 the range is 64 bytes: offset 32 is element 2, offset 40 fails the
    // remainder test and offset 64 is past the end.
    const auto at = reinterpret_cast<uintptr_t>(operand->ptr);
    const auto first = reinterpret_cast<uintptr_t>(container->elements);
    const uintptr_t bytes = uintptr_t(container->length) * sizeof(RValue);
    if (at < first || at - first >= bytes || (at - first) % sizeof(RValue) != 0)
        return nullptr;
    return container->elements + (at - first) / sizeof(RValue);
}

// The slot an array operand names: the element a reference names, or the
// operand itself.
RValue* ArraySlotOf(RValue* operand)
{
    if (RValue* element = ElementReference(operand))
        return element;
    return operand;
}

uint8_t* CheckIndex(VMExecState* state, uint8_t* sp)
{
    if (!VM_StackHolds(state, sp, sizeof(int32_t)))
        return sp;
    // The index is only looked at and stays on the stack for the access that follows. 0 to 31999
    // pass; 32000 is reported.
    const int32_t index = VMStack_Load<int32_t>(sp);
    if (index < 0)
        VM_ReportError(state, "%s", kIndexNegativeText);
    else if (index >= kVMArrayIndexLimit)
        VM_ReportError(state, kIndexTooLargeText, kVMArrayIndexLimit);
    return sp;
}

uint8_t* PushArrayElement(VMExecState* state, uint8_t* sp)
{
    if (!VM_StackHolds(state, sp, sizeof(int32_t) + sizeof(RValue)))
        return sp;
    // The index is on top with the array or reference below it; the element replaces that lower
    // value, so the stack shrinks by 4 bytes.
    const int32_t index = PopInt(&sp);
    HeldValue operand;
    operand.value = VMStack_LoadValue(sp);
    // `operand` has taken over the reference, so the slot must stop naming it before a report can
    // leave this function.
    VMStack_StoreValue(sp, RValue_MakeUndefined());
    RValue element = RValue_MakeUndefined();
    ArrayIndexError_Clear();
    if (!Variable_GetSlot(&element, ArraySlotOf(&operand.value), g_pArrayElementContainer, index, false, false))
    {
        ReportIndexError(state);
        RValue_DropRef(&element);
        element = RValue_MakeUndefined();
    }
    VMStack_StoreValue(sp, element);
    return sp;
}

uint8_t* PopArrayElement(VMExecState* state, uint8_t* sp)
{
    if (!VM_StackHolds(state, sp, sizeof(int32_t) + 2 * sizeof(RValue)))
        return sp;
    // From the top down the stack holds the index, the element reference and the value to store.
    const int32_t index = PopInt(&sp);
    const RValue reference = PopValue(&sp);
    HeldValue value;
    value.value = PopValue(&sp);
    RValue* target = ElementReference(&reference);
    if (target == nullptr)
    {
        VM_ReportError(state, "%s", kArraySetupText);
        return sp;
    }
    RefDynamicArrayOfRValue* owner = g_pArrayElementContainer;
    // Makes the owner the parent for the write barrier of the stored value.
    GCRootScope root(owner);
    ArrayIndexError_Clear();
    if (!Variable_SetSlot(target, &value.value, owner, index))
        ReportIndexError(state);
    // Cleared even when the store failed; older references name nothing until an owner is set
    // again.
    g_pArrayElementContainer = nullptr;
    return sp;
}

// Used for each level but the last. For a[1][2], this pushes a reference to a[1] and makes a's
// array the owner; "pushaf" with index 2 then finds a[1] through that reference and reads its
// element 2.
uint8_t* PushArrayChild(VMExecState* state, uint8_t* sp)
{
    if (!VM_StackHolds(state, sp, sizeof(int32_t) + sizeof(RValue)))
        return sp;
    const int32_t index = PopInt(&sp);
    HeldValue operand;
    operand.value = VMStack_LoadValue(sp);
    RValue* slot = ArraySlotOf(&operand.value);
    RefDynamicArrayOfRValue* array = RValue_GetArray(slot);
    // The operand's reference goes with `operand`: a failure leaves the
    // slot undefined.
    VMStack_StoreValue(sp, RValue_MakeUndefined());
    if (array == nullptr)
    {
        VM_ReportError(state, "%s", kNotArrayText);
        return sp;
    }
    // Only the lower bound is tested here; an index past the end is left to the read below.
    if (index < 0)
    {
        VM_ReportError(state, kIndexRangeText, index, Array_Length(array));
        return sp;
    }
    RValue element = RValue_MakeUndefined();
    ArrayIndexError_Clear();
    // The old owner is still current during this read, because a slot found by reference lies
    // inside it.
    if (!Variable_GetSlot(&element, slot, g_pArrayElementContainer, index, true, true))
    {
        ReportIndexError(state);
        RValue_DropRef(&element);
        return sp;
    }
    // Asked of the slot again after the read, so the owner is the array the slot holds now. A
    // failed read returns earlier and leaves the previous owner in place.
    g_pArrayElementContainer = RValue_GetArray(slot);
    VMStack_StoreValue(sp, element);
    return sp;
}

ZkObjectBase* StaticStruct(VMExecState* state)
{
    return state->code != nullptr ? state->code->GetStaticStruct() : nullptr;
}

uint8_t* IsStaticOk(VMExecState* state, uint8_t* sp)
{
    ZkObjectBase* statics = StaticStruct(state);
    // The presence of the member decides, not its value.
    return PushBool(state, sp, statics != nullptr && statics->FindMember(kVMStaticsDoneMember) != nullptr);
}

uint8_t* SetStatic(VMExecState* state, uint8_t* sp)
{
    // Without a static struct nothing is recorded, and the test above keeps answering false.
    if (ZkObjectBase* statics = StaticStruct(state))
    {
        const RValue one = RValue_MakeReal(1.0);
        RValue_Assign(statics->FindOrAddMember(kVMStaticsDoneMember), &one);
    }
    return sp;
}

uint8_t* IsNullish(VMExecState* state, uint8_t* sp)
{
    if (!VM_StackHolds(state, sp, sizeof(RValue)))
        return sp;
    // The tested value stays on the stack and the answer goes on top of it. A null pointer or null
    // reference counts as nullish; a real 0 does not.
    const RValue top = VMStack_LoadValue(sp);
    const uint32_t kind = RValue_Kind(&top);
    const bool reference = kind == kRValuePtr || RValue_IsRefKind(kind);
    return PushBool(state, sp, kind == kRValueUndefined || (reference && top.ptr == nullptr));
}

} // namespace

uint8_t* VM_Special(uint32_t word, uint8_t* sp, VMExecState* state)
{
    switch (VM_Field16(word))
    {
    case kVMSpecialBreak:
        return Debug_HandleBreak(word, sp, state);
    case kVMSpecialChkIndex:
        return CheckIndex(state, sp);
    case kVMSpecialPushAF:
        return PushArrayElement(state, sp);
    case kVMSpecialPopAF:
        return PopArrayElement(state, sp);
    case kVMSpecialPushAC:
        return PushArrayChild(state, sp);
    case kVMSpecialSetOwner:
        if (VM_StackHolds(state, sp, sizeof(int32_t)))
            g_ArrayOwnerToken = PopInt(&sp);
        return sp;
    case kVMSpecialIsStaticOk:
        return IsStaticOk(state, sp);
    case kVMSpecialSetStatic:
        return SetStatic(state, sp);
    case kVMSpecialSaveARef:
        // The owner is copied, not cleared, so it stays current after the save.
        g_SavedArrayOwner = g_pArrayElementContainer;
        return sp;
    case kVMSpecialRestoreARef:
        g_pArrayElementContainer = g_SavedArrayOwner;
        // The saved copy serves once: a second restore without a save leaves no owner.
        g_SavedArrayOwner = nullptr;
        return sp;
    case kVMSpecialIsNullish:
        return IsNullish(state, sp);
    default:
        VM_ReportError(state, kVMUnhandledBreakText, word);
        return sp;
    }
}
