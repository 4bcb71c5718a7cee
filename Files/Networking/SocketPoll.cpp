// A client socket's per-frame progress: a non-blocking connect under way,
// then the WebSocket client's handshake (types 6 and 7), then the engine's
// connection handshake (framed connects). Each stage that ends posts the
// non-blocking connect's result (event type 4) when nothing follows it.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

namespace
{
enum class PollNext
{
    Stop,
    Continue,
};

// The engine's connection handshake starts from its first step.
void StartConnectionHandshake(zkSocket* socket)
{
    socket->m_handshakeStep = 0;
    socket->m_handshakeInProgress = true;
}

PollNext PollConnect(zkSocket* socket)
{
    const int connected = socket->CheckConnected();
    if (connected == 0)
    {
        const int64_t now = Network_Now();
        if (!Network_TimedOut(socket->m_connectStart, now))
            return PollNext::Stop;
        g_pConsole->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", socket->m_row,
                           static_cast<long long>(socket->m_connectStart), static_cast<long long>(now));
    }
    socket->m_connecting = false;
    if (connected != 1)
    {
        socket->Close();
        Network_PostConnectResult(socket->m_row, false);
        return PollNext::Stop;
    }
    if (Socket_IsWebSocketType(socket->m_type))
    {
        socket->CreateWebSocketClient();
        if (socket->m_pWebSocketClient != nullptr)
            return PollNext::Continue;
        // No client could be made (no TLS context, say): the WebSocket stage fails.
        socket->m_webSocketPending = false;
        Network_PostConnectResult(socket->m_row, false);
        return PollNext::Stop;
    }
    if (socket->m_handshakeWanted)
    {
        StartConnectionHandshake(socket);
        return PollNext::Continue;
    }
    Network_PostConnectResult(socket->m_row, true);
    return PollNext::Stop;
}

// A failed WebSocket stage leaves the OS socket open; a refused upgrade is
// logged with its reason.
void FailWebSocketStage(zkSocket* socket)
{
    WebSocketClient_LogRefusal(socket);
    socket->DestroyWebSocketClient();
    socket->m_webSocketPending = false;
    Network_PostConnectResult(socket->m_row, false);
}

PollNext PollWebSocket(zkSocket* socket)
{
    const int step = socket->m_pWebSocketClient != nullptr ? socket->m_pWebSocketClient->Step() : kWebSocketStepFailed;
    if (step == kWebSocketStepUnderWay)
    {
        const int64_t now = Network_Now();
        if (Network_TimedOut(socket->m_connectStart, now))
        {
            g_pConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", socket->m_row,
                               static_cast<long long>(socket->m_connectStart), static_cast<long long>(now));
            FailWebSocketStage(socket);
            return PollNext::Stop;
        }
        return socket->m_handshakeInProgress ? PollNext::Continue : PollNext::Stop;
    }
    if (step != kWebSocketStepOpen)
    {
        FailWebSocketStage(socket);
        return PollNext::Stop;
    }
    socket->m_webSocketPending = false;
    if (socket->m_handshakeWanted)
    {
        StartConnectionHandshake(socket);
        return PollNext::Continue;
    }
    Network_PostConnectResult(socket->m_row, true);
    return PollNext::Stop;
}

// A failed connection handshake closes the OS socket.
void PollConnectionHandshake(zkSocket* socket)
{
    const int result = ProcessVLTHandshake(socket);
    if (result == 0)
    {
        socket->DestroyWebSocketClient();
        socket->m_webSocketPending = false;
        socket->Close();
        socket->m_handshakeInProgress = false;
        Network_PostConnectResult(socket->m_row, false);
    }
    else if (result == 2)
    {
        socket->m_handshakeInProgress = false;
        Network_PostConnectResult(socket->m_row, true);
    }
}
} // namespace

void zkSocket::Poll()
{
    if (m_connecting && PollConnect(this) == PollNext::Stop)
        return;
    if (m_webSocketPending && PollWebSocket(this) == PollNext::Stop)
        return;
    if (m_handshakeInProgress)
        PollConnectionHandshake(this);
}
