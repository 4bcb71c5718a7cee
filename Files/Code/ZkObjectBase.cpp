#include "Files/Code/ZkObjectBase.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/WeakRef.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{

// ---- Object-slot table ---------------------------------------------------------

struct ObjectSlotTable
{
    ZkObjectBase** entries; // null = free
    int32_t capacity;
    int32_t used;
    int32_t hint;
    int32_t* freeStack;
    int32_t stackCount;
    int32_t stackCapacity;
    int32_t collectedLow; // the collected range [low, high); 0, 0 when idle
    int32_t collectedHigh;
};

ObjectSlotTable g_SlotTable = {};

// The table's reserve, which the allocator leaves out of its bytes in use:
// the free entries and the whole free-index stack. Both follow the most
// objects the table has held at once, and that peak depends on how far the
// collector's time-boxed passes got, not on what the game keeps.
uint64_t SlotTable_FreeBytes()
{
    const uint64_t freeEntries = uint64_t(g_SlotTable.capacity - g_SlotTable.used);
    return freeEntries * sizeof(ZkObjectBase*) + uint64_t(g_SlotTable.stackCapacity) * sizeof(int32_t);
}

// Both arrays live until the process exits.
void SlotTable_EnsureSetUp()
{
    if (g_SlotTable.entries != nullptr)
        return;
    MemoryManager_SetObjectSlotFreeBytesHook(&SlotTable_FreeBytes);
    const int32_t capacity = kObjectSlotTableInitialCapacity;
    g_SlotTable.entries = static_cast<ZkObjectBase**>(ZK_ALLOC_ZEROED(sizeof(ZkObjectBase*) * capacity));
    g_SlotTable.freeStack = static_cast<int32_t*>(ZK_ALLOC_ZEROED(sizeof(int32_t) * capacity));
    g_SlotTable.capacity = capacity;
    g_SlotTable.stackCapacity = capacity;
    // 127 down to 0, so that 0 is on top.
    for (int32_t i = 0; i < capacity; ++i)
        g_SlotTable.freeStack[i] = capacity - 1 - i;
    g_SlotTable.stackCount = capacity;
}

void SlotTable_Push(int32_t index)
{
    if (g_SlotTable.stackCount == g_SlotTable.stackCapacity)
    {
        // The stack never holds an index twice, so this only runs after the
        // table grew past it; a failed growth drops the index (the scans find it).
        const int32_t capacity = std::max(g_SlotTable.stackCapacity * 2, kObjectSlotTableInitialCapacity);
        void* block = ZK_REALLOC(g_SlotTable.freeStack, sizeof(int32_t) * size_t(capacity));
        if (block == nullptr)
            return;
        g_SlotTable.freeStack = static_cast<int32_t*>(block);
        g_SlotTable.stackCapacity = capacity;
    }
    g_SlotTable.freeStack[g_SlotTable.stackCount++] = index;
}

bool SlotTable_Grow(int32_t collectedSpan)
{
    const int32_t oldCapacity = g_SlotTable.capacity;
    const int32_t newCapacity = (3 * (oldCapacity + collectedSpan)) / 2;
    void* block = ZK_REALLOC(g_SlotTable.entries, sizeof(ZkObjectBase*) * size_t(newCapacity));
    if (block == nullptr)
        return false;
    g_SlotTable.entries = static_cast<ZkObjectBase**>(block);
    std::memset(static_cast<void*>(g_SlotTable.entries + oldCapacity), 0,
                sizeof(ZkObjectBase*) * size_t(newCapacity - oldCapacity));
    g_SlotTable.capacity = newCapacity;
    // The lowest new index ends on top.
    for (int32_t i = newCapacity - 1; i >= oldCapacity; --i)
        SlotTable_Push(i);
    return true;
}

bool SlotTable_Usable(int32_t index)
{
    return index >= 0 && index < g_SlotTable.capacity &&
           (index < g_SlotTable.collectedLow || index >= g_SlotTable.collectedHigh) &&
           g_SlotTable.entries[index] == nullptr;
}

int32_t SlotTable_ScanRange(int32_t from, int32_t to)
{
    to = std::min(to, g_SlotTable.capacity);
    for (int32_t i = std::max(from, 0); i < to; ++i)
    {
        if (g_SlotTable.entries[i] == nullptr)
            return i;
    }
    return -1;
}

// The free-index stack ran empty: scan the entries outside the collected
// range, from the hint upward first.
int32_t SlotTable_Scan()
{
    const int32_t low = g_SlotTable.collectedLow;
    const int32_t high = g_SlotTable.collectedHigh;
    const int32_t hint = g_SlotTable.hint;
    const int32_t capacity = g_SlotTable.capacity;
    int32_t index = SlotTable_ScanRange(hint, std::min(low, capacity));
    if (index < 0)
        index = SlotTable_ScanRange(std::max(high, hint), capacity);
    if (index < 0)
        index = SlotTable_ScanRange(0, std::min(low, capacity));
    if (index < 0)
        index = SlotTable_ScanRange(high, std::max(high, hint));
    return index;
}

int32_t SlotTable_FindFree()
{
    while (g_SlotTable.stackCount > 0)
    {
        const int32_t index = g_SlotTable.freeStack[--g_SlotTable.stackCount];
        if (SlotTable_Usable(index))
            return index;
        // A popped index that fails is dropped; the scans find it later.
    }
    return SlotTable_Scan();
}

// ---- Recycle and freed lists ------------------------------------------------------

ZkObjectBase* g_RecycleLists[kObjectKindCount] = {};

struct FreedList
{
    ZkObjectBase* head;
    ZkObjectBase* tail;
};
FreedList g_FreedLists[kObjectKindCount] = {};

int32_t g_AllocGeneration = 0;
int32_t g_NewObjectSlotCount = kObjectDefaultNewSlotCount;
bool (*g_GameRunningQuery)() = nullptr;
// Calling "dispose" of a plain struct freed on the main thread; on from start-up.
bool g_DisposeOnFree = true;

bool Kind_IsRecycled(int32_t kind)
{
    return kind == kObjectKindStruct || kind == kObjectKindAccessor || kind == kObjectKindProperty;
}

bool Kind_IsValid(int32_t kind)
{
    return kind >= 0 && kind < kObjectKindCount;
}

void RecycleList_Push(ZkObjectBase* object)
{
    ZkObjectBase*& head = g_RecycleLists[object->kind];
    object->next = head;
    object->prev = nullptr;
    if (head != nullptr)
        head->prev = object;
    head = object;
}

ZkObjectBase* RecycleList_Pop(int32_t kind)
{
    ZkObjectBase*& head = g_RecycleLists[kind];
    ZkObjectBase* object = head;
    if (object == nullptr)
        return nullptr;
    head = object->next;
    if (head != nullptr)
        head->prev = nullptr;
    return object;
}

// Free of a plain struct: its "dispose" method (along the prototype chain)
// runs first when it is a function.
void Object_RunDisposeOnFree(ZkObjectBase* object)
{
    const ObjectModelServices* services = ObjectMembers_ModelServices();
    if (services->getChainMember == nullptr)
        return;
    RValue method = RValue_MakeKind(kRValueUnset);
    if (!services->getChainMember(object, "dispose", &method))
        return;
    if (RValue_IsFunctionObject(&method))
        ObjectMembers_CallFunction(&method, object);
}

} // namespace

// ---- Slot-table interface ---------------------------------------------------------

int32_t ObjectSlotTable_TakeSlot(ZkObjectBase* object)
{
    SlotTable_EnsureSetUp();
    if (g_SlotTable.entries == nullptr)
        return -1;
    const int32_t span = g_SlotTable.collectedHigh - g_SlotTable.collectedLow;
    if (g_SlotTable.used >= g_SlotTable.capacity - span && !SlotTable_Grow(span))
        return -1;
    int32_t index = SlotTable_FindFree();
    // The growth rule leaves free entries outside the collected range; should
    // the scans still come back empty, growing again always gives one.
    while (index < 0)
    {
        if (!SlotTable_Grow(span))
            return -1;
        index = SlotTable_FindFree();
    }
    g_SlotTable.entries[index] = object;
    object->slotIndex = index;
    g_SlotTable.hint = index;
    ++g_SlotTable.used;
    return index;
}

void ObjectSlotTable_GiveBack(int32_t index)
{
    if (index < 0 || index >= g_SlotTable.capacity)
        return;
    g_SlotTable.entries[index] = nullptr;
    SlotTable_Push(index);
    --g_SlotTable.used;
    g_SlotTable.hint = std::min(g_SlotTable.hint, index);
}

int32_t ObjectSlotTable_Capacity()
{
    SlotTable_EnsureSetUp();
    return g_SlotTable.capacity;
}

int32_t ObjectSlotTable_UsedCount()
{
    return g_SlotTable.used;
}

ZkObjectBase* ObjectSlotTable_Get(int32_t index)
{
    if (index < 0 || index >= g_SlotTable.capacity)
        return nullptr;
    return g_SlotTable.entries[index];
}

void ObjectSlotTable_Move(int32_t from, int32_t to)
{
    ZkObjectBase* object = g_SlotTable.entries[from];
    g_SlotTable.entries[to] = object;
    g_SlotTable.entries[from] = nullptr;
    if (object != nullptr)
        object->slotIndex = to;
}

void ObjectSlotTable_ClearFreeStack()
{
    g_SlotTable.stackCount = 0;
}

void ObjectSlotTable_SetCollectedRange(int32_t low, int32_t high)
{
    g_SlotTable.collectedLow = low;
    g_SlotTable.collectedHigh = high;
}

int32_t ObjectSlotTable_CollectedLow()
{
    return g_SlotTable.collectedLow;
}

int32_t ObjectSlotTable_CollectedHigh()
{
    return g_SlotTable.collectedHigh;
}

// ---- The base record ---------------------------------------------------------------

ZkObjectBase::ZkObjectBase(int32_t count, uint32_t defaultKind)
    : slots(nullptr), next(nullptr), prev(nullptr), prototype(nullptr), className(nullptr), getMember(nullptr),
      deleteMember(nullptr), defineMember(nullptr), members(nullptr), weakRefs(nullptr), weakRefCount(0),
      slotCount(count), flags(kObjectInitialFlags), slotCapacity(count), textWalk(0), markEpoch(0), generation(0),
      creationEpoch(GC_Epoch()), slotIndex(-1), kind(kObjectKindStruct), defaultSlotKind(defaultKind), reserved(0)
{
}

ZkObjectBase::~ZkObjectBase()
{
    if (members != nullptr)
    {
        for (auto& entry : *members)
        {
            RValue* cell = entry.value;
            if (RValue_IsRefKind(RValue_Kind(cell)))
                RValue_DropRef(cell);
            *cell = RValue_MakeUndefined();
            CellPool_Push(cell, nullptr);
        }
        MemberMap::Destroy(members);
        members = nullptr;
    }
    if (slots != nullptr)
    {
        for (int32_t i = 0; i < slotCount; ++i)
        {
            if (RValue_IsRefKind(RValue_Kind(&slots[i])))
                RValue_DropRef(&slots[i]);
            slots[i] = RValue_MakeUndefined();
        }
        ZK_FREE(slots);
        slots = nullptr;
    }
    // A weak reference must never be left pointing at freed memory, whatever
    // path destroyed its target.
    for (int32_t i = 0; i < weakRefCount; ++i)
    {
        if (weakRefs[i] != nullptr && weakRefs[i]->target == this)
            weakRefs[i]->target = nullptr;
    }
    if (weakRefs != nullptr)
        ZK_FREE(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
    // Whatever path destroyed it, the slot table never keeps a freed object.
    // Objects released on the collector thread gave their slot back before.
    ZkObjectBase_Unregister(this);
}

void ZkObjectBase::Release(bool keepSmallMap)
{
    ClearWeakRefs();
    ReleaseMembers(keepSmallMap, nullptr);
}

void ZkObjectBase::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
}

void ZkObjectBase::ClearWeakRefs()
{
    for (int32_t i = 0; i < weakRefCount; ++i)
    {
        if (weakRefs[i] != nullptr)
            weakRefs[i]->target = nullptr;
    }
    if (weakRefs != nullptr)
        ZK_FREE(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
}

RValue* ZkObjectBase::GetDisposer(RValue* out)
{
    *out = RValue_MakeKind(kRValueUnset);
    if (!ZkObjectBase_IsGameRunning())
        return out;
    // Own members only: the prototype chain is not searched.
    const RValue* member = Object_TryGetMember(this, "@@Dispose@@", nullptr);
    if (member != nullptr)
        RValue_CopyFresh(out, member);
    return out;
}

// ---- Allocation ---------------------------------------------------------------------

int32_t GC_AllocGeneration()
{
    return g_AllocGeneration;
}

void GC_SetAllocGeneration(int32_t generation)
{
    g_AllocGeneration = std::clamp(generation, 0, kGCOldestGeneration);
}

void ZkObjectBase_SetNewObjectSlotCount(int32_t count)
{
    g_NewObjectSlotCount = count == 0 ? kObjectDefaultNewSlotCount : count;
}

int32_t ZkObjectBase_NewObjectSlotCount()
{
    return g_NewObjectSlotCount;
}

void ZkObjectBase_Register(ZkObjectBase* object)
{
    const int32_t index = ObjectSlotTable_TakeSlot(object);
    object->creationEpoch = GC_Epoch();
    object->generation = GC_AllocGeneration();
    if (GC_IsEnabled() && index >= 0)
        GCGeneration_ExtendRange(GC_Generation(object->generation), index);
}

void ZkObjectBase_Unregister(ZkObjectBase* object)
{
    if (object->slotIndex >= 0)
        ObjectSlotTable_GiveBack(object->slotIndex);
    object->slotIndex = -1;
}

ZkObjectBase* ZkObjectBase_Alloc(int32_t count, uint32_t defaultSlotKind, int32_t objectKind, bool denseSlots)
{
    if (!Kind_IsValid(objectKind))
        return nullptr;
    ZkObjectBase* object = RecycleList_Pop(objectKind);
    if (object != nullptr)
    {
        // Released when it was freed: no slot array, no members.
        object->slotCapacity = std::max(object->slotCapacity, count);
        object->slotCount = count;
        object->kind = objectKind;
        object->defaultSlotKind = defaultSlotKind;
        object->next = nullptr;
        object->prev = nullptr;
        object->prototype = nullptr;
    }
    else
    {
        CellPool_SetUp();
        object = new ZkObjectBase(count, defaultSlotKind);
        object->kind = objectKind;
    }
    if (denseSlots && count > 0)
    {
        object->slots = static_cast<RValue*>(ZK_ALLOC_ZEROED(sizeof(RValue) * size_t(count)));
        object->slotCapacity = count;
        // Undefined slots stay zero-filled (kind 0): only other kinds are written.
        if (object->slots != nullptr && defaultSlotKind != kRValueUndefined)
        {
            for (int32_t i = 0; i < count; ++i)
                object->slots[i].kind = defaultSlotKind;
        }
    }
    ZkObjectBase_Register(object);
    object->flags = kObjectInitialFlags;
    return object;
}

// ---- Freeing ---------------------------------------------------------------------------

void GC_FreeObject(ZkObjectBase* object, bool keepSmallMap)
{
    if (object == nullptr)
        return;
    if (object->kind == kObjectKindScriptRef)
    {
        ZkObjectBase_Unregister(object);
        object->ClearWeakRefs();
        delete object;
        return;
    }
    ZkObjectBase_Unregister(object);
    object->generation = 0;
    if (object->kind == kObjectKindStruct && object->slots == nullptr && g_DisposeOnFree)
        Object_RunDisposeOnFree(object);
    object->prototype = nullptr;
    object->className = nullptr;
    object->flags = kObjectInitialFlags;
    const bool recycled = Kind_IsRecycled(object->kind);
    object->Release(keepSmallMap);
    // Every other kind's Release has destroyed the object.
    if (recycled)
        RecycleList_Push(object);
}

void GC_ReleaseInBackground(ZkObjectBase* object, bool keepSmallMap, ReleaseCollector* collector)
{
    if (object == nullptr)
        return;
    const int32_t kind = object->kind;
    const bool parked = Kind_IsRecycled(kind) || kind == kObjectKindScriptRef;
    if (parked)
    {
        // As on the main-thread path, a recycled object keeps no class name.
        object->className = nullptr;
        object->flags = kObjectInitialFlags;
        object->generation = 0;
    }
    object->ReleaseMembersInto(collector, keepSmallMap);
    if (parked)
        GC_PushFreed(object);
}

void GC_PushFreed(ZkObjectBase* object)
{
    FreedList& list = g_FreedLists[object->kind];
    object->next = list.head;
    object->prev = nullptr;
    if (list.head == nullptr)
        list.tail = object;
    list.head = object;
}

void GC_SpliceFreedLists()
{
    for (int32_t kind = 0; kind < kObjectKindCount; ++kind)
    {
        FreedList& list = g_FreedLists[kind];
        if (list.head == nullptr)
            continue;
        ZkObjectBase*& head = g_RecycleLists[kind];
        // The freed list is singly linked; give it back links as it joins.
        for (ZkObjectBase* o = list.head; o->next != nullptr; o = o->next)
            o->next->prev = o;
        list.tail->next = head;
        if (head != nullptr)
            head->prev = list.tail;
        list.head->prev = nullptr;
        head = list.head;
        list.head = nullptr;
        list.tail = nullptr;
    }
}

ZkObjectBase* GC_RecycleListHead(int32_t objectKind)
{
    return Kind_IsValid(objectKind) ? g_RecycleLists[objectKind] : nullptr;
}

void GC_FreeRecycleLists()
{
    for (int32_t kind = 0; kind < kObjectKindCount; ++kind)
    {
        while (ZkObjectBase* object = RecycleList_Pop(kind))
            delete object;
    }
}

int64_t GC_DrainRecycleLists(int64_t spareMicroseconds)
{
    constexpr int32_t kClockEvery = 8;
    const int64_t deadline = Timing_Time() + spareMicroseconds;
    for (int32_t kind = 0; kind < kObjectKindCount; ++kind)
    {
        int32_t deleted = 0;
        while (g_RecycleLists[kind] != nullptr)
        {
            // The first object of a kind goes at once, the rest while time lasts.
            if (deleted > 0 && deleted % kClockEvery == 0 && Timing_Time() >= deadline)
                return 0;
            delete RecycleList_Pop(kind);
            ++deleted;
        }
    }
    return std::max<int64_t>(0, deadline - Timing_Time());
}

// ---- Hooks ---------------------------------------------------------------------------------

void ZkObjectBase_SetGameRunningQuery(bool (*query)())
{
    g_GameRunningQuery = query;
}

bool ZkObjectBase_IsGameRunning()
{
    return g_GameRunningQuery != nullptr && g_GameRunningQuery();
}
