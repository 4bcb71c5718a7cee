// The object built-ins over the object table: queries, flag and index
// settings, the parent relation, and adding and deleting definitions.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"

namespace
{

// Reads and changes object definitions by table index. Queries write a default first and replace
// it when the definition exists; setters quietly do nothing for an unknown object. Changing the
// parent is the involved part, because the parent pointer, the parent index, the parent's child
// table, the inherited events and the per-event lists all have to agree afterwards. Deleting an
// unknown object, naming an unknown parent or closing a parent loop raises a runtime error.
constexpr int kArgObject = 0;
constexpr int kArgValue = 1; // the index, flag or parent of the setters
constexpr int kArgEventType = 1;
constexpr int kArgEventNumber = 2;
constexpr double kNoIndex = -1.0;

constexpr const char* kDeleteMissing = "Trying to delete non-existing object.";
constexpr const char* kMissingParent = "Setting a non-existing parent.";
constexpr const char* kParentCycle = "Creating a cycle in the parent relation.";
constexpr const char* kEventAddDeprecated = "object_event_add :: deprecated function\n";

// The object the first argument names, or null.
CObjectDefinition* ObjectArg(int argc, RValue* args, int needed)
{
    // `needed` covers every argument the handler will read, not just the object, so after a
    // non-null answer the caller can read the rest without another count check.
    if (!ResourceBuiltin_Need(argc, needed))
        return nullptr;
    return Object_Get(ZkGI32(args, kArgObject));
}

template <typename Read> void ObjectQuery(RValue& result, int argc, RValue* args, double none, Read read)
{
    ResourceBuiltin_SetReal(result, none);
    const CObjectDefinition* object = ObjectArg(argc, args, kArgObject + 1);
    if (object != nullptr)
        ResourceBuiltin_SetReal(result, read(*object));
}

double FlagOf(const CObjectDefinition& object, uint32_t flag)
{
    return (object.flags & flag) != 0 ? 1.0 : 0.0;
}

// Only the bits in `flag` change. With flags 5 and flag 4, a false value gives 1 and a true value
// leaves 5.
void SetFlag(int argc, RValue* args, uint32_t flag)
{
    CObjectDefinition* object = ObjectArg(argc, args, kArgValue + 1);
    if (object == nullptr)
        return;
    if (ZkGB(args, kArgValue))
        object->flags |= flag;
    else
        object->flags &= ~flag;
}

// Copies into the definition every event of its ancestors that it does not
// define itself, nearest ancestor first.
void InheritEvents(CObjectDefinition* definition)
{
    // The lookup before each insert makes the nearest definition win: if parent and grandparent
    // both have an event, the parent's is inserted first and the grandparent's is then skipped.
    // The walk starts at the parent pointer, so Relink has to run before this.
    for (const CObjectDefinition* ancestor = definition->parent; ancestor != nullptr; ancestor = ancestor->parent)
        for (const EventTable::Entry& entry : ancestor->events)
            if (definition->events.Find(entry.key) == nullptr)
                definition->InsertEvent(entry.key, entry.value);
}

// Moves the definition from its old parent's children to the new one's, so
// the family walks see the relation as it now is.
void Relink(CObjectDefinition* object, CObjectDefinition* newParent)
{
    // Has to happen while the pointer still names the old parent; once it is overwritten, the old
    // child entry could not be reached from here.
    if (object->parent != nullptr)
        object->parent->children.Remove(object->objectIndex);
    object->parent = newParent;
    if (newParent != nullptr)
        newParent->children.Insert(object->objectIndex, object);
}

} // namespace

#define ZK_OBJECT_QUERY(handler, none, expression)                                                               \
    void handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                                 \
    {                                                                                                             \
        ObjectQuery(result, argc, args, none, [](const CObjectDefinition& o) -> double { return expression; });  \
    }

ZK_OBJECT_QUERY(F_ObjectGetSprite, kNoIndex, o.spriteIndex)
ZK_OBJECT_QUERY(F_ObjectGetMask, kNoIndex, o.maskIndex)
ZK_OBJECT_QUERY(F_ObjectGetParent, kNoIndex, o.parentIndex)
ZK_OBJECT_QUERY(F_ObjectGetSolid, 0.0, FlagOf(o, kObjectDefFlagSolid))
ZK_OBJECT_QUERY(F_ObjectGetVisible, 0.0, FlagOf(o, kObjectDefFlagVisible))
ZK_OBJECT_QUERY(F_ObjectGetPersistent, 0.0, FlagOf(o, kObjectDefFlagPersistent))
ZK_OBJECT_QUERY(F_ObjectGetPhysics, 0.0, o.physicsEnabled != 0 ? 1.0 : 0.0)

#undef ZK_OBJECT_QUERY

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (ResourceBuiltin_Need(argc, kArgObject + 1))
        ResourceBuiltin_SetReal(result, Object_Exists(ZkGI32(args, kArgObject)) ? 1.0 : 0.0);
}

// Existence is not checked here, so the text for an unknown index is whatever Object_Name answers.
// With too few arguments the result is left untouched.
void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (ResourceBuiltin_Need(argc, kArgObject + 1))
        ResourceBuiltin_SetString(result, Object_Name(ZkGI32(args, kArgObject)));
}

// Compares each parent index on the way up, so an object does not count as its own ancestor. For a
// chain 7 to 4 to 2, asking whether 2 is an ancestor of 7 sees parent 4 at object 7, then parent 2
// at object 4, and answers 1.
void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    const CObjectDefinition* object = ObjectArg(argc, args, kArgValue + 1);
    if (object == nullptr)
        return;
    const int32_t ancestor = ZkGI32(args, kArgValue);
    // Bounded by the number of objects, so a broken chain cannot loop.
    int32_t steps = Object_Count();
    // The counter is tested before it drops, so 3 objects allow 4 visits, enough for the longest
    // chain without a loop.
    for (const CObjectDefinition* at = object; at != nullptr && steps-- >= 0; at = Object_Get(at->parentIndex))
    {
        if (at->parentIndex == ancestor)
        {
            ResourceBuiltin_SetReal(result, 1.0);
            return;
        }
    }
}

// Changes the definition only; no instance is visited here.
void F_ObjectSetSprite(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CObjectDefinition* object = ObjectArg(argc, args, kArgValue + 1);
    if (object != nullptr)
        object->spriteIndex = ZkGI32(args, kArgValue);
}

void F_ObjectSetMask(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CObjectDefinition* object = ObjectArg(argc, args, kArgValue + 1);
    if (object != nullptr)
        object->maskIndex = ZkGI32(args, kArgValue);
}

void F_ObjectSetSolid(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlag(argc, args, kObjectDefFlagSolid);
}

void F_ObjectSetVisible(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlag(argc, args, kObjectDefFlagVisible);
}

void F_ObjectSetPersistent(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFlag(argc, args, kObjectDefFlagPersistent);
}

// All checks come before the first change, so a refused parent leaves the object exactly as it
// was.
void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!ResourceBuiltin_Need(argc, kArgValue + 1))
        return;
    const int32_t index = ZkGI32(args, kArgObject);
    const int32_t parentIndex = ZkGI32(args, kArgValue);
    CObjectDefinition* object = Object_Get(index);
    // Naming the object as its own parent is ignored here without an error, ahead of the cycle
    // check.
    if (index == parentIndex || object == nullptr)
        return;
    CObjectDefinition* parent = nullptr;
    // Any negative index means no parent: the pointer stays null and both parent checks are
    // skipped.
    if (parentIndex >= 0)
    {
        parent = Object_Get(parentIndex);
        if (parent == nullptr)
        {
            RaiseRuntimeError("%s", kMissingParent);
            return;
        }
        // If 7 descends from 4, making 7 the parent of 4 would close a loop, and walks along the
        // parent pointers, such as the one in InheritEvents, would not end.
        if (Object_IsDescendant(parent, index))
        {
            RaiseRuntimeError("%s", kParentCycle);
            return;
        }
    }
    // Old inherited events go first; left in place, they would be found by the lookup in
    // InheritEvents and keep the new parent's versions out.
    object->RemoveInheritedEvents();
    Relink(object, parent);
    // Pointer and index are kept in step because InheritEvents follows the pointer while
    // F_ObjectIsAncestor follows the index. A request of -5 is stored as kObjectNone, not as -5.
    object->parentIndex = parent != nullptr ? parentIndex : kObjectNone;
    InheritEvents(object);
    // After the inheritance, so the per-event lists hold the events the
    // object has now (also when it lost its parent).
    Object_BuildEventLists();
}

// Takes no arguments and passes on the index that the object table returns.
void F_ObjectAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ResourceBuiltin_SetReal(result, Object_AddInternal());
}

void F_ObjectDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ResourceBuiltin_SetReal(result, 0.0);
    if (!ResourceBuiltin_Need(argc, kArgObject + 1))
        return;
    const int32_t index = ZkGI32(args, kArgObject);
    // Checked first so that the 1 below is answered only for an object that existed when the call
    // began.
    if (!Object_Exists(index))
    {
        RaiseRuntimeError("%s", kDeleteMissing);
        return;
    }
    Object_Delete(index);
    ResourceBuiltin_SetReal(result, 1.0);
}

// Needs all three arguments, though type and number are read only once the object is found.
void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const CObjectDefinition* object = ObjectArg(argc, args, kArgEventNumber + 1);
    if (object == nullptr)
        return;
    // Clearing an event's code is an empty step in this runner: the event
    // stays and keeps running; only the per-event lists are rebuilt.
    if (object->FindOwnEvent(ZkGI32(args, kArgEventType), ZkGI32(args, kArgEventNumber)) != nullptr)
        Object_BuildEventLists();
}

// Prints a notice and nothing else: arguments are not read, no event is added and the result is
// left as it came in.
void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_pConsole->Output("%s", kEventAddDeprecated);
}
