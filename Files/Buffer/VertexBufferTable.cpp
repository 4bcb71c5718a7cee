// The vertex buffer table: an array of record pointers, an empty slot null.
// New buffers take the first empty slot; the table grows (32 slots, then
// doubling) only when none is empty.
#include "Files/Buffer/VertexBufferBuiltins.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace
{

// The position in this array is the index callers hold, so a live record must not change slots.
VertexBuffer** s_Slots = nullptr;
int32_t s_SlotCount = 0;

// Raises the allocator's own message (it returns while errors are
// suppressed).
bool RaiseAllocationError(uint64_t bytes)
{
    RaiseRuntimeError("Memory allocation failed: Attempting to allocate %llu bytes",
                      static_cast<unsigned long long>(bytes));
    // The constant false lets VertexBuffer_Reserve raise the error and fail in one return
    // statement.
    return false;
}

// The block of a record: at least one byte, so pData is never null.
uint8_t* AllocateBlock(uint64_t capacity)
{
    return static_cast<uint8_t*>(ZK_ALLOC_ZEROED(std::max<uint64_t>(capacity, 1)));
}

// The lowest free index is taken, so the index of a deleted buffer can later name a new one.
int32_t FirstEmptySlot()
{
    for (int32_t i = 0; i < s_SlotCount; i++)
    {
        if (s_Slots[i] == nullptr)
            return i;
    }
    return -1;
}

// Grows the table and answers the first new slot, or -1.
int32_t GrowTable()
{
    const int32_t slots = s_SlotCount == 0 ? kVertexBufferTableFirstSlots : s_SlotCount * 2;
    // The result goes to a local first: if the reallocation fails, the old table and its count
    // stay valid.
    auto* grown = static_cast<VertexBuffer**>(ZK_REALLOC(s_Slots, sizeof(VertexBuffer*) * size_t(slots)));
    if (grown == nullptr)
        return -1;
    // Reallocation leaves the added slots unset, and the rest of the table code takes any non-null
    // slot for a live record.
    std::fill(grown + s_SlotCount, grown + slots, nullptr);
    // The old count is the first new index: growing from 32 to 64 slots answers 32.
    const int32_t first = s_SlotCount;
    s_Slots = grown;
    s_SlotCount = slots;
    return first;
}

// The GPU buffer goes first because its pointer lives in the record. The caller must clear the
// slot or drop the table afterwards.
void FreeRecord(VertexBuffer* buffer)
{
    VertexBuffer_DestroyGPU(buffer);
    ZK_FREE(buffer->pData);
    ZK_FREE(buffer);
}

} // namespace

void VertexBuffer_DestroyGPU(VertexBuffer* buffer)
{
    if (buffer->pGPUBuffer == nullptr)
        return;
    GPUVertexBuffer_Destroy(buffer->pGPUBuffer);
    ZK_FREE(buffer->pGPUBuffer);
    // Nulling the pointer makes a second call harmless. The frozen flag is left alone, so a later
    // submission can rebuild the GPU buffer.
    buffer->pGPUBuffer = nullptr;
}

// Negative, too large and empty indices all give null, so callers need one test. The 64-bit index
// is compared before any narrowing.
VertexBuffer* VertexBuffer_Get(int64_t index)
{
    if (index < 0 || index >= s_SlotCount)
        return nullptr;
    return s_Slots[index];
}

// The slot is chosen first but filled last, so a failed allocation leaves it empty for the next
// creation.
int32_t VertexBuffer_Create(uint64_t capacity)
{
    if (capacity > kVertexBufferMaxBytes)
        return kVertexBufferNoIndex;
    int32_t slot = FirstEmptySlot();
    if (slot < 0)
        slot = GrowTable();
    if (slot < 0)
        return kVertexBufferNoIndex;
    uint8_t* data = AllocateBlock(capacity);
    if (data == nullptr)
        return kVertexBufferNoIndex;
    auto* buffer = static_cast<VertexBuffer*>(ZK_ALLOC_ZEROED(sizeof(VertexBuffer)));
    if (buffer == nullptr)
    {
        ZK_FREE(data);
        return kVertexBufferNoIndex;
    }
    *buffer = {};
    buffer->pData = data;
    // Holds the requested size, even when that is 0 and the block has one byte; the first write
    // then grows the block.
    buffer->capacity = static_cast<uint32_t>(capacity);
    // With no format set, the writers refuse the buffer until a builder is begun, and
    // vertex_submit refuses it until it has finished content.
    buffer->builderFormatId = kVertexBufferNoFormat;
    buffer->contentFormatId = kVertexBufferNoFormat;
    ZK_ASSERT(slot < s_SlotCount && s_Slots[slot] == nullptr);
    s_Slots[slot] = buffer;
    return slot;
}

int VertexBuffer_Delete(int64_t index)
{
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr)
        return 0;
    FreeRecord(buffer);
    // A pointer left here would be handed out by VertexBuffer_Get and freed again by
    // VertexBuffer_DeleteAll.
    s_Slots[index] = nullptr;
    return 1;
}

void VertexBuffer_DeleteAll()
{
    for (int32_t i = 0; i < s_SlotCount; i++)
    {
        if (s_Slots[i] != nullptr)
            FreeRecord(s_Slots[i]);
    }
    ZK_FREE(s_Slots);
    // Back to the initial state, so buffers can be created again, starting from index 0.
    s_Slots = nullptr;
    s_SlotCount = 0;
}

// Records, bytes and frozen flags survive; DrawFrozen makes each GPU buffer again at its next
// submission.
void VertexBuffer_DestroyAllGPU()
{
    for (int32_t i = 0; i < s_SlotCount; i++)
    {
        if (s_Slots[i] != nullptr)
            VertexBuffer_DestroyGPU(s_Slots[i]);
    }
}

int32_t VertexBuffer_Count()
{
    return static_cast<int32_t>(std::count_if(s_Slots, s_Slots + s_SlotCount,
                                              [](const VertexBuffer* b) { return b != nullptr; }));
}

bool VertexBuffer_NextCapacity(uint32_t capacity, uint64_t needed, int32_t stride, uint32_t* next)
{
    // Half as much again plus one vertex: capacity 100 and stride 24 give 174. A need of 120 then
    // gets 174, a need of 500 gets 500. The sum is 64-bit so it cannot wrap before the limit test.
    const uint64_t step = uint64_t(capacity) + capacity / 2 + uint64_t(std::max(stride, 0));
    const uint64_t grown = std::max(step, needed);
    if (grown > kVertexBufferMaxBytes)
        return false;
    *next = static_cast<uint32_t>(grown);
    return true;
}

// Growing may move the block, so take addresses inside pData after this call, not before. On
// failure the block and its capacity are unchanged.
bool VertexBuffer_Reserve(VertexBuffer* buffer, uint64_t needed, int32_t stride)
{
    if (needed <= buffer->capacity)
        return true;
    uint32_t next = 0;
    // VertexBuffer_NextCapacity gives no size when it refuses, so the message works out the same
    // sum again.
    if (!VertexBuffer_NextCapacity(buffer->capacity, needed, stride, &next))
        return RaiseAllocationError(std::max(needed, uint64_t(buffer->capacity) * 3 / 2 + uint64_t(std::max(stride, 0))));
    auto* grown = static_cast<uint8_t*>(ZK_REALLOC(buffer->pData, next));
    if (grown == nullptr)
        return RaiseAllocationError(next);
    buffer->pData = grown;
    buffer->capacity = next;
    return true;
}
