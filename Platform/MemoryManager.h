// The engine allocator. Every engine allocation goes through here, tagged
// with the caller's source file and line (the tag is accepted and not kept).
// Small requests come from size-class buckets whose pages are never returned;
// everything else is a malloc block with a 32-byte header in front.
//
// All state is guarded by one recursive mutex, so any thread may allocate and
// free, and the allocator works before main (before MemoryManager_Init every
// block is a header block; such blocks stay valid and are freed correctly
// later). The failure callback always runs with the mutex released, so it may
// throw.
#pragma once

#include <cstddef>
#include <cstdint>

// Failure callback registered by the runner: (text, code).
using MemoryFailureCallback = void (*)(const char* text, int code);
// Report callback of MemoryManager_DumpMemory: (user data, key, value).
using MemoryDumpCallback = void (*)(void* user, const char* key, uint64_t value);
// A source of free bytes that live outside the allocator's own buckets.
using MemoryFreeBytesHook = uint64_t (*)();

// Largest request the malloc path accepts; anything above fails.
constexpr size_t kMemoryMaxRequest = 0xFFFFFFDEu;
// Size of the header in front of every malloc block.
constexpr size_t kMemoryHeaderSize = 32;
constexpr uint32_t kMemoryMagic1 = 0xDEADC0DEu;
constexpr uint32_t kMemoryMagic2 = 0xBAADB00Bu;
constexpr uint32_t kMemoryAlignedMarker = 0x1234ABCDu;
// Bit 31 of the distance word that follows the aligned-block marker.
constexpr uint32_t kMemoryAlignedFlag = 0x80000000u;
// Number of size classes the allocator serves from buckets.
constexpr int kMemoryBucketClasses = 8;
// The failure text and the code handed to the failure callback.
constexpr int kMemoryFailureTextSize = 1024;
constexpr int kMemoryFailureCode = 1;

// Sets the enabled flag (every restart pass calls it again).
void MemoryManager_Init();
// Size 0 gives null; a failure reports to the failure callback.
void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void* MemoryManager_AllocZeroed(size_t size, const char* file, int line);
// No size-0 shortcut and no failure report; `clear` only reaches bucket elements.
void* MemoryManager_AllocQuiet(size_t size, const char* file, int line, bool clear);
// `alignment` is a power of two. Reports nothing on failure.
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
void MemoryManager_Free(void* p);
// Null p allocates; size 0 frees and gives null; the same size gives p; any
// other size moves the block (the tail of a larger block is zero). On failure
// p is kept and null returned. A pointer this allocator did not hand out
// stops the process.
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line);
// Like MemoryManager_Realloc, and stores the result in `p` unless the
// reallocation failed (then `p` keeps the old block).
void* MemoryManager_ReallocInPlace(void*& p, size_t size, const char* file, int line);
// True for a header block or an aligned block of this allocator (bucket
// elements are not recognised).
bool MemoryManager_IsAllocated(const void* p);
// An element of the class serving `size`, or null (buckets not enabled, or a
// size no bucket serves).
void* MemoryManager_BucketAlloc(size_t size, bool clear);
// Logs the memory report; hands "totalUsed" to `callback` when one is given.
void MemoryManager_DumpMemory(MemoryDumpCallback callback, void* user);
// Bytes on the buckets' free lists, plus the extra free-bytes hook.
uint64_t MemoryManager_GetBucketBytesFree();
// Bytes of the C heap in use, less the free bytes of the buckets, of the
// member-cell pool and of the object-slot table (clamped at 0). This is the
// "totalUsed" figure.
uint32_t MemoryManager_GetBytesInUse();
// Bytes this allocator has handed out and not had back: its header blocks
// (bucket pages among them) less the free bytes of the buckets, of the
// member-cell pool and of the object-slot table. Unlike the C heap's figure
// it leaves out what libraries allocate for themselves, so a long run can be
// watched for growth.
uint64_t MemoryManager_GetAllocatorBytesInUse();

// Bytes the calling thread's requests have asked MemoryManager_Alloc and
// MemoryManager_AllocAligned to clear so far (the zeroed forms, and so
// operator new, included). A test reads it before and after the code it
// checks to show that the code has nothing cleared.
uint64_t MemoryManager_ThreadBytesCleared();

// A new block holding a copy of the NUL-terminated `text` (null for null).
char* MemoryManager_CopyText(const char* text);

// Test mode, for the failure paths of the allocator's callers: once
// `allowed` more requests of at least `minimumSize` bytes have been served
// through MemoryManager_Alloc (and the entry points and operator new built on
// it), every further such request fails as an exhausted heap makes it fail,
// the failure callback included. A minimum of 0 ends the mode.
void MemoryManager_FailRequestsOfAtLeast(size_t minimumSize, int32_t allowed);

void MemoryManager_SetFailureCallback(MemoryFailureCallback callback);
MemoryFailureCallback MemoryManager_GetFailureCallback();

// The three byte counters (they always move together, so they are one
// figure) and the block counter, both over header blocks only.
int32_t MemoryManager_GetTotalAllocated();
int32_t MemoryManager_GetCounter(int which); // 0, 1 or 2
int32_t MemoryManager_GetBlockCount();

// Element size, used count, free count and page count of bucket class
// `index` (0..7).
struct MemoryBucketInfo
{
    uint32_t elementSize;
    int32_t used;
    int32_t free;
    int32_t pages;
};
MemoryBucketInfo MemoryManager_GetBucketInfo(int index);
// Size class index (0..7) that serves `size`, or -1 for the malloc path.
int MemoryManager_BucketClassFor(size_t size);

// Free bytes of the interpreter's 32 KiB frame pool, added to
// MemoryManager_GetBucketBytesFree once that pool exists (default: none).
void MemoryManager_SetExtraFreeBytesHook(MemoryFreeBytesHook hook);
// Free bytes of the member-cell pool, subtracted in MemoryManager_GetBytesInUse
// (default: none).
void MemoryManager_SetMemberCellFreeBytesHook(MemoryFreeBytesHook hook);
// The object-slot table's reserve (its free slots and free-slot stack),
// subtracted like the member-cell pool's free bytes (default: none).
void MemoryManager_SetObjectSlotFreeBytesHook(MemoryFreeBytesHook hook);

// Hands the pages of the C heap's free blocks back to the system
// (malloc_trim). The C allocator keeps freed memory for later requests; after
// a burst of large blocks the process would otherwise stay as large as the
// most it held.
void MemoryManager_ReturnFreePages();

// Walks the free list of every bucket class and checks each element against
// the bucket's pages; a corrupt list stops the process. Returns the number of
// elements walked by all validations so far.
uint64_t MemoryManager_ValidateBuckets();

// Trace hooks of an allocation trace that is not built in; they do nothing.
const char* MemoryManager_PushTag(const char* tag);
const char* MemoryManager_PopTag(const char* tag);
const char* MemoryManager_TraceEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A marker of ready text (the frame's "SwitchRoom to %s"): the same as
// MemoryManager_TraceEvent with "%s".
void MemoryManager_TraceMarker(const char* text);
uint32_t MemoryManager_NoteBucketPage(uint32_t pageSize, uint32_t elementSize);
void MemoryManager_NoteMainLoop();
void MemoryManager_NoteFrame();
// Sets a once-set flag; the caller then stops the process.
void* MemoryManager_ReportCorruptBlock(void* element, uint32_t pageSize, uint32_t elementSize);
bool MemoryManager_CorruptBlockReported();

// Allocation hooks in the C style, used by C libraries (the JSON library).
extern "C"
{
    void* zk_calloc(size_t count, size_t size);
    void* zk_malloc(size_t size);
    void* zk_realloc(void* p, size_t size);
    char* zk_strdup(const char* text);
    void zk_free(void* p);
}

#define ZK_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define ZK_ALLOC_ZEROED(size) MemoryManager_AllocZeroed((size), __FILE__, __LINE__)
#define ZK_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
#define ZK_FREE(p) MemoryManager_Free(p)
