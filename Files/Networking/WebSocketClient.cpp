// The WebSocket client: its life, the stream's connect, the upgrade request
// and the check of the server's "101" answer. A refused upgrade says why
// (m_stopReason), and its socket logs it with the failure.
#include "Files/Networking/WebSocketClient.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClientParts.h"
#include "Files/Networking/WebSocketFrame.h"
#include "Files/Runner/Base64.h"
#include "Files/Support/Linux/Timing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace
{
// WebSocket (RFC 6455) wants a 16-byte nonce here; in Base64 it becomes 24 characters.
constexpr int kWebSocketKeyBytes = 16;
constexpr uint16_t kWebSocketHostPortOmitted = 80;
// In microseconds, so 50 ms between two steps of WaitForHandshake.
constexpr int64_t kWebSocketHandshakeSleepUs = 50000;
constexpr char kUpgradeStatus[] = "HTTP/1.1 101";
// Counts the text without its terminator, as CheckAnswer compares exactly this many bytes; it must
// change together with kUpgradeStatus.
constexpr int kUpgradeStatusLength = 12;
constexpr char kHeadersEnd[] = "\r\n\r\n";
constexpr int kHeadersEndLength = 4;
constexpr size_t kLoggedStatusLength = 80;
constexpr char kPrintableFirst = 32;
constexpr char kPrintableLast = 126;
constexpr char kAcceptMissing[] = "the answer has no 'Sec-WebSocket-Accept'";
constexpr char kAcceptWrong[] = "the answer's 'Sec-WebSocket-Accept' does not match the key";

std::string UpgradeRequest(const RawWebSocketClient& client, const char* key)
{
    std::string request = "GET " + client.m_path + " HTTP/1.1\r\n";
    request += "Host: " + client.m_host;
    // Port 80 is left out and other ports are written, 443 of a secure URL included: port 8080
    // gives "Host: name:8080".
    if (client.m_port != kWebSocketHostPortOmitted)
        request += ":" + std::to_string(client.m_port);
    request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    request += key;
    request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    return request;
}

// Writes the upgrade request with a fresh random key and keeps the accept
// text the answer must carry.
bool SendUpgradeRequest(RawWebSocketClient& client)
{
    uint8_t keyBytes[kWebSocketKeyBytes];
    WebSocket_RandomBytes(keyBytes, kWebSocketKeyBytes);
    // The key has to end up null-terminated: strlen measures it below and UpgradeRequest appends
    // it as a C string.
    char key[Base64_EncodedCapacity(kWebSocketKeyBytes)];
    Base64_Encode(keyBytes, kWebSocketKeyBytes, key);
    char accept[kWebSocketAcceptKeySize];
    WebSocket_AcceptKey(key, static_cast<int>(std::strlen(key)), accept);
    // Kept before the request goes out, because CheckAnswer compares against it in a later part of
    // the handshake, possibly several steps on.
    client.m_expectedAccept = accept;
    const std::string request = UpgradeRequest(client, key);
    const int length = static_cast<int>(request.size());
    // A short write counts as a failure; the rest of the request is not kept for another try.
    return client.m_pStream->Write(request.data(), length) >= length;
}

// Setting bit 0x20 folds ASCII capitals onto small letters, 'A' (0x41) to 'a' (0x61), while '-'
// (0x2D) already has the bit and stays as it is.
bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

// Gives a view into the same characters, so it is valid only as long as they are; text of nothing
// but blanks comes back empty.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Why the answer's header lines refuse the upgrade: no Sec-WebSocket-Accept,
// or one other than the expected text (header names are not case-sensitive
// in HTTP); null when the value is the expected one.
const char* AcceptRefusal(std::string_view answer, const std::string& expected)
{
    // Starting at the first line break skips the status line, which is no header.
    size_t at = answer.find("\r\n");
    while (at != std::string_view::npos && at + 2 < answer.size())
    {
        at += 2;
        const size_t end = answer.find("\r\n", at);
        const std::string_view line = answer.substr(at, end - at);
        const size_t colon = line.find(':');
        // The first line with this name decides; a later one with the same name is not looked at.
        if (colon != std::string_view::npos && SameNameIgnoringCase(line.substr(0, colon), "Sec-WebSocket-Accept"))
            return TrimBlanks(line.substr(colon + 1)) == expected ? nullptr : kAcceptWrong;
        at = end;
    }
    return kAcceptMissing;
}

// Records the reason and gives the failed result, so a caller can return both in one statement. It
// leaves m_closed alone: a refused upgrade shows in the step result.
int Refuse(RawWebSocketClient& client, std::string reason)
{
    client.m_stopReason = std::move(reason);
    return kWebSocketStepFailed;
}

// The answer's first line as far as it is in hand, at most
// kLoggedStatusLength characters, anything unprintable shown as '?'.
std::string StatusLine(std::string_view answer)
{
    std::string line(answer.substr(0, std::min(answer.find_first_of("\r\n"), kLoggedStatusLength)));
    for (char& c : line)
        if (c < kPrintableFirst || c > kPrintableLast)
            c = '?';
    return line;
}

// Looks at the bytes in hand after the request went out.
int CheckAnswer(RawWebSocketClient& client)
{
    const int64_t held = client.m_received.Size();
    // With fewer than 12 bytes the status can't be compared yet, and memcmp below would read past
    // the bytes in hand.
    if (held < kUpgradeStatusLength)
        return kWebSocketStepUnderWay;
    const char* bytes = reinterpret_cast<const char*>(client.m_received.Front());
    const std::string_view answer(bytes, static_cast<size_t>(held));
    if (std::memcmp(bytes, kUpgradeStatus, kUpgradeStatusLength) != 0)
        return Refuse(client, "the answer is '" + StatusLine(answer) + "', not '" + kUpgradeStatus + "'");
    const size_t end = answer.find(kHeadersEnd);
    if (end == std::string_view::npos)
    {
        // Step never reads past kNetworkMaxUpgrade, so reaching it without a blank line means the
        // headers can't be completed.
        if (held < kNetworkMaxUpgrade)
            return kWebSocketStepUnderWay;
        g_pConsole->Output("WebSocket upgrade answer is longer than %d bytes.\n", kNetworkMaxUpgrade);
        return Refuse(client, "the answer is longer than " + std::to_string(kNetworkMaxUpgrade) + " bytes");
    }
    // The four bytes of the blank line belong to the answer: with "HTTP/1.1 101 X" and nothing
    // more before it, end is 14 and length 18.
    const size_t length = end + kHeadersEndLength;
    const char* refusal = AcceptRefusal(answer.substr(0, length), client.m_expectedAccept);
    if (refusal != nullptr)
        return Refuse(client, refusal);
    client.m_open = true;
    // Only the answer goes. Bytes behind it are already the server's first frames and must stay at
    // the front for ReceiveMessage.
    WebSocketClient_DropReceived(client, static_cast<int>(length));
    return kWebSocketStepOpen;
}
} // namespace

// Reads straight into the free room behind the held bytes and commits only what arrived, so a
// failed or short read leaves no stray bytes. Gives -1 when no room can be had.
int WebSocketClient_ReadMore(RawWebSocketClient& client, int size)
{
    uint8_t* room = client.m_received.Back(size);
    if (room == nullptr)
        return -1;
    const int got = client.m_pStream->Read(room, size);
    if (got > 0)
    {
        client.m_received.Commit(got);
        // The upgrade answer is counted here too, as Step reads through this function.
        client.m_bytesRead += got;
    }
    return got;
}

void WebSocketClient_DropReceived(RawWebSocketClient& client, int64_t count)
{
    client.m_received.Consume(count);
}

// Copies the URL's fields, so the URL need not outlive the client. The stream belongs to the
// client from here on, and the destructor deletes it.
RawWebSocketClient::RawWebSocketClient(const WebSocketURL& url, Stream* stream)
    : m_secure(url.secure), m_host(url.host), m_port(url.port), m_path(url.path), m_pStream(stream)
{
}

RawWebSocketClient::~RawWebSocketClient()
{
    delete m_pStream;
}

// Stream connect, then the request once, then the answer. The answer is read
// at most kNetworkMaxUpgrade bytes deep: frame bytes behind it stay in the
// stream or in hand for ReceiveMessage.
int RawWebSocketClient::Step()
{
    if (m_open)
        return kWebSocketStepOpen;
    if (!m_streamReady)
    {
        // Under way and failed both go back to the caller as they are; while under way, the next
        // Step calls Connect again.
        const int connected = m_pStream->Connect();
        if (connected != kWebSocketStepOpen)
            return connected;
        m_streamReady = true;
    }
    if (!m_requestSent)
    {
        if (!SendUpgradeRequest(*this))
            return kWebSocketStepFailed;
        // Set only after a complete write, and it keeps later steps from sending a second request
        // with a new key, which would replace the expected accept text.
        m_requestSent = true;
    }
    if (!m_pStream->HasData())
        return kWebSocketStepUnderWay;
    // Asks only for the room left under the limit. CheckAnswer fails once the limit is reached, so
    // a handshake still under way has at least one byte of room.
    if (WebSocketClient_ReadMore(*this, static_cast<int>(kNetworkMaxUpgrade - m_received.Size())) <= 0)
        return Refuse(*this, "the server closed the connection before its answer");
    return CheckAnswer(*this);
}

// Steps first and checks the time afterwards, so 0 makes exactly one step and a negative value
// waits without limit. With 120 and quick steps it tries at about 0, 50, 100 and 150 ms, then
// returns under way.
int RawWebSocketClient::WaitForHandshake(int milliseconds)
{
    const int64_t start = Timing_Time();
    for (;;)
    {
        const int result = Step();
        if (result != kWebSocketStepUnderWay)
            return result;
        if (milliseconds >= 0 && Timing_Time() - start >= static_cast<int64_t>(milliseconds) * 1000)
            return kWebSocketStepUnderWay;
        Timing_Sleep(kWebSocketHandshakeSleepUs, false);
    }
}

void WebSocketClient_LogRefusal(const zkSocket* socket)
{
    const RawWebSocketClient* client = socket->m_pWebSocketClient;
    // The m_open test matters because m_stopReason is also set when an open connection ends, which
    // is no refusal.
    if (client != nullptr && !client->m_open && !client->m_stopReason.empty())
        g_pConsole->Output("Socket(%d): WebSocket upgrade refused: %s.\n", socket->m_row, client->m_stopReason.c_str());
}

// Set by the frame code when an open connection ends or its send queue overflows, not by a failed
// handshake.
bool RawWebSocketClient::IsClosed()
{
    return m_closed;
}

int64_t RawWebSocketClient::KeptBytes() const
{
    // A delivered message still sits in m_message until the next receive, so its size counts only
    // while pieces are being gathered.
    return m_received.Size() + (m_inMessage ? m_message.Size() : 0);
}

// Must run after the delivered message has been used: emptying and shrinking m_message ends the
// life of the pointer ReceiveMessage gave out.
int64_t RawWebSocketClient::GiveBack(int64_t working)
{
    int64_t given = m_received.GiveBack(working);
    const int64_t allocated = m_message.Allocated();
    if (!m_inMessage && allocated > working)
    {
        m_message.Resize(0);
        // The message is already emptied here, so the next ReceiveMessage has nothing to clear.
        m_messageDelivered = false;
        if (m_message.ShrinkToFit())
            given += allocated;
    }
    return given;
}

void zkSocket::CreateWebSocketClient()
{
    // Any earlier client goes first, even when there is no URL and no new one is made.
    DestroyWebSocketClient();
    if (m_pURL == nullptr)
        return;
    RawWebSocketClient::Stream* stream = m_pURL->secure != 0 ? Network_CreateSSLStream(this, m_pURL->host.c_str())
                                                             : new RawWebSocketClientPlaintextStream(this);
    m_pWebSocketClient = new RawWebSocketClient(*m_pURL, stream);
    // Framed sockets carry a binary packet header inside text messages, which the UTF-8 check
    // would refuse with status 1007.
    m_pWebSocketClient->m_textMustBeUtf8 = !m_framed;
    m_webSocketPending = true;
}
