// The common connect of the connecting built-ins. A non-blocking connect
// returns once the connect is under way and leaves the rest to the per-frame
// update; a synchronous one runs every stage here, serving the servers of
// this process meanwhile so that one of them can answer its own client.
// Between its steps it waits in poll() (Network_WaitReadable), never spins.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int kConnectFailed = -1;
constexpr uint16_t kWebSocketPlainPort = 80;
constexpr uint16_t kWebSocketSecurePort = 443;
constexpr int kHighestPort = 65535;
constexpr int64_t kWebSocketWaitStepUs = 50000;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr int kNoHandle = -1;

// Parses the URL into the socket's URL; false (logged) when it does not parse.
bool TakeWebSocketURL(zkSocket* socket, const char* text, int port)
{
    WebSocketURL url;
    try
    {
        url = RawWebSocketClient::ParseURL(text, socket->m_type == eSocketType_wss);
    }
    catch (const WebSocketURLError&)
    {
        g_pConsole->Output("Unable to parse WebSocket URL '%s'\n", text);
        return false;
    }
    if (socket->m_type == eSocketType_wss && url.secure == 0)
    {
        g_pConsole->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
        url.secure = 1;
        if (url.port == kWebSocketPlainPort)
            url.port = kWebSocketSecurePort;
    }
    if (port != 0)
        url.port = static_cast<uint16_t>(port);
    delete socket->m_pURL;
    socket->m_pURL = new WebSocketURL(url);
    return true;
}

void FailSynchronous(zkSocket* socket)
{
    WebSocketClient_LogRefusal(socket);
    socket->DestroyWebSocketClient();
    socket->m_webSocketPending = false;
    socket->Close();
}

// Steps the WebSocket client, 50 ms apart, until it opens, fails or the
// connect time-out passes (logged as the non-blocking connect logs it).
bool WaitForWebSocket(zkSocket* socket, const char* host)
{
    socket->CreateWebSocketClient();
    if (socket->m_pWebSocketClient == nullptr)
        return false;
    g_pConsole->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->m_row, host);
    while (!Network_TimedOut(socket->m_connectStart, Network_Now()))
    {
        const int step = socket->m_pWebSocketClient->Step();
        if (step != kWebSocketStepUnderWay)
            return step == kWebSocketStepOpen;
        Network_WaitReadable(kNoHandle, kWebSocketWaitStepUs);
        Network_ProcessServers();
    }
    g_pConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", socket->m_row,
                       static_cast<long long>(socket->m_connectStart), static_cast<long long>(Network_Now()));
    return false;
}

// Waits for the server's bytes until the step would time out, but at most
// kNetworkSyncServeIntervalUs; true when the socket woke the wait.
bool WaitForServer(zkSocket* socket, bool watchSocket)
{
    const int64_t timeout = static_cast<int64_t>(g_network_connect_timeout.load()) * kMicrosecondsPerMillisecond;
    const int64_t left = socket->m_handshakeStepStart + timeout + 1 - Network_Now();
    const int64_t wait = std::clamp<int64_t>(left, 1, kNetworkSyncServeIntervalUs);
    return Network_WaitReadable(watchSocket ? socket->m_osHandle : kNoHandle, wait) > 0;
}

// Runs the connection handshake to its end; each of its steps is bounded by
// the connect time-out. Bytes (or an end) that woke the last wait without
// finishing the step would wake the next one at once: that wait is on time
// alone.
bool RunConnectionHandshake(zkSocket* socket)
{
    socket->m_handshakeStep = 0;
    bool woken = false;
    for (;;)
    {
        const int result = ProcessVLTHandshake(socket);
        if (result != 1)
            return result == 2;
        Network_ProcessServers();
        woken = WaitForServer(socket, !woken);
    }
}

int ConnectSynchronous(zkSocket* socket, const char* host)
{
    if (Socket_IsWebSocketType(socket->m_type))
    {
        if (!WaitForWebSocket(socket, host))
        {
            FailSynchronous(socket);
            return kConnectFailed;
        }
        socket->m_webSocketPending = false;
    }
    if (socket->m_handshakeWanted && !RunConnectionHandshake(socket))
    {
        FailSynchronous(socket);
        return kConnectFailed;
    }
    g_pConsole->Output("Socket(%d): Synchronous connection completed\n", socket->m_osHandle);
    return 0;
}
} // namespace

int ConnectWrap(zkSocket* socket, const char* host, int port, bool framed)
{
    if (host == nullptr)
        return kConnectFailed;
    std::string connectHost = host;
    int connectPort = port;
    if (Socket_IsWebSocketType(socket->m_type))
    {
        if (port < 0 || port > kHighestPort)
        {
            g_pConsole->Output("Socket ConnectWrap failed error:%d\n", kConnectFailed);
            return kConnectFailed;
        }
        if (!TakeWebSocketURL(socket, host, port))
            return kConnectFailed;
        connectHost = socket->m_pURL->host;
        connectPort = socket->m_pURL->port;
    }
    socket->m_handshakeWanted = framed;
    socket->m_framed = framed;
    socket->m_connectStart = Network_Now();
    const int result = socket->Connect(connectHost.c_str(), connectPort);
    if (result != 0)
    {
        g_pConsole->Output("Socket ConnectWrap failed error:%d\n", result);
        return result > 0 ? kConnectFailed : result;
    }
    if (g_network_async_connect.load())
    {
        g_pConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                           framed ? 1 : 0, socket->m_row);
        return 0;
    }
    return ConnectSynchronous(socket, connectHost.c_str());
}
