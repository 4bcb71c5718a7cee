// A server's life: construction, starting to listen, its row and its client
// table. Accepting and serving clients live in zkServerStream.cpp, datagrams
// in zkServerDatagram.cpp, the clients' messages in zkServerClients.cpp.
#include "Files/Networking/Sockets/zkServer.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Sockets/zkServerInternal.h"

#include <arpa/inet.h>

zkServer::zkServer(bool raw) : m_raw(raw)
{
    Network_InitSockets();
    m_receive.Reserve(kServerReceiveSize);
}

// Clients with a row belong to their row and have left the table before the
// server goes (FreeSocket frees them first). Clients without one (the
// debugger's) belong to the server alone.
zkServer::~zkServer()
{
    for (int slot = 1; slot < kServerClientSlots; ++slot)
    {
        zkSocket* client = m_clients[slot];
        if (client == nullptr)
            continue;
        m_clients[slot] = nullptr;
        client->m_pServer = nullptr;
        if (client->m_row == kSocketNoRow)
            delete client;
    }
    delete m_pListen;
    m_pListen = nullptr;
}

namespace
{
constexpr int kHighestPort = 65535;

bool ServerTypeAccepted(int type)
{
    return Socket_IsStreamType(type) || Socket_IsDatagramType(type);
}

void DropListeningSocket(zkServer& server)
{
    if (server.m_clients[0] == server.m_pListen)
        server.m_clients[0] = nullptr;
    delete server.m_pListen;
    server.m_pListen = nullptr;
}

// Binds the new listening socket to the address (host byte order) and port;
// on failure the socket goes and the (negative) result is returned.
int BindListeningSocket(zkServer& server, int port, uint32_t bindAddress)
{
    int bound = -1;
    if (port >= 0 && port <= kHighestPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(bindAddress);
        address.sin_port = htons(static_cast<uint16_t>(port));
        bound = server.m_pListen->Bind(address);
        if (bound == 0)
            return 0;
    }
    g_pConsole->Output("cannot bind port %d\n", port);
    DropListeningSocket(server);
    return bound < 0 ? bound : -1;
}
} // namespace

int zkServer::Start(int type, int port, int maxClients, bool debugger, uint32_t bindAddress)
{
    m_type = type;
    m_maxClients = maxClients;
    if (!ServerTypeAccepted(type))
        return -1;
    DropListeningSocket(*this);
    m_pListen = new zkSocket(type);
    m_pListen->m_debugger = debugger;
    m_pListen->m_row = m_row;
    m_pListen->Open();
    if (m_pListen->m_osHandle < 0)
    {
        g_pConsole->Output("Error: Can't open main server socket\n");
        DropListeningSocket(*this);
        return -1;
    }
    const int bound = BindListeningSocket(*this, port, bindAddress);
    if (bound != 0)
        return bound;
    if (Socket_IsStreamType(type))
    {
        const int listening = m_pListen->Listen(kServerListenBacklog);
        if (listening != 0)
        {
            g_pConsole->Output("cannot listen on selected port\n");
            DropListeningSocket(*this);
            return listening;
        }
    }
    else
    {
        m_pListen->m_pDebuggerBuffer = new Buffer_Standard(m_debuggerBufferSize, kBufferGrow, 1);
    }
    m_pListen->m_port = port;
    m_clients.fill(nullptr);
    m_scratch.fill(nullptr);
    m_clientCount = 0;
    m_clients[0] = m_pListen;
    return 0;
}

void zkServer::SetRow(int row)
{
    m_row = row;
    if (m_pListen != nullptr)
        m_pListen->m_row = row;
}

void zkServer::Process()
{
    if (m_pListen == nullptr)
        return;
    if (Socket_IsStreamType(m_type))
        ProcessStream();
    else if (Socket_IsDatagramType(m_type))
        ProcessDatagram();
}

int Server_ClientSlot(const zkServer& server, const zkSocket* socket)
{
    if (socket == nullptr)
        return -1;
    for (int slot = 1; slot < kServerClientSlots; ++slot)
        if (server.m_clients[slot] == socket)
            return slot;
    return -1;
}

bool zkServer::RemoveClient(zkSocket* socket)
{
    const int slot = Server_ClientSlot(*this, socket);
    if (slot < 0)
        return false;
    m_clients[slot] = nullptr;
    --m_clientCount;
    return true;
}

bool zkServer::HasClient(const zkSocket* socket) const
{
    return Server_ClientSlot(*this, socket) >= 0;
}
