// Reliable UDP: the peers that sent reliable packets, the numbers received
// from each and their acknowledgement lists.
#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Networking/ReliableUdpState.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <algorithm>

namespace
{

constexpr int kRelyIdSize = 4;

RelyPeer* FindPeer(int row, const char* address, int port)
{
    for (RelyPeer& peer : Rely_PeerList())
        if (peer.row == row && peer.port == port && peer.address == address)
            return &peer;
    return nullptr;
}

void AddPeer(int row, const char* address, int port, uint32_t number, int64_t now)
{
    RelyPeer peer;
    peer.address = address;
    peer.port = port;
    peer.row = row;
    peer.lastAck = now;
    peer.ring[0] = number;
    peer.writeIndex = 1;
    Rely_PeerList().push_back(peer);
}

} // namespace

std::list<RelyPeer>& Rely_PeerList()
{
    static std::list<RelyPeer> peers;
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
    RelyPeer* peer = FindPeer(row, sender, senderPort);
    if (peer == nullptr)
    {
        AddPeer(row, sender, senderPort, number, now);
        return true;
    }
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
