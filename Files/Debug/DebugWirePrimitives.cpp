// The debugger wire's primitives: little-endian fields appended at the reply
// buffer's write position, patched counts, the handles of collector objects
// and the debugger string.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/DebugWire.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Appends the basic fields that the other sections are made of. The fixed-width writers end up
// here, where shifts split the value lowest byte first, so the host's byte order doesn't matter:
// 0x1234 at width 2 gives 34 12. Width can be at most 8, the size of the local array. Lists of
// unknown length reserve a count with DebugWire_BeginCount and fill it in with DebugWire_EndCount.
// Object handles are plain addresses and become pointers again only through a search of the
// object-slot table.
void WriteLE(IBuffer* buffer, uint64_t value, int width)
{
    uint8_t bytes[8];
    for (int i = 0; i < width; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
    buffer->WriteBytes(kBufferU8, bytes, width);
}

constexpr const char kNullText[] = "<null>";
// Counts characters without the terminator, so a short string takes at most 256 bytes after its
// length word.
constexpr int kShortStringLimit = 255;
} // namespace

void DebugWire_U8(IBuffer* buffer, uint32_t value)
{
    WriteLE(buffer, value, 1);
}

void DebugWire_U16(IBuffer* buffer, uint32_t value)
{
    WriteLE(buffer, value, 2);
}

void DebugWire_U32(IBuffer* buffer, uint32_t value)
{
    WriteLE(buffer, value, 4);
}

void DebugWire_S32(IBuffer* buffer, int32_t value)
{
    WriteLE(buffer, uint32_t(value), 4);
}

void DebugWire_F32(IBuffer* buffer, double value)
{
    // Narrows to float first and then sends the bit pattern: 1.0 is 0x3F800000, on the wire 00 00
    // 80 3F.
    WriteLE(buffer, std::bit_cast<uint32_t>(float(value)), 4);
}

void DebugWire_F64(IBuffer* buffer, double value)
{
    WriteLE(buffer, std::bit_cast<uint64_t>(value), 8);
}

void DebugWire_U64(IBuffer* buffer, uint64_t value)
{
    WriteLE(buffer, value, 8);
}

void DebugWire_Bytes(IBuffer* buffer, const void* bytes, int length)
{
    if (length > 0 && bytes != nullptr)
        buffer->WriteBytes(kBufferU8, bytes, length);
}

void DebugWire_U32FromReal(IBuffer* buffer, double value)
{
    // Negative numbers go out in two's complement; numbers no u32 or s32 can
    // hold (and NaN) are clamped rather than converted out of range.
    uint32_t word = 0;
    // NaN has to be tested first, because it fails both comparisons below and would reach the
    // cast. The int64 step cuts the fraction and covers both 32-bit ranges: -2.7 becomes -2 and
    // goes out as 0xFFFFFFFE, while 3000000000 is kept as it is.
    if (std::isnan(value))
        word = 0;
    else if (value <= double(INT32_MIN))
        word = uint32_t(INT32_MIN);
    else if (value >= double(UINT32_MAX))
        word = UINT32_MAX;
    else
        word = uint32_t(int64_t(value));
    DebugWire_U32(buffer, word);
}

int DebugWire_BeginCount(IBuffer* buffer)
{
    // The caller keeps this position for DebugWire_EndCount. Without that second call the list
    // reads as empty, whatever was written after the count.
    const int position = buffer->m_Position;
    DebugWire_U32(buffer, 0);
    return position;
}

void DebugWire_EndCount(IBuffer* buffer, int position, uint32_t count)
{
    const int end = buffer->m_Position;
    buffer->Seek(kBufferSeekStart, position);
    DebugWire_U32(buffer, count);
    // Writing the count leaves the position just behind it, so without this seek the next field
    // would overwrite the first list item.
    buffer->Seek(kBufferSeekStart, end);
}

uint64_t Debug_ObjectHandle(const void* object)
{
    return uint64_t(reinterpret_cast<uintptr_t>(object));
}

ZkObjectBase* Debug_LiveObject(uint64_t handle)
{
    // The handle is only compared with the entries of the object-slot table,
    // never followed: a stale or made-up handle matches no entry.
    if (handle == 0)
        return nullptr;
    const int32_t capacity = ObjectSlotTable_Capacity();
    for (int32_t i = 0; i < capacity; ++i)
    {
        ZkObjectBase* object = ObjectSlotTable_Get(i);
        // Returns the pointer held by the table, so only objects that are in the table now can
        // come back.
        if (object != nullptr && Debug_ObjectHandle(object) == handle)
            return object;
    }
    return nullptr;
}

RefDynamicArrayOfRValue* Debug_LiveArray(uint64_t handle)
{
    ZkObjectBase* object = Debug_LiveObject(handle);
    // A live handle may belong to an object of another kind, so the kind is checked before the
    // cast.
    if (object == nullptr || object->kind != kObjectKindArray)
        return nullptr;
    return static_cast<RefDynamicArrayOfRValue*>(object);
}

void Debug_WriteString(IBuffer* buffer, const char* text)
{
    if (text == nullptr)
        text = kNullText;
    const size_t length = strlen(text);
    // The length includes the terminator: "abc" goes out as 4 and then four bytes, an empty string
    // as 1 and a zero byte.
    DebugWire_U32(buffer, uint32_t(length + 1));
    DebugWire_Bytes(buffer, text, int(length + 1));
}

void Debug_WriteShortString(IBuffer* buffer, const char* text)
{
    if (text == nullptr)
        text = kNullText;
    // Looks at no more than 256 bytes, enough to tell whether the text exceeds the limit without
    // scanning all of a long one.
    const size_t length = strnlen(text, kShortStringLimit + 1);
    if (length <= size_t(kShortStringLimit))
    {
        Debug_WriteString(buffer, text);
        return;
    }
    // A cut text keeps the layout of Debug_WriteString: 255 characters and a terminator make the
    // announced 256.
    DebugWire_U32(buffer, kShortStringLimit + 1);
    DebugWire_Bytes(buffer, text, kShortStringLimit);
    DebugWire_U8(buffer, 0);
}

void Debug_WriteNoData(IBuffer* buffer)
{
    DebugWire_U32(buffer, kDebugNoData);
}

const char* GetCallStackText()
{
    return "";
}
