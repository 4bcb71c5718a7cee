// Reference-counted texts behind string values, the engine's own text copies
// and the scratch text area that argument readers hand out temporary texts
// from.
#pragma once

#include "Files/Code/RValue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Made with one reference; the text never changes after creation, so every
// change to a string value makes a new record.
struct SharedString
{
    char* m_pText;                   // own NUL-terminated copy, or null
    std::atomic<int32_t> m_RefCount; // values that point here
    int32_t m_Length;                // bytes without the NUL; 0 for a null text
};

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "the count keeps its 32-bit layout");

// Name of the recursive mutex that guards every decrement of a count. It is a
// mutex of its own, apart from the allocator's mutex of the same name.
constexpr const char* kSharedStringMutexName = "MemoryManagerMutex";

// Releases the value's old reference, then makes it a string holding a copy
// of `text` (a null text gives a record with a null text).
void RValue_SetString(RValue* value, const char* text);
// The same for a fresh value whose old content must not be released; the
// flags are left alone.
void RValue_InitString(RValue* value, const char* text);
// Drops one reference; the last one frees the text and the record.
void SharedString_Release(SharedString* record);
// The string mutex, for code on other threads that releases values in bulk.
void SharedString_Lock();
void SharedString_Unlock();

// The text a string value reads as: the empty text for a null record or text.
const char* RValue_StringText(const RValue* value);

char* String_Duplicate(const char* text);
char* String_Concat(const char* first, const char* second);

void* Code_MemAlloc(size_t size);
void* Code_MemRealloc(void* block, size_t size);
void Code_MemFree(void* block);

// Hands out `size` bytes that stay valid, and in place, until Scratch_Reset.
void* Scratch_Alloc(size_t size);
void Scratch_Reset();
