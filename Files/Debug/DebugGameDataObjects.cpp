// The game-data reply's object and script sections.
#include <cstdint>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/Script.h"
#include "Files/Debug/DebugGameDataInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Object/Object.h"

namespace
{

// Solid, visible and persistent: the object flags the debugger is shown.
constexpr uint32_t kObjectSentFlags = kObjectDefFlagSolid | kObjectDefFlagVisible | kObjectDefFlagPersistent;

// A handler without code still fills every field: index 0xFFFFFFFF, handle 0 and a null name. The
// entry keeps its layout either way.
void WriteEvent(IBuffer* reply, int32_t number, const CCode* code)
{
    DebugWire_U32(reply, static_cast<uint32_t>(number));
    DebugWire_U32(reply, static_cast<uint32_t>(DebugGame_CodeIndex(code)));
    DebugWire_U64(reply, DebugGame_CodeHandle(code));
    Debug_WriteString(reply, code != nullptr ? code->name : nullptr);
}

// The object's own events of one type; inherited entries (owned by an
// ancestor) are left out.
void WriteEventsOfType(IBuffer* reply, const CObjectDefinition* definition, int32_t type)
{
    const int countAt = DebugWire_BeginCount(reply);
    uint32_t count = 0;
    for (const EventTable::Entry& entry : definition->events)
    {
        const CEventHandler* handler = entry.value;
        // The key holds both the event type and its number: the type selects the list and the
        // number is sent with the event. The table is scanned again for each type, and only
        // entries that pass are counted.
        if (Event_KeyType(entry.key) != type || handler == nullptr ||
            handler->ownerObjectIndex != definition->objectIndex)
            continue;
        WriteEvent(reply, Event_KeyNumber(entry.key), handler->code);
        ++count;
    }
    DebugWire_EndCount(reply, countAt, count);
}

// Carries the reply and the running count through the untyped context pointer of
// Object_ForEachDefinition.
struct ObjectWalk
{
    IBuffer* reply;
    uint32_t count;
};

// Must be given an ObjectWalk as its context, because the pointer is cast without a check.
void WriteObject(CObjectDefinition* definition, void* context)
{
    auto* walk = static_cast<ObjectWalk*>(context);
    IBuffer* reply = walk->reply;
    DebugWire_U32(reply, static_cast<uint32_t>(definition->objectIndex));
    DebugWire_U32(reply, definition->flags & kObjectSentFlags);
    DebugWire_U32(reply, static_cast<uint32_t>(definition->spriteIndex));
    DebugWire_U32(reply, static_cast<uint32_t>(definition->maskIndex));
    DebugWire_U32(reply, static_cast<uint32_t>(definition->depth));
    DebugWire_U32(reply, static_cast<uint32_t>(definition->parentIndex));
    Debug_WriteString(reply, definition->name);
    // Every type gets a list, even an empty one. The lists carry no type number, so a reader knows
    // the type by position alone.
    for (int32_t type = 0; type < kEventTypeCount; ++type)
        WriteEventsOfType(reply, definition, type);
    ++walk->count;
}

void WriteScript(IBuffer* reply, int32_t index)
{
    const CScript* script = Script_Get(index);
    const CCode* code = script != nullptr ? script->code : nullptr;
    // One no-data word replaces the code index and both handles; the name still follows, so a
    // reader must test that word before reading on.
    if (script == nullptr || script->codeId == kCodeIdNone || code == nullptr)
        DebugWire_U32(reply, kDebugNoData);
    else
    {
        const uint64_t handle = DebugGame_CodeHandle(code);
        DebugWire_U32(reply, static_cast<uint32_t>(script->codeId) & kCodeIdIndexMask);
        DebugWire_U64(reply, handle);
        // The second handle points at the script's start inside its unit: handle 0x1000 with start
        // 0x40 gives 0x1040. A handle of 0 stays 0, as the bare offset would otherwise look like
        // an address.
        DebugWire_U64(reply, handle != 0 ? handle + static_cast<uint32_t>(code->scriptFlagOrStart) : 0);
    }
    // Looked up by index rather than through the record, so it is also written for a slot whose
    // script is null.
    Debug_WriteString(reply, Script_GetNameRaw(index));
}

} // namespace

void Debug_WriteObjects(IBuffer* reply)
{
    ObjectWalk walk = {reply, 0};
    const int countAt = DebugWire_BeginCount(reply);
    Object_ForEachDefinition(WriteObject, &walk);
    // The total is known only once the walk has visited the definitions, so it is filled in last.
    DebugWire_EndCount(reply, countAt, walk.count);
}

void Debug_WriteScripts(IBuffer* reply)
{
    const int countAt = DebugWire_BeginCount(reply);
    const int32_t count = Script_Count();
    for (int32_t index = 0; index < count; ++index)
        WriteScript(reply, index);
    // WriteScript writes one entry for each index, empty slots included, so the slot count is also
    // the entry count. A negative count is sent as 0.
    DebugWire_EndCount(reply, countAt, static_cast<uint32_t>(count > 0 ? count : 0));
}
