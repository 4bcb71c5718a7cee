// The filter refresh of a binding, over the objects whose fixtures may hold
// other bits than their slot's.
#include "Files/Physics/PhysicsFilterIndex.h"

#include "Files/Code/Instance.h"
#include "Files/Physics/Physics.h"

#include <algorithm>

namespace
{

bool HasSlot(const CPhysicsObject* object)
{
    return object->categorySlot >= 0 && object->categorySlot < kPhysicsCategorySlots;
}

// Takes the objects of every slot whose bits differ from the last refresh's,
// and records the bits now.
void TakeChangedSlots(CPhysicsWorld* world, std::vector<CPhysicsObject*>* out)
{
    PhysicsFilterIndex& index = world->filterIndex;
    for (int32_t slot = 0; slot < kPhysicsCategorySlots; ++slot)
    {
        const CollisionCategorySlot& row = world->categories[slot];
        if (row.categoryBits == index.refreshedCategory[slot] && row.maskBits == index.refreshedMask[slot])
            continue;
        index.refreshedCategory[slot] = row.categoryBits;
        index.refreshedMask[slot] = row.maskBits;
        out->insert(out->end(), index.members[slot].begin(), index.members[slot].end());
    }
}

// The object's fixtures in its body's fixture order.
void RefreshObject(CPhysicsWorld* world, const CPhysicsObject* object)
{
    const CInstance* instance = PhysicsKit_BodyInstance(object->body);
    if (instance == nullptr || instance->physicsObject != object)
        return;
    const CollisionCategorySlot& slot = world->categories[object->categorySlot];
    for (b2Fixture* fixture = object->body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        ++world->filterIndex.fixturesCompared;
        // A record already holding the bits makes the same decisions;
        // re-filtering it would only queue its proxies again.
        PhysicsFixtureRecord* record = PhysicsKit_FixtureRecord(fixture);
        if (record != nullptr && (record->categoryBits != slot.categoryBits || record->maskBits != slot.maskBits))
            PhysicsKit_SetFilter(record, slot.categoryBits, slot.maskBits, record->groupIndex);
    }
}

} // namespace

void PhysicsFilter_Add(CPhysicsWorld* world, CPhysicsObject* object)
{
    PhysicsFilterIndex& index = world->filterIndex;
    object->filterSerial = index.nextSerial++;
    if (!HasSlot(object))
        return;
    std::vector<CPhysicsObject*>& members = index.members[object->categorySlot];
    object->filterMember = static_cast<int32_t>(members.size());
    members.push_back(object);
}

void PhysicsFilter_Remove(CPhysicsWorld* world, CPhysicsObject* object)
{
    PhysicsFilterIndex& index = world->filterIndex;
    if (object->filterFlagged)
    {
        index.flagged.erase(std::find(index.flagged.begin(), index.flagged.end(), object));
        object->filterFlagged = false;
    }
    if (!HasSlot(object) || object->filterMember < 0)
        return;
    std::vector<CPhysicsObject*>& members = index.members[object->categorySlot];
    CPhysicsObject* last = members.back();
    members[static_cast<size_t>(object->filterMember)] = last;
    last->filterMember = object->filterMember;
    members.pop_back();
    object->filterMember = -1;
}

void PhysicsFilter_Flag(CPhysicsWorld* world, CPhysicsObject* object)
{
    if (object->filterFlagged || !HasSlot(object))
        return;
    object->filterFlagged = true;
    world->filterIndex.flagged.push_back(object);
}

void PhysicsFilter_Refresh(CPhysicsWorld* world)
{
    PhysicsFilterIndex& index = world->filterIndex;
    std::vector<CPhysicsObject*> touched;
    touched.swap(index.flagged);
    for (CPhysicsObject* object : touched)
        object->filterFlagged = false;
    TakeChangedSlots(world, &touched);
    // The body list's order: the newest body first.
    std::sort(touched.begin(), touched.end(),
              [](const CPhysicsObject* a, const CPhysicsObject* b) { return a->filterSerial > b->filterSerial; });
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const CPhysicsObject* object : touched)
        RefreshObject(world, object);
}
