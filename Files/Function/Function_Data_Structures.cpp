// Handle tables, the "DsMutex", the debug-checks flag, the family's
// registration in its binding order and the end-of-game sweep.
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_MapSecure.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Grid.h"
#include "Files/Function/Function_StackQueue.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsStack.h"
#include "Files/Support/DsValue.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace
{

constexpr const char* kDsMutexName = "DsMutex";
constexpr int32_t kTableCount = kDsKindLast + 1; // indexed by kind
constexpr int32_t kBuiltinFlag = 0;
constexpr const char* kPriorityPrefix = "ds_priority_";

struct DsTable
{
    int32_t count;    // one more than the highest handle ever given out
    int32_t capacity; // slots allocated
    void** slots;     // null marks a free slot
};

DsTable s_Tables[kTableCount];
std::atomic<bool> s_DebugChecks{true};
DsAsyncLoadReset s_AsyncLoadReset = nullptr;

// Made once, by whichever thread comes first (the static's initialisation is
// itself thread-safe), and never destroyed.
Mutex* DsMutexGet()
{
    static Mutex* mutex = [] {
        Mutex* slot = nullptr;
        return Mutex_GetOrCreate(&slot, kDsMutexName);
    }();
    return mutex;
}

bool ValidKind(int32_t kind)
{
    return kind >= kDsKindFirst && kind <= kDsKindLast;
}

// Map and list tables are shared with other threads; every use holds the
// recursive lock.
bool KindIsLocked(int32_t kind)
{
    return kind == kDsKindMap || kind == kDsKindList;
}

CDS_Map** MapSlot(int32_t handle)
{
    DsTable& table = s_Tables[kDsKindMap];
    if (handle < 0 || handle >= table.count)
        return nullptr;
    return reinterpret_cast<CDS_Map**>(&table.slots[handle]);
}

CDS_List** ListSlot(int32_t handle)
{
    DsTable& table = s_Tables[kDsKindList];
    if (handle < 0 || handle >= table.count)
        return nullptr;
    return reinterpret_cast<CDS_List**>(&table.slots[handle]);
}

const DsNestedTables kNestedTables = {MapSlot, ListSlot};

// Installed once, before any structure exists.
struct HookInstaller
{
    HookInstaller() { Ds_SetNestedTables(&kNestedTables); }
};
HookInstaller s_HookInstaller;

int32_t CountLive(int32_t kind, int32_t* count)
{
    const DsTable& table = s_Tables[kind];
    int32_t live = 0;
    for (int32_t i = 0; i < table.count; ++i)
        live += table.slots[i] != nullptr ? 1 : 0;
    if (count != nullptr)
        *count = table.count;
    return live;
}

template <typename T> void DestroyAll(int32_t kind)
{
    DsTable& table = s_Tables[kind];
    for (int32_t i = 0; i < table.count; ++i)
    {
        T* structure = static_cast<T*>(table.slots[i]);
        table.slots[i] = nullptr;
        delete structure;
    }
}

void RunDestroyHandler(BuiltinHandler destroy, int32_t handle)
{
    RValue result = RValue_MakeUndefined();
    RValue argument = RValue_MakeReal(handle);
    destroy(result, nullptr, nullptr, 1, &argument);
}

#define ZK_DS_STACKQUEUE_ROW(name, handler, argc) {#name, handler, argc},
const BuiltinRow kStackQueueRows[] = {ZK_STACKQUEUE_BUILTINS(ZK_DS_STACKQUEUE_ROW)};
#undef ZK_DS_STACKQUEUE_ROW

// The stack and queue rows (priority ones excluded) or the priority rows, in
// their listed order.
void RegisterStackQueueRows(bool priority)
{
    const size_t prefixLength = std::strlen(kPriorityPrefix);
    for (const BuiltinRow& row : kStackQueueRows)
    {
        const bool isPriority = std::strncmp(row.name, kPriorityPrefix, prefixLength) == 0;
        if (isPriority == priority)
            Builtin_Register(row.name, row.handler, row.argumentCount, kBuiltinFlag);
    }
}

const BuiltinRow kHeadRows[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
};

const BuiltinRow kListAndMapRows[] = {
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_map", F_DsListIsMap, 2},
    {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2},
    {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
};

} // namespace

// ---- Lock -------------------------------------------------------------------------

void DsMutex_Init()
{
    (void)DsMutexGet();
}

void* DsMutex_Lock(void* token)
{
    Mutex_Lock(DsMutexGet());
    return token;
}

void* DsMutex_Unlock(void* token)
{
    Mutex_Unlock(DsMutexGet());
    return token;
}

void DsMutex_Enter()
{
    Mutex_Lock(DsMutexGet());
}

void DsMutex_Leave()
{
    Mutex_Unlock(DsMutexGet());
}

// ---- Tables -----------------------------------------------------------------------

int32_t DsTable_Claim(int32_t kind)
{
    if (!ValidKind(kind))
        return kDsNoHandle;
    const bool locked = KindIsLocked(kind);
    if (locked)
        DsMutex_Lock(nullptr);
    DsTable& table = s_Tables[kind];
    int32_t handle = 0;
    while (handle < table.count && table.slots[handle] != nullptr)
        ++handle;
    if (handle == table.count)
    {
        if (table.count >= table.capacity)
        {
            const int32_t capacity = table.count + kDsTableGrowth;
            void** slots = static_cast<void**>(ZK_REALLOC(table.slots, sizeof(void*) * capacity));
            for (int32_t i = table.capacity; i < capacity; ++i)
                slots[i] = nullptr;
            table.slots = slots;
            table.capacity = capacity;
        }
        ++table.count;
    }
    if (locked)
        DsMutex_Unlock(nullptr);
    return handle;
}

void DsTable_Store(int32_t kind, int32_t handle, void* structure)
{
    if (!ValidKind(kind))
        return;
    DsTable& table = s_Tables[kind];
    if (handle >= 0 && handle < table.count)
        table.slots[handle] = structure;
}

void* DsTable_Find(int32_t kind, int32_t handle)
{
    if (!ValidKind(kind))
        return nullptr;
    const DsTable& table = s_Tables[kind];
    if (handle < 0 || handle >= table.count)
        return nullptr;
    return table.slots[handle];
}

void* DsTable_Take(int32_t kind, int32_t handle)
{
    void* structure = DsTable_Find(kind, handle);
    if (structure != nullptr)
        s_Tables[kind].slots[handle] = nullptr;
    return structure;
}

void** DsTable_Slots(int32_t kind, int32_t* count)
{
    if (!ValidKind(kind))
    {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    if (count != nullptr)
        *count = s_Tables[kind].count;
    return s_Tables[kind].slots;
}

int32_t DsTable_Capacity(int32_t kind)
{
    return ValidKind(kind) ? s_Tables[kind].capacity : 0;
}

CDS_Map* DsMap_Find(int32_t handle)
{
    return static_cast<CDS_Map*>(DsTable_Find(kDsKindMap, handle));
}

CDS_List* DsList_Find(int32_t handle)
{
    return static_cast<CDS_List*>(DsTable_Find(kDsKindList, handle));
}

CDS_Stack* DsStack_Find(int32_t handle)
{
    return static_cast<CDS_Stack*>(DsTable_Find(kDsKindStack, handle));
}

CDS_Queue* DsQueue_Find(int32_t handle)
{
    return static_cast<CDS_Queue*>(DsTable_Find(kDsKindQueue, handle));
}

CDS_Priority* DsPriority_Find(int32_t handle)
{
    return static_cast<CDS_Priority*>(DsTable_Find(kDsKindPriority, handle));
}

CDS_Grid* DsGrid_Find(int32_t handle)
{
    return static_cast<CDS_Grid*>(DsTable_Find(kDsKindGrid, handle));
}

CDS_Map* DsMap_Resolve(int32_t handle)
{
    CDS_Map* map = DsMap_Find(handle);
    if (map == nullptr)
        RaiseRuntimeError("%s", kDsBadHandle);
    return map;
}

CDS_List* DsList_Resolve(int32_t handle)
{
    CDS_List* list = DsList_Find(handle);
    if (list == nullptr)
        RaiseRuntimeError("%s", kDsBadHandle);
    return list;
}

int32_t DsList_AllocIndex()
{
    return DsTable_Claim(kDsKindList);
}

int32_t DsMap_AllocIndex()
{
    DsMutexScope lock;
    return DsTable_Claim(kDsKindMap);
}

int32_t DsGrid_Create(int32_t width, int32_t height)
{
    const int32_t handle = DsTable_Claim(kDsKindGrid);
    DsTable_Store(kDsKindGrid, handle, new CDS_Grid(width, height));
    return handle;
}

CDS_Grid** DsGrid_GetTable(int32_t* count)
{
    return reinterpret_cast<CDS_Grid**>(DsTable_Slots(kDsKindGrid, count));
}

CDS_Stack** DsStack_GetTable(int32_t* count)
{
    return reinterpret_cast<CDS_Stack**>(DsTable_Slots(kDsKindStack, count));
}

CDS_Queue** DsQueue_GetTable(int32_t* count)
{
    return reinterpret_cast<CDS_Queue**>(DsTable_Slots(kDsKindQueue, count));
}

CDS_Priority** DsPriority_GetTable(int32_t* count)
{
    return reinterpret_cast<CDS_Priority**>(DsTable_Slots(kDsKindPriority, count));
}

int32_t DsMap_CountLive(int32_t* count)
{
    DsMutexScope lock;
    return CountLive(kDsKindMap, count);
}

int32_t DsList_CountLive(int32_t* count)
{
    return CountLive(kDsKindList, count);
}

int32_t DsStack_CountLive(int32_t* count)
{
    return CountLive(kDsKindStack, count);
}

int32_t DsQueue_CountLive(int32_t* count)
{
    return CountLive(kDsKindQueue, count);
}

int32_t DsGrid_CountLive(int32_t* count)
{
    return CountLive(kDsKindGrid, count);
}

int32_t DsPriority_CountLive(int32_t* count)
{
    return CountLive(kDsKindPriority, count);
}

CDS_List* DsList_Get(int32_t handle)
{
    return DsList_Resolve(handle);
}

// ---- Flags ----------------------------------------------------------------------------

bool Ds_GetDebugChecks()
{
    return s_DebugChecks.load(std::memory_order_acquire);
}

void Ds_SetDebugChecks(bool on)
{
    s_DebugChecks.store(on, std::memory_order_release);
    DsGrid_SetChecking(on);
}

// ---- Family ---------------------------------------------------------------------------

void DataStructures_RegisterBuiltins()
{
    DsMutex_Init();
    Builtin_RegisterRows(kHeadRows);
    RegisterStackQueueRows(false);
    Builtin_RegisterRows(kListAndMapRows);
    RegisterStackQueueRows(true);
    Builtin_RegisterRows(DsGrid_Builtins());
}

void Ds_SetAsyncLoadReset(DsAsyncLoadReset reset)
{
    s_AsyncLoadReset = reset;
}

void Ds_FreeAll()
{
    DsMutexScope lock;
    for (int32_t i = 0; i < s_Tables[kDsKindMap].count; ++i)
        RunDestroyHandler(F_DsMapDestroy, i);
    for (int32_t i = 0; i < s_Tables[kDsKindList].count; ++i)
        RunDestroyHandler(F_DsListDestroy, i);
    DestroyAll<CDS_Stack>(kDsKindStack);
    DestroyAll<CDS_Queue>(kDsKindQueue);
    DestroyAll<CDS_Grid>(kDsKindGrid);
    DestroyAll<CDS_Priority>(kDsKindPriority);
    if (s_AsyncLoadReset != nullptr)
        s_AsyncLoadReset();
}

// ---- Built-ins of the family itself -----------------------------------------------------

void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Ds_SetPrecision(std::fabs(ZkGR(args, 0)));
}

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DsMutexScope lock;
    const int32_t handle = ZkGI32(args, 0);
    const int32_t kind = ZkGI32(args, 1);
    result = RValue_MakeReal(DsTable_Find(kind, handle) != nullptr ? 1.0 : 0.0);
}
