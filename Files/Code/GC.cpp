#include "Files/Code/GC.h"

#include "Files/Code/ObjectMembers.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/WeakRef.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

GCState g_GCState = {
    1, // enabled
    uint32_t(kGCFirstEpoch),
    1,                    // forceNextMark
    kGCNoGenerationLimit, // generationLimit
    0,                    // markedCount
    0,                    // marking
    0,                    // collectedGeneration
};

GCGrayList g_GCGrayList = {nullptr, 0, 0, 0};
ZkObjectBase* g_pGlobalObject = nullptr;
GCObjectContainer* g_pRootContainer = nullptr;

namespace
{

GCGeneration g_Generations[kGCGenerationCount];
bool g_GenerationsSetUp = false;

struct RootStack
{
    ZkObjectBase** objects;
    int32_t count;
    int32_t capacity;
};
RootStack g_RootStack = {nullptr, 0, 0};

ReleaseCollector g_ReleaseCollector = {};

GCExtraRootsCallback g_ExtraRootsCallbacks[kGCMaxCallbacks] = {};
using GlobalRootsReleaseCallback = void (*)();
GlobalRootsReleaseCallback g_ReleaseGlobalRootsCallbacks[kGCMaxCallbacks] = {};
bool (*g_RoomCurrentQuery)() = nullptr;
void (*g_InstanceRootRemovedHook)(ZkObjectBase* instance) = nullptr;

bool Gray_Append(ZkObjectBase* object, bool isValue, bool force)
{
    if (!GC_GrowArray(g_GCGrayList.entries, g_GCGrayList.capacity, g_GCGrayList.count))
        return false;
    g_GCGrayList.entries[g_GCGrayList.count++] = {object, uint8_t(isValue ? 1 : 0), uint8_t(force ? 1 : 0)};
    return true;
}

bool Object_MarkedThisEpoch(const ZkObjectBase* object)
{
    return object->markEpoch >= g_GCState.epoch;
}

// The object may be queued: not queued already, not marked this epoch, and
// within the generation limit unless forced.
bool Object_Queueable(const ZkObjectBase* object, bool force)
{
    if ((object->flags & kObjectFlagGrayQueued) != 0 || Object_MarkedThisEpoch(object))
        return false;
    return force || object->generation <= g_GCState.generationLimit;
}

ZkObjectBase* Value_Object(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == kRValueObject || kind == kRValueAccessor || kind == kRValueArray)
        return static_cast<ZkObjectBase*>(value->ptr);
    return nullptr;
}

void Bitmap_Set(uint32_t* bitmap, int32_t bitCount, int32_t index)
{
    if (bitmap != nullptr && index >= 0 && index < bitCount)
        bitmap[index >> 5] |= 1u << (index & 31);
}

bool Index_InCollectedRange(int32_t index)
{
    return index >= ObjectSlotTable_CollectedLow() && index < ObjectSlotTable_CollectedHigh();
}

// The child is young, unmarked and inside the collection under way.
bool Child_NeedsQueueing(const ZkObjectBase* child)
{
    return Index_InCollectedRange(child->slotIndex) && !Object_MarkedThisEpoch(child) &&
           child->generation <= g_GCState.collectedGeneration;
}

// The object is registered and its entry of the slot table is its own.
[[maybe_unused]] bool Object_HoldsItsSlot(const ZkObjectBase* object)
{
    return object->slotIndex >= 0 && ObjectSlotTable_Get(object->slotIndex) == object;
}

[[maybe_unused]] bool Generation_IsValid(int32_t generation)
{
    return generation >= 0 && generation <= kGCOldestGeneration;
}

template <typename F> bool Callback_Add(F* table, F callback)
{
    for (int32_t i = 0; i < kGCMaxCallbacks; ++i)
    {
        if (table[i] == callback)
            return true;
    }
    for (int32_t i = 0; i < kGCMaxCallbacks; ++i)
    {
        if (table[i] == nullptr)
        {
            table[i] = callback;
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Generations -------------------------------------------------------------------------

GCGeneration* GC_Generation(int32_t number)
{
    if (!g_GenerationsSetUp)
    {
        g_GenerationsSetUp = true;
        for (int32_t i = 0; i < kGCGenerationCount; ++i)
        {
            GCGeneration_Init(&g_Generations[i]);
            g_Generations[i].number = i;
        }
    }
    if (number < 0 || number >= kGCGenerationCount)
        return nullptr;
    return &g_Generations[number];
}

void GCGeneration_Init(GCGeneration* generation)
{
    std::memset(static_cast<void*>(generation), 0, sizeof(GCGeneration));
    generation->rootSet = ObjectSet::Create(kHashMapGenerationRootCapacity);
    generation->lowIndex = kGCNoLowIndex;
    generation->highIndex = kGCNoHighIndex;
    generation->lastFrame = -1;
    generation->garbageRatio = kGCInitialGarbageRatio;
}

void GCGeneration_Destroy(GCGeneration* generation)
{
    ObjectSet::Destroy(generation->rootSet);
    generation->rootSet = nullptr;
    GCGeneration_ClearNames(generation);
    ZK_FREE(generation->nameCounts.entries);
    generation->nameCounts = {};
    ZK_FREE(generation->extraRoots.data);
    generation->extraRoots = {};
}

void GCGeneration_Reset(GCGeneration* generation)
{
    if (generation->rootSet != nullptr)
        generation->rootSet->Clear();
    generation->extraRoots.count = 0;
    generation->lowIndex = kGCNoLowIndex;
    generation->highIndex = kGCNoHighIndex;
    generation->lastFrame = -1;
    generation->markedAtEvent = 0;
    generation->collectedAtFirst = 0;
    generation->objectsTouched = 0;
    generation->objectsCollected = 0;
    generation->previousMaxAge = 0;
    generation->maxAge = 0;
    generation->nextGeneration = 0;
    generation->traversalTime = 0;
    generation->garbageRatio = kGCInitialGarbageRatio;
}

void GCGeneration_AddRoot(GCGeneration* generation, ZkObjectBase* object)
{
    if (generation != nullptr && generation->rootSet != nullptr && object != nullptr)
        generation->rootSet->Insert(object, object);
}

void GCGeneration_RemoveRoot(GCGeneration* generation, ZkObjectBase* object)
{
    if (generation != nullptr && generation->rootSet != nullptr)
        generation->rootSet->Remove(object);
}

bool GCGeneration_FindRoot(GCGeneration* generation, ZkObjectBase* object)
{
    return generation != nullptr && generation->rootSet != nullptr && generation->rootSet->Find(object) != nullptr;
}

void GCGeneration_AddExtraRoot(GCGeneration* generation, ZkObjectBase* object, bool force)
{
    if (object == nullptr || (!force && object->generation != generation->number))
        return;
    GCExtraRoots& roots = generation->extraRoots;
    if (GC_GrowArray(roots.data, roots.capacity, roots.count))
        roots.data[roots.count++] = object;
}

void GCGeneration_ClearExtraRoots(GCGeneration* generation)
{
    generation->extraRoots.count = 0;
}

void GCGeneration_ExtendRange(GCGeneration* generation, int32_t index)
{
    if (generation == nullptr)
        return;
    generation->lowIndex = std::min(generation->lowIndex, index);
    generation->highIndex = std::max(generation->highIndex, index);
}

void GCGeneration_CountName(GCGeneration* generation, const char* text)
{
    GCNameCounts& names = generation->nameCounts;
    for (int32_t i = 0; i < names.count; ++i)
    {
        const char* existing = names.entries[i].text;
        const bool equal =
            (existing == nullptr || text == nullptr) ? existing == text : std::strcmp(existing, text) == 0;
        if (equal)
        {
            ++names.entries[i].count;
            return;
        }
    }
    if (!GC_GrowArray(names.entries, names.capacity, names.count))
        return;
    char* copy = nullptr;
    if (text != nullptr)
    {
        const size_t length = std::strlen(text) + 1;
        copy = static_cast<char*>(ZK_ALLOC(length));
        if (copy == nullptr)
            return;
        std::memcpy(copy, text, length);
    }
    names.entries[names.count++] = {copy, 1};
}

void GCGeneration_ClearNames(GCGeneration* generation)
{
    GCNameCounts& names = generation->nameCounts;
    for (int32_t i = 0; i < names.count; ++i)
        ZK_FREE(names.entries[i].text);
    names.count = 0;
}

// ---- Root stack --------------------------------------------------------------------------

void GCRoot_Push(ZkObjectBase* object)
{
    if (!GC_IsEnabled())
        return;
    if (GC_GrowArray(g_RootStack.objects, g_RootStack.capacity, g_RootStack.count))
        g_RootStack.objects[g_RootStack.count++] = object;
}

void GCRoot_Pop(int32_t n)
{
    g_RootStack.count = std::max(0, g_RootStack.count - n);
}

ZkObjectBase* GCRoot_Top()
{
    return g_RootStack.count > 0 ? g_RootStack.objects[g_RootStack.count - 1] : nullptr;
}

int32_t GCRoot_Count()
{
    return g_RootStack.count;
}

ZkObjectBase* GCRoot_At(int32_t index)
{
    return index >= 0 && index < g_RootStack.count ? g_RootStack.objects[index] : nullptr;
}

// ---- Marking -----------------------------------------------------------------------------

void GC_MarkObject(ZkObjectBase* object, bool force)
{
    if (object == nullptr || !Object_Queueable(object, force))
        return;
    object->flags |= kObjectFlagGrayQueued;
    if (!Gray_Append(object, false, force))
        object->flags &= ~kObjectFlagGrayQueued;
}

void GC_MarkRValue(const RValue* value)
{
    const uint32_t kind = RValue_Kind(value);
    if (kind == kRValueObject || kind == kRValueAccessor)
    {
        ZkObjectBase* object = static_cast<ZkObjectBase*>(value->ptr);
        if (object == nullptr || !Object_Queueable(object, false))
            return;
        object->flags |= kObjectFlagGrayQueued;
        if (!Gray_Append(object, false, false))
            object->flags &= ~kObjectFlagGrayQueued;
    }
    else if (kind == kRValueArray && value->ptr != nullptr)
    {
        GC_MarkObject(static_cast<ZkObjectBase*>(value->ptr), false);
    }
}

void GC_MarkValue(const RValue* value)
{
    GC_MarkObject(Value_Object(value), false);
}

void GC_MarkValueObject(const RValue* value, uint32_t* bitmap, int32_t bitCount)
{
    const uint32_t kind = RValue_Kind(value);
    if ((kind == kRValueObject || kind == kRValueAccessor) && value->ptr != nullptr)
        static_cast<ZkObjectBase*>(value->ptr)->MarkThis(bitmap, bitCount);
}

void GC_CollectValueObject(const RValue* value, GCObjectList* list)
{
    const uint32_t kind = RValue_Kind(value);
    if ((kind != kRValueObject && kind != kRValueAccessor) || value->ptr == nullptr)
        return;
    if (GC_GrowArray(list->objects, list->capacity, list->count))
        list->objects[list->count++] = static_cast<ZkObjectBase*>(value->ptr);
}

void GCObjectList_Free(GCObjectList* list)
{
    ZK_FREE(list->objects);
    *list = {};
}

bool ZkObjectBase::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (g_GCState.forceNextMark == 0 && generation > g_GCState.generationLimit)
        return false;
    g_GCState.forceNextMark = 0;
    if (Object_MarkedThisEpoch(this))
        return false;
    markEpoch = g_GCState.epoch;
    if (kind == kObjectKindScriptRef)
    {
        CScriptRef* function = static_cast<CScriptRef*>(this);
        GC_MarkRValue(&function->scopeValue);
        GC_MarkRValue(&function->boundSelf);
        GC_MarkObject(function->constructPrototype, false);
    }
    // A reachable object's dispose may run again later.
    flags &= ~kObjectFlagDisposed;
    ++g_GCState.markedCount;
    Bitmap_Set(bitmap, bitCount, slotIndex);
    GC_MarkObject(prototype, false);
    if (members != nullptr)
    {
        for (const auto& entry : *members)
            GC_MarkRValue(entry.value);
    }
    if (slots != nullptr)
    {
        for (int32_t i = 0; i < slotCount; ++i)
            GC_MarkRValue(&slots[i]);
    }
    for (int32_t i = 0; i < weakRefCount; ++i)
        GC_MarkObject(weakRefs[i], false);
    return true;
}

bool ZkObjectBase::MarkThis(uint32_t* bitmap, int32_t bitCount)
{
    if (Object_MarkedThisEpoch(this))
        return false;
    markEpoch = g_GCState.epoch;
    Bitmap_Set(bitmap, bitCount, slotIndex);
    return true;
}

bool ZkObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitCount)
{
    if (prototype != nullptr)
        prototype->MarkThis(bitmap, bitCount);
    if (members != nullptr)
    {
        for (const auto& entry : *members)
            GC_MarkValueObject(entry.value, bitmap, bitCount);
    }
    if (slots != nullptr)
    {
        for (int32_t i = 0; i < slotCount; ++i)
            GC_MarkValueObject(&slots[i], bitmap, bitCount);
    }
    return true;
}

// ---- Write barrier ---------------------------------------------------------------------

void GC_WriteBarrier(ZkObjectBase* parent, ZkObjectBase* child)
{
    if (GC_IsEnabled() && parent != nullptr && child != nullptr)
        GC_RecordReference(parent, child);
}

// The write-barrier rule. A collection of generations 0..k traverses only
// objects of those generations: what an older object references is found
// through the root sets instead, and what an object already scanned in the
// current mark phase references is never looked at again. So every store of
// an object reference into another collected object is announced here, with
// the owner as parent and the stored object as child, and this keeps two
// promises:
// - an owner older than its child makes the child a root of the child's
//   generation, and the owner a root of every generation between the two
//   (a collection up to one of those starts from the owner by force);
// - during a mark phase no scanned object hides an unscanned one: a child
//   of the collection that is not marked yet is queued when the owner is
//   marked already or lies outside the collected range.
// What is rooted or queued here is marked by a later collection step, so it
// must not be freed memory then. Hence, when a reference is recorded:
// - the child is a live collected object: it holds its own entry of the
//   object-slot table (a freed object gave its entry back);
// - an owner older than its child is one too (it may become a root);
// - both generations lie within 0..4 (outside, there is no root set and the
//   root would be lost).
// An owner that is not older roots nothing and is never queued: it may be a
// struct the collector is freeing (generation 0 by then) whose dispose
// method stores into it.
void GC_RecordReference(ZkObjectBase* parent, ZkObjectBase* child)
{
    ZK_ASSERT(Generation_IsValid(parent->generation) && Generation_IsValid(child->generation));
    ZK_ASSERT(Object_HoldsItsSlot(child));
    ZK_ASSERT(parent->generation <= child->generation || Object_HoldsItsSlot(parent));
    bool queued = false;
    if (GC_IsMarking() && Child_NeedsQueueing(child) &&
        (Object_MarkedThisEpoch(parent) || !Index_InCollectedRange(parent->slotIndex)))
    {
        // An already-scanned parent must not hide its new child.
        GC_MarkObject(child, false);
        queued = true;
    }
    if (parent->generation <= child->generation)
        return;
    GCGeneration_AddRoot(GC_Generation(child->generation), child);
    if (GC_IsMarking() && !queued && Child_NeedsQueueing(child))
        GC_MarkObject(child, false);
    for (int32_t g = child->generation + 1; g < parent->generation; ++g)
        GCGeneration_AddRoot(GC_Generation(g), parent);
}

// ---- Release collector ------------------------------------------------------------------

void ReleaseCollector_AddValue(ReleaseCollector* collector, RValue* value, bool recycleCell)
{
    if (collector->valueCount >= collector->valueCapacity)
    {
        const int32_t capacity = collector->valueCapacity <= 0 ? 1 : collector->valueCapacity * 2;
        void* values = MemoryManager_Realloc(collector->values, sizeof(RValue*) * size_t(capacity), __FILE__, __LINE__);
        if (values == nullptr)
            return;
        collector->values = static_cast<RValue**>(values);
        void* marks = MemoryManager_Realloc(collector->marks, size_t(capacity), __FILE__, __LINE__);
        if (marks == nullptr)
            return;
        collector->marks = static_cast<uint8_t*>(marks);
        collector->valueCapacity = capacity;
    }
    collector->values[collector->valueCount] = value;
    collector->marks[collector->valueCount] = recycleCell ? 1 : 0;
    ++collector->valueCount;
}

void ReleaseCollector_AddArray(ReleaseCollector* collector, ZkObjectBase* array)
{
    if (GC_GrowArray(collector->arrays, collector->arrayCapacity, collector->arrayCount))
        collector->arrays[collector->arrayCount++] = array;
}

void ReleaseCollector_Free(ReleaseCollector* collector)
{
    ZK_FREE(collector->values);
    ZK_FREE(collector->marks);
    ZK_FREE(collector->arrays);
    *collector = {};
}

ReleaseCollector* GC_GetReleaseCollector()
{
    return &g_ReleaseCollector;
}

// ---- Root container ---------------------------------------------------------------------

GCObjectContainer::GCObjectContainer()
    : ZkObjectBase(ZkObjectBase_NewObjectSlotCount(), kRValueUnset),
      rootSet(ObjectSet::Create(kHashMapPermanentRootCapacity))
{
    kind = kObjectKindContainer;
    ZkObjectBase_Register(this);
}

GCObjectContainer::~GCObjectContainer()
{
    ObjectSet::Destroy(rootSet);
    rootSet = nullptr;
    ZkObjectBase_Unregister(this);
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    if (rootSet != nullptr)
    {
        for (const auto& entry : *rootSet)
            GC_MarkObject(entry.value, false);
    }
    return true;
}

void GCObjectContainer::Release(bool keepSmallMap)
{
    ClearWeakRefs();
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void GCObjectContainer::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

void GCObjectContainer::Insert(ZkObjectBase* object)
{
    if (rootSet == nullptr || object == nullptr)
        return;
    rootSet->Insert(object, object);
    GC_WriteBarrier(this, object);
}

void GCObjectContainer::Remove(ZkObjectBase* object)
{
    if (rootSet == nullptr || !rootSet->Remove(object))
        return;
    rootSet->ShrinkPermanentRootSet();
}

bool GCObjectContainer::Contains(ZkObjectBase* object) const
{
    return rootSet != nullptr && rootSet->Find(object) != nullptr;
}

// A root lives in the run's root container. Without one nothing would keep
// the object: the next collection would free it while its owner still holds
// it, so rooting outside a run is a fault of the caller.
void GC_AddRoot(ZkObjectBase* object)
{
    ZK_ASSERT(g_pRootContainer != nullptr);
    if (g_pRootContainer != nullptr)
        g_pRootContainer->Insert(object);
}

void GC_RemoveRoot(ZkObjectBase* object)
{
    if (object == nullptr)
        return;
    if (object->kind == kObjectKindInstance && g_InstanceRootRemovedHook != nullptr)
        g_InstanceRootRemovedHook(object);
    if (g_pRootContainer != nullptr)
        g_pRootContainer->Remove(object);
}

void GC_InstallGlobalObject(ZkObjectBase* globalObject)
{
    for (int32_t i = 0; i < kGCGenerationCount; ++i)
        GC_Generation(i)->number = i;
    g_pGlobalObject = globalObject;
    g_pRootContainer = new GCObjectContainer();
    if (globalObject == nullptr)
        return;
    globalObject->SetMemberObject("ObjectContainer", g_pRootContainer, 0);
    if (GC_IsEnabled())
    {
        GCGeneration_AddRoot(GC_Generation(kGCOldestGeneration), globalObject);
        GC_ThreadStart();
    }
}

// ---- Hooks ---------------------------------------------------------------------------------

bool GC_AddExtraRootsCallback(GCExtraRootsCallback callback)
{
    return Callback_Add(g_ExtraRootsCallbacks, callback);
}

void GC_RemoveExtraRootsCallback(GCExtraRootsCallback callback)
{
    for (auto& entry : g_ExtraRootsCallbacks)
    {
        if (entry == callback)
            entry = nullptr;
    }
}

void GC_RunExtraRootsCallbacks(GCGeneration* generation)
{
    if (g_RoomCurrentQuery == nullptr || !g_RoomCurrentQuery())
        return;
    for (GCExtraRootsCallback callback : g_ExtraRootsCallbacks)
    {
        if (callback != nullptr)
            callback(generation);
    }
}

void GC_SetRoomCurrentQuery(bool (*query)())
{
    g_RoomCurrentQuery = query;
}

void GC_SetInstanceRootRemovedHook(void (*hook)(ZkObjectBase* instance))
{
    g_InstanceRootRemovedHook = hook;
}

bool GC_AddGlobalRootsReleaseCallback(void (*callback)())
{
    return Callback_Add(g_ReleaseGlobalRootsCallbacks, callback);
}

void GC_RunGlobalRootsReleaseCallbacks()
{
    for (auto callback : g_ReleaseGlobalRootsCallbacks)
    {
        if (callback != nullptr)
            callback();
    }
}
