// The instance walks of the target reads and writes.
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"

namespace
{

// Passes instances to a caller's visitor until it returns false, taking them from the room's
// active chain, an object's instance list or the instance loop's two pending lists. WalkPending
// reports whether it ran to the end, so a stop in the object change list also skips the activation
// list.
bool WalkPending(const InstancePendingList& list, InstanceVisitor visit, void* context)
{
    // The count is read again on each round, so entries appended by the visitor are visited too.
    for (int32_t i = 0; i < list.count; ++i)
    {
        if (!visit(list.items[i], context))
            return false;
    }
    return true;
}

} // namespace

void Object_ForEachRoomInstance(InstanceVisitor visit, void* context)
{
    const ObjectRoomServices& rooms = Object_Rooms();
    // Without room services or without a room there is nothing to walk, and the visitor is not
    // called.
    if (rooms.roomExists == nullptr || !rooms.roomExists() || rooms.activeHead == nullptr)
        return;
    for (CInstance* instance = rooms.activeHead(); instance != nullptr;)
    {
        // The visitor may unlink the instance; its successor is read first.
        CInstance* next = instance->roomNext;
        if (!visit(instance, context))
            return;
        instance = next;
    }
}

void Object_ForEachInstance(int32_t objectIndex, InstanceVisitor visit, void* context)
{
    const CObjectDefinition* object = Object_Get(objectIndex);
    if (object == nullptr)
        return;
    for (const ObjectInstanceNode* node = object->instancesWithDescendants.head; node != nullptr;)
    {
        // Read before the visit, since the visitor may cause this node to be removed from the
        // list.
        const ObjectInstanceNode* next = node->next;
        if (!visit(node->instance, context))
            return;
        node = next;
    }
}

void Object_ForEachPendingInstance(InstanceVisitor visit, void* context)
{
    if (WalkPending(*InstanceLoop_ObjectChangeList(), visit, context))
        WalkPending(*InstanceLoop_ActivationList(), visit, context);
}

bool Object_IndexDescendsFrom(int32_t objectIndex, int32_t ancestorIndex)
{
    return Object_IsDescendant(Object_Get(objectIndex), ancestorIndex);
}

// Answers null for an unknown index, where Object_Name answers kObjectUndefinedName.
const char* Object_FindName(int32_t objectIndex)
{
    const CObjectDefinition* object = Object_Get(objectIndex);
    return object != nullptr ? object->name : nullptr;
}
