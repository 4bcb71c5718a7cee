// Scaffolding: the packet framing and the event posters are not built yet. Every function here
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

void PacketHeader_Write(uint8_t*, uint32_t)
{
    Pending();
}
bool UnpackVLT(zkSocket*, const uint8_t**, const uint8_t**, const uint8_t**, int*)
{
    Pending();
}
void Network_TraceBytes(tagIConsole*, const uint8_t*, int)
{
    Pending();
}
int zkSocket::SendPacket(const void*, int)
{
    Pending();
}
int zkSocket::SendTo(const char*, int, const void*, int, bool)
{
    Pending();
}
void zkSocket::PostDataEvent(int, const uint8_t*, int)
{
    Pending();
}
bool zkSocket::IsFramedStream() const
{
    Pending();
}
void Network_PostConnectEvent(int, int, int, int, const char*, bool)
{
    Pending();
}
void Network_PostConnectResult(int, bool)
{
    Pending();
}
void Network_PostReceivedData(int, int32_t, int, int)
{
    Pending();
}
