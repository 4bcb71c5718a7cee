// Sending without ever waiting. Every socket is non-blocking: on a stream
// socket the bytes the OS does not take at once wait in the socket's send
// queue, in order, and go out as the peer reads (before every later send,
// and once an update: NetworkUpdate.cpp for client sockets, the server's
// pass for its clients). The queue holds at most kNetworkSendQueueLimit
// bytes, or one larger message alone; a send that would pass that fails and
// marks the socket, whose owner then closes the connection. Datagram sockets
// send at once or fail. No send raises SIGPIPE: a peer that went only makes
// the send fail.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace
{
constexpr int kSendFailed = -1;
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
constexpr size_t kReasonSize = 128;

// One send: the bytes the OS took (0 when it takes none for now), or -1 when
// the connection failed.
int64_t SendSome(int handle, const uint8_t* data, int64_t length)
{
    const ssize_t sent = send(handle, data, static_cast<size_t>(length), kSendFlags);
    if (sent >= 0)
        return sent;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : kSendFailed;
}

} // namespace

bool zkSocket::QueueSend(const void* data, int64_t length)
{
    const int64_t waiting = m_sendQueue.Size();
    if (waiting > 0 && waiting + length > kNetworkSendQueueLimit)
    {
        m_sendOverflow = true;
        return false;
    }
    if (!m_sendQueue.Append(data, length))
    {
        m_sendOverflow = true; // no room for it: the connection cannot go on
        return false;
    }
    return true;
}

int zkSocket::FlushSendQueue()
{
    while (!m_sendQueue.Empty())
    {
        const int64_t sent =
            m_osHandle < 0 ? kSendFailed : SendSome(m_osHandle, m_sendQueue.Front(), m_sendQueue.Size());
        if (sent < 0)
        {
            m_sendQueue.Clear(); // they can never go
            return kSendFailed;
        }
        if (sent == 0)
            return 0;
        m_sendQueue.Consume(sent);
    }
    return 0;
}

int zkSocket::Send(const void* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0))
    {
        errno = EINVAL;
        return kSendFailed;
    }
    if (!Socket_IsStreamType(m_type))
        return static_cast<int>(send(m_osHandle, data, static_cast<size_t>(length), kSendFlags));
    if (m_osHandle < 0 || m_sendOverflow || FlushSendQueue() < 0)
        return kSendFailed;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t sent = 0;
    if (m_sendQueue.Empty())
        sent = SendSome(m_osHandle, bytes, length);
    if (sent < 0 || (sent < length && !QueueSend(bytes + sent, length - sent)))
        return kSendFailed;
    return length;
}

bool zkSocket::SendOverflowed() const
{
    return m_sendOverflow || (m_pWebSocketClient != nullptr && m_pWebSocketClient->m_sendOverflow);
}

std::string zkSocket::SendOverflowReason() const
{
    char reason[kReasonSize];
    std::snprintf(reason, sizeof(reason), "the peer does not read: %lld bytes wait to be sent, the limit is %lld",
                  static_cast<long long>(m_sendQueue.Size()), static_cast<long long>(kNetworkSendQueueLimit));
    return reason;
}

void zkSocket::LogClosing(const char* reason) const
{
    g_pConsole->Output("Socket(%d): closing the connection to %s: %s.\n", m_row, m_peerText, reason);
}
