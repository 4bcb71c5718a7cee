// Reliable-UDP peers: found by their key among many, listed in the order
// they first sent.
#include "ReliableUdpFixture.h"

namespace
{

constexpr int kRow = 5;

class ReliableUdpPeersTest : public ReliableUdpTest
{
  protected:
    static size_t PeerCount() { return Rely_Peers().Size(); }
    static bool Known(int row, const char* address, int port)
    {
        return Rely_Peers().Find(row, address, port) != nullptr;
    }
};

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
