// The socket table: rows, their release, the lock and the settings.
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Sockets/zkServer.h"
#include "Files/Networking/WebSocketClient.h"
#include "Files/Run/CommandLine.h"
#include "NetTestSupport.h"
#include "SocketTestSupport.h"

#include <climits>
#include <thread>
#include <vector>

namespace
{

using SocketTableTest = SocketTest;

// A socket row around one end of a socketpair; the other end is returned.
int PutPairedSocket(int row, int* peer)
{
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    // The row must already be taken with Network_AllocRow: only the socket is filled in here, and
    // inUse is left as it was.
    SocketSlot& slot = Network_Slots()[row];
    // From here ends[0] belongs to the socket object, while the caller has to close ends[1]
    // itself.
    slot.socket = new zkSocket(ends[0], eSocketType_tcp, true);
    slot.socket->m_row = row;
    *peer = ends[1];
    return 0;
}

TEST_F(SocketTableTest, RowsAreTakenLowestFirstAndTheSixtyFifthFails)
{
    // Rows run from 0 to 63, and each fresh row must come back in use but otherwise empty,
    // whatever it held before.
    for (int expected = 0; expected < kSocketRows; ++expected)
    {
        ASSERT_EQ(Network_AllocRow(), expected);
        const SocketSlot& slot = Network_Slots()[expected];
        EXPECT_TRUE(slot.inUse);
        EXPECT_FALSE(slot.serverClient);
        EXPECT_EQ(slot.socket, nullptr);
        EXPECT_EQ(slot.server, nullptr);
    }
    EXPECT_EQ(Network_AllocRow(), kSocketNoRow);

    // Row 17 is released before row 5, yet 5 is handed out first, so rows are not reused in the
    // order they were freed.
    FreeSocket(17);
    FreeSocket(5);
    EXPECT_EQ(Network_AllocRow(), 5);
    EXPECT_EQ(Network_AllocRow(), 17);
    EXPECT_EQ(Network_AllocRow(), kSocketNoRow);
}

TEST_F(SocketTableTest, RowsOutsideTheTableAreReportedAndNothingChanges)
{
    // Row 0 is taken so that the last check can tell whether a bad index disturbed a live row.
    ASSERT_EQ(Network_AllocRow(), 0);
    struct Case
    {
        int row;
        const char* line;
    };
    // 64 is the first index past the end and -1 the last one before the start, so both edges of
    // the range are covered.
    for (const Case& c : {Case{64, "FreeSocket: Specified socket 64 invalid\n"},
                          Case{1000, "FreeSocket: Specified socket 1000 invalid\n"},
                          Case{-1, "FreeSocket: Specified socket -1 invalid\n"}})
    {
        // The console is emptied for each case because the comparison below is exact and must see
        // this case's line alone.
        m_console.text.clear();
        FreeSocket(c.row);
        EXPECT_EQ(m_console.text, c.line);
        EXPECT_EQ(Network_RowSocket(c.row), nullptr);
    }
    EXPECT_TRUE(Network_Slots()[0].inUse);
}

TEST_F(SocketTableTest, FreeingAFreeRowDoesNothing)
{
    ASSERT_EQ(Network_AllocRow(), 0);
    ASSERT_EQ(Network_AllocRow(), 1);
    FreeSocket(1);
    // Row 1 is freed twice and row 2 was never taken. Both are valid indexes, so unlike an index
    // outside the table they leave the console silent.
    FreeSocket(1);
    FreeSocket(2);
    EXPECT_TRUE(Network_Slots()[0].inUse);
    EXPECT_FALSE(Network_Slots()[1].inUse);
    EXPECT_EQ(m_console.text, "");
    EXPECT_EQ(Network_AllocRow(), 1);
}

TEST_F(SocketTableTest, FreeingASocketRowClosesTheSocketAndClearsTheRow)
{
    const int row = Network_AllocRow();
    int peer = -1;
    ASSERT_EQ(PutPairedSocket(row, &peer), 0);
    // Set by hand because a fresh row has it false, and the check after the release would then
    // prove nothing.
    Network_Slots()[row].serverClient = true;
    EXPECT_EQ(Network_RowSocket(row), Network_Slots()[row].socket);

    FreeSocket(row);

    const SocketSlot& slot = Network_Slots()[row];
    EXPECT_FALSE(slot.inUse);
    EXPECT_FALSE(slot.serverClient);
    EXPECT_EQ(slot.socket, nullptr);
    EXPECT_EQ(slot.server, nullptr);
    EXPECT_EQ(Network_RowSocket(row), nullptr);
    // The peer sees the end of the stream: the OS socket was closed.
    char byte = 0;
    ASSERT_TRUE(SocketTest_Readable(peer));
    // A read of 0 bytes is the end of the stream. Waiting for readability first keeps this read
    // from blocking if the other end were still open.
    EXPECT_EQ(read(peer, &byte, 1), 0);
    close(peer);
}

TEST_F(SocketTableTest, FreeingBySocketObjectFindsItsRow)
{
    // Row 0 is in use without a socket, so the search has to pass over it to reach the socket in
    // row 1.
    ASSERT_EQ(Network_AllocRow(), 0);
    const int row = Network_AllocRow();
    int peer = -1;
    ASSERT_EQ(PutPairedSocket(row, &peer), 0);
    zkSocket* socket = Network_Slots()[row].socket;
    zkSocket stranger(eSocketType_tcp);

    EXPECT_EQ(Network_FreeSocketObject(&stranger), kSocketNoRow);
    // Row 0 holds a null socket pointer, so a plain pointer comparison would match it here and
    // free the wrong row.
    EXPECT_EQ(Network_FreeSocketObject(nullptr), kSocketNoRow);
    EXPECT_EQ(Network_FreeSocketObject(socket), row);
    EXPECT_FALSE(Network_Slots()[row].inUse);
    EXPECT_TRUE(Network_Slots()[0].inUse);
    close(peer);
}

TEST_F(SocketTableTest, FreeAllEmptiesEveryRow)
{
    std::vector<int> peers;
    for (int row = 0; row < kSocketRows; ++row)
    {
        ASSERT_EQ(Network_AllocRow(), row);
        // Even rows get a socket and odd rows stay taken but empty, so the release meets both
        // kinds, 32 of each.
        if (row % 2 == 0)
        {
            int peer = -1;
            ASSERT_EQ(PutPairedSocket(row, &peer), 0);
            peers.push_back(peer);
        }
    }
    Network_FreeAll();
    for (int row = 0; row < kSocketRows; ++row)
        EXPECT_FALSE(Network_Slots()[row].inUse) << row;
    EXPECT_EQ(Network_AllocRow(), 0);
    for (int peer : peers)
        close(peer);
}

TEST_F(SocketTableTest, TheLockIsRecursiveAndHeldAcrossTheTableCalls)
{
    NetworkLock outer;
    // A second guard on the same thread would deadlock with a plain mutex, and the table calls
    // below run with both guards held.
    NetworkLock inner;
    EXPECT_EQ(Network_AllocRow(), 0);
    FreeSocket(0);
    EXPECT_FALSE(Network_Slots()[0].inUse);
}

TEST_F(SocketTableTest, AnotherThreadWaitsForTheLock)
{
    // -2 stands for "no result yet", so it can be told apart from the row 0 expected at the end.
    std::atomic<int> taken{-2};
    // Declared outside the block so that it can be joined after the lock is released. Joining
    // inside would deadlock, since the thread is waiting for that lock.
    std::thread other;
    {
        NetworkLock lock;
        other = std::thread([&taken] { taken = Network_AllocRow(); });
        // The other thread cannot finish while the lock is held.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A thread that starts late also leaves -2 here, so a slow machine cannot make this check
        // fail.
        EXPECT_EQ(taken.load(), -2);
    }
    other.join();
    EXPECT_EQ(taken.load(), 0);
}

TEST_F(SocketTableTest, DestroyingASocketFreesWhatItOwns)
{
    // The sanitizer build reports anything left behind.
    auto* socket = new zkSocket(eSocketType_ws);
    // The socket takes over the URL and the debugger buffer, so both come from new and the test
    // never deletes them. With the OS handle and the receive buffer added below, the destructor
    // has four things to release.
    socket->m_pURL = new WebSocketURL{0, "127.0.0.1", 80, "/"};
    socket->m_pDebuggerBuffer = new Buffer_Standard(kSocketDebuggerBufferSize, kBufferGrow, 1);
    ASSERT_GE(socket->CreateSocket(), 0);
    ASSERT_TRUE(socket->m_receive.Reserve(kSocketReceiveSize));
    delete socket;
}

TEST(SocketTypesTest, TypesAreClassifiedByKind)
{
    struct Case
    {
        int type;
        bool stream, datagram, webSocket;
    };
    // Each row reads type, stream, datagram, web socket. Types 6 and 7 are web sockets and streams
    // at once, while 2, 8 and -1 belong to no kind and must answer false three times.
    const Case cases[] = {
        {0, true, false, false},  {1, false, true, false},   {2, false, false, false}, {3, true, false, false},
        {4, false, true, false},  {5, false, true, false},   {6, true, false, true},   {7, true, false, true},
        {8, false, false, false}, {-1, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Socket_IsStreamType(c.type), c.stream) << c.type;
        EXPECT_EQ(Socket_IsDatagramType(c.type), c.datagram) << c.type;
        EXPECT_EQ(Socket_IsWebSocketType(c.type), c.webSocket) << c.type;
    }
}

TEST(SocketTypesTest, ANewSocketStartsEmpty)
{
    zkSocket socket(eSocketType_udp);
    EXPECT_EQ(socket.m_osHandle, kSocketNoHandle);
    EXPECT_EQ(socket.m_broadcastHandle, kSocketNoHandle);
    EXPECT_EQ(socket.m_type, eSocketType_udp);
    EXPECT_EQ(socket.m_state, kSocketStateNew);
    EXPECT_EQ(socket.m_readTimeout, kSocketDefaultTimeout);
    EXPECT_EQ(socket.m_writeTimeout, kSocketDefaultTimeout);
    EXPECT_EQ(socket.m_row, kSocketNoRow);
    EXPECT_EQ(socket.m_receive.Capacity(), 0);

    // The handle is -1, so no OS socket is needed. The last argument decides whether the receive
    // buffer is reserved at construction: true gives kServerClientReceiveSize, false leaves it at
    // 0.
    zkSocket accepted(-1, eSocketType_tcp, true);
    EXPECT_EQ(accepted.m_receive.Capacity(), kServerClientReceiveSize);
    zkSocket bare(-1, eSocketType_tcp, false);
    EXPECT_EQ(bare.m_receive.Capacity(), 0);
}

// The message limit is shared by the whole process, so it is put back after each test and a small
// limit cannot leak into later ones.
class NetBytesTest : public ::testing::Test
{
  protected:
    void TearDown() override { Network_SetMaxMessage(kNetworkDefaultMaxMessage); }
};

TEST_F(NetBytesTest, ReserveGrowsOnlyWithinTheLimit)
{
    Network_SetMaxMessage(1000);
    const int64_t limit = 1000 + kNetBytesHeadroom;
    ASSERT_EQ(NetBytes_Limit(), limit);
    NetBytes bytes;
    struct Case
    {
        int64_t size;
        bool granted;
        int32_t capacity;
    };
    // One buffer goes through all the cases, so their order matters. After 100 is granted, asking
    // for 50 succeeds without shrinking it, and a refused size leaves the capacity at 100. The
    // limit itself is still allowed.
    const Case cases[] = {
        {-1, false, 0},
        {0, true, 0},
        {100, true, 100},
        {50, true, 100},
        {limit + 1, false, 100},
        {INT64_MAX, false, 100},
        {limit, true, static_cast<int32_t>(limit)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(bytes.Reserve(c.size), c.granted) << c.size;
        EXPECT_EQ(bytes.Capacity(), c.capacity) << c.size;
    }
}

TEST_F(NetBytesTest, TheLimitNeverPassesInt32Max)
{
    // The limit is the message size plus the headroom, which would pass INT32_MAX here, so it has
    // to stop at that value.
    Network_SetMaxMessage(INT32_MAX);
    EXPECT_EQ(NetBytes_Limit(), INT32_MAX);
    NetBytes bytes;
    // The cast comes before the addition so that the sum is done in 64 bits. In 32 bits it would
    // overflow.
    EXPECT_FALSE(bytes.Reserve(static_cast<int64_t>(INT32_MAX) + 1));
    EXPECT_EQ(bytes.Capacity(), 0);
    // A negative setting is stored as 0.
    Network_SetMaxMessage(-5);
    EXPECT_EQ(Network_MaxMessage(), 0);
}

// The timeout, the debug option and the hooks are global. Resetting them lets the tests below
// check the defaults in whatever order they run.
class NetworkSettingsTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        g_network_connect_timeout = kNetworkDefaultConnectTimeout;
        g_RunnerOptions.networkDebug = false;
        Network_SetDebuggerHooks(NetworkDebuggerHooks{});
    }
};

TEST_F(NetworkSettingsTest, TimedOutMeansMicrosecondsAboveTheMillisecondTimeout)
{
    struct Case
    {
        int32_t timeoutMs;
        int64_t start, now;
        bool timedOut;
    };
    // The timeout is in milliseconds and the times in microseconds, and the comparison is strict.
    // 50000 ms is 50000000 µs: exactly that much elapsed is still in time, one more is not. In the
    // third case 50001000 - 1000 is again 50000000. With a timeout of 0, a single microsecond is
    // enough.
    const Case cases[] = {
        {50000, 0, 50000000, false},   {50000, 0, 50000001, true},     {50000, 1000, 50001000, false},
        {100, 5000000, 5100001, true}, {100, 5000000, 5099999, false}, {0, 7, 8, true},
    };
    // Checked before the loop, which overwrites the setting.
    EXPECT_EQ(g_network_connect_timeout.load(), 50000);
    for (const Case& c : cases)
    {
        g_network_connect_timeout = c.timeoutMs;
        EXPECT_EQ(Network_TimedOut(c.start, c.now), c.timedOut) << c.timeoutMs << " " << c.now;
    }
}

TEST_F(NetworkSettingsTest, TracingFollowsTheNetworkDebugOption)
{
    g_RunnerOptions.networkDebug = false;
    EXPECT_FALSE(Network_Tracing());
    g_RunnerOptions.networkDebug = true;
    EXPECT_TRUE(Network_Tracing());
}

// Never called; only its address is compared.
void RecordLogin(zkSocket*) {}

TEST_F(NetworkSettingsTest, DebuggerHooksAreStoredAndStartEmpty)
{
    EXPECT_EQ(Network_DebuggerHooks().loggedIn, nullptr);
    EXPECT_EQ(Network_DebuggerHooks().packet, nullptr);
    // The braces set every hook to null, so the ones not assigned stay empty once stored.
    NetworkDebuggerHooks hooks{};
    hooks.loggedIn = RecordLogin;
    Network_SetDebuggerHooks(hooks);
    EXPECT_EQ(Network_DebuggerHooks().loggedIn, &RecordLogin);
    EXPECT_EQ(Network_DebuggerHooks().disconnected, nullptr);
}

} // namespace

namespace
{

// A raw TCP server in a row of the table, with loopback clients made by the
// test; the server's processing gives each accepted client a row.
class SocketTableServerTest : public NetTest
{
  protected:
    void SetUp() override
    {
        NetTest::SetUp();
        m_serverRow = Network_AllocRow();
        ASSERT_GE(m_serverRow, 0);
        m_server = new zkServer(true);
        // The server goes into the row's server field rather than its socket field, and it is told
        // its row before it starts.
        Network_Slots()[m_serverRow].server = m_server;
        m_server->SetRow(m_serverRow);
        // Port 0 lets the system choose a free port, which is then read back from the listening
        // socket for the clients to use.
        ASSERT_EQ(m_server->Start(eSocketType_tcp, 0, 8, false, INADDR_LOOPBACK), 0);
        m_port = SocketTest_LocalPort(m_server->m_pListen->m_osHandle);
    }
    void TearDown() override
    {
        for (int client : m_clients)
            close(client);
        NetTest::TearDown();
    }
    // Connects one client and processes the servers until it has a row.
    int ConnectClient()
    {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = SocketTest_Loopback(m_port);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns int. The kernel completes the connection from the listen backlog,
        // so connect does not need the server to have run yet.
        EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        m_clients.push_back(client);
        // Counted before any processing, so the wait below ends exactly when this client has been
        // accepted.
        const int wanted = m_server->m_clientCount + 1;
        EXPECT_TRUE(FramesUntil(
            [&]
            {
                Network_ProcessServers();
                return m_server->m_clientCount == wanted;
            }));
        return client;
    }
    // The row of the server's client whose peer is the test's `client`.
    int ClientRow(int client) const
    {
        // The two ends are matched by port: the port the server sees as the remote one is the
        // local port of the test's own socket. Returns -1 if no row matches.
        for (int row = 0; row < kSocketRows; ++row)
        {
            const SocketSlot& slot = Network_Slots()[row];
            if (slot.inUse && slot.serverClient && slot.socket != nullptr &&
                slot.socket->m_otherPort == SocketTest_LocalPort(client))
                return row;
        }
        return -1;
    }
    static bool SeesEnd(int client)
    {
        char byte = 0;
        return SocketTest_Readable(client) && read(client, &byte, 1) == 0;
    }

    int m_serverRow = -1;
    // The row's server pointer is cleared when the row is freed but this copy is not, so it must
    // not be used after that.
    zkServer* m_server = nullptr;
    int m_port = -1;
    std::vector<int> m_clients;
};

TEST_F(SocketTableServerTest, TheServerRowNamesItsListeningSocket)
{
    // A server row has its server set instead of a socket, so the lookup has to answer with the
    // listening socket.
    EXPECT_EQ(Network_RowSocket(m_serverRow), m_server->m_pListen);
}

TEST_F(SocketTableServerTest, FreeingAServerRowFreesTheRowsOfItsClients)
{
    const int first = ConnectClient();
    const int second = ConnectClient();
    // The rows are looked up before the release, because afterwards they could no longer be found
    // by port.
    const int firstRow = ClientRow(first);
    const int secondRow = ClientRow(second);
    ASSERT_GE(firstRow, 0);
    ASSERT_GE(secondRow, 0);
    // A row that has nothing to do with the server, which must survive the release.
    const int otherRow = Network_AllocRow();
    ASSERT_GE(otherRow, 0);
    Network_Slots()[otherRow].socket = new zkSocket(eSocketType_udp);

    FreeSocket(m_serverRow);

    for (int row : {m_serverRow, firstRow, secondRow})
    {
        EXPECT_FALSE(Network_Slots()[row].inUse) << row;
        EXPECT_FALSE(Network_Slots()[row].serverClient) << row;
        EXPECT_EQ(Network_Slots()[row].socket, nullptr) << row;
        EXPECT_EQ(Network_Slots()[row].server, nullptr) << row;
    }
    EXPECT_TRUE(Network_Slots()[otherRow].inUse);
    EXPECT_TRUE(SeesEnd(first));
    EXPECT_TRUE(SeesEnd(second));
}

TEST_F(SocketTableServerTest, FreeingAClientRowTakesItOutOfItsServer)
{
    const int first = ConnectClient();
    const int second = ConnectClient();
    const int firstRow = ClientRow(first);
    ASSERT_GE(firstRow, 0);
    zkSocket* leaving = Network_Slots()[firstRow].socket;
    // Asked before the release, since the pointer must not be used once its socket has been freed.
    ASSERT_TRUE(m_server->HasClient(leaving));
    ASSERT_EQ(m_server->m_clientCount, 2);

    EXPECT_EQ(Network_FreeSocketObject(leaving), firstRow);

    EXPECT_FALSE(Network_Slots()[firstRow].inUse);
    EXPECT_EQ(m_server->m_clientCount, 1);
    EXPECT_TRUE(Network_Slots()[m_serverRow].inUse);
    EXPECT_GE(ClientRow(second), 0);
    EXPECT_TRUE(SeesEnd(first));
    // The server goes on serving: a new client takes the freed row.
    const int third = ConnectClient();
    // The lowest free row is reused: with the server in row 0 and the clients in 1 and 2, freeing
    // 1 gives the third client row 1.
    EXPECT_EQ(ClientRow(third), firstRow);
}

} // namespace
