// The socket object: construction, destruction and the options of its OS
// socket. Every OS socket is made close-on-exec and non-blocking.
#include "Files/Networking/Sockets/zkSocket.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/WebSocketClient.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace
{
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kMicrosecondsPerMillisecond = 1000;

// The handle is taken by reference and set to kSocketNoHandle, so a second call does nothing. The
// destructor can therefore run after Close without closing a number the OS may have given to
// another socket.
void ShutAndClose(int32_t& handle)
{
    if (handle < 0)
        return;
    // shutdown acts on the connection itself, so it ends even if another descriptor still refers
    // to it.
    shutdown(handle, SHUT_RDWR);
    close(handle);
    handle = kSocketNoHandle;
}

int SetTimeoutOption(int handle, int option, int milliseconds)
{
    // For both timeout options a zero time means waiting without limit, so a negative value turns
    // the timeout off.
    if (milliseconds < 0)
        milliseconds = 0;
    timeval time{};
    // 2500 ms becomes 2 s and 500000 us; the microsecond part has to stay below one million.
    time.tv_sec = milliseconds / kMillisecondsPerSecond;
    time.tv_usec = (milliseconds % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond;
    return setsockopt(handle, SOL_SOCKET, option, &time, sizeof(time));
}
} // namespace

void Network_AddressText(const sockaddr_in& address, char* text)
{
    const uint32_t host = ntohl(address.sin_addr.s_addr);
    std::snprintf(text, kSocketAddressTextSize, "%d.%d.%d.%d", static_cast<int>((host >> 24) & 0xFF),
                  static_cast<int>((host >> 16) & 0xFF), static_cast<int>((host >> 8) & 0xFF),
                  static_cast<int>(host & 0xFF));
}

zkSocket::zkSocket(int type) : m_type(type) {}

// The new object owns the handle: its destructor closes it.
zkSocket::zkSocket(int osHandle, int type, bool withReceiveBuffer) : m_osHandle(osHandle), m_type(type)
{
    if (withReceiveBuffer)
        m_receive.Reserve(kServerClientReceiveSize);
}

// Closes the handles directly instead of through Close, so bytes still queued are not sent from
// here.
zkSocket::~zkSocket()
{
    DestroyWebSocketClient();
    delete m_pDebuggerBuffer;
    m_pDebuggerBuffer = nullptr;
    ShutAndClose(m_osHandle);
    ShutAndClose(m_broadcastHandle);
    delete m_pURL;
    m_pURL = nullptr;
}

void zkSocket::DestroyWebSocketClient()
{
    delete m_pWebSocketClient;
    m_pWebSocketClient = nullptr;
}

// Returns 0 on success. A handle that is already open is kept and only gets its options again;
// when an option fails, the handle stays open in m_osHandle.
int zkSocket::Open()
{
    const bool stream = m_type == eSocketType_tcp || m_type == eSocketType_ws;
    if (!stream && m_type != eSocketType_udp)
        return -1;
    if (m_osHandle < 0)
    {
        m_osHandle = stream ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)
                            : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (m_osHandle < 0)
        {
            g_pConsole->Output("Error: Can't create socket\n");
            m_osHandle = kSocketNoHandle;
            return -1;
        }
    }
    if (stream)
    {
        const int on = 1;
        int result = setsockopt(m_osHandle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        if (result != 0)
            return result;
        // For a debugger connection, lingering for zero seconds makes close drop unsent data and
        // reset the connection. With it off, close returns at once and the OS goes on sending.
        const linger lingerOption{m_debugger ? 1 : 0, 0};
        result = setsockopt(m_osHandle, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof(lingerOption));
        if (result != 0)
            return result;
    }
    int nonBlocking = 1;
    if (ioctl(m_osHandle, FIONBIO, &nonBlocking) != 0)
        g_pConsole->Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(m_readTimeout, m_writeTimeout);
}

// Unlike Open, sets no options or timeouts, and makes a TCP socket for every type but UDP.
int zkSocket::CreateSocket()
{
    if (m_osHandle >= 0)
        return m_osHandle;
    constexpr int kFlags = SOCK_CLOEXEC | SOCK_NONBLOCK;
    m_osHandle = m_type == eSocketType_udp ? socket(AF_INET, SOCK_DGRAM | kFlags, IPPROTO_UDP)
                                           : socket(AF_INET, SOCK_STREAM | kFlags, IPPROTO_TCP);
    if (m_osHandle < 0)
    {
        g_pConsole->Output("Error: Can't create socket\n");
        m_osHandle = kSocketNoHandle;
    }
    return m_osHandle;
}

int zkSocket::Bind(const sockaddr_in& address)
{
    const int result = bind(m_osHandle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (result != 0)
        g_pConsole->Output("Error: Socket %d Can't bind port %d -- %d\n", m_osHandle,
                           static_cast<int>(ntohs(address.sin_port)), errno);
    return result;
}

int zkSocket::Listen(int backlog)
{
    const int result = listen(m_osHandle, backlog);
    if (result != 0)
        g_pConsole->Output("Error: Can't listen to socket\n");
    return result;
}

// The peer's address lands in the listening socket, not in the accepted one. On a non-blocking
// listener, -1 can also mean that nobody is waiting.
int zkSocket::Accept()
{
    socklen_t length = sizeof(m_peerAddress);
    const int handle =
        accept4(m_osHandle, reinterpret_cast<sockaddr*>(&m_peerAddress), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    m_peerAddressLength = handle < 0 ? 0 : static_cast<int32_t>(length);
    return handle < 0 ? -1 : handle;
}

// On failure the earlier address text and port stay as they were.
void zkSocket::ReadPeerAddress()
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getpeername(m_osHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET)
        return;
    Network_AddressText(address, m_peerText);
    m_otherPort = ntohs(address.sin_port);
}

int zkSocket::SetTimeouts(int readTimeout, int writeTimeout)
{
    // Stored before they are applied, so values given while no socket is open still take effect in
    // Open.
    m_readTimeout = readTimeout;
    m_writeTimeout = writeTimeout;
    const int result = SetTimeoutOption(m_osHandle, SO_RCVTIMEO, readTimeout);
    if (result != 0)
        return result;
    return SetTimeoutOption(m_osHandle, SO_SNDTIMEO, writeTimeout);
}

int zkSocket::ClearLinger()
{
    const linger off{0, 0};
    return setsockopt(m_osHandle, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
}

// What waits to be sent goes out first, as far as the OS takes it at once.
void zkSocket::Close()
{
    // Flushing needs the open handle, so it comes first; what the OS did not take is then
    // discarded.
    if (m_osHandle >= 0)
        FlushSendQueue();
    m_sendQueue.Clear();
    ShutAndClose(m_osHandle);
}
