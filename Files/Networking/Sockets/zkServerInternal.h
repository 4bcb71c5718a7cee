// Pieces shared by the files of the server (zkServer*.cpp); nothing outside
// the server uses them.
#pragma once

#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"

#include <array>

using ServerReadySet = std::array<bool, kServerClientSlots>;

// The client-table slot (1 and up) holding the socket; -1 when none does.
int Server_ClientSlot(const zkServer& server, const zkSocket* socket);

// Asks the OS, with a zero wait, which sockets of the scratch table are
// readable (or hung up, or failed: a read then tells what happened). False
// when the query itself failed: the pass is then skipped, so quiet clients
// are not taken for gone.
bool Server_PollReadable(const zkServer& server, ServerReadySet* ready);

// One pass over the table: copies it to the scratch table, asks which
// sockets are readable, and calls `serve` (socket) -> bool for each in slot
// order that is readable or still holds messages it read (the rest of an
// update's count, zkSocket::HasWaitingMessages), skipping a client that left
// during the pass; a false result ends the pass.
template <typename Serve> void Server_ServeReadable(zkServer& server, Serve serve)
{
    server.m_scratch = server.m_clients;
    ServerReadySet ready{};
    if (!Server_PollReadable(server, &ready))
        return;
    for (int slot = 0; slot < kServerClientSlots; ++slot)
    {
        zkSocket* socket = server.m_scratch[slot];
        if (socket == nullptr || server.m_clients[slot] != socket || !(ready[slot] || socket->HasWaitingMessages()))
            continue;
        if (!serve(socket))
            return;
    }
}

// Takes a client out of the table and closes its OS socket (state 3); the
// object and its row stay until Server_FreeClient, because the client may
// still be in the middle of a read. False when the socket is not a client.
bool Server_DropClient(zkServer& server, zkSocket* client);
// Frees a client that is no longer in the table: its row, or the object
// itself for a client without one (the debugger's).
void Server_FreeClient(zkSocket* client);

// The peer has gone (or is let go, and why, for a debugger connection): the
// client leaves the table, its row is freed and, unless it never logged in,
// the disconnect event is posted.
void Server_Disconnect(zkServer& server, zkSocket* client, NetworkDebuggerEnd reason);

// Once a pass, every client, readable or not: its send queue goes out as far
// as the peer takes it, and it is closed (as if its peer had gone, with a
// line naming it and the reason) when its peer let the queue overflow, when
// it has not logged in (or upgraded) within kNetworkPreLoginDeadlineUs of its
// accept or keeps kNetworkPreLoginBytes before that, or when, logged in, it
// keeps input unfinished without kNetworkUnfinishedMinBytes of it coming in
// a kNetworkUnfinishedWindowUs. Then, while the clients keep more unfinished
// input than the server's budget (Network_UnfinishedBudget), the one whose
// input has not come for the longest (whose window started earliest; of
// those that started together, the one keeping the most) is closed. A pass
// reads at most one read's worth of each client before this, so the budget
// is passed by no more than that.
void Server_TendClients(zkServer& server);
