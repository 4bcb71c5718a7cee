// Reliable-UDP peers: forgotten after a silence of kRelyPeerSilence with the
// acknowledgement lists kept for them, while a peer that keeps sending
// stays; and found by their key among many.
#include "ReliableUdpFixture.h"

namespace
{

constexpr int kRow = 5;
constexpr const char* kLoopback = "127.0.0.1";
constexpr int kBurst = 2000;
// Seconds between the packets of a peer that keeps sending: well inside the
// silence.
constexpr double kSendEvery = 10.0;

class ReliableUdpPeersTest : public ReliableUdpTest
{
  protected:
    static size_t PeerCount() { return Rely_Peers().Size(); }
    static bool Known(int row, const char* address, int port)
    {
        return Rely_Peers().Find(row, address, port) != nullptr;
    }

    // A burst of reliable packets, one from each of `count` source ports.
    static void Burst(int count, int firstPort)
    {
        for (int i = 0; i < count; ++i)
            Receive(kRow, RelyTest_Packet(kRelyKindReliable, uint32_t(i + 1), {}), "10.1.0.1", firstPort + i);
    }
    // Acknowledgement lists kept for the endpoint.
    static int KeptListsFor(const char* address, int port)
    {
        int lists = 0;
        for (const RelyPacket& packet : Rely_PendingPackets())
            lists += packet.kind == kRelyKindAcks && packet.address == address && packet.port == port;
        return lists;
    }
};

TEST_F(ReliableUdpPeersTest, BurstOfPeersIsForgottenAfterTheSilenceWhileAPeerThatKeepsSendingStays)
{
    Burst(kBurst, 20000);
    uint32_t number = 1;
    Receive(kRow, RelyTest_Packet(kRelyKindReliable, number, {}), "10.2.0.1", 9000);
    ASSERT_EQ(PeerCount(), size_t(kBurst) + 1);

    // Up to the silence everything stays; the steady peer sends every 10 s.
    double elapsed = 0;
    for (; elapsed + kSendEvery <= kRelyPeerSilence; elapsed += kSendEvery)
    {
        Advance(kSendEvery);
        Receive(kRow, RelyTest_Packet(kRelyKindReliable, ++number, {}), "10.2.0.1", 9000);
        Rely_Pump();
    }
    EXPECT_EQ(PeerCount(), size_t(kBurst) + 1);

    // Just past it, the burst's peers are gone.
    Advance(kRelyPeerSilence - elapsed + 0.1);
    Rely_Pump();
    EXPECT_EQ(PeerCount(), 1u);
    EXPECT_TRUE(Known(kRow, "10.2.0.1", 9000));
    EXPECT_FALSE(Known(kRow, "10.1.0.1", 20000));

    // A forgotten peer that comes back is a new one: its number is new.
    EXPECT_TRUE(Receive(kRow, RelyTest_Packet(kRelyKindReliable, 1, {}), "10.1.0.1", 20000).delivered);
    EXPECT_EQ(m_console.text.find("Already received"), std::string::npos);

    // With the steady peer quiet as well, the count drops to 0.
    Advance(kRelyPeerSilence + 0.1);
    Rely_Pump();
    EXPECT_EQ(PeerCount(), 0u);
}

// What keeps a peer: any packet of it that arrives, repeats and lists
// included; plain packets and discarded ones are not from a peer.
TEST_F(ReliableUdpPeersTest, WhatArrivesFromAPeerKeepsIt)
{
    RelyBytes badCheck = RelyTest_Packet(kRelyKindReliable, 99, {});
    badCheck[0] ^= 1;
    struct Case
    {
        const char* name;
        RelyBytes packet;
        bool keeps;
    } const cases[] = {
        {"new number", RelyTest_Packet(kRelyKindReliable, 2, {}), true},
        {"repeat", RelyTest_Packet(kRelyKindReliable, 1, {}), true},
        {"list", RelyTest_AckList(3, {}), true},
        {"plain", RelyTest_Packet(kRelyKindPlain, 0, {}), false},
        {"bad check", badCheck, false},
        {"unknown kind", RelyTest_Packet(7, 4, {}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rely_FreeAll();
        Receive(kRow, RelyTest_Packet(kRelyKindReliable, 1, {}), "10.3.0.1", 7000);
        Advance(kRelyPeerSilence - 1.0);
        Receive(kRow, c.packet, "10.3.0.1", 7000);
        Advance(1.1);
        Rely_Pump();
        EXPECT_EQ(Known(kRow, "10.3.0.1", 7000), c.keeps);
    }
}

// The lists kept for a peer go with it: nothing more is sent to a silent
// peer, while the lists of a peer that keeps sending stay and go out.
TEST_F(ReliableUdpPeersTest, ListsKeptForAPeerAreDroppedWithIt)
{
    int localPort = 0;
    int silentPort = 0;
    int steadyPort = 0;
    const int local = OpenUdpRow(&localPort);
    const int silent = OpenUdpRow(&silentPort);
    const int steady = OpenUdpRow(&steadyPort);
    ASSERT_GE(local, 0);
    ASSERT_GE(silent, 0);
    ASSERT_GE(steady, 0);
    Receive(local, RelyTest_Packet(kRelyKindReliable, 1, {}), kLoopback, silentPort);
    Receive(local, RelyTest_Packet(kRelyKindReliable, 1, {}), kLoopback, steadyPort);
    Advance(1.1);
    Rely_Pump();
    ASSERT_EQ(KeptListsFor(kLoopback, silentPort), 1);
    ASSERT_EQ(KeptListsFor(kLoopback, steadyPort), 1);

    // Neither acknowledges its list, which is resent; only one keeps sending.
    uint32_t number = 1;
    for (double elapsed = 1.1; elapsed + kSendEvery <= kRelyPeerSilence; elapsed += kSendEvery)
    {
        Advance(kSendEvery);
        Receive(local, RelyTest_Packet(kRelyKindReliable, ++number, {}), kLoopback, steadyPort);
        Rely_Pump();
    }
    EXPECT_EQ(KeptListsFor(kLoopback, silentPort), 1);
    EXPECT_FALSE(Drain(silent).empty());

    Advance(kSendEvery);
    Rely_Pump();
    EXPECT_EQ(KeptListsFor(kLoopback, silentPort), 0);
    EXPECT_FALSE(Known(local, kLoopback, silentPort));
    EXPECT_GE(KeptListsFor(kLoopback, steadyPort), 1);
    EXPECT_TRUE(Known(local, kLoopback, steadyPort));

    // Twenty resend times later nothing more has gone to the silent peer,
    // while the steady one's lists were resent.
    Drain(silent);
    Drain(steady);
    for (int pump = 0; pump < 20; ++pump)
    {
        Advance(kRelyDefaultResendTime);
        Rely_Pump();
    }
    EXPECT_TRUE(Drain(silent).empty());
    EXPECT_FALSE(Drain(steady).empty());
}

// A packet of the script to an endpoint is not a list kept for it: it stays
// when the endpoint is forgotten as a peer.
TEST_F(ReliableUdpPeersTest, PacketsTheScriptSentOutliveThePeer)
{
    int localPort = 0;
    int remotePort = 0;
    const int local = OpenUdpRow(&localPort);
    const int remote = OpenUdpRow(&remotePort);
    ASSERT_GE(local, 0);
    ASSERT_GE(remote, 0);
    Receive(local, RelyTest_Packet(kRelyKindReliable, 1, {}), kLoopback, remotePort);
    ASSERT_EQ(Rely_SendReliable(local, kLoopback, remotePort, RelyTest_Text("x").data(), 1), 1);
    const int32_t sent = Rely_PendingPackets().back().number;
    Advance(kRelyPeerSilence + 0.1);
    Rely_Pump();
    EXPECT_FALSE(Known(local, kLoopback, remotePort));
    EXPECT_TRUE(IsPending(sent));
}

// Among many peers that differ in one part of their key, each packet finds
// its own: its number is a repeat there and new everywhere else.
TEST_F(ReliableUdpPeersTest, LookupFindsTheOwnPeerAmongMany)
{
    struct Key
    {
        int row;
        std::string address;
        int port;
    };
    std::vector<Key> keys;
    for (int row : {kRow, kRow + 1})
        for (const char* address : {"10.0.0.1", "10.0.0.10", "10.0.0.100", "10.0.1.0", "110.0.0.1"})
            for (int port = 7000; port < 7200; ++port)
                keys.push_back({row, address, port});
    for (size_t i = 0; i < keys.size(); ++i)
        Rely_RecordReceived(keys[i].row, keys[i].address.c_str(), keys[i].port, uint32_t(100000 + i));
    ASSERT_EQ(PeerCount(), keys.size());

    for (size_t i = 0; i < keys.size(); ++i)
    {
        const Key& key = keys[i];
        const RelyPeer* peer = Rely_Peers().Find(key.row, key.address, key.port);
        ASSERT_NE(peer, nullptr) << i;
        EXPECT_EQ(peer->row, key.row);
        EXPECT_EQ(peer->address, key.address);
        EXPECT_EQ(peer->port, key.port);
        EXPECT_EQ(peer->ring[0], uint32_t(100000 + i));
    }
    // The numbers of neighbours in each part of the key are new to a peer.
    const size_t probe = 1234;
    const Key& key = keys[probe];
    EXPECT_FALSE(Rely_RecordReceived(key.row, key.address.c_str(), key.port, uint32_t(100000 + probe)));
    for (size_t other : {probe - 1, probe + 200, probe - 1000})
        EXPECT_TRUE(Rely_RecordReceived(key.row, key.address.c_str(), key.port, uint32_t(100000 + other)));
    EXPECT_FALSE(Known(key.row, "10.0.0", key.port));
    EXPECT_FALSE(Known(key.row + 7, key.address.c_str(), key.port));

    // A freed row takes its peers out of the index as well as the list.
    Rely_ForgetRow(kRow + 1);
    EXPECT_EQ(PeerCount(), keys.size() / 2);
    for (const Key& k : keys)
        EXPECT_EQ(Known(k.row, k.address.c_str(), k.port), k.row == kRow);
}

// The pump lists the numbers of its peers in the order they first sent,
// whatever order the index keeps.
TEST_F(ReliableUdpPeersTest, ListsGoOutInTheOrderPeersFirstSent)
{
    const int ports[] = {7300, 7100, 7500, 7000, 7400};
    for (int i = 0; i < 5; ++i)
        Receive(kRow, RelyTest_Packet(kRelyKindReliable, uint32_t(50 + i), {}), "10.4.0.1", ports[i]);
    Advance(1.1);
    Rely_Pump();
    std::vector<int> order;
    for (const RelyPacket& packet : Rely_PendingPackets())
        order.push_back(packet.port);
    EXPECT_EQ(order, std::vector<int>(std::begin(ports), std::end(ports)));
}

} // namespace
