// The client side of the engine's connection handshake: after the connect a
// framed client waits for the server's identification text, sends its login
// and waits for the server's answer. Every wait is bounded by the connect
// time-out of the step; anything but the exact identification or answer
// fails the handshake at once.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>

namespace
{
constexpr int kHandshakeFailed = 0;
constexpr int kHandshakeWaiting = 1;
constexpr int kHandshakeDone = 2;

constexpr int kHandshakeStepStart = 0;
constexpr int kHandshakeStepIdentification = 1;
constexpr int kHandshakeStepAnswer = 3;

constexpr int kAnswerWords = 3;

void WriteWord(uint8_t* out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t ReadWord(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

// True when the peer has shut its side: nothing more will come.
bool PeerHasClosed(const zkSocket* socket)
{
    pollfd entry{socket->m_osHandle, POLLIN | POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Reads the next `size`-byte handshake message into `out`: failed, waiting or
// done. A stream's bytes are only taken once all of them are there; bytes
// already in hand that differ from `expected`, or a peer that closes before
// the whole message came, fail at once instead of waiting for the time-out.
int ReadStreamMessage(zkSocket* socket, uint8_t* out, int size, const uint8_t* expected)
{
    if (socket->m_osHandle < 0)
        return kHandshakeFailed;
    const int pending = socket->BytesPending();
    if (pending >= size)
        return socket->Recv(out, size, 0) == size ? kHandshakeDone : kHandshakeFailed;
    if (pending > 0)
    {
        const int peeked = socket->Recv(out, pending, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0 && std::memcmp(out, expected, static_cast<size_t>(peeked)) != 0)
            return kHandshakeFailed;
    }
    return PeerHasClosed(socket) ? kHandshakeFailed : kHandshakeWaiting;
}

// The same over a WebSocket connection: one message of exactly `size` bytes.
int ReadWebSocketMessage(zkSocket* socket, uint8_t* out, int size)
{
    RawWebSocketClient* client = socket->m_pWebSocketClient;
    if (client == nullptr)
        return kHandshakeFailed;
    client->m_readBudget = kNetworkReadBytesPerUpdate;
    const uint8_t* data = nullptr;
    int length = 0;
    bool text = false;
    if (!client->ReceiveMessage(&data, &length, &text))
        return client->IsClosed() ? kHandshakeFailed : kHandshakeWaiting;
    if (length != size)
        return kHandshakeFailed;
    std::memcpy(out, data, static_cast<size_t>(size));
    return kHandshakeDone;
}

int ReadHandshakeMessage(zkSocket* socket, uint8_t* out, int size, const uint8_t* expected)
{
    if (Socket_IsWebSocketType(socket->m_type))
        return ReadWebSocketMessage(socket, out, size);
    return ReadStreamMessage(socket, out, size, expected);
}

bool SendLogin(zkSocket* socket)
{
    uint8_t login[kNetworkLoginSize];
    WriteWord(login, kNetworkLoginSignature1);
    WriteWord(login + 4, kNetworkLoginSignature2);
    WriteWord(login + 8, kNetworkLoginSize);
    WriteWord(login + 12, kNetworkLoginWord3);
    if (Socket_IsWebSocketType(socket->m_type))
        return socket->m_pWebSocketClient != nullptr &&
               socket->m_pWebSocketClient->SendMessage(login, sizeof(login), false);
    return socket->Send(login, sizeof(login)) == static_cast<int>(sizeof(login));
}

void ExpectedAnswer(uint8_t* out)
{
    WriteWord(out, kNetworkAnswerSignature1);
    WriteWord(out + 4, kNetworkAnswerSignature2);
    WriteWord(out + 8, kNetworkAnswerSize);
}

// A step still waiting fails once it has waited longer than the connect time-out.
int WaitOrTimeOut(zkSocket* socket, const char* format)
{
    const int64_t now = Network_Now();
    if (!Network_TimedOut(socket->m_handshakeStepStart, now))
        return kHandshakeWaiting;
    g_pConsole->Output(format, socket->m_row, static_cast<long long>(socket->m_handshakeStepStart),
                       static_cast<long long>(now));
    return kHandshakeFailed;
}

int StartHandshake(zkSocket* socket)
{
    socket->m_handshakeStepStart = Network_Now();
    if (!socket->m_framed)
    {
        g_pConsole->Output("ProcessVLTHandshake shouldn't happen %d\n", socket->m_row);
        return kHandshakeDone;
    }
    g_pConsole->Output("Starting VLT handshake for socket(%d) at t=%lld\n", socket->m_row,
                       static_cast<long long>(socket->m_handshakeStepStart));
    socket->m_handshakeStep = kHandshakeStepIdentification;
    return kHandshakeWaiting;
}

int IdentificationStep(zkSocket* socket)
{
    const int result = socket->HandshakeStep1();
    if (result == kHandshakeDone)
    {
        g_pConsole->Output("Socket(%d): Handshake step 1 completed.\n", socket->m_row);
        socket->m_handshakeStep = kHandshakeStepAnswer;
        socket->m_handshakeStepStart = Network_Now();
        return kHandshakeWaiting;
    }
    if (result == kHandshakeFailed)
    {
        g_pConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socket->m_row);
        return kHandshakeFailed;
    }
    return WaitOrTimeOut(socket, "Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n");
}

int AnswerStep(zkSocket* socket)
{
    const int result = ProcessVLTHandshakeData2(socket);
    if (result == kHandshakeDone)
    {
        g_pConsole->Output("Socket(%d): Handshake completed.\n", socket->m_row);
        return kHandshakeDone;
    }
    if (result == kHandshakeFailed)
    {
        g_pConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->m_row);
        return kHandshakeFailed;
    }
    return WaitOrTimeOut(socket, "Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n");
}
} // namespace

int ProcessVLTHandshake(zkSocket* socket)
{
    switch (socket->m_handshakeStep)
    {
    case kHandshakeStepStart:
        return StartHandshake(socket);
    case kHandshakeStepIdentification:
        return IdentificationStep(socket);
    case kHandshakeStepAnswer:
        return AnswerStep(socket);
    default:
        return kHandshakeWaiting;
    }
}

int zkSocket::HandshakeStep1()
{
    uint8_t identification[kNetworkIdentificationSize];
    const auto* expected = reinterpret_cast<const uint8_t*>(kNetworkIdentification);
    const int read = ReadHandshakeMessage(this, identification, kNetworkIdentificationSize, expected);
    if (read != kHandshakeDone)
        return read;
    if (std::memcmp(identification, expected, kNetworkIdentificationSize) != 0)
        return kHandshakeFailed;
    return SendLogin(this) ? kHandshakeDone : kHandshakeFailed;
}

int ProcessVLTHandshakeData2(zkSocket* socket)
{
    uint8_t expected[kNetworkAnswerSize];
    ExpectedAnswer(expected);
    uint8_t answer[kNetworkAnswerSize] = {};
    const int read = ReadHandshakeMessage(socket, answer, kNetworkAnswerSize, expected);
    if (read == kHandshakeWaiting)
        return kHandshakeWaiting;
    if (read == kHandshakeDone && std::memcmp(answer, expected, kNetworkAnswerSize) == 0)
    {
        g_pConsole->Output("ProcessVLTHandshakeData2 returning true %d\n", socket->m_row);
        return kHandshakeDone;
    }
    uint32_t words[kAnswerWords];
    for (int i = 0; i < kAnswerWords; ++i)
        words[i] = ReadWord(answer + 4 * i);
    g_pConsole->Output("ProcessVLTHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(words[0]),
                       static_cast<int>(words[1]), static_cast<int>(words[2]));
    return kHandshakeFailed;
}
