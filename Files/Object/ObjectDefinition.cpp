// CObjectDefinition: the record, its event table and its instance lists.
#include "Files/Object/Object.h"
#include "Files/Object/ObjectInternal.h"

#include "Platform/MemoryManager.h"

namespace
{

// The golden-ratio multiplier of the event-key hash.
constexpr uint64_t kEventKeyMultiplier = 0x9E3779B97F4A7C55ull;

// Appending at the tail keeps the instances in the order they joined. Duplicates are not looked
// for, and when no node can be allocated the list stays as it was.
void List_Append(ObjectInstanceList* list, CInstance* instance)
{
    auto* node = static_cast<ObjectInstanceNode*>(ZK_ALLOC_ZEROED(sizeof(ObjectInstanceNode)));
    if (node == nullptr)
        return;
    node->instance = instance;
    node->previous = list->tail;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
}

// Searches from the head and frees only the node, not the instance. An instance that is not listed
// changes nothing, and one listed twice keeps its second node.
void List_RemoveFirst(ObjectInstanceList* list, const CInstance* instance)
{
    for (ObjectInstanceNode* node = list->head; node != nullptr; node = node->next)
    {
        if (node->instance != instance)
            continue;
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            list->head = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            list->tail = node->previous;
        ZK_FREE(node);
        --list->count;
        // Leaving here is required: the loop step would otherwise read `next` from the freed node.
        return;
    }
}

} // namespace

uint32_t EventKeyPolicy::Hash(EventKey key)
{
    const uint64_t product = static_cast<uint64_t>(key) * kEventKeyMultiplier;
    // The product wraps modulo 2^64 and its high half is kept. Key 0 (create, number 0) has
    // product 0, so without the added 1 its hash would be 0, which RemoveInheritedEvents takes for
    // an empty slot.
    return static_cast<uint32_t>(product >> 32) + 1u;
}

void ObjectInstanceList_Clear(ObjectInstanceList* list)
{
    for (ObjectInstanceNode* node = list->head; node != nullptr;)
    {
        // Read before the node is freed, as its memory must not be touched afterwards.
        ObjectInstanceNode* next = node->next;
        ZK_FREE(node);
        node = next;
    }
    *list = ObjectInstanceList{};
}

CObjectDefinition::CObjectDefinition(int32_t index)
    : name(nullptr), parent(nullptr), children{}, events{}, physicsPoints(nullptr), physicsEnabled(0), physicsSensor(0),
      physicsAwake(0), physicsKinematic(0), physicsShape(0), physicsGroup(0), physicsDensity(0.0f),
      physicsRestitution(0.0f), physicsLinearDamping(0.0f), physicsAngularDamping(0.0f), physicsFriction(0.0f),
      physicsPointCount(0), instances{}, instancesWithDescendants{}, flags(kObjectDefFlagsNew),
      spriteIndex(kInstanceNoSprite), depth(0), parentIndex(kObjectNone), maskIndex(kInstanceNoMask), objectIndex(index)
{
    children.Init(kObjectChildrenCapacity);
    events.Init(kObjectEventTableCapacity);
}

CObjectDefinition::~CObjectDefinition()
{
    // Handlers are shared with descendants' tables; the handler registry
    // frees them (Object_FreeAll), never a single definition.
    ZK_FREE(name);
    ZK_FREE(physicsPoints);
    ObjectInstanceList_Clear(&instances);
    ObjectInstanceList_Clear(&instancesWithDescendants);
    children.Term();
    events.Term();
}

CEventHandler* CObjectDefinition::FindEvent(int32_t type, int32_t number) const
{
    const EventTable::Entry* entry = events.Find(Event_MakeKey(type, number));
    // A missing entry and an entry with a null handler both give null, so HasEvent is false for
    // both.
    return entry != nullptr ? entry->value : nullptr;
}

bool CObjectDefinition::HasEvent(int32_t type, int32_t number) const
{
    return FindEvent(type, number) != nullptr;
}

CEventHandler* CObjectDefinition::FindOwnEvent(int32_t type, int32_t number) const
{
    CEventHandler* handler = FindEvent(type, number);
    // If object 7 inherits an event from object 3, the shared handler has owner 3: FindEvent on
    // object 7 returns it, but this method gives null.
    return handler != nullptr && handler->ownerObjectIndex == objectIndex ? handler : nullptr;
}

void CObjectDefinition::InsertEvent(EventKey key, CEventHandler* handler)
{
    events.Insert(key, handler);
}

void CObjectDefinition::RemoveInheritedEvents()
{
    // A removal shifts the following run back one slot, so the slot just
    // emptied is examined again before moving on.
    int32_t i = 0;
    while (events.entries != nullptr && i < events.capacity)
    {
        const EventTable::Entry& entry = events.entries[i];
        // If slots 2 and 3 both hold inherited handlers, removing slot 2 moves the other into it,
        // and the loop reads slot 2 again. A failed removal must fall through to the increment, or
        // the loop would stay on the same slot forever. Entries with a null handler are kept.
        if (entry.hash != 0 && entry.value != nullptr && entry.value->ownerObjectIndex != objectIndex &&
            events.Remove(entry.key))
            continue;
        ++i;
    }
}

// For C with parent B and grandparent A, adding to C makes four nodes: one in C's own list and one
// in the descendants lists of C, B and A. The parent chain must not form a cycle, or the loop
// would not end.
void CObjectDefinition::AddInstance(CInstance* instance)
{
    List_Append(&instances, instance);
    for (CObjectDefinition* at = this; at != nullptr; at = at->parent)
        List_Append(&at->instancesWithDescendants, instance);
}

// Follows the parent chain as it is now, so it must match the one used when the instance was
// added. Otherwise a former ancestor would keep its node.
void CObjectDefinition::RemoveInstance(CInstance* instance)
{
    List_RemoveFirst(&instances, instance);
    for (CObjectDefinition* at = this; at != nullptr; at = at->parent)
        List_RemoveFirst(&at->instancesWithDescendants, instance);
}
