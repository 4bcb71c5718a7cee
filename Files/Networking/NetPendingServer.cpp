// Scaffolding: servers are not built yet. Every function here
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

zkServer::zkServer(bool)
{
    Pending();
}
zkServer::~zkServer()
{
    Pending();
}
int zkServer::Start(int, int, int, bool, uint32_t)
{
    Pending();
}
void zkServer::SetRow(int)
{
    Pending();
}
void zkServer::Process()
{
    Pending();
}
void zkServer::ProcessStream()
{
    Pending();
}
void zkServer::ProcessDatagram()
{
    Pending();
}
void zkServer::HandleClientData(zkSocket*, const uint8_t*, int, int)
{
    Pending();
}
bool zkServer::RemoveClient(zkSocket*)
{
    Pending();
}
bool zkServer::HasClient(const zkSocket*) const
{
    Pending();
}
