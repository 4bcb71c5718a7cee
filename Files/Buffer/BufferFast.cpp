// Byte-only typed access for the fast buffer type.
#include "Files/Buffer/BufferFast.h"

#include "Files/Code/ArgReaders.h"

namespace
{

// Builds the number in a local because RValue_Assign takes its source by address.
void SetReal(RValue* result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(result, &value);
}

// Out-of-range numbers are cut, not clamped: 300 is 0x12C and gives 0x2C (44), and -1 gives 255.
uint8_t LowByte(const RValue* value)
{
    return uint8_t(uint32_t(ZkGI32(value, 0)) & 0xFFu);
}

} // namespace

Buffer_Fast::Buffer_Fast(int size, int alignment) : IBuffer(size, kBufferFast, alignment) {}

Buffer_Fast::~Buffer_Fast() = default;

int Buffer_Fast::Write(int type, const RValue* value)
{
    if (type != kBufferU8)
        return kBufferNotOffered;
    if (m_Position < 0 || m_Position >= m_Size)
        return kBufferNoRoom;
    // A byte at position 4 makes the used size 5; overwriting an earlier byte leaves it alone.
    if (m_Position >= m_UsedSize)
        m_UsedSize = m_Position + 1;
    m_pData[m_Position] = LowByte(value);
    ++m_Position;
    return kBufferOk;
}

int Buffer_Fast::Read(int type, RValue* result)
{
    // Set first, so that both failing returns below leave 0; they leave the position unmoved too.
    SetReal(result, 0.0);
    if (type != kBufferU8)
        return kBufferNotOffered;
    if (m_Position < 0 || m_Position >= m_Size)
        return kBufferNoRoom;
    SetReal(result, double(m_pData[m_Position]));
    ++m_Position;
    return kBufferOk;
}

void Buffer_Fast::Peek(int offset, int type, RValue* result)
{
    SetReal(result, 0.0);
    if (type == kBufferU8 && offset >= 0 && offset < m_Size)
        SetReal(result, double(m_pData[offset]));
}

void Buffer_Fast::Poke(int offset, int type, const RValue* value)
{
    if (type != kBufferU8 || offset < 0 || offset >= m_Size)
        return;
    // Poking offset 9 with 4 bytes used makes 10 used, so the untouched bytes 4 to 8 count as
    // well.
    if (offset + 1 > m_UsedSize)
        m_UsedSize = offset + 1;
    m_pData[offset] = LowByte(value);
}
