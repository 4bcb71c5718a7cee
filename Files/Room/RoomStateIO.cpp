// Typed values of saved room state, written and read with checks.
#include "Files/Room/RoomStateIO.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace
{

// The end of what may be read: the used size (bytes past it were never
// written), or the whole size of a wrapping buffer.
int64_t ContentEnd(const IBuffer* buffer)
{
    // With 40 bytes used of 100, reading ends at 40, but at 100 for a wrapping buffer. The smaller
    // value is taken so that the end never lies beyond the buffer's size.
    return buffer->m_Type == kBufferWrap ? buffer->m_Size : std::min(buffer->m_UsedSize, buffer->m_Size);
}

void WriteNumber(IBuffer* buffer, int type, const RValue& value)
{
    buffer->Write(type, &value);
}

} // namespace

void RoomState_WriteS32(IBuffer* buffer, int32_t value)
{
    WriteNumber(buffer, kBufferS32, RValue_MakeInt32(value));
}

void RoomState_WriteU32(IBuffer* buffer, uint32_t value)
{
    // Passed as 64 bits because a value such as 4000000000 would turn negative as an int32.
    WriteNumber(buffer, kBufferU32, RValue_MakeInt64(static_cast<int64_t>(value)));
}

void RoomState_WriteF32(IBuffer* buffer, float value)
{
    WriteNumber(buffer, kBufferF32, RValue_MakeReal(static_cast<double>(value)));
}

void RoomState_WriteFlag(IBuffer* buffer, bool value)
{
    RoomState_WriteS32(buffer, value ? 1 : 0);
}

void RoomState_WriteText(IBuffer* buffer, const char* text)
{
    buffer->WriteString(text != nullptr ? text : "");
}

RoomStateReader::RoomStateReader(IBuffer* buffer) : m_buffer(buffer) {}

// Every typed read goes through here. Once one fails, the buffer is not touched again, so callers
// can read a whole run of values and test Ok() at the end.
bool RoomStateReader::ReadItem(int type, RValue* item)
{
    if (!m_ok)
        return false;
    const bool read = m_buffer->Read(type, item) == kBufferOk;
    // The position is tested after the read: with content ending at 40, a four-byte value read
    // from 38 ends at 42 and fails. A wrapping buffer is exempt, as its position may start over.
    if (!read || (m_buffer->m_Type != kBufferWrap && m_buffer->m_Position > ContentEnd(m_buffer)))
        m_ok = false;
    return m_ok;
}

int32_t RoomStateReader::S32()
{
    // Starts as a valid number so that dropping the reference below is sound even when nothing was
    // read.
    RValue item = RValue_MakeReal(0.0);
    const int32_t value = ReadItem(kBufferS32, &item) ? ZkGI32(&item, 0) : 0;
    RValue_DropRef(&item);
    return value;
}

uint32_t RoomStateReader::U32()
{
    RValue item = RValue_MakeReal(0.0);
    const uint32_t value = ReadItem(kBufferU32, &item) ? ZkGU32(&item, 0) : 0;
    RValue_DropRef(&item);
    return value;
}

float RoomStateReader::F32()
{
    RValue item = RValue_MakeReal(0.0);
    const float value = ReadItem(kBufferF32, &item) ? ZkGF(&item, 0) : 0.0f;
    RValue_DropRef(&item);
    return value;
}

bool RoomStateReader::Flag()
{
    RValue item = RValue_MakeReal(0.0);
    const bool value = ReadItem(kBufferS32, &item) ? ZkGB(&item, 0) : false;
    RValue_DropRef(&item);
    return value;
}

char* RoomStateReader::Text()
{
    RValue item = RValue_MakeUndefined();
    char* text = nullptr;
    if (ReadItem(kBufferString, &item))
    {
        // A value of another kind fails the reader, while an empty text gives null and leaves it
        // Ok. Callers need Ok() to tell the two nulls apart.
        if (RValue_Kind(&item) != kRValueString)
            m_ok = false;
        else if (RValue_StringText(&item)[0] != '\0')
            text = MemoryManager_CopyText(RValue_StringText(&item));
    }
    // Dropped only after the copy, since the text belongs to the item.
    RValue_DropRef(&item);
    return text;
}

int64_t RoomStateReader::BytesLeft() const
{
    const int64_t end = ContentEnd(m_buffer);
    if (m_buffer->m_Type == kBufferWrap)
        return end;
    // Clamped to 0 when the position already lies past the end.
    return end > m_buffer->m_Position ? end - m_buffer->m_Position : 0;
}

int32_t RoomStateReader::Count(int64_t itemBytes)
{
    const int32_t count = S32();
    if (!m_ok)
        return 0;
    // The count's own four bytes are already consumed here. With 40 bytes left and items of 12, 3
    // passes and 4 fails. Dividing avoids the overflow that multiplying could cause, and an
    // itemBytes of 0 leaves only the negative check.
    if (count < 0 || (itemBytes > 0 && count > BytesLeft() / itemBytes))
    {
        m_ok = false;
        return 0;
    }
    return count;
}

const char* RoomState_ElementName(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    // Lives as long as the process: a loaded element may outlive every room.
    static std::unordered_set<std::string> names;
    // Set elements stay put when the table grows, so earlier pointers remain valid, and equal
    // texts share one pointer.
    return names.emplace(text).first->c_str();
}
