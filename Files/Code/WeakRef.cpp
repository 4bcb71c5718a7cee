/*
 * Links a weak reference and its target both ways: the reference holds the target pointer, and the
 * target lists the reference so that its death can null that pointer. SetTarget writes only the
 * pointer; listing takes a separate AddWeakRef call on the target. Scripts read the link through
 * "ref", which gives undefined while the pointer is null.
 */
#include "Files/Code/WeakRef.h"

#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Platform/MemoryManager.h"

CWeakRef::CWeakRef() : ZkObjectBase(0, kRValueUnset), target(nullptr)
{
    // The base constructor sets the struct kind; WeakRef_GetRef tests for this one before its
    // downcast.
    kind = kObjectKindWeakRef;
    ZkObjectBase_Register(this);
    CWeakRef_InitClass(this);
}

CWeakRef::~CWeakRef()
{
    // Never leave the target listing freed memory.
    if (target != nullptr)
        target->RemoveWeakRef(this);
    target = nullptr;
}

void CWeakRef::Release(bool keepSmallMap)
{
    ClearWeakRefs();
    ReleaseMembers(keepSmallMap, nullptr);
    delete this;
}

void CWeakRef::ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap)
{
    ReleaseMembers(keepSmallMap, collector);
    delete this;
}

void CWeakRef::ClearWeakRefs()
{
    if (target != nullptr)
        target->RemoveWeakRef(this);
    target = nullptr;
    // The base call handles the other direction: weak references that point at this object.
    ZkObjectBase::ClearWeakRefs();
}

void CWeakRef::SetTarget(ZkObjectBase* newTarget)
{
    if (target != nullptr && target != newTarget)
        target->RemoveWeakRef(this);
    target = newTarget;
}

void ZkObjectBase::AddWeakRef(CWeakRef* weakRef)
{
    // One entry more per addition.
    void* block = ZK_REALLOC(weakRefs, sizeof(CWeakRef*) * size_t(weakRefCount + 1));
    // The old array and count still stand here; the new entry is not listed.
    if (block == nullptr)
        return;
    weakRefs = static_cast<CWeakRef**>(block);
    weakRefs[weakRefCount++] = weakRef;
}

void ZkObjectBase::RemoveWeakRef(CWeakRef* weakRef)
{
    for (int32_t i = 0; i < weakRefCount; ++i)
    {
        if (weakRefs[i] == weakRef)
        {
            // The last entry fills the gap, so order is not kept: removing A from [A, B, C] leaves
            // [C, B].
            weakRefs[i] = weakRefs[weakRefCount - 1];
            --weakRefCount;
            return;
        }
    }
}

void CWeakRef_InitClass(ZkObjectBase* object)
{
    const ObjectModelServices* services = ObjectMembers_ModelServices();
    if (services->initPlainStruct != nullptr)
        services->initPlainStruct(object);
    object->className = "WeakRef";
    object->SetMemberProperty("ref", false, &WeakRef_GetRef, nullptr, 0);
}

void WeakRef_GetRef(ZkObjectBase* self, RValue* out, int64_t index)
{
    if (index != kWholeValueIndex)
    {
        RaiseRuntimeError("trying to index a property which is not an array");
        return;
    }
    // The old value gives up its reference before being overwritten.
    if (RValue_IsRefKind(RValue_Kind(out)))
        RValue_DropRef(out);
    ZkObjectBase* target =
        self != nullptr && self->kind == kObjectKindWeakRef ? static_cast<CWeakRef*>(self)->target : nullptr;
    if (target == nullptr)
    {
        *out = RValue_MakeUndefined();
        return;
    }
    *out = RValue_MakeKind(kRValueObject);
    out->ptr = target;
}
