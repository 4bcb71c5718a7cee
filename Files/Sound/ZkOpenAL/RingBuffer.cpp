/*
 * Moves bytes through a circular buffer, where Write and Read each size their copy from the
 * indices, split it at the buffer's end and then advance their own index. The two share the
 * storage and both indices under one mutex.
 */
#include "Files/Sound/ZkOpenAL/RingBuffer.h"

#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* kRingMutexName = "ZkRingBufferMutex";
// A capacity of zero would make the index arithmetic divide by zero; a ring of one byte holds
// nothing.
constexpr uint32_t kMinimumCapacity = 1;
} // namespace

RingBuffer::RingBuffer(uint32_t capacity)
    : m_mutex(Mutex_Construct(new Mutex, kRingMutexName)), m_capacity(std::max(capacity, kMinimumCapacity))
{
    m_data = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(m_capacity));
}

RingBuffer::~RingBuffer()
{
    ZK_FREE(m_data);
    delete Mutex_Destroy(m_mutex);
}

uint32_t RingBuffer::ReadAvailable() const
{
    MutexLock lock(m_mutex);
    return (m_writeIndex + m_capacity - m_readIndex) % m_capacity;
}

uint32_t RingBuffer::WriteAvailable() const
{
    MutexLock lock(m_mutex);
    // Capacity 8, read index 6, write index 2: (8 + 6 - 2 - 1) % 8 = 3 free, with 4 waiting.
    return (m_capacity + m_readIndex - m_writeIndex - 1) % m_capacity;
}

uint32_t RingBuffer::ReadIndex() const
{
    MutexLock lock(m_mutex);
    return m_readIndex;
}

uint32_t RingBuffer::WriteIndex() const
{
    MutexLock lock(m_mutex);
    return m_writeIndex;
}

uint32_t RingBuffer::Write(const void* data, uint32_t length)
{
    // The lock is released between this count and the copy; with a single writer, the reader can
    // meanwhile only add free space.
    const uint32_t free = WriteAvailable();
    MutexLock lock(m_mutex);
    const uint32_t n = std::min(length, free);
    if (n == 0)
        return 0;
    const auto* source = static_cast<const uint8_t*>(data);
    // Capacity 8, write index 6, n = 4: two bytes go to the end, two to the start, and the index
    // becomes 2.
    const uint32_t first = std::min(n, m_capacity - m_writeIndex);
    std::memcpy(m_data + m_writeIndex, source, first);
    std::memcpy(m_data, source + first, n - first);
    m_writeIndex = (m_writeIndex + n) % m_capacity;
    return n;
}

uint32_t RingBuffer::Read(void* destination, uint32_t length)
{
    const uint32_t waiting = ReadAvailable();
    MutexLock lock(m_mutex);
    const uint32_t n = std::min(waiting, length);
    if (n == 0)
        return 0;
    auto* target = static_cast<uint8_t*>(destination);
    const uint32_t first = std::min(n, m_capacity - m_readIndex);
    std::memcpy(target, m_data + m_readIndex, first);
    std::memcpy(target + first, m_data, n - first);
    m_readIndex = (m_readIndex + n) % m_capacity;
    return n;
}
