// The network built-ins called by name through the registry, as compiled
// code calls them, with the family registered alone; plus small loopback
// peers made of plain sockets in the test process.
#pragma once

#include "tests/Files/Networking/NetTestSupport.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "support/RuntimeErrorOf.h"

#include <poll.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace netbuiltins
{

// One argument of a call: a number, a text, or the row or buffer the test
// made for the case.
struct Arg
{
    enum Kind
    {
        Number,
        Text,
        MadeRow,
        MadeBuffer
    } kind;
    double number;
    const char* text;
};
inline Arg N(double x)
{
    return {Arg::Number, x, nullptr};
}
inline Arg T(const char* text)
{
    return {Arg::Text, 0.0, text};
}
constexpr Arg kRow = {Arg::MadeRow, 0.0, nullptr};
constexpr Arg kBuffer = {Arg::MadeBuffer, 0.0, nullptr};

// The bytes every send sends.
constexpr const char* kPayload = "abc";
constexpr int kPayloadSize = 3;
// A buffer index that names no buffer.
constexpr double kNoSuchBuffer = 99999;
constexpr auto kPeerWait = std::chrono::seconds(10);

inline double RealOf(const RValue& value)
{
    return RValue_Kind(&value) == kRValueReal ? value.val : std::nan("");
}

inline void Release(RValue& value)
{
    if (RValue_IsRefKind(RValue_Kind(&value)))
        RValue_DropRef(&value);
    value = RValue_MakeUndefined();
}

// The rows in use, in order.
inline std::vector<int> RowsInUse()
{
    std::vector<int> rows;
    for (int row = 0; row < kSocketRows; ++row)
        if (Network_Slots()[row].inUse)
            rows.push_back(row);
    return rows;
}

class NetworkBuiltinsTest : public NetTest
{
  protected:
    void SetUp() override
    {
        NetTest::SetUp();
        m_savedTimeout = g_network_connect_timeout.load();
        m_savedAsync = g_network_async_connect.load();
        Builtin_FreeAll();
        Network_RegisterBuiltins();
    }
    void TearDown() override
    {
        Network_FreeAll();
        Rely_FreeAll(); // kept packets hold buffers of their own
        for (int32_t buffer : m_buffers)
            Buffer_Delete(buffer);
        g_network_connect_timeout.store(m_savedTimeout);
        g_network_async_connect.store(m_savedAsync);
        // The registry as the shared start-up leaves it.
        Builtin_FreeAll();
        Buffer_RegisterBuiltins();
        NetTest::TearDown();
    }

    // A fixed buffer of `size` bytes starting with the payload.
    int32_t MakeBuffer(int size = kPayloadSize)
    {
        const int32_t index = Buffer_Create(size, kBufferFixed, 1);
        IBuffer* buffer = Buffer_Get(index);
        memcpy(buffer->m_pData, kPayload, static_cast<size_t>(std::min(size, kPayloadSize)));
        m_buffers.push_back(index);
        return index;
    }

    // Calls the built-in with `args` (the made row and buffer standing for
    // kRow and kBuffer); the result is written even when the call raises.
    void Invoke(const char* name, const std::vector<Arg>& args, RValue& result, int row = -1, int32_t buffer = -1)
    {
        std::vector<RValue> values;
        for (const Arg& arg : args)
        {
            RValue value = RValue_MakeUndefined();
            if (arg.kind == Arg::Text)
                RValue_InitString(&value, arg.text);
            else if (arg.kind == Arg::MadeRow)
                value = RValue_MakeReal(row);
            else if (arg.kind == Arg::MadeBuffer)
                value = RValue_MakeReal(buffer);
            else
                value = RValue_MakeReal(arg.number);
            values.push_back(value);
        }
        struct Owned
        {
            std::vector<RValue>& values;
            ~Owned()
            {
                for (RValue& value : values)
                    Release(value);
            }
        } owned{values};
        // A built-in that cannot be found ends the case: an ASSERT here would
        // return only from this helper, and the caller would go on with a
        // result that names no row. The exception passes through the
        // callers' RuntimeErrorOf (it is no runtime error) to the test.
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        if (!Function_FindByName(name, &id) || !Builtin_Get(id, &entry, nullptr, nullptr))
            throw std::runtime_error(std::string("no built-in named ") + name);
        Builtin_Call(entry, result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    }

    // The real result of a call that must not raise.
    double Call(const char* name, const std::vector<Arg>& args, int row = -1, int32_t buffer = -1)
    {
        RValue result = RValue_MakeUndefined();
        const std::string error = RuntimeErrorOf([&] { Invoke(name, args, result, row, buffer); });
        EXPECT_EQ(error, "<no error>") << name;
        const double real = RealOf(result);
        Release(result);
        return real;
    }

    // The text of the error a call raises ("<no error>" when none).
    std::string ErrorOf(const char* name, const std::vector<Arg>& args, int row = -1, int32_t buffer = -1,
                        double* result = nullptr)
    {
        RValue value = RValue_MakeUndefined();
        const std::string error = RuntimeErrorOf([&] { Invoke(name, args, value, row, buffer); });
        if (result != nullptr)
            *result = RealOf(value);
        Release(value);
        return error;
    }

    int CreateSocket(int type) { return static_cast<int>(Call("network_create_socket", {N(type)})); }

    std::vector<int32_t> m_buffers;
    int32_t m_savedTimeout = kNetworkDefaultConnectTimeout;
    bool m_savedAsync = false;
};

// A plain socket of the test process on 127.0.0.1, closed with the object.
class PlainSocket
{
  public:
    explicit PlainSocket(int type, bool listen = false)
    {
        m_fd = socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (listen && ::listen(m_fd, 8) != 0))
            ADD_FAILURE() << "plain socket: " << strerror(errno);
        m_port = ntohs(address.sin_port);
    }
    ~PlainSocket()
    {
        if (m_peer >= 0)
            close(m_peer);
        if (m_fd >= 0)
            close(m_fd);
    }
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;

    int Port() const { return m_port; }
    int Fd() const { return m_fd; }

    // Exactly `count` bytes from the accepted peer (stream) or one datagram
    // (`count` is then its largest size); fewer when the wait ends first.
    std::string Read(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPeerWait;
        std::string bytes;
        while (static_cast<int>(bytes.size()) < count && std::chrono::steady_clock::now() < deadline)
        {
            const int fd = Source();
            if (fd < 0 || !Readable(fd, 10))
                continue;
            char chunk[4096];
            const ssize_t got = recv(fd, chunk, std::min<size_t>(sizeof(chunk), size_t(count) - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(got));
            if (IsDatagram())
                break;
        }
        return bytes;
    }
    // True when nothing more arrives within a short wait.
    bool Quiet()
    {
        const int fd = Source();
        return fd < 0 || !Readable(fd, 50);
    }

  private:
    bool IsDatagram() const
    {
        int type = 0;
        socklen_t length = sizeof(type);
        getsockopt(m_fd, SOL_SOCKET, SO_TYPE, &type, &length);
        return type == SOCK_DGRAM;
    }
    int Source()
    {
        if (IsDatagram() || m_peer >= 0)
            return IsDatagram() ? m_fd : m_peer;
        if (Readable(m_fd, 10))
            m_peer = accept(m_fd, nullptr, nullptr);
        return m_peer;
    }
    static bool Readable(int fd, int milliseconds)
    {
        pollfd entry{fd, POLLIN, 0};
        return poll(&entry, 1, milliseconds) > 0;
    }

    int m_fd = -1;
    int m_peer = -1;
    int m_port = 0;
};

// The local address an OS socket is bound to.
inline sockaddr_in BoundAddress(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

} // namespace netbuiltins
