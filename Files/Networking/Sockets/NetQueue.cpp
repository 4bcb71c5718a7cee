// The byte queue of the sockets and the WebSocket client.
#include "Files/Networking/Sockets/NetQueue.h"

#include <algorithm>
#include <cstring>

void NetQueue::MakeRoom(int64_t count)
{
    if (Empty())
        m_start = m_end = 0;
    const int64_t capacity = static_cast<int64_t>(m_bytes.size());
    if (capacity - m_end >= count)
        return;
    const int64_t held = Size();
    if (m_start > 0 && m_start >= held)
    {
        std::memmove(m_bytes.data(), m_bytes.data() + m_start, static_cast<size_t>(held));
        m_moved += static_cast<uint64_t>(held);
        m_start = 0;
        m_end = held;
    }
    if (capacity - m_end < count)
        m_bytes.resize(static_cast<size_t>(std::max(m_end + count, 2 * capacity)));
}

void NetQueue::Append(const void* data, int64_t count)
{
    if (count <= 0)
        return;
    std::memcpy(Back(count), data, static_cast<size_t>(count));
    Commit(count);
}

uint8_t* NetQueue::Back(int64_t count)
{
    MakeRoom(std::max<int64_t>(count, 0));
    return m_bytes.data() + m_end;
}

void NetQueue::Commit(int64_t count)
{
    m_end = std::min(m_end + std::max<int64_t>(count, 0), static_cast<int64_t>(m_bytes.size()));
}

void NetQueue::Consume(int64_t count)
{
    m_start = std::min(m_start + std::max<int64_t>(count, 0), m_end);
    if (Empty())
        m_start = m_end = 0;
}

void NetQueue::Clear()
{
    m_start = m_end = 0;
}
