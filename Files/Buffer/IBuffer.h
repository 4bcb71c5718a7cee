// Binary buffers: a block of bytes with a buffer type, an alignment, one
// position shared by reads and writes, and a used size. Scripts write and read
// typed little-endian values in them; the rest of the engine moves raw bytes
// and records through the block and string operations.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

enum BufferType : int32_t
{
    kBufferFixed = 0,
    kBufferGrow = 1,
    kBufferWrap = 2,
    kBufferFast = 3,
    kBufferVBuffer = 4,
};

enum BufferDataType : int32_t
{
    kBufferU8 = 1,
    kBufferS8 = 2,
    kBufferU16 = 3,
    kBufferS16 = 4,
    kBufferU32 = 5,
    kBufferS32 = 6,
    kBufferF16 = 7,
    kBufferF32 = 8,
    kBufferF64 = 9,
    kBufferBool = 10,
    kBufferString = 11, // text and a zero byte
    kBufferU64 = 12,
    kBufferText = 13, // text without a terminator
};

constexpr int kBufferFirstDataType = kBufferU8;
constexpr int kBufferLastDataType = kBufferText;

enum BufferSeekBase : int32_t
{
    kBufferSeekStart = 0,
    kBufferSeekRelative = 1,
    kBufferSeekEnd = 2,
};

// Results of the buffer operations.
constexpr int kBufferOk = 0;
constexpr int kBufferBadData = -1;    // bad data type or missing text
constexpr int kBufferNoRoom = -2;     // the value does not fit
constexpr int kBufferNotOffered = -4; // the class does not offer the operation
// A typed read outside the buffer leaves this real in its result.
constexpr double kBufferReadOutside = -3.0;

// Largest alignment a buffer takes; requests above it are lowered to it.
constexpr int kBufferMaxAlignment = 1024;
// Largest size a buffer can have: size plus alignment must stay an int32.
constexpr int kBufferMaxSize = 0x7FFFFFFF - kBufferMaxAlignment;
// Size a grow buffer of size 0 starts doubling from.
constexpr int kBufferGrowFirstSize = 4;
// Largest fixed-size value (u64 and f64).
constexpr int kBufferMaxValueBytes = 8;
// The text a string write stores when it is handed no text at all.
constexpr char kBufferMissingText[] = "\x04";

// Bytes of each data type, indexed by code; 0 for the variable-length texts.
constexpr int kBufferDataTypeSize[kBufferLastDataType + 1] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};

// The size of a data type; 0 for the texts and for every code outside 1..13.
inline int Buffer_DataTypeSize(int type)
{
    return type >= kBufferFirstDataType && type <= kBufferLastDataType ? kBufferDataTypeSize[type] : 0;
}

class IBuffer
{
  public:
    // The virtual operations keep their order: every subclass has its own
    // table in the same slot order.
    virtual ~IBuffer();
    virtual int Write(int type, const RValue* value);
    virtual int WriteBytes(int type, const void* source, int length);
    virtual int Read(int type, RValue* result);
    virtual int Seek(int base, int offset);
    virtual void Peek(int offset, int type, RValue* result);
    virtual void Poke(int offset, int type, const RValue* value);
    // Writes the content range to the save area: 1 written, 0 not.
    virtual int Save(const char* fileName, int offset, int size);
    // Copies a file of the save area (else the bundle area) into the buffer:
    // `size` bytes (-1 all) from `sourceOffset` of the file to
    // `destinationOffset`. 1 when the file was read (also when the copy itself
    // refused), 0 for a missing file or an "http://"/"https://" name.
    virtual int Load(const char* fileName, int sourceOffset, int size, int destinationOffset);
    // The result becomes the base64 text of the content range.
    virtual void Base64Encode(RValue* result, int offset, int size);
    // Decodes the text and copies `size` bytes of it (-1 all) to the offset:
    // 1, or 0 when the text decodes to no bytes.
    virtual int Base64Decode(const char* text, int destinationOffset, int size);
    // The result becomes the hex digest of the digest range; a buffer of
    // size 0 leaves the MD5 result unchanged.
    virtual void MD5(RValue* result, int offset, int size);
    virtual void SHA1(RValue* result, int offset, int size);
    // The CRC register over the digest range, also stored in the result as a
    // real.
    virtual uint32_t CRC32(RValue* result, int offset, int size);
    virtual void Resize(int newSize);
    virtual void CopyTo(int sourceOffset, int size, IBuffer* destination, int destinationOffset);
    virtual void Fill(int offset, int size, int type, const RValue* value);
    // A surface's pixels as RGBA rows written at the position, and w x h x 4
    // bytes from the offset sent into a surface (BufferSurface.cpp). Both do
    // nothing for a surface that does not exist.
    virtual void GetSurface(int surface);
    virtual void SetSurface(int surface, int offset);
    // A new engine block holding the zlib stream of the content range and its
    // length in *length; null for an empty range or a zlib error.
    virtual uint8_t* Compress(int offset, int size, int* length);
    // A new engine block holding the inflated used content and its length in
    // *length; null for no content or a stream that is not whole.
    virtual uint8_t* Decompress(int* length);

    // Makes the buffer work over handed-in memory, neither copied nor rounded;
    // the buffer frees it only when `owns` is set. A block the buffer owned
    // before is released first.
    void WrapMemory(void* memory, int size, int type, int alignment, bool owns);
    // The same with the buffer's bytes starting `offset` bytes into the
    // memory (the memory itself is what the buffer frees).
    void WrapMemoryAt(void* memory, int offset, int size, int type, int alignment, bool owns);

    // Moves the position up to the alignment (into range in a wrap buffer)
    // and returns it: where the next typed write or read starts.
    int AlignPosition();

    int WriteString(const char* text);
    // A copy of the string read, which the caller frees; null when it fails.
    char* ReadString();
    int WriteBlock(const void* source, int64_t elementSize, int64_t count);
    int ReadBlock(void* destination, int64_t elementSize, int64_t count);
    int CopyMemory(const void* source, int sourceSize, int sourceOffset, int length, int destinationOffset,
                   bool mayGrow, bool wrapDestination, bool wrapSource);
    // A new engine block with a copy of a range of the content (within the
    // used size) and its length in *length; null for an empty range.
    uint8_t* GetData(int offset, int size, int* length);

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    uint8_t* m_pBlock;   // the allocation (or handed-in memory)
    int32_t m_BlockSize; // size plus alignment: the bytes obtained
    uint8_t* m_pData;    // byte 0: the block rounded up to the alignment, or where handed-in memory puts it
    int32_t m_Size;
    int32_t m_Alignment; // a power of two, 1 to 1024
    int32_t m_Type;
    int32_t m_Position;   // shared by reads and writes
    int32_t m_UsedSize;   // content from byte 0; never above the size
    int32_t m_WrapOffset; // bytes passed over by wrapping, modulo the alignment
    RValue m_Scratch;     // carries the text of WriteString and ReadString
    bool m_OwnsBlock;
    int32_t m_InUse; // pending users; the buffer cannot be deleted while above 0

  protected:
    IBuffer();
    IBuffer(int size, int type, int alignment);

    // Building blocks shared with the subclasses.
    // Converts `value` into the bytes of a data type: numbers into `bytes`,
    // texts by pointing *data at the text. Integer types go through the signed
    // reader when `signedIntegers` is set. False for a missing text.
    static bool EncodeValue(int type, const RValue* value, bool signedIntegers, uint8_t* bytes, const uint8_t** data,
                            int* length);
    void RaiseUsedSize(int64_t end);
    void WrapIndex(int64_t* position, int32_t* wrapOffset) const;
    void WriteWrapped(const uint8_t* bytes, int length);
    void ReadWrapped(uint8_t* bytes, int length);
    bool GrowFor(int64_t needed);
    bool IsWrap() const { return m_Type == kBufferWrap; }
    bool IsGrow() const { return m_Type == kBufferGrow; }
    void FillBytes(int64_t* offset, const uint8_t* bytes, int length, bool* wrapped);
    void ReleaseBlock();
};

// Serves the fixed, grow, wrap and vbuffer types with every operation.
class Buffer_Standard : public IBuffer
{
  public:
    // The empty buffer: size 0, no block, type grow, alignment 1.
    Buffer_Standard();
    Buffer_Standard(int size, int type, int alignment);
    ~Buffer_Standard() override;
};

// The whole of a script-named file: the save area's copy when it has one,
// else the bundle area's. An engine block the caller frees, or null when
// neither area has the file.
char* Buffer_ReadAreaFile(const char* name, int* length);

// Decompress's inflation of the `used` bytes at `data`: a new engine block
// and its length in *length, or null (length 0) for a stream that is not
// whole or an output that would grow past `limit` bytes (never more than
// kBufferMaxSize, what Decompress gives, so the length always fits an int).
uint8_t* Buffer_Inflate(const uint8_t* data, int64_t used, int64_t limit, int* length);

// The copy rules of IBuffer::CopyMemory between two plain blocks, with no
// growth and no used size. Returns the end offset, or -1.
int Buffer_CopyWrapped(void* destination, int destinationSize, const void* source, int sourceSize, int sourceOffset,
                       int length, int destinationOffset, bool wrapDestination, bool wrapSource);
