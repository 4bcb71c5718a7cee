/*
 * Keeps the reference-counted records behind string values, plain text copies, and a scratch area
 * for temporary texts. Setting a value builds a new record first and then swaps it in, while
 * releases go through one mutex so that the last owner frees both text and record. Text and
 * scratch blocks come from the Code_Mem wrappers, so a plain copy has to go back through
 * Code_MemFree. Scratch memory only grows between resets, and Scratch_Reset ends the life of
 * everything handed out before it.
 */
#include "Files/Code/SharedString.h"

#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

#include <cstring>

namespace
{

Mutex* g_pStringMutex = nullptr;

SharedString* SharedString_Create(const char* text)
{
    // The parentheses zero the members, so a null text leaves a null pointer and length 0.
    SharedString* record = new SharedString();
    if (record == nullptr)
        return nullptr;
    record->m_RefCount.store(1, std::memory_order_relaxed);
    if (text != nullptr)
    {
        record->m_pText = String_Duplicate(text);
        // If the copy fails, the record is still returned, and reads as a null text.
        record->m_Length = record->m_pText != nullptr ? int32_t(strlen(record->m_pText)) : 0;
    }
    return record;
}

// The scratch area is a chain of blocks: when a request does not fit, a larger
// block becomes the current one and the old block stays alive (linked behind
// it) until the reset, so texts handed out earlier never move.
struct ScratchBlockHeader
{
    ScratchBlockHeader* previous;
    size_t pad; // keeps the handed-out bytes 16-byte aligned
};

// Every hand-out starts on this boundary, so a value fits there as well.
constexpr size_t kScratchAlignment = 16;

struct ScratchArea
{
    ScratchBlockHeader* current;
    uint8_t* base;
    // Bytes used in the current block, kept unrounded; Scratch_Alloc rounds up before the next
    // hand-out.
    size_t fill;
    size_t capacity;
};

ScratchArea g_Scratch = {nullptr, nullptr, 0, 0};

size_t Scratch_RoundUp(size_t n)
{
    // The mask works because the alignment is a power of two: 17 becomes 32 and 16 stays 16.
    return (n + kScratchAlignment - 1) & ~(kScratchAlignment - 1);
}

// Scratch_Alloc calls this only when fill + size exceeds the capacity, so the new block is always
// larger than the current one. With capacity 1000, fill 992 and size 1400, the first guess of 1500
// is raised to 2392. On failure the area is left untouched.
bool Scratch_Grow(size_t fill, size_t size)
{
    size_t capacity = g_Scratch.capacity + g_Scratch.capacity / 2;
    if (capacity < size)
        capacity = size + size / 2;
    if (capacity < fill + size)
        capacity = fill + size;
    auto* block = static_cast<ScratchBlockHeader*>(Code_MemAlloc(sizeof(ScratchBlockHeader) + capacity));
    if (block == nullptr)
        return false;
    block->previous = g_Scratch.current;
    block->pad = 0;
    g_Scratch.current = block;
    g_Scratch.base = reinterpret_cast<uint8_t*>(block + 1);
    g_Scratch.fill = 0;
    g_Scratch.capacity = capacity;
    return true;
}

} // namespace

void SharedString_Lock()
{
    Mutex_Lock(Mutex_GetOrCreate(&g_pStringMutex, kSharedStringMutexName));
}

void SharedString_Unlock()
{
    Mutex_Unlock(Mutex_GetOrCreate(&g_pStringMutex, kSharedStringMutexName));
}

void SharedString_Release(SharedString* record)
{
    if (record == nullptr)
        return;
    MutexLock lock(&g_pStringMutex, kSharedStringMutexName);
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (record->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        Code_MemFree(record->m_pText);
        record->m_pText = nullptr;
        record->m_Length = 0;
        delete record;
    }
}

void RValue_InitString(RValue* value, const char* text)
{
    // The value stays undefined until a record exists, so a failed creation never leaves a string
    // kind without a record.
    value->v64 = 0;
    value->kind = kRValueUndefined;
    SharedString* record = SharedString_Create(text);
    if (record == nullptr)
        return;
    value->pString = record;
    value->kind = kRValueString;
}

void RValue_SetString(RValue* value, const char* text)
{
    // The text may belong to the value being replaced: copy it first.
    SharedString* record = SharedString_Create(text);
    if (RValue_IsRefKind(RValue_Kind(value)))
        RValue_DropRef(value);
    value->v64 = 0;
    value->flags = 0;
    value->kind = kRValueUndefined;
    if (record == nullptr)
        return;
    value->pString = record;
    value->kind = kRValueString;
}

// The pointer is borrowed from the record and lasts only as long as the record does.
const char* RValue_StringText(const RValue* value)
{
    if (RValue_Kind(value) != kRValueString || value->pString == nullptr || value->pString->m_pText == nullptr)
        return "";
    return value->pString->m_pText;
}

char* String_Duplicate(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text);
    auto* copy = static_cast<char*>(Code_MemAlloc(length + 1));
    if (copy != nullptr)
        memcpy(copy, text, length + 1);
    return copy;
}

// A null side counts as missing, and two nulls give null. The caller owns the result, even when it
// copies just one input.
char* String_Concat(const char* first, const char* second)
{
    if (first == nullptr)
        return String_Duplicate(second);
    if (second == nullptr)
        return String_Duplicate(first);
    size_t a = strlen(first);
    size_t b = strlen(second);
    auto* text = static_cast<char*>(Code_MemAlloc(a + b + 1));
    if (text == nullptr)
        return nullptr;
    memcpy(text, first, a);
    memcpy(text + a, second, b + 1);
    return text;
}

void* Code_MemAlloc(size_t size)
{
    return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
}

void* Code_MemRealloc(void* block, size_t size)
{
    return MemoryManager_Realloc(block, size, __FILE__, __LINE__);
}

void Code_MemFree(void* block)
{
    MemoryManager_Free(block);
}

void* Scratch_Alloc(size_t size)
{
    // An empty request still takes a byte, so it gets a real address.
    if (size == 0)
        size = 1;
    size_t fill = Scratch_RoundUp(g_Scratch.fill);
    if (g_Scratch.current == nullptr || g_Scratch.capacity < fill + size)
    {
        if (!Scratch_Grow(fill, size))
            return nullptr;
        fill = 0;
    }
    void* p = g_Scratch.base + fill;
    g_Scratch.fill = fill + size;
    return p;
}

void Scratch_Reset()
{
    if (g_Scratch.current == nullptr)
        return;
    // Only the newest (largest) block is kept for the next round.
    ScratchBlockHeader* old = g_Scratch.current->previous;
    g_Scratch.current->previous = nullptr;
    while (old != nullptr)
    {
        ScratchBlockHeader* previous = old->previous;
        Code_MemFree(old);
        old = previous;
    }
    g_Scratch.fill = 0;
}
