// The event methods of sequences ("event_step" ...): members of the sequence
// object, called with a playing instance of it as self.
//
// A method may change the room's sequence elements, destroy the instance or
// the sequence, or run a collection: the room's list is read again by index
// after every call, the element, instance and sequence are found by id at
// each turn, and the method and its self stay on the root stack while it
// runs.
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Run/EventNames.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceManager.h"

namespace
{

constexpr int32_t kAnySubType = -1;
constexpr int32_t kOtherAsyncSystem = 75;
constexpr int32_t kOtherBroadcastMessage = 76;
constexpr const char* kBroadcastMethodName = "event_broadcast_message";

// Which dispatch uses a name.
enum MethodScope : uint32_t
{
    kScopeInstance = 0x1, // PerformSequenceEvent
    kScopeRoom = 0x2,     // PerformRoomSequenceEvents
};

struct SequenceMethodRow
{
    int32_t type;
    int32_t subType; // kAnySubType: any
    const char* name;
    uint32_t scopes;
};

const SequenceMethodRow kSequenceMethods[] = {
    {kEventCreate, kAnySubType, "event_create", kScopeInstance},
    {kEventDestroy, kAnySubType, "event_destroy", kScopeInstance},
    {kEventStep, kStepNormal, "event_step", kScopeInstance | kScopeRoom},
    {kEventStep, kStepBegin, "event_step_begin", kScopeInstance | kScopeRoom},
    {kEventStep, kStepEnd, "event_step_end", kScopeInstance | kScopeRoom},
    {kEventOther, kOtherAsyncSystem, "event_async_system", kScopeRoom},
    {kEventOther, kOtherBroadcastMessage, "event_broadcast_message", kScopeRoom},
    {kEventCleanUp, kAnySubType, "event_clean_up", kScopeInstance},
};

const char* MethodName(int32_t type, int32_t subType, uint32_t scope)
{
    for (const SequenceMethodRow& row : kSequenceMethods)
    {
        if (row.type == type && (row.subType == kAnySubType || row.subType == subType) && (row.scopes & scope) != 0)
            return row.name;
    }
    return nullptr;
}

// The sequence's member `name` when it is a function object, else null.
ZkObjectBase* SequenceMethod(CSequence* sequence, const char* name)
{
    const RValue* member = sequence != nullptr ? sequence->FindMemberByName(name) : nullptr;
    if (member == nullptr || !RValue_IsFunctionObject(member))
        return nullptr;
    return static_cast<ZkObjectBase*>(member->ptr);
}

// Calls the method with the instance as self, no arguments; the result is
// dropped. False when a script exception is to be passed on at once.
bool CallMethod(ZkObjectBase* method, CSequenceInstance* instance)
{
    GCRootScope keepMethod(method);
    GCRootScope keepSelf(instance);
    RValue result = RValue_MakeUndefined();
    int32_t status = kCallDone;
    Exception_CatchPoint([&] { status = JS_CallFunction(instance, instance, &result, method, 0, nullptr); });
    RValue_DropRef(&result);
    return status != kCallThrown;
}

// The playing instance of the room's sequence element `elementId` and its
// sequence; false when the element, the instance or the sequence is missing
// or the instance is paused or finished.
bool PlayingElement(CRoomLayers* room, int32_t elementId, CSequenceInstance** instance, CSequence** sequence)
{
    LayerElement* element = RoomLayers_FindElement(room, elementId, nullptr);
    if (element == nullptr || element->kind != kLayerElementSequence)
        return false;
    *instance = g_SequenceManager.GetInstance(static_cast<SequenceElement*>(element)->sequenceInstance);
    if (*instance == nullptr || (*instance)->paused || (*instance)->finished)
        return false;
    *sequence = g_SequenceManager.GetSequence((*instance)->sequence);
    return *sequence != nullptr;
}

// Calls `name` for every playing sequence element of the room, the element
// list read again after every call; `resetBoundSelf` makes the method run
// with the instance as self even when it was bound to another.
void CallForRoom(CRoomLayers* room, const char* name, bool resetBoundSelf)
{
    if (room == nullptr || name == nullptr)
        return;
    for (int32_t i = 0; i < room->sequenceElements.count; ++i)
    {
        CSequenceInstance* instance = nullptr;
        CSequence* sequence = nullptr;
        if (!PlayingElement(room, room->sequenceElements.ids[i], &instance, &sequence))
            continue;
        ZkObjectBase* method = SequenceMethod(sequence, name);
        if (method == nullptr)
            continue;
        if (resetBoundSelf)
        {
            RValue& bound = static_cast<CScriptRef*>(method)->boundSelf;
            RValue_DropRef(&bound);
            bound = RValue_MakeReal(0.0);
        }
        if (!CallMethod(method, instance))
            return;
    }
}

} // namespace

void CSequenceManager::PerformRoomSequenceEvents(CRoomLayers* room, int32_t eventType, int32_t subType)
{
    CallForRoom(room, MethodName(eventType, subType, kScopeRoom), false);
}

void CSequenceManager::PerformSequenceEvent(CSequenceInstance* instance, int32_t eventType, int32_t subType)
{
    const char* name = MethodName(eventType, subType, kScopeInstance);
    if (instance == nullptr || name == nullptr)
        return;
    ZkObjectBase* method = SequenceMethod(GetSequence(instance->sequence), name);
    if (method != nullptr)
        CallMethod(method, instance);
}

void CSequenceManager::PerformBroadcastMessageMethods(CRoomLayers* room)
{
    CallForRoom(room, kBroadcastMethodName, true);
}
