// A server: one listening socket and a table of up to 1024 client sockets.
//
// Once a frame (and while a synchronous connect waits) the server accepts new
// clients, refuses those beyond its limit, greets each client of a framed
// server with the identification text, checks the login, and turns each
// complete message of a client into a data event, a debugger packet or a
// WebSocket upgrade. Readiness is asked with poll(), so any OS handle works.
#pragma once

#include "Files/Networking/Sockets/zkSocket.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>

constexpr int kServerClientSlots = 1024; // the listening socket takes slot 0
constexpr int32_t kServerMaxClients = 1014;
constexpr int32_t kServerReceiveSize = 64 * 1024;
constexpr int32_t kServerDatagramGrowth = 32 * 1024;
constexpr int kServerListenBacklog = 5;

class zkServer
{
  public:
    explicit zkServer(bool raw);
    // Destroys the listening socket and frees the tables and the receive
    // buffer; the clients are freed through their rows (FreeSocket).
    ~zkServer();

    zkServer(const zkServer&) = delete;
    zkServer& operator=(const zkServer&) = delete;

    // 0, or negative. `bindAddress` is in host byte order: scripts' servers
    // bind any address; the debugger binds the loopback address only.
    int Start(int type, int port, int maxClients, bool debugger, uint32_t bindAddress = INADDR_ANY);
    void SetRow(int row);
    void Process();
    void ProcessStream();
    void ProcessDatagram();
    void HandleClientData(zkSocket* client, const uint8_t* message, int length, int kind);
    bool RemoveClient(zkSocket* socket);
    // Takes a client out of the table, closes and frees it (with its row,
    // when it has one); nothing for a socket that is not a client. Not
    // while that client is being read.
    void CloseClient(zkSocket* client);
    bool HasClient(const zkSocket* socket) const;
    void HandleWebSocketUpgrade(zkSocket* client, const uint8_t* request, int length);

    // Fields, in the order of the record.
    zkSocket* m_pListen = nullptr; // owned
    std::array<zkSocket*, kServerClientSlots> m_clients{};
    std::array<zkSocket*, kServerClientSlots> m_scratch{};
    NetBytes m_receive;
    int32_t m_debuggerBufferSize = kSocketDebuggerBufferSize;
    int32_t m_row = kSocketNoRow;
    bool m_raw = false;
    int32_t m_type = 0;
    int32_t m_maxClients = kServerMaxClients;
    int32_t m_clientCount = 0;
};

// interface settled
