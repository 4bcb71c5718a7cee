// The global operator new and delete, routed through the engine allocator.
// Memory from new is always zero-filled. These run from static
// initialisation on (before MemoryManager_Init every block is a header block)
// and from every thread.
#include "Platform/MemoryBucket.h"
#include "Platform/MemoryManager.h"

#include <new>

namespace
{

// A zero-byte request still gets a distinct block.
size_t NonZero(size_t size)
{
    return size != 0 ? size : 1;
}

// The throwing form: retries through the new-handler, else std::bad_alloc.
void* AllocOrThrow(size_t size)
{
    for (;;)
    {
        if (void* p = MemoryManager_AllocZeroed(NonZero(size), __FILE__, __LINE__))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocAlignedOrThrow(size_t size, std::align_val_t alignment)
{
    for (;;)
    {
        if (void* p = MemoryManager_AllocAligned(NonZero(size), size_t(alignment), __FILE__, __LINE__, true))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

// The nothrow forms return null for any failure, including a failure
// callback that throws.
void* AllocOrNull(size_t size) noexcept
{
    try
    {
        return MemoryManager_AllocZeroed(NonZero(size), __FILE__, __LINE__);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* AllocAlignedOrNull(size_t size, std::align_val_t alignment) noexcept
{
    return MemoryManager_AllocAligned(NonZero(size), size_t(alignment), __FILE__, __LINE__, true);
}

} // namespace

void MemoryManager_LinkNewDelete() {}

void* operator new(size_t size)
{
    return AllocOrThrow(size);
}

void* operator new[](size_t size)
{
    return AllocOrThrow(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocOrNull(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocOrNull(size);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocAlignedOrThrow(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocAlignedOrThrow(size, alignment);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocAlignedOrNull(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocAlignedOrNull(size, alignment);
}

// Every delete form ends in MemoryManager_Free, which finds the kind of block
// (bucket element, header block, aligned block) from the pointer itself.
void operator delete(void* p) noexcept
{
    MemoryManager_Free(p);
}

void operator delete[](void* p) noexcept
{
    MemoryManager_Free(p);
}

void operator delete(void* p, size_t) noexcept
{
    MemoryManager_Free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    MemoryManager_Free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    MemoryManager_Free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    MemoryManager_Free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    MemoryManager_Free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    MemoryManager_Free(p);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    MemoryManager_Free(p);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    MemoryManager_Free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager_Free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    MemoryManager_Free(p);
}
