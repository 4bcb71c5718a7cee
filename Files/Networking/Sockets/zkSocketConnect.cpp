// TCP connects: synchronous with a bounded wait, or left to the per-frame
// update when connects are asynchronous. Readiness is asked with poll(), so
// any OS handle works.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Support/Linux/Timing.h"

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

// poll() for writability until `deadline` (Timing_Time); a signal only
// shortens the wait. The poll result, with the events in *events.
int WaitWritable(int handle, int64_t deadline, short* events)
{
    for (;;)
    {
        const int64_t left = deadline - Timing_Time();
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

// Opens the TCP socket when there is none and makes it non-blocking; the
// file-status flags from before, or -1.
int PrepareSocket(int32_t& handle)
{
    if (handle < 0)
        handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0)
    {
        handle = kSocketNoHandle;
        return -1;
    }
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
        return -1;
    return flags;
}
// Waits for the connect of a non-blocking socket for at most the connect
// time-out; 0 with the socket blocking again, or a failure (socket closed).
int FinishConnect(zkSocket& socket, int flags)
{
    const int64_t deadline =
        Timing_Time() + static_cast<int64_t>(g_network_connect_timeout.load()) * kMicrosecondsPerMillisecond;
    short events = 0;
    const int ready = WaitWritable(socket.m_osHandle, deadline, &events);
    int result = kConnectRefused;
    if (ready > 0)
    {
        const int error = PendingError(socket.m_osHandle);
        if (error == 0 && (events & POLLOUT) != 0 && fcntl(socket.m_osHandle, F_SETFL, flags) == 0)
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

    const int flags = PrepareSocket(m_osHandle);
    if (flags < 0 || connect(m_osHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        const int error = errno;
        if (flags < 0 || error != EINPROGRESS)
        {
            g_pConsole->Output("socket error connecting %d\n", error);
            Close();
            return kConnectRefused;
        }
    }
    if (g_network_async_connect.load())
    {
        m_connecting = true;
        m_connectStart = Timing_Time();
        return 0;
    }
    return FinishConnect(*this, flags);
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
