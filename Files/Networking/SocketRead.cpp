// Reading a client's bytes: stream sockets cut what they receive into
// messages (WebSocket client messages, WebSocket frames of a server's
// clients, framed packets), datagram sockets take one message per datagram.
// Each message goes to the owning server's client handling or becomes a data
// event of the socket's row. One call reads at most the socket's budget for
// the update (kNetworkReadBytesPerUpdate, kNetworkDatagramsPerUpdate); what
// is left stays with the OS for the next update.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

#include <poll.h>

#include <algorithm>

namespace
{
constexpr int32_t kDatagramGrowth = 32 * 1024;

int WebSocketKind(bool text)
{
    return text ? kNetMessageKindText : kNetMessageKindBinary;
}

// Hands one message on; false once the server has dropped the client (a
// failed login, say), whose remaining bytes then go nowhere.
bool Deliver(zkSocket* socket, zkServer* server, const uint8_t* message, int length, int kind)
{
    if (server == nullptr)
    {
        socket->PostDataEvent(length, message, kind);
        return true;
    }
    server->HandleClientData(socket, message, length, kind);
    return server->HasClient(socket);
}

// Cuts every complete packet from the bytes and delivers it; false when the
// client was dropped on the way.
bool DeliverPackets(zkSocket* socket, zkServer* server, const uint8_t* data, int length, int kind)
{
    const uint8_t* cursor = data;
    const uint8_t* end = data + length;
    const uint8_t* message = nullptr;
    int messageLength = 0;
    while (UnpackVLT(socket, &cursor, &end, &message, &messageLength))
        if (!Deliver(socket, server, message, messageLength, kind))
            return false;
    return true;
}

// One WebSocket message carries one packet: what follows that packet in the
// same message is not delivered.
int ReadWebSocketClient(zkSocket* socket, zkServer* server)
{
    RawWebSocketClient* client = socket->m_pWebSocketClient;
    if (client == nullptr)
        return 0;
    client->m_readBudget = kNetworkReadBytesPerUpdate;
    int result = 0;
    const uint8_t* data = nullptr;
    int length = 0;
    bool text = false;
    while (client->ReceiveMessage(&data, &length, &text))
    {
        result = 1;
        const uint8_t* cursor = data;
        const uint8_t* end = data + length;
        const uint8_t* message = nullptr;
        int messageLength = 0;
        if (!UnpackVLT(socket, &cursor, &end, &message, &messageLength))
            g_pConsole->Output("Got a WebSocket message, but UnpackVLT() didn't like it, dropping!\n");
        else if (!Deliver(socket, server, message, messageLength, WebSocketKind(text)))
            break;
    }
    return result;
}

// A server's WebSocket client past its upgrade: frames first, then packets.
void DeliverWebSocketFrames(zkSocket* socket, zkServer* server, const uint8_t* data, int length)
{
    const uint8_t* cursor = data;
    const uint8_t* end = data + length;
    const uint8_t* message = nullptr;
    int messageLength = 0;
    bool text = false;
    while (socket->DecodeWebSocketFrames(&cursor, &end, &message, &messageLength, &text))
        if (!DeliverPackets(socket, server, message, messageLength, WebSocketKind(text)))
            return;
}

bool IsServerWebSocketClient(const zkSocket* socket)
{
    return socket->m_type == eSocketType_ws && socket->m_pServer != nullptr &&
           socket->m_state != kSocketStateAwaitingUpgrade;
}

// True when a datagram waits, an empty one included (whose pending count is 0).
bool DatagramWaiting(const zkSocket* socket)
{
    pollfd entry{socket->m_osHandle, POLLIN, 0};
    return socket->m_osHandle >= 0 && ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// The receive buffer grows in 32 KB steps until the datagram fits (or the
// largest message is reached: the datagram is then cut to the buffer).
void MakeRoomForDatagram(zkSocket* socket, int pending)
{
    while (pending > socket->m_receive.Capacity() &&
           socket->m_receive.Reserve(static_cast<int64_t>(socket->m_receive.Capacity()) + kDatagramGrowth))
    {
    }
}

void PostDatagram(zkSocket* socket, const uint8_t* data, int length)
{
    if (!socket->m_reliableUdp)
    {
        socket->PostDataEvent(length, data, kNetMessageKindNone);
        return;
    }
    int payloadLength = 0;
    const uint8_t* payload =
        Rely_ReceivePacket(socket->m_row, data, length, socket->m_peerText, socket->m_port, &payloadLength);
    if (payload != nullptr)
        socket->PostDataEvent(payloadLength, payload, kNetMessageKindNone);
}

// A connection with a message limit of its own takes at most that many
// bytes a read, in one receive into its buffer grown to no more than that:
// what it holds never depends on how much the peer has sent.
int ReadLimited(zkSocket* socket, int pending)
{
    const int wanted = std::min(pending, static_cast<int>(socket->m_messageLimit));
    if (!socket->m_receive.Reserve(std::max(socket->m_receive.Capacity(), wanted)))
        return 0;
    const int received = socket->Recv(socket->m_receive.Data(), wanted, 0);
    socket->m_receive.used = std::max(received, 0);
    return received;
}
} // namespace

int zkSocket::ReadStream(zkServer* server)
{
    if (Socket_IsWebSocketType(m_type) && m_pServer == nullptr)
        return ReadWebSocketClient(this, server);
    const int pending = BytesPending();
    if (pending <= 0)
        return 0;
    const int budget = ReadBudget();
    if (budget <= 0)
        return 1; // its server closes it (zkServerTend.cpp)
    const int wanted = std::min(pending, budget);
    const int length = m_messageLimit > 0 ? ReadLimited(this, wanted) : ReadPending(wanted);
    if (length <= 0)
        return 0;
    m_bytesRead += length;
    if (IsServerWebSocketClient(this))
        DeliverWebSocketFrames(this, server, m_receive.Data(), length);
    else
        DeliverPackets(this, server, m_receive.Data(), length, kNetMessageKindNone);
    return 1;
}

void zkSocket::ReadDatagram()
{
    int64_t bytes = 0;
    for (int count = 0; count < kNetworkDatagramsPerUpdate && bytes < kNetworkReadBytesPerUpdate; ++count)
    {
        const int pending = BytesPending();
        if (pending <= 0 && !DatagramWaiting(this))
            return;
        MakeRoomForDatagram(this, pending);
        const int length = RecvFrom(m_receive.Data(), m_receive.Capacity(), m_peerText, &m_port);
        if (length <= 0)
            return;
        bytes += length;
        PostDatagram(this, m_receive.Data(), length);
    }
}
