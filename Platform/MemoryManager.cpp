// The engine allocator: eight registered size-class buckets for small
// requests, malloc blocks with a 32-byte header for everything else, byte
// counters, the failure callback and the memory report.
#include "Platform/MemoryManager.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryBucket.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{

// The header in front of every malloc block; the caller's pointer is the
// header's address plus 32. The link is pointer-sized on 64-bit targets, so
// the size moves behind the magic words: the magics keep their offsets 8 and
// 12, i.e. 24 and 20 bytes before the caller's pointer.
struct MemoryBlockHeader
{
    MemoryBlockHeader* link; // always null
    uint32_t magic1;         // kMemoryMagic1
    uint32_t magic2;         // kMemoryMagic2
    uint32_t size;           // the size the caller asked for
    uint8_t reserved[kMemoryHeaderSize - sizeof(void*) - 3 * sizeof(uint32_t)];
};
static_assert(sizeof(MemoryBlockHeader) == kMemoryHeaderSize);
static_assert(kMemoryHeaderSize - offsetof(MemoryBlockHeader, magic1) == 24);
static_assert(kMemoryHeaderSize - offsetof(MemoryBlockHeader, magic2) == 20);

// The marker an aligned block that moved writes in front of itself.
struct AlignedMarker
{
    uint32_t marker;   // kMemoryAlignedMarker
    uint32_t distance; // bytes from the underlying block | kMemoryAlignedFlag
};

// Initial capacity of the page table, in (first, last) pairs.
constexpr size_t kPageTableInitialPairs = 16;

// The allocator mutex, "MemoryManagerMutex": statically initialised, so it
// exists before the first static constructor allocates, on every thread.
constinit Mutex g_memoryMutex = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};

// Everything below is guarded by g_memoryMutex.
bool g_enabled = false;
bool g_bucketsReady = false;
// The three byte counters always change together, so one value stands for
// them; unsigned so that it wraps instead of overflowing.
uint32_t g_bytesAllocated = 0;
uint32_t g_blockCount = 0;
uint64_t g_validatedElements = 0;
// Sorted (first byte, last byte) pairs of every registered page, flattened.
uintptr_t* g_pageTable = nullptr;
size_t g_pagePairs = 0;
size_t g_pageCapacity = 0;

std::atomic<MemoryFailureCallback> g_failureCallback{nullptr};
std::atomic<MemoryFreeBytesHook> g_extraFreeBytesHook{nullptr};
std::atomic<MemoryFreeBytesHook> g_memberCellFreeBytesHook{nullptr};
std::atomic<MemoryFreeBytesHook> g_objectSlotFreeBytesHook{nullptr};
std::atomic<bool> g_corruptBlockReported{false};
// Bytes cleared for the requests of this thread (MemoryManager_ThreadBytesCleared).
thread_local uint64_t t_bytesCleared = 0;

// The failing-request test mode (MemoryManager_FailRequestsOfAtLeast); both
// guarded by the mutex. A minimum of 0 means the mode is off.
size_t g_failingMinimum = 0;
int32_t g_failingAllowed = 0;

constinit CBucket<8u, 131072u, true> g_bucket8;
constinit CBucket<16u, 262144u, true> g_bucket16;
constinit CBucket<32u, 262144u, true> g_bucket32;
constinit CBucket<64u, 524288u, true> g_bucket64;
constinit CBucket<128u, 524288u, true> g_bucket128;
constinit CBucket<256u, 1048576u, true> g_bucket256;
constinit CBucket<512u, 2097152u, true> g_bucket512;
constinit CBucket<16384u, 262144u, true> g_bucket16384;

// Element sizes of the eight classes, smallest first. Each class up to 512
// serves every size above the one before it; the last serves exactly 16384.
constexpr uint32_t kClassSizes[kMemoryBucketClasses] = {8, 16, 32, 64, 128, 256, 512, 16384};
constexpr int kExactClass = kMemoryBucketClasses - 1;
static_assert(
    decltype(g_bucket8)::kElementSize == kClassSizes[0] && decltype(g_bucket16)::kElementSize == kClassSizes[1] &&
    decltype(g_bucket32)::kElementSize == kClassSizes[2] && decltype(g_bucket64)::kElementSize == kClassSizes[3] &&
    decltype(g_bucket128)::kElementSize == kClassSizes[4] && decltype(g_bucket256)::kElementSize == kClassSizes[5] &&
    decltype(g_bucket512)::kElementSize == kClassSizes[6] && decltype(g_bucket16384)::kElementSize == kClassSizes[7]);
// Size of the message buffer of a corrupt free list.
constexpr size_t kCorruptionTextSize = 256;

// The test mode's answer for one request of `size` bytes (mutex held).
bool RefusedByTestMode(size_t size)
{
    if (g_failingMinimum == 0 || size < g_failingMinimum)
        return false;
    if (g_failingAllowed > 0)
    {
        --g_failingAllowed;
        return false;
    }
    return true;
}

// Dispatches the allocation to the concrete class (no virtual call on the
// hot path).
void* AllocFromClass(int index, bool clear)
{
    switch (index)
    {
    case 0:
        return g_bucket8.Alloc(clear);
    case 1:
        return g_bucket16.Alloc(clear);
    case 2:
        return g_bucket32.Alloc(clear);
    case 3:
        return g_bucket64.Alloc(clear);
    case 4:
        return g_bucket128.Alloc(clear);
    case 5:
        return g_bucket256.Alloc(clear);
    case 6:
        return g_bucket512.Alloc(clear);
    case 7:
        return g_bucket16384.Alloc(clear);
    default:
        return nullptr;
    }
}

CBucketBase* BucketAt(int index)
{
    static CBucketBase* const buckets[kMemoryBucketClasses] = {
        &g_bucket8, &g_bucket16, &g_bucket32, &g_bucket64, &g_bucket128, &g_bucket256, &g_bucket512, &g_bucket16384,
    };
    return buckets[index];
}

MemoryBlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<MemoryBlockHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) -
                                                kMemoryHeaderSize);
}

// A pointer is a header block when the words 24 and 20 bytes before it hold
// the two magics.
bool IsHeaderBlock(const void* p)
{
    const MemoryBlockHeader* header = HeaderOf(p);
    return header->magic1 == kMemoryMagic1 && header->magic2 == kMemoryMagic2;
}

// The underlying header block of an aligned block that moved, or null.
void* AlignedBase(const void* p)
{
    const AlignedMarker* marker = reinterpret_cast<const AlignedMarker*>(p) - 1;
    if ((marker->distance & kMemoryAlignedFlag) == 0 || marker->marker != kMemoryAlignedMarker)
        return nullptr;
    void* base =
        const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) - (marker->distance & ~kMemoryAlignedFlag);
    return IsHeaderBlock(base) ? base : nullptr;
}

// Releases a header block: counters down, header cleared, memory freed.
void FreeHeaderBlock(void* p)
{
    MemoryBlockHeader* header = HeaderOf(p);
    g_bytesAllocated -= header->size;
    --g_blockCount;
    header->magic1 = 0;
    header->magic2 = 0;
    std::free(header);
}

// First bucket request after enabling: the page table and the buckets start
// out empty.
bool SetUpBuckets()
{
    if (g_bucketsReady)
        return true;
    if (g_pageTable == nullptr)
    {
        g_pageTable = static_cast<uintptr_t*>(std::malloc(kPageTableInitialPairs * 2 * sizeof(uintptr_t)));
        if (g_pageTable == nullptr)
            return false;
        g_pageCapacity = kPageTableInitialPairs;
        g_pagePairs = 0;
    }
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        BucketAt(i)->Reset();
    g_bucketsReady = true;
    return true;
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    char text[kConsoleBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (g_pConsole != nullptr)
        g_pConsole->Output("%s", text);
    else
        std::fputs(text, stdout);
}

// Prints the message and stops the process at once.
[[noreturn]] void Stop(const char* message)
{
    Print("%s", message);
    std::fflush(nullptr);
    std::abort();
}

} // namespace

// ---- Internals shared with the bucket template ----------------------------

void MemoryManager_Lock()
{
    Mutex_Lock(&g_memoryMutex);
}

void MemoryManager_Unlock()
{
    Mutex_Unlock(&g_memoryMutex);
}

void* MemoryManager_AllocHeaderBlock(size_t size)
{
    if (size > kMemoryMaxRequest)
        return nullptr;
    MemoryBlockHeader* header = static_cast<MemoryBlockHeader*>(std::malloc(size + kMemoryHeaderSize));
    if (header == nullptr)
        return nullptr;
    std::memset(header, 0, sizeof(*header));
    header->magic1 = kMemoryMagic1;
    header->magic2 = kMemoryMagic2;
    header->size = uint32_t(size);
    g_bytesAllocated += uint32_t(size);
    ++g_blockCount;
    return reinterpret_cast<unsigned char*>(header) + kMemoryHeaderSize;
}

bool MemoryManager_RegisterPage(uintptr_t first, uintptr_t last)
{
    if (g_pagePairs + 1 >= g_pageCapacity)
    {
        const size_t capacity = g_pageCapacity * 3 / 2;
        void* grown = std::realloc(g_pageTable, capacity * 2 * sizeof(uintptr_t));
        if (grown == nullptr)
            return false;
        g_pageTable = static_cast<uintptr_t*>(grown);
        g_pageCapacity = capacity;
    }
    uintptr_t* end = g_pageTable + g_pagePairs * 2;
    uintptr_t* at = std::lower_bound(g_pageTable, end, first);
    std::memmove(at + 2, at, size_t(end - at) * sizeof(uintptr_t));
    at[0] = first;
    at[1] = last;
    ++g_pagePairs;
    return true;
}

CBucketBase* MemoryManager_FindBucket(const void* p)
{
    if (g_pagePairs == 0)
        return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uintptr_t* end = g_pageTable + g_pagePairs * 2;
    uintptr_t* at = std::lower_bound(g_pageTable, end, address);
    // Landing on a "last" word (odd index) means first < p <= last.
    if (at == end || ((at - g_pageTable) & 1) == 0)
        return nullptr;
    return CBucketBase::PageOwner(at[-1]);
}

void MemoryManager_ReportFailure(size_t size)
{
    MemoryFailureCallback callback = g_failureCallback.load();
    if (callback == nullptr)
        return;
    MemoryManager_DumpMemory(nullptr, nullptr);
    char text[kMemoryFailureTextSize];
    std::snprintf(text, sizeof(text), "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    callback(text, kMemoryFailureCode);
}

void MemoryManager_AddValidated(uint64_t count)
{
    MemoryManagerLock lock;
    g_validatedElements += count;
}

void MemoryManager_StopOnCorruptBlock(void* element, uint32_t pageSize, uint32_t elementSize)
{
    MemoryManager_ReportCorruptBlock(element, pageSize, elementSize);
    char text[kCorruptionTextSize];
    std::snprintf(text, sizeof(text),
                  "Heap corruption: free element %p lies outside its bucket (page %u, element %u)\n", element, pageSize,
                  elementSize);
    Stop(text);
}

// ---- Entry points ----------------------------------------------------------

void MemoryManager_Init()
{
    MemoryManager_LinkNewDelete();
    MemoryManagerLock lock;
    g_enabled = true;
}

int MemoryManager_BucketClassFor(size_t size)
{
    if (size == 0)
        return -1;
    for (int index = 0; index < kExactClass; ++index)
        if (size <= kClassSizes[index])
            return index;
    return size == kClassSizes[kExactClass] ? kExactClass : -1;
}

void* MemoryManager_BucketAlloc(size_t size, bool clear)
{
    const int index = MemoryManager_BucketClassFor(size);
    MemoryManagerLock lock;
    if (!g_enabled || !SetUpBuckets() || index < 0)
        return nullptr;
    return AllocFromClass(index, clear);
}

void* MemoryManager_AllocQuiet(size_t size, const char*, int, bool clear)
{
    MemoryManagerLock lock;
    void* p = MemoryManager_BucketAlloc(size, clear);
    return p != nullptr ? p : MemoryManager_AllocHeaderBlock(size);
}

// The tag (file, line) is accepted by every entry point and kept nowhere.
void* MemoryManager_Alloc(size_t size, const char*, int, bool clear)
{
    if (size == 0)
        return nullptr;
    void* p = nullptr;
    {
        MemoryManagerLock lock;
        if (!RefusedByTestMode(size))
        {
            // A bucket clears its whole element itself.
            p = MemoryManager_BucketAlloc(size, clear);
            if (p != nullptr)
            {
                t_bytesCleared += clear ? size : 0;
                return p;
            }
            p = MemoryManager_AllocHeaderBlock(size);
        }
    }
    if (p == nullptr)
    {
        MemoryManager_ReportFailure(size);
        return nullptr;
    }
    if (clear)
    {
        std::memset(p, 0, size);
        t_bytesCleared += size;
    }
    return p;
}

uint64_t MemoryManager_ThreadBytesCleared()
{
    return t_bytesCleared;
}

void* MemoryManager_AllocZeroed(size_t size, const char* file, int line)
{
    return MemoryManager_Alloc(size, file, line, true);
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear)
{
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || size > kMemoryMaxRequest ||
        alignment - 1 > kMemoryMaxRequest - size)
        return nullptr;
    unsigned char* base =
        static_cast<unsigned char*>(MemoryManager_AllocQuiet(size + alignment - 1, file, line, false));
    if (base == nullptr)
        return nullptr;
    const uintptr_t address = reinterpret_cast<uintptr_t>(base);
    unsigned char* aligned = base + ((alignment - address % alignment) % alignment);
    if (aligned != base)
    {
        // Only header blocks move (a bucket element is aligned to a class at
        // least as large as the alignment); malloc blocks are 16-aligned, so
        // the distance is at least 16 and the marker lies inside the block.
        // The bytes in front are zeroed so that nothing there can pass for a
        // header.
        std::memset(base, 0, size_t(aligned - base));
        AlignedMarker* marker = reinterpret_cast<AlignedMarker*>(aligned) - 1;
        marker->marker = kMemoryAlignedMarker;
        marker->distance = uint32_t(aligned - base) | kMemoryAlignedFlag;
    }
    if (clear)
    {
        std::memset(aligned, 0, size);
        t_bytesCleared += size;
    }
    return aligned;
}

void MemoryManager_Free(void* p)
{
    if (p == nullptr)
        return;
    MemoryManagerLock lock;
    // The page table comes first: only then are the words in front of p
    // known to be memory this allocator owns.
    if (CBucketBase* bucket = MemoryManager_FindBucket(p); bucket != nullptr && bucket->Free(p))
        return;
    if (IsHeaderBlock(p))
        FreeHeaderBlock(p);
    else if (void* base = AlignedBase(p); base != nullptr)
        FreeHeaderBlock(base);
    else
        std::free(p);
}

void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line)
{
    if (p == nullptr)
        return MemoryManager_AllocZeroed(size, file, line);
    size_t oldSize;
    {
        MemoryManagerLock lock;
        if (CBucketBase* bucket = MemoryManager_FindBucket(p); bucket != nullptr)
            oldSize = bucket->GetElementSize();
        else if (IsHeaderBlock(p))
            oldSize = HeaderOf(p)->size;
        else if (void* base = AlignedBase(p); base != nullptr)
            oldSize = HeaderOf(base)->size - size_t(static_cast<unsigned char*>(p) - static_cast<unsigned char*>(base));
        else
            Stop("Why are we reallocing a block that we didn't alloc?!\n");
    }
    if (size == oldSize)
        return p;
    if (size == 0)
    {
        MemoryManager_Free(p);
        return nullptr;
    }
    // The allocation runs without the mutex so that a failure callback that
    // throws leaves nothing locked; p stays the caller's meanwhile.
    void* fresh = MemoryManager_AllocZeroed(size, file, line);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, p, std::min(size, oldSize));
    MemoryManager_Free(p);
    return fresh;
}

void* MemoryManager_ReallocInPlace(void*& p, size_t size, const char* file, int line)
{
    void* fresh = MemoryManager_Realloc(p, size, file, line);
    if (fresh != nullptr || size == 0)
        p = fresh;
    return fresh;
}

bool MemoryManager_IsAllocated(const void* p)
{
    if (p == nullptr)
        return false;
    MemoryManagerLock lock;
    if (MemoryManager_FindBucket(p) != nullptr)
        return false;
    return IsHeaderBlock(p) || AlignedBase(p) != nullptr;
}

uint64_t MemoryManager_GetBucketBytesFree()
{
    uint64_t bytes = 0;
    {
        MemoryManagerLock lock;
        for (int i = 0; i < kMemoryBucketClasses; ++i)
        {
            CBucketBase* bucket = BucketAt(i);
            bytes += uint64_t(uint32_t(bucket->FreeCount())) * bucket->GetElementSize();
        }
    }
    if (MemoryFreeBytesHook hook = g_extraFreeBytesHook.load(); hook != nullptr)
        bytes += hook();
    return bytes;
}

// Under AddressSanitizer the C heap is the sanitizer's own and mallinfo2
// reports nothing of it; the sanitizer then gives the heap's bytes in use
// (without the freed blocks it keeps in quarantine). Null in other builds.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace
{
uint64_t HeapBytesInUse()
{
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return uint64_t(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 info = mallinfo2();
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
}

// The reserve of the pools that live outside the buckets: free member cells
// and free object slots.
uint64_t PoolBytesFree()
{
    uint64_t bytes = 0;
    for (const std::atomic<MemoryFreeBytesHook>* slot : {&g_memberCellFreeBytesHook, &g_objectSlotFreeBytesHook})
        if (MemoryFreeBytesHook hook = slot->load(); hook != nullptr)
            bytes += hook();
    return bytes;
}
} // namespace

uint32_t MemoryManager_GetBytesInUse()
{
    const uint64_t heap = HeapBytesInUse();
    const uint64_t unused = MemoryManager_GetBucketBytesFree() + PoolBytesFree();
    return heap > unused ? uint32_t(heap - unused) : 0u;
}

void MemoryManager_ReturnFreePages()
{
    malloc_trim(0);
}

uint64_t MemoryManager_GetAllocatorBytesInUse()
{
    uint64_t handedOut = 0;
    {
        MemoryManagerLock lock;
        handedOut = g_bytesAllocated;
    }
    const uint64_t unused = MemoryManager_GetBucketBytesFree() + PoolBytesFree();
    return handedOut > unused ? handedOut - unused : 0u;
}

void MemoryManager_DumpMemory(MemoryDumpCallback callback, void* user)
{
    // The callback and the console run without the allocator mutex, so that
    // their own locks never nest inside it.
    const uint32_t used = MemoryManager_GetBytesInUse();
    if (callback != nullptr)
        callback(user, "totalUsed", uint64_t(used));
    const float megabytes = float(used) / 1024.0f / 1024.0f;
    Print("Total memory used = %lld(0x%08llx) bytes %.2fMB\n", static_cast<long long>(used),
          static_cast<unsigned long long>(used), double(megabytes));
}

void MemoryManager_FailRequestsOfAtLeast(size_t minimumSize, int32_t allowed)
{
    MemoryManagerLock lock;
    g_failingMinimum = minimumSize;
    g_failingAllowed = allowed > 0 ? allowed : 0;
}

void MemoryManager_SetFailureCallback(MemoryFailureCallback callback)
{
    g_failureCallback.store(callback);
}

MemoryFailureCallback MemoryManager_GetFailureCallback()
{
    return g_failureCallback.load();
}

int32_t MemoryManager_GetTotalAllocated()
{
    return MemoryManager_GetCounter(0);
}

int32_t MemoryManager_GetCounter(int)
{
    MemoryManagerLock lock;
    return int32_t(g_bytesAllocated);
}

int32_t MemoryManager_GetBlockCount()
{
    MemoryManagerLock lock;
    return int32_t(g_blockCount);
}

MemoryBucketInfo MemoryManager_GetBucketInfo(int index)
{
    if (index < 0 || index >= kMemoryBucketClasses)
        return MemoryBucketInfo{0, 0, 0, 0};
    MemoryManagerLock lock;
    CBucketBase* bucket = BucketAt(index);
    return MemoryBucketInfo{bucket->GetElementSize(), bucket->UsedCount(), bucket->FreeCount(), bucket->PageCount()};
}

void MemoryManager_SetExtraFreeBytesHook(MemoryFreeBytesHook hook)
{
    g_extraFreeBytesHook.store(hook);
}

void MemoryManager_SetMemberCellFreeBytesHook(MemoryFreeBytesHook hook)
{
    g_memberCellFreeBytesHook.store(hook);
}

void MemoryManager_SetObjectSlotFreeBytesHook(MemoryFreeBytesHook hook)
{
    g_objectSlotFreeBytesHook.store(hook);
}

uint64_t MemoryManager_ValidateBuckets()
{
    MemoryManagerLock lock;
    for (int i = 0; i < kMemoryBucketClasses; ++i)
        BucketAt(i)->Validate();
    return g_validatedElements;
}

// ---- Trace hooks (no allocation trace is built in) -------------------------

const char* MemoryManager_PushTag(const char* tag)
{
    return tag;
}

const char* MemoryManager_PopTag(const char* tag)
{
    return tag;
}

const char* MemoryManager_TraceEvent(const char* format, ...)
{
    return format;
}

void MemoryManager_TraceMarker(const char* text)
{
    MemoryManager_TraceEvent("%s", text);
}

uint32_t MemoryManager_NoteBucketPage(uint32_t pageSize, uint32_t)
{
    return pageSize;
}

void MemoryManager_NoteMainLoop() {}

void MemoryManager_NoteFrame() {}

void* MemoryManager_ReportCorruptBlock(void* element, uint32_t, uint32_t)
{
    g_corruptBlockReported.store(true);
    return element;
}

bool MemoryManager_CorruptBlockReported()
{
    return g_corruptBlockReported.load();
}

// ---- C-style hooks -----------------------------------------------------------

extern "C"
{

    void* zk_calloc(size_t count, size_t size)
    {
        // A product that does not fit fails instead of giving a smaller block.
        size_t bytes;
        if (__builtin_mul_overflow(count, size, &bytes))
            return nullptr;
        return MemoryManager_AllocZeroed(bytes, __FILE__, __LINE__);
    }

    void* zk_malloc(size_t size)
    {
        return MemoryManager_Alloc(size, __FILE__, __LINE__, false);
    }

    void* zk_realloc(void* p, size_t size)
    {
        return MemoryManager_Realloc(p, size, __FILE__, __LINE__);
    }

    char* zk_strdup(const char* text)
    {
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(MemoryManager_AllocZeroed(length + 1, __FILE__, __LINE__));
        if (copy != nullptr)
            std::memcpy(copy, text, length + 1);
        return copy;
    }

    void zk_free(void* p)
    {
        MemoryManager_Free(p);
    }

} // extern "C"

char* MemoryManager_CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(length));
    if (copy != nullptr)
        memcpy(copy, text, length);
    return copy;
}
