// Placement records (48 bytes, little-endian words) and placement lists.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Turns placement records into structs and back, and builds the lists that point at such records.
// A list is one block: the header, then the entry pointers, then room for record copies.
// RoomPlacementList_New sizes the block and sets the count, and RoomPlacementList_CopyWith relies
// on that count to find the copy area. Freeing the block therefore releases the copies with it.
constexpr uint32_t kWord = 4;

uint32_t LoadWord(const uint8_t* at)
{
    // Each byte is widened before the shift, as a promoted int would run into its sign bit at 24.
    // Bytes 78 56 34 12 (hex) give 0x12345678 on a host of either byte order.
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

void StoreWord(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

// Both placement forms are twelve 4-byte fields; words are copied through
// their bit patterns so floats keep theirs.
template <typename T> T ReadWords(const uint8_t* record)
{
    uint32_t words[kRoomPlacementRecordSize / kWord];
    for (uint32_t i = 0; i < kRoomPlacementRecordSize / kWord; ++i)
        words[i] = LoadWord(record + i * kWord);
    T result;
    // T must be exactly as large as the record, since this copy takes its length from T and the
    // one in WriteWords from the word array.
    memcpy(&result, words, sizeof(result));
    return result;
}

template <typename T> void WriteWords(uint8_t* record, const T& value)
{
    uint32_t words[kRoomPlacementRecordSize / kWord];
    memcpy(words, &value, sizeof(words));
    for (uint32_t i = 0; i < kRoomPlacementRecordSize / kWord; ++i)
        StoreWord(record + i * kWord, words[i]);
}

size_t ListBytes(int64_t count, int64_t copies)
{
    return sizeof(RoomPlacementList) + size_t(count) * sizeof(uint8_t*) + size_t(copies) * kRoomPlacementRecordSize;
}

uint8_t* CopyArea(RoomPlacementList* list)
{
    // Valid only once the count is set, because the copies start right after the last entry.
    return reinterpret_cast<uint8_t*>(RoomPlacementList_Entries(list) + list->count);
}

} // namespace

RoomInstancePlacement RoomPlacement_ReadInstance(const uint8_t* record)
{
    return ReadWords<RoomInstancePlacement>(record);
}

RoomTilePlacement RoomPlacement_ReadTile(const uint8_t* record)
{
    return ReadWords<RoomTilePlacement>(record);
}

void RoomPlacement_WriteInstance(uint8_t* record, const RoomInstancePlacement& placement)
{
    WriteWords(record, placement);
}

void RoomPlacement_WriteTile(uint8_t* record, const RoomTilePlacement& placement)
{
    WriteWords(record, placement);
}

uint8_t** RoomPlacementList_Entries(RoomPlacementList* list)
{
    return reinterpret_cast<uint8_t**>(list + 1);
}

const uint8_t* const* RoomPlacementList_Entries(const RoomPlacementList* list)
{
    return reinterpret_cast<const uint8_t* const*>(list + 1);
}

RoomPlacementList* RoomPlacementList_New(int64_t count, int64_t copies)
{
    // Checked before ListBytes casts to size_t, where a negative count would become huge. Fewer
    // copies than entries is allowed; the entries start null either way.
    if (count < 0 || copies < 0 || count > kRoomPlacementListLimit || copies > count)
        return nullptr;
    auto* list = static_cast<RoomPlacementList*>(ZK_ALLOC_ZEROED(ListBytes(count, copies)));
    if (list != nullptr)
        list->count = count;
    return list;
}

RoomPlacementList* RoomPlacementList_CopyWith(const RoomPlacementList* source, int64_t extra)
{
    const int64_t old = source != nullptr ? source->count : 0;
    RoomPlacementList* list = RoomPlacementList_New(old + extra, old + extra);
    if (list == nullptr)
        return nullptr;
    uint8_t** entries = RoomPlacementList_Entries(list);
    uint8_t* area = CopyArea(list);
    for (int64_t i = 0; i < old; ++i)
    {
        const uint8_t* record = RoomPlacementList_Entries(source)[i];
        if (record == nullptr)
            continue;
        // Slot i belongs to entry i, so a null source entry stays null and leaves its slot unused.
        entries[i] = area + i * kRoomPlacementRecordSize;
        memcpy(entries[i], record, kRoomPlacementRecordSize);
    }
    // Added entries point at zeroed records ready to be filled: with two old entries and one
    // extra, entry 2 points 96 bytes into the area.
    for (int64_t i = old; i < old + extra; ++i)
        entries[i] = area + i * kRoomPlacementRecordSize;
    return list;
}

void RoomPlacementList_Free(RoomPlacementList* list)
{
    // Records outside the block that entries may point at are not freed.
    ZK_FREE(list);
}
