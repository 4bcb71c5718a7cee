// Servers driven by loopback sockets of the test itself: starting and
// binding, readiness over poll(), accepting, dropping and datagrams.
#include "NetTestSupport.h"
#include "ServerTestSupport.h"
#include "support/OpenFileLimit.h"

#include "Files/Buffer/IBuffer.h"

#include <fcntl.h>
#include <sys/resource.h>

namespace
{
using Bytes = std::vector<uint8_t>;

auto* const B = &NetTest_Bytes;
auto* const Join = &NetTest_Join;

class ServerTest : public NetTest
{
  protected:
    void TearDown() override
    {
        Network_SetMaxMessage(kNetworkDefaultMaxMessage);
        NetTest::TearDown();
    }
    static std::function<void()> Pump()
    {
        return [] { Frame(); };
    }
    static const NetEvent& Event(size_t index) { return NetTest_Events().at(index); }
    // The server's one client, once it has accepted it.
    static zkSocket* AcceptedClient(int row)
    {
        zkSocket* found = nullptr;
        FramesUntil(
            [&]
            {
                const zkServer* server = ServerTest_Server(row);
                for (int slot = 1; server != nullptr && slot < kServerClientSlots && found == nullptr; ++slot)
                    found = server->m_clients[slot];
                return found != nullptr;
            });
        return found;
    }
};

std::string BoundAddress(int handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "none";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return text;
}

TEST_F(ServerTest, StartBindsTheAddressItIsGiven)
{
    struct Case
    {
        int type;
        uint32_t bindAddress;
        const char* expected;
    };
    const Case cases[] = {
        {eSocketType_tcp, INADDR_LOOPBACK, "127.0.0.1"},
        {eSocketType_tcp, INADDR_ANY, "0.0.0.0"},
        {eSocketType_udp, INADDR_LOOPBACK, "127.0.0.1"},
        {eSocketType_ws, INADDR_ANY, "0.0.0.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.expected);
        const int port = NetTest_FreePort(c.type == eSocketType_udp ? SOCK_DGRAM : SOCK_STREAM);
        zkServer server(false);
        ASSERT_EQ(server.Start(c.type, port, 4, false, c.bindAddress), 0);
        ASSERT_NE(server.m_pListen, nullptr);
        EXPECT_EQ(BoundAddress(server.m_pListen->m_osHandle), c.expected);
        EXPECT_EQ(server.m_pListen->m_port, port);
        EXPECT_EQ(server.m_clients[0], server.m_pListen);
        EXPECT_EQ(server.m_maxClients, 4);
    }
}

TEST_F(ServerTest, TypesWithoutAListeningSocketDoNotStart)
{
    struct Case
    {
        int type;
        bool opens; // Open is tried and logs its failure
    };
    const Case cases[] = {{eSocketType_bluetooth, false}, {-1, false}, {8, false}, {3, true}, {4, true}, {5, true},
                          {eSocketType_wss, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        m_console.text.clear();
        zkServer server(false);
        EXPECT_EQ(server.Start(c.type, NetTest_FreePort(), 1, false), -1);
        EXPECT_EQ(server.m_pListen, nullptr);
        EXPECT_EQ(server.m_clients[0], nullptr);
        EXPECT_EQ(Logged("Error: Can't open main server socket\n"), c.opens);
        server.Process(); // nothing to serve
    }
}

TEST_F(ServerTest, BusyPortGivesANegativeResult)
{
    const int port = NetTest_FreePort();
    const int first = ServerTest_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(first, 0);
    zkServer second(false);
    EXPECT_LT(second.Start(eSocketType_tcp, port, 4, false), 0);
    EXPECT_TRUE(Logged("cannot bind port"));
    EXPECT_EQ(second.m_pListen, nullptr);
    second.Process();
    // The first server still answers.
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Receive(kNetworkIdentificationSize, Pump()), ServerTest_Identification());
}

TEST_F(ServerTest, RemoveClientAndHasClientSeeOnlyTheClients)
{
    zkServer server(false);
    ASSERT_EQ(server.Start(eSocketType_tcp, NetTest_FreePort(), 4, false, INADDR_LOOPBACK), 0);
    zkSocket client(eSocketType_tcp);
    zkSocket stranger(eSocketType_tcp);
    server.m_clients[5] = &client;
    server.m_clientCount = 1;
    EXPECT_TRUE(server.HasClient(&client));
    EXPECT_FALSE(server.HasClient(&stranger));
    EXPECT_FALSE(server.HasClient(server.m_pListen));
    EXPECT_FALSE(server.HasClient(nullptr));
    EXPECT_FALSE(server.RemoveClient(&stranger));
    EXPECT_FALSE(server.RemoveClient(server.m_pListen));
    EXPECT_EQ(server.m_clientCount, 1);
    EXPECT_TRUE(server.RemoveClient(&client));
    EXPECT_EQ(server.m_clientCount, 0);
    EXPECT_EQ(server.m_clients[5], nullptr);
    EXPECT_FALSE(server.RemoveClient(&client));
    EXPECT_EQ(server.m_clientCount, 0);
}

// With every row taken a client cannot be given one: it is refused, raw
// server or not, and nothing is posted.
TEST_F(ServerTest, ClientFindingNoFreeRowIsRefused)
{
    for (const bool raw : {false, true})
    {
        SCOPED_TRACE(raw ? "raw" : "framed");
        Network_FreeAll();
        m_console.text.clear();
        const int port = NetTest_FreePort();
        const int row = ServerTest_CreateServer(eSocketType_tcp, port, 4, raw);
        ASSERT_GE(row, 0);
        while (Network_AllocRow() >= 0)
        {
        }
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.Receive(SIZE_MAX, Pump()), (std::vector<uint8_t>{'V', 'L', ':', 'B', 'Y', 'E'}));
        EXPECT_TRUE(Logged("Client Refused: 127.0.0.1\n"));
        EXPECT_FALSE(Logged("Connected"));
        EXPECT_EQ(ServerTest_Server(row)->m_clientCount, 0);
        Frames(3);
        EXPECT_TRUE(NetTest_Events().empty());
    }
}

// Handles from 1024 up do not fit a 1024-bit readiness set; poll() takes them.
TEST_F(ServerTest, HandlesFrom1024AreServed)
{
    constexpr rlim_t kNeeded = 1200;
    constexpr int kFirstHighHandle = 1024;
    const OpenFileLimitScope limit(kNeeded);
    ASSERT_TRUE(limit.Ok()) << limit.Error();
    // Every handle below 1024 taken, so that the server's come from above.
    struct Fillers
    {
        std::vector<int> fds;
        ~Fillers()
        {
            for (int fd : fds)
                close(fd);
        }
    } fillers;
    for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = open("/dev/null", O_RDONLY | O_CLOEXEC))
    {
        fillers.fds.push_back(fd);
        if (fd >= kFirstHighHandle - 1)
            break;
    }
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 4, true);
    ASSERT_GE(row, 0);
    EXPECT_GE(ServerTest_Server(row)->m_pListen->m_osHandle, kFirstHighHandle);
    {
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(FramesUntilEvents(1));
        const int clientRow = static_cast<int>(Event(0).Real("socket"));
        EXPECT_GE(Network_RowSocket(clientRow)->m_osHandle, kFirstHighHandle);
        ASSERT_TRUE(client.Send({'a', 'b', 'c'}));
        ASSERT_TRUE(FramesUntilEvents(2));
        EXPECT_EQ(Event(1).Real("type"), kNetEventData);
        EXPECT_EQ(Event(1).Text(), "abc");
    }
    ASSERT_TRUE(FramesUntilEvents(3));
    EXPECT_EQ(Event(2).Real("type"), kNetEventDisconnect);
    FreeSocket(row);
}

// poll() fails when it is asked about more handles than the process may
// open; such a pass is skipped, and a quiet client is not taken for gone.
TEST_F(ServerTest, FailedReadinessQuerySkipsThePass)
{
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 4, true);
    ASSERT_GE(row, 0);
    zkServer* server = ServerTest_Server(row);
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(FramesUntilEvents(1));
    LoopbackClient waiting(port); // queued, to be accepted once poll works again
    ASSERT_TRUE(waiting.Connected());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tiny = saved;
    tiny.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tiny), 0);
    for (int pass = 0; pass < 3; ++pass)
        server->ProcessStream();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ(server->m_clientCount, 1);
    Async_ProcessRequests();
    ASSERT_EQ(NetTest_Events().size(), 1u);
    EXPECT_FALSE(Logged("Disconnected"));
    ASSERT_TRUE(client.Send({'x', 'y', 'z'}));
    ASSERT_TRUE(FramesUntil(
        []
        {
            return NetTest_Events().size() >= 3; // the second client's connect and the data
        }));
    EXPECT_EQ(server->m_clientCount, 2);
    bool data = false;
    for (const NetEvent& event : NetTest_Events())
        data = data || (event.Real("type") == kNetEventData && event.Text() == "xyz");
    EXPECT_TRUE(data);
}

// A client that never got its whole identification could never log in: it
// is closed and its row freed in the same pass.
TEST_F(ServerTest, ClientMissingItsIdentificationIsFreedAtOnce)
{
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(row, 0);
    {
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        client.Reset(); // gone before the server accepts it
    }
    ASSERT_TRUE(FramesUntil([this] { return Logged("Connected"); }));
    EXPECT_TRUE(Logged("send error"));
    EXPECT_EQ(ServerTest_Server(row)->m_clientCount, 0);
    EXPECT_EQ(ServerTest_RowsInUse(), 1);
    Frames(5);
    EXPECT_TRUE(NetTest_Events().empty());
    EXPECT_FALSE(Logged("Disconnected"));
}

TEST_F(ServerTest, ClientClaimingAMessageOverTheLimitIsDropped)
{
    Network_SetMaxMessage(1024);
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 4, false);
    ASSERT_GE(row, 0);
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    ServerTest_LogIn(client, Pump());
    ASSERT_TRUE(FramesUntilEvents(1));
    const int clientRow = static_cast<int>(Event(0).Real("socket"));
    ASSERT_TRUE(client.Send(ServerTest_Packet("fits")));
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(Event(1).Text(), "fits");
    ASSERT_TRUE(client.Send(ServerTest_Packet("too long", 4096)));
    EXPECT_TRUE(client.WaitClosed(Pump()));
    ASSERT_TRUE(FramesUntilEvents(3));
    EXPECT_EQ(Event(2).Real("type"), kNetEventDisconnect);
    EXPECT_EQ(Event(2).Real("socket"), clientRow);
    EXPECT_EQ(ServerTest_Server(row)->m_clientCount, 0);
    EXPECT_EQ(ServerTest_RowsInUse(), 1);
}

// A WebSocket server's client waits for its upgrade and is sent nothing; one
// that leaves before it still gets its disconnect event.
TEST_F(ServerTest, WebSocketClientLeavingBeforeItsUpgradeIsReported)
{
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_ws, port, 4, false);
    ASSERT_GE(row, 0);
    int clientRow = -1;
    {
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(FramesUntil([this] { return Logged("Connected"); }));
        zkServer* server = ServerTest_Server(row);
        ASSERT_EQ(server->m_clientCount, 1);
        for (int slot = 1; slot < kServerClientSlots; ++slot)
            if (server->m_clients[slot] != nullptr)
            {
                EXPECT_EQ(server->m_clients[slot]->m_state, kSocketStateAwaitingUpgrade);
                clientRow = server->m_clients[slot]->m_row;
            }
        Frames(3); // the server sends nothing before the upgrade

        pollfd entry{client.Fd(), POLLIN, 0};
        EXPECT_EQ(poll(&entry, 1, 0), 0);
        EXPECT_TRUE(NetTest_Events().empty());
    }
    ASSERT_TRUE(FramesUntilEvents(1));
    EXPECT_EQ(Event(0).Real("type"), kNetEventDisconnect);
    EXPECT_EQ(Event(0).Real("id"), row);
    EXPECT_EQ(Event(0).Real("socket"), clientRow);
    EXPECT_EQ(ServerTest_RowsInUse(), 1);
}

TEST_F(ServerTest, DatagramServerPostsEachDatagramForItsRow)
{
    const int port = NetTest_FreePort(SOCK_DGRAM);
    const int row = ServerTest_CreateServer(eSocketType_udp, port, 4, false);
    ASSERT_GE(row, 0);
    const zkSocket* listen = ServerTest_Server(row)->m_pListen;
    ASSERT_NE(listen->m_pDebuggerBuffer, nullptr);
    EXPECT_EQ(listen->m_pDebuggerBuffer->m_Type, kBufferGrow);
    EXPECT_EQ(listen->m_pDebuggerBuffer->m_Size, kSocketDebuggerBufferSize);

    LoopbackClient sender(port, SOCK_DGRAM);
    // An empty datagram must not hold back the ones behind it.
    ASSERT_TRUE(sender.SendTo({}));
    ASSERT_TRUE(sender.SendTo(ServerTest_Packet("framed")));
    ASSERT_TRUE(sender.SendTo({'r', 'a', 'w'}));
    ASSERT_TRUE(FramesUntil(
        []
        {
            size_t data = 0;
            for (const NetEvent& event : NetTest_Events())
                data += event.Real("type") == kNetEventData && event.Real("size") > 0 ? 1 : 0;
            return data >= 2;
        }));
    std::vector<std::string> texts;
    for (const NetEvent& event : NetTest_Events())
    {
        EXPECT_EQ(event.Real("type"), kNetEventData);
        EXPECT_EQ(event.Real("id"), row);
        EXPECT_EQ(event.strings.at("ip"), "127.0.0.1");
        EXPECT_EQ(event.Real("port"), sender.LocalPort());
        if (event.Real("size") > 0)
            texts.push_back(event.Text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"framed", "raw"}));
}

// A client has kNetworkPreLoginDeadlineUs from its accept to log in, or to
// upgrade on a WebSocket server: once that passes (on the network clock) it
// is closed with a line naming it and why, as if its peer had gone. A client
// of a raw server needs no login and stays.
TEST_F(ServerTest, ClientThatDoesNotLogInInTimeIsClosed)
{
    struct Case
    {
        const char* name;
        int type;
        bool raw;
        bool closed;
        size_t disconnectEvents; // a WebSocket client leaving before its upgrade gets one
    };
    const Case cases[] = {
        {"framed server, awaiting the login", eSocketType_tcp, false, true, 0},
        {"WebSocket server, awaiting the upgrade", eSocketType_ws, true, true, 1},
        {"raw server, connected at once", eSocketType_tcp, true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock;
        NetTest_Events().clear();
        m_console.text.clear();
        const int port = NetTest_FreePort();
        const int row = ServerTest_CreateServer(c.type, port, 4, c.raw);
        ASSERT_GE(row, 0);
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        const zkSocket* accepted = AcceptedClient(row);
        ASSERT_NE(accepted, nullptr);
        const int clientRow = accepted->m_row;
        EXPECT_EQ(accepted->m_acceptTime, NetTestClock::Now());

        clock.Advance(kNetworkPreLoginDeadlineUs);
        Frames(2);
        EXPECT_TRUE(RowInUse(clientRow)) << "the deadline itself is still in time";
        clock.Advance(1);
        Frame();
        EXPECT_EQ(RowInUse(clientRow), !c.closed);
        EXPECT_EQ(Logged(ServerTest_ClosingLine(clientRow, "it did not log in within 10000 ms.\n")), c.closed) << m_console.text;
        if (c.closed)
        {
            EXPECT_TRUE(client.WaitClosed(Pump()));
        }
        EXPECT_EQ(EventsOfType(kNetEventDisconnect).size(), c.disconnectEvents);
        FreeSocket(row);
    }
}

// Before its login a client keeps at most kNetworkPreLoginBytes (the parts of
// a message it announced, of a frame, of a message in pieces): each read
// takes no more than what is left of that, and the client is closed once it
// keeps that much. No event: it never logged in.
TEST_F(ServerTest, ClientKeepingTooMuchBeforeItsLoginIsClosed)
{
    const Bytes upgrade = B("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // A masked binary frame announcing 1,000,000 bytes, without them.
    const Bytes frameHead = {0x82, 0xFF, 0, 0, 0, 0, 0, 0x0F, 0x42, 0x40, 1, 2, 3, 4};
    struct Case
    {
        const char* name;
        int type;
        Bytes first; // all of it is kept
    };
    const Case cases[] = {
        {"framed server: a packet announcing more", eSocketType_tcp,
         ServerTest_Packet(std::string(30000, 'x'), 1000000)},
        {"WebSocket framed server: a frame announcing more", eSocketType_ws, Join({frameHead, Bytes(30000, 'y')})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTest_Events().clear();
        m_console.text.clear();
        const int port = NetTest_FreePort();
        const int row = ServerTest_CreateServer(c.type, port, 4, false);
        ASSERT_GE(row, 0);
        LoopbackClient client(port);
        ASSERT_TRUE(client.Connected());
        zkSocket* accepted = AcceptedClient(row);
        ASSERT_NE(accepted, nullptr);
        const int clientRow = accepted->m_row;
        if (c.type == eSocketType_ws)
        {
            ASSERT_TRUE(client.Send(upgrade));
            ASSERT_TRUE(FramesUntil([&] { return accepted->m_state == kSocketStateAwaitingLogin; }));
        }
        ASSERT_TRUE(client.Send(c.first));
        ASSERT_TRUE(FramesUntil([&] { return accepted->KeptBytes() == static_cast<int64_t>(c.first.size()); }));
        EXPECT_LE(accepted->m_receive.Capacity(), kNetworkPreLoginBytes);

        ASSERT_TRUE(client.Send(Bytes(kNetworkPreLoginBytes, 'z')));
        ASSERT_TRUE(FramesUntil([&] { return !RowInUse(clientRow); }));
        EXPECT_TRUE(Logged(ServerTest_ClosingLine(clientRow, "it keeps 65536 bytes before logging in, the limit is 65536.\n")))
            << m_console.text;
        EXPECT_TRUE(client.WaitClosed(Pump()));
        EXPECT_TRUE(NetTest_Events().empty());
        FreeSocket(row);
    }
}

// A logged-in client whose peer stops reading: what the OS does not take
// waits in its send queue, which never holds more than its limit; the send
// that would pass it fails, and the server's next pass closes the client
// with a line and the disconnect event.
TEST_F(ServerTest, PeerThatStopsReadingIsDisconnectedWhenItsSendQueueOverflows)
{
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 4, true);
    ASSERT_GE(row, 0);
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(FramesUntilEvents(1));
    ASSERT_EQ(Event(0).Real("type"), kNetEventConnect);
    const int clientRow = static_cast<int>(Event(0).Real("socket"));
    zkSocket* accepted = Network_RowSocket(clientRow);
    ASSERT_NE(accepted, nullptr);
    const int small = 4096;
    setsockopt(accepted->m_osHandle, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));

    const std::string payload(64 * 1024, 'p');
    const int size = static_cast<int>(payload.size());
    int result = 0;
    for (int sends = 0; sends < 1000 && result >= 0; ++sends)
    {
        result = accepted->SendPacket(payload.data(), size);
        ASSERT_LE(accepted->m_sendQueue.Size(), kNetworkSendQueueLimit);
    }
    ASSERT_EQ(result, -1);
    EXPECT_GT(accepted->m_sendQueue.Size() + size, kNetworkSendQueueLimit) << "the refused send did not fit";
    EXPECT_TRUE(RowInUse(clientRow)) << "the server closes it on its pass";

    Frame();
    EXPECT_FALSE(RowInUse(clientRow));
    EXPECT_TRUE(Logged(ServerTest_ClosingLine(clientRow, "the peer does not read: "))) << m_console.text;
    EXPECT_TRUE(Logged("Client(" + std::to_string(clientRow) + ") Disconnected: 127.0.0.1\n"));
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(Event(1).Real("type"), kNetEventDisconnect);
    EXPECT_EQ(Event(1).Real("id"), row);
    EXPECT_EQ(Event(1).Real("socket"), clientRow);
}

// A datagram server reads at most its datagram budget a pass; the rest wait.
TEST_F(ServerTest, DatagramServerReadsAtMostItsBudgetEachPass)
{
    const int port = NetTest_FreePort(SOCK_DGRAM);
    const int row = ServerTest_CreateServer(eSocketType_udp, port, 4, false);
    ASSERT_GE(row, 0);
    LoopbackClient sender(port, SOCK_DGRAM);
    const size_t count = kNetworkDatagramsPerUpdate + 10;
    for (size_t i = 0; i < count; ++i)
        ASSERT_TRUE(sender.SendTo(Bytes(64, 'd')));
    Frame();
    EXPECT_EQ(NetTest_Events().size(), static_cast<size_t>(kNetworkDatagramsPerUpdate));
    Frame();
    EXPECT_EQ(NetTest_Events().size(), count);
}
} // namespace
