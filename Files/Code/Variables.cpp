// Variable names and ids: the global, user and loaded name lists, the
// user-name map, the built-in variable table, the globals' flag list, the
// code-locals table and the operand-size table.
#include "Files/Code/Variables.h"

#include "Files/Base/Console.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// A growable array of owned texts; null entries are free places.
struct NameList
{
    // Entries from count up to capacity are null, because NameList_Reserve zeroes new room and
    // NameList_Clear nulls what it frees.
    char** items;
    int32_t capacity;
    // One past the highest place handed out, so null places below it are included and an index
    // stays stable as an id.
    int32_t count;
};

NameList g_GlobalNames;
NameList g_UserNames;
// The loaded list grows by exactly one entry per name.
NameList g_LoadedNames;
// Its keys are copies separate from the texts in g_UserNames, so clearing the list leaves no
// dangling key here.
NameMap* g_pUserNameMap;
// Chooses the list Variable_GetUserName reads: the user list when true, the loaded list when
// false, which is also the state before the loader sets it.
bool g_ByteCodeVersion15;

// A row's position is the variable's id, so registration order fixes the ids.
BuiltinVariableRecord g_BuiltinRows[kBuiltinVariableMaxRows];
int32_t g_BuiltinCount;
int32_t g_BuiltinInstanceCount;
NameMap* g_pBuiltinNameMap;

constexpr char kTooManyVariables[] = "INTERNAL ERROR: Adding too many variables";

// ---- Name lists ----------------------------------------------------------------------

bool NameList_Reserve(NameList* list, int32_t capacity)
{
    if (capacity <= list->capacity)
        return true;
    // The result goes into a local first, so a failed reallocation leaves the list's pointer and
    // capacity as they were.
    auto* items = static_cast<char**>(ZK_REALLOC(list->items, sizeof(char*) * size_t(capacity)));
    if (items == nullptr)
        return false;
    // New places must be null: NameList_SetAt frees whatever a place holds, and the searches take
    // null as free.
    memset(items + list->capacity, 0, sizeof(char*) * size_t(capacity - list->capacity));
    list->items = items;
    list->capacity = capacity;
    return true;
}

void NameList_Clear(NameList* list)
{
    for (int32_t i = 0; i < list->count; ++i)
    {
        Code_MemFree(list->items[i]);
        list->items[i] = nullptr;
    }
    // The array and its capacity stay, so refilling the list needs no new allocation up to the old
    // size.
    list->count = 0;
}

void NameList_Free(NameList* list)
{
    // The texts go first, since the array holds the pointers to them.
    NameList_Clear(list);
    ZK_FREE(list->items);
    *list = NameList{};
}

int32_t NameList_Find(const NameList* list, const char* name)
{
    for (int32_t i = 0; i < list->count; ++i)
    {
        // A linear search that skips free places. Of two equal names the lower index is found.
        if (list->items[i] != nullptr && strcmp(list->items[i], name) == 0)
            return i;
    }
    return -1;
}

// Appends a copy at the count, growing by the step when full; -1 when memory
// runs out.
int32_t NameList_Append(NameList* list, const char* name)
{
    // An empty list grows to 8 places, then 16, then 24.
    if (list->count >= list->capacity && !NameList_Reserve(list, list->capacity + kVariableNameListStep))
        return -1;
    list->items[list->count] = String_Duplicate(name);
    return list->count++;
}

// Stores a copy at `index`, growing the list (and its count) to reach it.
bool NameList_SetAt(NameList* list, int32_t index, const char* name)
{
    if (index >= list->capacity)
    {
        // Grows in whole steps until the index fits: with capacity 8 and index 20 it passes 16 and
        // stops at 24. The index must not be negative, which the caller ensures.
        int32_t capacity = list->capacity;
        while (capacity <= index)
            capacity += kVariableNameListStep;
        if (!NameList_Reserve(list, capacity))
            return false;
    }
    // Storing over a used place replaces its text. A fresh place holds null here.
    Code_MemFree(list->items[index]);
    list->items[index] = String_Duplicate(name);
    // Writing past the end leaves null places between the old count and the index, which NewUserId
    // later fills.
    if (index >= list->count)
        list->count = index + 1;
    return true;
}

NameMap* UserNameMap()
{
    // Created on first use, so names can be registered before Variable_InitTables or after
    // Variable_FreeTables.
    if (g_pUserNameMap == nullptr)
        g_pUserNameMap = NameMap_Create();
    return g_pUserNameMap;
}

NameMap* BuiltinNameMap()
{
    if (g_pBuiltinNameMap == nullptr)
        g_pBuiltinNameMap = NameMap_Create();
    return g_pBuiltinNameMap;
}

int32_t NameMap_Lookup(const NameMap* map, const char* name)
{
    // A map not created yet reads as empty, so lookups create nothing.
    if (map == nullptr || name == nullptr)
        return -1;
    const NameMap::Entry* entry = map->Find(name);
    return entry != nullptr ? entry->value : -1;
}

// A new user id: the first free place of the user list, else a new one.
int32_t NewUserId(const char* name)
{
    // The name is not searched for here, so the caller must have ruled out an existing id. With
    // places 0 and 2 used and 1 free, the new name gets place 1 and id 100001.
    int32_t index = -1;
    for (int32_t i = 0; i < g_UserNames.count; ++i)
    {
        if (g_UserNames.items[i] == nullptr)
        {
            g_UserNames.items[i] = String_Duplicate(name);
            index = i;
            break;
        }
    }
    if (index < 0)
        index = NameList_Append(&g_UserNames, name);
    if (index < 0)
        return -1;
    NameMap_Insert(UserNameMap(), name, kUserVariableIdBase + index);
    return kUserVariableIdBase + index;
}

struct NameListsAtExit
{
    // Covers the name lists and the user-name map. The built-in table is released by
    // BuiltinVariable_FreeAll instead.
    ~NameListsAtExit() { Variable_FreeTables(); }
} g_NameListsAtExit;

} // namespace

// ---- Name map ----------------------------------------------------------------------------

NameMap* NameMap_Create()
{
    return NameMap::Create(kNameMapInitialCapacity);
}

void NameMap_Destroy(NameMap* map)
{
    if (map == nullptr)
        return;
    // Entries lie scattered over the hash table, so the walk covers the capacity and takes hash 0
    // as an empty entry. The keys are freed before the map that points to them.
    for (int32_t i = 0; i < map->capacity; ++i)
    {
        if (map->entries[i].hash != 0)
            Code_MemFree(const_cast<char*>(map->entries[i].key));
    }
    NameMap::Destroy(map);
}

void NameMap_Insert(NameMap* map, const char* key, int32_t value)
{
    if (map == nullptr || key == nullptr)
        return;
    // A known key gets its new value in place, which avoids a second copy of the text.
    if (NameMap::Entry* entry = map->Find(key))
    {
        entry->value = value;
        return;
    }
    char* copy = String_Duplicate(key);
    // The map takes over the copy only when the insert succeeds; otherwise it is freed here.
    if (copy != nullptr && !map->Insert(copy, value))
        Code_MemFree(copy);
}

// ---- Name registries ----------------------------------------------------------------------

void Variable_InitTables(int32_t globalCount, int32_t userCount)
{
    NameList_Clear(&g_GlobalNames);
    NameList_Clear(&g_UserNames);
    NameList_Reserve(&g_GlobalNames, globalCount);
    NameList_Reserve(&g_UserNames, userCount);
    // The old map's ids refer to list places that were just emptied, so it is replaced along with
    // them. The loaded list is left alone.
    NameMap_Destroy(g_pUserNameMap);
    g_pUserNameMap = NameMap_Create();
}

void Variable_FreeTables()
{
    NameList_Free(&g_GlobalNames);
    NameList_Free(&g_UserNames);
    NameList_Free(&g_LoadedNames);
    NameMap_Destroy(g_pUserNameMap);
    g_pUserNameMap = nullptr;
}

int32_t Variable_FindGlobal(const char* name)
{
    // The result is a bare list position without the 100000 base, so global 5 and built-in row 5
    // share the same number.
    return name != nullptr ? NameList_Find(&g_GlobalNames, name) : -1;
}

int32_t Variable_FindUserId(const char* name)
{
    return NameMap_Lookup(g_pUserNameMap, name);
}

int32_t Variable_FindMemberId(ZkObjectBase* /*object*/, const char* name)
{
    return Variable_FindUserId(name);
}

int32_t Variable_FindOrAddId(ZkObjectBase* /*object*/, const char* name)
{
    if (name == nullptr)
        return -1;
    // A user name wins over a built-in of the same name here. Variable_Resolve and
    // Variable_FindIdForScope ask the built-in table first.
    const int32_t user = Variable_FindUserId(name);
    if (user >= 0)
        return user;
    const int32_t builtin = BuiltinVariable_Find(name);
    if (builtin >= 0)
        return builtin;
    return NewUserId(name);
}

int32_t Variable_FindOrAdd(const char* name)
{
    if (name == nullptr)
        return -1;
    // Globals come before user and built-in names. The number alone does not tell a global's index
    // from a built-in row.
    const int32_t global = Variable_FindGlobal(name);
    if (global >= 0)
        return global;
    const int32_t user = Variable_FindUserId(name);
    if (user >= 0)
        return user;
    const int32_t builtin = BuiltinVariable_Find(name);
    if (builtin >= 0)
        return builtin;
    // Appends at the end without looking for free places, unlike NewUserId.
    const int32_t index = NameList_Append(&g_UserNames, name);
    if (index < 0)
        return -1;
    NameMap_Insert(UserNameMap(), name, kUserVariableIdBase + index);
    return kUserVariableIdBase + index;
}

int32_t Variable_Resolve(const char* name)
{
    const int32_t builtin = BuiltinVariable_Find(name);
    return builtin >= 0 ? builtin : Variable_AddLoadedName(name);
}

int32_t Variable_AddLoadedName(const char* name)
{
    if (name == nullptr)
        return -1;
    // A repeated name gets its earlier id back, so adding is idempotent.
    const int32_t found = NameList_Find(&g_LoadedNames, name);
    if (found >= 0)
        return kUserVariableIdBase + found;
    const int32_t index = g_LoadedNames.count;
    // When the list is full, this asks for one more place rather than a whole step.
    if (!NameList_Reserve(&g_LoadedNames, index + 1))
        return -1;
    g_LoadedNames.items[index] = String_Duplicate(name);
    g_LoadedNames.count = index + 1;
    return kUserVariableIdBase + index;
}

int32_t Variable_FindLoadedName(const char* name)
{
    if (name == nullptr)
        return -1;
    const int32_t found = NameList_Find(&g_LoadedNames, name);
    return found >= 0 ? kUserVariableIdBase + found : -1;
}

const char* Variable_GetLoadedName(int32_t id)
{
    // Widened to 64 bits because subtracting 100000 from a very negative id would overflow 32
    // bits.
    const int64_t index = int64_t(id) - kUserVariableIdBase;
    if (index < 0 || index >= g_LoadedNames.count || g_LoadedNames.items[index] == nullptr)
        return kUnknownVariableName;
    return g_LoadedNames.items[index];
}

void Variable_RegisterUserName(const char* name, int32_t id)
{
    // Only the map changes. An id past the end of the user list is then found by the map scan in
    // Variable_GetUserName.
    NameMap_Insert(UserNameMap(), name, id);
}

int32_t Variable_FindIdForScope(const char* name, int32_t scopeKind)
{
    const int32_t builtin = BuiltinVariable_Find(name);
    if (builtin >= 0)
        return builtin;
    // Built-ins are still found for this scope kind, because the test comes after their lookup.
    if (scopeKind == kVariableScopeNoUser)
        return -1;
    return Variable_FindUserId(name);
}

const char* Variable_GetName(void* /*ignored1*/, void* /*ignored2*/, int32_t id)
{
    // Ids from 500 to 99999 and negative ids also go this way and give the unknown built-in text.
    if (id < kUserVariableIdBase)
        return BuiltinVariable_GetName(id);
    return Variable_GetUserName(nullptr, nullptr, id);
}

const char* Variable_GetUserName(void* /*ignored1*/, void* /*ignored2*/, int32_t id)
{
    if (id < kUserVariableIdBase)
        return kUnknownVariableName;
    const int32_t index = id - kUserVariableIdBase;
    if (!g_ByteCodeVersion15)
        return Variable_GetLoadedName(id);
    // A free place inside the list gives the unknown text at once; the map is consulted only for
    // ids past the end.
    if (index < g_UserNames.count)
        return g_UserNames.items[index] != nullptr ? g_UserNames.items[index] : kUnknownVariableName;
    if (g_pUserNameMap != nullptr)
    {
        // A reverse lookup, so it must visit the whole table. The returned text belongs to the map
        // and ends with it.
        for (int32_t i = 0; i < g_pUserNameMap->capacity; ++i)
        {
            const NameMap::Entry& entry = g_pUserNameMap->entries[i];
            if (entry.hash != 0 && entry.value == id)
                return entry.key;
        }
    }
    return kUnknownVariableName;
}

int32_t Variable_AddGlobalName(const char* name)
{
    // Duplicates are not checked, because the index must follow the order of the calls.
    return name != nullptr ? NameList_Append(&g_GlobalNames, name) : -1;
}

void Variable_RecordUserName(const char* name, int32_t id)
{
    if (name == nullptr || id < kUserVariableIdBase)
        return;
    const int32_t index = id - kUserVariableIdBase;
    if (index >= g_LoadedNames.count)
    {
        // Reserving the exact size first keeps NameList_SetAt from growing by steps: on an empty
        // list, id 100012 gives capacity 13 instead of 16.
        if (!NameList_Reserve(&g_LoadedNames, index + 1))
            return;
    }
    // Both lists and the map get the name under the same index, so lookups by name and by id agree
    // whichever way the version flag stands.
    NameList_SetAt(&g_LoadedNames, index, name);
    NameList_SetAt(&g_UserNames, index, name);
    Variable_RegisterUserName(name, id);
}

int32_t Variable_GlobalCount()
{
    return g_GlobalNames.count;
}

int32_t Variable_UserCount()
{
    return g_UserNames.count;
}

int32_t Variable_LoadedCount()
{
    return g_LoadedNames.count;
}

const NameMap* Variable_UserNameMap()
{
    // Null until a name is registered or Variable_InitTables has run.
    return g_pUserNameMap;
}

void Variable_SetByteCodeVersionFlag(bool version15OrLater)
{
    g_ByteCodeVersion15 = version15OrLater;
}

bool Variable_ByteCodeVersionFlag()
{
    return g_ByteCodeVersion15;
}

// ---- Globals' flag list ---------------------------------------------------------------------

GlobalFlagList g_GlobalFlags;

void GlobalFlags_Free()
{
    ZK_FREE(g_GlobalFlags.bytes);
    g_GlobalFlags = GlobalFlagList{};
}

bool GlobalFlags_Resize(int32_t length)
{
    // Negative lengths are treated like 0.
    if (length <= 0)
    {
        GlobalFlags_Free();
        return true;
    }
    auto* bytes = static_cast<uint8_t*>(ZK_REALLOC(g_GlobalFlags.bytes, size_t(length)));
    if (bytes == nullptr)
        return false;
    // Shrinking keeps the leading bytes and has nothing to clear.
    if (length > g_GlobalFlags.length)
        memset(bytes + g_GlobalFlags.length, 0, size_t(length - g_GlobalFlags.length));
    g_GlobalFlags.bytes = bytes;
    g_GlobalFlags.length = length;
    return true;
}

// ---- Built-in variable table ------------------------------------------------------------------

void BuiltinVariable_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    // At 500 rows the variable is reported and dropped; the rows already there stay valid.
    if (g_BuiltinCount >= kBuiltinVariableMaxRows)
    {
        ShowMessage(kTooManyVariables);
        return;
    }
    BuiltinVariableRecord& row = g_BuiltinRows[g_BuiltinCount];
    Code_MemFree(row.name);
    row.name = String_Duplicate(name);
    row.getter = getter;
    row.setter = setter;
    row.canSet = setter != nullptr ? 1 : 0;
    // The map stores the row index before the count moves on. A repeated name makes the map point
    // to the newer row, while the older one stays reachable by index.
    NameMap_Insert(BuiltinNameMap(), name, g_BuiltinCount);
    ++g_BuiltinCount;
}

int32_t BuiltinVariable_Find(const char* name)
{
    return NameMap_Lookup(g_pBuiltinNameMap, name);
}

const char* BuiltinVariable_GetName(int32_t index)
{
    const BuiltinVariableRecord* row = BuiltinVariable_Row(index);
    return row != nullptr && row->name != nullptr ? row->name : kUnknownBuiltinVariableName;
}

const BuiltinVariableRecord* BuiltinVariable_Row(int32_t index)
{
    // The bound is the count in use, not the array size, so callers can pass an unchecked id.
    return index >= 0 && index < g_BuiltinCount ? &g_BuiltinRows[index] : nullptr;
}

int32_t BuiltinVariable_Count()
{
    return g_BuiltinCount;
}

void BuiltinVariable_SetAccessors(int32_t index, BuiltinVariableGetter getter, BuiltinVariableSetter setter)
{
    if (index < 0 || index >= g_BuiltinCount)
        return;
    BuiltinVariableRecord& row = g_BuiltinRows[index];
    // Name and index stay as they are, so ids already handed out remain valid.
    row.getter = getter;
    row.setter = setter;
    row.canSet = setter != nullptr ? 1 : 0;
}

void BuiltinVariable_SetInstanceCount(int32_t count)
{
    g_BuiltinInstanceCount = count;
}

int32_t BuiltinVariable_InstanceCount()
{
    return g_BuiltinInstanceCount;
}

void Variable_GetBuiltin(CInstance* instance, int32_t id, int32_t index, RValue* out)
{
    // The old content is released before being overwritten, or its reference would leak. An
    // unknown id or a row without a getter leaves the result unset.
    RValue_DropRef(out);
    *out = RValue_MakeKind(kRValueUnset);
    if (id > kBuiltinVariableIdLimit)
        return;
    const BuiltinVariableRecord* row = BuiltinVariable_Row(id);
    // The getter's return value is dropped, so a caller can judge the read only by the result.
    if (row != nullptr && row->getter != nullptr)
        row->getter(instance, index, out);
}

void Variable_SetBuiltin(CInstance* instance, int32_t id, int32_t index, RValue* value)
{
    if (id > kBuiltinVariableIdLimit)
        return;
    const BuiltinVariableRecord* row = BuiltinVariable_Row(id);
    // A write to a read-only variable is ignored without a message.
    if (row != nullptr && row->canSet != 0 && row->setter != nullptr)
        row->setter(instance, index, value);
}

void BuiltinVariable_FreeAll()
{
    // Walks all 500 rows, not just those in use, so the table returns to its initial state and can
    // be filled again from row 0.
    for (BuiltinVariableRecord& row : g_BuiltinRows)
    {
        Code_MemFree(row.name);
        row = BuiltinVariableRecord{};
    }
    g_BuiltinCount = 0;
    g_BuiltinInstanceCount = 0;
    // The map's indices name rows that no longer exist.
    NameMap_Destroy(g_pBuiltinNameMap);
    // Null lets BuiltinNameMap create a fresh map at the next registration.
    g_pBuiltinNameMap = nullptr;
    GlobalFlags_Free();
}

// ---- Operand sizes --------------------------------------------------------------------------

namespace
{
constexpr int32_t kTypeCodeMask = 0xF;
// Byte size per data type 0..15.
constexpr int8_t kTypeSizes[kTypeCodeMask + 1] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
} // namespace

int32_t Code_TypeSize(int32_t typeCode)
{
    // The mask keeps the index within the 16 entries for any input, negative included: 0x53 gives
    // type 3 and so 8 bytes.
    return kTypeSizes[typeCode & kTypeCodeMask];
}

// ---- Services ---------------------------------------------------------------------------------

int32_t VariableNames_FindMemberId(const char* name)
{
    return Variable_FindMemberId(nullptr, name);
}

int32_t VariableNames_FindOrAddId(const char* name)
{
    return Variable_FindOrAddId(nullptr, name);
}

const char* VariableNames_GetName(int32_t id)
{
    return Variable_GetName(nullptr, nullptr, id);
}
