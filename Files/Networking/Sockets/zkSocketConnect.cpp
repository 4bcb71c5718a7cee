// TCP connects: synchronous with a bounded wait in poll(), or left to the
// per-frame update when connects are asynchronous. Either way the socket
// stays non-blocking once connected (its sends queue instead of waiting).
// Readiness is asked with poll(), so any OS handle works.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace
{
constexpr int kConnectRefused = -1;
constexpr int kConnectTimedOut = -5;
constexpr int kConnectWaitFailed = -6;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;

// The socket's pending error; a failed query counts as an error.
int PendingError(int handle)
{
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno != 0 ? errno : EBADF;
    return error;
}

// poll() for writability until `deadline` (Network_Now); a signal only
// shortens the wait. The poll result, with the events in *events.
int WaitWritable(int handle, int64_t deadline, short* events)
{
    for (;;)
    {
        const int64_t left = deadline - Network_Now();
        const int milliseconds =
            left <= 0 ? 0 : static_cast<int>((left + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond);
        pollfd entry{handle, POLLOUT, 0};
        const int result = poll(&entry, 1, milliseconds);
        if (result < 0 && errno == EINTR && left > 0)
            continue;
        *events = entry.revents;
        return result;
    }
}

// Opens the TCP socket when there is none (a new connection sends nothing
// left from an old one) and makes it non-blocking; false when it cannot.
bool PrepareSocket(zkSocket& socket)
{
    if (socket.m_osHandle < 0)
    {
        socket.m_osHandle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        socket.m_sendQueue.Clear();
        socket.m_sendOverflow = false;
    }
    if (socket.m_osHandle < 0)
    {
        socket.m_osHandle = kSocketNoHandle;
        return false;
    }
    const int flags = fcntl(socket.m_osHandle, F_GETFL, 0);
    return flags >= 0 && fcntl(socket.m_osHandle, F_SETFL, flags | O_NONBLOCK) == 0;
}
// Waits for the connect of a non-blocking socket for at most the connect
// time-out; 0 when connected, or a failure (socket closed).
int FinishConnect(zkSocket& socket)
{
    const int64_t deadline =
        Network_Now() + static_cast<int64_t>(g_network_connect_timeout.load()) * kMicrosecondsPerMillisecond;
    short events = 0;
    const int ready = WaitWritable(socket.m_osHandle, deadline, &events);
    int result = kConnectRefused;
    if (ready > 0)
    {
        const int error = PendingError(socket.m_osHandle);
        if (error == 0 && (events & POLLOUT) != 0)
            return 0;
        g_pConsole->Output("Socket error connecting %d\n", error);
    }
    else if (ready == 0)
    {
        g_pConsole->Output("Socket timeout connecting\n");
        result = kConnectTimedOut;
    }
    else
    {
        g_pConsole->Output("Socket error selecting %d\n", errno);
        result = kConnectWaitFailed;
    }
    socket.Close();
    return result;
}
} // namespace

int zkSocket::Connect(const char* host, int port)
{
    m_port = port;
    sockaddr_in address{};
    if (!Network_ResolveAddress(host, port, &address))
        return Network_LastError();
    Network_AddressText(address, m_peerText);

    const bool prepared = PrepareSocket(*this);
    if (!prepared || connect(m_osHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        const int error = errno;
        if (!prepared || error != EINPROGRESS)
        {
            g_pConsole->Output("socket error connecting %d\n", error);
            Close();
            return kConnectRefused;
        }
    }
    if (g_network_async_connect.load())
    {
        m_connecting = true;
        m_connectStart = Network_Now();
        return 0;
    }
    return FinishConnect(*this);
}

int zkSocket::CheckConnected()
{
    if (m_osHandle < 0)
        return -1;
    pollfd entry{m_osHandle, POLLOUT, 0};
    if (poll(&entry, 1, 0) <= 0)
        return 0;
    if (PendingError(m_osHandle) != 0)
        return -1;
    return (entry.revents & POLLOUT) != 0 ? 1 : -1;
}
