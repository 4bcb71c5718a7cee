// Debugger requests and replies for tests: a request built field by field as
// the debugger sends it, a reader over reply bytes, and a connection whose
// far end the test reads.
#pragma once

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dbgtest
{

// Little-endian fields appended one after another.
class Request
{
  public:
    // The four header words (magic, 44, the length word, the command).
    static Request Command(uint32_t command)
    {
        Request request;
        request.U32(kDebugPacketMagicWord).U32(kDebugRequestHeaderWord).U32(0).U32(command);
        return request;
    }
    Request& U32(uint32_t value) { return Put(&value, sizeof(value)); }
    Request& S32(int32_t value) { return Put(&value, sizeof(value)); }
    Request& U64(uint64_t value) { return Put(&value, sizeof(value)); }
    Request& F64(double value) { return Put(&value, sizeof(value)); }
    Request& String(const std::string& text)
    {
        U32(uint32_t(text.size()));
        return Put(text.data(), text.size());
    }
    Request& Bytes(const std::vector<uint8_t>& bytes) { return Put(bytes.data(), bytes.size()); }
    Request& Put(const void* data, size_t size)
    {
        const auto* at = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), at, at + size);
        return *this;
    }
    // An exact-size copy, so that a read past the end is a sanitizer report.
    std::unique_ptr<uint8_t[]> Copy() const
    {
        auto copy = std::make_unique<uint8_t[]>(bytes.empty() ? 1 : bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        return copy;
    }
    int Size() const { return int(bytes.size()); }

    std::vector<uint8_t> bytes;
};

// Reads little-endian fields of a reply in order.
class ReplyReader
{
  public:
    explicit ReplyReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint32_t U32() { return Take<uint32_t>(); }
    int32_t S32() { return Take<int32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    std::vector<uint8_t> Bytes(size_t count)
    {
        EXPECT_LE(m_at + count, m_bytes.size());
        if (m_at + count > m_bytes.size())
            return {};
        std::vector<uint8_t> out(m_bytes.begin() + long(m_at), m_bytes.begin() + long(m_at + count));
        m_at += count;
        return out;
    }
    size_t Left() const { return m_bytes.size() - m_at; }

  private:
    template <typename T> T Take()
    {
        T value{};
        EXPECT_LE(m_at + sizeof(T), m_bytes.size());
        if (m_at + sizeof(T) <= m_bytes.size())
            std::memcpy(&value, m_bytes.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

// A connection over a socket pair: what the runner sends arrives at the
// test's end, and nothing sent is nothing there.
class Connection
{
  public:
    Connection()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        socket = std::make_unique<zkSocket>(ends[0], eSocketType_tcp, false);
        m_peer = ends[1];
    }
    ~Connection()
    {
        socket.reset();
        close(m_peer);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Everything sent so far (the sends are done when the call returns).
    std::vector<uint8_t> Received()
    {
        std::vector<uint8_t> out;
        uint8_t chunk[4096];
        for (;;)
        {
            const ssize_t got = recv(m_peer, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (got <= 0)
                break;
            out.insert(out.end(), chunk, chunk + got);
        }
        return out;
    }

    std::unique_ptr<zkSocket> socket;

  private:
    int m_peer = -1;
};

// A grow buffer as the connection's reply buffer.
inline std::unique_ptr<IBuffer> NewReplyBuffer()
{
    return std::make_unique<Buffer_Standard>(64, kBufferGrow, 1);
}

// Sends `request` through the dispatch with the reply buffer rewound, as the
// networking layer does.
inline void Process(Connection& connection, IBuffer* reply, const Request& request)
{
    reply->Seek(kBufferSeekStart, 0);
    const auto bytes = request.Copy();
    ProcessDebugPacket(connection.socket.get(), reply, bytes.get(), request.Size());
}

// One sub-command's section, written straight into a fresh reply buffer
// from `arguments` (no header).
inline std::vector<uint8_t> Section(uint32_t subCommand, const Request& arguments, bool* failed = nullptr)
{
    auto reply = NewReplyBuffer();
    const auto bytes = arguments.Copy();
    DebugRequest request(bytes.get(), arguments.Size());
    Debug_ReadCommand(subCommand, reply.get(), &request);
    if (failed != nullptr)
        *failed = request.Failed();
    return std::vector<uint8_t>(reply->m_pData, reply->m_pData + reply->m_Position);
}

} // namespace dbgtest
