// The handle tables of every data-structure kind and the "DsMutex".
#include "Files/Support/DsTables.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"
#include "Platform/Assert.h"
#include "Platform/FreeIndexSet.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

namespace
{

constexpr const char* kDsMutexName = "DsMutex";
constexpr int32_t kTableCount = kDsKindLast + 1; // indexed by kind

// The free slots are also kept in `free` (its index i is free exactly when
// slots[i] is null, for every i below the capacity), so that a claim finds
// the lowest free one without walking the slots. Every write of a slot goes
// through SetSlot.
struct DsTable
{
    int32_t count;    // one more than the highest handle ever given out
    int32_t capacity; // slots allocated
    void** slots;     // null marks a free slot
    FreeIndexSet free;
};

// Indexed by kind. Made on first use (possibly before main) and never
// destroyed: structures may still be freed while the process ends.
DsTable* Tables()
{
    static DsTable* tables = new DsTable[kTableCount]();
    return tables;
}
DsAsyncLoadReset s_AsyncLoadReset = nullptr;

// Made once, by whichever thread comes first (the static's initialisation is
// itself thread-safe), and never destroyed.
Mutex* DsMutexGet()
{
    static Mutex* mutex = []
    {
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

void SetSlot(DsTable& table, int32_t handle, void* structure)
{
    table.slots[handle] = structure;
    table.free.Mark(handle, structure == nullptr);
}

void GrowTable(DsTable& table)
{
    const int32_t capacity = table.capacity + kDsTableGrowth;
    void** slots = static_cast<void**>(ZK_REALLOC(table.slots, sizeof(void*) * capacity));
    for (int32_t i = table.capacity; i < capacity; ++i)
        slots[i] = nullptr;
    table.slots = slots;
    table.capacity = capacity;
    table.free.Grow(capacity, true);
}

// A slot that nested destruction emptied itself (DsValue.cpp).
void MapSlotEmptied(int32_t handle)
{
    DsTable& table = Tables()[kDsKindMap];
    if (handle >= 0 && handle < table.count)
        table.free.Mark(handle, table.slots[handle] == nullptr);
}

void ListSlotEmptied(int32_t handle)
{
    DsTable& table = Tables()[kDsKindList];
    if (handle >= 0 && handle < table.count)
        table.free.Mark(handle, table.slots[handle] == nullptr);
}

CDS_Map** MapSlot(int32_t handle)
{
    DsTable& table = Tables()[kDsKindMap];
    if (handle < 0 || handle >= table.count)
        return nullptr;
    return reinterpret_cast<CDS_Map**>(&table.slots[handle]);
}

CDS_List** ListSlot(int32_t handle)
{
    DsTable& table = Tables()[kDsKindList];
    if (handle < 0 || handle >= table.count)
        return nullptr;
    return reinterpret_cast<CDS_List**>(&table.slots[handle]);
}

const DsNestedTables kNestedTables = {MapSlot, ListSlot, MapSlotEmptied, ListSlotEmptied};

// Installed once, before any structure exists.
struct HookInstaller
{
    HookInstaller() { Ds_SetNestedTables(&kNestedTables); }
};
HookInstaller s_HookInstaller;

int32_t CountLive(int32_t kind, int32_t* count)
{
    const DsTable& table = Tables()[kind];
    int32_t live = 0;
    for (int32_t i = 0; i < table.count; ++i)
        live += table.slots[i] != nullptr ? 1 : 0;
    if (count != nullptr)
        *count = table.count;
    return live;
}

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
    DsTable& table = Tables()[kind];
    // The lowest free slot; every slot from the count up is free, so it is
    // never above the count.
    if (table.free.Lowest() == kFreeIndexNone)
        GrowTable(table);
    const int32_t handle = static_cast<int32_t>(table.free.Lowest());
    ZK_ASSERT(handle >= 0 && handle <= table.count && table.slots[handle] == nullptr);
    if (handle == table.count)
        ++table.count;
    if (locked)
        DsMutex_Unlock(nullptr);
    return handle;
}

void DsTable_Store(int32_t kind, int32_t handle, void* structure)
{
    if (!ValidKind(kind))
        return;
    DsTable& table = Tables()[kind];
    ZK_ASSERT(handle >= 0 && handle < table.count && table.slots[handle] == nullptr);
    if (handle >= 0 && handle < table.count)
        SetSlot(table, handle, structure);
}

void* DsTable_Find(int32_t kind, int32_t handle)
{
    if (!ValidKind(kind))
        return nullptr;
    const DsTable& table = Tables()[kind];
    if (handle < 0 || handle >= table.count)
        return nullptr;
    return table.slots[handle];
}

void* DsTable_Take(int32_t kind, int32_t handle)
{
    void* structure = DsTable_Find(kind, handle);
    if (structure != nullptr)
        SetSlot(Tables()[kind], handle, nullptr);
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
        *count = Tables()[kind].count;
    return Tables()[kind].slots;
}

int32_t DsTable_Capacity(int32_t kind)
{
    return ValidKind(kind) ? Tables()[kind].capacity : 0;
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

// ---- End of game ------------------------------------------------------------------

void Ds_SetAsyncLoadReset(DsAsyncLoadReset reset)
{
    s_AsyncLoadReset = reset;
}

DsAsyncLoadReset Ds_GetAsyncLoadReset()
{
    return s_AsyncLoadReset;
}
