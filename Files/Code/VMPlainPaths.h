// The commonest variable accesses in their short form, shared by the plain
// loop and the handlers: a plain value (real, integer, bool, undefined) or
// an object read straight from an argument slot, a local's slot, an element
// of a local array or a member of a struct on the stack, and a plain value
// written over a plain one in a local's slot or a struct's member. Each
// gives null (or false) for every other shape, which then takes the general
// path with its reports.
#pragma once

#include "Files/Code/Array.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"

// The bits of a reference to a plain argument or local: no index, instance
// code in the word, no array variant, nothing added to the code; and the
// same with the index taken from the stack.
constexpr uint32_t kVMPlainRefBits =
    kVMVarNoIndexBit | kVMVarScopeInWordBit | kVMVarArrayVariantBit | kVMVarScopeAddBit;
constexpr uint32_t kVMPlainRefShape = kVMVarNoIndexBit | kVMVarScopeInWordBit;
constexpr uint32_t kVMPlainElementShape = kVMVarScopeInWordBit;

// Kinds a read copies as they are, with no reference, getter or owner stamp.
inline bool VMPlain_IsPlainKind(uint32_t kind)
{
    return kind == kRValueReal || kind == kRValueInt32 || kind == kRValueInt64 || kind == kRValueBool ||
           kind == kRValueUndefined;
}

// Cells a read copies byte for byte: a plain value, or an object that is no
// property (objects hold no count, and a read's copy announces itself to no
// parent).
inline bool VMPlain_ReadsAsIs(const RValue* cell)
{
    const uint32_t kind = RValue_Kind(cell);
    if (kind == kRValueObject)
        return cell->ptr == nullptr || static_cast<const ZkObjectBase*>(cell->ptr)->kind != kObjectKindProperty;
    return VMPlain_IsPlainKind(kind);
}

// The slot of argumentN for a "push.v" of the script arguments, when it
// holds a plain value.
inline const RValue* VMPlain_Argument(uint32_t word, uint32_t ref, const RValue* arguments, int32_t count)
{
    if ((ref & kVMPlainRefBits) != kVMPlainRefShape || VM_Field16(word) != kVMScopeArgument)
        return nullptr;
    const int32_t number = static_cast<int32_t>(ref & kVMVarIdMask) - BuiltinVariable_InstanceCount() - 2;
    if (number < 0 || number >= count || arguments == nullptr)
        return nullptr;
    const RValue* slot = &arguments[number];
    return VMPlain_ReadsAsIs(slot) ? slot : nullptr;
}

// The cell of a local in the slot array of `locals`, or null.
inline RValue* VMPlain_LocalCell(uint32_t ref, const ZkObjectBase* locals)
{
    if (locals == nullptr || locals->slots == nullptr || locals->slotCount <= 0)
        return nullptr;
    const auto id = static_cast<int32_t>(ref & kVMVarIdMask);
    const int32_t slot = id >= kUserVariableIdBase ? id - kUserVariableIdBase : id;
    if (slot < 0 || slot >= locals->slotCount)
        return nullptr;
    return &locals->slots[slot];
}

// The slot of a local for a "push.v" of instance -7, when it holds a plain
// value.
inline const RValue* VMPlain_Local(uint32_t word, uint32_t ref, const ZkObjectBase* locals)
{
    if ((ref & kVMPlainRefBits) != kVMPlainRefShape || VM_Field16(word) != kVMScopeLocal)
        return nullptr;
    const RValue* cell = VMPlain_LocalCell(ref, locals);
    return cell != nullptr && VMPlain_ReadsAsIs(cell) ? cell : nullptr;
}

// The element `index` of a local array for a "push.v" of instance -7 with
// the index on the stack, when it is in range and holds a plain value. The
// general read stamps the array's owner; so does this.
inline const RValue* VMPlain_LocalElement(uint32_t word, uint32_t ref, const ZkObjectBase* locals, int32_t index)
{
    if ((ref & kVMPlainRefBits) != kVMPlainElementShape || VM_Field16(word) != kVMScopeLocal)
        return nullptr;
    const RValue* cell = VMPlain_LocalCell(ref, locals);
    if (cell == nullptr || RValue_Kind(cell) != kRValueArray || cell->ptr == nullptr)
        return nullptr;
    auto* array = static_cast<RefDynamicArrayOfRValue*>(cell->ptr);
    if (index < 0 || index >= array->length)
        return nullptr;
    const RValue* element = &array->elements[index];
    if (!VMPlain_ReadsAsIs(element))
        return nullptr;
    if (array->owner == 0)
        array->owner = g_ArrayOwnerToken;
    return element;
}

// The member of a struct (any object but an instance) for a "push.v" of
// instance -9 with the struct on the stack, when the struct itself holds it
// as a plain value. `targetAt` is the struct's stack slot.
inline const RValue* VMPlain_StackMember(uint32_t word, uint32_t ref, const uint8_t* targetAt)
{
    if ((ref & kVMPlainRefBits) != kVMPlainRefShape || VM_Field16(word) != kVMScopeStackTarget)
        return nullptr;
    const RValue target = VMStack_LoadValue(targetAt);
    if (RValue_Kind(&target) != kRValueObject || target.ptr == nullptr)
        return nullptr;
    auto* object = static_cast<ZkObjectBase*>(target.ptr);
    if (object->kind == kObjectKindInstance)
        return nullptr;
    const RValue* cell = Variable_FindCell(object, static_cast<int32_t>(ref & kVMVarIdMask));
    return cell != nullptr && VMPlain_ReadsAsIs(cell) ? cell : nullptr;
}

// "pop.v.v" of a plain value into a local whose cell holds a plain value: the
// value is copied over it. False when the write takes the general path.
inline bool VMPlain_PopToLocal(uint32_t word, uint32_t ref, ZkObjectBase* locals, const RValue& value)
{
    if ((ref & kVMPlainRefBits) != kVMPlainRefShape || VM_Field16(word) != kVMScopeLocal ||
        !VMPlain_IsPlainKind(RValue_Kind(&value)))
        return false;
    RValue* cell = VMPlain_LocalCell(ref, locals);
    if (cell == nullptr || !VMPlain_IsPlainKind(RValue_Kind(cell)))
        return false;
    *cell = value;
    return true;
}

// "pop.v.v" of a plain value into a member of a struct (any object but an
// instance) on the stack whose cell holds a plain value: the value is
// copied over it. `targetAt` is the struct's stack slot, the value's lies
// above it. False when the write takes the general path.
inline bool VMPlain_PopToStackMember(uint32_t word, uint32_t ref, const uint8_t* targetAt)
{
    if ((ref & kVMPlainRefBits) != kVMPlainRefShape || VM_Field16(word) != kVMScopeStackTarget)
        return false;
    const RValue target = VMStack_LoadValue(targetAt);
    const RValue value = VMStack_LoadValue(targetAt + sizeof(RValue));
    if (RValue_Kind(&target) != kRValueObject || target.ptr == nullptr || !VMPlain_IsPlainKind(RValue_Kind(&value)))
        return false;
    auto* object = static_cast<ZkObjectBase*>(target.ptr);
    if (object->kind == kObjectKindInstance)
        return false;
    RValue* cell = Variable_FindCell(object, static_cast<int32_t>(ref & kVMVarIdMask));
    if (cell == nullptr || !VMPlain_IsPlainKind(RValue_Kind(cell)))
        return false;
    *cell = value;
    return true;
}

// What the general read resets before it reads.
inline void VMPlain_ResetReadErrors()
{
    g_VariableNoInstance = false;
    g_ArrayIndexError = ArrayIndexError{0, 0, 0, 0, 0};
}
