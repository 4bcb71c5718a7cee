// Scaffolding: the per-frame update, connects and the client handshake are not built yet. Every function here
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

void Network_Update()
{
    Pending();
}
int ConnectWrap(zkSocket*, const char*, int, bool)
{
    Pending();
}
int ProcessVLTHandshake(zkSocket*)
{
    Pending();
}
int ProcessVLTHandshakeData2(zkSocket*)
{
    Pending();
}
void zkSocket::Poll()
{
    Pending();
}
int zkSocket::HandshakeStep1()
{
    Pending();
}
int zkSocket::ReadStream(zkServer*)
{
    Pending();
}
void zkSocket::ReadDatagram()
{
    Pending();
}
