/*
 * Checks CRC-32, MD5, SHA-1, MurmurHash3 and the string and integer key hashes against known
 * answers, zlib or plain arithmetic. The digest tests take a context through init, one or two
 * updates and a final call, then turn the result into lower-case hex so that a mismatch can be
 * read in the test output. Parameterised suites carry the tables of inputs and expected values.
 * Separate tests cover split input, counter overflow, null pointers and empty data. Each test
 * builds its own context.
 */
#include "Files/Support/Checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Two digits are written per byte, leading zero included, so byte 0x0a becomes "0a" and the text
// is always twice as long as the input. The expected digests must therefore be lower case too.
std::string Hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    // Two hex digits and the terminator that snprintf writes; a smaller buffer would cut off the
    // second digit.
    char digits[3];
    for (size_t i = 0; i < count; ++i)
    {
        snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// Zero times gives an empty string. Repeat("1234567890", 8) gives 80 bytes, which is more than one
// 64-byte digest block.
std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Deterministic bytes covering all 256 values.
std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    // The fixed start value makes every run hash the same bytes, so a failure can be repeated.
    uint32_t x = 0x12345678u;
    for (uint8_t& b : bytes)
    {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of a generator modulo 2^32 repeat after very
        // few steps; the lowest bit merely alternates.
        b = uint8_t(x >> 24);
    }
    return bytes;
}

// Hashes by size rather than up to a terminator, and reads the digest from the context only after
// the final call has filled it.
std::string MD5Hex(const std::string& text)
{
    MD5Context context;
    MD5_Init(&context);
    MD5_Update(&context, text.data(), text.size());
    MD5_Final(&context);
    return Hex(context.digest, kMD5DigestSize);
}

// Writes each 32-bit state word with its highest byte first, as SHA-1 defines, whatever the byte
// order of the machine. For i = 1 and j = 2 the byte lands at index 6 and comes from a shift by 8.
// For "abc" the first word 0xa9993e36 becomes "a9993e36". The context is only read, so it can be
// printed repeatedly.
std::string SHA1DigestHex(const SHA1Context& context)
{
    uint8_t digest[kSHA1DigestSize];
    for (int i = 0; i < kSHA1StateWords; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = uint8_t(context.state[i] >> (24 - 8 * j));
    return Hex(digest, kSHA1DigestSize);
}

std::string SHA1Hex(const std::string& text)
{
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, text.data(), text.size());
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_EQ(SHA1_Final(&context), 1);
    return SHA1DigestHex(context);
}

// ------------------------------------------------------------------ CRC-32

TEST(Crc32Test, CheckValueIsComplementOfStandardCrc)
{
    Crc32_InitTable();
    // The standard CRC-32 of these nine digits is 0xCBF43926, and its complement is 0x340BC6D9:
    // the final inversion is left out here.
    EXPECT_EQ(Crc32_Buffer("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(Crc32_StringChecked("123456789"), 0x340BC6D9u);
    // In hex this is 0xCADBBE3D, the complement of the standard 0x352441C2.
    EXPECT_EQ(Crc32_StringChecked("abc"), 3403398717u);
}

// A zero length, a negative length, a null pointer with a positive length and an empty string all
// return the all-ones start value, since there is no final inversion to turn it into 0.
TEST(Crc32Test, NoBytesGiveInitialRegister)
{
    Crc32_InitTable();
    EXPECT_EQ(Crc32_Buffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer("abc", -1), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer(nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_StringChecked(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_StringChecked(""), 0xFFFFFFFFu);
}

TEST(Crc32Test, MatchesIndependentCrcOverAllByteValues)
{
    Crc32_InitTable();
    Crc32_InitTable(); // a second call leaves the table as it is
    std::vector<uint8_t> bytes = PatternBytes(4099);
    for (size_t length : {size_t(1), size_t(2), size_t(255), size_t(256), size_t(1000), bytes.size()})
    {
        // zlib inverts the register at the end, so its result has to be complemented before the
        // two can agree.
        uint32_t standard = uint32_t(crc32(0L, bytes.data(), uInt(length)));
        EXPECT_EQ(Crc32_Buffer(bytes.data(), int64_t(length)), ~standard) << "length " << length;
    }
}

// The escape \0 ends at the letter h, so the array holds "key", a zero byte and "hidden". Only the
// first three bytes may count.
TEST(Crc32Test, StringStopsAtTerminator)
{
    const char text[] = "key\0hidden";
    EXPECT_EQ(Crc32_StringChecked(text), Crc32_Buffer(text, 3));
}

// ------------------------------------------------------------------ MD5

struct DigestCase
{
    std::string input;
    // Compared with a std::string, so the characters are compared and not the pointers.
    const char* expected;
};

// An empty fixture of its own lets MD5 have a separate table of cases, although SHA-1 uses the
// same parameter type.
class MD5VectorTest : public ::testing::TestWithParam<DigestCase>
{
};

TEST_P(MD5VectorTest, MatchesPublishedDigest)
{
    EXPECT_EQ(MD5Hex(GetParam().input), GetParam().expected);
}

// MD5 padding needs one marker byte and eight length bytes. 55 input bytes fill a block exactly
// (55 + 1 + 8 = 64), while 56 push the length into a second block; 119 and 120 do the same one
// block later.
INSTANTIATE_TEST_SUITE_P(Vectors, MD5VectorTest,
                         ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                                           DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                                           DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                                           DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                                           DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                                           DigestCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                                      "d174ab98d277d9f5a5611c2c9f419d9f"},
                                           DigestCase{Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
                                           // Lengths around the padding boundary and the block size.
                                           DigestCase{std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
                                           DigestCase{std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
                                           DigestCase{std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
                                           DigestCase{std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
                                           DigestCase{std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
                                           DigestCase{std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
                                           DigestCase{std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
                                           DigestCase{std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"}));

TEST(MD5Test, PiecewiseUpdatesGiveSameDigest)
{
    const std::string text = Repeat("1234567890", 8);
    // Both ends are included, so the first or the second piece is empty once. Splits below 64
    // leave a partial block for the second update to complete, and those above 64 leave a tail
    // after a full one.
    for (size_t split = 0; split <= text.size(); ++split)
    {
        MD5Context context;
        MD5_Init(&context);
        MD5_Update(&context, text.data(), split);
        MD5_Update(&context, text.data() + split, text.size() - split);
        MD5_Final(&context);
        EXPECT_EQ(Hex(context.digest, kMD5DigestSize), "57edf4a22be3c955ac49da2e2107b67a") << "split " << split;
    }
}

// The counter holds bits, low word first. Adding 2 bytes is 16 bits: 0xFFFFFFF8 + 16 = 2^32 + 8,
// which leaves 8 in the low word and carries 1 into the high word.
TEST(MD5Test, BitCountCarriesIntoHighWord)
{
    MD5Context context;
    MD5_Init(&context);
    context.bitCount[0] = 0xFFFFFFF8u; // one byte short of wrapping the low word
    uint8_t bytes[2] = {1, 2};
    MD5_Update(&context, bytes, sizeof(bytes));
    EXPECT_EQ(context.bitCount[0], 8u);
    EXPECT_EQ(context.bitCount[1], 1u);
}

// ------------------------------------------------------------------ SHA-1

class SHA1VectorTest : public ::testing::TestWithParam<DigestCase>
{
};

TEST_P(SHA1VectorTest, MatchesPublishedDigest)
{
    EXPECT_EQ(SHA1Hex(GetParam().input), GetParam().expected);
}

// The 56-letter input and the 55 and 56 byte runs sit on either side of the padding limit, as for
// MD5. The repeated 64-digit string is exactly ten full blocks, so its padding takes a block of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Vectors, SHA1VectorTest,
    ::testing::Values(DigestCase{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                      DigestCase{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                      DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                 "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
                      DigestCase{std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
                      DigestCase{Repeat("0123456701234567012345670123456701234567012345670123456701234567", 10),
                                 "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
                      DigestCase{std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
                      DigestCase{std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
                      DigestCase{std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
                      DigestCase{std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
                      DigestCase{std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
                      DigestCase{std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"}));

TEST(SHA1Test, PiecewiseUpdatesGiveSameDigest)
{
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (size_t split = 0; split <= text.size(); ++split)
    {
        SHA1Context context;
        SHA1_Init(&context);
        SHA1_Update(&context, text.data(), split);
        SHA1_Update(&context, text.data() + split, text.size() - split);
        // Stops at the first failure, as a digest read from a context that did not finish would
        // mean nothing.
        ASSERT_EQ(SHA1_Final(&context), 1);
        EXPECT_EQ(SHA1DigestHex(context), "84983e441c3bd26ebaae4aa1f95129e5e54670f1") << "split " << split;
    }
}

// A second final call must not pad again, or the digest would change. Once finished, an empty
// update is harmless, but a single further byte marks the context corrupted and makes the final
// call return 0, while the state words keep the old digest.
TEST(SHA1Test, FinishedContextKeepsDigestAndRejectsMoreInput)
{
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, "abc", 3);
    ASSERT_EQ(SHA1_Final(&context), 1);
    EXPECT_EQ(SHA1_Final(&context), 1); // finishing again changes nothing
    EXPECT_EQ(SHA1DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");

    SHA1_Update(&context, "", 0); // no bytes: nothing happens
    EXPECT_EQ(context.corrupted, 0);
    EXPECT_EQ(SHA1_Final(&context), 1);

    SHA1_Update(&context, "d", 1);
    EXPECT_NE(context.corrupted, 0);
    EXPECT_EQ(SHA1_Final(&context), 0);
    EXPECT_EQ(SHA1DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The two words form a 64-bit count of bits. The first byte brings the low word to 0xFFFFFFF8,
// which still fits; the second wraps it to 0 and carries into a high word that is already full.
TEST(SHA1Test, LengthOverflowCorruptsContext)
{
    SHA1Context context;
    SHA1_Init(&context);
    context.lengthHigh = 0xFFFFFFFFu;
    context.lengthLow = 0xFFFFFFF0u; // room for exactly one more byte
    SHA1_Update(&context, "x", 1);
    EXPECT_EQ(context.corrupted, 0);
    SHA1_Update(&context, "y", 1);
    EXPECT_NE(context.corrupted, 0);
    EXPECT_EQ(SHA1_Final(&context), 0);
}

// ------------------------------------------------------------------ Murmur

struct MurmurCase
{
    // A std::string keeps its length, so inputs may contain zero bytes.
    std::string input;
    uint32_t seed;
    uint32_t expected;
};

class MurmurVectorTest : public ::testing::TestWithParam<MurmurCase>
{
};

TEST_P(MurmurVectorTest, MatchesKnownHash)
{
    const MurmurCase& c = GetParam();
    EXPECT_EQ(MurmurHash3_x86_32(c.input.data(), c.input.size(), c.seed), c.expected);
}

// The hash reads 4-byte blocks and then a tail of up to 3 bytes, so inputs of 4, 3, 2 and 1 bytes
// reach every tail size. The four zero bytes are built by count, because a literal would end at
// its first zero. Empty input still depends on the seed: 0 gives 0, but 1 gives 0x514E28B7.
INSTANTIATE_TEST_SUITE_P(
    Vectors, MurmurVectorTest,
    ::testing::Values(MurmurCase{"", 0, 0}, MurmurCase{"", 1, 0x514E28B7u}, MurmurCase{"", 0xFFFFFFFFu, 0x81F16F39u},
                      MurmurCase{std::string(4, '\0'), 0, 0x2362F9DEu}, MurmurCase{"\xff\xff\xff\xff", 0, 0x76293B50u},
                      MurmurCase{"\xff\xff\xff", 0, 0xBF12A026u}, MurmurCase{"\x21\x43\x65\x87", 0, 0xF55B516Bu},
                      MurmurCase{"\x21\x43\x65\x87", 0x5082EDEEu, 0x2362F9DEu},
                      MurmurCase{"\x21\x43\x65", 0, 0x7E4A8634u}, MurmurCase{"\x21\x43", 0, 0xA0F7B07Au},
                      MurmurCase{"\x21", 0, 0x72661CF4u}, MurmurCase{"a", 0x9747B28Cu, 0x7FA09EA6u},
                      MurmurCase{"aa", 0x9747B28Cu, 0x5D211726u}, MurmurCase{"aaa", 0x9747B28Cu, 0x283E0130u},
                      MurmurCase{"aaaa", 0x9747B28Cu, 0x5A97808Au}, MurmurCase{"abc", 0x9747B28Cu, 0xC84A62DDu},
                      MurmurCase{"abcd", 0x9747B28Cu, 0xF0478627u},
                      MurmurCase{"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
                      MurmurCase{"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu}));

// A null pointer counts as empty even with length 5, and the seed still takes part, so both
// results equal those of "" in the table above.
TEST(MurmurTest, NoDataHashesAsEmpty)
{
    EXPECT_EQ(MurmurHash3_x86_32(nullptr, 5, 0), 0u);
    EXPECT_EQ(MurmurHash3_x86_32(nullptr, 0, 1), 0x514E28B7u);
}

// ------------------------------------------------------------------ key hashes

TEST(KeyHashTest, StringKeyHashIsMurmurWithSeedZero)
{
    EXPECT_EQ(StringKeyHash(""), 0u);
    // Null and "" share hash 0 although StringKeyEquals tells them apart, so equal hashes alone do
    // not prove equal keys.
    EXPECT_EQ(StringKeyHash(nullptr), 0u);
    EXPECT_EQ(StringKeyHash("abc"), 0xB3DD93FAu);
    EXPECT_EQ(StringKeyHash("spr_player"), MurmurHash3_x86_32("spr_player", 10, 0));
}

TEST(KeyHashTest, StringKeyEqualsComparesBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool equal;
    };
    // Covers a differing last letter, a shorter prefix, letter case, and null, which equals
    // another null but not an empty string.
    const Case cases[] = {{"abc", "abc", true},    {"abc", "abd", false}, {"abc", "ab", false},
                          {"", "", true},          {"A", "a", false},     {nullptr, nullptr, true},
                          {"abc", nullptr, false}, {nullptr, "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(StringKeyEquals(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
}

// The hash is key * 0x9E3779B1 + 1, keeping the low 32 bits. Key 2 gives 0x13C6EF363, cut to
// 0x3C6EF363; key -1 gives 0x61C8864F + 1 = 0x61C88650.
TEST(KeyHashTest, IntKeyHashWrapsModulo32Bits)
{
    EXPECT_EQ(IntKeyHash(0), 1u);
    EXPECT_EQ(IntKeyHash(1), 0x9E3779B2u);
    EXPECT_EQ(IntKeyHash(2), 0x3C6EF363u);
    EXPECT_EQ(IntKeyHash(-1), 0x61C88650u);
    EXPECT_EQ(IntKeyHash(100000), uint32_t(100000u * 0x9E3779B1u + 1u));
}

} // namespace
