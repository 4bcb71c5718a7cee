// The socket table: 64 rows under "SocketMutex", their allocation and release.
#include "Files/Base/Console.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Platform/Thread.h"

#include <atomic>

namespace
{
// Hands out the rows of the socket table and destroys what they hold when they are released.
// Freeing a server's row also frees the rows of its clients, while freeing a socket's row first
// takes that socket out of the servers' client tables. Some functions here call others that take
// the lock again, so the thread holding the mutex must be able to lock it repeatedly.
SocketSlot g_slots[kSocketRows] = {};
Mutex* g_socketMutex = nullptr;
std::atomic<bool> g_socketsInitialised{false};

bool ValidRow(int row)
{
    return row >= 0 && row < kSocketRows;
}

// Takes `socket` out of the client table of every server in the table.
void LeaveEveryServer(zkSocket* socket)
{
    for (SocketSlot& slot : g_slots)
        if (slot.inUse && slot.server != nullptr && slot.server->HasClient(socket))
            slot.server->RemoveClient(socket);
}

// Releases every row that holds a client of `server`, then the server.
void FreeServerRow(zkServer* server)
{
    for (SocketSlot& slot : g_slots)
    {
        if (!slot.inUse || !slot.serverClient || slot.socket == nullptr || !server->HasClient(slot.socket))
            continue;
        // The client leaves the server's table before it is deleted, because ~zkServer writes to
        // every client it still finds there.
        server->RemoveClient(slot.socket);
        delete slot.socket;
        slot = SocketSlot{};
    }
    delete server;
}

void FreeSocketRow(zkSocket* socket)
{
    // This comes before the delete so that no server's client table keeps a pointer to the freed
    // socket.
    LeaveEveryServer(socket);
    socket->Close();
    socket->m_state = kSocketStateClosed;
    delete socket;
}
} // namespace

SocketSlot* Network_Slots()
{
    return g_slots;
}

void Network_Lock()
{
    Mutex_Lock(Mutex_GetOrCreate(&g_socketMutex, "SocketMutex"));
}

void Network_Unlock()
{
    Mutex_Unlock(Mutex_GetOrCreate(&g_socketMutex, "SocketMutex"));
}

void Network_InitSockets()
{
    // Linux sockets need no start-up; the flag only records the call.
    g_socketsInitialised.store(true);
}

int Network_AllocRow()
{
    NetworkLock lock;
    for (int row = 0; row < kSocketRows; ++row)
    {
        if (g_slots[row].inUse)
            continue;
        // The row counts as taken from here on, although it has no socket or server yet, so the
        // next allocation passes it by.
        g_slots[row] = SocketSlot{true, false, nullptr, nullptr};
        return row;
    }
    return kSocketNoRow;
}

int Network_AllocClientRow()
{
    NetworkLock lock;
    int free = 0;
    for (const SocketSlot& slot : g_slots)
        free += slot.inUse ? 0 : 1;
    // The count and the allocation share one hold of the lock, so no other thread can take a row
    // in between. If the reserve were 4, 5 free rows would yield one and 4 would yield none.
    return free > kSocketRowsReserved ? Network_AllocRow() : kSocketNoRow;
}

void FreeSocket(int row)
{
    if (!ValidRow(row))
    {
        g_pConsole->Output("FreeSocket: Specified socket %d invalid\n", row);
        return;
    }
    NetworkLock lock;
    SocketSlot& slot = g_slots[row];
    if (!slot.inUse)
        return;
    // The row is emptied before its objects are destroyed, so the walks over the table in
    // FreeServerRow and LeaveEveryServer skip it.
    slot.inUse = false;
    slot.serverClient = false;
    zkServer* server = slot.server;
    zkSocket* socket = slot.socket;
    slot.server = nullptr;
    slot.socket = nullptr;
    if (server != nullptr)
        FreeServerRow(server);
    if (socket != nullptr)
        FreeSocketRow(socket);
    Rely_ForgetRow(row);
}

int Network_FreeSocketObject(zkSocket* socket)
{
    NetworkLock lock;
    for (int row = 0; row < kSocketRows; ++row)
    {
        // Without the null check, a null argument would match the first row in use that has no
        // socket, such as one just allocated, and free it.
        if (g_slots[row].inUse && socket != nullptr && g_slots[row].socket == socket)
        {
            FreeSocket(row);
            return row;
        }
    }
    return kSocketNoRow;
}

void Network_FreeAll()
{
    for (int row = 0; row < kSocketRows; ++row)
        FreeSocket(row);
}

void Network_ProcessServers()
{
    NetworkLock lock;
    for (SocketSlot& slot : g_slots)
        if (slot.inUse && slot.server != nullptr)
            slot.server->Process();
}

// The lock is held only during the lookup. A caller that needs the socket to stay alive must hold
// Network_Lock around both the call and the use of the pointer.
zkSocket* Network_RowSocket(int row)
{
    NetworkLock lock;
    if (!ValidRow(row) || !g_slots[row].inUse)
        return nullptr;
    if (g_slots[row].socket != nullptr)
        return g_slots[row].socket;
    // A server's row answers with its listening socket, which is null until Start has made one.
    return g_slots[row].server != nullptr ? g_slots[row].server->m_pListen : nullptr;
}
