// CRC-32, MD5, SHA-1, MurmurHash3 and the hash-table key hashes. These are
// the engine's own implementations; zlib's CRC is not used here.
#include "Files/Support/Checksum.h"

#include <atomic>
#include <cstring>

namespace
{

// ---------------------------------------------------------------- CRC-32

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u; // reflected

// The release store to built comes after the last word is written and pairs with the acquire load
// in Crc32_InitTable, so a thread that sees true also sees the complete table.
struct Crc32Table
{
    std::atomic<bool> built;
    uint32_t words[kCrc32TableSize];
};

constinit Crc32Table s_crc32{};

// Takes and returns the raw register, one table lookup per byte. The table must be built first,
// which Crc32_Buffer sees to.
uint32_t Crc32_Update(uint32_t crc, const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        crc = s_crc32.words[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// ---------------------------------------------------------------- helpers

constexpr uint32_t RotateLeft(uint32_t value, int bits)
{
    // bits must lie in 1 .. 31: with 0 the right shift would be by 32, which is undefined for a
    // 32-bit value.
    return (value << bits) | (value >> (32 - bits));
}

uint32_t ReadLE32(const uint8_t* p)
{
    // Assembled byte by byte, so neither the alignment of p nor the byte order of the host
    // matters. The casts keep the shift by 24 out of the sign bit of int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteLE32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

uint32_t ReadBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ---------------------------------------------------------------- MD5

constexpr int kMD5LengthOffset = 56; // where the bit count starts in the last block
constexpr uint8_t kHashPadByte = 0x80;

constexpr uint32_t kMD5InitialState[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

// Per-step shift amounts and additive constants (floor(abs(sin(i + 1)) * 2^32)).
constexpr int kMD5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr uint32_t kMD5Constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Folds one 64-byte block into the state. It reads neither the bit count nor the buffer index, so
// MD5_Update can pass it the caller's bytes directly.
void MD5_Transform(uint32_t state[4], const uint8_t block[kHashBlockSize])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = ReadLE32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i)
    {
        int round = i / 16;
        uint32_t f;
        int k;
        // Each round of 16 steps has its own mixing function and its own order of visiting the
        // words: step 16 takes word (5 * 16 + 1) % 16 = 1, step 17 word 6, step 32 word 5.
        switch (round)
        {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        uint32_t next = b + RotateLeft(a + f + kMD5Constants[i] + x[k], kMD5Shifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the old state, not stored over it, which chains each block to
    // those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// ---------------------------------------------------------------- SHA-1

constexpr int kSHA1LengthOffset = 56;
constexpr uint32_t kSHA1InitialState[kSHA1StateWords] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                                         0xC3D2E1F0u};
constexpr uint32_t kSHA1RoundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// Consumes the full buffer in the context and resets blockIndex to 0, so callers can go on filling
// from the start.
void SHA1_ProcessBlock(SHA1Context* context)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = ReadBE32(context->block + 4 * t);
    // Each later word depends on words up to 16 places back, so the schedule is filled in
    // ascending order.
    for (int t = 16; t < 80; ++t)
        w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3],
             e = context->state[4];
    for (int t = 0; t < 80; ++t)
    {
        uint32_t f;
        if (t < 20)
            f = (b & c) | (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) | (b & d) | (c & d);
        // Computed from all five registers before they shift down by one. t / 20 picks the
        // constant, 0 .. 3, for the 20-step stage.
        uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kSHA1RoundConstants[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
    context->state[4] += e;
    context->blockIndex = 0;
}

// Pads the message (0x80, zeros, the 64-bit bit length big-endian) and
// processes the final block or blocks.
void SHA1_PadMessage(SHA1Context* context)
{
    int index = context->blockIndex;
    context->block[index++] = kHashPadByte;
    // The length needs the last 8 bytes of a block. With 55 bytes buffered the pad byte makes 56
    // and the length still fits; with 56 it makes 57, so this block is zero-filled and processed,
    // and the length goes into a second one.
    if (index > kSHA1LengthOffset)
    {
        memset(context->block + index, 0, size_t(kHashBlockSize - index));
        SHA1_ProcessBlock(context);
        index = 0;
    }
    memset(context->block + index, 0, size_t(kSHA1LengthOffset - index));
    uint8_t* length = context->block + kSHA1LengthOffset;
    // The padding was written straight into the block and not through SHA1_Update, so the two
    // length words still count message bits only.
    for (int i = 0; i < 4; ++i)
    {
        length[i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
        length[4 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
    }
    SHA1_ProcessBlock(context);
}

// ---------------------------------------------------------------- MurmurHash3

constexpr uint32_t kMurmurC1 = 0xCC9E2D51u;
constexpr uint32_t kMurmurC2 = 0x1B873593u;
constexpr uint32_t kMurmurMixMultiplier = 5u;
constexpr uint32_t kMurmurMixAdd = 0xE6546B64u;
constexpr uint32_t kMurmurFinal1 = 0x85EBCA6Bu;
constexpr uint32_t kMurmurFinal2 = 0xC2B2AE35u;

// Shared by the full blocks and the tail, so both scramble their word alike before it enters the
// hash.
constexpr uint32_t Murmur_ScrambleK(uint32_t k)
{
    k *= kMurmurC1;
    k = RotateLeft(k, 15);
    return k * kMurmurC2;
}

constexpr uint32_t Murmur_FinalMix(uint32_t h)
{
    h ^= h >> 16;
    h *= kMurmurFinal1;
    h ^= h >> 13;
    h *= kMurmurFinal2;
    h ^= h >> 16;
    return h;
}

constexpr uint32_t kIntKeyMultiplier = 0x9E3779B1u;

} // namespace

// -------------------------------------------------------------------- CRC-32

void Crc32_InitTable()
{
    if (s_crc32.built.load(std::memory_order_acquire))
        return;
    for (uint32_t n = 0; n < kCrc32TableSize; ++n)
    {
        // Runs the eight single-bit steps for one byte value ahead of time. For n = 128, seven
        // plain shifts give 1 and the eighth yields the polynomial itself.
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? kCrc32Polynomial ^ (c >> 1) : c >> 1;
        s_crc32.words[n] = c;
    }
    s_crc32.built.store(true, std::memory_order_release);
}

uint32_t Crc32_Buffer(const void* data, int64_t length)
{
    // Tested while the length is still signed: a negative one would turn into a huge count in the
    // cast to size_t below.
    if (data == nullptr || length < 1)
        return kCrc32Initial;
    Crc32_InitTable();
    return Crc32_Update(kCrc32Initial, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

uint32_t Crc32_StringChecked(const char* text)
{
    if (text == nullptr)
        return kCrc32Initial;
    return Crc32_Buffer(text, static_cast<int64_t>(strlen(text)));
}

// -------------------------------------------------------------------- MD5

void MD5_Init(MD5Context* context)
{
    context->bitCount[0] = 0;
    context->bitCount[1] = 0;
    memcpy(context->state, kMD5InitialState, sizeof(context->state));
}

void MD5_Update(MD5Context* context, const void* data, size_t length)
{
    if (data == nullptr || length == 0)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the block, taken from the count before it grows. The low word is
    // enough, since only the byte count modulo 64 matters.
    size_t index = (context->bitCount[0] >> 3) & (kHashBlockSize - 1);

    // The bit count is kept modulo 2^64, split into two words.
    uint64_t bits = (uint64_t(context->bitCount[1]) << 32) | context->bitCount[0];
    bits += uint64_t(length) << 3;
    context->bitCount[0] = uint32_t(bits);
    context->bitCount[1] = uint32_t(bits >> 32);

    size_t room = kHashBlockSize - index;
    size_t done = 0;
    // Tops up the waiting block, then hashes whole blocks straight from the input. With 60 bytes
    // waiting and 70 given, 4 complete the block, 64 are hashed in place and 2 are left for the
    // buffer.
    if (length >= room)
    {
        memcpy(context->block + index, bytes, room);
        MD5_Transform(context->state, context->block);
        for (done = room; done + kHashBlockSize <= length; done += kHashBlockSize)
            MD5_Transform(context->state, bytes + done);
        index = 0;
    }
    memcpy(context->block + index, bytes + done, length - done);
}

void MD5_Final(MD5Context* context)
{
    // The count is saved first because the padding goes through MD5_Update, which adds to it.
    uint8_t length[8];
    WriteLE32(length, context->bitCount[0]);
    WriteLE32(length + 4, context->bitCount[1]);

    size_t index = (context->bitCount[0] >> 3) & (kHashBlockSize - 1);
    // Pads to byte 56 of a block, with at least the one marker byte. An index of 3 gives 53; an
    // index of 56 gives 64, the most possible, which the padding array just holds. The 8 length
    // bytes then complete the block and trigger its transform.
    size_t padLength = index < kMD5LengthOffset ? kMD5LengthOffset - index : kHashBlockSize + kMD5LengthOffset - index;
    uint8_t padding[kHashBlockSize] = {kHashPadByte};
    MD5_Update(context, padding, padLength);
    MD5_Update(context, length, sizeof(length));

    for (int i = 0; i < 4; ++i)
        WriteLE32(context->digest + 4 * i, context->state[i]);
}

// -------------------------------------------------------------------- SHA-1

void SHA1_Init(SHA1Context* context)
{
    memcpy(context->state, kSHA1InitialState, sizeof(context->state));
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->blockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
}

// Buffers byte by byte and processes the block whenever it fills, so blockIndex is below 64
// between calls.
void SHA1_Update(SHA1Context* context, const void* data, size_t length)
{
    if (length == 0)
        return;
    // Comes before the null test, so a nonzero length on a finished context corrupts it even
    // without data.
    if (context->computed || context->corrupted)
    {
        context->corrupted = 1;
        return;
    }
    if (data == nullptr)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        context->block[context->blockIndex++] = bytes[i];
        context->lengthLow += 8;
        // The count grows in steps of 8, so it wraps to exactly 0, first after 2^29 bytes, and the
        // carry goes to the high word.
        if (context->lengthLow == 0)
        {
            context->lengthHigh++;
            if (context->lengthHigh == 0)
            {
                // The message is too long for a 64-bit bit length.
                context->corrupted = 1;
                return;
            }
        }
        if (context->blockIndex == kHashBlockSize)
            SHA1_ProcessBlock(context);
    }
}

int SHA1_Final(SHA1Context* context)
{
    if (context->corrupted)
        return 0;
    // The padding runs once only; a second call returns 1 and leaves the digest in state as it is.
    if (!context->computed)
    {
        SHA1_PadMessage(context);
        // The message block may hold parts of the message: clear it.
        memset(context->block, 0, sizeof(context->block));
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->computed = 1;
    }
    return 1;
}

// -------------------------------------------------------------------- Murmur

uint32_t MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed)
{
    // Gives bytes an object to point at when data is null; the length is forced to 0, so the byte
    // is not read.
    static constexpr uint8_t kNoBytes[1] = {0};
    const uint8_t* bytes = data != nullptr ? static_cast<const uint8_t*>(data) : kNoBytes;
    if (data == nullptr)
        length = 0;
    uint32_t h = seed;

    size_t blocks = length / 4;
    for (size_t i = 0; i < blocks; ++i)
    {
        h ^= Murmur_ScrambleK(ReadLE32(bytes + 4 * i));
        h = RotateLeft(h, 13);
        h = h * kMurmurMixMultiplier + kMurmurMixAdd;
    }

    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // The 1 to 3 bytes left over form a little-endian word. It is scrambled like a block but skips
    // the rotate and multiply-add: 7 bytes make one block and a tail of 3.
    switch (length & 3)
    {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= uint32_t(tail[0]);
        h ^= Murmur_ScrambleK(k);
        break;
    default:
        break;
    }

    h ^= uint32_t(length);
    return Murmur_FinalMix(h);
}

uint32_t StringKeyHash(const char* text)
{
    if (text == nullptr)
        text = "";
    return MurmurHash3_x86_32(text, strlen(text), 0);
}

bool StringKeyEquals(const char* a, const char* b)
{
    // Identical pointers match without reading the text, and this is also where null equals null;
    // the next test keeps a single null away from strcmp.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return strcmp(a, b) == 0;
}

uint32_t IntKeyHash(int32_t key)
{
    // The cast makes the product wrap modulo 2^32 for negative keys instead of overflowing. Key 0
    // gives 1 and key -1 gives 0x61C88650. The multiplier is odd, so distinct keys stay distinct
    // until a caller masks the result.
    return static_cast<uint32_t>(key) * kIntKeyMultiplier + 1u;
}
