// Buffer operations that move bytes between a buffer and something else:
// files of the save and bundle areas, base64 text, digests and zlib streams.
//
// Two range rules choose the bytes: the content range (save, base64 encoding,
// compression) is GetData's, within the used size; the digest range (MD5,
// SHA-1, CRC-32) lies within the size and, in a wrap buffer, runs on past the
// end into byte 0 as far as the size asks.
#include "Files/Buffer/IBuffer.h"

#include "Files/Base/Console.h"
#include "Files/Code/SharedString.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Base64.h"
#include "Files/Support/Checksum.h"
#include "Platform/MemoryManager.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace
{

constexpr const char* kRemoteSchemes[] = {"http://", "https://"};

constexpr int kMD5HexSize = 2 * kMD5DigestSize + 1;
constexpr int kSHA1HexSize = 8 * kSHA1StateWords + 1;

// Decompression output starts at the larger of this and twice the input, and
// grows by that first capacity each time it fills.
constexpr int64_t kInflateMinCapacity = 8192;
constexpr int kInflateInputGrowth = 2;
// The compression output: n + n / kCompressSlackDivisor + kCompressSlackBytes
// bytes, and never less than zlib's own bound.
constexpr int64_t kCompressSlackDivisor = 100;
constexpr int64_t kCompressSlackBytes = 12;

bool IsRemoteName(const char* name)
{
    for (const char* scheme : kRemoteSchemes)
        if (strncmp(name, scheme, strlen(scheme)) == 0)
            return true;
    return false;
}

// The first byte and length of the digest range; length 0 for a buffer with
// no bytes.
struct DigestRange
{
    int64_t offset;
    int64_t length;
};

DigestRange DigestRangeOf(const IBuffer& buffer, int offset, int size)
{
    const int64_t n = buffer.m_Size;
    if (n <= 0 || buffer.m_pData == nullptr)
        return {0, 0};
    int64_t o = offset;
    int64_t length = size < 0 ? n : size;
    if (buffer.m_Type == kBufferWrap)
    {
        o %= n;
        if (o < 0)
            o += n;
        return {o, length};
    }
    if (o < 0)
        o = 0;
    if (o > n - 1)
        o = n - 1;
    if (length > n - o)
        length = n - o;
    return {o, length};
}

// Hands each contiguous piece of the digest range to `feed`, in order;
// returns the number of pieces.
template <typename Feed> int ForEachDigestPiece(const IBuffer& buffer, int offset, int size, Feed feed)
{
    const DigestRange range = DigestRangeOf(buffer, offset, size);
    int64_t o = range.offset;
    int pieces = 0;
    for (int64_t left = range.length; left > 0; ++pieces)
    {
        const int64_t room = buffer.m_Size - o;
        const int64_t piece = room < left ? room : left;
        feed(buffer.m_pData + o, piece);
        left -= piece;
        o = 0;
    }
    return pieces;
}

// zlib allocates through the engine allocator. The allocator's failure path
// may throw, and exceptions must not cross zlib's frames: the first one is
// kept and thrown again once zlib has returned and its state is released.
struct ZlibMemory
{
    std::exception_ptr failure;
};

voidpf ZlibAlloc(voidpf opaque, uInt items, uInt size) noexcept
{
    try
    {
        return ZK_ALLOC(size_t(items) * size_t(size));
    }
    catch (...)
    {
        auto* memory = static_cast<ZlibMemory*>(opaque);
        if (!memory->failure)
            memory->failure = std::current_exception();
        return Z_NULL;
    }
}

void ZlibFree(voidpf /*opaque*/, voidpf address) noexcept
{
    ZK_FREE(address);
}

void PrepareStream(z_stream* stream, ZlibMemory* memory)
{
    memset(stream, 0, sizeof(*stream));
    stream->zalloc = ZlibAlloc;
    stream->zfree = ZlibFree;
    stream->opaque = memory;
}

void RethrowFailure(const ZlibMemory& memory)
{
    if (memory.failure)
        std::rethrow_exception(memory.failure);
}

// One-call compression of `length` bytes at the default level into `out`
// (capacity *outLength): Z_OK and the stream's length in *outLength, else
// zlib's error.
int DeflateWhole(const uint8_t* data, int64_t length, uint8_t* out, int64_t* outLength)
{
    ZlibMemory memory;
    z_stream stream;
    PrepareStream(&stream, &memory);
    int status = deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    if (status == Z_OK)
    {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = uInt(length);
        stream.next_out = out;
        stream.avail_out = uInt(*outLength);
        status = deflate(&stream, Z_FINISH);
        status = status == Z_STREAM_END ? Z_OK : (status == Z_OK ? Z_BUF_ERROR : status);
        *outLength = int64_t(stream.total_out);
        deflateEnd(&stream);
    }
    RethrowFailure(memory);
    return status;
}

enum class InflateEnd
{
    Done,     // the stream ended
    Failed,   // zlib refused the stream: damaged or cut
    NoMemory, // the output could not be had (or would pass an int32 size)
};

// The inflation of one buffer's content into a growing engine block. The
// destructor ends the stream and frees a block not taken, however the job
// ends.
struct InflateJob
{
    ZlibMemory memory;
    z_stream stream;
    bool live = false;
    int status = Z_OK;
    uint8_t* out = nullptr;
    int64_t capacity = 0;
    int64_t limit = kBufferMaxSize; // the most output the block may hold

    InflateJob() = default;
    InflateJob(const InflateJob&) = delete;
    InflateJob& operator=(const InflateJob&) = delete;
    ~InflateJob()
    {
        if (live)
            inflateEnd(&stream);
        ZK_FREE(out);
    }

    // Room for more output: the block grows by `step` bytes.
    bool Grow(int64_t step)
    {
        if (capacity + step > limit)
            return false;
        auto* grown = static_cast<uint8_t*>(ZK_REALLOC(out, size_t(capacity + step)));
        if (grown == nullptr)
            return false;
        out = grown;
        capacity += step;
        return true;
    }

    // Inflates to the end of the stream; bytes after it are ignored.
    InflateEnd Run(int64_t step)
    {
        for (;;)
        {
            if (int64_t(stream.total_out) == capacity && !Grow(step))
                return InflateEnd::NoMemory;
            stream.next_out = out + stream.total_out;
            stream.avail_out = uInt(capacity - int64_t(stream.total_out));
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END)
                return InflateEnd::Done;
            if (status != Z_OK)
                return memory.failure ? InflateEnd::NoMemory : InflateEnd::Failed;
        }
    }

    uint8_t* Take()
    {
        uint8_t* block = out;
        out = nullptr;
        return block;
    }
};

} // namespace

char* Buffer_ReadAreaFile(const char* name, int* length)
{
    *length = 0;
    if (name == nullptr)
        return nullptr;
    if (LoadSave_SaveFileExists(name))
        return LoadSave_ReadSaveFile(name, length);
    if (LoadSave_BundleFileExists(name))
        return LoadSave_ReadBundleFile(name, length);
    return nullptr;
}

int IBuffer::Save(const char* fileName, int offset, int size)
{
    if (fileName == nullptr)
        return 0;
    int length = 0;
    uint8_t* data = GetData(offset, size, &length);
    const int written = LoadSave_WriteSaveFile(fileName, data, length);
    ZK_FREE(data);
    return written != 0 ? 1 : 0;
}

int IBuffer::Load(const char* fileName, int sourceOffset, int size, int destinationOffset)
{
    if (fileName == nullptr || IsRemoteName(fileName))
        return 0;
    int length = 0;
    char* data = Buffer_ReadAreaFile(fileName, &length);
    if (data == nullptr)
        return 0;
    CopyMemory(data, length, sourceOffset, size, destinationOffset, IsGrow() || m_Size == 0, IsWrap(), false);
    ZK_FREE(data);
    return 1;
}

void IBuffer::Base64Encode(RValue* result, int offset, int size)
{
    int length = 0;
    uint8_t* data = GetData(offset, size, &length);
    if (data == nullptr)
    {
        RValue_SetString(result, "");
        return;
    }
    auto* text = static_cast<char*>(ZK_ALLOC(Base64_EncodedCapacity(size_t(length))));
    if (text != nullptr)
    {
        Base64_Encode(data, size_t(length), text);
        RValue_SetString(result, text);
    }
    ZK_FREE(text);
    ZK_FREE(data);
}

int IBuffer::Base64Decode(const char* text, int destinationOffset, int size)
{
    if (text == nullptr)
        return 0;
    const size_t length = Base64_DecodedSize(text);
    if (length == 0 || length > size_t(kBufferMaxSize))
        return 0;
    // Zeroed: decoding stops at the first character outside the alphabet,
    // which may leave the tail of the block unwritten.
    auto* bytes = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(length));
    if (bytes == nullptr)
        return 0;
    Base64_Decode(text, length, bytes, false);
    CopyMemory(bytes, int(length), 0, size, destinationOffset, IsGrow() || m_Size == 0, IsWrap(), false);
    ZK_FREE(bytes);
    return 1;
}

void IBuffer::MD5(RValue* result, int offset, int size)
{
    if (m_Size <= 0)
        return;
    MD5Context context;
    MD5_Init(&context);
    ForEachDigestPiece(*this, offset, size,
                       [&context](const uint8_t* bytes, int64_t length)
                       { MD5_Update(&context, bytes, size_t(length)); });
    MD5_Final(&context);
    char hex[kMD5HexSize];
    for (int i = 0; i < kMD5DigestSize; ++i)
        snprintf(hex + 2 * i, sizeof(hex) - size_t(2 * i), "%02x", context.digest[i]);
    RValue_SetString(result, hex);
}

void IBuffer::SHA1(RValue* result, int offset, int size)
{
    SHA1Context context;
    SHA1_Init(&context);
    ForEachDigestPiece(*this, offset, size,
                       [&context](const uint8_t* bytes, int64_t length)
                       { SHA1_Update(&context, bytes, size_t(length)); });
    SHA1_Final(&context);
    char hex[kSHA1HexSize];
    for (int i = 0; i < kSHA1StateWords; ++i)
        snprintf(hex + 8 * i, sizeof(hex) - size_t(8 * i), "%08x", context.state[i]);
    RValue_SetString(result, hex);
}

uint32_t IBuffer::CRC32(RValue* result, int offset, int size)
{
    const DigestRange range = DigestRangeOf(*this, offset, size);
    uint32_t crc = kCrc32Initial;
    if (range.offset + range.length <= m_Size)
    {
        crc = Crc32_Buffer(m_pData + range.offset, range.length);
    }
    else
    {
        // The CRC runs over one block: a range that wraps is laid out first.
        auto* bytes = static_cast<uint8_t*>(ZK_ALLOC(size_t(range.length)));
        if (bytes != nullptr)
        {
            int64_t at = 0;
            ForEachDigestPiece(*this, offset, size,
                               [bytes, &at](const uint8_t* piece, int64_t length)
                               {
                                   memcpy(bytes + at, piece, size_t(length));
                                   at += length;
                               });
            crc = Crc32_Buffer(bytes, range.length);
            ZK_FREE(bytes);
        }
    }
    const RValue value = RValue_MakeReal(double(crc));
    RValue_Assign(result, &value);
    return crc;
}

uint8_t* IBuffer::Compress(int offset, int size, int* length)
{
    *length = 0;
    int n = 0;
    uint8_t* data = GetData(offset, size, &n);
    if (data == nullptr)
        return nullptr;
    int64_t capacity = int64_t(n) + n / kCompressSlackDivisor + kCompressSlackBytes;
    const int64_t bound = int64_t(compressBound(uLong(n)));
    if (capacity < bound)
        capacity = bound;
    auto* out = static_cast<uint8_t*>(ZK_ALLOC(size_t(capacity)));
    int status = Z_MEM_ERROR;
    if (out != nullptr)
    {
        try
        {
            status = DeflateWhole(data, n, out, &capacity);
        }
        catch (...)
        {
            ZK_FREE(out);
            ZK_FREE(data);
            throw;
        }
    }
    ZK_FREE(data);
    if (status != Z_OK || capacity > kBufferMaxSize)
    {
        ZK_FREE(out);
        return nullptr;
    }
    auto* shrunk = static_cast<uint8_t*>(ZK_REALLOC(out, size_t(capacity)));
    if (shrunk != nullptr)
        out = shrunk;
    *length = int(capacity);
    return out;
}

uint8_t* IBuffer::Decompress(int* length)
{
    *length = 0;
    const int64_t used = m_UsedSize < m_Size ? m_UsedSize : m_Size;
    if (used <= 0 || m_pData == nullptr)
        return nullptr;
    return Buffer_Inflate(m_pData, used, kBufferMaxSize, length);
}

uint8_t* Buffer_Inflate(const uint8_t* data, int64_t used, int64_t limit, int* length)
{
    *length = 0;
    InflateJob job;
    job.limit = limit < kBufferMaxSize ? limit : kBufferMaxSize;
    PrepareStream(&job.stream, &job.memory);
    const int status = inflateInit(&job.stream);
    if (status != Z_OK)
    {
        RethrowFailure(job.memory);
        g_pConsole->Output("inflateInit failed with error:%d\n", status);
        return nullptr;
    }
    job.live = true;
    job.stream.next_in = const_cast<Bytef*>(data);
    job.stream.avail_in = uInt(used);
    const int64_t step =
        used * kInflateInputGrowth > kInflateMinCapacity ? used * kInflateInputGrowth : kInflateMinCapacity;
    const InflateEnd end = job.Run(step);
    RethrowFailure(job.memory);
    if (end == InflateEnd::Failed)
        g_pConsole->Output("inflate failed with error:%d %s\n", job.status,
                           job.stream.msg != nullptr ? job.stream.msg : "");
    if (end != InflateEnd::Done)
        return nullptr;
    *length = int(job.stream.total_out);
    return job.Take();
}
