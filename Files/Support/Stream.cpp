#include "Files/Support/Stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kNibbleBits = 4;
constexpr uint8_t kNibbleMask = 0x0F;
constexpr int kDecimalDigits = 10;
constexpr int kGrowthFactor = 2;

// Value of one hexadecimal digit, or -1.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + kDecimalDigits;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + kDecimalDigits;
    return -1;
}

// Fixed-size values go to and from the stream as little-endian bytes, which
// is this machine's order, so a byte copy is the whole encoding.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "streams store little-endian values");

// zlib calls these hooks from inside its own frames, so nothing may unwind
// through them: an exception raised by the allocator's failure callback is
// kept here and thrown again once zlib has returned and been cleaned up.
struct InflateContext
{
    std::exception_ptr error;
};

voidpf InflateAlloc(voidpf opaque, uInt items, uInt size) noexcept
{
    auto* context = static_cast<InflateContext*>(opaque);
    try
    {
        return ZK_ALLOC_ZEROED(static_cast<size_t>(items) * static_cast<size_t>(size));
    }
    catch (...)
    {
        context->error = std::current_exception();
        return Z_NULL;
    }
}

void InflateFree(voidpf opaque, voidpf address) noexcept
{
    auto* context = static_cast<InflateContext*>(opaque);
    try
    {
        ZK_FREE(address);
    }
    catch (...)
    {
        context->error = std::current_exception();
    }
}

// Owns the zlib state and the destination until the inflate succeeds.
struct InflateJob
{
    InflateContext context;
    z_stream zs{};
    bool initialised = false;
    CStream* output = nullptr;

    ~InflateJob()
    {
        if (initialised)
            inflateEnd(&zs);
        delete output;
    }
};

// Runs inflate over `input` into job->output. Returns Z_STREAM_END on
// success, else the zlib error (a preset dictionary and running out of
// input both count as data errors; a failed growth as a memory error).
int InflateAll(InflateJob* job, const uint8_t* input, int64_t inputSize)
{
    uint8_t chunk[kStreamInflateChunk];
    z_stream& zs = job->zs;
    int64_t consumed = 0;
    bool outputWasFull = false;
    for (;;)
    {
        if (zs.avail_in == 0 && consumed < inputSize)
        {
            const int64_t take = std::min(kStreamInflateChunk, inputSize - consumed);
            zs.next_in = const_cast<Bytef*>(input + consumed);
            zs.avail_in = static_cast<uInt>(take);
            consumed += take;
        }
        else if (zs.avail_in == 0 && !outputWasFull)
        {
            return Z_DATA_ERROR; // the input ended before the zlib stream did
        }
        zs.next_out = chunk;
        zs.avail_out = static_cast<uInt>(kStreamInflateChunk);
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (job->context.error)
            return Z_MEM_ERROR;
        const int64_t produced = kStreamInflateChunk - static_cast<int64_t>(zs.avail_out);
        outputWasFull = zs.avail_out == 0;
        if (produced > 0 && job->output->Write(chunk, produced) != produced)
            return Z_MEM_ERROR;
        if (result == Z_STREAM_END)
            return Z_STREAM_END;
        if (result == Z_NEED_DICT)
            return Z_DATA_ERROR;
        if (result == Z_BUF_ERROR && zs.avail_in != 0)
            return Z_DATA_ERROR; // no progress with input and room: give up
        if (result != Z_OK && result != Z_BUF_ERROR)
            return result;
    }
}

} // namespace

CStream::CStream(int64_t initialCapacity) : m_external(0), m_capacity(0), m_position(0), m_data(nullptr)
{
    if (initialCapacity > 0)
    {
        m_data = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(static_cast<size_t>(initialCapacity)));
        if (m_data != nullptr)
            m_capacity = initialCapacity;
    }
}

CStream::~CStream()
{
    if (m_external == 0 && m_data != nullptr)
        ZK_FREE(m_data);
}

int64_t CStream::Remaining() const
{
    if (m_position < 0 || m_position >= m_capacity)
        return 0;
    return m_capacity - m_position;
}

bool CStream::Resize(int64_t newCapacity)
{
    if (newCapacity <= 0)
    {
        if (m_external == 0 && m_data != nullptr)
            ZK_FREE(m_data);
        m_data = nullptr;
        m_capacity = 0;
        m_external = 0;
        return true;
    }
    const int64_t keep = m_data != nullptr ? std::min(m_capacity, newCapacity) : 0;
    uint8_t* block = nullptr;
    if (m_external != 0 || m_data == nullptr)
    {
        // Never resize memory of another owner: take a copy of our own.
        block = static_cast<uint8_t*>(ZK_ALLOC(static_cast<size_t>(newCapacity)));
        if (block == nullptr)
            return false;
        if (keep > 0)
            std::memcpy(block, m_data, static_cast<size_t>(keep));
    }
    else
    {
        block = static_cast<uint8_t*>(ZK_REALLOC(m_data, static_cast<size_t>(newCapacity)));
        if (block == nullptr)
            return false;
    }
    // Bytes beyond the old content (a gap left by a seek past the end, or
    // spare room) read as zero rather than as stale memory.
    std::memset(block + keep, 0, static_cast<size_t>(newCapacity - keep));
    m_data = block;
    m_capacity = newCapacity;
    m_external = 0;
    return true;
}

bool CStream::EnsureRoom(int64_t n)
{
    if (n <= 0)
        return true;
    const int64_t position = std::max<int64_t>(m_position, 0);
    if (m_capacity - position >= n)
        return true;
    if (n > INT64_MAX - position)
        return false;
    const int64_t needed = position + n;
    const int64_t doubled = m_capacity <= INT64_MAX / kGrowthFactor ? m_capacity * kGrowthFactor : INT64_MAX;
    return Resize(std::max(doubled, needed));
}

int64_t CStream::Write(const void* bytes, int64_t n)
{
    if (bytes == nullptr || n < 1 || m_position < 0)
        return 0;
    if (!EnsureRoom(n))
        return 0;
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(n));
    m_position += n;
    return n;
}

void CStream::WriteInt32(int32_t value)
{
    Write(&value, sizeof(value));
}

void CStream::WriteInt64(int64_t value)
{
    Write(&value, sizeof(value));
}

void CStream::WriteDouble(double value)
{
    Write(&value, sizeof(value));
}

void CStream::WriteString(const char* text)
{
    const uint32_t length = text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0;
    // Room for the length and the bytes at once, so a failed growth writes
    // neither.
    if (!EnsureRoom(static_cast<int64_t>(sizeof(length)) + length))
        return;
    Write(&length, sizeof(length));
    Write(text, length);
}

void CStream::ReadFixed(void* value, int64_t size)
{
    std::memset(value, 0, static_cast<size_t>(size));
    const int64_t take = std::min(size, Remaining());
    if (take <= 0)
        return;
    std::memcpy(value, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
}

int32_t CStream::ReadInt32()
{
    int32_t value = 0;
    ReadFixed(&value, sizeof(value));
    return value;
}

int64_t CStream::ReadInt64()
{
    int64_t value = 0;
    ReadFixed(&value, sizeof(value));
    return value;
}

double CStream::ReadDouble()
{
    double value = 0.0;
    ReadFixed(&value, sizeof(value));
    return value;
}

void CStream::ReadString(char** out)
{
    uint32_t length = 0;
    ReadFixed(&length, sizeof(length));
    *out = nullptr;
    if (length == 0)
        return;
    // The length comes from the data: only the bytes that are really there
    // are allocated and copied.
    const int64_t take = std::min<int64_t>(length, Remaining());
    char* text = static_cast<char*>(ZK_ALLOC_ZEROED(static_cast<size_t>(take) + 1));
    if (text == nullptr)
        return;
    if (take > 0)
        std::memcpy(text, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
    *out = text;
}

int64_t CStream::Read(void* destination, int64_t n)
{
    const int64_t take = std::min(n, Remaining());
    if (destination == nullptr || take < 1)
        return 0;
    std::memcpy(destination, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
    return take;
}

int64_t CStream::Seek(int64_t offset, int origin)
{
    int64_t base = 0;
    switch (origin)
    {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_position;
        break;
    case 2:
        base = m_capacity;
        break;
    default:
        return m_position;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset > 0 ? INT64_MAX : 0;
    m_position = std::max<int64_t>(target, 0);
    return m_position;
}

void CStream::ToHex(char** out) const
{
    *out = nullptr;
    const int64_t count = std::min(m_position, m_capacity);
    if (count <= 0)
        return;
    char* text = static_cast<char*>(ZK_ALLOC(static_cast<size_t>(count) * 2 + 1));
    if (text == nullptr)
        return;
    for (int64_t i = 0; i < count; ++i)
    {
        text[2 * i] = kHexDigits[m_data[i] >> kNibbleBits];
        text[2 * i + 1] = kHexDigits[m_data[i] & kNibbleMask];
    }
    text[2 * count] = 0;
    *out = text;
}

void CStream::FromHex(const char* text)
{
    if (text == nullptr || *text == 0)
        return;
    int64_t pairs = 0;
    while (text[2 * pairs] != 0 && HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0)
        ++pairs;
    if (!Resize(pairs))
        return;
    m_position = 0;
    for (int64_t i = 0; i < pairs; ++i)
        m_data[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << kNibbleBits | HexValue(text[2 * i + 1]));
}

CStream* CStream::ZDecompressStream()
{
    const int32_t length = ReadInt32();
    g_pConsole->Output("ZDecompressStream %d\n", length);
    const uint8_t* input = nullptr;
    int64_t inputSize = 0;
    if (length > 0)
    {
        // The length comes from the data: it must fit in what remains.
        if (length > Remaining())
            return nullptr;
        input = m_data + m_position;
        inputSize = length;
        m_position += length;
    }
    else if (length == 0)
    {
        input = m_data;
        inputSize = m_capacity;
        m_position = m_capacity;
    }
    else
    {
        return nullptr;
    }

    InflateJob job;
    job.zs.zalloc = InflateAlloc;
    job.zs.zfree = InflateFree;
    job.zs.opaque = &job.context;
    job.output = new CStream(0);
    int status = inflateInit(&job.zs);
    job.initialised = status == Z_OK;
    if (status == Z_OK)
        status = InflateAll(&job, input, inputSize);
    if (job.context.error)
    {
        std::exception_ptr error = job.context.error;
        job.context.error = nullptr;
        std::rethrow_exception(error); // the job's destructor cleans up
    }
    if (status != Z_STREAM_END)
        return nullptr;

    CStream* result = job.output;
    job.output = nullptr;
    result->m_capacity = result->m_position;
    result->m_position = 0;
    g_pConsole->Output("Done ZDecompressStream\n");
    return result;
}
