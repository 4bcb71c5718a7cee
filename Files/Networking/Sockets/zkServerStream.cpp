// Serving a stream server: readiness through poll(), accepting, refusing and
// greeting clients, reading them and letting them go; then every client is
// tended (zkServerTend.cpp).
#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkServerInternal.h"

#include <poll.h>

#include <cstring>

namespace
{
constexpr short kReadableEvents = POLLIN | POLLHUP | POLLERR;

int FirstFreeSlot(const zkServer& server)
{
    for (int slot = 1; slot < kServerClientSlots; ++slot)
        if (server.m_clients[slot] == nullptr)
            return slot;
    return -1;
}

// Tells the debugger why its connection goes (nothing for other servers). A
// connection refused at once is not marked yet; its listening socket is.
void ReportEnd(const zkServer& server, zkSocket* client, NetworkDebuggerEnd reason)
{
    const NetworkDebuggerHooks& hooks = Network_DebuggerHooks();
    const bool debugger = client->m_debugger || (server.m_pListen != nullptr && server.m_pListen->m_debugger);
    if (debugger && hooks.ended != nullptr)
        hooks.ended(client, reason);
}

void Refuse(const zkServer& server, zkSocket* client)
{
    client->ReadPeerAddress();
    g_pConsole->Output("Client Refused: %s\n", client->m_peerText);
    ReportEnd(server, client, NetworkDebuggerEnd::ServerFull);
    if (client->Send(kNetworkRefusal, kNetworkRefusalSize) < kNetworkRefusalSize)
        g_pConsole->Output("send error\n");
    client->Close();
    delete client;
}

// A framed server's greeting. A client that did not get the whole
// identification could never log in: it is closed and its row freed now.
void SendIdentification(zkServer& server, zkSocket* client)
{
    client->m_state = kSocketStateAwaitingLogin;
    if (client->Send(kNetworkIdentification, kNetworkIdentificationSize) >= kNetworkIdentificationSize)
        return;
    g_pConsole->Output("send error\n");
    ReportEnd(server, client, NetworkDebuggerEnd::GreetingFailed);
    Server_DropClient(server, client);
    Server_FreeClient(client);
}

void Greet(zkServer& server, zkSocket* client)
{
    if (server.m_type == eSocketType_ws)
        client->m_state = kSocketStateAwaitingUpgrade;
    else if (!server.m_raw)
        SendIdentification(server, client);
    else
    {
        client->m_state = kSocketStateConnected;
        Network_PostConnectEvent(server.m_row, client->m_row, client->m_port, client->m_otherPort, client->m_peerText,
                                 true);
    }
}

// Gives the accepted client its row (none for a debugger client); false when
// the table has no free row outside the reserve the game's own sockets and
// servers keep (kSocketRowsReserved).
bool TakeRow(zkServer& server, zkSocket* client)
{
    if (server.m_pListen->m_debugger)
    {
        client->m_debugger = true;
        client->m_row = kSocketNoRow;
        client->m_pDebuggerBuffer = new Buffer_Standard(server.m_debuggerBufferSize, kBufferGrow, 1);
        return true;
    }
    const int row = Network_AllocClientRow();
    if (row < 0)
        return false;
    SocketSlot& slot = Network_Slots()[row];
    slot.serverClient = true;
    slot.socket = client;
    client->m_row = row;
    return true;
}

void Accept(zkServer& server)
{
    const int handle = server.m_pListen->Accept();
    if (handle < 0)
        return;
    auto* client = new zkSocket(handle, server.m_type, true);
    client->m_pServer = &server;
    const int slot = FirstFreeSlot(server);
    if (server.m_clientCount >= server.m_maxClients || slot < 0 || !TakeRow(server, client))
    {
        Refuse(server, client);
        return;
    }
    ++server.m_clientCount;
    server.m_clients[slot] = client;
    client->m_acceptTime = Network_Now();
    client->ReadPeerAddress();
    g_pConsole->Output("Client(%d) Connected: %s\n", client->m_row, client->m_peerText);
    client->m_port = server.m_pListen->m_port;
    const NetworkDebuggerHooks& hooks = Network_DebuggerHooks();
    if (client->m_debugger && hooks.accepted != nullptr)
        hooks.accepted(client);
    Greet(server, client);
}

} // namespace

// The peer has gone (or is let go). Clients that never logged in (states 0
// and 1) leave without an event.
void Server_Disconnect(zkServer& server, zkSocket* client, NetworkDebuggerEnd reason)
{
    g_pConsole->Output("Client(%d) Disconnected: %s\n", client->m_row, client->m_peerText);
    ReportEnd(server, client, reason);
    const NetworkDebuggerHooks& hooks = Network_DebuggerHooks();
    if (client->m_debugger && hooks.disconnected != nullptr)
        hooks.disconnected(client);
    const int32_t previousState = client->m_state;
    Server_DropClient(server, client);
    const int port = client->m_port;
    const int otherPort = client->m_otherPort;
    char address[kSocketAddressTextSize];
    std::memcpy(address, client->m_peerText, sizeof(address));
    address[kSocketAddressTextSize - 1] = '\0';
    const int row = client->m_row;
    Server_FreeClient(client);
    if (row != kSocketNoRow && previousState != kSocketStateNew && previousState != kSocketStateAwaitingLogin)
        Network_PostConnectEvent(server.m_row, row, port, otherPort, address, false);
}

namespace
{
void Serve(zkServer& server, zkSocket* client)
{
    const int result = client->ReadStream(&server);
    if (!server.HasClient(client))
    {
        Server_FreeClient(client); // dropped while its messages were handled
        return;
    }
    // A peer that announced a message above the limit is let go as if it
    // had left: the rest of its stream cannot be cut any more.
    if (client->m_messageTooLarge)
        Server_Disconnect(server, client, NetworkDebuggerEnd::MessageTooLarge);
    else if (result == 0)
        Server_Disconnect(server, client, NetworkDebuggerEnd::ClosedByPeer);
}
} // namespace

bool Server_PollReadable(const zkServer& server, ServerReadySet* ready)
{
    std::array<pollfd, kServerClientSlots> handles{};
    std::array<int, kServerClientSlots> slots{};
    nfds_t count = 0;
    for (int slot = 0; slot < kServerClientSlots; ++slot)
    {
        const zkSocket* socket = server.m_scratch[slot];
        if (socket == nullptr || socket->m_osHandle < 0)
            continue;
        handles[count] = pollfd{socket->m_osHandle, POLLIN, 0};
        slots[count] = slot;
        ++count;
    }
    ready->fill(false);
    if (count == 0)
        return true;
    if (poll(handles.data(), count, 0) < 0)
        return false;
    for (nfds_t i = 0; i < count; ++i)
        (*ready)[slots[i]] = (handles[i].revents & kReadableEvents) != 0;
    return true;
}

bool Server_DropClient(zkServer& server, zkSocket* client)
{
    if (!server.RemoveClient(client))
        return false;
    client->Close();
    client->m_state = kSocketStateClosed;
    return true;
}

void Server_FreeClient(zkSocket* client)
{
    if (client->m_row == kSocketNoRow)
        delete client;
    else
        Network_FreeSocketObject(client);
}

void zkServer::CloseClient(zkSocket* client)
{
    if (Server_DropClient(*this, client))
        Server_FreeClient(client);
}

void zkServer::ProcessStream()
{
    NetworkLock lock;
    Server_ServeReadable(*this,
                         [this](zkSocket* socket)
                         {
                             if (socket == m_pListen)
                                 Accept(*this);
                             else
                                 Serve(*this, socket);
                             return true;
                         });
    Server_TendClients(*this);
}
