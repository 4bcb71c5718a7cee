// The server side of the WebSocket upgrade: a client of a type 6 server
// starts in state 4 and sends an HTTP upgrade request, which may arrive in
// several reads; it is collected in the client's upgrade buffer until its
// blank line, then answered (or refused, which drops the client).
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketUpgrade.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr char kNotARequest[] = "first packet isn't a HTTP request";
constexpr char kRequestTooLong[] = "request is longer than 8192 bytes";
constexpr int kPrintableFirst = 32;
constexpr int kPrintableLast = 127;

void LogRequestBytes(const uint8_t* data, int length)
{
    std::string line = "Request data:";
    char each[8];
    for (int i = 0; i < length; ++i)
    {
        const bool printable = data[i] >= kPrintableFirst && data[i] <= kPrintableLast;
        std::snprintf(each, sizeof(each), printable ? " %c" : " %02x", data[i]);
        line += each;
    }
    g_pConsole->Output("%s\n", line.c_str());
}

// The client leaves the server's table and its OS socket closes; no event.
// Its row is freed by the server once the read that brought the request is
// over (the read may still be working on the client's buffers).
void FreeClient(zkServer* server, zkSocket* client)
{
    server->RemoveClient(client);
    client->Close();
    client->m_state = kSocketStateClosed;
}

void DropClient(zkServer* server, zkSocket* client, const char* reason)
{
    g_pConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->m_row, reason);
    FreeClient(server, client);
}

// Adds the new bytes to those held, at most up to the request limit; the
// number of new bytes taken.
int Collect(NetBytes* held, const uint8_t* request, int length)
{
    const int taken = std::min(length, kNetworkMaxUpgrade - held->used);
    if (taken <= 0 || !held->Reserve(static_cast<int64_t>(held->used) + taken))
        return 0;
    std::memcpy(held->Data() + held->used, request, static_cast<size_t>(taken));
    held->used += taken;
    return taken;
}

// Bytes behind the request's blank line are the client's first frames: they
// wait in the partial-frame buffer for the frame decoder.
void KeepFrameBytes(zkSocket* client, int requestEnd, const uint8_t* rest, int restLength)
{
    NetBytes& held = client->m_upgradeRequest;
    const int behind = held.used - requestEnd;
    const int64_t total = static_cast<int64_t>(behind) + restLength;
    if (total > 0 && client->m_partialFrame.Reserve(total))
    {
        std::memcpy(client->m_partialFrame.Data(), held.Data() + requestEnd, static_cast<size_t>(behind));
        if (restLength > 0)
            std::memcpy(client->m_partialFrame.Data() + behind, rest, static_cast<size_t>(restLength));
        client->m_partialFrame.used = static_cast<int32_t>(total);
    }
    held.used = 0;
}

// A raw server's client is connected now; a framed server's is identified
// and awaits its login. An identification that cannot go out whole closes
// the client at once.
void Greet(zkServer* server, zkSocket* client)
{
    if (server->m_raw)
    {
        client->m_state = kSocketStateConnected;
        Network_PostConnectEvent(server->m_row, client->m_row, client->m_port, client->m_otherPort, client->m_peerText,
                                 true);
        return;
    }
    client->m_state = kSocketStateAwaitingLogin;
    if (client->SendWebSocketMessage(kNetworkIdentification, kNetworkIdentificationSize, false, false) < 0)
    {
        g_pConsole->Output("send error\n");
        FreeClient(server, client);
    }
}
} // namespace

void zkServer::HandleWebSocketUpgrade(zkSocket* client, const uint8_t* request, int length)
{
    if (client == nullptr || (request == nullptr && length > 0) || length < 0)
        return;
    NetBytes& held = client->m_upgradeRequest;
    const int taken = Collect(&held, request, length);
    if (!WebSocket_StartsLikeRequest(held.Data(), held.used))
    {
        g_pConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->m_row, kNotARequest);
        LogRequestBytes(held.Data(), held.used);
        FreeClient(this, client);
        return;
    }
    const int end = WebSocket_FindRequestEnd(held.Data(), held.used);
    if (end < 0)
    {
        if (held.used >= kNetworkMaxUpgrade)
            DropClient(this, client, kRequestTooLong);
        return;
    }
    std::string key;
    const char* reason = WebSocket_ParseUpgrade(held.Data(), end, &key);
    if (reason != nullptr)
    {
        DropClient(this, client, reason);
        return;
    }
    KeepFrameBytes(client, end, request + taken, length - taken);
    const std::string answer = WebSocket_UpgradeAnswer(key);
    client->Send(answer.data(), static_cast<int>(answer.size()));
    g_pConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_row);
    Greet(this, client);
}
