#include "Files/Support/DsValue.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"

#include <cmath>

namespace
{
// Kind bits that an array shares with its "need the collector" test: the
// object kind (6) differs from the array kind (2) only in bit 2.
constexpr uint32_t kNeedsProxyMask = 0x00FFFFFBu;

double s_Precision = kDsPrecisionDefault;

const DsNestedTables* s_pNestedTables = nullptr;
const DsLockHooks* s_pLockHooks = nullptr;

// Destruction stamps. Only touched under the tables lock.
int32_t s_DestructionCounter = 1;
int32_t s_MapThreshold = 1;
int32_t s_ListThreshold = 1;
int32_t s_PassDepth = 0;
int32_t s_PassStart = 0;

void MarkVisitor(const RValue* value, void* /*context*/)
{
    GC_MarkRValue(value);
}

struct MarkObjectContext
{
    uint32_t* bitmap;
    int32_t bitCount;
};

void MarkObjectVisitor(const RValue* value, void* context)
{
    MarkObjectContext* markContext = static_cast<MarkObjectContext*>(context);
    GC_MarkValueObject(value, markContext->bitmap, markContext->bitCount);
}

// Destroys the map in *slot when it exists and is not being destroyed in
// this pass. The slot is nulled only after the map is gone.
// True when it emptied the slot.
bool DestroyNestedMap(CDS_Map** slot)
{
    if (slot == nullptr || *slot == nullptr || DsDestruction_Begun(*(*slot)->DestructionStamp()))
        return false;
    CDS_Map* map = *slot;
    DsDestruction_Begin(map->DestructionStamp(), kDsStructureMap);
    delete map;
    *slot = nullptr;
    return true;
}

bool DestroyNestedList(CDS_List** slot)
{
    if (slot == nullptr || *slot == nullptr || DsDestruction_Begun(*(*slot)->DestructionStamp()))
        return false;
    CDS_List* list = *slot;
    DsDestruction_Begin(list->DestructionStamp(), kDsStructureList);
    delete list;
    *slot = nullptr;
    return true;
}
} // namespace

double Ds_GetPrecision()
{
    return s_Precision;
}

void Ds_SetPrecision(double precision)
{
    s_Precision = std::fabs(precision);
}

bool DsValue_NeedsProxy(const RValue* value)
{
    if (value == nullptr)
        return false;
    return (value->kind & kNeedsProxyMask) == kRValueArray ||
           static_cast<int32_t>(value->kind & kRValueKindMask) == static_cast<int32_t>(kRValueAccessor);
}

void DsValue_Copy(RValue* destination, const RValue* source)
{
    const uint32_t kind = RValue_Kind(source);
    if (RValue_IsRefKind(kind))
    {
        RValue_CopyRef(destination, source, kind);
        return;
    }
    destination->v64 = source->v64;
    // Only one value may own a pointee: a stored copy never does.
    if (kind == kRValuePtr)
        destination->flags &= ~kRValueFlagOwnedPointee;
}

void DsValue_Release(RValue* slot)
{
    if (RValue_IsRefKind(RValue_Kind(slot)))
        RValue_DropRef(slot);
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = kRValueUndefined;
}

void DsValue_Assign(RValue* slot, const RValue* source)
{
    if (slot == source)
        return;
    // Read the source before the slot's old content is dropped: the source
    // may be reached through it.
    RValue local = *source;
    if (RValue_IsRefKind(RValue_Kind(slot)))
        RValue_DropRef(slot);
    slot->flags = local.flags;
    slot->kind = local.kind;
    DsValue_Copy(slot, &local);
}

int DsValue_Compare(const RValue* a, const RValue* b, double epsilon)
{
    return RValue_Compare(a, b, false, epsilon);
}

// ---- Proxy ----------------------------------------------------------------------

DS_GCProxy::DS_GCProxy(int32_t structureKind_, const void* owner_, DsStructureVisit visit_)
    : ZkObjectBase(0, kRValueUnset), structureKind(structureKind_), owner(owner_), visit(visit_)
{
    kind = kDsProxyObjectKind;
    ZkObjectBase_Register(this);
    GC_AddRoot(this);
}

DS_GCProxy::~DS_GCProxy() = default;

bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZkObjectBase::Mark(bitmap, bitCount))
        return false;
    if (structureKind != kDsStructureDetached && owner != nullptr && visit != nullptr)
        visit(owner, MarkVisitor, nullptr);
    return true;
}

void DS_GCProxy::Release(bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void DS_GCProxy::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

DS_GCProxy* DsProxy_Need(DS_GCProxy** proxy, int32_t structureKind, const void* owner, DsStructureVisit visit,
                         const RValue* a, const RValue* b)
{
    if (*proxy == nullptr && (DsValue_NeedsProxy(a) || DsValue_NeedsProxy(b)))
        *proxy = new DS_GCProxy(structureKind, owner, visit);
    return *proxy;
}

void DsProxy_Detach(DS_GCProxy** proxy)
{
    DS_GCProxy* detached = *proxy;
    if (detached == nullptr)
        return;
    *proxy = nullptr;
    detached->structureKind = kDsStructureDetached;
    detached->owner = nullptr;
    GC_RemoveRoot(detached);
    // With the collector off nothing else would ever free it.
    if (!GC_IsEnabled())
        delete detached;
}

void DsProxy_MarkValues(const void* owner, DsStructureVisit visit)
{
    if (owner != nullptr && visit != nullptr)
        visit(owner, MarkVisitor, nullptr);
}

void DsProxy_MarkValueObjects(const void* owner, DsStructureVisit visit, uint32_t* bitmap, int32_t bitCount)
{
    if (owner == nullptr || visit == nullptr)
        return;
    MarkObjectContext context{bitmap, bitCount};
    visit(owner, MarkObjectVisitor, &context);
}

// Without a proxy nothing stored needs the barrier's parent (an array or
// object always makes one first), so nothing is pushed: threads that build
// event maps of numbers and strings never touch the main thread's root stack.
DsRootScope::DsRootScope(DS_GCProxy* proxy) : m_pushed(proxy != nullptr && GC_IsEnabled())
{
    if (m_pushed)
        GCRoot_Push(proxy);
}

DsRootScope::~DsRootScope()
{
    if (m_pushed)
        GCRoot_Pop(1);
}

void DsValue_Store(DS_GCProxy** proxy, int32_t structureKind, const void* owner, DsStructureVisit visit,
                   RValue* slot, const RValue* value)
{
    DsRootScope scope(DsProxy_Need(proxy, structureKind, owner, visit, value, nullptr));
    DsValue_Assign(slot, value);
}

// ---- Nested destruction ------------------------------------------------------------

void Ds_SetNestedTables(const DsNestedTables* tables)
{
    s_pNestedTables = tables;
}

const DsNestedTables* Ds_GetNestedTables()
{
    return s_pNestedTables;
}

const DsLockHooks* Ds_LockHooks()
{
    return s_pLockHooks;
}

void Ds_SetLockHooks(const DsLockHooks* hooks)
{
    s_pLockHooks = hooks;
}

DsTablesLock::DsTablesLock()
{
    if (s_pLockHooks != nullptr && s_pLockHooks->lock != nullptr)
        s_pLockHooks->lock();
}

DsTablesLock::~DsTablesLock()
{
    if (s_pLockHooks != nullptr && s_pLockHooks->unlock != nullptr)
        s_pLockHooks->unlock();
}

void DsDestruction_Begin(int32_t* stamp, int32_t structureKind)
{
    ++s_DestructionCounter;
    *stamp = s_DestructionCounter;
    if (structureKind == kDsStructureMap)
        s_MapThreshold = s_DestructionCounter;
    else if (structureKind == kDsStructureList)
        s_ListThreshold = s_DestructionCounter;
}

bool DsDestruction_Begun(int32_t stamp)
{
    return s_PassDepth > 0 && stamp > s_PassStart;
}

void DsDestruction_Enter()
{
    if (s_PassDepth++ == 0)
        s_PassStart = s_DestructionCounter;
}

void DsDestruction_Leave()
{
    if (s_PassDepth > 0)
        --s_PassDepth;
}

void DsValue_ReleaseNested(RValue* entry)
{
    const uint32_t marks = entry->kind & (kDsMarkMap | kDsMarkList);
    if (marks != 0 && s_pNestedTables != nullptr)
    {
        // The marks are not part of the kind the conversion reads.
        RValue plain = *entry;
        plain.kind &= kRValueKindMask;
        // A marked value that does not convert names no structure; the
        // clear must finish (it also runs from destructors).
        int32_t handle = -1;
        try
        {
            handle = RValue_ToInt32(&plain);
        }
        catch (const ZkVLSException&)
        {
            handle = -1;
        }
        if ((marks & kDsMarkMap) != 0)
        {
            if (s_pNestedTables->mapSlot != nullptr && DestroyNestedMap(s_pNestedTables->mapSlot(handle)) &&
                s_pNestedTables->mapEmptied != nullptr)
                s_pNestedTables->mapEmptied(handle);
        }
        else if (s_pNestedTables->listSlot != nullptr && DestroyNestedList(s_pNestedTables->listSlot(handle)) &&
                 s_pNestedTables->listEmptied != nullptr)
        {
            s_pNestedTables->listEmptied(handle);
        }
    }
    DsValue_Release(entry);
}
