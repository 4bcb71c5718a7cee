// Reliable UDP on byte arrays: receiving each kind, duplicates, malformed and
// short packets, acknowledgement lists and whom they may acknowledge, the
// ring of received numbers, the pump's lists and give-ups, and the options.
// Rows here hold no socket, so every send fails; packets are kept anyway,
// which lets the tests read them back.
#include "ReliableUdpFixture.h"

namespace
{

constexpr int kRow = 5;
constexpr const char* kSender = "10.0.0.1";
constexpr int kSenderPort = 7000;

RelyBytes WithFlippedByte(RelyBytes packet, size_t offset)
{
    packet[offset] ^= 0x40;
    return packet;
}

struct ReceiveCase
{
    const char* name;
    RelyBytes packet;
    bool delivered;
    std::string payload;
    std::string log;
};

TEST_F(ReliableUdpTest, EachKindIsDeliveredOrDiscardedWithItsLine)
{
    const std::string crc = "RELY: crc on incoming packet from 10.0.0.1:7000 does not match, discarding!\n";
    const ReceiveCase cases[] = {
        {"plain", RelyTest_Packet(kRelyKindPlain, 0, RelyTest_Text("abc")), true, "abc", ""},
        {"plain, header only", RelyTest_Packet(kRelyKindPlain, 0, {}), true, "", ""},
        {"reliable", RelyTest_Packet(kRelyKindReliable, 41, RelyTest_Text("hello")), true, "hello", ""},
        {"reliable, header only", RelyTest_Packet(kRelyKindReliable, 42, {}), true, "", ""},
        {"list", RelyTest_AckList(43, {}), false, "", ""},
        {"reliable, payload changed", WithFlippedByte(RelyTest_Packet(kRelyKindReliable, 44, RelyTest_Text("x")), 12),
         false, "", crc},
        {"plain, payload changed", WithFlippedByte(RelyTest_Packet(kRelyKindPlain, 0, RelyTest_Text("xy")), 9), false,
         "", crc},
        {"reliable, check changed", WithFlippedByte(RelyTest_Packet(kRelyKindReliable, 45, {}), 0), false, "", crc},
        {"unknown kind", RelyTest_Packet(3, 46, RelyTest_Text("x")), false, "",
         "RELY: malformed packet from 10.0.0.1:7000 (unknown type).  discarding!\n"},
        {"kind 255", RelyTest_Packet(255, 0, {}), false, "",
         "RELY: malformed packet from 10.0.0.1:7000 (unknown type).  discarding!\n"},
    };
    for (const ReceiveCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A line interval apart, so that each discard has its own line.
        Advance(kRelyBadLineInterval);
        m_console.text.clear();
        const RelyReceipt receipt = Receive(kRow, c.packet, kSender, kSenderPort);
        EXPECT_EQ(receipt.delivered, c.delivered);
        EXPECT_EQ(std::string(receipt.payload.begin(), receipt.payload.end()), c.payload);
        EXPECT_EQ(m_console.text, c.log);
    }
}

// A flood of discarded datagrams: one line of each kind a line interval, the
// rest counted. The count goes out with the next line of the kind, which the
// next such datagram or the pump writes once the interval has passed.
TEST_F(ReliableUdpTest, DiscardLinesComeAtMostOnceAnIntervalWithTheCountBetween)
{
    constexpr int kFlood = 1000;
    const std::string crc = "RELY: crc on incoming packet from 10.0.0.1:7000 does not match, discarding!";
    const std::string unknown = "RELY: malformed packet from 10.0.0.1:7000 (unknown type).  discarding!";
    const RelyBytes badCheck = WithFlippedByte(RelyTest_Packet(kRelyKindReliable, 70, RelyTest_Text("x")), 0);
    const RelyBytes badKind = RelyTest_Packet(3, 71, {});
    struct Case
    {
        const char* name;
        const RelyBytes* packet;
        std::string line;
        bool pumpWrites; // else the next datagram does
        std::string counted;
    } const cases[] = {
        {"check, next datagram", &badCheck, crc, false, crc + " (1000 bad datagrams since the last line)\n"},
        {"check, pump", &badCheck, crc, true, crc + " (999 bad datagrams since the last line)\n"},
        {"kind, next datagram", &badKind, unknown, false, unknown + " (1000 bad datagrams since the last line)\n"},
        {"kind, pump", &badKind, unknown, true, unknown + " (999 bad datagrams since the last line)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rely_FreeAll(); // forgets the last line
        m_console.text.clear();
        for (int i = 0; i < kFlood; ++i)
        {
            Receive(kRow, *c.packet, kSender, kSenderPort);
            Advance(0.0009); // all within 0.9 s
        }
        Rely_Pump();
        EXPECT_EQ(m_console.text, c.line + "\n");

        Advance(0.1);
        m_console.text.clear();
        if (c.pumpWrites)
            Rely_Pump();
        else
            Receive(kRow, *c.packet, kSender, kSenderPort);
        EXPECT_EQ(m_console.text, c.counted);

        // Counted once: a lone discard an interval later has the plain line.
        Advance(kRelyBadLineInterval);
        m_console.text.clear();
        Rely_Pump();
        Receive(kRow, *c.packet, kSender, kSenderPort);
        EXPECT_EQ(m_console.text, c.line + "\n");
    }
}

// Each kind of line has its own interval: a flood of one kind does not
// silence the other.
TEST_F(ReliableUdpTest, DiscardLinesOfEachKindAreCountedApart)
{
    const RelyBytes badCheck = WithFlippedByte(RelyTest_Packet(kRelyKindPlain, 0, {}), 0);
    const RelyBytes badKind = RelyTest_Packet(9, 72, {});
    for (int i = 0; i < 3; ++i)
    {
        Receive(kRow, badCheck, kSender, kSenderPort);
        Receive(kRow, badKind, "10.0.0.2", 7002);
    }
    EXPECT_EQ(m_console.text, "RELY: crc on incoming packet from 10.0.0.1:7000 does not match, discarding!\n"
                              "RELY: malformed packet from 10.0.0.2:7002 (unknown type).  discarding!\n");
    Advance(kRelyBadLineInterval);
    m_console.text.clear();
    Rely_Pump();
    EXPECT_EQ(m_console.text, "RELY: crc on incoming packet from 10.0.0.1:7000 does not match, discarding! "
                              "(2 bad datagrams since the last line)\n"
                              "RELY: malformed packet from 10.0.0.2:7002 (unknown type).  discarding! "
                              "(2 bad datagrams since the last line)\n");
}

TEST_F(ReliableUdpTest, PacketsShorterThanTheirHeaderAreDroppedUnread)
{
    // Fewer than 8 bytes: no header at all. Each array is made exactly as
    // long as it says, so a read past it is a sanitizer report.
    for (size_t length = 0; length < 8; ++length)
    {
        SCOPED_TRACE(length);
        const RelyBytes whole = RelyTest_Packet(kRelyKindReliable, 60, {});
        const RelyBytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        EXPECT_FALSE(Receive(kRow, bytes, kSender, kSenderPort).delivered);
    }
    // 8 to 11 bytes with a good check: enough for kind 0, short for 1 and 2.
    for (uint8_t kind : {kRelyKindReliable, kRelyKindAcks})
        for (size_t length = 8; length < 12; ++length)
        {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", " << length << " bytes");
            const RelyBytes whole = RelyTest_Packet(kind, 61, {});
            RelyBytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(length));
            RelyTest_Seal(&bytes);
            EXPECT_FALSE(Receive(kRow, bytes, kSender, kSenderPort).delivered);
        }
    EXPECT_EQ(m_console.text, "");
    // Nothing was recorded: the whole packet with that number is new.
    EXPECT_TRUE(
        Receive(kRow, RelyTest_Packet(kRelyKindReliable, 61, RelyTest_Text("z")), kSender, kSenderPort).delivered);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(ReliableUdpTest, RepeatIsLoggedAndNotDeliveredButOtherPeersAreApart)
{
    const RelyBytes packet = RelyTest_Packet(kRelyKindReliable, 50, RelyTest_Text("a"));
    ASSERT_TRUE(Receive(kRow, packet, kSender, kSenderPort).delivered);
    ASSERT_TRUE(Receive(kRow, RelyTest_Packet(kRelyKindReliable, 51, {}), kSender, kSenderPort).delivered);
    EXPECT_EQ(m_console.text, "");

    EXPECT_FALSE(Receive(kRow, packet, kSender, kSenderPort).delivered);
    EXPECT_EQ(m_console.text, "Already received packet 50 from 10.0.0.1:7000\n");

    // A peer is its address, port and local row: each other one is new.
    struct Peer
    {
        const char* name;
        int row;
        const char* address;
        int port;
    } const others[] = {
        {"other port", kRow, kSender, kSenderPort + 1},
        {"other address", kRow, "10.0.0.2", kSenderPort},
        {"other row", kRow + 1, kSender, kSenderPort},
    };
    for (const Peer& peer : others)
    {
        SCOPED_TRACE(peer.name);
        EXPECT_TRUE(Receive(peer.row, packet, peer.address, peer.port).delivered);
    }
}

TEST_F(ReliableUdpTest, SentPacketCarriesHeaderCheckAndPayloadAndIsKeptWhenTheSendFails)
{
    // No socket on the row: the send fails (-1), the result is reduced by
    // the header, and the packet waits for its acknowledgement all the same.
    EXPECT_EQ(Rely_SendReliable(kRow, kSender, kSenderPort, RelyTest_Text("hello").data(), 5), -1 - kRelyHeaderSize);
    EXPECT_EQ(Rely_SendReliable(kRow, kSender, kSenderPort, nullptr, 0), -1 - kRelyHeaderSize);
    const std::vector<const RelyPacket*> pending = Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1]->number, pending[0]->number + 1);
    EXPECT_EQ(pending[0]->address, kSender);
    EXPECT_EQ(pending[0]->port, kSenderPort);
    EXPECT_EQ(pending[0]->row, kRow);
    EXPECT_EQ(pending[0]->lastSend, RelyTest_Now());

    const RelyBytes bytes = RelyTest_BufferBytes(pending[0]->buffer);
    ASSERT_EQ(bytes.size(), 17u);
    EXPECT_EQ(RelyTest_U32(bytes, 0), Crc32_Buffer(bytes.data() + 4, 13));
    EXPECT_EQ(RelyBytes(bytes.begin() + 4, bytes.begin() + 8), (RelyBytes{kRelyKindReliable, 0, 0, 0}));
    EXPECT_EQ(RelyTest_U32(bytes, 8), uint32_t(pending[0]->number));
    EXPECT_EQ(RelyBytes(bytes.begin() + 12, bytes.end()), RelyTest_Text("hello"));

    // What was built is what the receiving side takes.
    const RelyReceipt receipt = Receive(kRow + 1, bytes, "10.0.0.9", 9);
    EXPECT_TRUE(receipt.delivered);
    EXPECT_EQ(receipt.payload, RelyTest_Text("hello"));
}

TEST_F(ReliableUdpTest, ListRemovesOnlyPacketsSentToItsSender)
{
    Rely_SendReliable(kRow, kSender, kSenderPort, RelyTest_Text("abc").data(), 3);
    ASSERT_EQ(Pending().size(), 1u);
    const int32_t number = Pending()[0]->number;
    struct Origin
    {
        const char* name;
        int row;
        const char* address;
        int port;
        bool removes;
    } const origins[] = {
        {"another port", kRow, kSender, kSenderPort + 1, false},
        {"another address", kRow, "10.0.0.2", kSenderPort, false},
        {"another row", kRow + 1, kSender, kSenderPort, false},
        {"the destination", kRow, kSender, kSenderPort, true},
    };
    uint32_t listNumber = 900000;
    for (const Origin& origin : origins)
    {
        SCOPED_TRACE(origin.name);
        Receive(origin.row, RelyTest_AckList(++listNumber, {uint32_t(number)}), origin.address, origin.port);
        EXPECT_EQ(IsPending(number), !origin.removes);
    }
}

TEST_F(ReliableUdpTest, ListFromTheResolvedDestinationRemovesAPacketSentToLocalhost)
{
    Rely_SendReliable(kRow, "localhost", kSenderPort, RelyTest_Text("abc").data(), 3);
    ASSERT_EQ(Pending().size(), 1u);
    const int32_t number = Pending()[0]->number;
    Receive(kRow, RelyTest_AckList(910000, {uint32_t(number)}), "127.0.0.1", kSenderPort);
    EXPECT_FALSE(IsPending(number));
}

TEST_F(ReliableUdpTest, ListBytesShortOfAWholeNumberAreLeftUnread)
{
    Rely_SendReliable(kRow, kSender, kSenderPort, nullptr, 0);
    Rely_SendReliable(kRow, kSender, kSenderPort, nullptr, 0);
    ASSERT_EQ(Pending().size(), 2u);
    const int32_t first = Pending()[0]->number;
    const int32_t second = Pending()[1]->number;
    // The whole first number, then three bytes of the second.
    RelyBytes list = RelyTest_AckList(920000, {uint32_t(first), uint32_t(second)});
    list.resize(list.size() - 1);
    RelyTest_Seal(&list);
    EXPECT_FALSE(Receive(kRow, list, kSender, kSenderPort).delivered);
    EXPECT_FALSE(IsPending(first));
    EXPECT_TRUE(IsPending(second));
    EXPECT_EQ(m_console.text, "");
}

TEST_F(ReliableUdpTest, EmptyListRemovesNothingButIsRecordedAndARepeatedListIsIgnored)
{
    Rely_SendReliable(kRow, kSender, kSenderPort, nullptr, 0);
    const int32_t number = Pending()[0]->number;
    Receive(kRow, RelyTest_AckList(930000, {}), kSender, kSenderPort);
    EXPECT_TRUE(IsPending(number));
    EXPECT_EQ(m_console.text, "");
    // The same list number again, now naming the packet: a repeat.
    Receive(kRow, RelyTest_AckList(930000, {uint32_t(number)}), kSender, kSenderPort);
    EXPECT_EQ(m_console.text, "Already received packet 930000 from 10.0.0.1:7000\n");
    EXPECT_TRUE(IsPending(number));
}

TEST_F(ReliableUdpTest, PumpListsUnacknowledgedNumbersOnceTheAckTimePassed)
{
    Receive(kRow, RelyTest_Packet(kRelyKindReliable, 60, {}), kSender, kSenderPort);
    Receive(kRow, RelyTest_Packet(kRelyKindReliable, 61, {}), kSender, kSenderPort);
    Advance(0.9);
    Rely_Pump();
    EXPECT_TRUE(PendingLists().empty());
    Advance(0.2);
    Rely_Pump();
    std::vector<RelyBytes> lists = PendingLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(ListedNumbers(lists[0]), (std::vector<uint32_t>{60, 61}));
    const RelyPacket* list = Pending().back();
    EXPECT_EQ(list->address, kSender);
    EXPECT_EQ(list->port, kSenderPort);
    EXPECT_EQ(list->row, kRow);

    // Everything is acknowledged: no further list until a new number comes.
    Advance(1.1);
    Rely_Pump();
    EXPECT_EQ(PendingLists().size(), 1u);
    Receive(kRow, RelyTest_Packet(kRelyKindReliable, 62, {}), kSender, kSenderPort);
    Advance(1.1);
    Rely_Pump();
    lists = PendingLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(ListedNumbers(lists[1]), (std::vector<uint32_t>{62}));
}

TEST_F(ReliableUdpTest, FullRingSendsTheListAtOnce)
{
    for (uint32_t number = 1000; number < 1000 + kRelyRingSize - 1; ++number)
        Receive(kRow, RelyTest_Packet(kRelyKindReliable, number, {}), kSender, kSenderPort);
    EXPECT_TRUE(PendingLists().empty());
    Receive(kRow, RelyTest_Packet(kRelyKindReliable, 1000 + kRelyRingSize - 1, {}), kSender, kSenderPort);
    std::vector<RelyBytes> lists = PendingLists();
    ASSERT_EQ(lists.size(), 1u);
    std::vector<uint32_t> expected;
    for (uint32_t number = 1000; number < 1000 + kRelyRingSize; ++number)
        expected.push_back(number);
    EXPECT_EQ(ListedNumbers(lists[0]), expected);

    // The ring goes on from there: a recent number is still a repeat, a new
    // one is listed alone once the ack time has passed.
    EXPECT_FALSE(Receive(kRow, RelyTest_Packet(kRelyKindReliable, 1200, {}), kSender, kSenderPort).delivered);
    EXPECT_TRUE(Receive(kRow, RelyTest_Packet(kRelyKindReliable, 2000, {}), kSender, kSenderPort).delivered);
    Advance(1.1);
    Rely_Pump();
    lists = PendingLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(ListedNumbers(lists[1]), (std::vector<uint32_t>{2000}));
}

TEST_F(ReliableUdpTest, PacketWhoseResendFailsIsGivenUp)
{
    Rely_SendReliable(kRow, kSender, kSenderPort, nullptr, 0);
    Rely_SendReliable(kRow, kSender, kSenderPort, nullptr, 0);
    Advance(2.9);
    Rely_Pump();
    EXPECT_EQ(Pending().size(), 2u);
    Advance(0.2);
    Rely_Pump();
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(m_console.text, "");
}

TEST_F(ReliableUdpTest, OptionsTakeTheirNameInAnyCaseAndValuesUpToTheirLimit)
{
    struct Case
    {
        const char* name;
        const char* value;
        float resend;
        float ack;
    } const cases[] = {
        {"RESEND_TIME", "10", 10.0f, 1.0f},     {"resend_time", "30", 30.0f, 1.0f},
        {"resend_time", "31", 30.0f, 1.0f},     {"Ack_Send_Time", "0.5", 30.0f, 0.5f},
        {"ack_send_time", "10.5", 30.0f, 0.5f}, {"ack_send_time", "-1", 30.0f, 0.5f},
        {"resend_time", "soon", 30.0f, 0.5f},   {"resend_time", "nan", 30.0f, 0.5f},
        {"resend", "5", 30.0f, 0.5f},           {"resend_time", nullptr, 30.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " = " << (c.value ? c.value : "(none)"));
        Rely_SetOption(c.name, c.value);
        EXPECT_EQ(Rely_ResendTime(), c.resend);
        EXPECT_EQ(Rely_AckSendTime(), c.ack);
    }
    // The settings are what the pump goes by.
    Rely_SetOption("resend_time", "1");
    Rely_SendReliable(kRow, kSender, kSenderPort, nullptr, 0);
    Advance(1.1);
    Rely_Pump();
    EXPECT_TRUE(Pending().empty());
}

} // namespace
