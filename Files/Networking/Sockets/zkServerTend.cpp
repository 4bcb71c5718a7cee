// What a server checks on each of its clients once a pass, readable or not:
// the bytes waiting to be sent go out as far as the peer takes them, and a
// client that costs too much is closed as if its peer had gone. A peer that
// lets the send queue overflow does not read; a client that has neither
// logged in nor upgraded within kNetworkPreLoginDeadlineUs of its accept, or
// keeps kNetworkPreLoginBytes before that, holds memory for nothing.
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkServerInternal.h"

#include <cstdio>

namespace
{
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr size_t kReasonSize = 160;

// Why the client must go; false when it may stay.
bool ReasonToClose(const zkSocket& client, char (&reason)[kReasonSize])
{
    if (client.SendOverflowed())
    {
        std::snprintf(reason, kReasonSize, "%s", client.SendOverflowReason().c_str());
        return true;
    }
    if (!client.AwaitsLogin())
        return false;
    if (client.KeptBytes() >= kNetworkPreLoginBytes)
    {
        std::snprintf(reason, kReasonSize, "it keeps %lld bytes before logging in, the limit is %d",
                      static_cast<long long>(client.KeptBytes()), kNetworkPreLoginBytes);
        return true;
    }
    if (Network_Now() - client.m_acceptTime > kNetworkPreLoginDeadlineUs)
    {
        std::snprintf(reason, kReasonSize, "it did not log in within %lld ms",
                      static_cast<long long>(kNetworkPreLoginDeadlineUs / kMicrosecondsPerMillisecond));
        return true;
    }
    return false;
}
} // namespace

void Server_TendClients(zkServer& server)
{
    char reason[kReasonSize];
    for (int slot = 1; slot < kServerClientSlots; ++slot)
    {
        zkSocket* client = server.m_clients[slot];
        if (client == nullptr)
            continue;
        client->FlushSendQueue();
        if (!ReasonToClose(*client, reason))
            continue;
        client->LogClosing(reason);
        Server_Disconnect(server, client);
    }
}
