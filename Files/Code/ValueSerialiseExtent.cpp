// The extent of one serialised value in a buffer, walked without reading
// it: what RValue_ReadFromBuffer would take, checked against the content
// before any of it becomes an allocation.
#include "Files/Code/ValueSerialise.h"

#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cstring>

namespace
{

// An array element is at least its 4-byte kind word.
constexpr int64_t kLengthItemBytes = 4;

// The end of what a value may be read from: the used size (bytes past it
// were never written), or the whole size of a wrapping buffer. A value read
// from the start of a wrapping buffer never wraps: one that did would have
// been written over its own first bytes.
int64_t ContentEnd(const IBuffer* buffer)
{
    return buffer->m_Type == kBufferWrap ? buffer->m_Size : std::min(buffer->m_UsedSize, buffer->m_Size);
}

// Walks the bytes of one serialised value from `*position` the way the
// value reader will read them, without reading anything; false when the value
// runs past the end of the content or nests arrays too deep.
class ValueExtent
{
  public:
    explicit ValueExtent(const IBuffer* buffer) : m_buffer(buffer) {}

    bool Fits(int64_t position) const { return Value(&position, 0); }

  private:
    int64_t Align(int64_t position) const
    {
        const int64_t alignment = m_buffer->m_Alignment > 0 ? m_buffer->m_Alignment : 1;
        const int64_t wrap = m_buffer->m_WrapOffset;
        const int64_t aligned = ((position + wrap + alignment - 1) & ~(alignment - 1)) - wrap;
        return aligned < 0 ? 0 : aligned;
    }

    bool Fixed(int64_t* position, int64_t bytes, uint8_t* out = nullptr) const
    {
        const int64_t p = Align(*position);
        if (p + bytes > ContentEnd(m_buffer) || m_buffer->m_pData == nullptr)
            return false;
        if (out != nullptr)
            std::memcpy(out, m_buffer->m_pData + p, static_cast<size_t>(bytes));
        *position = p + bytes;
        return true;
    }

    bool S32(int64_t* position, int32_t* value) const
    {
        uint8_t bytes[4] = {};
        if (!Fixed(position, 4, bytes))
            return false;
        uint32_t word = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        *value = static_cast<int32_t>(word);
        return true;
    }

    bool Text(int64_t* position) const
    {
        const int64_t p = Align(*position);
        if (p >= ContentEnd(m_buffer) || m_buffer->m_pData == nullptr)
            return false;
        const size_t room = static_cast<size_t>(ContentEnd(m_buffer) - p);
        const void* end = std::memchr(m_buffer->m_pData + p, 0, room);
        if (end == nullptr)
            return false;
        *position = static_cast<const uint8_t*>(end) - m_buffer->m_pData + 1;
        return true;
    }

    bool Value(int64_t* position, int depth) const
    {
        int32_t kindWord = 0;
        if (!S32(position, &kindWord))
            return false;
        const RValue probe = RValue_MakeKind(static_cast<uint32_t>(kindWord));
        switch (RValue_Kind(&probe))
        {
        case kRValueReal:
        case kRValueBool:
        case kRValuePtr:
        case kRValueInt64:
            return Fixed(position, 8);
        case kRValueInt32:
            return Fixed(position, 4);
        case kRValueString:
            return Text(position);
        case kRValueArray:
        {
            if (depth >= kSerialisedMaxNestedArrays)
                return false;
            int32_t length = 0;
            if (!S32(position, &length))
                return false;
            // The value reader takes an impossible length as an empty array.
            const int64_t left = ContentEnd(m_buffer) - *position;
            if (length < 0 || length > left / kLengthItemBytes)
                length = 0;
            for (int32_t i = 0; i < length; ++i)
            {
                if (!Value(position, depth + 1))
                    return false;
            }
            return true;
        }
        default:
            return true;
        }
    }

    const IBuffer* m_buffer;
};

} // namespace

bool RValue_SerialisedFits(const IBuffer* buffer)
{
    return ValueExtent(buffer).Fits(buffer->m_Position);
}
