// The byte queue of the sockets and the WebSocket client.
#include "Files/Networking/Sockets/NetQueue.h"

#include <algorithm>
#include <cstring>

// Keeps the held bytes between the offsets m_start and m_end of a block whose size is the
// capacity. A writer gets room from Back, fills it and then calls Commit; a reader looks at Front
// and then calls Consume. MakeRoom may slide the bytes or change the block, so earlier pointers
// from Front or Back must not be used after another Back or Append.
bool NetQueue::MakeRoom(int64_t count)
{
    if (Empty())
        m_start = m_end = 0;
    const int64_t capacity = m_bytes.Size();
    if (capacity - m_end >= count)
        return true;
    const int64_t held = Size();
    // With capacity 100, m_start 60 and m_end 90, a request for 20 moves 30 bytes and leaves 70
    // free. With m_start 20 nothing moves and the capacity becomes 200.
    if (m_start > 0 && m_start >= held)
    {
        std::memmove(m_bytes.Data(), m_bytes.Data() + m_start, static_cast<size_t>(held));
        m_moved += static_cast<uint64_t>(held);
        m_start = 0;
        m_end = held;
    }
    return capacity - m_end >= count || m_bytes.Resize(std::max(m_end + count, 2 * capacity));
}

bool NetQueue::Append(const void* data, int64_t count)
{
    if (count <= 0)
        return true;
    uint8_t* room = Back(count);
    if (room == nullptr)
        return false;
    std::memcpy(room, data, static_cast<size_t>(count));
    Commit(count);
    return true;
}

uint8_t* NetQueue::Back(int64_t count)
{
    if (!MakeRoom(std::max<int64_t>(count, 0)))
        return nullptr;
    return m_bytes.Data() + m_end;
}

void NetQueue::Commit(int64_t count)
{
    m_end = std::min(m_end + std::max<int64_t>(count, 0), m_bytes.Size());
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

int64_t NetQueue::GiveBack(int64_t working)
{
    const int64_t capacity = m_bytes.Size();
    const int64_t held = Size();
    if (capacity <= working || held > working)
        return 0;
    // The bytes must reach the front before the resize, which cuts off everything beyond
    // `working`.
    if (m_start > 0)
        std::memmove(m_bytes.Data(), m_bytes.Data() + m_start, static_cast<size_t>(held));
    m_start = 0;
    m_end = held;
    m_bytes.Resize(working);
    return m_bytes.ShrinkToFit() ? capacity - working : 0;
}
