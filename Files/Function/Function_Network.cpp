// The network built-ins that make sockets and servers and start connects,
// and the family's registration.
#include "Files/Function/Function_Network.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <netinet/in.h>

#include <cstdio>

namespace
{
constexpr const char* kBluetoothText = "Error: Bluetooth not yet implemented";
constexpr const char* kWssServerText = "Error: WSS not yet implemented";
// The two creating paths word the full table differently.
constexpr const char* kNoSocketRowText = "Cannot allocate any more sockets";
constexpr const char* kNoServerRowText = "Cannot allocate anymore sockets";
constexpr const char* kTooManyClientsFormat =
    "Maximum number of clients for server must be less than %d on this platform";
constexpr const char* kTooFewClientsText = "Maximum number of clients for server cannot be less than 1";
constexpr const char* kIllegalSocketText = "Illegal socket index";
constexpr const char* kIllegalArgCountText = "Illegal argument count";
constexpr int kClientLimitTextSize = 256;
constexpr int32_t kServerMinClients = 1;
constexpr int kConnectArgCount = 3;
constexpr int32_t kHighestPort = 65535;
// The stream type without a protocol of its own is never bound.
constexpr int32_t kSocketTypeUnbound = 3;

constexpr int kArgType = 0;
constexpr int kArgPort = 1;
constexpr int kArgMaxClients = 2;
constexpr int kArgSocket = 0;
constexpr int kArgHost = 1;
constexpr int kArgConnectPort = 2;

void SetReal(RValue& result, double x)
{
    NetworkBuiltin_SetReal(result, x);
}

// A row taken by a creation that did not finish goes back to the table.
void ReleaseRow(int row)
{
    SocketSlot& slot = Network_Slots()[row];
    slot = SocketSlot{false, false, nullptr, nullptr};
}

// Makes a socket of `type` in a new row, with a 64 KB receive buffer. With
// `ext` (network_create_socket_ext) every type opens its OS socket and
// all but type 3 are bound to any local address at `bindPort`; otherwise only
// the datagram types open theirs. The row, or -1 (the row freed again).
int CreateSocketRow(int32_t type, bool ext, int32_t bindPort)
{
    Network_InitSockets();
    if (type == eSocketType_bluetooth)
    {
        RaiseRuntimeError("%s", kBluetoothText);
        return kSocketNoRow;
    }
    const int row = Network_AllocRow();
    if (row < 0)
    {
        RaiseRuntimeError("%s", kNoSocketRowText);
        return kSocketNoRow;
    }
    zkSocket* socket = new zkSocket(type);
    socket->m_row = row;
    socket->m_receive.Reserve(kSocketReceiveSize);
    Network_Slots()[row].socket = socket;
    if ((ext || Socket_IsDatagramType(type)) && socket->CreateSocket() < 0)
    {
        FreeSocket(row);
        return kSocketNoRow;
    }
    if (!ext || type == kSocketTypeUnbound)
        return row;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(bindPort));
    if (bindPort < 0 || bindPort > kHighestPort || socket->Bind(address) < 0)
    {
        FreeSocket(row);
        return kSocketNoRow;
    }
    return row;
}

// Checks the maximum and the type of a new server; false after raising.
bool ServerArgsAccepted(int32_t type, int32_t maxClients)
{
    if (maxClients > kServerMaxClients)
    {
        char text[kClientLimitTextSize];
        snprintf(text, sizeof(text), kTooManyClientsFormat, kServerMaxClients);
        RaiseRuntimeError("%s", text);
        return false;
    }
    if (maxClients < kServerMinClients)
    {
        RaiseRuntimeError("%s", kTooFewClientsText);
        return false;
    }
    if (type == eSocketType_bluetooth || type == eSocketType_wss)
    {
        RaiseRuntimeError("%s", type == eSocketType_bluetooth ? kBluetoothText : kWssServerText);
        return false;
    }
    return true;
}

// A server (raw: no identification and no login) in a new row, listening on
// any local address; the row, or -1 with the row free again.
int CreateServerRow(const RValue* args, bool raw)
{
    Network_InitSockets();
    const int32_t type = ZkGI32(args, kArgType);
    const int32_t port = ZkGI32(args, kArgPort);
    const int32_t maxClients = ZkGI32(args, kArgMaxClients);
    if (!ServerArgsAccepted(type, maxClients))
        return kSocketNoRow;
    const int row = Network_AllocRow();
    if (row < 0)
    {
        RaiseRuntimeError("%s", kNoServerRowText);
        return kSocketNoRow;
    }
    zkServer* server = new zkServer(raw);
    Network_Slots()[row].server = server;
    if (server->Start(type, port, maxClients, false) < 0)
    {
        delete server;
        ReleaseRow(row);
        return kSocketNoRow;
    }
    server->SetRow(row);
    return row;
}

// The socket of the connect built-ins' first argument; raises "Illegal
// socket index" and answers null unless it names a row holding a socket.
zkSocket* ConnectSocketArg(const RValue* args)
{
    const int32_t row = ZkGI32(args, kArgSocket);
    SocketSlot* slots = Network_Slots();
    if (row < 0 || row >= kSocketRows || !slots[row].inUse || slots[row].socket == nullptr)
    {
        RaiseRuntimeError("%s", kIllegalSocketText);
        return nullptr;
    }
    return slots[row].socket;
}

bool ConnectArgCountAccepted(int argc)
{
    if (argc == kConnectArgCount)
        return true;
    RaiseRuntimeError("%s", kIllegalArgCountText);
    return false;
}

// Sets g_network_async_connect for a scope and restores it after.
class AsyncConnectForced
{
  public:
    AsyncConnectForced() : m_saved(g_network_async_connect.exchange(true)) {}
    ~AsyncConnectForced() { g_network_async_connect.store(m_saved); }
    AsyncConnectForced(const AsyncConnectForced&) = delete;
    AsyncConnectForced& operator=(const AsyncConnectForced&) = delete;

  private:
    bool m_saved;
};

// Connects with g_network_async_connect on for the call's length; the row
// when the connect started, else -1. Completion comes as a type 4 event.
double ConnectAsync(int argc, RValue* args, bool framed)
{
    if (!ConnectArgCountAccepted(argc))
        return kNetworkFailed;
    const BuiltinArgs<kConnectArgCount> a(argc, args);
    Network_InitSockets();
    zkSocket* socket = ConnectSocketArg(a);
    if (socket == nullptr)
        return kNetworkFailed;
    const char* host = ZkGS(a, kArgHost);
    const int32_t port = ZkGI32(a, kArgConnectPort);
    const AsyncConnectForced forced;
    const int started = ConnectWrap(socket, host, port, framed);
    return started >= 0 ? socket->m_row : kNetworkFailed;
}
} // namespace

void NetworkBuiltin_SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

zkSocket* NetworkBuiltin_RowSocket(int32_t row)
{
    if (row < 0 || row >= kSocketRows)
        return nullptr;
    return Network_RowSocket(row);
}

void F_NetworkCreateSocket(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    const BuiltinArgs<1> a(argc, args);
    SetReal(result, CreateSocketRow(ZkGI32(a, kArgType), false, 0));
}

void F_NetworkCreateSocketExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    const BuiltinArgs<2> a(argc, args);
    SetReal(result, CreateSocketRow(ZkGI32(a, kArgType), true, ZkGI32(a, kArgPort)));
}

void F_NetworkCreateServer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    const BuiltinArgs<3> a(argc, args);
    SetReal(result, CreateServerRow(a, false));
}

void F_NetworkCreateServerRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    const BuiltinArgs<3> a(argc, args);
    SetReal(result, CreateServerRow(a, true));
}

void F_NetworkConnect(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, 0.0);
    if (!ConnectArgCountAccepted(argc))
        return;
    const BuiltinArgs<kConnectArgCount> a(argc, args);
    Network_InitSockets();
    zkSocket* socket = ConnectSocketArg(a);
    if (socket == nullptr)
        return;
    SetReal(result, ConnectWrap(socket, ZkGS(a, kArgHost), ZkGI32(a, kArgConnectPort), true));
}

void F_NetworkConnectRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, 0.0);
    const BuiltinArgs<kConnectArgCount> a(argc, args);
    Network_InitSockets();
    zkSocket* socket = ConnectSocketArg(a);
    if (socket == nullptr)
        return;
    const char* host = ZkGS(a, kArgHost);
    const int32_t port = ZkGI32(a, kArgConnectPort);
    // Other types connect without any handshake; WebSocket types still need
    // their upgrade, which ConnectWrap starts.
    const int done =
        Socket_IsWebSocketType(socket->m_type) ? ConnectWrap(socket, host, port, false) : socket->Connect(host, port);
    SetReal(result, done);
}

void F_NetworkConnectAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    SetReal(result, ConnectAsync(argc, args, true));
}

void F_NetworkConnectRawAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    SetReal(result, ConnectAsync(argc, args, false));
}

namespace
{
// Registration order is the table order; the order gives the ids.
// network_send_raw reads a fourth argument (its options) when one is passed,
// and network_send_broadcast always reads four.
constexpr BuiltinRow kNetworkBuiltins[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_connect_async", F_NetworkConnectAsync, 3},
    {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 3},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};
} // namespace

void Network_RegisterBuiltins()
{
    {
        // Every row starts free; a row still taken (a second registration)
        // has its objects destroyed rather than forgotten.
        NetworkLock lock;
        Network_FreeAll();
    }
    Builtin_RegisterRows(kNetworkBuiltins);
}

void Network_Shutdown()
{
    NetworkLock lock;
    Network_FreeAll();
    Rely_FreeAll();
}
