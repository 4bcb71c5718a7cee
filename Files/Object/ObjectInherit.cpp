// The load steps after the records: parent links, inherited events and the
// propagation of collision events to the other object's descendants. Both
// copy handlers into each table, so dispatch never walks the parent chain.
#include "Files/Object/Object.h"
#include "Files/Object/ObjectInternal.h"

#include <vector>

namespace
{

// First room of the scratch list of collision entries.
constexpr size_t kCollisionScratchFirst = 256;

struct CollisionPair
{
    CEventHandler* handler;
    CObjectDefinition* other;
};

bool InRange(int32_t index)
{
    return index >= 0 && index < kObjectIndexLimit;
}

// True when walking up from the definition comes back to it or runs longer
// than the table holds definitions.
bool ParentsLoop(const CObjectDefinition* definition)
{
    int32_t steps = g_ObjectTable.count;
    for (const CObjectDefinition* at = definition->parent; at != nullptr; at = at->parent)
    {
        if (at == definition || steps-- <= 0)
            return true;
    }
    return false;
}

void InheritEvents(CObjectDefinition* definition)
{
    for (const CObjectDefinition* ancestor = definition->parent; ancestor != nullptr; ancestor = ancestor->parent)
    {
        for (const EventTable::Entry& entry : ancestor->events)
        {
            if (definition->events.Find(entry.key) == nullptr)
                definition->InsertEvent(entry.key, entry.value);
        }
    }
}

// Gives the definition the handler for every descendant of `other` that it
// has no collision event with; a descendant it has its own entry for keeps
// that entry, and so does that descendant's subtree.
void Propagate(CObjectDefinition* definition, CEventHandler* handler, const CObjectDefinition* other)
{
    for (const ObjectChildMap::Entry& child : other->children)
    {
        const EventKey key = Event_MakeKey(kEventCollision, child.key);
        if (definition->events.Find(key) != nullptr)
            continue;
        definition->InsertEvent(key, handler);
        Propagate(definition, handler, child.value);
    }
}

void InheritCollisionEvents(CObjectDefinition* definition)
{
    if ((definition->flags & kObjectDefFlagCollisionPropagated) != 0)
        return;
    CObjectDefinition* parent = definition->parent;
    if (parent != nullptr)
        InheritCollisionEvents(parent);

    std::vector<CollisionPair> pairs;
    pairs.reserve(kCollisionScratchFirst);
    for (const EventTable::Entry& entry : definition->events)
    {
        if (Event_KeyType(entry.key) != kEventCollision)
            continue;
        CObjectDefinition* other = Object_Get(Event_KeyNumber(entry.key));
        if (other != nullptr && other->children.count > 0)
            pairs.push_back({entry.value, other});
    }
    for (const CollisionPair& pair : pairs)
        Propagate(definition, pair.handler, pair.other);

    if (parent != nullptr)
    {
        for (const EventTable::Entry& entry : parent->events)
        {
            if (Event_KeyType(entry.key) == kEventCollision && Object_Exists(Event_KeyNumber(entry.key)) &&
                definition->events.Find(entry.key) == nullptr)
                definition->InsertEvent(entry.key, entry.value);
        }
    }
    definition->flags |= kObjectDefFlagCollisionPropagated;
}

} // namespace

bool Object_LinkParents()
{
    Object_ForEach(
        [](CObjectDefinition* definition)
        {
            CObjectDefinition* parent =
                InRange(definition->parentIndex) ? Object_Get(definition->parentIndex) : nullptr;
            if (parent == nullptr)
                return;
            definition->parent = parent;
            parent->children.Insert(definition->objectIndex, definition);
        });
    bool loop = false;
    Object_ForEach([&](const CObjectDefinition* definition) { loop = loop || ParentsLoop(definition); });
    if (!loop)
        return true;
    // Leave no loop behind for the walks over the table.
    Object_ForEach(
        [](CObjectDefinition* definition)
        {
            definition->parent = nullptr;
            definition->children.Clear();
        });
    return false;
}

void Object_InheritAll()
{
    Object_ForEach(InheritEvents);
    Object_ForEach(InheritCollisionEvents);
}
