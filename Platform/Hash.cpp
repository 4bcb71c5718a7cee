#include "Platform/Hash.h"

namespace
{
// 0x61C8864F is the two's complement of 0x9E3779B1, so 1 - key * 0x61C8864F
// is key * 0x9E3779B1 + 1: a bijection on 32-bit keys.
constexpr uint32_t kIntHashMultiplier = 0x61C8864Fu;
// Object pointers are at least 64-byte aligned in practice: the low six bits
// carry no information.
constexpr int kPointerHashShift = 6;
constexpr uint32_t kPointerHashMultiplier = 7u;

// Smallest power of two not below int(count * factor), at least `minimum`.
int32_t ShrunkCapacity(int32_t count, int32_t minimum)
{
    const auto wanted = static_cast<int32_t>(static_cast<float>(count) * kHashMapShrinkFactor);
    const int32_t size = Hash_CapacityFor(wanted);
    return size < minimum ? minimum : size;
}
} // namespace

uint32_t Hash_Int(int32_t key)
{
    return 1u - static_cast<uint32_t>(key) * kIntHashMultiplier;
}

uint32_t Hash_Pointer(const void* p)
{
    // The low 32 bits as a signed value, shifted arithmetically.
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    const auto shifted = static_cast<uint32_t>(low >> kPointerHashShift);
    return shifted * kPointerHashMultiplier + 1u;
}

bool Hash_IntKeyEquals(int32_t a, int32_t b)
{
    return a == b;
}

bool Hash_PointerKeyEquals(const void* a, const void* b)
{
    return a == b;
}

int32_t Hash_Stored(uint32_t hash)
{
    const auto stored = static_cast<int32_t>(hash & kHashStoredMask);
    return stored == 0 ? kHashZeroSubstitute : stored;
}

int32_t Hash_GrowThreshold(int32_t capacity)
{
    return static_cast<int32_t>(static_cast<float>(capacity) * kHashMapLoadLimit);
}

int32_t Hash_CapacityFor(int32_t requested)
{
    if (requested >= kHashMapMaxCapacity)
        return kHashMapMaxCapacity;
    int32_t size = 1;
    while (size < requested)
        size <<= 1;
    return size;
}

int32_t Hash_PermanentRootShrinkCapacity(int32_t count, int32_t capacity)
{
    if (static_cast<int64_t>(count) * kHashMapPermanentSparseRatio >= capacity)
        return 0;
    const int32_t size = ShrunkCapacity(count, kHashMapPermanentRootCapacity);
    return size <= capacity ? size : 0;
}

int32_t Hash_GenerationRootShrinkCapacity(int32_t count, int32_t capacity)
{
    if (capacity <= kHashMapGenerationRootCapacity ||
        capacity <= static_cast<int64_t>(count) * kHashMapGenerationSparseRatio)
        return 0;
    return ShrunkCapacity(count, kHashMapGenerationRootCapacity);
}
