// Reliable UDP: the pending packets, the per-frame pump that acknowledges
// and resends, the settings and the clock.
#include "Files/Buffer/BufferManager.h"
#include "Files/Networking/ReliableUdpState.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Support/Linux/Timing.h"

#include <cstdlib>
#include <iterator>
#include <strings.h>

namespace
{

// Runs the layer's periodic work and holds its pending list, packet counter, settings and clock.
// One pump reads the clock once and passes that time through expiry, acknowledgement, resending
// and the console lines, so they all judge age by the same instant. The pending list serves as a
// queue: the head is the next to resend, and a resent packet goes to the tail.
constexpr float kRelyMicrosecondsPerSecond = 1000000.0f;

float s_resendTime = kRelyDefaultResendTime;
float s_ackSendTime = kRelyDefaultAckSendTime;
// Freeing everything does not reset this, so numbering continues across a Rely_FreeAll.
uint32_t s_lastNumber = 0;
RelyClock s_clock = nullptr;

// Sends the head packet again and moves it to the tail; a failed send gives
// it up. False when the pump should stop resending for this frame.
bool ResendHead(int64_t now)
{
    std::list<RelyPacket>& pending = Rely_PendingPackets();
    RelyPacket& packet = pending.front();
    if (Rely_SendRaw(packet.row, packet.address.c_str(), packet.port, packet.buffer, -1) < 0)
    {
        // The buffer goes first, because pop_front destroys the record that `packet` refers to.
        Rely_FreePacket(packet);
        pending.pop_front();
        return true;
    }
    packet.lastSend = now;
    // Splicing relinks the node without copying it, so the packet keeps its buffer.
    pending.splice(pending.end(), pending, pending.begin());
    // One successful resend a frame, unless it was the only packet.
    return pending.size() == 1;
}

// A peer whose list could not be built keeps its old lastAck and is tried again at the next pump.
void AcknowledgePeers(int64_t now)
{
    for (RelyPeer& peer : Rely_Peers())
        if (Rely_SecondsSince(peer.lastAck, now) > s_ackSendTime && peer.Unacknowledged() > 0)
            peer.SendAcks(now);
}

void ResendOld(int64_t now)
{
    std::list<RelyPacket>& pending = Rely_PendingPackets();
    // Only the head's age is tested. A failed send drops the head and the loop goes on to the
    // next; a lone packet just resent has age 0, which ends the loop.
    while (!pending.empty() && Rely_SecondsSince(pending.front().lastSend, now) > s_resendTime)
        if (!ResendHead(now))
            return;
}

// The value of an option text when it is a number from 0 to `limit`.
bool OptionValue(const char* text, float limit, float* value)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    const double parsed = strtod(text, &end);
    // Written as a negated range so that NaN fails too. With a limit of 30, "31" is refused, not
    // clamped, while "5abc" gives 5.
    if (end == text || !(parsed >= 0.0 && parsed <= limit))
        return false;
    *value = static_cast<float>(parsed);
    return true;
}

} // namespace

std::list<RelyPacket>& Rely_PendingPackets()
{
    static std::list<RelyPacket> packets;
    return packets;
}

uint32_t Rely_NextNumber()
{
    return ++s_lastNumber;
}

int64_t Rely_Now()
{
    return s_clock != nullptr ? s_clock() : Timing_Time();
}

void Rely_SetClock(RelyClock clock)
{
    s_clock = clock;
}

float Rely_SecondsSince(int64_t since, int64_t now)
{
    // Subtracting as integers first keeps the precision a float would lose on large clock values.
    // Differences are exact up to 16,777,216 microseconds; near 60 s they round to steps of 4.
    return static_cast<float>(now - since) / kRelyMicrosecondsPerSecond;
}

float Rely_ResendTime()
{
    return s_resendTime;
}

float Rely_AckSendTime()
{
    return s_ackSendTime;
}

void Rely_FreePacket(const RelyPacket& packet)
{
    Buffer_Delete(packet.buffer);
}

void Rely_RemoveAcknowledged(int row, const char* sender, int senderPort, const uint8_t* list, int count)
{
    std::list<RelyPacket>& pending = Rely_PendingPackets();
    for (int i = 0; i < count; ++i)
    {
        const int32_t number = static_cast<int32_t>(Rely_ReadU32(list + 4 * i));
        // Only the endpoint a packet went to can acknowledge it.
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (it->number == number && it->row == row && it->port == senderPort && it->address == sender)
            {
                Rely_FreePacket(*it);
                pending.erase(it);
                // The erase invalidated `it`, and one listed number frees at most one packet.
                break;
            }
    }
}

void Rely_Pump()
{
    NetworkLock lock;
    const int64_t now = Rely_Now();
    // Expiry runs first, so no list is built for or resent to a peer being forgotten.
    Rely_ExpireSilentPeers(now);
    AcknowledgePeers(now);
    ResendOld(now);
    Rely_FlushBadLines(now);
}

void Rely_FreeAll()
{
    NetworkLock lock;
    // Clearing the list alone would leak the buffers, since a record does not free its own.
    for (const RelyPacket& packet : Rely_PendingPackets())
        Rely_FreePacket(packet);
    Rely_PendingPackets().clear();
    Rely_Peers().Clear();
    Rely_ResetBadLines();
}

void Rely_ForgetRow(int row)
{
    NetworkLock lock;
    std::list<RelyPacket>& packets = Rely_PendingPackets();
    for (auto packet = packets.begin(); packet != packets.end();)
    {
        if (packet->row != row)
        {
            ++packet;
            continue;
        }
        Rely_FreePacket(*packet);
        packet = packets.erase(packet);
    }
    RelyPeerTable& peers = Rely_Peers();
    for (auto peer = peers.begin(); peer != peers.end();)
        peer = peer->row == row ? peers.Erase(peer) : std::next(peer);
}

// A refused value leaves the setting as it was, and unknown names are ignored.
void Rely_SetOption(const char* name, const char* value)
{
    NetworkLock lock;
    if (name == nullptr)
        return;
    if (strcasecmp(name, "resend_time") == 0)
        OptionValue(value, kRelyMaxResendTime, &s_resendTime);
    else if (strcasecmp(name, "ack_send_time") == 0)
        OptionValue(value, kRelyMaxAckSendTime, &s_ackSendTime);
}
