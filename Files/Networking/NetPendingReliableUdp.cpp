// Scaffolding: reliable UDP are not built yet. Every function here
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

int Rely_SendReliable(int, const char*, int, const uint8_t*, int)
{
    Pending();
}
int Rely_SendAcks(int, const char*, int, int32_t)
{
    Pending();
}
int Rely_SendRaw(int, const char*, int, int32_t, int)
{
    Pending();
}
const uint8_t* Rely_ReceivePacket(int, const uint8_t*, int, const char*, int, int*)
{
    Pending();
}
bool Rely_RecordReceived(int, const char*, int, uint32_t)
{
    Pending();
}
// Called every frame and at shutdown: nothing to do while the layer is not built.
void Rely_Pump() {}
void Rely_FreeAll() {}
void Rely_SetOption(const char*, const char*)
{
    Pending();
}
