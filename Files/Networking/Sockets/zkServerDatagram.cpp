// Serving a datagram server: every datagram of its socket is one whole
// message, and its sender becomes the socket's peer.
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkServerInternal.h"

#include <poll.h>

namespace
{
// Grows the receive buffer in steps until a datagram of `pending` bytes
// fits; a datagram beyond the largest buffer allowed is read cut to it.
void MakeRoomFor(NetBytes& receive, int pending)
{
    while (pending > receive.Capacity())
        if (!receive.Reserve(static_cast<int64_t>(receive.Capacity()) + kServerDatagramGrowth))
            return;
}

// True when a datagram waits. An empty datagram has a pending count of 0 but
// must still be taken, or it would hold back every datagram behind it.
bool DatagramWaiting(const zkSocket* socket)
{
    pollfd entry{socket->m_osHandle, POLLIN, 0};
    return socket->m_osHandle >= 0 && poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// Reads the pending datagrams of the socket, at most an update's budget of
// them (the rest wait for the next pass); false when a failed login ends the
// whole pass.
bool ReadDatagrams(zkServer& server, zkSocket* socket)
{
    int64_t bytes = 0;
    for (int count = 0; count < kNetworkDatagramsPerUpdate && bytes < kNetworkReadBytesPerUpdate; ++count)
    {
        const int pending = socket->BytesPending();
        if (pending <= 0 && !DatagramWaiting(socket))
            return true;
        MakeRoomFor(server.m_receive, pending);
        int senderPort = 0;
        const int received =
            socket->RecvFrom(server.m_receive.Data(), server.m_receive.Capacity(), socket->m_peerText, &senderPort);
        if (received <= 0)
            return true;
        bytes += received;
        socket->m_port = senderPort;
        socket->m_otherPort = senderPort;
        const bool awaitingLogin = socket->m_state == kSocketStateAwaitingLogin;
        server.HandleClientData(socket, server.m_receive.Data(), received, kNetMessageKindNone);
        if (awaitingLogin && socket->m_state != kSocketStateConnected)
            return false;
    }
    return true;
}
} // namespace

void zkServer::ProcessDatagram()
{
    NetworkLock lock;
    Server_ServeReadable(*this, [this](zkSocket* socket) { return ReadDatagrams(*this, socket); });
}
