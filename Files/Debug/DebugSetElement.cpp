// Sub-command 17: one element of a data structure set from the debugger to a
// string or a real. The old value is released and the new one copied in, as
// the data-structure setters do; an element that does not exist stores
// nothing and answers 0.
#include "Files/Code/SharedString.h"
#include "Files/Debug/DebugCommandsInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsStack.h"
#include "Files/Support/DsTables.h"
#include "Files/Support/DsValue.h"

#include <string>

namespace
{

// Where the new value goes. What position counts depends on kind: a list index, the ordinal of a
// map entry, a depth below the top of a stack, an offset into queue or priority storage, or a
// grid's x. Only a grid uses gridY.
struct ElementTarget
{
    uint32_t kind;
    int32_t index;
    int32_t position;
    int32_t gridY;
};

// A map entry is named by its ordinal in the FindFirst/FindNext walk, not by its key, so the key
// is found first and the value is then stored through Set under it.
bool SetMapEntry(int32_t index, int32_t position, const RValue* value)
{
    // Held until return, so the lookup, the walk and the Set happen under one lock.
    DsMutexScope lock;
    CDS_Map* map = DsMap_Find(index);
    if (map == nullptr || position < 0 || position >= map->Size())
        return false;
    RValue* key = map->FindFirst();
    // Position 0 keeps the first key; position 2 takes two FindNext steps.
    for (int32_t i = 0; i < position && key != nullptr; ++i)
        key = map->FindNext(key);
    if (key == nullptr)
        return false;
    // The key found belongs to the map being changed, so Set is given a separate copy.
    HeldValue keyCopy;
    RValue_CopyFresh(&keyCopy.value, key);
    map->Set(&keyCopy.value, value, nullptr);
    return true;
}

// Stack, queue and priority values are plain slots of their storage; the
// values stored here are strings and reals, which need no collector proxy.
bool SetSequenceSlot(RValue* slot, const RValue* value)
{
    // The slot finders return null for a missing structure or a position out of range; here that
    // becomes a plain false.
    if (slot == nullptr)
        return false;
    DsValue_Assign(slot, value);
    return true;
}

RValue* StackSlot(int32_t index, int32_t position)
{
    CDS_Stack* stack = DsStack_Find(index);
    if (stack == nullptr || position < 0 || position >= stack->Size())
        return nullptr;
    // Position 0 is the top, the last entry stored: with 5 entries, position 0 gives index 4 and
    // position 4 gives index 0.
    return const_cast<RValue*>(stack->Entries()) + (stack->Size() - 1 - position);
}

RValue* QueueSlot(int32_t index, int32_t position)
{
    CDS_Queue* queue = DsQueue_Find(index);
    if (queue == nullptr || position < 0 || position >= queue->Size())
        return nullptr;
    return const_cast<RValue*>(queue->Head()) + position;
}

RValue* PrioritySlot(int32_t index, int32_t position)
{
    CDS_Priority* priority = DsPriority_Find(index);
    if (priority == nullptr || position < 0 || position >= priority->Size())
        return nullptr;
    // Positions follow storage order. Only the value is replaced; the priority stored with it is
    // not touched here.
    return const_cast<RValue*>(priority->Values()) + position;
}

bool SetElement(const ElementTarget& target, const RValue* value)
{
    switch (target.kind)
    {
    case kDebugDsList:
    {
        CDS_List* list = DsList_Find(target.index);
        if (list == nullptr || target.position < 0 || target.position >= list->Size())
            return false;
        list->Replace(target.position, value);
        return true;
    }
    case kDebugDsMap:
        return SetMapEntry(target.index, target.position, value);
    case kDebugDsStack:
        return SetSequenceSlot(StackSlot(target.index, target.position), value);
    case kDebugDsQueue:
        return SetSequenceSlot(QueueSlot(target.index, target.position), value);
    case kDebugDsPriority:
        return SetSequenceSlot(PrioritySlot(target.index, target.position), value);
    case kDebugDsGrid:
    {
        CDS_Grid* grid = DsGrid_Find(target.index);
        if (grid == nullptr || !grid->Contains(target.position, target.gridY))
            return false;
        grid->SetCell(target.position, target.gridY, value);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// A request that ends early returns before anything is changed or written to the reply.
void Debug_SetDsElement(IBuffer* reply, DebugRequest* request)
{
    ElementTarget target = {};
    uint32_t valueType = 0;
    // gridY is read for every kind, so the value type always sits at the same place.
    if (!request->ReadU32(&target.kind) || !request->ReadS32(&target.index) || !request->ReadS32(&target.position) ||
        !request->ReadS32(&target.gridY) || !request->ReadU32(&valueType))
        return;
    HeldValue value;
    // Any type other than the string one is read as a real.
    if (valueType == kDebugSetValueString)
    {
        std::string text;
        if (!request->ReadString(&text))
            return;
        RValue_InitString(&value.value, text.c_str());
    }
    else
    {
        double real = 0.0;
        if (!request->ReadF64(&real))
            return;
        value.value = RValue_MakeReal(real);
    }
    DebugWire_U32(reply, SetElement(target, &value.value) ? 1 : 0);
}
