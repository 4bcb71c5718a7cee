// The typed values of a room's saved state (s32, u32, f32, flags as s32 0 or
// 1, NUL-terminated texts) written through the buffer, and a reader that
// checks every value and every count against the bytes the buffer still
// holds. Shared by the room files; not for other modules.
#pragma once

#include "Files/Buffer/IBuffer.h"

#include <cstdint>

// Bytes of every fixed-size value of the record.
constexpr int64_t kRoomStateWordBytes = 4;

void RoomState_WriteS32(IBuffer* buffer, int32_t value);
void RoomState_WriteU32(IBuffer* buffer, uint32_t value);
void RoomState_WriteF32(IBuffer* buffer, float value);
void RoomState_WriteFlag(IBuffer* buffer, bool value);
// A null text is written as the empty text.
void RoomState_WriteText(IBuffer* buffer, const char* text);

// Reads typed values; the first value that does not lie wholly inside the
// written content fails the reader, and every later read gives zero.
class RoomStateReader
{
  public:
    explicit RoomStateReader(IBuffer* buffer);

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    IBuffer* Buffer() const { return m_buffer; }

    int32_t S32();
    uint32_t U32();
    float F32();
    bool Flag();
    // An owned copy (engine allocator); null for the empty text and on
    // failure.
    char* Text();
    // Bytes between the position and the end of the content (the size of a
    // wrapping buffer, which never runs out).
    int64_t BytesLeft() const;
    // A count followed by items of at least `itemBytes` each: fails the
    // reader (and gives 0) when it is negative or more items than the bytes
    // left can hold.
    int32_t Count(int64_t itemBytes);

  private:
    bool ReadItem(int type, RValue* item);

    IBuffer* m_buffer;
    bool m_ok = true;
};

// Puts a buffer's position back where a failed read started.
struct RoomStatePosition
{
    explicit RoomStatePosition(const IBuffer* buffer) : position(buffer->m_Position), wrap(buffer->m_WrapOffset) {}
    void Restore(IBuffer* buffer) const
    {
        buffer->m_Position = position;
        buffer->m_WrapOffset = wrap;
    }
    int32_t position;
    int32_t wrap;
};

// Element names read back from a saved game: one lasting copy of each text
// (element names are never freed by the layer system). Null for null or
// the empty text.
const char* RoomState_ElementName(const char* text);
