// Reading a client's bytes: stream sockets cut what they receive into
// messages (WebSocket client messages, WebSocket frames of a server's
// clients, framed packets), datagram sockets take one message per datagram.
// Each message goes to the owning server's client handling or becomes a data
// event of the socket's row. One call reads at most the socket's budget for
// the update (kNetworkReadBytesPerUpdate, kNetworkDatagramsPerUpdate) and
// hands on at most kNetworkMessagesPerUpdate messages; what is left stays
// with the OS, or in the socket when it was read already, for the next
// update. Once the messages are handed on, arrays of unfinished input above
// kNetworkWorkingBytes give their memory back.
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

// One update's handing on of a socket's messages: where they go and how
// many more may go (kNetworkMessagesPerUpdate).
struct Delivery
{
    zkSocket* socket;
    zkServer* server;
    int left;
};

// Hands one message on; false once the server has dropped the client (a
// failed login, say), whose remaining bytes then go nowhere.
bool Deliver(Delivery& delivery, const uint8_t* message, int length, int kind)
{
    --delivery.left;
    if (delivery.server == nullptr)
    {
        delivery.socket->PostDataEvent(length, message, kind);
        return true;
    }
    delivery.server->HandleClientData(delivery.socket, message, length, kind);
    return delivery.server->HasClient(delivery.socket);
}

// Cuts complete packets from the bytes at the cursor and delivers them until
// the bytes end or the update may deliver no more (the cursor then stands at
// the first byte not cut); false when the client was dropped on the way.
bool DeliverPackets(Delivery& delivery, const uint8_t** cursor, const uint8_t* end, int kind)
{
    const uint8_t* message = nullptr;
    int messageLength = 0;
    while (delivery.left > 0 && UnpackVLT(delivery.socket, cursor, &end, &message, &messageLength))
        if (!Deliver(delivery, message, messageLength, kind))
            return false;
    return true;
}

// Arrays of unfinished input above the working size that hold no more give
// their memory back; not while a message waits in one of them, nor the
// message assembly while a message is being assembled or a frame arrives
// (it may have taken room for that frame).
void GiveBackArrays(zkSocket* socket)
{
    int64_t given = socket->m_partialPacket.GiveBack(kNetworkWorkingBytes);
    if (socket->m_messageRest == nullptr)
    {
        given += socket->m_partialFrame.GiveBack(kNetworkWorkingBytes);
        if (!socket->m_messageInPieces && socket->m_partialFrame.used == 0)
            given += socket->m_messageAssembly.GiveBack(kNetworkWorkingBytes);
    }
    Network_LetGo(given);
}

// One WebSocket message carries one packet: what follows that packet in the
// same message is not delivered. Messages past the update's count wait in
// the client for the next update. Once a message has been handed on, the
// client's arrays give back what they hold above the working size.
int ReadWebSocketClient(zkSocket* socket, zkServer* server)
{
    RawWebSocketClient* client = socket->m_pWebSocketClient;
    if (client == nullptr)
        return 0;
    client->m_readBudget = kNetworkReadBytesPerUpdate;
    Delivery delivery{socket, server, kNetworkMessagesPerUpdate};
    int result = 0;
    const uint8_t* data = nullptr;
    int length = 0;
    bool text = false;
    while (delivery.left > 0 && client->ReceiveMessage(&data, &length, &text))
    {
        result = 1;
        const uint8_t* cursor = data;
        const uint8_t* end = data + length;
        const uint8_t* message = nullptr;
        int messageLength = 0;
        if (!UnpackVLT(socket, &cursor, &end, &message, &messageLength))
        {
            --delivery.left;
            g_pConsole->Output("Got a WebSocket message, but UnpackVLT() didn't like it, dropping!\n");
        }
        else if (!Deliver(delivery, message, messageLength, WebSocketKind(text)))
            return result;
    }
    if (result == 1)
        Network_LetGo(client->GiveBack(kNetworkWorkingBytes));
    GiveBackArrays(socket);
    return result;
}

// A server's WebSocket client past its upgrade: frames first, then the
// packets of each message, the rest of a message first; false when the
// client was dropped on the way.
bool DeliverWebSocketFrames(Delivery& delivery, const uint8_t** cursor, const uint8_t* end)
{
    zkSocket* socket = delivery.socket;
    for (;;)
    {
        if (socket->m_messageRest != nullptr)
        {
            if (!DeliverPackets(delivery, &socket->m_messageRest, socket->m_messageEnd, socket->m_messageRestKind))
                return false;
            if (socket->m_messageRest < socket->m_messageEnd)
                return true;
            socket->m_messageRest = nullptr;
            socket->m_messageEnd = nullptr;
        }
        const uint8_t* message = nullptr;
        int messageLength = 0;
        bool text = false;
        if (delivery.left <= 0 || !socket->DecodeWebSocketFrames(cursor, &end, &message, &messageLength, &text))
            return true;
        socket->m_messageRest = message;
        socket->m_messageEnd = message + messageLength;
        socket->m_messageRestKind = WebSocketKind(text);
    }
}

bool IsServerWebSocketClient(const zkSocket* socket)
{
    return socket->m_type == eSocketType_ws && socket->m_pServer != nullptr &&
           socket->m_state != kSocketStateAwaitingUpgrade;
}

// Delivers what the receive buffer still holds from m_receiveNext on, as far
// as the update may, and keeps the place of the rest.
void DeliverReceived(Delivery& delivery)
{
    zkSocket* socket = delivery.socket;
    uint8_t* start = socket->m_receive.Data();
    const uint8_t* cursor = start + socket->m_receiveNext;
    const uint8_t* end = start + socket->m_receive.used;
    const bool kept = IsServerWebSocketClient(socket) ? DeliverWebSocketFrames(delivery, &cursor, end)
                                                      : DeliverPackets(delivery, &cursor, end, kNetMessageKindNone);
    if (!kept)
        return; // the server dropped the client: nothing of it is kept
    socket->m_receiveNext = static_cast<int32_t>(cursor - start);
    GiveBackArrays(socket);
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

bool zkSocket::HasWaitingMessages() const
{
    return m_messageRest != nullptr || m_receiveNext < m_receive.used;
}

int zkSocket::ReadStream(zkServer* server)
{
    if (Socket_IsWebSocketType(m_type) && m_pServer == nullptr)
        return ReadWebSocketClient(this, server);
    Delivery delivery{this, server, kNetworkMessagesPerUpdate};
    if (HasWaitingMessages())
    {
        DeliverReceived(delivery);
        return 1;
    }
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
    m_receiveNext = 0;
    DeliverReceived(delivery);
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
