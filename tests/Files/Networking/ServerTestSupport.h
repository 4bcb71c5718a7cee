// Helpers of the server tests: servers made in a row as the creating
// built-ins make them, loopback clients driven from the test itself, and one
// python client program driven by its arguments.
#pragma once

#include "Files/Networking/Network.h"
#include "Files/Networking/NetworkLogin.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The line a server logs as it closes its client in `row` for `reason`.
inline std::string ServerTest_ClosingLine(int row, const std::string& reason)
{
    return "Socket(" + std::to_string(row) + "): closing the connection to 127.0.0.1: " + reason;
}

// A server in a new row (as network_create_server makes one). The row, or
// -1 with the row released when Start failed; *result gets Start's result.
inline int ServerTest_CreateServer(int type, int port, int maxClients, bool raw, int* result = nullptr,
                                   uint32_t bindAddress = INADDR_ANY)
{
    NetworkLock lock;
    const int row = Network_AllocRow();
    if (row < 0)
        return -1;
    auto* server = new zkServer(raw);
    Network_Slots()[row].server = server;
    server->SetRow(row);
    const int started = server->Start(type, port, maxClients, false, bindAddress);
    if (result != nullptr)
        *result = started;
    if (started != 0)
    {
        FreeSocket(row);
        return -1;
    }
    return row;
}

inline zkServer* ServerTest_Server(int row)
{
    return row >= 0 && row < kSocketRows ? Network_Slots()[row].server : nullptr;
}

inline int ServerTest_RowsInUse()
{
    int count = 0;
    for (int row = 0; row < kSocketRows; ++row)
        count += Network_Slots()[row].inUse ? 1 : 0;
    return count;
}

inline std::vector<uint8_t> ServerTest_Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

inline std::vector<uint8_t> ServerTest_Login(uint32_t signature1 = kNetworkLoginSignature1,
                                             uint32_t signature2 = kNetworkLoginSignature2,
                                             uint32_t size = kNetworkLoginSize)
{
    return ServerTest_Words({signature1, signature2, size, kNetworkLoginWord3});
}

inline std::vector<uint8_t> ServerTest_Answer()
{
    return ServerTest_Words({kNetworkAnswerSignature1, kNetworkAnswerSignature2, kNetworkAnswerSize});
}

inline std::vector<uint8_t> ServerTest_Identification()
{
    return std::vector<uint8_t>(kNetworkIdentification, kNetworkIdentification + kNetworkIdentificationSize);
}

// A framed message: the packet header and the payload.
inline std::vector<uint8_t> ServerTest_Packet(const std::string& payload, uint32_t claimed = UINT32_MAX)
{
    std::vector<uint8_t> bytes = ServerTest_Words(
        {kPacketMagic, kPacketHeaderSize, claimed == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : claimed});
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A debugger packet: its header (magic, 44, total length) and the body.
inline std::vector<uint8_t> ServerTest_DebuggerPacket(const std::string& body)
{
    std::vector<uint8_t> bytes =
        ServerTest_Words({kDebugPacketMagic, kDebugPacketHeaderWord, static_cast<uint32_t>(12 + body.size())});
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

inline std::string ServerTest_Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char digits[3];
    for (uint8_t byte : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        text += digits;
    }
    return text;
}

// A loopback TCP or UDP socket of the test itself, outside the socket table.
class LoopbackClient
{
  public:
    explicit LoopbackClient(int port, int type = SOCK_STREAM) : m_fd(socket(AF_INET, type | SOCK_CLOEXEC, 0))
    {
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_address.sin_port = htons(static_cast<uint16_t>(port));
        if (type == SOCK_STREAM)
            m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&m_address), sizeof(m_address)) == 0;
    }
    ~LoopbackClient() { Close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool Connected() const { return m_connected; }
    int Fd() const { return m_fd; }
    int LocalPort() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    bool Send(const std::vector<uint8_t>& bytes) const
    {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool SendTo(const std::vector<uint8_t>& bytes) const
    {
        return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_address),
                      sizeof(m_address)) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `count` bytes came, the peer closed or the bound passed;
    // the server runs `frame` meanwhile.
    template <typename Frame> std::vector<uint8_t> Receive(size_t count, Frame frame)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_received.size() < count && !m_closed && std::chrono::steady_clock::now() < deadline)
        {
            frame();
            pollfd entry{m_fd, POLLIN, 0};
            if (poll(&entry, 1, 1) != 1)
                continue;
            uint8_t chunk[4096];
            const ssize_t got = recv(m_fd, chunk, sizeof(chunk), 0);
            if (got <= 0)
                m_closed = true;
            else
                m_received.insert(m_received.end(), chunk, chunk + got);
        }
        const size_t taken = count < m_received.size() ? count : m_received.size();
        std::vector<uint8_t> out(m_received.begin(), m_received.begin() + static_cast<long>(taken));
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<long>(taken));
        return out;
    }
    // True once the peer has closed (reading what comes until then).
    template <typename Frame> bool WaitClosed(Frame frame)
    {
        Receive(SIZE_MAX, frame);
        return m_closed;
    }
    // Closes at once with a reset instead of an orderly end.
    void Reset()
    {
        linger off{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
        Close();
    }
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
    sockaddr_in m_address{};
    bool m_connected = false;
    bool m_closed = false;
    std::vector<uint8_t> m_received;
};

// A framed server's client through its login: the identification read, the
// login sent and the answer read, while `frame` serves.
template <typename Frame> void ServerTest_LogIn(LoopbackClient& client, Frame frame)
{
    EXPECT_EQ(client.Receive(kNetworkIdentificationSize, frame), ServerTest_Identification());
    ASSERT_TRUE(client.Send(ServerTest_Login()));
    EXPECT_EQ(client.Receive(kNetworkAnswerSize, frame), ServerTest_Answer());
}

// The python client of the peer tests. Arguments: the port, then steps run
// in order, each printing one line "<step> <name> <hex>":
//   recv:N          read exactly N bytes ("short" and what came when the peer closed)
//   send:HEX        send the bytes
//   packet:TEXT     send a framed message with the text as payload
//   until:HEX       read until the bytes come; prints what came before them
//   eof             read until the server closes; prints everything read
//   open:NAME       open another connection and use it ("<step> connected <its port>")
//   use:NAME        go on with an open connection
//   wait:PATH       wait (20 s at most) until the file exists, so that the
//                   test decides when the peer closes its connections
// It connects first as "a" ("connected <its own port>"), and prints "done"
// after the last step.
constexpr const char* kServerTestPeer = R"PY(
import os, socket, struct, sys, time
port = int(sys.argv[1])
conns = {}
def connect(name):
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    conns[name] = [s, b""]
    return s, s.getsockname()[1]
current = "a"
print("connected", connect(current)[1])
def read_more():
    c = conns[current]
    try:
        chunk = c[0].recv(65536)
    except ConnectionResetError:
        chunk = b""
    c[1] += chunk
    return len(chunk) > 0
def take(n):
    c = conns[current]
    data, c[1] = c[1][:n], c[1][n:]
    return data
for index, step in enumerate(sys.argv[2:]):
    name, _, arg = step.partition(":")
    s = conns[current][0]
    if name == "recv":
        n = int(arg)
        while len(conns[current][1]) < n and read_more():
            pass
        data = take(n)
        print(index, "recv" if len(data) == n else "short", data.hex())
    elif name == "send":
        s.sendall(bytes.fromhex(arg))
        print(index, "sent", arg)
    elif name == "packet":
        body = arg.encode()
        s.sendall(struct.pack("<III", 0xDEADC0DE, 12, len(body)) + body)
        print(index, "sent", body.hex())
    elif name == "until":
        marker = bytes.fromhex(arg)
        while marker not in conns[current][1]:
            if not read_more():
                print(index, "closed", conns[current][1].hex())
                sys.exit(1)
        at = conns[current][1].index(marker)
        print(index, "until", take(at).hex())
        take(len(marker))
    elif name == "eof":
        while read_more():
            pass
        print(index, "eof", take(len(conns[current][1])).hex())
    elif name == "open":
        current = arg
        print(index, "connected", connect(arg)[1])
    elif name == "use":
        current = arg
    elif name == "wait":
        deadline = time.monotonic() + 20
        while not os.path.exists(arg):
            if time.monotonic() > deadline:
                print(index, "no", arg)
                sys.exit(1)
            time.sleep(0.01)
        print(index, "waited", arg)
for c in conns.values():
    c[0].close()
print("done")
)PY";
