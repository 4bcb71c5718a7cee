// WebSocket base framing: the frame writer, the header reader, unmasking,
// the accept key of the upgrade and the random masking keys.
#include "Files/Networking/WebSocketFrame.h"

#include "Files/Networking/Network.h"
#include "Files/Runner/Base64.h"
#include "Files/Support/Checksum.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{
// Builds and parses WebSocket frames and derives the values the upgrade needs.
// WebSocket_WriteFrame sizes the header, checks the caller's buffer against the total, then writes
// header, payload and key, and masks the copy in place. WebSocket_ReadFrameHeader decodes the same
// layout from whatever prefix has arrived, and can be called again from the frame's start once
// more bytes are in. WebSocket_Unmask serves both directions, because XOR with the same key undoes
// itself. Nothing here keeps state between calls.
constexpr uint8_t kFinalBit = 0x80;
constexpr uint8_t kMaskBit = 0x80;
constexpr uint8_t kOpcodeBits = 0x0F;
constexpr uint8_t kReservedBits = 0x70;
constexpr int kReservedShift = 4;
constexpr uint8_t kLengthBits = 0x7F;
constexpr int kLength7Max = 125;
constexpr int kLength16Mark = 126;
constexpr int kLength64Mark = 127;
constexpr int kLength16Max = 65535;
constexpr int kMaskKeySize = 4;
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Has to choose the same length form as WriteLength: the payload is placed by this size, the key
// by the bytes WriteLength reports. A masked payload of 300 bytes gives 2 + 2 + 4 = 8.
int HeaderSize(int length, bool masked)
{
    int size = 2;
    if (length > kLength16Max)
        size += 8;
    else if (length > kLength7Max)
        size += 2;
    return masked ? size + kMaskKeySize : size;
}

// Byte 1 and the extended length; returns the bytes written.
int WriteLength(uint8_t* out, int length, bool masked)
{
    const uint8_t mask = masked ? kMaskBit : 0;
    if (length <= kLength7Max)
    {
        out[0] = static_cast<uint8_t>(mask | length);
        return 1;
    }
    // The mark 126 announces a big-endian 16-bit length: 300 is written as 126, 0x01, 0x2C, with
    // the mask bit added to the first byte.
    if (length <= kLength16Max)
    {
        out[0] = static_cast<uint8_t>(mask | kLength16Mark);
        out[1] = static_cast<uint8_t>(length >> 8);
        out[2] = static_cast<uint8_t>(length);
        return 3;
    }
    out[0] = static_cast<uint8_t>(mask | kLength64Mark);
    // Widened before shifting, since shifts of up to 56 bits are undefined on a 32-bit value. A
    // length of 65536 comes out as 0 0 0 0 0 1 0 0.
    const uint64_t wide = static_cast<uint32_t>(length);
    for (int i = 0; i < 8; ++i)
        out[1 + i] = static_cast<uint8_t>(wide >> (8 * (7 - i)));
    return 9;
}

// getrandom may deliver less than asked, so the loop continues after the bytes already filled and
// retries when a signal interrupts it. After a false return the buffer may be partly written.
bool ReadRandom(uint8_t* out, int count)
{
    int done = 0;
    while (done < count)
    {
        const ssize_t got = getrandom(out + done, static_cast<size_t>(count - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<int>(got);
    }
    return true;
}

bool ReadUrandom(uint8_t* out, int count)
{
    FILE* file = std::fopen("/dev/urandom", "rb");
    if (file == nullptr)
        return false;
    const size_t got = std::fread(out, 1, static_cast<size_t>(count), file);
    std::fclose(file);
    // A short read counts as failure, so true means the whole buffer was filled.
    return got == static_cast<size_t>(count);
}
} // namespace

// On entry *size is the capacity of `out`, on return the frame's size. A refused request sets it
// to 0, which sets it apart from a buffer that is merely too small.
bool WebSocket_WriteFrame(uint8_t* out, int* size, int opcode, const void* data, int length, bool masked)
{
    if (size == nullptr)
        return false;
    if (length < 0 || (length > 0 && data == nullptr))
    {
        *size = 0;
        return false;
    }
    const int header = HeaderSize(length, masked);
    // Added in 64 bits, because a length near INT32_MAX plus the header would overflow an int.
    const int64_t total = static_cast<int64_t>(header) + length;
    if (total > INT32_MAX)
    {
        *size = 0; // no frame of this length fits an int-sized buffer
        return false;
    }
    // A null `out` works as a size query: nothing is written and *size receives the bytes needed.
    if (out == nullptr || *size < total)
    {
        *size = static_cast<int>(total);
        return false;
    }
    out[0] = static_cast<uint8_t>(kFinalBit | (opcode & kOpcodeBits));
    int at = 1 + WriteLength(out + 1, length, masked);
    // Copied before masking, so the XOR changes only the frame and the caller's data stays as it
    // was. The test keeps a null `data` away from memcpy.
    if (length > 0)
        std::memcpy(out + header, data, static_cast<size_t>(length));
    if (masked)
    {
        // The key sits right after the length bytes, in the last four bytes of the header: `at`
        // equals header - 4 here.
        uint8_t* key = out + at;
        WebSocket_RandomBytes(key, kMaskKeySize);
        WebSocket_Unmask(out + header, static_cast<uint64_t>(length), key);
    }
    *size = static_cast<int>(total);
    return true;
}

bool Network_WriteWebSocketFrame(uint8_t* out, int* size, const void* data, int length, bool masked, bool text)
{
    return WebSocket_WriteFrame(out, size, text ? kWebSocketOpText : kWebSocketOpBinary, data, length, masked);
}

int WebSocket_ReadFrameHeader(const uint8_t* data, int64_t available, WebSocketFrameHeader* header)
{
    // Below two bytes *header is left untouched; a later incomplete result may leave it partly
    // filled, so its fields count only once the result says so.
    if (data == nullptr || available < 2)
        return kWebSocketHeaderIncomplete;
    header->final = (data[0] & kFinalBit) != 0;
    header->reserved = static_cast<uint8_t>((data[0] & kReservedBits) >> kReservedShift);
    header->opcode = data[0] & kOpcodeBits;
    header->masked = (data[1] & kMaskBit) != 0;
    const int mark = data[1] & kLengthBits;
    int at = 2;
    uint64_t length = static_cast<uint64_t>(mark);
    if (mark == kLength16Mark || mark == kLength64Mark)
    {
        const int extra = mark == kLength16Mark ? 2 : 8;
        if (available < at + extra)
            return kWebSocketHeaderIncomplete;
        // The mark is no length in this case, so the value is rebuilt from the big-endian bytes
        // that follow: 0x01, 0x2C gives (1 << 8) | 0x2C = 300.
        length = 0;
        for (int i = 0; i < extra; ++i)
            length = (length << 8) | data[at + i];
        at += extra;
    }
    header->payloadLength = length;
    std::memset(header->key, 0, sizeof(header->key));
    header->headerLength = at + (header->masked ? kMaskKeySize : 0);
    // Compared unsigned, so a claim with the top bit set is too large rather than negative.
    // Testing before the key is required refuses such a frame without waiting for more bytes.
    if (length > static_cast<uint64_t>(Network_MaxMessage()))
        return kWebSocketHeaderTooLarge;
    if (available < header->headerLength)
        return kWebSocketHeaderIncomplete;
    if (header->masked)
        std::memcpy(header->key, data + at, kMaskKeySize);
    return kWebSocketHeaderOk;
}

// Eight bytes at a time (the key twice over, each word starting on a whole
// key), then the bytes left one by one: a 16 MiB payload is unmasked in the
// frame that completes it.
void WebSocket_Unmask(uint8_t* payload, uint64_t length, const uint8_t key[4])
{
    constexpr uint64_t kWordSize = sizeof(uint64_t);
    uint8_t keys[kWordSize];
    for (uint64_t i = 0; i < kWordSize; ++i)
        keys[i] = key[i % kMaskKeySize];
    uint64_t mask = 0;
    // Key and payload are both loaded by memcpy, so byte i meets key byte i mod 4 on either byte
    // order, and the payload needs no alignment.
    std::memcpy(&mask, keys, kWordSize);
    uint64_t i = 0;
    for (; i + kWordSize <= length; i += kWordSize)
    {
        uint64_t word = 0;
        std::memcpy(&word, payload + i, kWordSize);
        word ^= mask;
        std::memcpy(payload + i, &word, kWordSize);
    }
    // `i` is a multiple of 8 here, so the key continues in step: of 13 bytes, the last five use
    // key bytes 0, 1, 2, 3, 0.
    for (; i < length; ++i)
        payload[i] ^= key[i % kMaskKeySize];
}

void WebSocket_AcceptKey(const char* key, int keyLength, char* out)
{
    SHA1Context context;
    SHA1_Init(&context);
    if (key != nullptr && keyLength > 0)
        SHA1_Update(&context, key, static_cast<size_t>(keyLength));
    // The array's terminating zero must stay out of the hash, hence the - 1.
    SHA1_Update(&context, kAcceptGuid, sizeof(kAcceptGuid) - 1);
    SHA1_Final(&context);
    uint8_t digest[kSHA1DigestSize];
    // Each state word is written high byte first, as the digest is defined, whatever the host's
    // byte order: 0x01020304 becomes 01 02 03 04.
    for (int word = 0; word < kSHA1StateWords; ++word)
        for (int i = 0; i < 4; ++i)
            digest[word * 4 + i] = static_cast<uint8_t>(context.state[word] >> (8 * (3 - i)));
    // 20 digest bytes encode to 28 characters, and the 29th byte leaves room for a terminator.
    static_assert(Base64_EncodedCapacity(kSHA1DigestSize) == kWebSocketAcceptKeySize);
    Base64_Encode(digest, sizeof(digest), out);
}

void WebSocket_RandomBytes(uint8_t* out, int count)
{
    if (out == nullptr || count <= 0)
        return;
    // The second source is tried only when the first fails, and starts again from the first byte,
    // overwriting a partial fill.
    if (ReadRandom(out, count) || ReadUrandom(out, count))
        return;
    // Both system sources failed (never seen on a working Linux): the
    // library's device is the last source; no clock is ever used.
    try
    {
        std::random_device device;
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(device());
    }
    catch (...)
    {
        std::memset(out, 0, static_cast<size_t>(count));
    }
}
