// The framed-message header: writing it, and reading it back without ever
// trusting a length that is impossible or above the largest message.
#include "Files/Networking/PacketHeader.h"

#include "Files/Networking/Network.h"

namespace
{

constexpr int kWordBytes = 4;
// Magic and second word: the part of a header that never varies.
constexpr int kHeaderFixedBytes = 2 * kWordBytes;

uint32_t ReadWord(const uint8_t* data)
{
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
           static_cast<uint32_t>(data[3]) << 24;
}

void WriteWord(uint8_t* out, uint32_t word)
{
    for (int i = 0; i < kWordBytes; ++i)
        out[i] = static_cast<uint8_t>(word >> (8 * i));
}

// The fixed bytes of one kind of header as they travel.
struct FixedBytes
{
    uint8_t bytes[kHeaderFixedBytes];
};

FixedBytes FixedOf(uint32_t magic, uint32_t second)
{
    FixedBytes fixed{};
    WriteWord(fixed.bytes, magic);
    WriteWord(fixed.bytes + kWordBytes, second);
    return fixed;
}

bool MatchesStart(const FixedBytes& fixed, const uint8_t* data, int count)
{
    const int compared = count < kHeaderFixedBytes ? count : kHeaderFixedBytes;
    for (int i = 0; i < compared; ++i)
        if (data[i] != fixed.bytes[i])
            return false;
    return true;
}

// A known header's total checked: below its own size, or with a payload
// above the largest message, it cannot be honoured.
PacketHeaderInfo Checked(PacketHeaderKind kind, int64_t total)
{
    if (total < static_cast<int64_t>(kPacketHeaderSize))
        return {PacketHeaderKind::Impossible, total};
    if (total - static_cast<int64_t>(kPacketHeaderSize) > Network_MaxMessage())
        return {PacketHeaderKind::OverLimit, total};
    return {kind, total};
}

} // namespace

void PacketHeader_Write(uint8_t* out, uint32_t payloadLength)
{
    WriteWord(out, kPacketMagic);
    WriteWord(out + kWordBytes, kPacketHeaderSize);
    WriteWord(out + 2 * kWordBytes, payloadLength);
}

PacketHeaderInfo PacketHeader_Read(const uint8_t* data)
{
    const uint32_t magic = ReadWord(data);
    const uint32_t second = ReadWord(data + kWordBytes);
    const uint32_t third = ReadWord(data + 2 * kWordBytes);
    if (magic == kPacketMagic && second == kPacketHeaderSize)
        return Checked(PacketHeaderKind::Framed, static_cast<int64_t>(third) + kPacketHeaderSize);
    if (magic == kDebugPacketMagic && second == kDebugPacketHeaderWord)
        return Checked(PacketHeaderKind::Debugger, third);
    return {PacketHeaderKind::None, 0};
}

bool PacketHeader_IsPrefix(const uint8_t* data, int count)
{
    if (count <= 0 || count >= static_cast<int>(kPacketHeaderSize))
        return false;
    static const FixedBytes framed = FixedOf(kPacketMagic, kPacketHeaderSize);
    static const FixedBytes debugger = FixedOf(kDebugPacketMagic, kDebugPacketHeaderWord);
    return MatchesStart(framed, data, count) || MatchesStart(debugger, data, count);
}

void PacketHeader_Payload(const uint8_t* data, int length, const uint8_t** payload, int* payloadLength)
{
    *payload = data;
    *payloadLength = length;
    if (length < static_cast<int>(kPacketHeaderSize))
        return;
    const PacketHeaderInfo info = PacketHeader_Read(data);
    if (info.kind != PacketHeaderKind::Framed || info.total > length)
        return;
    *payload = data + kPacketHeaderSize;
    *payloadLength = static_cast<int>(info.total - kPacketHeaderSize);
}
