// Helpers of the client-connection tests: sockets and servers placed in rows
// of the table as the creating built-ins place them, the connect settings
// put back after each test, and a python peer that plays a framed server.
#pragma once

#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The keys of an event map as a set: the map keeps no order of its own.
inline std::set<std::string> NetTest_KeySet(const std::vector<std::string>& keys)
{
    return std::set<std::string>(keys.begin(), keys.end());
}

// A client socket of the type in the lowest free row, with a receive buffer
// of `receiveSize` bytes (0: none); null when no row is free.
inline zkSocket* NetTest_AddSocket(int type, int receiveSize = kSocketReceiveSize)
{
    NetworkLock lock;
    const int row = Network_AllocRow();
    if (row < 0)
        return nullptr;
    auto* socket = new zkSocket(type);
    if (receiveSize > 0)
        socket->m_receive.Reserve(receiveSize);
    socket->m_row = row;
    Network_Slots()[row].socket = socket;
    return socket;
}

// A socket around an OS handle the test made (one end of a socketpair, say),
// in the lowest free row, with the 4 KB receive buffer unless told otherwise.
inline zkSocket* NetTest_AddSocketAround(int osHandle, int type, bool withReceiveBuffer = true)
{
    NetworkLock lock;
    const int row = Network_AllocRow();
    if (row < 0)
        return nullptr;
    auto* socket = new zkSocket(osHandle, type, withReceiveBuffer);
    socket->m_row = row;
    Network_Slots()[row].socket = socket;
    return socket;
}

// A started server of the type in the lowest free row; -1 when it did not start.
inline int NetTest_AddServer(int type, int port, int maxClients, bool raw)
{
    NetworkLock lock;
    const int row = Network_AllocRow();
    if (row < 0)
        return -1;
    auto* server = new zkServer(raw);
    if (server->Start(type, port, maxClients, false) != 0)
    {
        delete server;
        FreeSocket(row);
        return -1;
    }
    server->SetRow(row);
    Network_Slots()[row].server = server;
    return row;
}

// Puts the connect time-out and the non-blocking switch back when it goes.
class ConnectSettingsScope
{
  public:
    ConnectSettingsScope(bool async, int32_t timeoutMs)
        : m_async(g_network_async_connect.load()), m_timeout(g_network_connect_timeout.load())
    {
        g_network_async_connect = async;
        g_network_connect_timeout = timeoutMs;
    }
    ~ConnectSettingsScope()
    {
        g_network_async_connect = m_async;
        g_network_connect_timeout = m_timeout;
    }
    ConnectSettingsScope(const ConnectSettingsScope&) = delete;
    ConnectSettingsScope& operator=(const ConnectSettingsScope&) = delete;

  private:
    bool m_async;
    int32_t m_timeout;
};

// A framed server played by python: it accepts one connection per behaviour
// given on its command line, in order, and prints "accepted <port>" for each:
//   ok        identification, reads the login ("login <hex>"), answers, then
//             sends a framed packet "hey" and waits for the client to close
//   slow      as ok, but answers only once the file named by the second
//             argument exists
//   silent    sends nothing and waits for the client to close
//   mute      identification, reads the login, then sends nothing more
//   bye       sends the refusal "VL:BYE" and waits
//   badident  sends an 18-byte identification with one wrong character
//   short     sends the first bytes of the identification and closes
//   badanswer identification, reads the login, answers with wrong words
//   raw       sends "hello raw" unframed and waits
inline const char* NetTest_FramedServerPeer()
{
    return R"PY(
import os, socket, struct, sys, time
behaviours = sys.argv[1].split(',')
trigger = sys.argv[2] if len(sys.argv) > 2 else ''
IDENT = b'VL:Kestio-Connect\0'
ANSWER = struct.pack('<III', 0x5A4B4C32, 0xC3D2E1F0, 12)
srv = socket.socket()
srv.bind(('127.0.0.1', 0))
srv.listen(8)
srv.settimeout(20)
print('ready', srv.getsockname()[1])

def read_exact(c, n):
    data = b''
    while len(data) < n:
        piece = c.recv(n - len(data))
        if not piece:
            break
        data += piece
    return data

def wait_close(c):
    try:
        while c.recv(4096):
            pass
    except OSError:
        pass
    c.close()

def login(c):
    c.sendall(IDENT)
    data = read_exact(c, 16)
    print('login', data.hex())

for b in behaviours:
    c, addr = srv.accept()
    c.settimeout(20)
    print('accepted', addr[1])
    if b in ('ok', 'slow'):
        login(c)
        if b == 'slow':
            deadline = time.time() + 20
            while not os.path.exists(trigger) and time.time() < deadline:
                time.sleep(0.005)
        c.sendall(ANSWER)
        c.sendall(struct.pack('<III', 0xDEADC0DE, 12, 3) + b'hey')
    elif b == 'mute':
        login(c)
    elif b == 'bye':
        c.sendall(b'VL:BYE')
    elif b == 'badident':
        c.sendall(b'VL:Kestio-Connecx\0')
    elif b == 'short':
        c.sendall(b'VL:Kes')
        c.close()
        continue
    elif b == 'badanswer':
        login(c)
        c.sendall(struct.pack('<III', 7, 8, 12))
    elif b == 'raw':
        c.sendall(b'hello raw')
    wait_close(c)
print('done')
)PY";
}
