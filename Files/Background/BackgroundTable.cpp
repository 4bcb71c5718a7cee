// The background table: one slot per background index with its name, and the
// BGND loader that builds it.
#include <cstdio>
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTableInternal.h"
#include "Files/Code/SharedString.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

namespace
{

// capacity always equals count: the arrays grow by exactly one slot per
// addition made at run time.
struct BackgroundTable
{
    // Background_DeleteAll leaves this unchanged while it frees the items, so an index below count
    // does not prove that items is non-null.
    int32_t count;
    int32_t capacity;
    // The table owns these backgrounds. A null element is an empty slot.
    CBackgroundImage** items;
    char** names; // own copies; null for an empty slot
};
BackgroundTable s_Table = {};

// Allocates with ZK_ALLOC because the table releases names with ZK_FREE. The extra byte is for the
// terminator, so "bg" takes 3 bytes.
char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Leaves count alone, because FreeNames still needs it to walk the names.
void DestroyItems()
{
    if (s_Table.items == nullptr)
        return;
    for (int32_t i = 0; i < s_Table.count; ++i)
    {
        delete s_Table.items[i];
        s_Table.items[i] = nullptr;
    }
    ZK_FREE(s_Table.items);
    s_Table.items = nullptr;
}

void FreeNames()
{
    if (s_Table.names == nullptr)
        return;
    for (int32_t i = 0; i < s_Table.count; ++i)
        ZK_FREE(s_Table.names[i]);
    ZK_FREE(s_Table.names);
    s_Table.names = nullptr;
}

// Both arrays at exactly `count` slots; new slots are empty.
void Resize(int32_t count)
{
    const size_t itemBytes = sizeof(CBackgroundImage*) * size_t(count);
    const size_t nameBytes = sizeof(char*) * size_t(count);
    s_Table.items = static_cast<CBackgroundImage**>(ZK_REALLOC(s_Table.items, itemBytes));
    s_Table.names = static_cast<char**>(ZK_REALLOC(s_Table.names, nameBytes));
    // The memory added by the reallocation is undefined, so the new slots are set to null. The old
    // count marks where they begin, which is why it is updated only after the loop.
    for (int32_t i = s_Table.count; i < count; ++i)
    {
        s_Table.items[i] = nullptr;
        s_Table.names[i] = nullptr;
    }
    s_Table.count = count;
    s_Table.capacity = count;
}

} // namespace

// Builds the table from the chunk's count and its list of record offsets. The count is checked
// before the old table is dropped, so a bad count leaves that table as it was. A failure in a
// later record returns false but keeps the slots loaded up to then.
bool Background_LoadAll(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, kBackgroundChunkCount);
    if (!GameDataReader_CheckCount(&reader, kBackgroundChunkOffsets, count, kBackgroundOffsetSize))
        return false;
    // A second BGND chunk replaces the table instead of leaking it.
    Background_Clear();
    if (count == 0)
        return true;
    Resize(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t record = GameDataReader_U32(&reader, kBackgroundChunkOffsets + i * kBackgroundOffsetSize);
        // A zero offset leaves the slot empty but still uses its index, so the backgrounds after
        // it keep their numbers.
        if (record == 0)
            continue;
        auto* background = new CBackgroundImage();
        const bool loaded = background->LoadFromData(&reader, record);
        // The first field of the record is the offset of its name.
        const char* name = loaded ? GameDataReader_String(&reader, GameDataReader_U32At(&reader, record)) : nullptr;
        // Reading the name can fail even after a good load, hence the second test. The background
        // is not in the table yet, so it must be deleted here.
        if (!loaded || reader.failed)
        {
            delete background;
            return false;
        }
        ZK_FREE(s_Table.names[i]);
        s_Table.items[i] = background;
        // A record without a name gets the empty name, so that a slot
        // holding a background always has one.
        s_Table.names[i] = CopyName(name != nullptr ? name : "");
    }
    return true;
}

void Background_InitTextures()
{
    // The items test covers a table after Background_DeleteAll, where count is still above zero
    // but the array is gone.
    for (int32_t i = 0; i < s_Table.count && s_Table.items != nullptr; ++i)
    {
        CBackgroundImage* background = s_Table.items[i];
        if (background == nullptr)
            continue;
        background->CreateTexture();
        background->MakeTexturePageEntry();
    }
}

// The names are freed even when the items already went (Background_DeleteAll).
void Background_Clear()
{
    DestroyItems();
    FreeNames();
    // Reset only now, because both calls above loop up to count; with 5 slots and an early reset,
    // all five backgrounds and names would leak.
    s_Table.count = 0;
    s_Table.capacity = 0;
}

void Background_Shutdown()
{
    Background_Clear();
}

// Keeps the names and the count: Background_Count still gives the old number, while Background_Get
// returns null for every index.
void Background_DeleteAll()
{
    DestroyItems();
}

// The backgrounds stay in the table. Background_InitTextures can follow to make the textures
// again, and it also rebuilds owned page entries, which still store the old texture id.
void Background_FreeTextures()
{
    for (int32_t i = 0; i < s_Table.count && s_Table.items != nullptr; ++i)
        if (s_Table.items[i] != nullptr)
            s_Table.items[i]->FreeTexture();
}

int32_t Background_Count()
{
    return s_Table.count;
}

// The table keeps ownership, so the pointer is good only until the slot is emptied or the items
// are destroyed.
CBackgroundImage* Background_Get(int32_t index)
{
    if (index < 0 || index >= s_Table.count || s_Table.items == nullptr)
        return nullptr;
    return s_Table.items[index];
}

bool Background_IsValid(int32_t index)
{
    return Background_Get(index) != nullptr;
}

// Gives kBackgroundUndefinedName instead of null when there is no name. A name from the table is
// not a copy and goes away with its slot.
const char* Background_GetName(int32_t index)
{
    if (!Background_IsValid(index) || s_Table.names == nullptr || s_Table.names[index] == nullptr)
        return kBackgroundUndefinedName;
    return s_Table.names[index];
}

// Searches from index 0 with a case-sensitive comparison, so the lowest index wins when names
// repeat.
int32_t Background_Find(const char* name)
{
    if (name == nullptr || s_Table.items == nullptr || s_Table.names == nullptr)
        return -1;
    for (int32_t i = 0; i < s_Table.count; ++i)
    {
        if (s_Table.items[i] != nullptr && s_Table.names[i] != nullptr && std::strcmp(s_Table.names[i], name) == 0)
            return i;
    }
    return -1;
}

int32_t Background_AppendSlot(CBackgroundImage* background)
{
    // The old count becomes the new index: with 3 slots in use, the new one is slot 3, named
    // "__newbackground3".
    const int32_t index = s_Table.count;
    Resize(index + 1);
    char name[kBackgroundNewNameSize];
    std::snprintf(name, sizeof(name), kBackgroundNewNameFormat, index);
    s_Table.items[index] = background;
    s_Table.names[index] = String_Duplicate(name);
    return index;
}

CBackgroundImage* Background_FillSlot(int32_t index)
{
    if (index < 0 || index >= s_Table.count || s_Table.items == nullptr)
        return nullptr;
    // A background already in the slot is returned with its content untouched; replacing that
    // content is up to the caller.
    if (s_Table.items[index] == nullptr)
        s_Table.items[index] = new CBackgroundImage();
    return s_Table.items[index];
}

// The arrays do not shrink, so other indices stay as they are. A second call for the same slot
// returns false.
bool Background_EmptySlot(int32_t index)
{
    if (!Background_IsValid(index))
        return false;
    delete s_Table.items[index];
    s_Table.items[index] = nullptr;
    if (s_Table.names != nullptr)
    {
        ZK_FREE(s_Table.names[index]);
        s_Table.names[index] = nullptr;
    }
    return true;
}
