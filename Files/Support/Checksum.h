// The engine's own checksums and hashes: CRC-32, MD5, SHA-1, MurmurHash3 and
// the key hashes of its hash tables.
#pragma once

#include <cstddef>
#include <cstdint>

// Register value of a CRC over no bytes (the CRC is not inverted at the end).
constexpr uint32_t kCrc32Initial = 0xFFFFFFFFu;
constexpr int kCrc32TableSize = 256;

constexpr int kHashBlockSize = 64;
constexpr int kMD5DigestSize = 16;
constexpr int kSHA1StateWords = 5;
constexpr int kSHA1DigestSize = 20;

// Builds the CRC table once; later calls do nothing. Call it on the main
// thread before any other thread hashes (Crc32_Buffer builds it on first use
// as well, but the build itself is not meant to race).
void Crc32_InitTable();
// The CRC-32 register over `length` bytes, started at 0xFFFFFFFF and not
// inverted at the end (the complement of the standard CRC-32). A length below
// 1, or no data, gives 0xFFFFFFFF.
uint32_t Crc32_Buffer(const void* data, int64_t length);
// The same over a terminated text; null or empty gives 0xFFFFFFFF.
uint32_t Crc32_StringChecked(const char* text);

struct MD5Context
{
    uint32_t bitCount[2]; // low word, then high word
    uint32_t state[4];
    uint8_t block[kHashBlockSize];
    uint8_t digest[kMD5DigestSize]; // filled by MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* data, size_t length);
void MD5_Final(MD5Context* context);

struct SHA1Context
{
    uint32_t state[kSHA1StateWords]; // the digest words once computed
    uint32_t lengthLow;              // message length in bits
    uint32_t lengthHigh;
    int16_t blockIndex;
    uint8_t block[kHashBlockSize];
    int computed;
    int corrupted;
};

void SHA1_Init(SHA1Context* context);
// Adds bytes. On a context already finished or corrupted it marks the context
// corrupted; a message longer than 2^64 - 1 bits marks it corrupted too.
void SHA1_Update(SHA1Context* context, const void* data, size_t length);
// Finishes the digest (state[0..4], each word written big-endian by the
// caller). Returns 1, or 0 when the context is corrupted.
int SHA1_Final(SHA1Context* context);

uint32_t MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed);

// Hash of string-keyed tables: MurmurHash3 of the text's bytes with seed 0
// (a null text hashes as the empty text).
uint32_t StringKeyHash(const char* text);
// Byte equality of two texts; null equals only null.
bool StringKeyEquals(const char* a, const char* b);
// Hash of integer-keyed tables: key * 0x9E3779B1 + 1 modulo 2^32. Callers mask
// it with 0x7FFFFFFF.
uint32_t IntKeyHash(int32_t key);
