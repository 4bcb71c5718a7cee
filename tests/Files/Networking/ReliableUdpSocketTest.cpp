// Reliable UDP between UDP rows of one process bound to loopback ports:
// delivery and repeats, acknowledgement lists clearing packets, resends,
// lists from a stranger, the full ring, and the send results.
#include "ReliableUdpFixture.h"

namespace
{

constexpr const char* kLoopback = "127.0.0.1";

class ReliableUdpSocketTest : public ReliableUdpTest
{
  protected:
    void SetUp() override
    {
        ReliableUdpTest::SetUp();
        m_a = OpenUdpRow(&m_portA);
        m_b = OpenUdpRow(&m_portB);
        ASSERT_GE(m_a, 0);
        ASSERT_GE(m_b, 0);
    }

    // Sends `text` reliably from A to B; the packet number.
    int32_t SendAToB(const std::string& text)
    {
        EXPECT_EQ(Rely_SendReliable(m_a, kLoopback, m_portB, RelyTest_Text(text).data(), int(text.size())),
                  int(text.size()));
        return Rely_PendingPackets().back().number;
    }
    // Hands the next datagram waiting at `row` to the layer, as received.
    RelyReceipt DeliverNext(int row)
    {
        RelyBytes bytes;
        std::string sender;
        int port = 0;
        EXPECT_TRUE(NextDatagram(row, &bytes, &sender, &port));
        return Receive(row, bytes, sender.c_str(), port);
    }

    int m_a = -1;
    int m_b = -1;
    int m_portA = 0;
    int m_portB = 0;
};

TEST_F(ReliableUdpSocketTest, RepeatIsLoggedNotDeliveredAndTheListClearsThePendingPacket)
{
    const int32_t number = SendAToB("hello");
    RelyBytes datagram;
    std::string sender;
    int port = 0;
    ASSERT_TRUE(NextDatagram(m_b, &datagram, &sender, &port));
    EXPECT_EQ(sender, kLoopback);
    EXPECT_EQ(port, m_portA);
    const RelyReceipt first = Receive(m_b, datagram, sender.c_str(), port);
    EXPECT_TRUE(first.delivered);
    EXPECT_EQ(first.payload, RelyTest_Text("hello"));

    EXPECT_FALSE(Receive(m_b, datagram, sender.c_str(), port).delivered);
    EXPECT_EQ(m_console.text, "Already received packet " + std::to_string(number) +
                                  " from 127.0.0.1:" + std::to_string(m_portA) + "\n");

    // About a second later B's pump lists the number to A.
    Advance(0.9);
    Rely_Pump();
    EXPECT_TRUE(Drain(m_a).empty());
    Advance(0.2);
    Rely_Pump();
    EXPECT_TRUE(IsPending(number));
    EXPECT_FALSE(DeliverNext(m_a).delivered);
    EXPECT_FALSE(IsPending(number));

    // Nothing of the packet comes again.
    Advance(3.1);
    Rely_Pump();
    for (const RelyBytes& later : Drain(m_b))
        EXPECT_FALSE(later[4] == kRelyKindReliable && RelyTest_U32(later, 8) == uint32_t(number));
}

TEST_F(ReliableUdpSocketTest, UnacknowledgedPacketIsResentEveryThreeSeconds)
{
    SendAToB("again");
    const std::vector<RelyBytes> sent = Drain(m_b);
    ASSERT_EQ(sent.size(), 1u);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        Advance(2.9);
        Rely_Pump();
        EXPECT_TRUE(Drain(m_b).empty());
        Advance(0.2);
        Rely_Pump();
        EXPECT_EQ(Drain(m_b), sent);
    }
}

// A freed row takes its pending packets and its peers along: a socket that
// takes the row later never sends the old packets, nor treats a number it
// receives as a repeat of the old socket's.
TEST_F(ReliableUdpSocketTest, FreedRowForgetsItsPacketsAndPeers)
{
    SendAToB("old");
    const RelyBytes packet = Drain(m_b).at(0);
    const uint32_t number = RelyTest_U32(packet, 8);
    EXPECT_TRUE(Receive(m_a, RelyTest_Packet(kRelyKindReliable, 7, RelyTest_Text("x")), kLoopback, m_portB).delivered);

    FreeSocket(m_a);
    EXPECT_FALSE(IsPending(int32_t(number)));
    int port = 0;
    ASSERT_EQ(OpenUdpRow(&port), m_a);
    Advance(3.1);
    Rely_Pump();
    EXPECT_TRUE(Drain(m_b).empty());
    EXPECT_TRUE(Receive(m_a, RelyTest_Packet(kRelyKindReliable, 7, RelyTest_Text("x")), kLoopback, m_portB).delivered);
    EXPECT_EQ(m_console.text.find("Already received"), std::string::npos);
}

TEST_F(ReliableUdpSocketTest, OneSuccessfulResendAPump)
{
    SendAToB("one");
    SendAToB("two");
    const std::vector<RelyBytes> sent = Drain(m_b);
    ASSERT_EQ(sent.size(), 2u);
    Advance(3.1);
    Rely_Pump();
    EXPECT_EQ(Drain(m_b), std::vector<RelyBytes>{sent[0]});
    Rely_Pump();
    EXPECT_EQ(Drain(m_b), std::vector<RelyBytes>{sent[1]});
    Rely_Pump();
    EXPECT_TRUE(Drain(m_b).empty());
}

TEST_F(ReliableUdpSocketTest, ListFromAThirdSocketRemovesNothing)
{
    int portC = 0;
    const int c = OpenUdpRow(&portC);
    ASSERT_GE(c, 0);
    const int32_t number = SendAToB("mine");
    RelyBytes original;
    ASSERT_TRUE(NextDatagram(m_b, &original));

    // C lists A's packet number to A: a stranger's list, recorded but void.
    const int32_t ids = Buffer_Create(4, kBufferFast, 1);
    RelyBytes id;
    RelyTest_PutU32(&id, uint32_t(number));
    Buffer_Get(ids)->WriteBytes(kBufferU8, id.data(), 4);
    EXPECT_EQ(Rely_SendAcks(c, kLoopback, m_portA, ids), 16);
    Buffer_Delete(ids);
    EXPECT_FALSE(DeliverNext(m_a).delivered);
    EXPECT_TRUE(IsPending(number));
    Advance(3.1);
    Rely_Pump();
    EXPECT_EQ(Drain(m_b), std::vector<RelyBytes>{original});

    // B, where the packet went, takes it and lists it: that clears it.
    EXPECT_TRUE(Receive(m_b, original, kLoopback, m_portA).delivered);
    Advance(1.1);
    Rely_Pump();
    EXPECT_FALSE(DeliverNext(m_a).delivered);
    EXPECT_FALSE(IsPending(number));
}

TEST_F(ReliableUdpSocketTest, FullRingSendsTheListToTheSenderAtOnce)
{
    std::vector<uint32_t> numbers;
    for (int i = 0; i < kRelyRingSize; ++i)
    {
        numbers.push_back(uint32_t(SendAToB("n")));
        ASSERT_TRUE(DeliverNext(m_b).delivered);
        if (i < kRelyRingSize - 1)
        {
            ASSERT_TRUE(Drain(m_a).empty());
        }
    }
    RelyBytes list;
    ASSERT_TRUE(NextDatagram(m_a, &list));
    ASSERT_EQ(list.size(), 12u + 4u * kRelyRingSize);
    EXPECT_EQ(list[4], kRelyKindAcks);
    EXPECT_EQ(ListedNumbers(list), numbers);
    // A takes it: every packet it sent is acknowledged.
    Receive(m_a, list, kLoopback, m_portB);
    for (uint32_t number : numbers)
        EXPECT_FALSE(IsPending(int32_t(number)));
}

TEST_F(ReliableUdpSocketTest, SendResultsCountThePayloadOnly)
{
    struct Case
    {
        const char* name;
        int length;
        int result;
    } const cases[] = {
        {"five bytes", 5, 5},
        {"no payload", 0, kRelyNoPayloadResult},
    };
    const RelyBytes payload = RelyTest_Text("12345");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rely_SendReliable(m_a, kLoopback, m_portB, payload.data(), c.length), c.result);
        const std::vector<RelyBytes> sent = Drain(m_b);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), size_t(kRelyHeaderSize + c.length));
    }
    // A raw send of a whole buffer, or of its first bytes; a missing buffer
    // gives -1.
    const int32_t buffer = Buffer_Create(6, kBufferFast, 1);
    EXPECT_EQ(Rely_SendRaw(m_a, kLoopback, m_portB, buffer, -1), 6);
    EXPECT_EQ(Rely_SendRaw(m_a, kLoopback, m_portB, buffer, 2), 2);
    EXPECT_EQ(Rely_SendRaw(m_a, kLoopback, m_portB, buffer, 100), 6);
    Buffer_Delete(buffer);
    EXPECT_EQ(Rely_SendRaw(m_a, kLoopback, m_portB, buffer, -1), -1);
    std::vector<size_t> sizes;
    for (const RelyBytes& datagram : Drain(m_b))
        sizes.push_back(datagram.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{6, 2, 6}));
}

} // namespace
