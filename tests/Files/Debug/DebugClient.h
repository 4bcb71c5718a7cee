// A loopback client of the remote debugger, driven from a test: it connects
// to 127.0.0.1, does the engine's login (identification, login words, answer),
// presents the shared token (command 22), sends requests and reads replies
// cut by their header (magic, total length). Every wait is bounded; a failed
// step leaves the reason in Error().
#pragma once

#include "tools/bytecode/BytecodeUnit.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t kDebugClientMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugClientRequestWord = 44;
constexpr uint32_t kDebugClientTokenCommand = 22;
// The smallest reply: magic and length (command 21 has no command word).
constexpr uint32_t kDebugClientMinReply = 8;
// A reply announcing more than this is taken as garbage.
constexpr uint32_t kDebugClientMaxReply = 64u * 1024u * 1024u;
constexpr std::chrono::milliseconds kDebugClientWait{20000};

// Little-endian request bytes.
class DebugWriter
{
  public:
    DebugWriter& U32(uint32_t value);
    DebugWriter& S32(int32_t value);
    DebugWriter& U64(uint64_t value);
    DebugWriter& F64(double value);
    // A debugger string: u32 n (the NUL included), the text and its NUL.
    DebugWriter& String(const std::string& text);
    DebugWriter& Bytes(const std::vector<uint8_t>& bytes);
    const std::vector<uint8_t>& Data() const { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

// A bounds-checked reader over reply bytes; a read past the end fails and
// leaves the reader failed (reads then give 0).
class DebugReader
{
  public:
    DebugReader(const std::vector<uint8_t>& bytes, size_t start = 0) : m_bytes(bytes), m_position(start) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint64_t U64();
    float F32();
    double F64();
    // A debugger string; the text without its NUL.
    std::string String();
    void Skip(size_t count);
    bool Failed() const { return m_failed; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_failed ? 0 : m_bytes.size() - m_position; }

  private:
    bool Take(size_t count);

    const std::vector<uint8_t>& m_bytes;
    size_t m_position;
    bool m_failed = false;
};

// A request: magic, 44, the total length, the command, then the body.
std::vector<uint8_t> DebugClient_Request(uint32_t command, const std::vector<uint8_t>& body = {});

// A compiled expression (watch or breakpoint condition) from an assembled
// unit: its variable uses (scope kind 0), function uses and strings; a
// condition's function offsets lie one word before the operand.
std::vector<uint8_t> DebugClient_ExpressionBlock(const std::string& name, const BytecodeUnit& unit, bool condition);

struct DebugReply
{
    uint32_t length = 0;
    uint32_t command = 0;       // 0 when the reply has no command word
    std::vector<uint8_t> bytes; // the whole packet, header included
};

class DebugClient
{
  public:
    DebugClient() = default;
    ~DebugClient();
    DebugClient(const DebugClient&) = delete;
    DebugClient& operator=(const DebugClient&) = delete;

    // Connects to 127.0.0.1:port, retrying refused attempts until `limit`.
    bool Connect(int port, std::chrono::milliseconds limit = kDebugClientWait);
    // Reads the identification, sends the login, reads and checks the answer.
    bool LogIn(std::chrono::milliseconds limit = kDebugClientWait);
    // Sends command 22 with the token as a debugger string.
    bool SendToken(const std::string& token);
    // Connect, LogIn and SendToken.
    bool Open(int port, const std::string& token);

    bool Send(uint32_t command, const std::vector<uint8_t>& body = {});
    bool SendBytes(const std::vector<uint8_t>& bytes);
    // The next reply, or nothing when none came complete within `limit`, the
    // peer closed first or the header is not a reply's.
    std::optional<DebugReply> Receive(std::chrono::milliseconds limit = kDebugClientWait);
    // The next reply whose command word is `command`, skipping others.
    std::optional<DebugReply> ReceiveCommand(uint32_t command, std::chrono::milliseconds limit = kDebugClientWait);
    // True once the peer has closed within `limit` (bytes meanwhile are kept).
    bool WaitClosed(std::chrono::milliseconds limit = kDebugClientWait);
    void Close();

    bool Closed() const { return m_closed; }
    int Fd() const { return m_fd; }
    const std::string& Error() const { return m_error; }

  private:
    bool Fail(const std::string& reason);
    // Reads until `count` bytes are held, the peer closed or the deadline.
    bool Fill(size_t count, std::chrono::steady_clock::time_point deadline);
    std::vector<uint8_t> Take(size_t count);

    int m_fd = -1;
    bool m_closed = false;
    std::vector<uint8_t> m_received;
    std::string m_error;
};
