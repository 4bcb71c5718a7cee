// Helpers of the socket-table tests: a fixture that captures the console and
// empties the table around each test (without running frames), and loopback
// sockets made by hand.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "support/CapturingConsole.h"

class SocketTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        Network_FreeAll();
    }
    void TearDown() override
    {
        Network_FreeAll();
        g_network_connect_timeout = kNetworkDefaultConnectTimeout;
        g_network_async_connect = false;
        Network_SetMaxMessage(kNetworkDefaultMaxMessage);
        g_pConsole = m_savedConsole;
    }
    bool Logged(const std::string& text) const { return m_console.text.find(text) != std::string::npos; }

    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

inline sockaddr_in SocketTest_Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// The local port of an OS socket, or -1.
inline int SocketTest_LocalPort(int handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return ntohs(address.sin_port);
}

// An OS socket of `kind` bound to 127.0.0.1 on a port the OS picks (and
// listening, for streams); closed with the object.
struct LoopbackSocket
{
    explicit LoopbackSocket(int kind = SOCK_STREAM, int backlog = 8)
    {
        handle = socket(AF_INET, kind | SOCK_CLOEXEC, 0);
        const sockaddr_in address = SocketTest_Loopback(0);
        if (handle >= 0 && bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            (kind != SOCK_STREAM || listen(handle, backlog) == 0))
            port = SocketTest_LocalPort(handle);
    }
    ~LoopbackSocket()
    {
        if (handle >= 0)
            close(handle);
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // Accepts one connection, waiting at most `milliseconds`; the handle or -1.
    int AcceptOne(int milliseconds = 5000) const
    {
        pollfd entry{handle, POLLIN, 0};
        if (poll(&entry, 1, milliseconds) <= 0)
            return -1;
        return accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
    }

    int handle = -1;
    int port = -1;
};

// A loopback port nothing listens on (it was bound a moment ago).
inline int SocketTest_ClosedPort()
{
    LoopbackSocket bound(SOCK_STREAM, 0);
    return bound.port;
}

// True when `handle` is readable within `milliseconds`.
inline bool SocketTest_Readable(int handle, int milliseconds = 5000)
{
    pollfd entry{handle, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

inline bool SocketTest_CloseOnExec(int handle)
{
    const int flags = fcntl(handle, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}
