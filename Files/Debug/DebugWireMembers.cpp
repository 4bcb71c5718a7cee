// The debugger wire's member lists: locals by id, an instance's own
// variables, a struct's members by name along its prototype chain, and the
// user globals.
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Debug/DebugWire.h"

#include <cstring>

namespace
{
constexpr int32_t kUserVariableBase = 100000;

bool IsUnset(const RValue* value)
{
    return RValue_Kind(value) == kRValueUnset;
}

bool SkippedInChain(const ZkObjectBase* object)
{
    const char* name = object->className;
    return name != nullptr && (strcmp(name, "[[Instance]]") == 0 || strcmp(name, "[[Method]]") == 0);
}

// Function objects, the collector's proxies and null objects stay out of the
// globals list.
bool IsHiddenGlobal(const RValue* value)
{
    if (RValue_Kind(value) != kRValueObject)
        return false;
    const ZkObjectBase* object = static_cast<const ZkObjectBase*>(value->ptr);
    return object == nullptr || object->kind == kObjectKindScriptRef || object->kind == kObjectKindContainer;
}

// Whether an ordinary read of the member on `start` finds a cell without
// adding one: its own, or its prototype's own.
bool ReadFindsCell(ZkObjectBase* start, int32_t id)
{
    if (start->FindMember(id) != nullptr)
        return true;
    const ZkObjectBase* prototype = start->prototype;
    return prototype != nullptr && prototype->members != nullptr && prototype->members->Find(id) != nullptr;
}

uint32_t WriteNamedMembers(IBuffer* buffer, ZkObjectBase* start, ZkObjectBase* owner)
{
    if (owner->members == nullptr)
        return 0;
    uint32_t count = 0;
    for (auto& entry : *owner->members)
    {
        const RValue* cell = entry.value;
        if (cell == nullptr || IsUnset(cell))
            continue;
        Debug_WriteString(buffer, Variable_GetName(nullptr, nullptr, entry.key));
        // A member further up the chain than an ordinary read looks would
        // make that read add an unset own cell to the object, which would
        // then hide the inherited value: such members go as stored.
        if (RValue_Kind(cell) == kRValueUndefined || !ReadFindsCell(start, entry.key))
            Debug_WriteValue(buffer, cell);
        else
            Debug_WriteValue(buffer, start->GetMemberForRead(entry.key));
        ++count;
    }
    return count;
}
} // namespace

void Debug_WriteMembersById(IBuffer* buffer, ZkObjectBase* object, bool flag)
{
    const int at = DebugWire_BeginCount(buffer);
    uint32_t count = 0;
    if (object != nullptr && flag && object->members != nullptr)
    {
        for (auto& entry : *object->members)
        {
            if (entry.value == nullptr)
                continue;
            DebugWire_S32(buffer, entry.key);
            Debug_WriteValue(buffer, entry.value);
            ++count;
        }
    }
    DebugWire_EndCount(buffer, at, count);
}

void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance, bool, int32_t idOffset)
{
    const int at = DebugWire_BeginCount(buffer);
    uint32_t count = 0;
    const ZkObjectBase* object = instance;
    if (object != nullptr && object->members != nullptr)
    {
        for (auto& entry : *object->members)
        {
            if (entry.value == nullptr || IsUnset(entry.value))
                continue;
            DebugWire_S32(buffer, entry.key + idOffset);
            Debug_WriteValue(buffer, entry.value);
            ++count;
        }
    }
    DebugWire_EndCount(buffer, at, count);
}

void Debug_WriteMembersByName(IBuffer* buffer, ZkObjectBase* object, bool flag)
{
    const int at = DebugWire_BeginCount(buffer);
    uint32_t count = 0;
    if (object != nullptr && flag)
    {
        // A prototype chain is finite, but a bound keeps a broken one from
        // holding the debugger forever.
        constexpr int kChainLimit = 1024;
        int walked = 0;
        for (ZkObjectBase* owner = object; owner != nullptr && walked < kChainLimit; owner = owner->prototype, ++walked)
        {
            if (!SkippedInChain(owner))
                count += WriteNamedMembers(buffer, object, owner);
        }
    }
    DebugWire_EndCount(buffer, at, count);
}

void Debug_WriteGlobals(IBuffer* buffer, bool flag)
{
    const int at = DebugWire_BeginCount(buffer);
    uint32_t count = 0;
    ZkObjectBase* globals = g_pGlobalObject;
    if (flag && globals != nullptr && globals->members != nullptr)
    {
        for (auto& entry : *globals->members)
        {
            const RValue* cell = entry.value;
            if (cell == nullptr || IsUnset(cell) || entry.key < kUserVariableBase || IsHiddenGlobal(cell))
                continue;
            DebugWire_S32(buffer, entry.key - kUserVariableBase);
            Debug_WriteValue(buffer, cell);
            ++count;
        }
    }
    DebugWire_EndCount(buffer, at, count);
}
