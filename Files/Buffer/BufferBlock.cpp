// Raw block operations of the binary buffer: byte writes and reads at the
// position, copies between buffers and memory, and fills. None of them aligns
// the position; only the fill aligns its items.
#include "Files/Buffer/IBuffer.h"

#include "Files/Code/ArgReaders.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// `value` brought into 0..size-1 (size above 0).
int64_t Modulo(int64_t value, int64_t size)
{
    // The C++ remainder takes the sign of the dividend, so -3 with size 10 gives -3 here and needs
    // the added size to become 7.
    int64_t r = value % size;
    return r < 0 ? r + size : r;
}

int64_t Min3(int64_t a, int64_t b, int64_t c)
{
    int64_t m = a < b ? a : b;
    return m < c ? m : c;
}

// Source side of a copy: the offset brought into the source and the length
// settled. True when the copy must wrap around the end of the source.
bool NormaliseSource(int sourceSize, int64_t* offset, int64_t* length, bool wrapSource)
{
    // A negative length stands for the source's full size, not for what lies after the offset.
    // Without wrapping it is cut further down; with wrapping, offset 4 in a 10-byte source reads
    // bytes 4 to 9 and then 0 to 3.
    if (*length < 0)
        *length = sourceSize;
    if (wrapSource)
    {
        *offset = Modulo(*offset, sourceSize);
        return *offset + *length > sourceSize;
    }
    if (*offset < 0)
        *offset = 0;
    // An offset past the end is pulled back to the last byte rather than refused: source size 10,
    // offset 50, length 5 becomes offset 9, length 1. The callers have already ruled out a source
    // size below 1, which this and the modulo rely on.
    if (*offset > sourceSize - 1)
        *offset = sourceSize - 1;
    if (*length > sourceSize - *offset)
        *length = sourceSize - *offset;
    return false;
}

void RaiseUsed(int32_t* used, int64_t end, int32_t size)
{
    if (used == nullptr)
        return;
    int64_t u = *used > end ? *used : end;
    *used = int32_t(u < size ? u : size);
}

// Destination side of a copy, then the copy itself. `used` is null for plain
// memory. Returns the end offset, or -1.
int64_t CopyToDestination(uint8_t* destination, int destinationSize, const uint8_t* source, int sourceSize, int64_t a,
                          int64_t n, int64_t b, bool wrapDestination, bool mustWrapSource, int32_t* used)
{
    if (destination == nullptr || destinationSize < 1)
        return -1;
    bool mustWrapDestination = false;
    if (wrapDestination)
    {
        b = Modulo(b, destinationSize);
        mustWrapDestination = b + n > destinationSize;
    }
    else
    {
        if (b < 0)
            b = 0;
        // Unlike the source offset, a destination offset past the end is not pulled back: the copy
        // is refused.
        if (b >= destinationSize)
            return -1;
        if (b + n > destinationSize)
            n = destinationSize - b;
    }
    if (!mustWrapDestination && !mustWrapSource)
    {
        // Source and destination may overlap when a buffer is copied onto itself, hence memmove.
        if (n > 0)
            memmove(destination + b, source + a, size_t(n));
        RaiseUsed(used, b + n, destinationSize);
        return b + n;
    }
    for (int64_t left = n; left > 0;)
    {
        // Each chunk stops at whichever comes first: the destination's end, the source's end or
        // the bytes left. With destination size 8, b = 6, source size 10, a = 9 and n = 5 the
        // chunks are 1, 1 and 3 bytes, and the end offset is 3.
        const int64_t chunk = Min3(destinationSize - b, sourceSize - a, left);
        memmove(destination + b, source + a, size_t(chunk));
        RaiseUsed(used, b + chunk, destinationSize);
        b = (b + chunk) % destinationSize;
        a = (a + chunk) % sourceSize;
        left -= chunk;
    }
    return b;
}

// The byte count of element size x count, or -1 when it is not an int32.
int64_t BlockLength(int64_t elementSize, int64_t count)
{
    int64_t n = 0;
    // The product is checked before use because callers pass 64-bit factors. A negative product is
    // returned as it is; both callers treat every result of 0 or below as nothing to do.
    if (__builtin_mul_overflow(elementSize, count, &n) || n > INT32_MAX)
        return -1;
    return n;
}

} // namespace

// All or nothing: either the full length is written and the position moves past it, or
// kBufferNoRoom is returned and no byte is written. WriteBlock, in contrast, may write a part.
int IBuffer::WriteBytes(int type, const void* source, int length)
{
    if (type != kBufferU8)
        return kBufferNotOffered;
    // Bytes before byte 0 or a negative count are never written.
    if (length < 0 || m_Position < 0 || (length > 0 && source == nullptr))
        return kBufferNoRoom;
    const int64_t end = int64_t(m_Position) + length;
    if (end > m_Size)
    {
        if (!IsGrow() || end > kBufferMaxSize)
            return kBufferNoRoom;
        // Doubling spares a run of small writes a resize each time. From size 16, an end of 20
        // gives 32, while an end of 60 gives 60 because doubling is not enough.
        int64_t size = int64_t(m_Size) * 2;
        if (size < end)
            size = end;
        if (size > kBufferMaxSize)
            size = kBufferMaxSize;
        // The position is put back after Resize so that the bytes land where the room was computed
        // for, whatever Resize does to it.
        const int32_t position = m_Position;
        Resize(int(size));
        m_Position = position;
        // The size itself tells whether Resize delivered the room.
        if (m_Size < end)
            return kBufferNoRoom;
    }
    if (length > 0)
        memcpy(m_pData + m_Position, source, size_t(length));
    m_Position = int32_t(end);
    RaiseUsedSize(m_Position);
    return kBufferOk;
}

// Returns the number of bytes written. Past the end, a wrap buffer continues at byte 0, a grow
// buffer is enlarged to exactly the needed end, and any other buffer takes what fits.
int IBuffer::WriteBlock(const void* source, int64_t elementSize, int64_t count)
{
    int64_t n = BlockLength(elementSize, count);
    if (n <= 0 || source == nullptr)
    {
        RaiseUsedSize(m_Position);
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(source);
    int64_t offset = m_Position > 0 ? m_Position : 0;
    if (IsWrap())
    {
        if (m_Size < 1)
            return 0;
        int64_t b = Modulo(m_Position, m_Size);
        // Size 8, position 6 and 5 bytes: 2 go to bytes 6 and 7, 3 to bytes 0 to 2, and the
        // position ends at 3. A block longer than the buffer goes round again and overwrites its
        // own earlier bytes.
        if (b + n > m_Size)
        {
            for (int64_t done = 0; done < n;)
            {
                const int64_t chunk = (m_Size - b) < (n - done) ? (m_Size - b) : (n - done);
                memcpy(m_pData + b, bytes + done, size_t(chunk));
                // The chunk's end is reported before the modulo turns it into 0, so reaching the
                // end counts as the full size.
                RaiseUsedSize(b + chunk);
                b = (b + chunk) % m_Size;
                done += chunk;
            }
            m_Position = int32_t(b);
            RaiseUsedSize(m_Position);
            return int(n);
        }
        offset = b;
    }
    else if (IsGrow())
    {
        if (offset + n > m_Size)
        {
            if (offset + n > kBufferMaxSize)
                return 0;
            Resize(int(offset + n));
            if (offset + n > m_Size)
                return 0;
        }
    }
    else
    {
        if (m_Size < 1 || offset >= m_Size)
            return 0;
        // A short write: size 10, offset 7 and 5 bytes store 3 and return 3.
        if (n > m_Size - offset)
            n = m_Size - offset;
    }
    memcpy(m_pData + offset, bytes, size_t(n));
    m_Position = int32_t(offset + n);
    RaiseUsedSize(m_Position);
    return int(n);
}

// The reading twin of WriteBlock, returning the bytes read. It does not enlarge a grow buffer, so
// outside wrap mode a read is cut at the end, and at or past the end it returns 0 and leaves the
// position alone.
int IBuffer::ReadBlock(void* destination, int64_t elementSize, int64_t count)
{
    int64_t n = BlockLength(elementSize, count);
    if (n <= 0 || destination == nullptr)
        return 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    if (IsWrap())
    {
        if (m_Size < 1)
            return 0;
        int64_t b = Modulo(m_Position, m_Size);
        if (b + n > m_Size)
        {
            for (int64_t done = 0; done < n;)
            {
                const int64_t chunk = (m_Size - b) < (n - done) ? (m_Size - b) : (n - done);
                memcpy(bytes + done, m_pData + b, size_t(chunk));
                b = (b + chunk) % m_Size;
                done += chunk;
            }
            m_Position = int32_t(b);
            return int(n);
        }
        memcpy(bytes, m_pData + b, size_t(n));
        // A read ending exactly at the end leaves the position at m_Size, not 0; the modulo of the
        // next wrapped call brings it round.
        m_Position = int32_t(b + n);
        return int(n);
    }
    // The size, not the used size, bounds a read.
    const int64_t offset = m_Position > 0 ? m_Position : 0;
    if (offset >= m_Size)
        return 0;
    if (n > m_Size - offset)
        n = m_Size - offset;
    memcpy(bytes, m_pData + offset, size_t(n));
    m_Position = int32_t(offset + n);
    return int(n);
}

// Works on explicit offsets and leaves the position out of it. Returns the offset after the last
// byte copied, brought round if the copy wrapped, or -1 when nothing could be copied.
int IBuffer::CopyMemory(const void* source, int sourceSize, int sourceOffset, int length, int destinationOffset,
                        bool mayGrow, bool wrapDestination, bool wrapSource)
{
    if (source == nullptr || sourceSize < 1)
        return -1;
    int64_t a = sourceOffset;
    int64_t n = length;
    const bool mustWrapSource = NormaliseSource(sourceSize, &a, &n, wrapSource);
    int64_t b = destinationOffset;
    const auto* bytes = static_cast<const uint8_t*>(source);
    uint8_t* sourceCopy = nullptr;
    // Growth comes before the copy because CopyToDestination would otherwise cut the length to the
    // present size. It takes both the caller's permission and a grow buffer.
    if (mayGrow && IsGrow())
    {
        if (b < 0)
            b = 0;
        if (b + n > m_Size)
        {
            if (b + n > kBufferMaxSize)
                return -1;
            // A source inside this buffer's block would go with the old block.
            if (m_pBlock != nullptr && bytes >= m_pBlock && bytes < m_pBlock + m_BlockSize)
            {
                // The whole source is set aside, not just n bytes, so that offset a and a wrap at
                // sourceSize stay valid on the copy.
                sourceCopy = static_cast<uint8_t*>(ZK_ALLOC(size_t(sourceSize)));
                if (sourceCopy == nullptr)
                    return -1;
                memcpy(sourceCopy, bytes, size_t(sourceSize));
                bytes = sourceCopy;
            }
            Resize(int(b + n));
            if (b + n > m_Size)
            {
                ZK_FREE(sourceCopy);
                return -1;
            }
        }
    }
    // m_pData and m_Size are read after any Resize, so the copy goes to the current block.
    const int64_t end =
        CopyToDestination(m_pData, m_Size, bytes, sourceSize, a, n, b, wrapDestination, mustWrapSource, &m_UsedSize);
    ZK_FREE(sourceCopy);
    return int(end);
}

// The same copy rules for two plain memory blocks: no growth and no used size to raise.
int Buffer_CopyWrapped(void* destination, int destinationSize, const void* source, int sourceSize, int sourceOffset,
                       int length, int destinationOffset, bool wrapDestination, bool wrapSource)
{
    if (destination == nullptr || source == nullptr || destinationSize < 1 || sourceSize < 1)
        return -1;
    int64_t a = sourceOffset;
    int64_t n = length;
    const bool mustWrapSource = NormaliseSource(sourceSize, &a, &n, wrapSource);
    return int(CopyToDestination(static_cast<uint8_t*>(destination), destinationSize,
                                 static_cast<const uint8_t*>(source), sourceSize, a, n, destinationOffset,
                                 wrapDestination, mustWrapSource, nullptr));
}

void IBuffer::CopyTo(int sourceOffset, int size, IBuffer* destination, int destinationOffset)
{
    if (destination == nullptr)
        return;
    // Each side wraps according to its own buffer's kind. The source range is bounded by m_Size,
    // not the used size, and an empty source copies nothing.
    destination->CopyMemory(m_pData, m_Size, sourceOffset, size, destinationOffset,
                            destination->IsGrow() || destination->m_Size == 0, destination->IsWrap(), IsWrap());
}

// Returns a newly allocated copy that the caller owns, or null with a length of 0. Unlike
// ReadBlock, it is bounded by the used size.
uint8_t* IBuffer::GetData(int offset, int size, int* length)
{
    *length = 0;
    const int64_t used = m_UsedSize < m_Size ? m_UsedSize : m_Size;
    if (used <= 0 || m_pData == nullptr)
        return nullptr;
    int64_t o = offset;
    if (o < 0)
        o = 0;
    // With 10 bytes used, offset 20 and size 4 yield one byte, the one at 9.
    if (o > used - 1)
        o = used - 1;
    int64_t n = size < 0 ? used : size;
    if (n > used - o)
        n = used - o;
    if (n <= 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(ZK_ALLOC(size_t(n)));
    if (block == nullptr)
        return nullptr;
    memcpy(block, m_pData + o, size_t(n));
    *length = int(n);
    return block;
}

// Writes `length` bytes at *offset, wrapping byte by byte in a wrap buffer,
// and moves *offset past them; *wrapped tells whether the end was crossed.
void IBuffer::FillBytes(int64_t* offset, const uint8_t* bytes, int length, bool* wrapped)
{
    int64_t o = *offset;
    for (int i = 0; i < length; ++i)
    {
        // Null bytes mean zeros, which Fill uses for gaps. Outside wrap mode nothing here stops at
        // the end; Fill keeps the range inside the buffer beforehand.
        m_pData[o] = bytes != nullptr ? bytes[i] : 0;
        if (++o >= m_Size && IsWrap())
        {
            o = 0;
            *wrapped = true;
        }
    }
    *offset = o;
}

// Encodes the value once, then repeats it at aligned offsets with zeros between. With alignment 4,
// a 2-byte item and size 10 from offset 0, items land at 0, 4 and 8, and bytes 2, 3, 6 and 7
// become 0.
void IBuffer::Fill(int offset, int size, int type, const RValue* value)
{
    if (m_Size <= 0 || type < kBufferFirstDataType || type > kBufferLastDataType)
        return;
    uint8_t bytes[kBufferMaxValueBytes];
    const uint8_t* data = nullptr;
    int itemLength = 0;
    if (!EncodeValue(type, value, true, bytes, &data, &itemLength) || itemLength <= 0)
        return; // an empty text lays down nothing
    int64_t n = size < 0 ? m_Size : size;
    int64_t o = offset;
    if (IsWrap())
    {
        o = Modulo(o, m_Size);
    }
    else
    {
        if (o < 0 || o >= m_Size)
            return;
        if (n > m_Size - o)
            n = m_Size - o;
    }
    const int64_t alignment = m_Alignment;
    int64_t count = 0;
    // An unaligned start, or a range too short for one item, goes to the gap step first.
    bool item = o % alignment == 0 && itemLength <= n;
    while (count < n)
    {
        bool wrapped = false;
        if (item)
        {
            FillBytes(&o, data, itemLength, &wrapped);
            count += itemLength;
            // After a wrap the offset is small again although the end was reached, so the full
            // size is reported instead.
            RaiseUsedSize(wrapped ? m_Size : o);
            item = false;
            continue;
        }
        // Rounds up to the next aligned offset; the mask needs a power-of-two alignment. Offset 6
        // with alignment 4 gives 8, a gap of 2.
        int64_t gap = ((o + alignment - 1) & ~(alignment - 1)) - o;
        if (gap > n - count)
            gap = n - count;
        FillBytes(&o, nullptr, int(gap), &wrapped);
        count += gap;
        RaiseUsedSize(wrapped ? m_Size : o);
        // An item is laid down whole or not at all. With alignment 1, a 4-byte item and a range of
        // 10, count stops at 8, since 12 exceeds 10; the gap is 0, and without the break below the
        // loop would not end.
        item = count + itemLength <= n;
        // At an aligned offset with less room than one item: the remaining
        // bytes of the range keep what they held.
        if (!item && gap == 0)
            break;
    }
}
