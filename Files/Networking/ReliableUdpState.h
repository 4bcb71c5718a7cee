// The reliable-UDP layer's own state: the packets sent and not yet
// acknowledged, the peers that sent reliable packets, the packet counter, the
// settings, the clock and the console lines about discarded datagrams. Only
// the layer's files include this header; all of it is used under
// "SocketMutex".
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Files/Networking/ReliableUdp.h"

// The layer's times, in seconds of its clock: the settings' defaults and
// largest values, and its own limits.
constexpr float kRelyDefaultResendTime = 3.0f;
constexpr float kRelyDefaultAckSendTime = 1.0f;
constexpr float kRelyMaxResendTime = 30.0f;
constexpr float kRelyMaxAckSendTime = 10.0f;
// A peer from which nothing has arrived for this long is forgotten, with the
// acknowledgement lists still kept for it. A peer that still needs its ring
// of received numbers is never that quiet: whatever it sent and did not see
// acknowledged it sends again every resend time, repeats included, and it
// answers the lists kept for it (which go to it every resend time) with
// lists of its own. Twenty resend times at the default of 3 s, and still two
// at the longest setting of 30 s, so lost datagrams alone never make a live
// peer look gone; a peer that went away, or a source address that never
// was one, is dropped within a minute.
constexpr float kRelyPeerSilence = 60.0f;
// Console lines about discarded datagrams: at most one of each kind in this
// time; the datagrams between are counted, and the next line gives the count.
constexpr float kRelyBadLineInterval = 1.0f;

// A sent packet awaiting its acknowledgement.
struct RelyPacket
{
    int32_t number = 0;
    int32_t buffer = -1; // engine buffer holding the whole packet, owned
    // The destination in dotted form when it resolves (so that an
    // acknowledgement list from that endpoint can be matched with it),
    // else the text the sender gave.
    std::string address;
    int32_t port = 0;
    int32_t row = -1;
    int64_t lastSend = 0;             // microseconds of the layer's clock
    uint8_t kind = kRelyKindReliable; // or kRelyKindAcks
};

// One remote endpoint (address text, port, local row) that sent reliable
// packets. The ring keeps the last 255 numbers received; those from the read
// index up to the write index are not acknowledged yet.
struct RelyPeer
{
    std::string address;
    int32_t port = 0;
    int32_t row = -1;
    uint32_t ring[kRelyRingSize] = {};
    uint8_t readIndex = 0;
    uint8_t writeIndex = 0;
    // The indices meet both when nothing and when all 255 slots wait for
    // their acknowledgement; this tells the second case from the first.
    bool full = false;
    int64_t lastAck = 0;
    // When a packet of it (a repeat included) last arrived.
    int64_t lastHeard = 0;

    // Numbers received and not acknowledged: 0 to 255.
    int Unacknowledged() const;
    // A fast buffer of the unacknowledged numbers (u32 each, oldest first),
    // or -1 when there are none or no buffer could be made.
    int32_t BuildAckBuffer() const;
    // Sends the unacknowledged numbers as a list and marks them
    // acknowledged at `now`; nothing changes when the list cannot be built.
    void SendAcks(int64_t now);
};

// What identifies a peer. The address views the text of the peer's own
// record (or, for a look-up, the caller's).
struct RelyPeerKey
{
    std::string_view address;
    int32_t port = 0;
    int32_t row = -1;
    bool operator==(const RelyPeerKey&) const = default;
};

struct RelyPeerKeyHash
{
    size_t operator()(const RelyPeerKey& key) const noexcept;
};

// The peers in the order they first sent, which is the order the pump lists
// their numbers in, with an index by key so that a datagram finds its peer
// without walking the list. Every peer in the list has one index entry, and
// the entry's key views that peer's own address text.
class RelyPeerTable
{
  public:
    using List = std::list<RelyPeer>;

    RelyPeer* Find(int row, std::string_view address, int port);
    // Appends a peer whose key is not in the table yet.
    RelyPeer& Add(RelyPeer peer);
    // Removes a peer; the one after it.
    List::iterator Erase(List::iterator peer);
    void Clear();
    size_t Size() const { return m_peers.size(); }
    List::iterator begin() { return m_peers.begin(); }
    List::iterator end() { return m_peers.end(); }

  private:
    List m_peers;
    std::unordered_map<RelyPeerKey, List::iterator, RelyPeerKeyHash> m_index;
};

std::list<RelyPacket>& Rely_PendingPackets();
RelyPeerTable& Rely_Peers();
// Forgets the peers from which nothing has arrived for kRelyPeerSilence,
// with the acknowledgement lists kept for them.
void Rely_ExpireSilentPeers(int64_t now);

// The next packet number of the process (1, 2, ...).
uint32_t Rely_NextNumber();
int64_t Rely_Now();
// Seconds from `since` to `now` as the layer compares them: the difference
// in microseconds as a 32-bit float, over 1,000,000.
float Rely_SecondsSince(int64_t since, int64_t now);
float Rely_ResendTime();
float Rely_AckSendTime();

// Builds a packet of `kind` (header, then `length` bytes), sends it with
// Rely_SendRaw and keeps it as pending whatever the send gave. The raw
// send's result; -1 when no packet could be made (nothing is kept then).
int Rely_SendKept(int row, const char* address, int port, uint8_t kind, const uint8_t* data, int length);
// Frees the first pending packet of each listed number that went to this
// sender (address, port) from this row; `count` numbers at `list`.
void Rely_RemoveAcknowledged(int row, const char* sender, int senderPort, const uint8_t* list, int count);
void Rely_FreePacket(const RelyPacket& packet);

// The console lines about discarded datagrams, one kind each.
enum class RelyBadLine
{
    Check,       // the check word does not match
    UnknownKind, // a kind other than 0, 1 and 2
    Count
};
// Notes one discarded datagram of `sender`: its line goes out when none of
// its kind did in the last kRelyBadLineInterval; otherwise it is counted.
void Rely_NoteBadDatagram(RelyBadLine line, const char* sender, int senderPort, int64_t now);
// Writes the line of each kind that has datagrams counted and is due again
// (the pump, once a frame), naming the last of them.
void Rely_FlushBadLines(int64_t now);
// Forgets the counts and the times of the last lines (shutdown, tests).
void Rely_ResetBadLines();

// Little-endian words of the packet format.
uint32_t Rely_ReadU32(const uint8_t* bytes);
void Rely_WriteU32(uint8_t* bytes, uint32_t value);
