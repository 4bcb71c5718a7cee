/*
 * Encodes requests and decodes replies of the little-endian debugger protocol, and runs the
 * blocking loopback connection that carries them. Outgoing bodies are built with DebugWriter,
 * framed by DebugClient_Request and pushed out by SendBytes. Incoming bytes all pass through Fill
 * into m_received, from which LogIn and Receive cut whole pieces with Take, so bytes beyond one
 * piece wait there for the next call. The order on a new connection is Connect, LogIn, SendToken,
 * as Open does it. Waits work against a deadline fixed at the start of a call, and failing steps
 * store their reason through Fail.
 */
#include "tests/Files/Debug/DebugClient.h"

#include "Files/Networking/NetworkLogin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

namespace
{

constexpr int kWordBytes = 4;
constexpr auto kConnectRetry = std::chrono::milliseconds(20);
constexpr size_t kReadChunk = 65536;

// Needs at + 4 <= bytes.size(), which callers establish first. Each byte is widened to uint32_t
// before shifting, because a byte of 128 or more shifted by 24 as a promoted int would reach the
// sign bit.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Clamped at 0 because poll takes a negative timeout as an endless wait. Part milliseconds are
// dropped, so 0.9 ms left also gives 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

// ---- DebugWriter -------------------------------------------------------------

DebugWriter& DebugWriter::U32(uint32_t value)
{
    for (int i = 0; i < kWordBytes; ++i)
        m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

DebugWriter& DebugWriter::S32(int32_t value)
{
    return U32(static_cast<uint32_t>(value));
}

DebugWriter& DebugWriter::U64(uint64_t value)
{
    // Low word first, which makes the eight bytes little-endian as a whole and matches
    // DebugReader::U64.
    U32(static_cast<uint32_t>(value));
    return U32(static_cast<uint32_t>(value >> 32));
}

DebugWriter& DebugWriter::F64(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return U64(bits);
}

DebugWriter& DebugWriter::String(const std::string& text)
{
    // The count covers the NUL: "hi" is written as 3, 'h', 'i', 0, seven bytes in all.
    U32(static_cast<uint32_t>(text.size() + 1));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
    return *this;
}

DebugWriter& DebugWriter::Bytes(const std::vector<uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

// ---- DebugReader -------------------------------------------------------------

bool DebugReader::Take(size_t count)
{
    // Only checks; the caller advances m_position after reading. Comparing with the bytes left,
    // not with m_position + count, keeps a huge count from wrapping the sum. It relies on
    // m_position never exceeding the size, so the start given to the constructor must lie within
    // the bytes.
    if (m_failed || count > m_bytes.size() - m_position)
    {
        m_failed = true;
        return false;
    }
    return true;
}

uint8_t DebugReader::U8()
{
    if (!Take(1))
        return 0;
    return m_bytes[m_position++];
}

uint16_t DebugReader::U16()
{
    if (!Take(2))
        return 0;
    const uint16_t value = static_cast<uint16_t>(m_bytes[m_position] | m_bytes[m_position + 1] << 8);
    m_position += 2;
    return value;
}

uint32_t DebugReader::U32()
{
    if (!Take(kWordBytes))
        return 0;
    const uint32_t value = WordAt(m_bytes, m_position);
    m_position += kWordBytes;
    return value;
}

uint64_t DebugReader::U64()
{
    // Two statements fix the order of the reads; inside one expression the operands of | could be
    // evaluated in either order and swap the halves.
    const uint64_t low = U32();
    const uint64_t high = U32();
    return low | high << 32;
}

float DebugReader::F32()
{
    const uint32_t bits = U32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double DebugReader::F64()
{
    const uint64_t bits = U64();
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string DebugReader::String()
{
    // If the count itself cannot be read, it is 0 and the reader has failed, so Take refuses as
    // well and the result is empty.
    const uint32_t count = U32();
    if (!Take(count))
        return "";
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_position), count);
    m_position += count;
    // The position moves past the whole announced count, while the text ends at its first NUL.
    // Text without a NUL is returned in full.
    const size_t end = text.find('\0');
    return end == std::string::npos ? text : text.substr(0, end);
}

void DebugReader::Skip(size_t count)
{
    if (Take(count))
        m_position += count;
}

// ---- Requests ----------------------------------------------------------------

std::vector<uint8_t> DebugClient_Request(uint32_t command, const std::vector<uint8_t>& body)
{
    constexpr uint32_t kHeaderBytes = 16;
    DebugWriter writer;
    writer.U32(kDebugClientMagic).U32(kDebugClientRequestWord);
    // The length counts the header too: a token body of 21 bytes gives 16 + 21 = 37.
    writer.U32(static_cast<uint32_t>(kHeaderBytes + body.size())).U32(command).Bytes(body);
    return writer.Data();
}

std::vector<uint8_t> DebugClient_ExpressionBlock(const std::string& name, const BytecodeUnit& unit, bool condition)
{
    DebugWriter writer;
    writer.String(name).U32(static_cast<uint32_t>(unit.bytes.size())).Bytes(unit.bytes);
    // Groups the uses by name, so a variable used twice gets one entry with two positions. The map
    // also puts the names in sorted order, whatever their order in the code.
    std::map<std::string, std::vector<int32_t>> variables;
    for (const BytecodeUse& use : unit.variableUses)
        variables[use.name].push_back(use.position);
    writer.U32(static_cast<uint32_t>(variables.size()));
    for (const auto& [variable, positions] : variables)
    {
        writer.String(variable).U32(static_cast<uint32_t>(positions.size()));
        for (int32_t position : positions)
            writer.U32(0).U32(static_cast<uint32_t>(position));
    }
    // Positions of function uses point at the operand. For a condition they move back to the
    // instruction word, so a call at 12 with its operand at 16 is written as 12, and as 16 for a
    // watch. Variable positions are written unchanged in both cases.
    std::map<std::string, std::vector<int32_t>> functions;
    for (const BytecodeUse& use : unit.functionUses)
        functions[use.name].push_back(condition ? use.position - kWordBytes : use.position);
    writer.U32(static_cast<uint32_t>(functions.size()));
    for (const auto& [function, offsets] : functions)
    {
        writer.String(function).U32(static_cast<uint32_t>(offsets.size()));
        for (int32_t offset : offsets)
            writer.U32(static_cast<uint32_t>(offset));
    }
    writer.U32(static_cast<uint32_t>(unit.strings.size()));
    for (const std::string& text : unit.strings)
        writer.String(text);
    writer.U32(0); // no exits
    return writer.Data();
}

// ---- DebugClient -------------------------------------------------------------

DebugClient::~DebugClient()
{
    Close();
}

void DebugClient::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    // Marks the descriptor as gone, so a second Close, or the destructor after an explicit one,
    // does not close a number the system may have reused.
    m_fd = -1;
}

// Returns false so that a bool method can record the reason and leave in one statement.
bool DebugClient::Fail(const std::string& reason)
{
    m_error = reason;
    return false;
}

bool DebugClient::Connect(int port, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    while (true)
    {
        // Every attempt starts on a new socket, since a socket whose connect failed is not
        // portably usable for another try.
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return Fail(std::string("socket: ") + std::strerror(errno));
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            return true;
        // Saved before Close, which may overwrite errno. Only a refusal is retried, as the server
        // may not be listening yet; other errors end the loop at once.
        const int failure = errno;
        if (failure != ECONNREFUSED || std::chrono::steady_clock::now() >= deadline)
        {
            Close();
            return Fail("connect to port " + std::to_string(port) + ": " + std::strerror(failure));
        }
        std::this_thread::sleep_for(kConnectRetry);
    }
}

// Counts bytes already held, so it returns true without touching the socket when enough are there,
// even after the peer closed. On a timeout the bytes read so far stay in m_received and a later
// call carries on from them.
bool DebugClient::Fill(size_t count, std::chrono::steady_clock::time_point deadline)
{
    while (m_received.size() < count && !m_closed && m_fd >= 0)
    {
        const int wait = MillisecondsLeft(deadline);
        pollfd entry{m_fd, POLLIN, 0};
        // With the deadline past, the wait is 0 and poll still reports data that has already
        // arrived.
        const int ready = poll(&entry, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        uint8_t chunk[kReadChunk];
        const ssize_t got = recv(m_fd, chunk, sizeof(chunk), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is the peer's orderly end; a receive error such as a reset is treated as closed too.
        if (got <= 0)
            m_closed = true;
        else
            m_received.insert(m_received.end(), chunk, chunk + got);
    }
    return m_received.size() >= count;
}

// Removes the first `count` bytes from the held ones. Call it only after Fill has returned true
// for that count, since the range is not checked here.
std::vector<uint8_t> DebugClient::Take(size_t count)
{
    std::vector<uint8_t> out(m_received.begin(), m_received.begin() + static_cast<long>(count));
    m_received.erase(m_received.begin(), m_received.begin() + static_cast<long>(count));
    return out;
}

bool DebugClient::LogIn(std::chrono::milliseconds limit)
{
    // One deadline covers both the identification and the answer.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!Fill(kNetworkIdentificationSize, deadline))
        return Fail("no identification from the server");
    const std::vector<uint8_t> identification = Take(kNetworkIdentificationSize);
    if (std::memcmp(identification.data(), kNetworkIdentification, kNetworkIdentificationSize) != 0)
        return Fail("the server's identification is not the engine's");
    DebugWriter login;
    login.U32(kNetworkLoginSignature1).U32(kNetworkLoginSignature2).U32(kNetworkLoginSize).U32(kNetworkLoginWord3);
    if (!SendBytes(login.Data()))
        return false;
    if (!Fill(kNetworkAnswerSize, deadline))
        return Fail("no login answer from the server");
    const std::vector<uint8_t> answer = Take(kNetworkAnswerSize);
    if (WordAt(answer, 0) != kNetworkAnswerSignature1 || WordAt(answer, 4) != kNetworkAnswerSignature2 ||
        WordAt(answer, 8) != kNetworkAnswerSize)
        return Fail("the server's login answer is not the engine's");
    return true;
}

bool DebugClient::SendToken(const std::string& token)
{
    return Send(kDebugClientTokenCommand, DebugWriter().String(token).Data());
}

bool DebugClient::Open(int port, const std::string& token)
{
    // Stops at the first step that fails, leaving that step's reason in Error().
    return Connect(port) && LogIn() && SendToken(token);
}

bool DebugClient::Send(uint32_t command, const std::vector<uint8_t>& body)
{
    return SendBytes(DebugClient_Request(command, body));
}

bool DebugClient::SendBytes(const std::vector<uint8_t>& bytes)
{
    if (m_fd < 0)
        return Fail("not connected");
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // send may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return; otherwise SIGPIPE would end the test process.
        const ssize_t count = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return Fail(std::string("send: ") + std::strerror(errno));
        sent += static_cast<size_t>(count);
    }
    return true;
}

std::optional<DebugReply> DebugClient::Receive(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!Fill(kDebugClientMinReply, deadline))
    {
        Fail(m_closed ? "the server closed the connection" : "no reply in time");
        return std::nullopt;
    }
    DebugReply reply;
    // The header is only looked at, not taken, so if the rest is late, the next Receive starts
    // again at the same header.
    reply.length = WordAt(m_received, 4);
    if (WordAt(m_received, 0) != kDebugClientMagic || reply.length < kDebugClientMinReply ||
        reply.length > kDebugClientMaxReply)
    {
        Fail("a reply header that is not the debugger's");
        return std::nullopt;
    }
    // The length has passed the bounds above before it is waited for, so a garbage header is
    // refused at once and not after a timeout.
    if (!Fill(reply.length, deadline))
    {
        Fail(m_closed ? "the server closed the connection inside a reply" : "a reply cut short");
        return std::nullopt;
    }
    reply.bytes = Take(reply.length);
    // The third word is the command. A reply of 8 to 11 bytes has no room for it and gets 0.
    reply.command = reply.length >= 3 * kWordBytes ? WordAt(reply.bytes, 8) : 0;
    return reply;
}

std::optional<DebugReply> DebugClient::ReceiveCommand(uint32_t command, std::chrono::milliseconds limit)
{
    // The deadline is shared by all the replies skipped, so a stream of unrelated ones cannot
    // extend the wait. Skipped replies are dropped.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true)
    {
        std::optional<DebugReply> reply = Receive(std::chrono::milliseconds(MillisecondsLeft(deadline)));
        if (!reply || reply->command == command)
            return reply;
    }
}

bool DebugClient::WaitClosed(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Asks for one byte more than is held, so each Fill returns on new data, on the close or at
    // the deadline. Data makes the loop go round again and stays held for Receive.
    while (!m_closed && m_fd >= 0 && MillisecondsLeft(deadline) > 0)
        Fill(m_received.size() + 1, deadline);
    return m_closed;
}
