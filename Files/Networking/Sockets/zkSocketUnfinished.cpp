// Input a connection keeps unfinished (a packet, a WebSocket frame, a
// message in pieces, a packet kept for the next WebSocket message) must keep
// coming: the same rule for a server's logged-in clients (zkServerTend.cpp)
// and for the engine's own client sockets (NetworkUpdate.cpp).
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <cstdio>

namespace
{
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
} // namespace

bool zkSocket::UnfinishedStalled(int64_t now, char* reason, size_t size)
{
    const int64_t kept = KeptBytes();
    if (kept == 0)
    {
        m_unfinished = false;
        return false;
    }
    const int64_t read = MessageBytesRead() - m_unfinishedFrom;
    if (!m_unfinished || read >= kNetworkUnfinishedMinBytes)
    {
        m_unfinished = true;
        m_unfinishedSince = now;
        m_unfinishedFrom = MessageBytesRead();
        return false;
    }
    if (now - m_unfinishedSince <= kNetworkUnfinishedWindowUs)
        return false;
    std::snprintf(reason, size,
                  "it keeps %lld bytes unfinished and sent %lld bytes in %lld ms, at least %lld are needed",
                  static_cast<long long>(kept), static_cast<long long>(read),
                  static_cast<long long>((now - m_unfinishedSince) / kMicrosecondsPerMillisecond),
                  static_cast<long long>(kNetworkUnfinishedMinBytes));
    return true;
}

void zkSocket::DropUnfinished()
{
    m_partialPacket.Free();
    m_partialFrame.Free();
    m_messageAssembly.Free();
    m_messageInPieces = false;
    DestroyWebSocketClient();
    m_unfinished = false;
}
