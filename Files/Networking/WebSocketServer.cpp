// The server side of the WebSocket upgrade: a client of a type 6 server
// starts in state 4 and sends an HTTP upgrade request, which may arrive in
// several reads; it is collected in the client's upgrade buffer until its
// blank line, then answered (or refused, which drops the client; a request
// without a usable key or version 13 is answered with 400 first). Frames
// sent behind the request are decoded once the client is greeted.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketUpgrade.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// The bytes behind the request's blank line (in the held request and in
// the rest of this read); the held request is emptied.
std::vector<uint8_t> TakeBytesBehind(zkSocket* client, int requestEnd, const uint8_t* rest, int restLength)
{
    NetBytes& held = client->m_upgradeRequest;
    std::vector<uint8_t> behind(held.Data() + requestEnd, held.Data() + held.used);
    if (restLength > 0)
        behind.insert(behind.end(), rest, rest + restLength);
    held.used = 0;
    return behind;
}

// Frames a client sent right behind its request, without waiting for the
// answer, are decoded now as a read's would be (an incomplete last frame
// waits for the next read), and each message goes through the packet rules
// to the server. A client dropped meanwhile gets nothing more.
void DeliverEarlyFrames(zkServer* server, zkSocket* client, std::vector<uint8_t> bytes)
{
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    const uint8_t* message = nullptr;
    int length = 0;
    bool text = false;
    while (server->HasClient(client) && client->DecodeWebSocketFrames(&cursor, &end, &message, &length, &text))
    {
        const uint8_t* packetCursor = message;
        const uint8_t* packetEnd = message + length;
        const uint8_t* packet = nullptr;
        int packetLength = 0;
        while (server->HasClient(client) && UnpackVLT(client, &packetCursor, &packetEnd, &packet, &packetLength))
            server->HandleClientData(client, packet, packetLength, text ? kNetMessageKindText : kNetMessageKindBinary);
    }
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
        if (WebSocket_RefusalIsBadRequest(reason))
        {
            const std::string answer = WebSocket_BadRequestAnswer();
            client->Send(answer.data(), static_cast<int>(answer.size()));
        }
        DropClient(this, client, reason);
        return;
    }
    std::vector<uint8_t> behind = TakeBytesBehind(client, end, request + taken, length - taken);
    const std::string answer = WebSocket_UpgradeAnswer(key);
    client->Send(answer.data(), static_cast<int>(answer.size()));
    g_pConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_row);
    Greet(this, client);
    if (!behind.empty())
        DeliverEarlyFrames(this, client, std::move(behind));
}
