/*
 * Turns values into a tagged binary form and back, recursing for array elements, and stores the
 * global slots and their flag list on top of that. Writer and reader choose the payload by the
 * same kind test, so a change to one case needs the same change in the other and in the extent
 * walk behind RValue_SerialisedFits. Loading compares the saved global count before it touches a
 * slot. The check function goes through the same layout in the same order but keeps nothing, so it
 * can run ahead of a load.
 */
#include "Files/Code/ValueSerialise.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"

namespace
{

// Every serialised value starts with its 4-byte kind word, so a length
// beyond the unread bytes / 4 cannot be real.
constexpr int64_t kSerialisedMinimumBytes = 4;

// The item's own kind need not match `type`: the global count is passed as a real and written as
// s32, the conversion being left to the buffer.
void WriteTyped(IBuffer* buffer, int type, const RValue& value)
{
    buffer->Write(type, &value);
}

// Reads one fixed-size item through the buffer; a failed read leaves what
// the buffer gives at its end.
RValue ReadTyped(IBuffer* buffer, int type)
{
    RValue item = RValue_MakeUndefined();
    buffer->Read(type, &item);
    return item;
}

// The item is handed to the argument reader as a one-element argument list, hence index 0.
int32_t ReadS32(IBuffer* buffer)
{
    RValue item = ReadTyped(buffer, kBufferS32);
    const int32_t value = ZkGI32(&item, 0);
    RValue_DropRef(&item);
    return value;
}

// The most items of `itemBytes` the unread part can hold; a wrapping buffer
// never runs out, but no value it holds is longer than the buffer.
int64_t ReadableItems(const IBuffer* buffer, int64_t itemBytes)
{
    // With size 64, position 40 and 4-byte items, 24 bytes are left and the answer is 6. A
    // position at or past the end gives 0.
    const int64_t left = buffer->m_Type == kBufferWrap ? static_cast<int64_t>(buffer->m_Size)
                                                       : static_cast<int64_t>(buffer->m_Size) - buffer->m_Position;
    return left > 0 ? left / itemBytes : 0;
}

void WriteString(const RValue* value, IBuffer* buffer)
{
    const bool missing = value->pString == nullptr || value->pString->m_pText == nullptr;
    buffer->WriteString(missing ? kSerialiseMissingText : value->pString->m_pText);
}

void WriteArray(const RValue* value, IBuffer* buffer)
{
    const RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (array == nullptr)
        return;
    WriteTyped(buffer, kBufferS32, RValue_MakeInt32(array->length));
    for (int32_t i = 0; i < array->length; ++i)
        RValue_WriteToBuffer(&array->elements[i], buffer);
}

void ReadArray(RValue* value, IBuffer* buffer)
{
    RefDynamicArrayOfRValue* array = Array_New();
    // The empty array is attached before the length is read, so the early returns below leave a
    // valid empty array in `value`.
    value->ptr = array;
    int32_t length = ReadS32(buffer);
    // A damaged length never becomes an allocation size.
    if (length < 0 || length > ReadableItems(buffer, kSerialisedMinimumBytes))
        length = 0;
    if (length == 0)
        return;
    auto* elements = static_cast<RValue*>(Code_MemAlloc(sizeof(RValue) * static_cast<size_t>(length)));
    if (elements == nullptr)
        return;
    // RValue_ReadFromBuffer releases a target's old content first, so raw memory must become plain
    // numbers before any element is read into.
    for (int32_t i = 0; i < length; ++i)
        elements[i] = RValue_MakeReal(0.0);
    array->elements = elements;
    array->length = length;
    for (int32_t i = 0; i < length; ++i)
    {
        RValue_ReadFromBuffer(&elements[i], buffer);
        // A nested array is now held by `array`, and the collector is told of that link once the
        // element is complete.
        if (RValue_Kind(&elements[i]) == kRValueArray && elements[i].ptr != nullptr)
            GC_WriteBarrier(array, static_cast<ZkObjectBase*>(elements[i].ptr));
    }
}

// The global object's slot, or null when it has none at that index.
RValue* GlobalSlot(int32_t index)
{
    // Only the upper bound is tested; `index` must not be negative, which holds for the callers as
    // they count up from 0.
    if (g_pGlobalObject == nullptr || g_pGlobalObject->slots == nullptr || index >= g_pGlobalObject->slotCount)
        return nullptr;
    return &g_pGlobalObject->slots[index];
}

} // namespace

void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer)
{
    const uint32_t kind = RValue_Kind(value);
    // Widening the kind word to 64 bits first keeps it non-negative even with its top bit set.
    // Kinds without a case below consist of this word alone.
    WriteTyped(buffer, kBufferU32, RValue_MakeInt64(static_cast<int64_t>(value->kind)));
    switch (kind)
    {
    case kRValueReal:
    case kRValueBool:
        WriteTyped(buffer, kBufferF64, RValue_MakeReal(value->val));
        break;
    case kRValueString:
        WriteString(value, buffer);
        break;
    case kRValueArray:
        WriteArray(value, buffer);
        break;
    case kRValuePtr:
        WriteTyped(buffer, kBufferU64, RValue_MakeInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr))));
        break;
    case kRValueInt32:
        WriteTyped(buffer, kBufferS32, RValue_MakeInt32(value->v32));
        break;
    case kRValueInt64:
        WriteTyped(buffer, kBufferU64, RValue_MakeInt64(value->v64));
        break;
    default:
        break;
    }
}

void RValue_ReadFromBuffer(RValue* value, IBuffer* buffer)
{
    // The old reference has to go before the payload is zeroed, or its pointer would be lost
    // unreleased.
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
    value->v64 = 0;
    value->flags = 0;
    value->kind = kRValueReal;
    // Written as u32 but read as s32: the four bytes are the same, and the cast restores the bit
    // pattern. A kind without a case below keeps the zero payload.
    value->kind = static_cast<uint32_t>(ReadS32(buffer));
    switch (RValue_Kind(value))
    {
    case kRValueReal:
    case kRValueBool:
    {
        RValue item = ReadTyped(buffer, kBufferF64);
        value->val = RValue_ToReal(&item);
        break;
    }
    case kRValueString:
    {
        RValue item = ReadTyped(buffer, kBufferString);
        // The kind already says string while the pointer is still 0. Going back to a number gives
        // RValue_SetString a plain old value to replace.
        value->kind = kRValueReal;
        RValue_SetString(value, RValue_StringText(&item));
        RValue_DropRef(&item);
        break;
    }
    case kRValueArray:
        ReadArray(value, buffer);
        break;
    case kRValuePtr:
    {
        // Only the low word of a saved pointer comes back.
        RValue item = ReadTyped(buffer, kBufferU64);
        // A saved 0x500001234 comes back as 0x1234; the unsigned step keeps the widening from
        // extending a sign.
        value->v64 = static_cast<int64_t>(static_cast<uint32_t>(RValue_ToInt64(&item)));
        break;
    }
    case kRValueInt32:
        value->v32 = ReadS32(buffer);
        break;
    case kRValueInt64:
    {
        RValue item = ReadTyped(buffer, kBufferU64);
        value->v64 = RValue_ToInt64(&item);
        break;
    }
    default:
        break;
    }
}

void Variable_SaveGlobals(IBuffer* buffer)
{
    const int32_t count = Variable_GlobalCount();
    WriteTyped(buffer, kBufferS32, RValue_MakeReal(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // An absent slot is written as an unset value, so the number of values matches the count
        // written before them.
        const RValue* slot = GlobalSlot(i);
        const RValue unset = RValue_MakeKind(kRValueUnset);
        RValue_WriteToBuffer(slot != nullptr ? slot : &unset, buffer);
    }
    WriteTyped(buffer, kBufferS32, RValue_MakeReal(g_GlobalFlags.length));
    for (int32_t i = 0; i < g_GlobalFlags.length; ++i)
        WriteTyped(buffer, kBufferS32, RValue_MakeReal(g_GlobalFlags.bytes[i]));
}

bool Variable_LoadGlobals(IBuffer* buffer)
{
    const int32_t count = ReadS32(buffer);
    if (count != Variable_GlobalCount())
    {
        RaiseRuntimeError("%s", kSaveFormatChangedText);
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        RValue* slot = GlobalSlot(i);
        // A value without a slot must still be read, or the next one would start in the middle of
        // it. It goes here and is released below.
        RValue discarded = RValue_MakeUndefined();
        RValue* target = slot != nullptr ? slot : &discarded;
        RValue_ReadFromBuffer(target, buffer);
        if (slot != nullptr && RValue_Kind(slot) == kRValueArray && slot->ptr != nullptr)
            GC_WriteBarrier(g_pGlobalObject, static_cast<ZkObjectBase*>(slot->ptr));
        if (slot == nullptr)
            RValue_DropRef(&discarded);
    }
    const int32_t length = ReadS32(buffer);
    // A damaged length never becomes an allocation size.
    if (length < 0 || length > ReadableItems(buffer, sizeof(int32_t)))
        return false;
    // An empty saved list drops the running game's flags instead of leaving them in place.
    if (length == 0)
    {
        GlobalFlags_Free();
        return true;
    }
    if (!GlobalFlags_Resize(length))
        return false;
    for (int32_t i = 0; i < length; ++i)
    {
        RValue item = ReadTyped(buffer, kBufferS32);
        // Each flag is normalised: any saved value that reads as true becomes 1.
        g_GlobalFlags.bytes[i] = ZkGB(&item, 0) ? 1 : 0;
        RValue_DropRef(&item);
    }
    return true;
}

bool Variable_CheckSavedGlobals(IBuffer* buffer)
{
    const int32_t count = ReadS32(buffer);
    if (count != Variable_GlobalCount())
    {
        RaiseRuntimeError("%s", kSaveFormatChangedText);
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // The extent is tested from the buffer's current position, so this must come before the
        // read that moves it on.
        if (!RValue_SerialisedFits(buffer))
            return false;
        RValue value = RValue_MakeUndefined();
        RValue_ReadFromBuffer(&value, buffer);
        RValue_DropRef(&value);
    }
    const int32_t length = ReadS32(buffer);
    if (length < 0 || length > ReadableItems(buffer, sizeof(int32_t)))
        return false;
    // Skips the flags unread: a length of 10 moves on 40 bytes, to where a load would have ended.
    buffer->Seek(kBufferSeekRelative, length * int32_t(sizeof(int32_t)));
    return true;
}
