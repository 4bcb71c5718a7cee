// Socket type classes and the sockets' byte arrays.
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <climits>

// Sorts socket types into groups and keeps the sockets' byte arrays under one size limit. The
// WebSocket types are stream types as well, so code that treats them differently must test for
// them separately. Arrays grow through Reserve, which refuses sizes above NetBytes_Limit.
bool Socket_IsStreamType(int type)
{
    return type == 0 || type == 3 || type == 6 || type == 7;
}

bool Socket_IsDatagramType(int type)
{
    return type == 1 || type == 4 || type == 5;
}

bool Socket_IsWebSocketType(int type)
{
    return type == eSocketType_ws || type == eSocketType_wss;
}

int64_t NetBytes_Limit()
{
    // The sum is made in 64 bits so that a large message limit cannot overflow before the cap.
    const int64_t limit = static_cast<int64_t>(Network_MaxMessage()) + kNetBytesHeadroom;
    return std::min<int64_t>(limit, INT32_MAX);
}

bool NetBytes::Reserve(int64_t size)
{
    if (size < 0 || size > NetBytes_Limit())
        return false;
    return size <= bytes.Size() || bytes.Resize(size);
}

bool NetBytes::ReserveOf(int64_t size, int64_t whole)
{
    const int64_t capacity = bytes.Size();
    // Room for the whole is taken early only once the capacity is a fair share of it, so a large
    // announced size alone takes no memory.
    if (size > capacity && whole >= size && capacity * kNetBytesWholeDivisor >= whole)
        return Reserve(whole);
    return Reserve(size);
}

int64_t NetBytes::GiveBack(int64_t working)
{
    const int64_t capacity = bytes.Size();
    if (capacity <= working || used > working)
        return 0;
    bytes.Resize(used);
    return bytes.ShrinkToFit() ? capacity - used : 0;
}

uint8_t* NetBytes::TakeBlock()
{
    used = 0;
    return bytes.Release();
}

void NetBytes::Free()
{
    MemoryManager_Free(TakeBlock());
}
