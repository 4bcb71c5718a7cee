// Blocks of the network's byte arrays, taken uncleared from the engine
// allocator.
#include "Files/Networking/Sockets/NetBlock.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Holds the bytes in a single block that Resize and ShrinkToFit replace as a whole. Both take the
// new block first, copy the held bytes and only then free the old one, so a failed allocation
// changes nothing. A replacement makes pointers from Data() stale.
constexpr int64_t kGrowthFactor = 2;
} // namespace

NetBlock::~NetBlock()
{
    MemoryManager_Free(m_data);
}

bool NetBlock::Resize(int64_t size)
{
    size = std::max<int64_t>(size, 0);
    if (size <= m_allocated)
    {
        // A smaller size keeps the block and its address; only ShrinkToFit returns the memory.
        m_size = size;
        return true;
    }
    // With 100 bytes allocated, a request for 120 takes 200, while one for 500 takes exactly 500.
    const int64_t allocated = std::max(size, m_allocated * kGrowthFactor);
    auto* fresh = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(allocated), __FILE__, __LINE__, false));
    if (fresh == nullptr)
        return false;
    if (m_size > 0)
        std::memcpy(fresh, m_data, static_cast<size_t>(m_size));
    MemoryManager_Free(m_data);
    m_data = fresh;
    m_size = size;
    m_allocated = allocated;
    return true;
}

bool NetBlock::ShrinkToFit()
{
    if (m_size == m_allocated)
        return true;
    uint8_t* fresh = nullptr;
    if (m_size > 0)
    {
        fresh = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(m_size), __FILE__, __LINE__, false));
        if (fresh == nullptr)
            return false;
        std::memcpy(fresh, m_data, static_cast<size_t>(m_size));
    }
    MemoryManager_Free(m_data);
    m_data = fresh;
    m_allocated = m_size;
    return true;
}

uint8_t* NetBlock::Release()
{
    uint8_t* block = m_data;
    m_data = nullptr;
    m_size = 0;
    m_allocated = 0;
    return block;
}
