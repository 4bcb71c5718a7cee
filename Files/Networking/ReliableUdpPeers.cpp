// Reliable UDP: the peers that sent reliable packets, the numbers received
// from each and their acknowledgement lists.
#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Networking/ReliableUdpState.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Platform/Assert.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace
{

constexpr int kRelyIdSize = 4;
// Boost's hash_combine step (the golden ratio's 64-bit fraction).
constexpr size_t kRelyHashMix = 0x9E3779B97F4A7C15ull;

void AddPeer(int row, const char* address, int port, uint32_t number, int64_t now)
{
    RelyPeer peer;
    peer.address = address;
    peer.port = port;
    peer.row = row;
    peer.lastAck = now;
    peer.lastHeard = now;
    peer.ring[0] = number;
    peer.writeIndex = 1;
    Rely_Peers().Add(std::move(peer));
}

bool Silent(const RelyPeer& peer, int64_t now)
{
    return Rely_SecondsSince(peer.lastHeard, now) > kRelyPeerSilence;
}

// Frees the acknowledgement lists kept for the given peers. A list went to
// its peer's own address text, which is already in dotted form (the source
// of a datagram), so the list's destination is that text.
void DropListsKeptFor(const std::unordered_set<RelyPeerKey, RelyPeerKeyHash>& peers)
{
    std::list<RelyPacket>& pending = Rely_PendingPackets();
    for (auto packet = pending.begin(); packet != pending.end();)
    {
        if (packet->kind != kRelyKindAcks || !peers.contains(RelyPeerKey{packet->address, packet->port, packet->row}))
        {
            ++packet;
            continue;
        }
        Rely_FreePacket(*packet);
        packet = pending.erase(packet);
    }
}

} // namespace

size_t RelyPeerKeyHash::operator()(const RelyPeerKey& key) const noexcept
{
    const size_t address = std::hash<std::string_view>{}(key.address);
    const uint64_t endpoint = uint64_t(uint32_t(key.port)) << 32 | uint32_t(key.row);
    return address ^ (std::hash<uint64_t>{}(endpoint) + kRelyHashMix + (address << 6) + (address >> 2));
}

RelyPeer* RelyPeerTable::Find(int row, std::string_view address, int port)
{
    const auto found = m_index.find(RelyPeerKey{address, port, row});
    return found == m_index.end() ? nullptr : &*found->second;
}

RelyPeer& RelyPeerTable::Add(RelyPeer peer)
{
    ZK_ASSERT(Find(peer.row, peer.address, peer.port) == nullptr);
    const List::iterator added = m_peers.insert(m_peers.end(), std::move(peer));
    m_index.emplace(RelyPeerKey{added->address, added->port, added->row}, added);
    ZK_ASSERT(m_index.size() == m_peers.size());
    return *added;
}

RelyPeerTable::List::iterator RelyPeerTable::Erase(List::iterator peer)
{
    m_index.erase(RelyPeerKey{peer->address, peer->port, peer->row});
    const List::iterator next = m_peers.erase(peer);
    ZK_ASSERT(m_index.size() == m_peers.size());
    return next;
}

void RelyPeerTable::Clear()
{
    m_index.clear();
    m_peers.clear();
}

RelyPeerTable& Rely_Peers()
{
    static RelyPeerTable peers;
    return peers;
}

int RelyPeer::Unacknowledged() const
{
    if (full)
        return kRelyRingSize;
    return (writeIndex + kRelyRingSize - readIndex) % kRelyRingSize;
}

int32_t RelyPeer::BuildAckBuffer() const
{
    const int count = Unacknowledged();
    if (count < 1)
        return -1;
    const int32_t id = Buffer_Create(count * kRelyIdSize, kBufferFast, 1);
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr)
        return -1;
    for (int i = 0; i < count; ++i)
    {
        uint8_t bytes[kRelyIdSize];
        Rely_WriteU32(bytes, ring[(readIndex + i) % kRelyRingSize]);
        buffer->WriteBytes(kBufferU8, bytes, kRelyIdSize);
    }
    return id;
}

void RelyPeer::SendAcks(int64_t now)
{
    const int32_t ids = BuildAckBuffer();
    if (ids < 0)
        return;
    Rely_SendAcks(row, address.c_str(), port, ids);
    Buffer_Delete(ids);
    readIndex = writeIndex;
    full = false;
    lastAck = now;
}

bool Rely_RecordReceived(int row, const char* sender, int senderPort, uint32_t number)
{
    NetworkLock lock;
    if (sender == nullptr)
        sender = "";
    const int64_t now = Rely_Now();
    RelyPeer* peer = Rely_Peers().Find(row, sender, senderPort);
    if (peer == nullptr)
    {
        AddPeer(row, sender, senderPort, number, now);
        return true;
    }
    // A repeat counts too: it is the peer sending again what it has not
    // seen acknowledged.
    peer->lastHeard = now;
    if (std::find(std::begin(peer->ring), std::end(peer->ring), number) != std::end(peer->ring))
    {
        g_pConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(number), sender, senderPort);
        return false;
    }
    peer->ring[peer->writeIndex] = number;
    peer->writeIndex = static_cast<uint8_t>((peer->writeIndex + 1) % kRelyRingSize);
    if (peer->writeIndex == peer->readIndex)
    {
        // Every slot waits for its acknowledgement: the list goes now.
        peer->full = true;
        peer->SendAcks(now);
    }
    return true;
}

void Rely_ExpireSilentPeers(int64_t now)
{
    // The keys view the silent peers' own texts: the lists go first, and
    // the peers after them, each chosen again by its silence.
    std::unordered_set<RelyPeerKey, RelyPeerKeyHash> silent;
    for (const RelyPeer& peer : Rely_Peers())
        if (Silent(peer, now))
            silent.insert(RelyPeerKey{peer.address, peer.port, peer.row});
    if (silent.empty())
        return;
    DropListsKeptFor(silent);
    RelyPeerTable& peers = Rely_Peers();
    for (auto peer = peers.begin(); peer != peers.end();)
        peer = Silent(*peer, now) ? peers.Erase(peer) : std::next(peer);
}
