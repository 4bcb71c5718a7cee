/*
 * Stores and reads typed values in a block of memory under a moving position, for fixed, growing
 * and wrapping buffers. Write and Read first align the position, then convert through EncodeValue
 * or DecodeValue; Peek and Poke use the same conversions at a given offset without aligning or
 * moving the position. m_WrapOffset remembers, modulo the alignment, how far earlier wraps have
 * shifted the count of bytes, so it has to change together with m_Position. Resize and
 * WrapMemoryAt replace the block through ReleaseBlock, which respects ownership.
 */
#include "Files/Buffer/IBuffer.h"

#include "Files/Buffer/Half.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include <bit>
#include <cstring>

namespace
{

bool IsDataType(int type)
{
    return type >= kBufferFirstDataType && type <= kBufferLastDataType;
}

bool IsTextType(int type)
{
    return type == kBufferString || type == kBufferText;
}

// Multi-byte values are stored little-endian byte by byte, so they may sit at
// any address.
void StoreLE(uint8_t* out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

// The value comes back without sign extension; DecodeValue restores the sign by casting.
uint64_t LoadLE(const uint8_t* in, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

// Gives a power of two, which the masks in RoundUp and AlignPosition depend on: 3 becomes 4 if the
// limit allows, and 0 or a negative request becomes 1.
int32_t AlignmentFor(int request)
{
    int32_t alignment = 1;
    while (alignment < request && alignment < kBufferMaxAlignment)
        alignment *= 2;
    return alignment;
}

// Moves the address up by at most alignment - 1 bytes: with alignment 16, 0x1008 becomes 0x1010.
uint8_t* RoundUp(uint8_t* block, int32_t alignment)
{
    auto address = reinterpret_cast<uintptr_t>(block);
    address = (address + uintptr_t(alignment) - 1) & ~(uintptr_t(alignment) - 1);
    return reinterpret_cast<uint8_t*>(address);
}

int32_t ClampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// A counted value still held by the result is released first; overwriting it directly would leak
// the reference.
void SetResult(RValue* result, RValue value)
{
    if (RValue_IsRefKind(RValue_Kind(result)))
        RValue_DropRef(result);
    *result = value;
}

// The result becomes the string of `length` bytes at `bytes`, which need not
// be terminated.
void SetStringResult(RValue* result, const uint8_t* bytes, int64_t length, int64_t room)
{
    // `room` counts the bytes from the start of the text to the end of the buffer, so a smaller
    // length means a zero byte was found inside it.
    if (length < room)
    {
        // The zero byte that ended the scan terminates the text in place.
        RValue_SetString(result, reinterpret_cast<const char*>(bytes));
        return;
    }
    // With no zero byte before the end of the buffer, a terminated copy keeps RValue_SetString
    // from reading past it.
    auto* copy = static_cast<char*>(ZK_ALLOC(size_t(length) + 1));
    if (copy == nullptr)
    {
        RValue_SetString(result, "");
        return;
    }
    if (length > 0)
        memcpy(copy, bytes, size_t(length));
    copy[length] = '\0';
    RValue_SetString(result, copy);
    ZK_FREE(copy);
}

// The value a fixed-size data type reads back as.
RValue DecodeValue(int type, const uint8_t* bytes)
{
    uint64_t raw = LoadLE(bytes, Buffer_DataTypeSize(type));
    // The narrowing casts bring back the sign: raw 0xFF is 255 as u8 but -1 as s8. A u32 goes out
    // as int64 because 4294967295 does not fit an int32.
    switch (type)
    {
    case kBufferU8:
    case kBufferU16:
    case kBufferBool:
        return RValue_MakeInt32(int32_t(raw));
    case kBufferS8:
        return RValue_MakeInt32(int8_t(raw));
    case kBufferS16:
        return RValue_MakeInt32(int16_t(raw));
    case kBufferU32:
        return RValue_MakeInt64(int64_t(raw));
    case kBufferS32:
        return RValue_MakeInt32(int32_t(uint32_t(raw)));
    case kBufferF16:
        return RValue_MakeReal(Half_ToFloat(uint16_t(raw)));
    case kBufferF32:
        return RValue_MakeReal(std::bit_cast<float>(uint32_t(raw)));
    case kBufferF64:
        return RValue_MakeReal(std::bit_cast<double>(raw));
    case kBufferU64:
        return RValue_MakeInt64(int64_t(raw));
    // Peek does not check the type beforehand, so a type without a case above yields the real 0.
    default:
        return RValue_MakeReal(0.0);
    }
}

// Leaves the scratch value undefined whichever way the helper ends.
struct ScratchRelease
{
    RValue* scratch;
    ~ScratchRelease()
    {
        if (RValue_IsRefKind(RValue_Kind(scratch)))
            RValue_DropRef(scratch);
        *scratch = RValue_MakeUndefined();
    }
};

} // namespace

// Converts `value` into the bytes of a data type: numbers into `bytes`, texts
// by pointing *data at the text. Integer types go through the signed reader
// when `signedIntegers` is set (the fill does so). False for a missing text.
bool IBuffer::EncodeValue(int type, const RValue* value, bool signedIntegers, uint8_t* bytes, const uint8_t** data,
                          int* length)
{
    *data = bytes;
    *length = Buffer_DataTypeSize(type);
    switch (type)
    {
    case kBufferU8:
    case kBufferS8:
    case kBufferS16:
    case kBufferS32:
        // StoreLE keeps only the low *length bytes, so large numbers are cut: 300 as u8 stores 44.
        StoreLE(bytes, uint32_t(ZkGI32(value, 0)), *length);
        return true;
    case kBufferU16:
    case kBufferU32:
        StoreLE(bytes, signedIntegers ? uint32_t(ZkGI32(value, 0)) : ZkGU32(value, 0), *length);
        return true;
    case kBufferF16:
        StoreLE(bytes, Half_FromFloat(ZkGF(value, 0)), *length);
        return true;
    case kBufferF32:
        StoreLE(bytes, std::bit_cast<uint32_t>(ZkGF(value, 0)), *length);
        return true;
    case kBufferF64:
        StoreLE(bytes, std::bit_cast<uint64_t>(ZkGR(value, 0)), *length);
        return true;
    case kBufferBool:
        bytes[0] = ZkGB(value, 0) ? 1 : 0;
        return true;
    case kBufferU64:
        StoreLE(bytes, uint64_t(RValue_ToInt64(value)), *length);
        return true;
    case kBufferString:
    case kBufferText:
    {
        const char* text = ZkGS(value, 0);
        if (text == nullptr)
            return false;
        *data = reinterpret_cast<const uint8_t*>(text);
        // A string keeps its zero byte, a text does not.
        *length = int(strlen(text)) + (type == kBufferString ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

IBuffer::IBuffer()
    : m_pBlock(nullptr), m_BlockSize(0), m_pData(nullptr), m_Size(0), m_Alignment(1), m_Type(kBufferGrow),
      m_Position(0), m_UsedSize(0), m_WrapOffset(0), m_Scratch(RValue_MakeReal(0.0)), m_OwnsBlock(true), m_InUse(0)
{
}

IBuffer::IBuffer(int size, int type, int alignment) : IBuffer()
{
    m_Type = type;
    m_Alignment = AlignmentFor(alignment);
    // A size outside 0..kBufferMaxSize cannot be served; such a buffer is empty.
    int32_t bytes = size > 0 && size <= kBufferMaxSize ? size : 0;
    // The extra m_Alignment bytes leave room for RoundUp to move the start. They also give a
    // buffer of size 0 a block and a non-null m_pData.
    m_pBlock = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(bytes) + size_t(m_Alignment)));
    if (m_pBlock == nullptr)
        return;
    m_BlockSize = bytes + m_Alignment;
    m_pData = RoundUp(m_pBlock, m_Alignment);
    m_Size = bytes;
}

IBuffer::~IBuffer()
{
    ReleaseBlock();
    if (RValue_IsRefKind(RValue_Kind(&m_Scratch)))
        RValue_DropRef(&m_Scratch);
}

void IBuffer::ReleaseBlock()
{
    // The address to free is m_pBlock, since m_pData may lie further in after RoundUp or an
    // offset. Position and used size are left for the caller to settle.
    if (m_OwnsBlock && m_pBlock != nullptr)
        ZK_FREE(m_pBlock);
    m_pBlock = nullptr;
    m_pData = nullptr;
    m_BlockSize = 0;
    m_Size = 0;
}

void IBuffer::WrapMemory(void* memory, int size, int type, int alignment, bool owns)
{
    WrapMemoryAt(memory, 0, size, type, alignment, owns);
}

void IBuffer::WrapMemoryAt(void* memory, int offset, int size, int type, int alignment, bool owns)
{
    ReleaseBlock();
    m_Type = type;
    m_Alignment = AlignmentFor(alignment);
    m_pBlock = static_cast<uint8_t*>(memory);
    // Handed-in memory is not rounded up, so the alignment then applies to positions counted from
    // m_pData, not to addresses.
    m_pData = m_pBlock != nullptr ? m_pBlock + offset : nullptr;
    m_Size = memory != nullptr && size > 0 ? size : 0;
    m_BlockSize = offset + m_Size;
    m_Position = 0;
    // Buffer_CreateFromMemory and Buffer_CreateOverBlock set the used size after this call, so it
    // has to be reset here and not later.
    m_UsedSize = 0;
    m_WrapOffset = 0;
    m_OwnsBlock = owns;
}

void IBuffer::RaiseUsedSize(int64_t end)
{
    // The cap at m_Size also works downwards: when Resize shrinks a buffer to 10 bytes, a used
    // size of 50 becomes 10.
    int64_t used = m_UsedSize > end ? m_UsedSize : end;
    m_UsedSize = int32_t(used < m_Size ? used : m_Size);
}

// Brings a position of a wrap buffer (size above 0) into 0..size-1, keeping
// the wrap offset in step: alignment continues across every wrap.
void IBuffer::WrapIndex(int64_t* position, int32_t* wrapOffset) const
{
    const int64_t size = m_Size;
    const int64_t alignment = m_Alignment;
    int64_t p = *position;
    int64_t offset = *wrapOffset;
    if (p >= size)
    {
        // With size 10 and alignment 4, position 23 is two wraps: p becomes 3 and the offset gains
        // 2 * 2, which is 0 modulo 4.
        int64_t wraps = p / size;
        p -= wraps * size;
        offset = (offset + (wraps % alignment) * (size % alignment)) % alignment;
    }
    else if (p < 0)
    {
        // Rounds the wraps up so that p lands at 0 or above: with size 10 and alignment 4, -1
        // takes one wrap to 9 and the offset gains 4 - 2 = 2.
        int64_t wraps = (-p + size - 1) / size;
        p += wraps * size;
        offset = (offset + (wraps % alignment) * (alignment - size % alignment)) % alignment;
    }
    *position = p;
    *wrapOffset = int32_t(offset);
}

int IBuffer::AlignPosition()
{
    const int64_t alignment = m_Alignment;
    // Rounds up the distance counted across wraps, then takes the offset off again. With alignment
    // 4 and wrap offset 2, position 1 counts as 3, rounds to 4 and becomes position 2.
    int64_t p = ((int64_t(m_Position) + m_WrapOffset + alignment - 1) & ~(alignment - 1)) - m_WrapOffset;
    if (IsWrap())
    {
        if (m_Size > 0)
            WrapIndex(&p, &m_WrapOffset);
    }
    else if (p < 0)
    {
        // Positions are never negative after a seek; one set from outside is
        // taken as 0 rather than reaching before byte 0.
        p = 0;
    }
    m_Position = ClampToInt32(p);
    return m_Position;
}

void IBuffer::WriteWrapped(const uint8_t* bytes, int length)
{
    // Needs a position within 0..size-1, which AlignPosition provides. A value longer than the
    // buffer goes round and overwrites its own first bytes.
    for (int i = 0; i < length; ++i)
    {
        m_pData[m_Position] = bytes[i];
        if (++m_Position >= m_Size)
        {
            m_Position = 0;
            m_WrapOffset = int32_t((int64_t(m_WrapOffset) + m_Size) % m_Alignment);
        }
    }
}

void IBuffer::ReadWrapped(uint8_t* bytes, int length)
{
    for (int i = 0; i < length; ++i)
    {
        bytes[i] = m_pData[m_Position];
        if (++m_Position >= m_Size)
        {
            m_Position = 0;
            m_WrapOffset = int32_t((int64_t(m_WrapOffset) + m_Size) % m_Alignment);
        }
    }
}

// Grows by doubling (from 4 when empty) until `needed` bytes fit.
bool IBuffer::GrowFor(int64_t needed)
{
    if (needed > kBufferMaxSize)
        return false;
    // From size 10, a need of 25 bytes goes to 20 and then 40. The 64-bit size can double past the
    // limit without overflowing before it is capped.
    int64_t size = m_Size > 0 ? m_Size : kBufferGrowFirstSize;
    while (size < needed)
        size *= 2;
    if (size > kBufferMaxSize)
        size = kBufferMaxSize;
    Resize(int(size));
    // Resize reports nothing and changes nothing when its allocation fails, so the size is what
    // shows success.
    return m_Size >= needed;
}

int IBuffer::Write(int type, const RValue* value)
{
    // The aligned position is stored at once, so even a refused write can move it: with alignment
    // 4, position 5 becomes 8.
    const int64_t p = AlignPosition();
    if (p >= m_Size && !IsGrow())
        return kBufferNoRoom; // fixed types, or a wrap buffer of size 0
    if (!IsDataType(type))
        return kBufferBadData;
    uint8_t bytes[kBufferMaxValueBytes];
    const uint8_t* data = nullptr;
    int length = 0;
    // Encoding comes before any growth, so a missing text leaves size and contents as they were.
    if (!EncodeValue(type, value, false, bytes, &data, &length))
        return kBufferBadData;
    if (IsWrap())
    {
        WriteWrapped(data, length);
    }
    else
    {
        // Outside wrap buffers a value goes in whole or not at all. Growing replaces the block, so
        // the target address is formed only afterwards.
        if (p + length > m_Size && !(IsGrow() && GrowFor(p + length)))
            return kBufferNoRoom;
        if (length > 0)
            memcpy(m_pData + p, data, size_t(length));
        // Uses the local p because growing may have reset m_Position: an empty text at position 8
        // of a 4-byte buffer grows it to 8, and Resize then sets the position to 0.
        m_Position = int32_t(p + length);
    }
    RaiseUsedSize(m_Position);
    return kBufferOk;
}

int IBuffer::Read(int type, RValue* result)
{
    SetResult(result, RValue_MakeReal(0.0));
    const int64_t p = AlignPosition();
    if (p >= m_Size && !(IsWrap() && m_Size > 0))
    {
        SetResult(result, RValue_MakeReal(kBufferReadOutside));
        return kBufferBadData;
    }
    if (IsTextType(type))
    {
        const int64_t room = m_Size - p;
        // The scan stops at the end of the memory in wrap buffers too; a text does not continue at
        // byte 0.
        const int64_t length = int64_t(strnlen(reinterpret_cast<const char*>(m_pData + p), size_t(room)));
        SetStringResult(result, m_pData + p, length, room);
        // Steps over the zero byte. If none was found, this is one past the size, which the next
        // Read wraps in a wrap buffer and refuses in others.
        m_Position = int32_t(p + length + 1);
        return kBufferOk;
    }
    const int length = Buffer_DataTypeSize(type);
    uint8_t bytes[kBufferMaxValueBytes] = {};
    if (p + length > m_Size)
    {
        if (!IsWrap())
        {
            SetResult(result, RValue_MakeReal(kBufferReadOutside));
            return kBufferBadData;
        }
        ReadWrapped(bytes, length);
    }
    else
    {
        if (length > 0)
            memcpy(bytes, m_pData + p, size_t(length));
        m_Position = int32_t(p + length);
    }
    // The type is judged only after the position has moved; the result then stays the real 0 set
    // at the start.
    if (!IsDataType(type))
        return kBufferBadData;
    SetResult(result, DecodeValue(type, bytes));
    return kBufferOk;
}

void IBuffer::Peek(int offset, int type, RValue* result)
{
    // The early returns here leave the result as the caller passed it, whereas Read overwrites it
    // first.
    if (offset < 0 || (IsWrap() && m_Size <= 0))
        return;
    int64_t o = IsWrap() ? offset % m_Size : offset;
    if (IsTextType(type))
    {
        if (o > m_Size)
            return;
        const int64_t room = m_Size - o;
        const int64_t length = int64_t(strnlen(reinterpret_cast<const char*>(m_pData + o), size_t(room)));
        SetStringResult(result, m_pData + o, length, room);
        return;
    }
    const int length = Buffer_DataTypeSize(type);
    uint8_t bytes[kBufferMaxValueBytes] = {};
    if (o + length > m_Size)
    {
        if (!IsWrap())
            return;
        // A four-byte value at offset 9 of a 10-byte wrap buffer takes bytes 9, 0, 1 and 2.
        for (int i = 0; i < length; ++i)
            bytes[i] = m_pData[(o + i) % m_Size];
    }
    else if (length > 0)
    {
        memcpy(bytes, m_pData + o, size_t(length));
    }
    SetResult(result, DecodeValue(type, bytes));
}

void IBuffer::Poke(int offset, int type, const RValue* value)
{
    // The size test has to come before the modulo below, which would divide by zero in an empty
    // wrap buffer.
    if (offset < 0 || !IsDataType(type) || (IsWrap() && m_Size <= 0))
        return;
    const int64_t o = IsWrap() ? offset % m_Size : offset;
    uint8_t bytes[kBufferMaxValueBytes];
    const uint8_t* data = nullptr;
    int length = 0;
    if (!EncodeValue(type, value, false, bytes, &data, &length))
        return;
    // Poke grows no buffer, not even a grow buffer: there, a value that would cross the end is
    // dropped whole.
    if (o + length > m_Size)
    {
        // Texts never wrap: one that does not fit is not written, in a wrap
        // buffer either.
        if (!IsWrap() || IsTextType(type))
            return;
        for (int i = 0; i < length; ++i)
            m_pData[(o + i) % m_Size] = data[i];
    }
    else if (length > 0)
    {
        memcpy(m_pData + o, data, size_t(length));
    }
    // For a value that wrapped, the end lies past the size, so the cap marks the whole buffer as
    // used.
    RaiseUsedSize(o + length);
}

int IBuffer::Seek(int base, int offset)
{
    switch (base)
    {
    case kBufferSeekStart:
        // The position may land beyond the size; the next Write then wraps, grows or is refused,
        // depending on the type.
        m_Position = offset > 0 ? offset : 0;
        m_WrapOffset = 0;
        break;
    case kBufferSeekRelative:
    {
        // Added in 64 bits so that a large offset cannot overflow before the result is clamped.
        int64_t q = int64_t(m_Position) + offset;
        if (IsWrap())
        {
            // A wrap buffer of size 0 has no byte to stand on but byte 0.
            if (m_Size > 0)
                WrapIndex(&q, &m_WrapOffset);
            else
                q = 0;
        }
        else if (q < 0)
        {
            q = 0;
        }
        m_Position = ClampToInt32(q);
        break;
    }
    case kBufferSeekEnd:
    {
        int n = offset > 0 ? offset : 0;
        // Counts back from the end: in a 10-byte buffer 3 gives 7, 0 gives 10, and 10 or more
        // gives 0.
        m_Position = n < m_Size ? m_Size - n : 0;
        m_WrapOffset = 0;
        break;
    }
    default:
        break;
    }
    return m_Position;
}

void IBuffer::Resize(int newSize)
{
    // A negative size is refused, as is one that the block size cannot hold.
    if (newSize < 0 || newSize > kBufferMaxSize)
        return;
    // Allocating before the old block is released means a failure leaves the buffer intact.
    // Zeroing makes the bytes gained by growth read as 0.
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(newSize) + size_t(m_Alignment)));
    if (block == nullptr)
        return;
    uint8_t* data = RoundUp(block, m_Alignment);
    // Has to be worked out, and the bytes copied, before ReleaseBlock sets m_Size to 0 and m_pData
    // to null.
    const int32_t keep = m_Size < newSize ? m_Size : newSize;
    if (keep > 0 && m_pData != nullptr)
        memcpy(data, m_pData, size_t(keep));
    // A handed-in block stays with its owner; the new block is this buffer's.
    ReleaseBlock();
    m_pBlock = block;
    m_OwnsBlock = true;
    m_pData = data;
    m_Size = newSize;
    m_BlockSize = newSize + m_Alignment;
    if (m_Position >= newSize)
    {
        m_Position = 0;
        m_WrapOffset = 0;
    }
    RaiseUsedSize(m_Position);
}

int IBuffer::WriteString(const char* text)
{
    ScratchRelease release{&m_Scratch};
    RValue_SetString(&m_Scratch, text != nullptr ? text : kBufferMissingText);
    return Write(kBufferString, &m_Scratch);
}

char* IBuffer::ReadString()
{
    ScratchRelease release{&m_Scratch};
    if (Read(kBufferString, &m_Scratch) != kBufferOk || RValue_Kind(&m_Scratch) != kRValueString)
        return nullptr;
    // The text is duplicated before `release` drops the scratch string on return.
    return String_Duplicate(RValue_StringText(&m_Scratch));
}

Buffer_Standard::Buffer_Standard() : IBuffer() {}

Buffer_Standard::Buffer_Standard(int size, int type, int alignment) : IBuffer(size, type, alignment) {}

// The block is released by the base destructor.
Buffer_Standard::~Buffer_Standard() = default;
