// A growable in-memory byte stream with one read/write position: typed
// little-endian reads and writes, a hexadecimal text form, and a reader for
// zlib-compressed sub-streams.
//
// A stream is either written (position = length of the content, capacity at
// least that) or loaded (capacity = length of the content, the position
// moving through it). Reads never go past the capacity: a fixed-size value
// with fewer bytes left than its size takes the bytes that remain as its low
// bytes (the rest zero) and the position moves to the end, the same rule the
// length of a string follows.
#pragma once

#include <cstdint>

// Largest piece of compressed input or inflated output handled at a time.
constexpr int64_t kStreamInflateChunk = 16384;

class CStream
{
  public:
    explicit CStream(int64_t initialCapacity);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    // 32-bit length (0 for null), then the bytes without a terminator.
    void WriteString(const char* text);
    // Copies n bytes in; returns n, or 0 when nothing was written.
    int64_t Write(const void* bytes, int64_t n);

    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // *out receives a new engine block with the text, or null for length 0.
    // A string cut short by the end of the stream gives the bytes present.
    void ReadString(char** out);
    // Copies up to n bytes out; returns how many were copied.
    int64_t Read(void* destination, int64_t n);

    // Origin 0: from the start, 1: from the position, 2: from the capacity.
    // Returns the new position, which never goes below 0.
    int64_t Seek(int64_t offset, int origin);
    int64_t GetSize() const { return m_capacity; }

    // *out receives a new engine text of the bytes before the position (and
    // within the block) as upper-case hexadecimal pairs, or null when there
    // are none.
    void ToHex(char** out) const;
    // Replaces the content with the bytes of the leading hexadecimal pairs of
    // `text` and rewinds; an empty text changes nothing.
    void FromHex(const char* text);

    // Inflates the zlib data at the position (32-bit length, then the bytes;
    // length 0 takes the whole stream) into a new stream positioned at 0
    // whose capacity is the inflated length. Null on any error, including a
    // negative length or one beyond the bytes that remain. An exception the
    // allocator's failure callback raises inside zlib is thrown again here
    // once zlib has been cleaned up.
    CStream* ZDecompressStream();

    // Set: the data belongs to another owner and is never freed or resized
    // here (a write that needs more room first copies it into a block of
    // this stream's own).
    int32_t m_external;
    int64_t m_capacity;
    int64_t m_position;
    uint8_t* m_data;

  private:
    // Makes room for n more bytes at the position (growing to the larger of
    // twice the capacity and position + n); false when that failed, and the
    // stream is then unchanged.
    bool EnsureRoom(int64_t n);
    int64_t Remaining() const;
    // Copies up to `size` bytes at the position into a zeroed value.
    void ReadFixed(void* value, int64_t size);
    bool Resize(int64_t newCapacity);
};
