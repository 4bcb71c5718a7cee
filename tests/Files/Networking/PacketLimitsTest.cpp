// The largest message on live framed connections in one process: a server
// drops a client that announces more, a client socket discards what it has
// and keeps its connection.
#include "Files/Networking/ClientSocketSupport.h"
#include "Files/Networking/NetTestSupport.h"

#include <arpa/inet.h>

namespace
{

constexpr int32_t kSmallLimit = 64;

// Three 32-bit words, low byte first, then one payload byte: 12 + 1 = 13 bytes. The last word
// announces 65 bytes, which goes out as 65, 0, 0, 0. Since only one of those bytes follows, the
// receiver has to act on the announced size, not on a complete message.
std::vector<uint8_t> OverLimitHeader()
{
    std::vector<uint8_t> out;
    for (uint32_t word : {kPacketMagic, kPacketHeaderSize, static_cast<uint32_t>(kSmallLimit + 1)})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    out.push_back('x');
    return out;
}

// A framed server on the loopback address and a framed client of this
// process logged in to it, under a small largest message.
class PacketLimitsTest : public NetTest
{
  protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // Set before the server starts and the client connects, so the whole exchange runs under
        // the small limit. The setting outlives the fixture, so TearDown puts the default back.
        Network_SetMaxMessage(kSmallLimit);
        const int port = NetTest_FreePort();
        {
            NetworkLock lock;
            const int row = Network_AllocRow();
            ASSERT_GE(row, 0);
            auto* server = new zkServer(false);
            Network_Slots()[row].server = server;
            ASSERT_EQ(server->Start(eSocketType_tcp, port, 4, false, INADDR_LOOPBACK), 0);
            server->SetRow(row);
        }
        m_client = NetTest_AddSocket(eSocketType_tcp);
        ASSERT_NE(m_client, nullptr);
        ASSERT_EQ(ConnectWrap(m_client, "127.0.0.1", port, true), 0);
        ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventConnect).empty(); }));
        // The connect event carries the row of the server's end of the connection. It can be read
        // only after the wait above has seen an event, as the list could otherwise be empty.
        m_serverClientRow = static_cast<int>(EventsOfType(kNetEventConnect)[0].Real("socket"));
    }
    void TearDown() override
    {
        Network_SetMaxMessage(kNetworkDefaultMaxMessage);
        NetTest::TearDown();
    }
    zkSocket* ServerClient() { return Network_RowSocket(m_serverClientRow); }
    static int Sent(zkSocket* socket, const std::vector<uint8_t>& bytes)
    {
        NetworkLock lock;
        // A missing socket gives -1, so the caller's size check fails instead of the test
        // crashing.
        return socket == nullptr ? -1 : socket->Send(bytes.data(), static_cast<int>(bytes.size()));
    }

    zkSocket* m_client = nullptr;
    int m_serverClientRow = -1;
};

TEST_F(PacketLimitsTest, ServerDropsAClientAnnouncingMoreThanTheLimit)
{
    {
        NetworkLock lock;
        // 12 header bytes and 2 of payload. This shows that a message within the limit gets
        // through before the oversized one is tried.
        ASSERT_EQ(m_client->SendPacket("ok", 2), 14);
    }
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventData).empty(); }));
    EXPECT_EQ(EventsOfType(kNetEventData)[0].Text(), "ok");
    EXPECT_EQ(EventsOfType(kNetEventData)[0].Real("id"), m_serverClientRow);

    ASSERT_EQ(Sent(m_client, OverLimitHeader()), 13);
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventDisconnect).empty(); }));
    EXPECT_EQ(EventsOfType(kNetEventDisconnect)[0].Real("socket"), m_serverClientRow);
    // 65 is the announced payload, while the 13 discarded bytes count the header too.
    EXPECT_TRUE(Logged("Socket(" + std::to_string(m_serverClientRow) + "): a message of 65 bytes is above the " +
                       "limit of 64 bytes; 13 bytes discarded\n"))
        << m_console.text;
    EXPECT_EQ(EventsOfType(kNetEventData).size(), 1u) << "the announced message is never delivered";
}

TEST_F(PacketLimitsTest, ClientDiscardsWhatItHasAndKeepsItsConnection)
{
    ASSERT_EQ(Sent(ServerClient(), OverLimitHeader()), 13);
    // The log line is the signal that the discard has happened. Sending "after" earlier could put
    // its bytes among those discarded.
    ASSERT_TRUE(FramesUntil(
        [this] {
            return Logged("Socket(" + std::to_string(m_client->m_row) + "): a message of 65 bytes is above the limit");
        }));
    {
        NetworkLock lock;
        ASSERT_EQ(ServerClient()->SendPacket("after", 5), 17);
    }
    ASSERT_TRUE(FramesUntil([] { return !EventsOfType(kNetEventData).empty(); }));
    const std::vector<NetEvent> data = EventsOfType(kNetEventData);
    // One event shows that the oversized message was not delivered and that the next header was
    // read from its start.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].Text(), "after");
    EXPECT_EQ(data[0].Real("id"), m_client->m_row);
    EXPECT_TRUE(EventsOfType(kNetEventDisconnect).empty());
}

} // namespace
