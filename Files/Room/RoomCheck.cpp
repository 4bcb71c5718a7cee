/*
 * Walks the linked lists of a room's instances and of the objects' nodes, changing nothing, and
 * returns the text of the first broken rule or null. Room_CheckInstanceLists checks the active
 * list, then the deactivated one, then the lists of the objects. In each pass the links are proved
 * to form a finite chain before the contents are read, because the content loops follow the same
 * links with no bound of their own. The active pass also counts the instances that have an object;
 * the object pass gathers the instances it meets, and comparing the two at the end shows a missing
 * one.
 */
#include "Files/Room/RoomCheck.h"

#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr const char* kActiveChainBroken = "the room's active list is not a chain of its count of instances";
constexpr const char* kDeactivatedChainBroken = "the room's deactivated list is not a chain of its count of instances";
constexpr const char* kActiveOutOfDepthOrder = "the room's active list is out of ascending depth order";
constexpr const char* kActiveMarkedDeactivated = "an instance of the active list is marked deactivated";
constexpr const char* kDeactivatedNotMarked = "an instance of the deactivated list is not marked as in it";
constexpr const char* kListedInstanceNotLive = "an instance of a room list is not a live collected object";
constexpr const char* kListedInstanceNotRooted = "an instance of a room list is not a collector root";
constexpr const char* kListedInstanceNotInIdMap = "an instance of a room list has no node in the instance-id map";
constexpr const char* kObjectChainBroken = "an object's instance list is not a chain of its count of nodes";
constexpr const char* kObjectListForeign = "an object's own list holds an instance that is not an active one of it";
constexpr const char* kObjectListTwice = "an instance is held twice by the objects' own lists";
constexpr const char* kObjectListMissing = "an active instance is missing from its object's own list";
constexpr const char* kDescendantListForeign = "an object's list with descendants holds an instance of no descendant";

bool IsLive(const CInstance* instance)
{
    return RoomCheck_IsLiveInstance(instance);
}

bool RoomChain_Holds(const CInstance* first, const CInstance* last, int32_t count)
{
    return RoomCheck_ChainHolds(first, last, count);
}

bool ObjectChain_Holds(const ObjectInstanceList& list)
{
    return RoomCheck_ObjectChainHolds(list);
}

} // namespace

// Reads the instance's own fields, so the pointer must be non-null and readable. The slot is
// tested for a negative value before the table lookup, and a slot that now belongs to another
// object fails the pointer comparison.
bool RoomCheck_IsLiveInstance(const CInstance* instance)
{
    return instance->kind == kObjectKindInstance && instance->slotIndex >= 0 &&
           ObjectSlotTable_Get(instance->slotIndex) == instance;
}

// An empty list passes only as null, null and 0.
bool RoomCheck_ChainHolds(const CInstance* first, const CInstance* last, int32_t count)
{
    const CInstance* previous = nullptr;
    int32_t walked = 0;
    for (const CInstance* at = first; at != nullptr; at = at->roomNext)
    {
        // The count bounds the walk, so damaged links cannot keep it running: with a count of 2, a
        // third linked instance makes walked 3 and the chain fails there.
        if (at->roomPrev != previous || ++walked > count)
            return false;
        previous = at;
    }
    // Catches a chain that ends early: two linked instances under a count of 3 pass the loop but
    // leave walked at 2. A wrong last pointer fails here too.
    return previous == last && walked == count;
}

// Works as RoomCheck_ChainHolds does, but over nodes, with the ends and the count taken from the
// list itself.
bool RoomCheck_ObjectChainHolds(const ObjectInstanceList& list)
{
    const ObjectInstanceNode* previous = nullptr;
    int32_t walked = 0;
    for (const ObjectInstanceNode* node = list.head; node != nullptr; node = node->next)
    {
        if (node->previous != previous || ++walked > list.count)
            return false;
        previous = node;
    }
    return previous == list.tail && walked == list.count;
}

namespace
{

// What every instance of either room list keeps.
const char* CheckListed(CInstance* instance)
{
    if (!IsLive(instance))
        return kListedInstanceNotLive;
    // Without a root container the root rule is skipped, not reported as broken.
    if (g_pRootContainer != nullptr && !g_pRootContainer->Contains(instance))
        return kListedInstanceNotRooted;
    if (!InstanceIdMap_Holds(instance->id, instance))
        return kListedInstanceNotInIdMap;
    return nullptr;
}

// The count in withObject is complete only when the result is null: a broken chain leaves it
// unset, and a later failure leaves it partial.
const char* CheckActiveList(const CRoomRecord* room, int32_t* withObject)
{
    if (!RoomChain_Holds(room->activeFirst, room->activeLast, room->activeCount))
        return kActiveChainBroken;
    *withObject = 0;
    for (CInstance* at = room->activeFirst; at != nullptr; at = at->roomNext)
    {
        // Written so that an instance of NaN depth, which the insertion puts
        // after everything, passes.
        if (at->roomPrev != nullptr && at->linkedDepth < at->roomPrev->linkedDepth)
            return kActiveOutOfDepthOrder;
        // Either flag is enough to fail here, while the deactivated list asks only for its own
        // mark.
        if ((at->instanceFlags & (kInstanceFlagDeactivated | kInstanceFlagInDeactivatedList)) != 0)
            return kActiveMarkedDeactivated;
        if (const char* broken = CheckListed(at))
            return broken;
        // An instance with no object stands in no object's own list, so it stays out of the count:
        // five active instances, one without an object, give 4.
        if (at->objectDef != nullptr)
            ++*withObject;
    }
    return nullptr;
}

const char* CheckDeactivatedList(const CRoomRecord* room)
{
    if (!RoomChain_Holds(room->deactivatedFirst, room->deactivatedLast, room->deactivatedCount))
        return kDeactivatedChainBroken;
    for (CInstance* at = room->deactivatedFirst; at != nullptr; at = at->roomNext)
    {
        // Only the mark of list membership is tested; kInstanceFlagDeactivated plays no part in
        // this pass.
        if ((at->instanceFlags & kInstanceFlagInDeactivatedList) == 0)
            return kDeactivatedNotMarked;
        if (const char* broken = CheckListed(at))
            return broken;
    }
    return nullptr;
}

// Linked into a room list but not the deactivated one: the active one (only
// the head of a list has no predecessor).
bool IsActiveIn(const CRoomRecord* room, const CInstance* instance)
{
    // An instance linked nowhere has no predecessor and is not the active head, so it gives false.
    return (instance->instanceFlags & kInstanceFlagInDeactivatedList) == 0 &&
           (instance->roomPrev != nullptr || room->activeFirst == instance);
}

// The definition is the instance's object or one of its ancestors; the walk
// stops after as many steps as there are objects, in case of a loop.
bool IsOfDescendant(const CInstance* instance, const CObjectDefinition* definition)
{
    // An instance without an object descends from nothing: the loop is not entered and the answer
    // is false.
    const CObjectDefinition* at = instance->objectDef;
    for (int32_t steps = 0; at != nullptr && steps <= Object_Count(); ++steps, at = at->parent)
    {
        if (at == definition)
            return true;
    }
    return false;
}

// Appends to held across all objects and does not judge repeats; the caller looks for those once
// the lists are complete.
const char* CheckObjectLists(const CRoomRecord* room, std::vector<const CInstance*>* held)
{
    for (int32_t index = 0; index < Object_Count(); ++index)
    {
        const CObjectDefinition* definition = Object_Get(index);
        if (definition == nullptr)
            continue;
        // Both chains are proved before either is walked below.
        if (!ObjectChain_Holds(definition->instances) || !ObjectChain_Holds(definition->instancesWithDescendants))
            return kObjectChainBroken;
        for (const ObjectInstanceNode* node = definition->instances.head; node != nullptr; node = node->next)
        {
            const CInstance* instance = node->instance;
            if (!IsLive(instance) || instance->objectDef != definition || !IsActiveIn(room, instance))
                return kObjectListForeign;
            held->push_back(instance);
        }
        for (const ObjectInstanceNode* node = definition->instancesWithDescendants.head; node != nullptr;
             node = node->next)
        {
            // Neither activity nor completeness is asked of this list, so its instances are not
            // gathered into held.
            if (!IsLive(node->instance) || !IsOfDescendant(node->instance, definition))
                return kDescendantListForeign;
        }
    }
    return nullptr;
}

} // namespace

const char* Room_CheckInstanceLists(const CRoomRecord* room)
{
    if (room == nullptr)
        return nullptr;
    int32_t activeWithObject = 0;
    if (const char* broken = CheckActiveList(room, &activeWithObject))
        return broken;
    if (const char* broken = CheckDeactivatedList(room))
        return broken;
    std::vector<const CInstance*> held;
    if (const char* broken = CheckObjectLists(room, &held))
        return broken;
    // Sorting brings equal pointers together, so that A, B, A becomes A, A, B and the neighbour
    // search finds the pair. Repeats must be ruled out before the sizes are compared: A held twice
    // with B missing would otherwise give the expected size of 2.
    std::sort(held.begin(), held.end());
    if (std::adjacent_find(held.begin(), held.end()) != held.end())
        return kObjectListTwice;
    // Every node is an active instance of its object, none twice: the counts
    // agree exactly when no active instance is left out.
    if (int64_t(held.size()) != activeWithObject)
        return kObjectListMissing;
    return nullptr;
}
