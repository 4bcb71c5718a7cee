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

// One list of objects, oldest first, walked from its end (newest first).
struct Source
{
    const std::vector<CPhysicsObject*>* objects;
    size_t left; // entries not yet walked
};

// The member lists of every slot whose bits differ from the last refresh's;
// records the bits now.
void ChangedSlots(CPhysicsWorld* world, std::vector<Source>* out)
{
    PhysicsFilterIndex& index = world->filterIndex;
    for (int32_t slot = 0; slot < kPhysicsCategorySlots; ++slot)
    {
        const CollisionCategorySlot& row = world->categories[slot];
        if (row.categoryBits == index.refreshedCategory[slot] && row.maskBits == index.refreshedMask[slot])
            continue;
        index.refreshedCategory[slot] = row.categoryBits;
        index.refreshedMask[slot] = row.maskBits;
        out->push_back({&index.members[slot], index.members[slot].size()});
    }
}

// The newest object not yet walked of all sources (null when none is left),
// skipping the nulls of removed objects.
CPhysicsObject* TakeNewest(std::vector<Source>* sources)
{
    Source* newest = nullptr;
    for (Source& source : *sources)
    {
        while (source.left > 0 && (*source.objects)[source.left - 1] == nullptr)
            --source.left;
        if (source.left == 0)
            continue;
        const CPhysicsObject* candidate = (*source.objects)[source.left - 1];
        if (newest == nullptr || candidate->filterSerial > (*newest->objects)[newest->left - 1]->filterSerial)
            newest = &source;
    }
    if (newest == nullptr)
        return nullptr;
    return (*newest->objects)[--newest->left];
}

// Drops the nulls of removed objects and renumbers the places.
void Compact(std::vector<CPhysicsObject*>* members)
{
    members->erase(std::remove(members->begin(), members->end(), nullptr), members->end());
    for (size_t i = 0; i < members->size(); ++i)
        (*members)[i]->filterMember = static_cast<int32_t>(i);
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
    const int32_t slot = object->categorySlot;
    index.members[slot][static_cast<size_t>(object->filterMember)] = nullptr;
    object->filterMember = -1;
    if (++index.holes[slot] * 2 > static_cast<int32_t>(index.members[slot].size()))
    {
        Compact(&index.members[slot]);
        index.holes[slot] = 0;
    }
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
    // The flagged objects, oldest first like the member lists.
    std::vector<CPhysicsObject*> flagged;
    flagged.swap(index.flagged);
    std::sort(flagged.begin(), flagged.end(),
              [](const CPhysicsObject* a, const CPhysicsObject* b) { return a->filterSerial < b->filterSerial; });
    for (CPhysicsObject* object : flagged)
        object->filterFlagged = false;
    std::vector<Source> sources{{&flagged, flagged.size()}};
    ChangedSlots(world, &sources);
    // The body list's order, newest body first; an object in two sources
    // comes out of both one after the other.
    const CPhysicsObject* last = nullptr;
    for (CPhysicsObject* object = TakeNewest(&sources); object != nullptr; object = TakeNewest(&sources))
    {
        if (object != last)
            RefreshObject(world, object);
        last = object;
    }
}
