// What a connection may do before its token: no packet longer than the
// longest token request (refused as soon as its header is in, with no more
// than that read), the token within the deadline on the debugger's clock
// (the tests' clock stands still unless moved), and one log line for every
// end naming the peer and the reason.
#include "DebuggerLinkSupport.h"

#include <functional>

namespace
{

constexpr uint32_t kSixteenMiB = 16u * 1024 * 1024;
constexpr size_t kSentBehindTheHeader = 64 * 1024;

// The buffers a connection held when the server let it go.
struct HeldBuffers
{
    int32_t receive;
    int32_t kept;
};

std::vector<HeldBuffers>& Held()
{
    static std::vector<HeldBuffers> held;
    return held;
}

void RecordAndEnd(zkSocket* connection, NetworkDebuggerEnd reason)
{
    Held().push_back({connection->m_receive.Capacity(), connection->m_partialPacket.Capacity()});
    Debugger_OnEnded(connection, reason);
}

// "(127.0.0.1:<the client's port>)", as the log names a peer.
std::string PeerOf(const LoopbackClient& client)
{
    return "(127.0.0.1:" + std::to_string(client.LocalPort()) + ")";
}

// A header of the magic and second word announcing `total` bytes, and then
// `behind` bytes of what it announces.
std::vector<uint8_t> Announcing(uint32_t magic, uint32_t second, uint32_t total, size_t behind)
{
    std::vector<uint8_t> bytes = ServerTest_Words({magic, second, total});
    bytes.resize(bytes.size() + behind, 0x41);
    return bytes;
}

// Command 22 of exactly `total` bytes with a token text that is not the one.
std::vector<uint8_t> TokenRequestOf(uint32_t total)
{
    const std::string text(total - kDebuggerTokenRequestHead - 1, 'w');
    return LinkTest_Request(kDebugCmdToken, LinkTest_TokenBody(text));
}

class DebuggerBeforeToken : public DebuggerSafety
{
  protected:
    void SetUp() override
    {
        DebuggerSafety::SetUp();
        Held().clear();
        NetworkDebuggerHooks hooks = Network_DebuggerHooks();
        hooks.ended = RecordAndEnd;
        Network_SetDebuggerHooks(hooks);
        m_port = StartServer();
        ASSERT_GT(m_port, 0) << m_console.text;
    }

    bool Logged(const std::string& line) const { return m_console.text.find(line) != std::string::npos; }

    // Serves until the line is in the log.
    bool ServeUntilLogged(const std::string& line)
    {
        return ServeUntil([&] { return Logged(line); });
    }

    static int Clients() { return Debugger_Server()->m_clientCount; }

    int m_port = -1;
};

// Each way of announcing more than the longest token request closes the
// connection as soon as the header is in. What the connection held then
// stays within its first receive buffer and the bound, though 16 MiB were
// announced and 64 KiB sent behind the header.
TEST_F(DebuggerBeforeToken, AnOversizedPacketIsRefusedHavingReadNoMoreThanTheBound)
{
    const struct
    {
        const char* name;
        bool logIn;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a debugger packet before the login", false,
         Announcing(kDebugPacketMagic, kDebugPacketHeaderWord, kSixteenMiB, kSentBehindTheHeader)},
        {"a debugger packet after the login", true,
         Announcing(kDebugPacketMagic, kDebugPacketHeaderWord, kSixteenMiB, kSentBehindTheHeader)},
        {"a framed message after the login", true,
         Announcing(kPacketMagic, kPacketHeaderSize, kSixteenMiB, kSentBehindTheHeader)},
        {"a token request one byte too long", true, TokenRequestOf(kDebuggerPreTokenPacketLimit + 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Held().clear();
        LoopbackClient client(m_port);
        if (c.logIn)
            LogIn(client);
        const std::string line = "Debugger connection refused: oversized packet before the token " + PeerOf(client);
        ASSERT_TRUE(client.Send(c.bytes));
        EXPECT_TRUE(ServeUntilLogged(line)) << m_console.text;
        EXPECT_TRUE(client.WaitClosed(Serve));
        ASSERT_EQ(Held().size(), 1u);
        EXPECT_LE(Held()[0].receive, std::max(kServerClientReceiveSize, kDebuggerPreTokenPacketLimit));
        EXPECT_LE(Held()[0].kept, kDebuggerPreTokenPacketLimit);
        EXPECT_EQ(Clients(), 0);
    }
}

// The longest token request is within the bound (it is refused for its
// token alone); once a good token is in, larger requests are served.
TEST_F(DebuggerBeforeToken, TheBoundIsTheLongestTokenRequestAndGoesWithTheToken)
{
    {
        LoopbackClient client(m_port);
        LogIn(client);
        ASSERT_TRUE(client.Send(TokenRequestOf(kDebuggerPreTokenPacketLimit)));
        EXPECT_TRUE(ServeUntilLogged("Debugger connection refused: wrong token " + PeerOf(client))) << m_console.text;
        EXPECT_TRUE(client.WaitClosed(Serve));
    }
    LoopbackClient debugger(m_port);
    Authenticate(debugger);
    const std::vector<uint8_t> padding(4 * kDebuggerPreTokenPacketLimit, 0);
    ASSERT_TRUE(debugger.Send(LinkTest_Request(15, padding)));
    EXPECT_EQ(debugger.Receive(16, Serve), LinkTest_PingReply());
}

// Connections that never send the token hold every slot: a further one is
// refused. Up to the deadline they stay; at it they are closed, their slots
// are free, and the real debugger gets in and stays however long it runs.
TEST_F(DebuggerBeforeToken, SilentConnectionsAreClosedAtTheDeadlineAndFreeTheirSlots)
{
    constexpr int kSlots = 3;
    constexpr int kPassesBeforeTheDeadline = 20;
    Debugger_Server()->m_maxClients = kSlots;
    LoopbackClient silent[kSlots] = {LoopbackClient(m_port), LoopbackClient(m_port), LoopbackClient(m_port)};
    ASSERT_TRUE(ServeUntil([] { return Clients() == kSlots; }));
    LogIn(silent[0]); // logged in, and then nothing
    {
        LoopbackClient refused(m_port);
        EXPECT_TRUE(ServeUntilLogged("Debugger connection refused: the server is full " + PeerOf(refused)));
        EXPECT_EQ(ReadUntilClosed(refused), std::vector<uint8_t>({'V', 'L', ':', 'B', 'Y', 'E'}));
    }

    Now() = kDebuggerTokenDeadlineUs - 1;
    for (int pass = 0; pass < kPassesBeforeTheDeadline; ++pass)
        Serve();
    EXPECT_EQ(Clients(), kSlots);

    Now() = kDebuggerTokenDeadlineUs;
    for (LoopbackClient& client : silent)
    {
        EXPECT_TRUE(ServeUntilLogged("Debugger connection refused: no token in time " + PeerOf(client)))
            << m_console.text;
        EXPECT_TRUE(client.WaitClosed(Serve));
    }
    EXPECT_EQ(Clients(), 0);

    LoopbackClient debugger(m_port);
    Authenticate(debugger);
    Now() += 100 * kDebuggerTokenDeadlineUs;
    ASSERT_TRUE(debugger.Send(LinkTest_Request(15)));
    EXPECT_EQ(debugger.Receive(16, Serve), LinkTest_PingReply());
    EXPECT_TRUE(Debugger_IsConnected());
}

// One line for every end, naming the peer; "refused" when the runner let the
// connection go, "ended" when the peer did.
TEST_F(DebuggerBeforeToken, EveryEndIsLoggedWithThePeerAndTheReason)
{
    using Step = std::function<void(LoopbackClient&)>;
    const struct
    {
        const char* reason;
        Step step;
    } cases[] = {
        {"refused: the server is full", nullptr},
        {"refused: login failed",
         [](LoopbackClient& c)
         {
             c.Receive(kNetworkIdentificationSize, Serve);
             ASSERT_TRUE(c.Send(ServerTest_Login(kNetworkLoginSignature2)));
         }},
        {"refused: wrong token",
         [this](LoopbackClient& c)
         {
             LogIn(c);
             ASSERT_TRUE(c.Send(TokenRequestOf(64)));
         }},
        {"refused: the first request is not the token",
         [this](LoopbackClient& c)
         {
             LogIn(c);
             ASSERT_TRUE(c.Send(LinkTest_Request(15)));
         }},
        {"refused: oversized packet before the token",
         [this](LoopbackClient& c)
         {
             LogIn(c);
             ASSERT_TRUE(c.Send(Announcing(kDebugPacketMagic, kDebugPacketHeaderWord, kSixteenMiB, 0)));
         }},
        {"refused: no token in time",
         [this](LoopbackClient& c)
         {
             LogIn(c);
             Now() += kDebuggerTokenDeadlineUs;
         }},
        {"ended: closed by peer",
         [this](LoopbackClient& c)
         {
             LogIn(c);
             c.Close();
         }},
        {"ended: closed by peer",
         [this](LoopbackClient& c)
         {
             Authenticate(c);
             c.Close();
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        Debugger_Server()->m_maxClients = c.step == nullptr ? 0 : kServerMaxClients;
        LoopbackClient client(m_port);
        const std::string line = std::string("Debugger connection ") + c.reason + " " + PeerOf(client) + "\n";
        if (c.step != nullptr)
            c.step(client);
        EXPECT_TRUE(ServeUntilLogged(line)) << m_console.text;
        EXPECT_TRUE(ServeUntil([] { return Clients() == 0; }));
        EXPECT_FALSE(Debugger_IsConnected());
    }
}

TEST_F(DebuggerBeforeToken, StoppingTheServerLogsEveryConnectionItHeld)
{
    LoopbackClient debugger(m_port);
    Authenticate(debugger);
    LoopbackClient waiting(m_port);
    LogIn(waiting);
    const std::string peers[] = {PeerOf(debugger), PeerOf(waiting)};
    Debugger_DestroyInterface();
    for (const std::string& peer : peers)
        EXPECT_TRUE(Logged("Debugger connection ended: the debugger server stopped " + peer + "\n")) << m_console.text;
}

} // namespace
