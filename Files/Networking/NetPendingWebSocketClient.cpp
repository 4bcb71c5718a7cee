// Scaffolding: the WebSocket client are not built yet. Every function here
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
// Stands in for the WebSocket client, its plaintext stream and the two functions that create a TLS
// stream and a socket's client. Both constructors end in abort(), so no object of either class is
// ever completed here.
[[noreturn]] void Pending()
{
    std::abort();
}
} // namespace

// An abort is not an exception, so the WebSocketURLError handler in TakeWebSocketURL cannot turn
// this into a failed connect.
WebSocketURL RawWebSocketClient::ParseURL(const char*, bool)
{
    Pending();
}
RawWebSocketClient::RawWebSocketClient(const WebSocketURL&, Stream*)
{
    Pending();
}
RawWebSocketClient::~RawWebSocketClient()
{
    Pending();
}
int RawWebSocketClient::Step()
{
    Pending();
}
int RawWebSocketClient::WaitForHandshake(int)
{
    Pending();
}
bool RawWebSocketClient::SendMessage(const void*, int, bool)
{
    Pending();
}
bool RawWebSocketClient::ReceiveMessage(const uint8_t**, int*, bool*)
{
    Pending();
}
bool RawWebSocketClient::IsClosed()
{
    Pending();
}
// The initialiser runs before the body, so m_pSocket is null when the abort comes; the socket
// passed in is not kept.
RawWebSocketClientPlaintextStream::RawWebSocketClientPlaintextStream(zkSocket*) : m_pSocket(nullptr)
{
    Pending();
}
int RawWebSocketClientPlaintextStream::Connect()
{
    Pending();
}
int RawWebSocketClientPlaintextStream::Read(void*, int)
{
    Pending();
}
bool RawWebSocketClientPlaintextStream::HasData()
{
    Pending();
}
int RawWebSocketClientPlaintextStream::Write(const void*, int)
{
    Pending();
}
RawWebSocketClient::Stream* Network_CreateSSLStream(zkSocket*, const char*)
{
    Pending();
}
void zkSocket::CreateWebSocketClient()
{
    Pending();
}
