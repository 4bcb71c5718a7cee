// The object table: object index -> definition, and the queries over it.
#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectInternal.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

// Keeps the object definitions by index, together with a registry of the event handlers their
// tables point to. Queries go through Object_Get or walk the table with Object_ForEach.
// ObjectTable_Ensure has to run before a definition is added. Object_FreeAll takes down the
// definitions first and the handlers after them, and Object_ResetTable follows that with a new
// empty table.
ObjectTable g_ObjectTable = {};
// Counts index slots, empty ones included, so it can be larger than g_ObjectTable.count. It is
// also the index the next added internal object gets.
int32_t g_ObjectCount = 0;

namespace
{

int32_t g_internalObject = kObjectNone;

// "__ZkInternalObject__" and up to 11 characters of an int32 and the end.
constexpr size_t kInternalNameSize = 40;

// A growing array of handler pointers: the first count items are in use, and count never exceeds
// capacity.
struct HandlerRegistry
{
    CEventHandler** items;
    int32_t count;
    int32_t capacity;
};
HandlerRegistry g_handlers = {};
constexpr int32_t kHandlerRegistryFirstCapacity = 64;

char* CopyText(const char* text)
{
    const size_t length = strlen(text) + 1;
    auto* copy = static_cast<char*>(ZK_ALLOC(length));
    if (copy != nullptr)
        memcpy(copy, text, length);
    return copy;
}

// Takes the definition out of its parent's children map and leaves its
// children without a parent pointer, so nothing points at it once deleted.
void UnlinkFamily(CObjectDefinition* definition)
{
    if (definition->parent != nullptr)
        definition->parent->children.Remove(definition->objectIndex);
    for (const ObjectChildMap::Entry& entry : definition->children)
        entry.value->parent = nullptr;
    definition->parent = nullptr;
}

} // namespace

bool ObjectTable_Ensure()
{
    if (g_ObjectTable.buckets != nullptr)
        return true;
    return g_ObjectTable.Init(kObjectTableBuckets);
}

CEventHandler* EventHandler_New(int32_t owner)
{
    if (g_handlers.count == g_handlers.capacity)
    {
        // Capacity goes 64, 128, 256 and so on. The array grows before the handler is created, so
        // a failed allocation leaves no handler without an owner, and the old array stays valid
        // because the result is held in a separate pointer first.
        const int32_t capacity = g_handlers.capacity == 0 ? kHandlerRegistryFirstCapacity : g_handlers.capacity * 2;
        void* grown = ZK_REALLOC(g_handlers.items, static_cast<size_t>(capacity) * sizeof(CEventHandler*));
        if (grown == nullptr)
            return nullptr;
        g_handlers.items = static_cast<CEventHandler**>(grown);
        g_handlers.capacity = capacity;
    }
    auto* handler = new CEventHandler(owner);
    g_handlers.items[g_handlers.count++] = handler;
    return handler;
}

// Deletes each handler's code before the handler that points to it. Event tables hold plain
// pointers to these handlers, so the definitions must be gone by now. Resetting the registry lets
// the next EventHandler_New start from an empty array.
void EventHandler_FreeAll()
{
    for (int32_t i = 0; i < g_handlers.count; ++i)
    {
        delete g_handlers.items[i]->code;
        delete g_handlers.items[i];
    }
    ZK_FREE(g_handlers.items);
    g_handlers = HandlerRegistry{};
}

int32_t Object_Count()
{
    return g_ObjectCount;
}

CObjectDefinition* Object_Get(int32_t index)
{
    return g_ObjectTable.Find(index);
}

void Object_ForEachDefinition(void (*visit)(CObjectDefinition* definition, void* context), void* context)
{
    Object_ForEach([&](CObjectDefinition* definition) { visit(definition, context); });
}

bool Object_Exists(int32_t index)
{
    return Object_Get(index) != nullptr;
}

const char* Object_Name(int32_t index)
{
    const CObjectDefinition* definition = Object_Get(index);
    return definition != nullptr && definition->name != nullptr ? definition->name : kObjectUndefinedName;
}

// The walk cannot stop early, so the test on found keeps the first match. If two definitions share
// a name, the one earlier in table order wins, which need not be the lower index.
int32_t Object_Find(const char* name)
{
    if (name == nullptr)
        return kObjectNone;
    int32_t found = kObjectNone;
    Object_ForEach(
        [&](const CObjectDefinition* definition)
        {
            if (found == kObjectNone && definition->name != nullptr && strcmp(definition->name, name) == 0)
                found = definition->objectIndex;
        });
    return found;
}

// A definition does not count as its own descendant, because the walk starts at its parent. It
// follows parentIndex through the table and not the parent pointers, so it does not depend on
// Object_LinkParents.
bool Object_IsDescendant(const CObjectDefinition* definition, int32_t ancestorIndex)
{
    if (definition == nullptr)
        return false;
    // The walk is bounded by the table's size: the loader refuses loops, and
    // the bound keeps a loop made later from hanging the caller.
    int32_t steps = g_ObjectTable.count;
    for (const CObjectDefinition* at = Object_Get(definition->parentIndex); at != nullptr && steps-- > 0;
         at = Object_Get(at->parentIndex))
    {
        if (at->objectIndex == ancestorIndex)
            return true;
    }
    return false;
}

int32_t Object_AddInternal()
{
    if (!ObjectTable_Ensure())
        return kObjectNone;
    const int32_t index = g_ObjectCount;
    auto* definition = new CObjectDefinition(index);
    char text[kInternalNameSize];
    snprintf(text, sizeof(text), "%s%d", kObjectInternalNamePrefix, static_cast<int>(index));
    definition->name = CopyText(text);
    if (g_ObjectTable.Add(index, definition) == nullptr)
    {
        delete definition;
        return kObjectNone;
    }
    // Raised only after the insertion worked, so a failure leaves the index free for another try.
    ++g_ObjectCount;
    return index;
}

int32_t Object_InternalIndex()
{
    return g_internalObject;
}

void Object_SetInternalIndex(int32_t index)
{
    g_internalObject = index;
}

// The family links are undone first, while the definition's parent and children can still be read.
// g_ObjectCount stays as it is, so the freed index is not handed out again.
void Object_Delete(int32_t index)
{
    CObjectDefinition* definition = Object_Get(index);
    if (definition == nullptr)
        return;
    UnlinkFamily(definition);
    g_ObjectTable.Remove(index);
}

void Object_FreeAll()
{
    if (g_internalObject != kObjectNone)
        Object_Delete(g_internalObject);
    g_ObjectTable.Destroy();
    EventHandler_FreeAll();
    g_ObjectCount = 0;
    g_internalObject = kObjectNone;
}

void Object_ResetTable()
{
    Object_FreeAll();
    ObjectTable_Ensure();
}

void Object_Prepare()
{
    g_pStartupConsole->Output("Preparing %d objects:\n", static_cast<int>(g_ObjectCount));
}

void Object_ClearInstanceLists()
{
    Object_ForEach(
        [](CObjectDefinition* definition)
        {
            ObjectInstanceList_Clear(&definition->instances);
            ObjectInstanceList_Clear(&definition->instancesWithDescendants);
        });
}

// Marks the definition and its descendants. A definition that already has either flag ends the
// descent, so its subtree is not visited and repeated calls return at once.
void Object_MarkIndexed(CObjectDefinition* definition)
{
    if (definition == nullptr ||
        (definition->flags & (kObjectDefFlagHasCollisionEvents | kObjectDefFlagIndexedOnDemand)) != 0)
        return;
    definition->flags |= kObjectDefFlagIndexedOnDemand;
    for (const ObjectChildMap::Entry& entry : definition->children)
        Object_MarkIndexed(entry.value);
}
