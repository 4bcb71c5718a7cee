// The check of every place an instance's state lives; the rules are in the
// header. Each rule is a small walk; the first broken one is reported with
// the instance it was found on.
#include "Files/Run/InstanceCheck.h"

#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomCheck.h"
#include "Files/Run/InstanceCommandsInternal.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

namespace
{

constexpr const char* kListNotAChain = "a room list is not a chain of its count of instances";
constexpr const char* kListedNotLive = "an instance of a room list is not a live collected object";
constexpr const char* kListedNotRooted = "an instance of a room list is not a collector root";
constexpr const char* kListedTwice = "an instance is held by two room lists, or twice by one";
constexpr const char* kResourceHoldsInstance = "a room resource holds an instance";
constexpr const char* kActiveMarkedInDeactivated =
    "an instance of the active list is marked as in the deactivated list";
constexpr const char* kDeactivatedNotMarked = "an instance of the deactivated list is not marked as in it";
constexpr const char* kMoveNotQueued =
    "an instance whose deactivated flag does not answer its room list is not queued for the flush";
constexpr const char* kMoveLeftByFlush =
    "an instance whose deactivated flag does not answer its room list after a flush";
constexpr const char* kDestroyedNotCounted = "an instance marked destroyed is not counted for deletion";
constexpr const char* kDestroyedLeft = "an instance marked destroyed is left in a room list after the deletion";
constexpr const char* kRestingPending = "an instance of a room at rest has a change waiting for a flush";
constexpr const char* kObjectChainBroken = "an object's instance list is not a chain of its count of nodes";
constexpr const char* kObjectListForeign =
    "an object's own list holds an instance that is not an active-list instance registered with it";
constexpr const char* kObjectListTwice = "an instance is held twice by the objects' own lists";
constexpr const char* kObjectListMissing = "an active-list instance is missing from its object's own list";
constexpr const char* kIdMapForeign = "the instance-id map names an instance the current room does not hold";
constexpr const char* kIdMapWrongKey = "the instance-id map names an instance under another id";
constexpr const char* kIdMapTwice = "the instance-id map names an instance twice";
constexpr const char* kIdMapMissing = "an instance of a room list has no node in the instance-id map";
constexpr const char* kElementForeign = "a layer element names an instance its room does not hold";
constexpr const char* kElementWrongId = "a layer element names an instance under another id";
constexpr const char* kResourceElementLive = "a room resource's layer element names a live instance";
constexpr const char* kPendingForeign = "a pending list holds an instance the current room does not hold";
constexpr const char* kPendingLeftByFlush = "a pending activation or object change is left after a flush";

constexpr int32_t kMessageSize = 256;
// One buffer serves every formatted message, so a second broken rule overwrites the text of the
// first. snprintf cuts a text at 255 characters and its terminator.
char s_message[kMessageSize];

// Without an instance the rule's own literal is returned and the buffer stays as it was. With one,
// its id is read through the pointer, so callers pass null where the pointer may not be followed.
const char* Broken(const char* rule, const CInstance* instance)
{
    if (instance == nullptr)
        return rule;
    std::snprintf(s_message, sizeof(s_message), "%s (instance %d)", rule, instance->id);
    return s_message;
}

// For findings where the instance pointer is not known to lead to an instance of the room: the id
// comes from the map's key or the layer element, and the pointer is left alone.
const char* BrokenId(const char* rule, int32_t id)
{
    std::snprintf(s_message, sizeof(s_message), "%s (instance %d)", rule, id);
    return s_message;
}

// True when at least one bit of `flag` is set. A mask of two flags therefore asks for either of
// them, which CheckRestingFlags relies on.
bool Has(uint32_t flags, uint32_t flag)
{
    return (flags & flag) != 0;
}

using InstanceSet = std::unordered_set<const CInstance*>;

// What the walks gather: every instance of every live room, and the current
// room's own.
struct Gathered
{
    // Grows across all the rooms walked, so an instance that sits in two rooms is found at its
    // second insertion.
    InstanceSet all;
    // Both lists of the current room together. The layer elements, the id map and the pending
    // lists are compared with this set, so it has to be filled before those checks run.
    InstanceSet current;
};

// One room list: a chain of live, rooted instances, each held once by all
// the lists walked so far.
const char* WalkList(const CInstance* first, const CInstance* last, int32_t count, InstanceSet* all, InstanceSet* room)
{
    // Comes before the loop, which follows roomNext until null and has no count of its own to stop
    // it on a ring.
    if (!RoomCheck_ChainHolds(first, last, count))
        return kListNotAChain;
    for (const CInstance* at = first; at != nullptr; at = at->roomNext)
    {
        if (!RoomCheck_IsLiveInstance(at))
            return Broken(kListedNotLive, at);
        // Without a root container there is nothing to compare with and the rule is passed over.
        // The cast only fits the parameter type of Contains.
        if (g_pRootContainer != nullptr && !g_pRootContainer->Contains(const_cast<CInstance*>(at)))
            return Broken(kListedNotRooted, at);
        // insert reports false when the pointer is already in the set. As `all` also holds the
        // lists walked earlier, one test finds both a repeat within this list and an instance
        // shared with another list.
        if (!all->insert(at).second)
            return Broken(kListedTwice, at);
        room->insert(at);
    }
    return nullptr;
}

// Both lists feed the same `held` set: to the checks that use it, a deactivated instance belongs
// to the room as much as an active one.
const char* WalkRoom(const CRoomRecord* room, InstanceSet* all, InstanceSet* held)
{
    if (const char* broken = WalkList(room->activeFirst, room->activeLast, room->activeCount, all, held))
        return broken;
    return WalkList(room->deactivatedFirst, room->deactivatedLast, room->deactivatedCount, all, held);
}

// Calls check(instance, inDeactivatedList) for each instance of the room's
// active list, then of its deactivated list, up to the first rule broken.
template <typename Check> const char* EachListed(const CRoomRecord* room, Check check)
{
    // false comes first, so the active list is walked before the deactivated one.
    for (const bool deactivatedList : {false, true})
    {
        for (const CInstance* at = deactivatedList ? room->deactivatedFirst : room->activeFirst; at != nullptr;
             at = at->roomNext)
        {
            // The mark is compared with the list being walked before `check` is called, so the
            // callbacks can take `deactivatedList` as the instance's true place and need not test
            // the mark again.
            if (Has(at->instanceFlags, kInstanceFlagInDeactivatedList) != deactivatedList)
                return Broken(deactivatedList ? kDeactivatedNotMarked : kActiveMarkedInDeactivated, at);
            if (const char* broken = check(at, deactivatedList))
                return broken;
        }
    }
    return nullptr;
}

// The current room's lists against the flags, and the deletion count.
const char* CheckCurrentFlags(const CRoomRecord* room, InstanceCheckPoint point)
{
    const InstancePendingList* activation = InstanceLoop_ActivationList();
    // Captured by reference, so it runs on from the active list into the deactivated one and is
    // compared with the deletion count as a total for the room.
    int32_t destroyed = 0;
    return EachListed(room,
                      [&](const CInstance* at, bool deactivatedList) -> const char*
                      {
                          const uint32_t flags = at->instanceFlags;
                          // The deactivated flag says where the instance should be,
                          // `deactivatedList` where it is. An instance deactivated in the middle
                          // of a step has the flag set while it still stands in the active list:
                          // true against false, a move that is due. One marked destroyed is
                          // exempt, since it is to be deleted and not moved.
                          if (Has(flags, kInstanceFlagDeactivated) != deactivatedList &&
                              !Has(flags, kInstanceFlagDestroyed))
                          {
                              if (point != InstanceCheckPoint::BetweenFlushes)
                                  return Broken(kMoveLeftByFlush, at);
                              // Between flushes a due move is allowed, but only if the instance is
                              // queued: without an entry in the activation list the flush would
                              // not learn of it.
                              if (!InstancePendingList_Contains(activation, at))
                                  return Broken(kMoveNotQueued, at);
                          }
                          if (!Has(flags, kInstanceFlagDestroyed))
                              return nullptr;
                          if (point == InstanceCheckPoint::Settled)
                              return Broken(kDestroyedLeft, at);
                          // With g_RoomPendingDeletions at 2, the third marked instance breaks the
                          // rule. Fewer marked instances than the count says are accepted.
                          if (++destroyed > g_RoomPendingDeletions)
                              return Broken(kDestroyedNotCounted, at);
                          return nullptr;
                      });
}

// A room at rest: its lists answer the flags and nothing waits.
const char* CheckRestingFlags(const CRoomRecord* room)
{
    return EachListed(room,
                      [](const CInstance* at, bool deactivatedList) -> const char*
                      {
                          const uint32_t flags = at->instanceFlags;
                          // No check point is asked for here: a room at rest has to meet this at
                          // every point, even between flushes. The second test is true when either
                          // of its two flags is set.
                          if (Has(flags, kInstanceFlagDeactivated) != deactivatedList ||
                              Has(flags, kInstanceFlagDestroyed | kInstanceFlagObjectChangePending))
                              return Broken(kRestingPending, at);
                          return nullptr;
                      });
}

// The object an instance is registered with: the old one while its change
// waits for the flush.
const CObjectDefinition* RegisteredObject(const CInstance* instance)
{
    // While the change waits, objectDef is not the definition whose list holds the instance;
    // relinkObjectDef is. Comparing with objectDef would report a correct list as foreign.
    if (Has(instance->instanceFlags, kInstanceFlagObjectChangePending) && instance->relinkObjectDef != nullptr)
        return instance->relinkObjectDef;
    return instance->objectDef;
}

// Compares in both directions. The active list gives the set of allowed instances and the number
// that have a definition; then each object's own list is walked against that set. The deactivated
// list is left out, so a deactivated instance still found in an object's list counts as foreign
// once it has been moved.
const char* CheckObjectLists(const CRoomRecord* room)
{
    InstanceSet activeList;
    int64_t registered = 0;
    for (const CInstance* at = room->activeFirst; at != nullptr; at = at->roomNext)
    {
        activeList.insert(at);
        // An instance without a definition is expected in no object's list, so it does not count
        // towards the number to be found.
        registered += RegisteredObject(at) != nullptr ? 1 : 0;
    }
    InstanceSet listed;
    for (int32_t index = 0; index < Object_Count(); ++index)
    {
        const CObjectDefinition* definition = Object_Get(index);
        if (definition == nullptr)
            continue;
        // Both chains are checked for their form, but only the object's own list is walked below;
        // what the list with descendants holds is not compared.
        if (!RoomCheck_ObjectChainHolds(definition->instances) ||
            !RoomCheck_ObjectChainHolds(definition->instancesWithDescendants))
            return kObjectChainBroken;
        for (const ObjectInstanceNode* node = definition->instances.head; node != nullptr; node = node->next)
        {
            const CInstance* instance = node->instance;
            // The set is asked first, by address alone, so RegisteredObject reads only instances
            // known to stand in the active list. The report follows the same rule and names the
            // instance only when the set knows it.
            if (activeList.count(instance) == 0 || RegisteredObject(instance) != definition)
                return Broken(kObjectListForeign, activeList.count(instance) != 0 ? instance : nullptr);
            if (!listed.insert(instance).second)
                return Broken(kObjectListTwice, instance);
        }
    }
    // Each entry of `listed` passed the tests above, so the set can only hold registered active
    // instances, and equal sizes prove that none is missing. With 5 registered and 4 listed, the
    // walk below looks for the fifth to name it.
    if (int64_t(listed.size()) == registered)
        return nullptr;
    for (const CInstance* at = room->activeFirst; at != nullptr; at = at->roomNext)
    {
        if (RegisteredObject(at) != nullptr && listed.count(at) == 0)
            return Broken(kObjectListMissing, at);
    }
    return kObjectListMissing;
}

// First every node of the map is held against the room's instances, then every instance against
// the nodes seen. Either pass alone would miss half: the first a missing node, the second a node
// that is foreign or doubled.
const char* CheckIdMap(const InstanceSet& current)
{
    InstanceSet named;
    const char* broken = nullptr;
    g_InstanceIdMap.ForEach(
        [&](const InstanceIdMap::Node* node)
        {
            // The callback has no result with which to stop ForEach, so after the first finding
            // the remaining nodes are passed over. This also keeps a later finding from replacing
            // the first.
            if (broken != nullptr)
                return;
            const CInstance* instance = node->value;
            // Membership is tested before instance->id is read: a node may name an instance that
            // the room no longer holds, and then only the node's key is used for the report.
            if (current.count(instance) == 0)
                broken = BrokenId(kIdMapForeign, node->key);
            else if (node->key != instance->id)
                broken = Broken(kIdMapWrongKey, instance);
            else if (!named.insert(instance).second)
                broken = Broken(kIdMapTwice, instance);
        });
    if (broken != nullptr)
        return broken;
    for (const CInstance* instance : current)
    {
        if (named.count(instance) == 0)
            return Broken(kIdMapMissing, instance);
    }
    return nullptr;
}

// Every instance element of the room's layers; `held` null for a room
// resource, whose elements name no instance.
const char* CheckElements(const CRoomRecord* room, const InstanceSet* held)
{
    for (const CLayerRecord* layer = room->layers.first; layer != nullptr; layer = layer->next)
    {
        for (const LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        {
            // The cast below is valid for this kind only; other elements share just the
            // LayerElement part.
            if (element->kind != kLayerElementInstance)
                continue;
            const auto* instanceElement = static_cast<const InstanceElement*>(element);
            const CInstance* instance = instanceElement->instance;
            // An element that has an id but no instance pointer passes, in a live room as well as
            // in a room resource.
            if (instance == nullptr)
                continue;
            if (held == nullptr)
                return BrokenId(kResourceElementLive, instanceElement->instanceId);
            // Tested before the ids are compared, because that comparison reads the instance.
            if (held->count(instance) == 0)
                return BrokenId(kElementForeign, instanceElement->instanceId);
            if (instanceElement->instanceId != instance->id)
                return Broken(kElementWrongId, instance);
        }
    }
    return nullptr;
}

const char* CheckPendingLists(const InstanceSet& current, InstanceCheckPoint point)
{
    // The order matters for the last test of this function, which picks the first two lists by
    // their index.
    const InstancePendingList* lists[3] = {InstanceLoop_ActivationList(), InstanceLoop_ObjectChangeList(),
                                           InstanceLoop_DepthList()};
    for (const InstancePendingList* list : lists)
    {
        for (int32_t i = 0; i < list->count; ++i)
        {
            // The entry is looked up by address and not read, so the report carries no id.
            if (current.count(list->items[i]) == 0)
                return Broken(kPendingForeign, nullptr);
        }
    }
    // The depth list is not part of this: its entries must belong to the room, but they may remain
    // after a flush.
    if (point != InstanceCheckPoint::BetweenFlushes && (lists[0]->count > 0 || lists[1]->count > 0))
        return kPendingLeftByFlush;
    return nullptr;
}

const char* CheckResources()
{
    for (int32_t index = 0; index < Room_Count(); ++index)
    {
        const CRoomRecord* resource = Room_Get(index);
        if (resource == nullptr)
            continue;
        // Pointers and counts are tested apart, so a count left above zero on an empty list is
        // found too. In that case both pointers are null and the rule is reported without an id.
        if (resource->activeFirst != nullptr || resource->deactivatedFirst != nullptr || resource->activeCount != 0 ||
            resource->deactivatedCount != 0)
            return Broken(kResourceHoldsInstance,
                          resource->activeFirst != nullptr ? resource->activeFirst : resource->deactivatedFirst);
        if (const char* broken = CheckElements(resource, nullptr))
            return broken;
    }
    return nullptr;
}

// The live rooms: the current one and those at rest.
const char* CheckLiveRooms(InstanceCheckPoint point, Gathered* gathered)
{
    // The walk over a room's lists comes first for each room: it proves the chains that the flag
    // checks follow and fills the set that the element check needs.
    const CRoomRecord* current = Room_Current();
    if (current != nullptr)
    {
        if (const char* broken = WalkRoom(current, &gathered->all, &gathered->current))
            return broken;
        if (const char* broken = CheckCurrentFlags(current, point))
            return broken;
        if (const char* broken = CheckElements(current, &gathered->current))
            return broken;
    }
    for (int32_t index = 0; index < RoomLive_Count(); ++index)
    {
        const CRoomRecord* room = RoomLive_Get(index);
        // The current room may also be among the live rooms. Walking it again would meet its
        // instances a second time in `all` and report each as held twice.
        if (room == nullptr || room == current)
            continue;
        // A fresh set for each room, so that an element naming an instance of another live room is
        // found as foreign.
        InstanceSet held;
        if (const char* broken = WalkRoom(room, &gathered->all, &held))
            return broken;
        if (const char* broken = CheckRestingFlags(room))
            return broken;
        if (const char* broken = CheckElements(room, &held))
            return broken;
    }
    return nullptr;
}

} // namespace

const char* Run_CheckInstances(InstanceCheckPoint point)
{
    Gathered gathered;
    if (const char* broken = CheckLiveRooms(point, &gathered))
        return broken;
    if (const char* broken = CheckResources())
        return broken;
    const CRoomRecord* current = Room_Current();
    // The checks below compare with the current room's instances. With no such room the set is
    // empty, and any node left in the id map would be reported as foreign.
    if (current == nullptr)
        return nullptr;
    if (const char* broken = CheckObjectLists(current))
        return broken;
    if (const char* broken = CheckIdMap(gathered.current))
        return broken;
    if (const char* broken = CheckPendingLists(gathered.current, point))
        return broken;
    // Comes last, when the room lists have already been found in order; its result is passed on as
    // it is.
    return InstanceCache_Check();
}
