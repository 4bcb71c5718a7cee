/*
 * Hashes, compares, copies and frees the paths that serve as map keys. The hash and the comparison
 * both read the elements in order, so equal paths hash alike, and a copy shares no storage with
 * its source. The comparison and the copy need non-null paths, while the hash and the free accept
 * null.
 */
#include "Files/TimeLine/TrackPathMap.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Each element's rotation is (index + first) & mask.
constexpr uint32_t kPathRotateFirst = 7u;
constexpr uint32_t kPathRotateMask = 31u;
// The left half shifts by this minus the rotation (31 - r, not 32 - r).
constexpr uint32_t kPathLeftShiftBase = 31u;

uint32_t FoldElement(uint64_t element)
{
    return static_cast<uint32_t>(element) ^ static_cast<uint32_t>(element >> 32);
}

} // namespace

uint32_t TrackPathHash(const TrackPath* path)
{
    uint32_t hash = 0;
    if (path == nullptr)
        return hash;
    for (int32_t i = 0; i < path->count; ++i)
    {
        const uint32_t element = FoldElement(path->elements[i]);
        // r stays within 0 to 31, and so does 31 - r, which keeps both shifts defined for 32 bits.
        // At i = 0, r is 7 and element 1 gives 1 << 24; at i = 25, r wraps to 0.
        const uint32_t r = (static_cast<uint32_t>(i) + kPathRotateFirst) & kPathRotateMask;
        hash ^= (element << (kPathLeftShiftBase - r)) | (element >> r);
    }
    return hash;
}

bool TrackPath_Equals(const TrackPath* a, const TrackPath* b)
{
    if (a->count != b->count)
        return false;
    for (int32_t i = 0; i < a->count; ++i)
    {
        if (a->elements[i] != b->elements[i])
            return false;
    }
    return true;
}

TrackPath* TrackPath_Copy(const TrackPath* path)
{
    const int32_t count = path->count > 0 ? path->count : 0;
    const size_t bytes = sizeof(TrackPath) + sizeof(uint64_t) * static_cast<size_t>(count);
    auto* copy = static_cast<TrackPath*>(ZK_ALLOC(bytes));
    if (copy == nullptr)
        return nullptr;
    // The elements start right behind the record in the same block, so a single free releases
    // both.
    auto* elements = reinterpret_cast<uint64_t*>(copy + 1);
    if (count > 0)
        std::memcpy(elements, path->elements, sizeof(uint64_t) * static_cast<size_t>(count));
    copy->count = count;
    copy->elements = elements;
    return copy;
}

void TrackPath_Free(const TrackPath* path)
{
    if (path != nullptr)
        ZK_FREE(const_cast<TrackPath*>(path));
}
