// One complete message of a server's client: the WebSocket upgrade, the
// login, a debugger packet or a data event.
#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkServerInternal.h"

namespace
{
constexpr int kWordSize = 4;

uint32_t WordAt(const uint8_t* bytes, int index)
{
    const uint8_t* word = bytes + index * kWordSize;
    return static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 | static_cast<uint32_t>(word[2]) << 16 |
           static_cast<uint32_t>(word[3]) << 24;
}

void PutWord(uint8_t* bytes, int index, uint32_t value)
{
    uint8_t* word = bytes + index * kWordSize;
    for (int i = 0; i < kWordSize; ++i)
        word[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The login is as long as its size word says, and its words 0 to 2 are the
// two signatures and that size; word 3 is not examined.
bool IsGoodLogin(const uint8_t* message, int length)
{
    return length >= static_cast<int>(kNetworkLoginSize) && WordAt(message, 0) == kNetworkLoginSignature1 &&
           WordAt(message, 1) == kNetworkLoginSignature2 && WordAt(message, 2) == kNetworkLoginSize;
}

bool IsDebuggerPacket(const uint8_t* message, int length)
{
    return length >= 2 * kWordSize && WordAt(message, 0) == kDebugPacketMagic &&
           WordAt(message, 1) == kDebugPacketHeaderWord;
}

void SendAnswer(const zkServer& server, zkSocket* client)
{
    uint8_t answer[kNetworkAnswerSize];
    PutWord(answer, 0, kNetworkAnswerSignature1);
    PutWord(answer, 1, kNetworkAnswerSignature2);
    PutWord(answer, 2, kNetworkAnswerSize);
    if (server.m_type == eSocketType_ws)
        client->SendWebSocketMessage(answer, kNetworkAnswerSize, false, false);
    else
        client->Send(answer, kNetworkAnswerSize);
}

// A bad login drops the client without any event; its row is freed once its
// read is over (zkServerStream.cpp).
void CheckLogin(zkServer& server, zkSocket* client, const uint8_t* message, int length)
{
    const NetworkDebuggerHooks& hooks = Network_DebuggerHooks();
    if (!IsGoodLogin(message, length))
    {
        g_pConsole->Output("ERROR: login failed\n");
        if (client->m_debugger && hooks.ended != nullptr)
            hooks.ended(client, NetworkDebuggerEnd::LoginFailed);
        Server_DropClient(server, client);
        return;
    }
    SendAnswer(server, client);
    if (client->m_debugger)
    {
        if (hooks.loggedIn != nullptr)
            hooks.loggedIn(client);
    }
    else
    {
        Network_PostConnectEvent(server.m_row, client->m_row, client->m_port, client->m_otherPort, client->m_peerText,
                                 true);
    }
    client->m_state = kSocketStateConnected;
}

void DeliverDebuggerPacket(zkSocket* client, const uint8_t* message, int length)
{
    if (client->m_pDebuggerBuffer != nullptr)
        client->m_pDebuggerBuffer->Seek(kBufferSeekStart, 0);
    const NetworkDebuggerHooks& hooks = Network_DebuggerHooks();
    if (hooks.packet != nullptr)
        hooks.packet(client, client->m_pDebuggerBuffer, message, length);
}
} // namespace

void zkServer::HandleClientData(zkSocket* client, const uint8_t* message, int length, int kind)
{
    if (client == nullptr || message == nullptr || length < 0)
        return;
    if (client->m_state == kSocketStateAwaitingUpgrade)
    {
        HandleWebSocketUpgrade(client, message, length);
        return;
    }
    if (client->m_state == kSocketStateAwaitingLogin)
    {
        CheckLogin(*this, client, message, length);
        return;
    }
    // A stream server only passes on the messages of logged-in clients.
    if (Socket_IsStreamType(m_type) && client->m_state != kSocketStateConnected)
        return;
    if (client->m_debugger && IsDebuggerPacket(message, length))
    {
        DeliverDebuggerPacket(client, message, length);
        return;
    }
    // A debugger connection has no row to post anything else for.
    if (client->m_row == kSocketNoRow)
        return;
    client->PostDataEvent(length, message, kind);
}
