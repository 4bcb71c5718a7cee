/*
 * Keeps the engine's native functions in one growable array whose positions serve as ids, so
 * entries are only appended and never moved to another index. Registration fills the array,
 * lookups turn a name into an id or an id into a record, and the call path runs a record's
 * handler. Names are resolved through the script and extension hooks before the array is searched,
 * and those two kinds are told from built-ins by the offset added to their index. Growing may move
 * the array, so a record pointer obtained earlier holds only until the next growth or the final
 * release.
 */
#include "Files/Code/FunctionRegistry.h"

#include "Files/Code/ArgReaders.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

namespace
{

// Filled once at start-up on the main thread, emptied at shutdown.
struct BuiltinRegistry
{
    BuiltinRecord* entries;
    int32_t count;
    int32_t capacity;
};

BuiltinRegistry s_registry = {nullptr, 0, 0};
FunctionLookupHooks s_lookupHooks = {nullptr, nullptr, nullptr};

// Capacity + kBuiltinGrowth entries; on failure the registry is unchanged.
bool Registry_Grow()
{
    int32_t capacity = s_registry.capacity + kBuiltinGrowth;
    // The result goes to a local first: a failed reallocation leaves the old block allocated, and
    // the registry still points to it.
    void* block = ZK_REALLOC(s_registry.entries, sizeof(BuiltinRecord) * static_cast<size_t>(capacity));
    if (block == nullptr)
        return false;
    s_registry.entries = static_cast<BuiltinRecord*>(block);
    s_registry.capacity = capacity;
    return true;
}

// The first entry of that name, or -1.
int32_t Registry_Find(const char* name)
{
    // Scanning upwards makes the lowest id win, so a later entry with a duplicate name can be
    // reached by id but not by name.
    for (int32_t i = 0; i < s_registry.count; ++i)
    {
        if (strcmp(s_registry.entries[i].name, name) == 0)
            return i;
    }
    return -1;
}

bool Id_IsScript(int32_t id)
{
    return id >= kFunctionIdScriptBase && id < kFunctionIdExtensionBase;
}

// Restores the current built-in's name on every exit of a call.
class CurrentBuiltinScope
{
  public:
    // The previous name is kept per call, so when one built-in calls another the outer name
    // returns once the inner call ends.
    explicit CurrentBuiltinScope(const char* name) : m_saved(g_pCurrentBuiltinName) { g_pCurrentBuiltinName = name; }
    ~CurrentBuiltinScope() { g_pCurrentBuiltinName = m_saved; }
    CurrentBuiltinScope(const CurrentBuiltinScope&) = delete;
    CurrentBuiltinScope& operator=(const CurrentBuiltinScope&) = delete;

  private:
    const char* m_saved;
};

} // namespace

int32_t Builtin_Register(const char* name, BuiltinHandler handler, int32_t argumentCount, int32_t /*flag*/)
{
    if (name == nullptr || strlen(name) > static_cast<size_t>(kBuiltinNameMaxLength))
        return kFunctionIdNone;
    // Growth must come before the entry reference is taken, since it may move the block.
    if (s_registry.count >= s_registry.capacity && !Registry_Grow())
        return kFunctionIdNone;
    BuiltinRecord& entry = s_registry.entries[s_registry.count];
    memset(&entry, 0, sizeof(entry));
    strcpy(entry.name, name);
    entry.handler = handler;
    entry.argumentCount = argumentCount;
    entry.reserved = kBuiltinReserved;
    // The count before the increment is the new entry's index: the first registration returns 0,
    // the next 1.
    return s_registry.count++;
}

void Builtin_RegisterRows(std::span<const BuiltinRow> rows, bool withOptional)
{
    for (const BuiltinRow& row : rows)
    {
        // A skipped row uses up no id, so the ids of all later rows depend on this switch.
        if (row.optional && !withOptional)
            continue;
        Builtin_Register(row.name, row.handler, row.argumentCount, 0);
        if (row.twin != nullptr)
            Builtin_Register(row.twin, row.handler, row.argumentCount, 0);
    }
}

void Builtin_ReplaceHandler(const char* name, BuiltinHandler handler)
{
    if (name == nullptr)
        return;
    // Only the entry found under this name changes; a twin is a separate entry and keeps its
    // handler.
    int32_t id = Registry_Find(name);
    if (id >= 0)
        s_registry.entries[id].handler = handler;
}

bool Builtin_Get(int32_t id, BuiltinRecord** entry, BuiltinHandler* handler, int32_t* argumentCount)
{
    if (id < 0 || id >= s_registry.count)
        return false;
    BuiltinRecord* record = &s_registry.entries[id];
    if (entry != nullptr)
        *entry = record;
    if (handler != nullptr)
        *handler = record->handler;
    if (argumentCount != nullptr)
        *argumentCount = record->argumentCount;
    return true;
}

int32_t Builtin_GetArgCount(int32_t id)
{
    if (id >= kFunctionIdExtensionBase)
    {
        // The hook expects the extension's own id, so 500003 is passed on as 3.
        auto* hook = s_lookupHooks.extensionGetArgCount;
        return hook != nullptr ? hook(id - kFunctionIdExtensionBase) : kBuiltinNoArgCount;
    }
    if (Id_IsScript(id))
        return kBuiltinAnyArgCount;
    if (id < 0 || id >= s_registry.count)
        return kBuiltinNoArgCount;
    return s_registry.entries[id].argumentCount;
}

bool Function_FindByName(const char* name, int32_t* id)
{
    *id = kFunctionIdNone;
    if (name == nullptr || name[0] == '\0')
        return false;
    // A hit here hides an extension function or built-in of the same name; script index 7 becomes
    // id 100007.
    if (auto* hook = s_lookupHooks.scriptFindIndex)
    {
        int32_t index = hook(name);
        if (index >= 0)
        {
            *id = kFunctionIdScriptBase + index;
            return true;
        }
    }
    if (auto* hook = s_lookupHooks.extensionFindFunction)
    {
        int32_t extensionId = hook(name);
        if (extensionId >= 0)
        {
            *id = kFunctionIdExtensionBase + extensionId;
            return true;
        }
    }
    int32_t index = Registry_Find(name);
    if (index < 0)
        return false;
    *id = index;
    return true;
}

void Builtin_FreeAll()
{
    if (s_registry.entries != nullptr)
        ZK_FREE(s_registry.entries);
    s_registry = {nullptr, 0, 0};
}

int32_t Builtin_Count()
{
    return s_registry.count;
}

int32_t Builtin_Capacity()
{
    return s_registry.capacity;
}

void Builtin_Call(const BuiltinRecord* entry, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (entry->handler == nullptr)
        return;
    CurrentBuiltinScope current(entry->name);
    const int32_t wanted = entry->argumentCount;
    // Any negative count also passes the second test, so the padding below only sees a positive
    // count above argc.
    if (wanted == kBuiltinAnyArgCount || argc >= wanted)
    {
        entry->handler(result, self, other, argc, args);
        return;
    }
    // Called by id or as a value with fewer arguments than the entry reads
    // (script_execute, method values): the missing ones are undefined, so no
    // handler reads past the caller's array. The copies borrow the caller's
    // values and are not dropped.
    std::vector<RValue> padded(size_t(wanted), RValue_MakeUndefined());
    // With three wanted and one given, slot 0 is copied and slots 1 and 2 stay undefined; with
    // argc 0, args is not read.
    for (int i = 0; i < argc; ++i)
        padded[size_t(i)] = args[i];
    // The handler still receives the caller's argc, not the padded size, so it can tell omitted
    // arguments from given ones.
    entry->handler(result, self, other, argc, padded.data());
}

FunctionLookupHooks& Function_LookupHooks()
{
    return s_lookupHooks;
}
