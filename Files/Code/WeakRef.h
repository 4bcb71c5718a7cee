// CWeakRef: a reference that does not keep its target alive and reads
// undefined once the target has died. A target lists its weak references in
// its weakRefs array; marking the target marks them, so a weak reference whose
// target lives stays alive, while the weak reference never marks its target.
#pragma once

#include "Files/Code/ZkObjectBase.h"

class CWeakRef : public ZkObjectBase
{
  public:
    // Object kind 6, registered; then the "WeakRef" struct set-up with its
    // "ref" property (CWeakRef_InitClass).
    CWeakRef();
    ~CWeakRef() override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;
    void ClearWeakRefs() override;

    // Leaves the old target's list first when there is one.
    void SetTarget(ZkObjectBase* newTarget);
    ZkObjectBase* GetTarget() const { return target; }
    void ClearTarget() { target = nullptr; }

    ZkObjectBase* target;
};

// The "WeakRef" class set-up on an existing object: plain struct, class name,
// member "ref" holding a property with WeakRef_GetRef (owner the object).
void CWeakRef_InitClass(ZkObjectBase* object);
// The "ref" getter; only the whole-value index is valid.
void WeakRef_GetRef(ZkObjectBase* self, RValue* out, int64_t index);

// interface settled
