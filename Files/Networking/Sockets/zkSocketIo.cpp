// Reading and writing a socket: single receives, what is pending up to the
// update's budget, datagrams and broadcasts (stream sends: zkSocketSend.cpp).
// Sends never raise SIGPIPE: a peer that went only makes the send fail.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace
{
// Extra room ReadPending adds beyond a shortfall, so that bytes arriving while it reads do not
// make the buffer move on every pass.
constexpr int kReadGrowth = 16384;
constexpr int kSendFailed = -2;
constexpr int kSendShort = -3;

// One datagram to `address`: 0, or -2 / -3 for a failed or a short send.
int SendOneDatagram(int handle, const sockaddr_in& address, const void* data, int length)
{
    // A negative length would turn into a huge size_t in the cast below. Null data with length 0
    // passes and sends an empty datagram.
    if (length < 0 || (data == nullptr && length > 0))
        return kSendFailed;
    // Datagrams are not queued: when the OS has no room at once, the send fails and the result is
    // -2.
    const ssize_t sent = sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (sent < 0)
        return kSendFailed;
    return sent < length ? kSendShort : 0;
}
} // namespace

int zkSocket::BytesPending()
{
    int pending = 0;
    // A closed handle and a failed query both read as 0, which ends the loop in ReadPending.
    if (m_osHandle < 0 || ioctl(m_osHandle, FIONREAD, &pending) != 0 || pending < 0)
        return 0;
    return pending;
}

int zkSocket::Recv(void* buffer, int size, int flags)
{
    if (size < 0 || (buffer == nullptr && size > 0))
    {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(recv(m_osHandle, buffer, static_cast<size_t>(size), flags));
}

int zkSocket::RecvFrom(void* buffer, int size, char* senderText, int* senderPort)
{
    if (size < 0 || (buffer == nullptr && size > 0))
    {
        errno = EINVAL;
        return -1;
    }
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const ssize_t received =
        recvfrom(m_osHandle, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    // On a failed receive or a sender that is not IPv4, both outputs keep what the caller put
    // there.
    if (received >= 0 && sender.sin_family == AF_INET)
    {
        if (senderText != nullptr)
            Network_AddressText(sender, senderText);
        if (senderPort != nullptr)
            *senderPort = ntohs(sender.sin_port);
    }
    return static_cast<int>(received);
}

// The buffer grows by the shortfall plus a step, but never past `wanted`.
int zkSocket::ReadPending(int wanted)
{
    if (m_receive.Capacity() == 0)
        return 0;
    // Filling starts at the front and overwrites the last read, so messages still waiting from
    // m_receiveNext on must be cut first.
    int32_t used = 0;
    for (int pending = BytesPending(); pending > 0 && used < wanted; pending = BytesPending())
    {
        const int64_t take = std::min<int64_t>(pending, wanted - used);
        const int64_t room = m_receive.Capacity() - used;
        // With capacity 4096, nothing used, 10000 bytes pending and 65536 wanted, the shortfall is
        // 5904 and the request 4096 + 5904 + 16384 = 26384. With 12000 wanted it is capped at
        // 12000.
        if (room < take)
            m_receive.Reserve(
                std::min<int64_t>(static_cast<int64_t>(m_receive.Capacity()) + (take - room) + kReadGrowth, wanted));
        // Measured against the capacity actually there: if Reserve failed, the read takes what
        // still fits, and the rest stays with the OS.
        const int count = static_cast<int>(std::min<int64_t>(take, m_receive.Capacity() - used));
        if (count <= 0)
            break;
        const int received = Recv(m_receive.Data() + used, count, 0);
        // End of stream and errors both just stop the loop; the bytes read before them are still
        // returned.
        if (received <= 0)
            break;
        used += received;
    }
    m_receive.used = used;
    return used;
}

bool zkSocket::AwaitsLogin() const
{
    return m_pServer != nullptr && (m_state == kSocketStateAwaitingLogin || m_state == kSocketStateAwaitingUpgrade);
}

int64_t zkSocket::KeptBytes() const
{
    const int64_t client = m_pWebSocketClient != nullptr ? m_pWebSocketClient->KeptBytes() : 0;
    // Widening the first term makes the whole sum 64-bit. Bytes in m_receive are not counted.
    return static_cast<int64_t>(m_partialPacket.used) + m_partialFrame.used + m_messageAssembly.used +
           m_upgradeRequest.used + client;
}

int64_t zkSocket::MessageBytesRead() const
{
    const int64_t client = m_pWebSocketClient != nullptr ? m_pWebSocketClient->MessageBytesRead() : 0;
    return m_bytesRead - m_controlBytesRead + client;
}

int zkSocket::ReadBudget() const
{
    if (!AwaitsLogin())
        return kNetworkReadBytesPerUpdate;
    // Kept bytes use up the allowance; once they reach it the budget is 0, never negative, and
    // ReadPending reads nothing.
    return static_cast<int>(std::max<int64_t>(kNetworkPreLoginBytes - KeptBytes(), 0));
}

int zkSocket::SendDatagram(const char* host, int port, const void* data, int length)
{
    sockaddr_in address{};
    if (!Network_ResolveAddress(host, port, &address))
        return Network_LastError();
    return SendOneDatagram(m_osHandle, address, data, length);
}

int zkSocket::Broadcast(int port, const void* data, int length)
{
    // The broadcast socket is made on first use and kept for later calls, apart from m_osHandle.
    if (m_broadcastHandle < 0)
    {
        m_broadcastHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
        if (m_broadcastHandle < 0)
        {
            m_broadcastHandle = kSocketNoHandle;
            return -1;
        }
        const int on = 1;
        // Only logged: the OS refuses broadcasts without this option, so the send below then
        // returns -2.
        if (setsockopt(m_broadcastHandle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
            g_pConsole->Output("Error setting SO_BROADCAST\n");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return SendOneDatagram(m_broadcastHandle, address, data, length);
}
