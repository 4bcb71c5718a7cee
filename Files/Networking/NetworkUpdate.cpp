// The per-frame network update: the heap's free pages handed back when the
// network let go of large blocks (NetworkMemory.cpp), every row of the
// socket table in order,
// client sockets polled, read and their waiting bytes sent (an ended
// WebSocket client's connection then closed, and so is one whose server
// keeps input unfinished without sending enough of it), servers processed,
// then the reliable-UDP pump. Runs on the main thread with "SocketMutex"
// held for the whole pass.
#include "Files/Networking/Network.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

namespace
{
constexpr size_t kUnfinishedReasonSize = 192;

// A socket is read by the update when it has somewhere to put the bytes, its
// server does not read it, and no connect or handshake owns its bytes.
bool UpdateReadsSocket(const SocketSlot& slot, const zkSocket& socket)
{
    return socket.m_receive.Capacity() > 0 && !slot.serverClient && !socket.m_connecting &&
           !socket.m_webSocketPending && !socket.m_handshakeInProgress;
}

// The bytes waiting to be sent go out as far as the peer takes them. A peer
// that let them overflow does not read: the connection is closed (its sends
// fail from now on and nothing more is read).
void SendWaitingBytes(zkSocket* socket)
{
    socket->FlushSendQueue();
    if (!socket->SendOverflowed() || socket->m_osHandle < 0)
        return;
    socket->LogClosing(socket->SendOverflowReason().c_str());
    socket->Close();
}

// A WebSocket client that has ended (its closing handshake is over, the
// server went, or a frame broke the protocol) has its connection closed,
// with a line saying why, once its last words have gone out as far as the
// peer takes them.
void CloseEndedWebSocket(zkSocket* socket)
{
    RawWebSocketClient* client = socket->m_pWebSocketClient;
    if (client == nullptr || socket->m_webSocketPending || socket->m_osHandle < 0 || !client->IsClosed())
        return;
    socket->LogClosing(client->m_stopReason.empty() ? "the WebSocket connection has ended"
                                                    : client->m_stopReason.c_str());
    socket->Close();
}

// A connected client whose server keeps input unfinished without sending
// enough of it (zkSocket::UnfinishedStalled) has its connection closed, as a
// server closes such a client, with a line saying why; what it kept goes.
void CloseStalledClient(zkSocket* socket, int64_t now)
{
    char reason[kUnfinishedReasonSize];
    if (socket->m_osHandle < 0 || !socket->UnfinishedStalled(now, reason, sizeof(reason)))
        return;
    socket->LogClosing(reason);
    socket->Close();
    socket->DropUnfinished();
}

void UpdateSocketRow(SocketSlot& slot, int64_t now)
{
    zkSocket* socket = slot.socket;
    socket->Poll();
    const bool read = UpdateReadsSocket(slot, *socket);
    if (read)
    {
        if (Socket_IsStreamType(socket->m_type))
            socket->ReadStream(nullptr);
        else if (Socket_IsDatagramType(socket->m_type))
            socket->ReadDatagram();
    }
    if (slot.serverClient)
        return;
    SendWaitingBytes(socket);
    CloseEndedWebSocket(socket);
    if (read && Socket_IsStreamType(socket->m_type))
        CloseStalledClient(socket, now);
}
} // namespace

void Network_Update()
{
    NetworkLock lock;
    Network_ReturnPagesLetGo();
    SocketSlot* slots = Network_Slots();
    const int64_t now = Network_Now();
    for (int row = 0; row < kSocketRows; ++row)
    {
        SocketSlot& slot = slots[row];
        if (!slot.inUse)
            continue;
        if (slot.socket != nullptr)
            UpdateSocketRow(slot, now);
        else if (slot.server != nullptr)
            slot.server->Process();
    }
    Rely_Pump();
}
