// What a logged-in client may keep unfinished on a server, on live loopback
// connections: input kept unfinished must keep coming (at least
// kNetworkUnfinishedMinBytes in each kNetworkUnfinishedWindowUs of the
// network's clock, which the test moves), and all clients of a server keep
// no more than its budget between them. A client past either is closed with
// a line naming it and why, and its disconnect event.
#include "NetTestSupport.h"
#include "ServerTestSupport.h"
#include "WebSocketTestFrames.h"

#include "Files/Networking/WebSocketFrame.h"
#include "Files/Networking/WebSocketRules.h"

#include <algorithm>

namespace
{
using Bytes = std::vector<uint8_t>;

auto* const Join = &NetTest_Join;

Bytes Slice(const Bytes& bytes, size_t from, size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes Binary(size_t size, bool final = true, bool continuation = false)
{
    return WsTest_ClientFrame(continuation ? kWebSocketOpContinuation : kWebSocketOpBinary, Bytes(size, 'p'), final);
}

// Pings of the most a control frame carries, at least `bytes` of them.
Bytes Pings(size_t bytes)
{
    const Bytes ping = WsTest_ClientFrame(kWebSocketOpPing, Bytes(kWebSocketMaxControlPayload, 'i'));
    Bytes pings;
    while (pings.size() < bytes)
        pings = Join({pings, ping});
    return pings;
}

// A framed packet whose header announces `announced` payload bytes, with
// `sent` of them.
Bytes Announced(size_t sent, size_t announced)
{
    return ServerTest_Packet(std::string(sent, 'p'), static_cast<uint32_t>(announced));
}

class ServerUnfinishedTest : public NetTest
{
  protected:
    void TearDown() override
    {
        Network_SetUnfinishedBudget(kNetworkDefaultUnfinishedBudget);
        NetTest::TearDown();
    }
    static std::function<void()> Pump()
    {
        return [] { Frame(); };
    }
    // A framed server, or a raw WebSocket one, on a free loopback port.
    void Start(bool websocket)
    {
        m_websocket = websocket;
        m_port = NetTest_FreePort();
        m_row = ServerTest_CreateServer(websocket ? eSocketType_ws : eSocketType_tcp, m_port, 8, websocket, nullptr,
                                        INADDR_LOOPBACK);
        ASSERT_GE(m_row, 0);
    }
    // The client logs in (or upgrades); its accepted socket, once the
    // script has heard that it connected.
    zkSocket* LogIn(LoopbackClient& client)
    {
        const size_t connects = EventsOfType(kNetEventConnect).size();
        if (m_websocket)
        {
            const std::string request = WsTest_Request();
            EXPECT_TRUE(client.Send(Bytes(request.begin(), request.end())));
            const Bytes answer = client.Receive(WsTest_Answer().size(), Pump());
            EXPECT_EQ(std::string(answer.begin(), answer.end()), WsTest_Answer());
        }
        else
            ServerTest_LogIn(client, Pump());
        if (!FramesUntil([&] { return EventsOfType(kNetEventConnect).size() > connects; }))
            return nullptr;
        const NetEvent* last = nullptr;
        for (const NetEvent& event : NetTest_Events())
            if (event.Real("type") == kNetEventConnect)
                last = &event;
        return Network_RowSocket(static_cast<int>(last->Real("socket")));
    }
    // Sends the bytes and runs frames until the server has read them all
    // (the client's row still holding it). After a failure the socket may
    // be freed, so the caller stops there: ASSERT_TRUE(Feed(...)), a call
    // that drops the result being a warning ([[nodiscard]]).
    [[nodiscard]] ::testing::AssertionResult Feed(LoopbackClient& client, zkSocket* accepted, const Bytes& bytes)
    {
        const int row = accepted->m_row;
        const int64_t read = accepted->m_bytesRead + static_cast<int64_t>(bytes.size());
        if (!client.Send(bytes))
            return ::testing::AssertionFailure() << "the client could not send " << bytes.size() << " bytes";
        if (!FramesUntil([&] { return Network_RowSocket(row) != accepted || accepted->m_bytesRead == read; }))
            return ::testing::AssertionFailure() << "the server did not read the " << bytes.size() << " bytes";
        if (Network_RowSocket(row) != accepted)
            return ::testing::AssertionFailure() << "closed while fed\n" << m_console.text;
        return ::testing::AssertionSuccess();
    }

    bool m_websocket = false;
    int m_port = -1;
    int m_row = -1;
};

// Bytes of the unfinished input arriving at the least rate, the window
// running to its end each time before the next piece: the message, however
// large, arrives whole and the client stays.
TEST_F(ServerUnfinishedTest, ASlowButSteadySenderOfALargeMessageIsServed)
{
    constexpr size_t kSize = 256 * 1024;
    const size_t piece = kNetworkUnfinishedMinBytes;
    Bytes inPieces;
    for (size_t at = 0; at < kSize; at += piece)
        inPieces = Join({inPieces, Binary(piece, at + piece >= kSize, at > 0)});
    struct Case
    {
        const char* name;
        bool websocket;
        Bytes bytes;
    };
    const Case cases[] = {
        {"framed: one packet", false, ServerTest_Packet(std::string(kSize, 'p'))},
        {"WebSocket: one frame", true, Binary(kSize)},
        {"WebSocket: a message in pieces", true, inPieces},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock;
        NetTest_Events().clear();
        m_console.text.clear();
        Start(c.websocket);
        LoopbackClient client(m_port);
        ASSERT_TRUE(client.Connected());
        zkSocket* accepted = LogIn(client);
        ASSERT_NE(accepted, nullptr);
        const int clientRow = accepted->m_row;
        for (size_t at = 0; at < c.bytes.size(); at += piece)
        {
            ASSERT_TRUE(Feed(client, accepted, Slice(c.bytes, at, std::min(at + piece, c.bytes.size()))))
                << "after " << at << " bytes";
            clock.Advance(kNetworkUnfinishedWindowUs);
            Frame();
            ASSERT_TRUE(RowInUse(clientRow)) << "after " << at << " bytes\n" << m_console.text;
        }
        ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventData).size() == 1; }));
        EXPECT_EQ(EventsOfType(kNetEventData)[0].Text(), std::string(kSize, 'p'));
        EXPECT_EQ(accepted->KeptBytes(), 0);
        EXPECT_TRUE(EventsOfType(kNetEventDisconnect).empty());
        FreeSocket(m_row);
    }
}

// Input kept unfinished with less than the least coming in a window (none,
// one byte short, or only pings, which are no part of the message) is closed
// once the window has passed, not before: the line says what it keeps and
// what came, and the script hears it went.
TEST_F(ServerUnfinishedTest, UnfinishedInputThatDoesNotKeepComingIsClosedAfterItsWindow)
{
    const Bytes packet = Announced(1000, 1000000);
    const Bytes frame = Binary(1000);
    struct Case
    {
        const char* name;
        bool websocket;
        Bytes first;  // all of it is read
        int64_t kept; // what of it is kept
        Bytes more;   // then sent half a window in
        const char* line;
    };
    const Case cases[] = {
        {"framed: a packet announced",
         false,
         packet,
         1012,
         {},
         "it keeps 1012 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"framed: a header cut short",
         false,
         Slice(packet, 0, 5),
         5,
         {},
         "it keeps 5 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"framed: one byte short of the least", false, packet, 1012, Bytes(kNetworkUnfinishedMinBytes - 1, 'q'),
         "it keeps 17395 bytes unfinished and sent 16383 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"WebSocket: a message in pieces",
         true,
         Binary(1000, false),
         1000,
         {},
         "it keeps 1000 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"WebSocket: a frame cut short",
         true,
         Slice(frame, 0, 500),
         500,
         {},
         "it keeps 500 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
        {"WebSocket: a message in pieces kept while more than the least comes in pings", true, Binary(1000, false),
         1000, Pings(kNetworkUnfinishedMinBytes),
         "it keeps 1000 bytes unfinished and sent 0 bytes in 10000 ms, at least 16384 are needed.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock;
        NetTest_Events().clear();
        m_console.text.clear();
        Start(c.websocket);
        LoopbackClient client(m_port);
        ASSERT_TRUE(client.Connected());
        zkSocket* accepted = LogIn(client);
        ASSERT_NE(accepted, nullptr);
        const int clientRow = accepted->m_row;
        ASSERT_TRUE(Feed(client, accepted, c.first));
        EXPECT_EQ(accepted->KeptBytes(), c.kept);
        // Half a window in: had what comes then been enough, the window
        // would start again there.
        clock.Advance(kNetworkUnfinishedWindowUs / 2);
        if (!c.more.empty())
        {
            ASSERT_TRUE(Feed(client, accepted, c.more));
        }

        clock.Advance(kNetworkUnfinishedWindowUs - kNetworkUnfinishedWindowUs / 2);
        Frame();
        ASSERT_TRUE(RowInUse(clientRow)) << "the end of the window is still in time\n" << m_console.text;
        clock.Advance(1);
        Frame();
        EXPECT_FALSE(RowInUse(clientRow));
        EXPECT_TRUE(Logged(ServerTest_ClosingLine(clientRow, c.line))) << m_console.text;
        EXPECT_TRUE(client.WaitClosed(Pump()));
        const std::vector<NetEvent> gone = EventsOfType(kNetEventDisconnect);
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0].Real("socket"), clientRow);
        FreeSocket(m_row);
    }
}

// Past the server's budget for unfinished input, of clients whose input is
// as slow (none comes while the clock stands still) the one keeping the most
// is closed (whatever it keeps it in) and the others go on: their messages
// arrive whole.
TEST_F(ServerUnfinishedTest, PastTheBudgetTheClientKeepingTheMostIsClosed)
{
    constexpr int64_t kBudget = 100000;
    struct Case
    {
        const char* name;
        bool websocket;
        Bytes start[3]; // what each client keeps, in this order
        Bytes rest[3];  // what completes it
        const char* line;
    };
    const Bytes cut = Binary(30000, true, true); // the last piece, cut short
    const Case cases[] = {
        {"framed",
         false,
         {Announced(30000, 35000), Announced(50000, 60000), Announced(40000, 45000)},
         {Bytes(5000, 'p'), Bytes(10000, 'p'), Bytes(5000, 'p')},
         "it keeps 50012 bytes unfinished and sent "},
        {"WebSocket: a message in pieces and a frame cut short",
         true,
         {Binary(30000, false), Join({Binary(30000, false), Slice(cut, 0, 20000)}), Binary(40000, false)},
         {Binary(5000, true, true), Slice(cut, 20000, cut.size()), Binary(5000, true, true)},
         "it keeps 50000 bytes unfinished and sent "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock; // standing still: no window ends
        Network_SetUnfinishedBudget(kBudget);
        NetTest_Events().clear();
        m_console.text.clear();
        Start(c.websocket);
        LoopbackClient a(m_port), b(m_port), d(m_port);
        LoopbackClient* clients[3] = {&a, &b, &d};
        zkSocket* accepted[3] = {};
        int rows[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(clients[i]->Connected());
            accepted[i] = LogIn(*clients[i]);
            ASSERT_NE(accepted[i], nullptr);
            rows[i] = accepted[i]->m_row;
        }
        ASSERT_TRUE(Feed(a, accepted[0], c.start[0]));
        ASSERT_TRUE(Feed(b, accepted[1], c.start[1]));
        EXPECT_TRUE(RowInUse(rows[1])) << "within the budget";
        const int64_t dRead = accepted[2]->m_bytesRead + static_cast<int64_t>(c.start[2].size());
        ASSERT_TRUE(d.Send(c.start[2]));
        ASSERT_TRUE(FramesUntil([&] { return !RowInUse(rows[1]); }));
        EXPECT_TRUE(Logged(ServerTest_ClosingLine(rows[1], c.line))) << m_console.text;
        EXPECT_TRUE(Logged(" ms, the slowest of the server's clients, which keep ")) << m_console.text;
        EXPECT_TRUE(Logged(", over their budget of 100000.\n")) << m_console.text;
        EXPECT_TRUE(b.WaitClosed(Pump()));
        ASSERT_TRUE(RowInUse(rows[0])) << m_console.text;
        ASSERT_TRUE(RowInUse(rows[2])) << m_console.text;

        ASSERT_TRUE(FramesUntil([&] { return accepted[2]->m_bytesRead == dRead; }));
        ASSERT_TRUE(a.Send(c.rest[0]));
        ASSERT_TRUE(d.Send(c.rest[2]));
        ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventData).size() == 2; }));
        std::vector<size_t> sizes;
        for (const NetEvent& event : EventsOfType(kNetEventData))
            sizes.push_back(event.bytes.size());
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<size_t>{35000, 45000}));
        const std::vector<NetEvent> gone = EventsOfType(kNetEventDisconnect);
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0].Real("socket"), rows[1]);
        FreeSocket(m_row);
    }
}

// Past the budget, the clients whose unfinished input has stopped coming are
// closed one by one, and a client sending its message at full speed (a
// piece every tenth of a second, each enough to start its window again)
// never is, though it keeps more than any of them: its message arrives
// whole and it stays.
TEST_F(ServerUnfinishedTest, PastTheBudgetTheStalledClientsGoAndAFastSenderIsServed)
{
    constexpr int64_t kBudget = 100000;
    constexpr size_t kMessage = 90000;
    constexpr size_t kPiece = 20000;
    constexpr int64_t kPieceGapUs = 100 * 1000;
    struct Case
    {
        const char* name;
        bool websocket;
        Bytes stalled; // what each of the two stalled clients keeps
        Bytes message; // what the fast client sends in pieces
        const char* kept;
    };
    const Case cases[] = {
        {"framed", false, Announced(30000, 35000), ServerTest_Packet(std::string(kMessage, 'p')),
         "it keeps 30012 bytes unfinished and sent "},
        {"WebSocket", true, Binary(30000, false), Binary(kMessage), "it keeps 30000 bytes unfinished and sent "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NetTestClock clock;
        Network_SetUnfinishedBudget(kBudget);
        NetTest_Events().clear();
        m_console.text.clear();
        Start(c.websocket);
        LoopbackClient stalledA(m_port), stalledB(m_port), fast(m_port);
        LoopbackClient* clients[3] = {&stalledA, &stalledB, &fast};
        zkSocket* accepted[3] = {};
        int rows[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(clients[i]->Connected());
            accepted[i] = LogIn(*clients[i]);
            ASSERT_NE(accepted[i], nullptr);
            rows[i] = accepted[i]->m_row;
        }
        ASSERT_TRUE(Feed(stalledA, accepted[0], c.stalled));
        ASSERT_TRUE(Feed(stalledB, accepted[1], c.stalled));
        clock.Advance(kNetworkUnfinishedWindowUs / 10);

        for (size_t at = 0; at < c.message.size(); at += kPiece)
        {
            ASSERT_TRUE(Feed(fast, accepted[2], Slice(c.message, at, std::min(at + kPiece, c.message.size()))))
                << "after " << at << " bytes";
            clock.Advance(kPieceGapUs);
        }
        ASSERT_TRUE(FramesUntil([] { return EventsOfType(kNetEventData).size() == 1; })) << m_console.text;
        EXPECT_EQ(EventsOfType(kNetEventData)[0].Real("id"), rows[2]);
        EXPECT_EQ(EventsOfType(kNetEventData)[0].bytes.size(), kMessage);
        EXPECT_TRUE(RowInUse(rows[2]));
        EXPECT_FALSE(RowInUse(rows[0]));
        EXPECT_FALSE(RowInUse(rows[1]));
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(Logged(ServerTest_ClosingLine(rows[i], c.kept))) << m_console.text;
        EXPECT_TRUE(stalledA.WaitClosed(Pump()));
        EXPECT_TRUE(stalledB.WaitClosed(Pump()));
        std::vector<double> gone;
        for (const NetEvent& event : EventsOfType(kNetEventDisconnect))
            gone.push_back(event.Real("socket"));
        std::sort(gone.begin(), gone.end());
        EXPECT_EQ(gone, (std::vector<double>{static_cast<double>(rows[0]), static_cast<double>(rows[1])}));
        FreeSocket(m_row);
    }
}
} // namespace
