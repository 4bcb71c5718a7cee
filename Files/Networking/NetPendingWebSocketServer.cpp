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
