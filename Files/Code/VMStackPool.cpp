// The interpreter's stack blocks: 32 KB blocks of a pool cut from 1 MB pages,
// and the growth of a run's stack when a push would come near its start.
#include "Files/Code/RuntimeError.h"
#include "Files/Code/VMInternal.h"
#include "Platform/Assert.h"
#include "Platform/MemoryBucket.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace
{

using StackPool = CBucket<32768u, 1048576u, false>;
StackPool g_Pool;
constexpr size_t kGrownAlignment = 16;

} // namespace

uint8_t* VMStackPool_Take()
{
    return static_cast<uint8_t*>(g_Pool.Alloc(false));
}

void VMStackPool_Return(uint8_t* block)
{
    if (block == nullptr)
        return;
    if (!g_Pool.Free(block))
        MemoryManager_Free(block);
}

void VMStackPool_Reset()
{
    g_Pool.Reset();
}

int32_t VMStackPool_UsedCount()
{
    return g_Pool.UsedCount();
}

int32_t VMStackPool_FreeCount()
{
    return g_Pool.FreeCount();
}

uint8_t* VM_GrowStack(VMExecState* state, uint8_t* sp, int32_t bytes)
{
    const int64_t used = VM_StackEnd(state) - sp;
    int64_t size = state->stackSize;
    while (used + bytes + kVMStackMargin > size)
        size += kVMStackGrowStep;
    if (size > kVMStackMaxSize)
    {
        // Suppressed, the report returns: the run stops after this
        // instruction, and the stack still grows so its push stays inside.
        VM_ReportError(state, "%s", kVMStackOverflowText);
        state->depth = 0;
        state->position = state->end;
    }
    auto* block = static_cast<uint8_t*>(
        MemoryManager_AllocAligned(static_cast<size_t>(size), kGrownAlignment, __FILE__, __LINE__, true));
    if (block == nullptr)
    {
        VM_ReportError(state, "%s", kVMStackOverflowText);
        std::abort(); // suppressed, and no room left for the push
    }
    const int64_t distance = (block + size) - VM_StackEnd(state);
    std::memcpy(block + size - state->stackSize, state->stackBlock, static_cast<size_t>(state->stackSize));
    auto move = [distance](auto* pointer)
    {
        using T = std::remove_pointer_t<decltype(pointer)>;
        return pointer == nullptr ? nullptr : reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pointer) + distance);
    };
    const bool published = VM_CurrentArguments() == state->arguments && VM_CurrentState() == state;
    state->currentFrame = move(state->currentFrame);
    state->arguments = move(state->arguments);
    if (published)
        VM_SetCurrentArguments(state->arguments, state->argumentCount);
    VMStackPool_Return(state->stackBlock);
    state->stackBlock = block;
    state->stackSize = static_cast<int32_t>(size);
    ZK_ASSERT(sp + distance - bytes >= state->stackBlock && sp + distance <= VM_StackEnd(state));
    return sp + distance;
}
