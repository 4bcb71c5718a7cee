// The rules every received WebSocket frame is held to (RFC 6455, sections
// 5.2, 5.4, 5.5, 5.5.1, 7.4 and 8.1).
#include "Files/Networking/WebSocketRules.h"

namespace
{
// Judges received frames: which opcodes exist, how pieces may follow each other, what a close
// frame may carry and whether text is UTF-8. The functions keep no state; the caller passes in
// whether a message is unfinished. The two frame checks return 0 or a close status, and set
// *reason only in the second case. WebSocket_CheckClose combines the status table with the UTF-8
// check, which walks the bytes one decoded sequence at a time.
constexpr uint32_t kLargestCodePoint = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800;
constexpr uint32_t kLastSurrogate = 0xDFFF;
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationBits = 0x80;
constexpr int kContinuationShift = 6;
constexpr uint8_t kContinuationPayload = 0x3F;
constexpr int kControlOpcodeBit = 0x8;

// The close statuses a peer may send: the protocol's own (1004 is reserved;
// 1005, 1006 and 1015 only name what happened), the registered ones
// (1012 to 1014), and those of libraries and applications.
struct StatusRange
{
    int first;
    int last;
};
// Both ends of a range are included, so the gap between the first two is exactly 1004 to 1006.
constexpr StatusRange kSendableStatuses[] = {{1000, 1003}, {1007, 1014}, {3000, 4999}};

struct Lead
{
    int extra;        // continuation bytes that follow, -1 for no lead byte
    uint32_t bits;    // the lead byte's share of the code point
    uint32_t minimum; // the smallest code point of this length
};

// Sorts a byte by its high bits: 0xE2 gives two continuation bytes, share 0x2 and minimum 0x800.
// Continuation bytes (0x80 to 0xBF) and 0xF8 upwards cannot lead and get -1.
Lead ReadLead(uint8_t byte)
{
    if (byte < 0x80)
        return {0, byte, 0};
    if ((byte & 0xE0) == 0xC0)
        return {1, byte & 0x1Fu, 0x80};
    if ((byte & 0xF0) == 0xE0)
        return {2, byte & 0x0Fu, 0x800};
    if ((byte & 0xF8) == 0xF0)
        return {3, byte & 0x07u, 0x10000};
    return {-1, 0, 0};
}

// The length of the well-formed sequence at `data`, 0 when it is not one.
size_t SequenceAt(const uint8_t* data, size_t left)
{
    // Reads data[0] unchecked, so `left` must be at least 1; the loop in WebSocket_IsUtf8 ensures
    // it.
    const Lead lead = ReadLead(data[0]);
    // The lead byte uses one of the bytes left, so `extra` must stay below `left`: a three-byte
    // sequence with two bytes left is cut short.
    if (lead.extra < 0 || static_cast<size_t>(lead.extra) >= left)
        return 0;
    uint32_t point = lead.bits;
    for (int i = 1; i <= lead.extra; ++i)
    {
        if ((data[i] & kContinuationMask) != kContinuationBits)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << kContinuationShift) | (data[i] & kContinuationPayload);
    }
    // The bit patterns alone would let these through: C0 80 decodes to 0, below its minimum of
    // 0x80, and ED A0 80 decodes to the surrogate 0xD800.
    if (point < lead.minimum || point > kLargestCodePoint || (point >= kFirstSurrogate && point <= kLastSurrogate))
        return 0;
    return static_cast<size_t>(lead.extra) + 1;
}
} // namespace

bool WebSocket_IsKnownOpcode(int opcode)
{
    return opcode == kWebSocketOpContinuation || opcode == kWebSocketOpText || opcode == kWebSocketOpBinary ||
           opcode == kWebSocketOpClose || opcode == kWebSocketOpPing || opcode == kWebSocketOpPong;
}

bool WebSocket_IsControlOpcode(int opcode)
{
    return (opcode & kControlOpcodeBit) != 0;
}

uint16_t WebSocket_CheckPieces(const WebSocketFrameHeader& header, bool inPieces, const char** reason)
{
    // Control frames are judged without `inPieces`, since they may arrive between the pieces of a
    // message.
    if (WebSocket_IsControlOpcode(header.opcode))
    {
        if (header.payloadLength > kWebSocketMaxControlPayload)
            *reason = "a control frame of more than 125 bytes";
        else if (!header.final)
            *reason = "a control frame in pieces";
        else
            return 0;
    }
    else if (header.opcode == kWebSocketOpContinuation && !inPieces)
        *reason = "a continuation frame with no message to continue";
    else if (header.opcode != kWebSocketOpContinuation && inPieces)
        *reason = "a text or binary frame inside an unfinished message in pieces";
    else
        return 0;
    return kWebSocketCloseProtocolError;
}

bool WebSocket_IsUtf8(const uint8_t* data, size_t length)
{
    for (size_t at = 0; at < length;)
    {
        const size_t step = SequenceAt(data + at, length - at);
        if (step == 0)
            return false;
        // A step is at least 1, so the loop ends; empty text never enters it and passes.
        at += step;
    }
    return true;
}

bool WebSocket_IsValidCloseStatus(int status)
{
    for (const StatusRange& range : kSendableStatuses)
        if (status >= range.first && status <= range.last)
            return true;
    return false;
}

uint16_t WebSocket_CheckClose(const uint8_t* payload, uint64_t length, const char** reason)
{
    if (length == 0)
        return 0;
    if (length < kWebSocketCloseStatusSize)
    {
        *reason = "a close frame with a one-byte status";
        return kWebSocketCloseProtocolError;
    }
    // The status is big-endian: 0x03, 0xE8 is 1000. The length test above makes both bytes
    // readable.
    if (!WebSocket_IsValidCloseStatus((payload[0] << 8) | payload[1]))
    {
        *reason = "a close frame with a status no peer may send";
        return kWebSocketCloseProtocolError;
    }
    // With a status alone the remaining length is 0, and the empty reason passes.
    if (!WebSocket_IsUtf8(payload + kWebSocketCloseStatusSize, static_cast<size_t>(length) - kWebSocketCloseStatusSize))
    {
        *reason = "a close reason that is not UTF-8";
        return kWebSocketCloseInvalidData;
    }
    return 0;
}
