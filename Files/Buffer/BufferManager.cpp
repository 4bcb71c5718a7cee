// The buffer table: slot reservation, creation, lookup and deletion.
#include "Files/Buffer/BufferManager.h"

#include "Files/Buffer/BufferFast.h"
#include "Files/Code/RuntimeError.h"
#include "Platform/Assert.h"
#include "Platform/FreeIndexSet.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace
{

constexpr const char* kAllocMutexName = "Buffer_Alloc";
constexpr const char* kIllegalIndex = "Illegal Buffer Index %d";
constexpr const char* kUnknownType =
    "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer";

IBuffer** s_Slots = nullptr;
int32_t s_Capacity = 0;
Mutex* s_AllocMutex = nullptr;

// The empty slots (index i is free exactly when s_Slots[i] is null), so that
// a reservation finds the lowest one without walking the table; changed only
// under "Buffer_Alloc". Made on first use and never destroyed: buffers may
// still be deleted while the process ends.
FreeIndexSet& FreeSlots()
{
    static FreeIndexSet* set = new FreeIndexSet();
    return *set;
}

// Empties a slot (under "Buffer_Alloc").
void EmptySlot(int32_t index)
{
    MutexLock lock(&s_AllocMutex, kAllocMutexName);
    s_Slots[index] = nullptr;
    FreeSlots().Mark(index, true);
}

// A reserved slot holds this address until its creator stores the buffer;
// it is never handed out as a buffer.
char s_PlaceholderByte;
IBuffer* const kPlaceholder = reinterpret_cast<IBuffer*>(&s_PlaceholderByte);

bool Grow()
{
    const int64_t capacity = s_Capacity == 0 ? kBufferTableFirstCapacity : int64_t(s_Capacity) * 2;
    if (capacity > INT32_MAX)
        return false;
    auto* slots = static_cast<IBuffer**>(ZK_REALLOC(s_Slots, size_t(capacity) * sizeof(IBuffer*)));
    if (slots == nullptr)
        return false;
    for (int64_t i = s_Capacity; i < capacity; ++i)
        slots[i] = nullptr;
    s_Slots = slots;
    s_Capacity = int32_t(capacity);
    FreeSlots().Grow(capacity, true);
    return true;
}

bool InTable(int32_t index)
{
    return index >= 0 && index < s_Capacity;
}

// Stores `buffer` in the reserved slot; with no buffer the slot is freed again.
int32_t Fill(int32_t index, IBuffer* buffer)
{
    ZK_ASSERT(InTable(index) && s_Slots[index] == kPlaceholder);
    if (buffer == nullptr)
    {
        EmptySlot(index);
        return kBufferNoIndex;
    }
    s_Slots[index] = buffer;
    return index;
}

bool IsKnownType(int type)
{
    return type >= kBufferFixed && type <= kBufferVBuffer;
}

} // namespace

void Buffer_CreateMutexes()
{
    Mutex_GetOrCreate(&s_AllocMutex, kAllocMutexName);
}

int32_t Buffer_ReserveSlot()
{
    MutexLock lock(&s_AllocMutex, kAllocMutexName);
    if (FreeSlots().Lowest() == kFreeIndexNone && !Grow())
        return kBufferNoIndex;
    const int32_t index = static_cast<int32_t>(FreeSlots().Lowest());
    ZK_ASSERT(InTable(index) && s_Slots[index] == nullptr);
    s_Slots[index] = kPlaceholder;
    FreeSlots().Mark(index, false);
    return index;
}

int32_t Buffer_Create(int size, int type, int alignment)
{
    if (!IsKnownType(type))
    {
        // No slot is taken for a type that cannot be served: with errors
        // suppressed the caller gets -1, not an index naming nothing.
        RaiseRuntimeError("%s", kUnknownType);
        return kBufferNoIndex;
    }
    const int32_t index = Buffer_ReserveSlot();
    if (index < 0)
        return kBufferNoIndex;
    IBuffer* buffer = type == kBufferFast ? static_cast<IBuffer*>(new Buffer_Fast(size, alignment))
                                          : new Buffer_Standard(size, type, alignment);
    return Fill(index, buffer);
}

int32_t Buffer_CreateFromMemory(void* memory, int size, bool owns, int type, int alignment)
{
    const int32_t index = Buffer_ReserveSlot();
    if (index < 0)
        return kBufferNoIndex;
    IBuffer* buffer = nullptr;
    if (type == kBufferFast)
    {
        buffer = new Buffer_Fast(size, alignment);
        buffer->WriteBytes(kBufferU8, memory, size);
        // The bytes were copied: memory handed over with the buffer is freed
        // here, as the buffer would have freed it.
        if (owns && memory != nullptr)
            ZK_FREE(memory);
    }
    else
    {
        auto* standard = new Buffer_Standard();
        standard->WrapMemory(memory, size, type, alignment, owns);
        buffer = standard;
    }
    const int used = buffer->m_Size < size ? buffer->m_Size : size;
    buffer->m_UsedSize = used > 0 ? used : 0;
    return Fill(index, buffer);
}

int32_t Buffer_CreateOverBlock(void* block, int offset, int size)
{
    const int32_t index = Buffer_ReserveSlot();
    if (index < 0)
        return kBufferNoIndex;
    auto* buffer = new Buffer_Standard();
    buffer->WrapMemoryAt(block, offset, size, kBufferFixed, 1, true);
    buffer->m_UsedSize = buffer->m_Size;
    return Fill(index, buffer);
}

IBuffer* Buffer_Get(int32_t index)
{
    if (!InTable(index) || s_Slots[index] == kPlaceholder)
        return nullptr;
    return s_Slots[index];
}

void Buffer_Delete(int32_t index)
{
    ZK_ASSERT(InTable(index));
    IBuffer* buffer = s_Slots[index];
    if (buffer != nullptr && buffer != kPlaceholder)
        delete buffer;
    EmptySlot(index);
}

void Buffer_DeleteAll()
{
    for (int32_t i = 0; i < s_Capacity; ++i)
        Buffer_Delete(i);
}

int32_t Buffer_CountLive(int32_t* capacity)
{
    int32_t live = 0;
    for (int32_t i = 0; i < s_Capacity; ++i)
        live += s_Slots[i] != nullptr ? 1 : 0;
    if (capacity != nullptr)
        *capacity = s_Capacity;
    return live;
}

int Buffer_WriteBytesAt(int32_t index, const void* bytes, int length)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
    {
        RaiseRuntimeError(kIllegalIndex, index);
        return kBufferNoIndex;
    }
    return buffer->WriteBytes(kBufferU8, bytes, length);
}

int Buffer_WriteValue(int32_t index, int type, const RValue* value)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
    {
        RaiseRuntimeError(kIllegalIndex, index);
        return kBufferNoIndex;
    }
    return buffer->Write(type, value);
}
