// Cutting a received byte stream back into messages.
//
// A message starts with a known header (framed or debugger) and runs for the
// header's total; bytes without a known header form one message with all
// the bytes in hand. A message that has not fully arrived is kept in the
// socket's partial-packet buffer, which receives only the bytes the kept
// message still needs (so it never holds more than one message, or the kept
// bytes plus one read when they turn out to carry no header). On a framed
// connection, 1 to 11 trailing bytes that can begin a header are kept too,
// and a header announcing more than the largest message discards the bytes
// in hand instead of waiting for bytes that will never be taken. A
// connection with a message limit of its own (zkSocket::m_messageLimit)
// treats a known header announcing more than that limit the same way.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/PacketHeader.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int64_t kHeaderBytes = kPacketHeaderSize;

// One call's view of the bytes: the caller's cursor, its end, and where the
// message goes.
struct Cut
{
    zkSocket* socket;
    const uint8_t** cursor;
    const uint8_t* end;
    const uint8_t** message;
    int* length;

    int64_t Available() const { return end - *cursor; }
    NetBytes& Kept() const { return socket->m_partialPacket; }
};

bool IsKnown(const PacketHeaderInfo& info)
{
    return info.kind == PacketHeaderKind::Framed || info.kind == PacketHeaderKind::Debugger;
}

bool Hand(const Cut& cut, const uint8_t* data, int64_t length, const uint8_t* next)
{
    *cut.message = data;
    *cut.length = static_cast<int>(length);
    *cut.cursor = next;
    return true;
}

// Drops the kept bytes and the bytes in hand; a server drops the client.
bool Discard(const Cut& cut)
{
    cut.socket->m_messageTooLarge = true;
    cut.Kept().used = 0;
    *cut.cursor = cut.end;
    return false;
}

int64_t InHand(const Cut& cut)
{
    return cut.Kept().used + cut.Available();
}

// Moves `count` bytes from the cursor behind the kept ones, of a message of
// `whole` bytes when its header is in (0 otherwise).
bool Append(const Cut& cut, int64_t count, int64_t whole = 0)
{
    NetBytes& kept = cut.Kept();
    if (!kept.ReserveOf(kept.used + count, whole))
    {
        if (g_pConsole != nullptr)
            g_pConsole->Output("Socket(%d): no room to keep a partial message; %lld bytes discarded\n",
                               cut.socket->m_row, static_cast<long long>(InHand(cut)));
        Discard(cut);
        return false;
    }
    if (count > 0)
        memcpy(kept.Data() + kept.used, *cut.cursor, static_cast<size_t>(count));
    kept.used += static_cast<int32_t>(count);
    *cut.cursor += count;
    return true;
}

// Keeps every byte in hand for the next call.
bool KeepRest(const Cut& cut)
{
    Append(cut, cut.Available());
    return false;
}

// The payload limit that applies: the connection's own when it has one,
// else the network's.
int64_t PayloadLimit(const Cut& cut)
{
    const int32_t own = cut.socket->m_messageLimit;
    return own > 0 ? own - kHeaderBytes : Network_MaxMessage();
}

bool AboveOwnLimit(const Cut& cut, const PacketHeaderInfo& info)
{
    return cut.socket->m_messageLimit > 0 && info.total > cut.socket->m_messageLimit;
}

bool OverLimit(const Cut& cut, int64_t total)
{
    if (g_pConsole != nullptr)
        g_pConsole->Output("Socket(%d): a message of %lld bytes is above the limit of %lld bytes; %lld bytes "
                           "discarded\n",
                           cut.socket->m_row, static_cast<long long>(total - kHeaderBytes),
                           static_cast<long long>(PayloadLimit(cut)), static_cast<long long>(InHand(cut)));
    return Discard(cut);
}

// The kept bytes and every byte in hand form one message.
bool HandKeptAndRest(const Cut& cut)
{
    if (!Append(cut, cut.Available()))
        return false;
    NetBytes& kept = cut.Kept();
    const int64_t length = kept.used;
    kept.used = 0;
    return Hand(cut, kept.Data(), length, cut.end);
}

// Completes a kept message of `total` bytes from the bytes in hand.
bool GatherKept(const Cut& cut, int64_t total)
{
    NetBytes& kept = cut.Kept();
    if (!Append(cut, std::min(total - kept.used, cut.Available()), total))
        return false;
    if (kept.used < total)
        return false;
    kept.used = 0;
    return Hand(cut, kept.Data(), total, *cut.cursor);
}

bool ContinueKept(const Cut& cut)
{
    if (cut.Available() <= 0)
        return false;
    NetBytes& kept = cut.Kept();
    if (kept.used < kHeaderBytes)
    {
        // Only a framed connection keeps fewer bytes than a header.
        if (!Append(cut, std::min(kHeaderBytes - kept.used, cut.Available())))
            return false;
        if (kept.used < kHeaderBytes)
            return PacketHeader_IsPrefix(kept.Data(), kept.used) ? false : HandKeptAndRest(cut);
    }
    const PacketHeaderInfo info = PacketHeader_Read(kept.Data());
    if (AboveOwnLimit(cut, info))
        return OverLimit(cut, info.total);
    if (IsKnown(info))
        return GatherKept(cut, info.total);
    if (info.kind == PacketHeaderKind::OverLimit && cut.socket->IsFramedStream())
        return OverLimit(cut, info.total);
    return HandKeptAndRest(cut);
}

bool CutFresh(const Cut& cut)
{
    const int64_t available = cut.Available();
    if (available <= 0)
        return false;
    const uint8_t* data = *cut.cursor;
    const bool framed = cut.socket->IsFramedStream();
    if (available < kHeaderBytes)
    {
        if (framed && PacketHeader_IsPrefix(data, static_cast<int>(available)))
            return KeepRest(cut);
        return Hand(cut, data, available, cut.end);
    }
    const PacketHeaderInfo info = PacketHeader_Read(data);
    if (AboveOwnLimit(cut, info))
        return OverLimit(cut, info.total);
    if (IsKnown(info))
    {
        if (info.total <= available)
            return Hand(cut, data, info.total, data + info.total);
        return KeepRest(cut);
    }
    if (info.kind == PacketHeaderKind::OverLimit && framed)
        return OverLimit(cut, info.total);
    return Hand(cut, data, available, cut.end);
}

} // namespace

bool UnpackVLT(zkSocket* socket, const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int* length)
{
    if (socket == nullptr || cursor == nullptr || end == nullptr || *cursor == nullptr || *end == nullptr ||
        message == nullptr || length == nullptr)
        return false;
    const Cut cut{socket, cursor, *end, message, length};
    if (socket->m_partialPacket.used > 0)
        return ContinueKept(cut);
    return CutFresh(cut);
}
