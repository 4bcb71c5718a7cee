// What a server checks on each of its clients once a pass, readable or not:
// the bytes waiting to be sent go out as far as the peer takes them, and a
// client that costs too much is closed as if its peer had gone. A peer that
// lets the send queue overflow does not read; a client that has neither
// logged in nor upgraded within kNetworkPreLoginDeadlineUs of its accept, or
// keeps kNetworkPreLoginBytes before that, holds memory for nothing; so does
// a logged-in client that keeps input unfinished without sending at least
// kNetworkUnfinishedMinBytes of messages (pings do not count) in each
// kNetworkUnfinishedWindowUs. Then the server's clients together may keep no
// more unfinished input than the budget (Network_UnfinishedBudget): past it,
// the client whose unfinished input has not come for the longest goes first,
// so a peer sending at full speed outlasts every slower one.
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkServerInternal.h"

#include <cstdio>

namespace
{
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr size_t kReasonSize = 192;

// Before the login: the bytes kept and the deadline from the accept.
bool PreLoginReason(const zkSocket& client, int64_t now, char (&reason)[kReasonSize], NetworkDebuggerEnd* end)
{
    if (client.KeptBytes() >= kNetworkPreLoginBytes)
    {
        std::snprintf(reason, kReasonSize, "it keeps %lld bytes before logging in, the limit is %d",
                      static_cast<long long>(client.KeptBytes()), kNetworkPreLoginBytes);
        *end = NetworkDebuggerEnd::PreLoginBytes;
        return true;
    }
    if (now - client.m_acceptTime > kNetworkPreLoginDeadlineUs)
    {
        std::snprintf(reason, kReasonSize, "it did not log in within %lld ms",
                      static_cast<long long>(kNetworkPreLoginDeadlineUs / kMicrosecondsPerMillisecond));
        *end = NetworkDebuggerEnd::PreLoginLate;
        return true;
    }
    return false;
}

// After the login: input kept unfinished must be steady
// (zkSocket::UnfinishedStalled).
bool UnsteadyReason(zkSocket& client, int64_t now, char (&reason)[kReasonSize], NetworkDebuggerEnd* end)
{
    if (!client.UnfinishedStalled(now, reason, kReasonSize))
        return false;
    *end = NetworkDebuggerEnd::Unsteady;
    return true;
}

// Why the client must go; false when it may stay.
bool ReasonToClose(zkSocket& client, int64_t now, char (&reason)[kReasonSize], NetworkDebuggerEnd* end)
{
    if (client.SendOverflowed())
    {
        std::snprintf(reason, kReasonSize, "%s", client.SendOverflowReason().c_str());
        *end = NetworkDebuggerEnd::NotReading;
        return true;
    }
    if (client.AwaitsLogin())
        return PreLoginReason(client, now, reason, end);
    return UnsteadyReason(client, now, reason, end);
}

// Where a client keeping unfinished input stands when the budget is passed:
// its window (since when, and the bytes of messages read in it) or, before
// its login, the time since its accept; and what it keeps.
struct Standing
{
    int64_t since;
    int64_t sent;
    int64_t kept;
};

Standing StandingOf(const zkSocket& client)
{
    if (!client.m_unfinished)
        return {client.m_acceptTime, client.MessageBytesRead(), client.KeptBytes()};
    return {client.m_unfinishedSince, client.MessageBytesRead() - client.m_unfinishedFrom, client.KeptBytes()};
}

// The client whose unfinished input has not come for the longest goes
// first: its window started earliest (a window starts again each time
// enough of the input has come, so a peer sending at full speed has one
// that started in this pass). Of those whose windows started together, the
// one keeping the most.
bool GoesFirst(const Standing& a, const Standing& b)
{
    return a.since != b.since ? a.since < b.since : a.kept > b.kept;
}

// The client to close first past the budget (null when none keeps
// anything) and what all of them keep.
zkSocket* SlowestKeeper(const zkServer& server, int64_t* total, Standing* standing)
{
    zkSocket* slowest = nullptr;
    *total = 0;
    for (int slot = 1; slot < kServerClientSlots; ++slot)
    {
        zkSocket* client = server.m_clients[slot];
        if (client == nullptr || client->KeptBytes() == 0)
            continue;
        *total += client->KeptBytes();
        const Standing each = StandingOf(*client);
        if (slowest == nullptr || GoesFirst(each, *standing))
        {
            slowest = client;
            *standing = each;
        }
    }
    return slowest;
}

// Closes the clients whose unfinished input comes slowest, one by one,
// while all of them keep more than the budget.
void KeepWithinBudget(zkServer& server, int64_t now)
{
    char reason[kReasonSize];
    const int64_t budget = Network_UnfinishedBudget();
    for (;;)
    {
        int64_t total = 0;
        Standing standing{};
        zkSocket* slowest = SlowestKeeper(server, &total, &standing);
        if (slowest == nullptr || total <= budget)
            return;
        std::snprintf(reason, kReasonSize,
                      "it keeps %lld bytes unfinished and sent %lld bytes in %lld ms, the slowest of the server's "
                      "clients, which keep %lld, over their budget of %lld",
                      static_cast<long long>(standing.kept), static_cast<long long>(standing.sent),
                      static_cast<long long>((now - standing.since) / kMicrosecondsPerMillisecond),
                      static_cast<long long>(total), static_cast<long long>(budget));
        slowest->LogClosing(reason);
        Server_Disconnect(server, slowest, NetworkDebuggerEnd::OverBudget);
    }
}
} // namespace

void Server_TendClients(zkServer& server)
{
    char reason[kReasonSize];
    const int64_t now = Network_Now();
    for (int slot = 1; slot < kServerClientSlots; ++slot)
    {
        zkSocket* client = server.m_clients[slot];
        if (client == nullptr)
            continue;
        client->FlushSendQueue();
        NetworkDebuggerEnd end = NetworkDebuggerEnd::ClosedByPeer;
        if (!ReasonToClose(*client, now, reason, &end))
            continue;
        client->LogClosing(reason);
        Server_Disconnect(server, client, end);
    }
    KeepWithinBudget(server, now);
}
