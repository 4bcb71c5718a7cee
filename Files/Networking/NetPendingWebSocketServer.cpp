// Scaffolding: WebSocket frames and the server side of WebSocket are not built yet. Every function here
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
[[noreturn]] void Pending()
{
    std::abort();
}
} // namespace

bool Network_WriteWebSocketFrame(uint8_t*, int*, const void*, int, bool, bool)
{
    Pending();
}
bool WebSocket_WriteFrame(uint8_t*, int*, int, const void*, int, bool)
{
    Pending();
}
int WebSocket_ReadFrameHeader(const uint8_t*, int64_t, WebSocketFrameHeader*)
{
    Pending();
}
void WebSocket_Unmask(uint8_t*, uint64_t, const uint8_t[4])
{
    Pending();
}
void WebSocket_AcceptKey(const char*, int, char*)
{
    Pending();
}
void WebSocket_RandomBytes(uint8_t*, int)
{
    Pending();
}
int zkSocket::SendWebSocketMessage(const void*, int, bool, bool)
{
    Pending();
}
bool zkSocket::DecodeWebSocketFrames(const uint8_t**, const uint8_t**, const uint8_t**, int*, bool*)
{
    Pending();
}
void zkServer::HandleWebSocketUpgrade(zkSocket*, const uint8_t*, int)
{
    Pending();
}
