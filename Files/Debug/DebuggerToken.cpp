// The connection's token. The engine's login only proves that the peer
// speaks the protocol; the first debugger packet after it must be command 22
// carrying the shared token as a debugger string (u32 n counting the NUL,
// then n bytes). The token is compared in constant time. A wrong token, or
// any other first packet, is logged and the connection closed. One
// connection at a time holds a good token: only its packets are dispatched
// and only its end disconnects the debugger. What a connection may do before
// its token is DebuggerConnections.cpp.
#include "Files/Debug/Debugger.h"

#include "Files/Base/Console.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebuggerInternal.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkServer.h"

#include <cstring>
#include <string>

namespace
{
constexpr int kWordSize = 4;
constexpr int kTokenLengthOffset = kDebugRequestHeaderSize;
constexpr int kTokenTextOffset = kTokenLengthOffset + kWordSize;
static_assert(kTokenTextOffset == kDebuggerTokenRequestHead);

std::string s_token;
zkSocket* s_authenticated = nullptr;

uint32_t WordAt(const uint8_t* bytes, int offset)
{
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Every byte of the token is looked at whatever the text holds, so the time
// taken does not tell how much of it matched.
bool TokenMatches(const uint8_t* text, uint32_t length)
{
    const size_t expected = s_token.size();
    unsigned difference = length == expected ? 0u : 1u;
    for (size_t i = 0; i < expected; ++i)
    {
        const uint8_t given = i < length ? text[i] : 0;
        difference |= static_cast<unsigned>(given ^ static_cast<uint8_t>(s_token[i]));
    }
    return difference == 0 && !s_token.empty();
}

// Null when the packet is command 22 with a good token; else why not.
const char* CheckTokenPacket(const uint8_t* packet, int length)
{
    if (length < kDebugRequestHeaderSize || WordAt(packet, 0) != kDebugPacketMagicWord ||
        WordAt(packet, kWordSize) != kDebugRequestHeaderWord)
        return "not a debugger request";
    if (WordAt(packet, 3 * kWordSize) != kDebugCmdToken)
        return "the first request is not the token";
    if (length < kTokenTextOffset)
        return "malformed token";
    const uint32_t size = WordAt(packet, kTokenLengthOffset);
    if (size == 0 || size > static_cast<uint32_t>(length - kTokenTextOffset) ||
        packet[kTokenTextOffset + size - 1] != 0)
        return "malformed token";
    if (!TokenMatches(packet + kTokenTextOffset, size - 1))
        return "wrong token";
    return nullptr;
}

// Inside the connection's read: the server frees it once the read is over.
void Refuse(zkSocket* connection, const char* reason)
{
    Debugger_LogConnectionEnd(connection, true, reason);
    DebuggerConnections_Forget(connection);
    if (connection->m_pServer != nullptr)
        connection->m_pServer->RemoveClient(connection);
    connection->Close();
    connection->m_state = kSocketStateClosed;
}
} // namespace

void DebuggerToken_Set(const char* token)
{
    DebuggerToken_Clear();
    s_token = token != nullptr ? token : "";
}

// The token's bytes are overwritten before the text is let go.
void DebuggerToken_Clear()
{
    volatile char* bytes = s_token.data();
    for (size_t i = 0; i < s_token.size(); ++i)
        bytes[i] = 0;
    s_token.clear();
    DebuggerConnections_Clear();
    s_authenticated = nullptr;
}

bool DebuggerToken_Forget(zkSocket* connection)
{
    DebuggerConnections_Forget(connection);
    if (connection == nullptr || connection != s_authenticated)
        return false;
    s_authenticated = nullptr;
    return true;
}

bool DebuggerToken_IsAuthenticated(const zkSocket* connection)
{
    return connection != nullptr && connection == s_authenticated;
}

bool Debugger_AcceptPacket(zkSocket* connection, const uint8_t* packet, int length)
{
    if (connection == nullptr || packet == nullptr || length < 0)
        return false;
    if (DebuggerToken_IsAuthenticated(connection))
        return length < kDebugRequestHeaderSize || WordAt(packet, 3 * kWordSize) != kDebugCmdToken;
    const char* refusal = !DebuggerConnections_IsLoggedIn(connection) ? "no login"
                          : s_authenticated != nullptr                ? "a debugger is already connected"
                                                                      : CheckTokenPacket(packet, length);
    if (refusal != nullptr)
    {
        Refuse(connection, refusal);
        return false;
    }
    DebuggerConnections_Authenticated(connection);
    s_authenticated = connection;
    Debugger_SetConnected(true);
    return false;
}

void Debugger_OnLoggedIn(zkSocket* connection)
{
    if (connection != nullptr)
        DebuggerConnections_LoggedIn(connection);
}

void Debugger_OnPacket(zkSocket* connection, IBuffer* reply, const uint8_t* packet, int length)
{
    if (Debugger_AcceptPacket(connection, packet, length))
        ProcessDebugPacket(connection, reply, packet, length);
}

void Debugger_OnDisconnected(zkSocket* connection)
{
    if (!DebuggerToken_Forget(connection))
        return;
    Debugger_ClearBreakpoints();
    Debugger_SetPaused(false);
    Debugger_SetStepKind(kDebuggerStepNone);
    Debugger_SetConnected(false);
}
