// Servers with python clients: the identification, the login and its
// answer, refusal of clients beyond the maximum, raw servers and the
// debugger's server, whose connections go through the debugger hooks.
#include "NetTestSupport.h"
#include "ServerTestSupport.h"

#include "Files/Buffer/IBuffer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace
{
class ServerPeersTest : public NetTest
{
  protected:
    static std::function<void()> Pump()
    {
        return [] { Frame(); };
    }
    static const NetEvent& Event(size_t index) { return NetTest_Events().at(index); }
    static std::vector<std::string> Args(int port, std::vector<std::string> steps)
    {
        steps.insert(steps.begin(), std::to_string(port));
        return steps;
    }
    static std::string LoginStep(const std::vector<uint8_t>& login) { return "send:" + ServerTest_Hex(login); }
};

using KeySet = std::set<std::string>;
const KeySet kConnectKeys = {"type", "id", "socket", "port", "other_port", "ip"};

KeySet Keys(const NetEvent& event)
{
    return KeySet(event.keys.begin(), event.keys.end());
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(ServerPeersTest, FramedServerWithOneSlotGreetsLogsInAndRefuses)
{
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 1, false);
    ASSERT_GE(row, 0);

    // "a" logs in and sends a packet; "b" comes while "a" holds the one slot.
    PythonPeer peer(kServerTestPeer, Args(port, {"recv:18", LoginStep(ServerTest_Login()), "recv:12", "packet:hello",
                                                 "open:b", "eof", "use:a", "until:71"}));
    const int firstPort = std::stoi(peer.WaitForLine("connected ", Pump()));
    EXPECT_EQ(peer.WaitForLine("0 recv ", Pump()), ServerTest_Hex(ServerTest_Identification()));
    EXPECT_EQ(peer.WaitForLine("2 recv ", Pump()), ServerTest_Hex(ServerTest_Answer()));
    ASSERT_TRUE(FramesUntilEvents(2));
    const NetEvent& connected = Event(0);
    EXPECT_EQ(Keys(connected), kConnectKeys);
    EXPECT_EQ(connected.Real("type"), kNetEventConnect);
    EXPECT_EQ(connected.Real("id"), row);
    const int clientRow = static_cast<int>(connected.Real("socket"));
    EXPECT_NE(clientRow, row);
    EXPECT_EQ(connected.Real("port"), port);
    EXPECT_EQ(connected.Real("other_port"), firstPort);
    EXPECT_EQ(connected.strings.at("ip"), "127.0.0.1");
    EXPECT_EQ(Event(1).Real("type"), kNetEventData);
    EXPECT_EQ(Event(1).Real("id"), clientRow);
    EXPECT_EQ(Event(1).Text(), "hello");

    // The one slot is taken: "b" gets exactly the refusal, then the end.
    EXPECT_EQ(peer.WaitForLine("5 eof ", Pump()), ServerTest_Hex({'V', 'L', ':', 'B', 'Y', 'E'}));
    EXPECT_TRUE(Logged("Client Refused: 127.0.0.1\n"));
    EXPECT_EQ(ServerTest_Server(row)->m_clientCount, 1);
    EXPECT_EQ(ServerTest_RowsInUse(), 2);
    EXPECT_EQ(NetTest_Events().size(), 2u);

    // "a" leaves on the test's word; its row goes and the next client is taken.
    ASSERT_EQ(Network_RowSocket(clientRow)->Send("q", 1), 1);
    EXPECT_EQ(peer.WaitExit(Pump()), 0);
    ASSERT_TRUE(FramesUntilEvents(3));
    const NetEvent& left = Event(2);
    EXPECT_EQ(Keys(left), kConnectKeys);
    EXPECT_EQ(left.Real("type"), kNetEventDisconnect);
    EXPECT_EQ(left.Real("id"), row);
    EXPECT_EQ(left.Real("socket"), clientRow);
    EXPECT_EQ(left.Real("other_port"), firstPort);
    EXPECT_TRUE(Logged("Client(" + std::to_string(clientRow) + ") Disconnected: 127.0.0.1\n"));
    EXPECT_EQ(ServerTest_RowsInUse(), 1);

    LoopbackClient next(port);
    ASSERT_TRUE(next.Connected());
    ServerTest_LogIn(next, Pump());
    ASSERT_TRUE(FramesUntilEvents(4));
    EXPECT_EQ(Event(3).Real("type"), kNetEventConnect);
    EXPECT_EQ(Event(3).Real("other_port"), next.LocalPort());
}

// One peer: "a" connects and never logs in, then each case logs in badly on
// a connection of its own. None of them ever shows up as an event. The peer
// keeps "a" open until the last case has been checked.
TEST_F(ServerPeersTest, BadLoginIsDroppedWithoutEvents)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> login;
    };
    const Case cases[] = {
        {"first signature", ServerTest_Login(kNetworkLoginSignature1 ^ 1u)},
        {"second signature", ServerTest_Login(kNetworkLoginSignature1, kNetworkLoginSignature2 + 1)},
        {"size word", ServerTest_Login(kNetworkLoginSignature1, kNetworkLoginSignature2, 12)},
        {"answer words", ServerTest_Words({kNetworkAnswerSignature1, kNetworkAnswerSignature2, kNetworkLoginSize, 0})},
        {"short", ServerTest_Words({kNetworkLoginSignature1, kNetworkLoginSignature2, kNetworkLoginSize})},
    };
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 8, false);
    ASSERT_GE(row, 0);
    std::vector<std::string> steps;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        steps.push_back("open:c" + std::to_string(i));
        steps.push_back("recv:18");
        steps.push_back(LoginStep(cases[i].login));
        steps.push_back("eof");
    }
    const std::string gate = "/tmp/zk-netpeer-gate-" + std::to_string(getpid()) + "-" + std::to_string(port);
    std::remove(gate.c_str());
    steps.push_back("wait:" + gate);
    PythonPeer peer(kServerTestPeer, Args(port, steps));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        // The server closes: nothing but the identification came.
        EXPECT_EQ(peer.WaitForLine(std::to_string(4 * i + 3) + " eof", Pump()), " ");
        EXPECT_EQ(Occurrences(m_console.text, "ERROR: login failed\n"), i + 1);
        EXPECT_EQ(ServerTest_Server(row)->m_clientCount, 1); // "a" alone
        EXPECT_EQ(ServerTest_RowsInUse(), 2);
    }
    std::ofstream(gate).put('\n');
    EXPECT_EQ(peer.WaitExit(Pump()), 0);
    std::remove(gate.c_str());
    ASSERT_TRUE(FramesUntil([row] { return ServerTest_Server(row)->m_clientCount == 0; }));
    EXPECT_EQ(ServerTest_RowsInUse(), 1);
    Frames(5);
    EXPECT_TRUE(NetTest_Events().empty());
}

TEST_F(ServerPeersTest, RawServerConnectsAtAcceptAndSendsNothing)
{
    const int port = NetTest_FreePort();
    const int row = ServerTest_CreateServer(eSocketType_tcp, port, 4, true);
    ASSERT_GE(row, 0);
    PythonPeer peer(kServerTestPeer, Args(port, {"until:71", "send:72617721", "eof"}));
    const int peerPort = std::stoi(peer.WaitForLine("connected ", Pump()));
    ASSERT_TRUE(FramesUntilEvents(1));
    EXPECT_EQ(Keys(Event(0)), kConnectKeys);
    EXPECT_EQ(Event(0).Real("type"), kNetEventConnect);
    EXPECT_EQ(Event(0).Real("other_port"), peerPort);
    const int clientRow = static_cast<int>(Event(0).Real("socket"));

    // Everything before the test's "q" would be what the server sent.
    ASSERT_EQ(Network_RowSocket(clientRow)->Send("q", 1), 1);
    EXPECT_EQ(peer.WaitForLine("0 until", Pump()), " ");
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(Event(1).Real("type"), kNetEventData);
    EXPECT_EQ(Event(1).Real("id"), clientRow);
    EXPECT_EQ(Event(1).Text(), "raw!");
    EXPECT_EQ(Keys(Event(1)), (KeySet{"type", "id", "buffer", "size", "ip", "port"}));

    // Destroying the client's row closes it and takes it from the server.
    FreeSocket(clientRow);
    EXPECT_EQ(ServerTest_Server(row)->m_clientCount, 0);
    EXPECT_EQ(peer.WaitExit(Pump()), 0);
}

// What the debugger hooks saw.
struct HookLog
{
    std::vector<zkSocket*> loggedIn;
    std::vector<zkSocket*> disconnected;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int> bufferPositions;
    std::vector<int> rows;
};
HookLog g_hookLog;

void RecordLoggedIn(zkSocket* connection)
{
    g_hookLog.loggedIn.push_back(connection);
    g_hookLog.rows.push_back(connection->m_row);
}
void RecordDisconnected(zkSocket* connection)
{
    g_hookLog.disconnected.push_back(connection);
}
void RecordPacket(zkSocket* connection, IBuffer* buffer, const uint8_t* packet, int length)
{
    g_hookLog.packets.emplace_back(packet, packet + length);
    g_hookLog.bufferPositions.push_back(buffer == nullptr ? -1 : buffer->m_Position);
    g_hookLog.rows.push_back(connection->m_row);
    if (buffer != nullptr)
        buffer->Seek(kBufferSeekStart, 100); // the next packet must find it rewound
}

class DebuggerServerTest : public ServerPeersTest
{
  protected:
    void SetUp() override
    {
        ServerPeersTest::SetUp();
        g_hookLog = HookLog{};
        Network_SetDebuggerHooks(
            NetworkDebuggerHooks{RecordLoggedIn, RecordDisconnected, RecordPacket, nullptr, nullptr});
    }
    void TearDown() override
    {
        Network_SetDebuggerHooks(NetworkDebuggerHooks{});
        ServerPeersTest::TearDown();
    }
};

TEST_F(DebuggerServerTest, ConnectionGoesThroughTheHooksWithoutARow)
{
    const int port = NetTest_FreePort();
    zkServer server(false);
    ASSERT_EQ(server.Start(eSocketType_tcp, port, 1, true, INADDR_LOOPBACK), 0);
    const auto serve = [&server]
    {
        server.Process();
        Async_ProcessRequests();
    };
    const std::vector<uint8_t> one = ServerTest_DebuggerPacket("step");
    const std::vector<uint8_t> two = ServerTest_DebuggerPacket("breakpoint 12");
    PythonPeer peer(kServerTestPeer,
                    Args(port, {"recv:18", LoginStep(ServerTest_Login()), "recv:12", "send:" + ServerTest_Hex(one),
                                "packet:not for the debugger", "send:" + ServerTest_Hex(two)}));
    EXPECT_EQ(peer.WaitForLine("2 recv ", serve), ServerTest_Hex(ServerTest_Answer()));
    EXPECT_EQ(peer.WaitExit(serve), 0);
    ASSERT_TRUE(FramesUntil(
        [&]
        {
            serve();
            return !g_hookLog.disconnected.empty();
        },
        std::chrono::seconds(20)));

    ASSERT_EQ(g_hookLog.loggedIn.size(), 1u);
    EXPECT_EQ(g_hookLog.disconnected, g_hookLog.loggedIn);
    EXPECT_EQ(g_hookLog.packets, (std::vector<std::vector<uint8_t>>{one, two}));
    EXPECT_EQ(g_hookLog.bufferPositions, (std::vector<int>{0, 0}));
    EXPECT_EQ(g_hookLog.rows, (std::vector<int>{kSocketNoRow, kSocketNoRow, kSocketNoRow}));
    EXPECT_TRUE(Logged("Client(-1) Connected: 127.0.0.1\n"));
    EXPECT_TRUE(Logged("Client(-1) Disconnected: 127.0.0.1\n"));
    EXPECT_EQ(server.m_clientCount, 0);
    EXPECT_EQ(ServerTest_RowsInUse(), 0);
    EXPECT_TRUE(NetTest_Events().empty());
}

TEST_F(DebuggerServerTest, NullHooksDoNothing)
{
    Network_SetDebuggerHooks(NetworkDebuggerHooks{});
    const int port = NetTest_FreePort();
    zkServer server(false);
    ASSERT_EQ(server.Start(eSocketType_tcp, port, 1, true, INADDR_LOOPBACK), 0);
    const auto serve = [&server]
    {
        server.Process();
        Async_ProcessRequests();
    };
    PythonPeer peer(kServerTestPeer, Args(port, {"recv:18", LoginStep(ServerTest_Login()), "recv:12",
                                                 "send:" + ServerTest_Hex(ServerTest_DebuggerPacket("go"))}));
    EXPECT_EQ(peer.WaitExit(serve), 0);
    ASSERT_TRUE(FramesUntil(
        [&]
        {
            serve();
            return Logged("Disconnected");
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(server.m_clientCount, 0);
    EXPECT_TRUE(NetTest_Events().empty());
}
} // namespace

namespace
{
// The debugger's connection has no row to free it: the server takes it along.
TEST_F(DebuggerServerTest, ServerGoingTakesItsConnectionAlong)
{
    const int port = NetTest_FreePort();
    auto server = std::make_unique<zkServer>(false);
    ASSERT_EQ(server->Start(eSocketType_tcp, port, 1, true, INADDR_LOOPBACK), 0);
    zkServer* serving = server.get();
    const auto serve = [serving] { serving->Process(); };
    LoopbackClient client(port);
    ASSERT_TRUE(client.Connected());
    ServerTest_LogIn(client, serve);
    ASSERT_EQ(g_hookLog.loggedIn.size(), 1u);
    EXPECT_EQ(server->m_clientCount, 1);
    EXPECT_EQ(ServerTest_RowsInUse(), 0);
    server.reset();
    EXPECT_TRUE(client.WaitClosed([] {}));
    EXPECT_TRUE(g_hookLog.disconnected.empty());
}
} // namespace
