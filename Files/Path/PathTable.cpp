// The path table: an array of paths and a parallel array of owned names.
#include <cstdio>
#include <cstring>

#include "Files/Code/RuntimeError.h"
#include "Files/Path/Path.h"
#include "Files/Path/PathTableInternal.h"
#include "Platform/MemoryManager.h"

namespace
{
// Growth of Path_Add: capacity x 3 / 2, or count + this when that is too small.
constexpr int32_t kPathAddGrowthNumerator = 3;
constexpr int32_t kPathAddGrowthDenominator = 2;
constexpr int32_t kPathAddMinimumGrowth = 10;

// Slots below `count` have been handed out and those from `count` up to `capacity` are spare. A
// deleted path leaves a null slot below `count`, so the indices of later paths never shift.
struct PathTable
{
    CPathData** paths;
    char** names;
    int32_t count;
    int32_t capacity;
};

PathTable s_Table = {};

bool InRange(int32_t index)
{
    return index >= 0 && index < s_Table.count;
}

char* NewPathName(int32_t index)
{
    char text[kPathNewNameSize];
    snprintf(text, sizeof(text), kPathNewNameFormat, static_cast<int>(index));
    return PathTable_CopyName(text);
}

// Both arrays hold `capacity` slots; new slots are empty.
bool Resize(int32_t capacity)
{
    // Each array pointer is stored as soon as its own reallocation succeeds, because the old block
    // may be gone by then. If the names fail to grow, `capacity` keeps its old value, which both
    // arrays still cover.
    void* paths = ZK_REALLOC(s_Table.paths, size_t(capacity) * sizeof(CPathData*));
    if (paths == nullptr)
        return false;
    s_Table.paths = static_cast<CPathData**>(paths);
    void* names = ZK_REALLOC(s_Table.names, size_t(capacity) * sizeof(char*));
    if (names == nullptr)
        return false;
    s_Table.names = static_cast<char**>(names);
    // Reallocation does not clear the added slots, and the existence checks and FreeSlot read null
    // as empty.
    for (int32_t i = s_Table.capacity; i < capacity; i++)
    {
        s_Table.paths[i] = nullptr;
        s_Table.names[i] = nullptr;
    }
    s_Table.capacity = capacity;
    return true;
}

// Appends a slot holding `path` and `name` (the table takes both); -1 and
// both freed when the arrays cannot grow.
int32_t Append(CPathData* path, char* name, int32_t capacity)
{
    if (capacity > s_Table.capacity && !Resize(capacity))
    {
        delete path;
        ZK_FREE(name);
        return -1;
    }
    // The count rises only after the arrays have room, so a failed append leaves the table's
    // contents as they were.
    const int32_t index = s_Table.count++;
    s_Table.paths[index] = path;
    s_Table.names[index] = name;
    return index;
}

// Empties the slot without lowering `count`; Append never hands the index out again.
void FreeSlot(int32_t index)
{
    delete s_Table.paths[index];
    ZK_FREE(s_Table.names[index]);
    s_Table.paths[index] = nullptr;
    s_Table.names[index] = nullptr;
}
} // namespace

char* PathTable_CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = strlen(name) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(length));
    if (copy != nullptr)
        memcpy(copy, name, length);
    return copy;
}

bool PathTable_SizeForLoad(int32_t count)
{
    // Starting from an empty table makes Resize null every slot, so records the loader skips read
    // as missing paths.
    Path_FreeAll();
    if (count <= 0)
        return true;
    if (!Resize(count))
        return false;
    s_Table.count = count;
    return true;
}

void PathTable_SetLoaded(int32_t index, CPathData* path, char* name)
{
    FreeSlot(index);
    s_Table.paths[index] = path;
    s_Table.names[index] = name;
}

bool Path_Exists(int32_t index)
{
    return InRange(index) && s_Table.paths[index] != nullptr;
}

CPathData* Path_Get(int32_t index)
{
    return InRange(index) ? s_Table.paths[index] : nullptr;
}

const char* Path_Name(int32_t index)
{
    // A live path can lack a name, for instance after Path_Assign fills a deleted slot.
    if (!Path_Exists(index) || s_Table.names[index] == nullptr)
        return kPathUndefinedName;
    return s_Table.names[index];
}

int32_t Path_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    // The comparison is case-sensitive, and among duplicate names the lowest index wins.
    for (int32_t i = 0; i < s_Table.count; i++)
        if (s_Table.paths[i] != nullptr && s_Table.names[i] != nullptr && strcmp(s_Table.names[i], name) == 0)
            return i;
    return -1;
}

int32_t Path_Add()
{
    const int32_t index = s_Table.count;
    int32_t capacity = s_Table.capacity;
    if (index + 1 > capacity)
    {
        // Integer division rounds down: capacity 11 grows to 16, but 0 stays 0 and 1 stays 1, so
        // those become 11 and 12 through the fallback.
        capacity = capacity * kPathAddGrowthNumerator / kPathAddGrowthDenominator;
        if (capacity < index + 1)
            capacity = index + 1 + kPathAddMinimumGrowth;
    }
    return Append(new CPathData(), NewPathName(index), capacity);
}

int32_t Path_Duplicate(int32_t index)
{
    if (!Path_Exists(index))
        return -1;
    auto* copy = new CPathData();
    copy->Assign(s_Table.paths[index]);
    const int32_t newIndex = s_Table.count;
    // A full table grows by exactly one slot here, without the spare room Path_Add reserves.
    return Append(copy, NewPathName(newIndex), newIndex + 1);
}

int32_t Path_Assign(int32_t target, int32_t source)
{
    if (!Path_Exists(source) || !InRange(target))
        return 0;
    // Tested after existence, so assigning a missing path to itself returns 0 without raising the
    // error.
    if (target == source)
    {
        RaiseRuntimeError("%s", kPathAssignSelfError);
        return 0;
    }
    // A deleted target comes back to life under its old index.
    if (s_Table.paths[target] == nullptr)
        s_Table.paths[target] = new CPathData();
    s_Table.paths[target]->Assign(s_Table.paths[source]);
    return 1;
}

int32_t Path_Delete(int32_t index)
{
    if (!Path_Exists(index))
        return 0;
    FreeSlot(index);
    return 1;
}

void Path_FreeAll()
{
    // The slots go first, since the paths and names are reachable only through the arrays.
    for (int32_t i = 0; i < s_Table.count; i++)
        FreeSlot(i);
    ZK_FREE(s_Table.paths);
    ZK_FREE(s_Table.names);
    s_Table = {};
}

int32_t Path_Count()
{
    // Deleted slots are included; Path_CountLive leaves them out.
    return s_Table.count;
}

int32_t Path_CountLive()
{
    int32_t live = 0;
    for (int32_t i = 0; i < s_Table.count; i++)
        if (s_Table.paths[i] != nullptr)
            live++;
    return live;
}

int32_t Path_Capacity()
{
    return s_Table.capacity;
}
