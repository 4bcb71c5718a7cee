// Scaffolding: the socket table and the socket's OS operations are not built yet. Every function here
// stops the process; the branch that builds them deletes this file.
#include "Files/Networking/Network.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Networking/WebSocketFrame.h"

#include <cstdlib>

namespace
{
// Gives the linker a definition for the socket type tests, the zkSocket operations and the table,
// limit and hook functions, each body going straight into Pending(). Since Pending() is
// [[noreturn]], the ones with a result type, even a reference, need no return statement. abort()
// raises SIGABRT without unwinding, so callers get no error code and no destructors run. The
// unnamed namespace keeps this Pending() from clashing with its namesakes in the sibling files.
[[noreturn]] void Pending()
{
    std::abort();
}
} // namespace

bool Socket_IsStreamType(int)
{
    Pending();
}
bool Socket_IsDatagramType(int)
{
    Pending();
}
// The connect in ConnectWrap.cpp asks this right after its null-host test: a null host still
// returns -1, while any other host stops here, before a URL is parsed.
bool Socket_IsWebSocketType(int)
{
    Pending();
}
bool NetBytes::Reserve(int64_t)
{
    Pending();
}
zkSocket::zkSocket(int)
{
    Pending();
}
zkSocket::zkSocket(int, int, bool)
{
    Pending();
}
zkSocket::~zkSocket()
{
    Pending();
}
int zkSocket::Open()
{
    Pending();
}
int zkSocket::CreateSocket()
{
    Pending();
}
int zkSocket::Bind(const sockaddr_in&)
{
    Pending();
}
int zkSocket::Listen(int)
{
    Pending();
}
int zkSocket::Accept()
{
    Pending();
}
int zkSocket::Connect(const char*, int)
{
    Pending();
}
int zkSocket::CheckConnected()
{
    Pending();
}
int zkSocket::BytesPending()
{
    Pending();
}
int zkSocket::Recv(void*, int, int)
{
    Pending();
}
int zkSocket::Send(const void*, int)
{
    Pending();
}
int zkSocket::RecvFrom(void*, int, char*, int*)
{
    Pending();
}
int zkSocket::ReadPending(int)
{
    Pending();
}
int zkSocket::SendDatagram(const char*, int, const void*, int)
{
    Pending();
}
int zkSocket::Broadcast(int, const void*, int)
{
    Pending();
}
void zkSocket::ReadPeerAddress()
{
    Pending();
}
int zkSocket::SetTimeouts(int, int)
{
    Pending();
}
int zkSocket::ClearLinger()
{
    Pending();
}
void zkSocket::Close()
{
    Pending();
}
void zkSocket::DestroyWebSocketClient()
{
    Pending();
}
SocketSlot* Network_Slots()
{
    Pending();
}
void Network_Lock()
{
    Pending();
}
void Network_Unlock()
{
    Pending();
}
void Network_InitSockets()
{
    Pending();
}
int Network_AllocRow()
{
    Pending();
}
void FreeSocket(int)
{
    Pending();
}
int Network_FreeSocketObject(zkSocket*)
{
    Pending();
}
void Network_FreeAll()
{
    Pending();
}
void Network_ProcessServers()
{
    Pending();
}
zkSocket* Network_RowSocket(int)
{
    Pending();
}
sockaddr_in* Network_ResolveHost(const char*)
{
    Pending();
}
char* Network_ResolveToText(const char*)
{
    Pending();
}
int Network_LastError()
{
    Pending();
}
bool Network_Tracing()
{
    Pending();
}
int32_t Network_MaxMessage()
{
    Pending();
}
void Network_SetMaxMessage(int32_t)
{
    Pending();
}
// The limit is in milliseconds but both arguments are in microseconds. WaitForServer in
// ConnectWrap.cpp aims one microsecond past it: with the default 50000 ms, at start + 50,000,001,
// the first moment above the time-out.
bool Network_TimedOut(int64_t, int64_t)
{
    Pending();
}
void Network_SetDebuggerHooks(const NetworkDebuggerHooks&)
{
    Pending();
}
const NetworkDebuggerHooks& Network_DebuggerHooks()
{
    Pending();
}
