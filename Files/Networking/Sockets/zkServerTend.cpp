// What a server checks on each of its clients once a pass, readable or not:
// the bytes waiting to be sent go out as far as the peer takes them, and a
// client that costs too much is closed as if its peer had gone. A peer that
// lets the send queue overflow does not read; a client that has neither
// logged in nor upgraded within kNetworkPreLoginDeadlineUs of its accept, or
// keeps kNetworkPreLoginBytes before that, holds memory for nothing; so does
// a logged-in client that keeps input unfinished without sending at least
// kNetworkUnfinishedMinBytes of messages (pings do not count) in each
// kNetworkUnfinishedWindowUs. Then
// the server's clients together may keep no more unfinished input than the
// budget (Network_UnfinishedBudget): past it, the client keeping the most
// goes first.
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkServerInternal.h"

#include <cstdio>

namespace
{
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr size_t kReasonSize = 192;

// Before the login: the bytes kept and the deadline from the accept.
bool PreLoginReason(const zkSocket& client, char (&reason)[kReasonSize], NetworkDebuggerEnd* end)
{
    if (client.KeptBytes() >= kNetworkPreLoginBytes)
    {
        std::snprintf(reason, kReasonSize, "it keeps %lld bytes before logging in, the limit is %d",
                      static_cast<long long>(client.KeptBytes()), kNetworkPreLoginBytes);
        *end = NetworkDebuggerEnd::PreLoginBytes;
        return true;
    }
    if (Network_Now() - client.m_acceptTime > kNetworkPreLoginDeadlineUs)
    {
        std::snprintf(reason, kReasonSize, "it did not log in within %lld ms",
                      static_cast<long long>(kNetworkPreLoginDeadlineUs / kMicrosecondsPerMillisecond));
        *end = NetworkDebuggerEnd::PreLoginLate;
        return true;
    }
    return false;
}

// After the login: input kept unfinished must be steady. The window starts
// when something is first kept, starts again each time enough has been read
// within it, and ends when nothing is kept any more.
bool UnsteadyReason(zkSocket& client, char (&reason)[kReasonSize], NetworkDebuggerEnd* end)
{
    const int64_t now = Network_Now();
    if (client.KeptBytes() == 0)
    {
        client.m_unfinished = false;
        return false;
    }
    const int64_t read = client.MessageBytesRead() - client.m_unfinishedFrom;
    if (!client.m_unfinished || read >= kNetworkUnfinishedMinBytes)
    {
        client.m_unfinished = true;
        client.m_unfinishedSince = now;
        client.m_unfinishedFrom = client.MessageBytesRead();
        return false;
    }
    if (now - client.m_unfinishedSince <= kNetworkUnfinishedWindowUs)
        return false;
    std::snprintf(reason, kReasonSize,
                  "it keeps %lld bytes unfinished and sent %lld bytes in %lld ms, at least %lld are needed",
                  static_cast<long long>(client.KeptBytes()), static_cast<long long>(read),
                  static_cast<long long>((now - client.m_unfinishedSince) / kMicrosecondsPerMillisecond),
                  static_cast<long long>(kNetworkUnfinishedMinBytes));
    *end = NetworkDebuggerEnd::Unsteady;
    return true;
}

// Why the client must go; false when it may stay.
bool ReasonToClose(zkSocket& client, char (&reason)[kReasonSize], NetworkDebuggerEnd* end)
{
    if (client.SendOverflowed())
    {
        std::snprintf(reason, kReasonSize, "%s", client.SendOverflowReason().c_str());
        *end = NetworkDebuggerEnd::NotReading;
        return true;
    }
    if (client.AwaitsLogin())
        return PreLoginReason(client, reason, end);
    return UnsteadyReason(client, reason, end);
}

// The client keeping the most unfinished input and what all of them keep.
zkSocket* LargestKeeper(const zkServer& server, int64_t* total)
{
    zkSocket* largest = nullptr;
    *total = 0;
    for (int slot = 1; slot < kServerClientSlots; ++slot)
    {
        zkSocket* client = server.m_clients[slot];
        if (client == nullptr)
            continue;
        *total += client->KeptBytes();
        if (largest == nullptr || client->KeptBytes() > largest->KeptBytes())
            largest = client;
    }
    return largest;
}

// Closes the clients keeping the most, one by one, while all of them keep
// more than the budget.
void KeepWithinBudget(zkServer& server)
{
    char reason[kReasonSize];
    const int64_t budget = Network_UnfinishedBudget();
    for (;;)
    {
        int64_t total = 0;
        zkSocket* largest = LargestKeeper(server, &total);
        if (largest == nullptr || total <= budget)
            return;
        std::snprintf(reason, kReasonSize,
                      "it keeps %lld bytes unfinished, the most of the server's clients, which keep %lld, over "
                      "their budget of %lld",
                      static_cast<long long>(largest->KeptBytes()), static_cast<long long>(total),
                      static_cast<long long>(budget));
        largest->LogClosing(reason);
        Server_Disconnect(server, largest, NetworkDebuggerEnd::OverBudget);
    }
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
        NetworkDebuggerEnd end = NetworkDebuggerEnd::ClosedByPeer;
        if (!ReasonToClose(*client, reason, &end))
            continue;
        client->LogClosing(reason);
        Server_Disconnect(server, client, end);
    }
    KeepWithinBudget(server);
}
