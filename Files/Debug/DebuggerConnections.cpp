// The debugger server's connections before their token, and the log of how
// every connection ended.
//
// The login is public: anyone on this machine can complete it. So until a
// connection has sent the token it is held to little: its packets may be no
// longer than the longest token request (the cutting refuses a longer one
// as soon as its header is in, having read no more than that), and it must
// send the token within kDebuggerTokenDeadlineUs of being accepted (on the
// network's clock), after which it is closed and its slot is free again. Every end, whoever decides
// it, is one log line naming the peer and the reason.
#include "Files/Debug/Debugger.h"

#include "Files/Base/Console.h"
#include "Files/Debug/DebuggerInternal.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// Keyed by the connection: whether it has logged in. The server's table
// bounds its size.
std::unordered_map<const zkSocket*, bool> s_waiting;

const char* EndText(NetworkDebuggerEnd reason, bool authenticated)
{
    switch (reason)
    {
    case NetworkDebuggerEnd::ServerFull:
        return "the server is full";
    case NetworkDebuggerEnd::GreetingFailed:
        return "the greeting could not be sent";
    case NetworkDebuggerEnd::LoginFailed:
        return "login failed";
    case NetworkDebuggerEnd::MessageTooLarge:
        return authenticated ? "oversized packet" : "oversized packet before the token";
    case NetworkDebuggerEnd::ClosedByPeer:
        return "closed by peer";
    case NetworkDebuggerEnd::NotReading:
        return "the peer does not read";
    case NetworkDebuggerEnd::PreLoginBytes:
        return "too many bytes before the login";
    case NetworkDebuggerEnd::PreLoginLate:
        return "no login in time";
    case NetworkDebuggerEnd::Unsteady:
        return "a packet left unfinished";
    case NetworkDebuggerEnd::OverBudget:
        return "too much unfinished input on the server";
    }
    return "unknown";
}

// The runner decided every end but the peer's own.
bool RunnerDecided(NetworkDebuggerEnd reason)
{
    return reason != NetworkDebuggerEnd::ClosedByPeer && reason != NetworkDebuggerEnd::GreetingFailed;
}

bool IsLate(const zkSocket& connection, int64_t now)
{
    return now - connection.m_acceptTime >= kDebuggerTokenDeadlineUs;
}

// The server's clients that still wait for their token and are late.
std::vector<zkSocket*> LateClients(const zkServer& server, std::unordered_set<const zkSocket*>* present)
{
    const int64_t now = Network_Now();
    std::vector<zkSocket*> late;
    for (int slot = 1; slot < kServerClientSlots; ++slot)
    {
        zkSocket* client = server.m_clients[slot];
        if (client == nullptr)
            continue;
        present->insert(client);
        if (s_waiting.count(client) != 0 && IsLate(*client, now))
            late.push_back(client);
    }
    return late;
}
} // namespace

void Debugger_LogConnectionEnd(const zkSocket* connection, bool refused, const char* reason)
{
    g_pConsole->Output("Debugger connection %s: %s (%s:%d)\n", refused ? "refused" : "ended", reason,
                       connection->m_peerText, static_cast<int>(connection->m_otherPort));
}

void DebuggerConnections_Accepted(zkSocket* connection)
{
    connection->m_messageLimit = kDebuggerPreTokenPacketLimit;
    s_waiting[connection] = false;
}

void DebuggerConnections_LoggedIn(zkSocket* connection)
{
    s_waiting[connection] = true;
}

bool DebuggerConnections_IsLoggedIn(const zkSocket* connection)
{
    const auto found = s_waiting.find(connection);
    return found != s_waiting.end() && found->second;
}

void DebuggerConnections_Authenticated(zkSocket* connection)
{
    s_waiting.erase(connection);
    connection->m_messageLimit = 0;
}

void DebuggerConnections_Forget(const zkSocket* connection)
{
    s_waiting.erase(connection);
}

void DebuggerConnections_Clear()
{
    s_waiting.clear();
}

void DebuggerConnections_CloseLate(zkServer& server)
{
    std::unordered_set<const zkSocket*> present;
    for (zkSocket* client : LateClients(server, &present))
    {
        Debugger_LogConnectionEnd(client, true, "no token in time");
        s_waiting.erase(client);
        server.CloseClient(client);
    }
    std::erase_if(s_waiting, [&present](const auto& entry) { return present.count(entry.first) == 0; });
}

void DebuggerConnections_LogServerStop(const zkServer& server)
{
    for (int slot = 1; slot < kServerClientSlots; ++slot)
        if (const zkSocket* client = server.m_clients[slot])
            Debugger_LogConnectionEnd(client, false, "the debugger server stopped");
}

void Debugger_OnAccepted(zkSocket* connection)
{
    DebuggerConnections_Accepted(connection);
}

void Debugger_OnEnded(zkSocket* connection, NetworkDebuggerEnd reason)
{
    const bool authenticated = DebuggerToken_IsAuthenticated(connection);
    Debugger_LogConnectionEnd(connection, RunnerDecided(reason) && !authenticated, EndText(reason, authenticated));
    DebuggerConnections_Forget(connection);
}
