// Working off the pending lists: the message events broadcast to every
// instance with an Other 76 event (a map of three entries in async_load and
// as the event data), and the moments called on their sequence instances.
//
// Handlers run between the entries. They may destroy what later entries name
// or run a collection: the lists keep their keyframes and instances alive
// (SequenceEventsInternal.h), an entry is read by value at its turn, the
// texts of a message key are copied before its first broadcast, and an
// instance counts only while the instance table still holds it.
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/IO/Async.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Run/Event.h"
#include "Files/Run/StepInternal.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/DsTables.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceClasses.h"
#include "Files/TimeLine/SequenceEventsInternal.h"
#include "Files/TimeLine/SequenceManager.h"

#include <string>
#include <vector>

namespace
{

constexpr const char* kSequenceEventKind = "sequence event";
constexpr const char* kSpriteEventKind = "sprite event";
constexpr int32_t kBroadcastMapEntries = 3;
constexpr int32_t kOtherBroadcastMessage = 76;

CRoomLayers* CurrentRoom()
{
    const LayerServices& services = RoomLayers_Services();
    return services.currentRoom != nullptr ? services.currentRoom() : nullptr;
}

// The message texts of a keyframe's key data, copied; none when the first
// channel holds no message key.
std::vector<std::string> MessageTexts(Keyframe<int>* keyframe)
{
    std::vector<std::string> texts;
    auto* key = keyframe != nullptr ? dynamic_cast<CMessageEventKey*>(keyframe->FirstChannelData()) : nullptr;
    if (key == nullptr || key->messages == nullptr)
        return texts;
    for (int32_t i = 0; i < key->messageCount; ++i)
        texts.emplace_back(key->messages[i] != nullptr ? key->messages[i] : "");
    return texts;
}

// Other 76 for every instance of every object that has it, in the object
// list's order, but not for instances made by this broadcast's handlers. The
// list's count and array are read anew on every round (a handler may rebuild
// it); instance nodes stay until the end-of-phase flush.
void RunBroadcastEvents(int64_t phaseMark)
{
    Step_ForEachWithEvent(kEventOther, kOtherBroadcastMessage, phaseMark,
                          [](CInstance* instance)
                          { PerformEventSafe(instance, instance, kEventOther, kOtherBroadcastMessage); });
}

// One message: its map is async_load and the event data while the sequence
// methods and the Other 76 events run; then both are -1 again and the map,
// when it still exists, is destroyed.
void BroadcastOne(const char* kind, int32_t id, const std::string& message)
{
    const int32_t map = DsMap_CreateWithValues(kBroadcastMapEntries, "event_type", 0.0, kind, "element_id",
                                               static_cast<double>(id), nullptr, "message", 0.0, message.c_str());
    Async_SetAsyncLoad(map);
    EventData_Set(map);
    g_SequenceManager.PerformBroadcastMessageMethods(CurrentRoom());
    RunBroadcastEvents(DispatchCounter_Advance());
    {
        DsMutexScope lock;
        if (map >= 0 && DsMap_Find(map) != nullptr)
            DsMap_Destroy(map);
    }
    Async_SetAsyncLoad(kAsyncNoMap);
    EventData_Set(kEventDataNone);
}

void BroadcastList(SequencePendingList list, const char* kind)
{
    // An entry appended by a handler is broadcast in this round too.
    for (int32_t i = 0; i < SequencePending_Count(list); ++i)
    {
        const SequencePendingEntry entry = SequencePending_At(list, i);
        for (const std::string& message : MessageTexts(entry.keyframe))
            BroadcastOne(kind, entry.id, message);
    }
}

// The function a moment keyframe names, or null.
ZkObjectBase* MomentFunction(Keyframe<int>* keyframe)
{
    auto* key = keyframe != nullptr ? dynamic_cast<CMomentEventKey*>(keyframe->FirstChannelData()) : nullptr;
    const RValue* event = key != nullptr ? key->FindMemberByName(kMomentEventMemberName) : nullptr;
    if (event == nullptr || !RValue_IsFunctionObject(event))
        return nullptr;
    return static_cast<ZkObjectBase*>(event->ptr);
}

} // namespace

void Sequences_BroadcastMessages()
{
    BroadcastList(kPendingMessages, kSequenceEventKind);
}

void Sequences_BroadcastSpriteMessages()
{
    BroadcastList(kPendingSpriteMessages, kSpriteEventKind);
}

void Sequences_ClearSpriteMessages()
{
    SequencePending_Clear(kPendingSpriteMessages);
}

void Sequences_CallMoments()
{
    for (int32_t i = 0; i < SequencePending_Count(kPendingMoments); ++i)
    {
        const SequencePendingEntry entry = SequencePending_At(kPendingMoments, i);
        CSequenceInstance* instance = entry.instance;
        // A moment of an instance an earlier handler destroyed is dropped.
        if (instance == nullptr || g_SequenceManager.GetInstance(instance->id) != instance)
            continue;
        ZkObjectBase* function = MomentFunction(entry.keyframe);
        if (function == nullptr)
            continue;
        GCRootScope keepFunction(function);
        GCRootScope keepSelf(instance);
        RValue result = RValue_MakeUndefined();
        int32_t status = kCallDone;
        Exception_CatchPoint([&] { status = JS_CallFunction(instance, instance, &result, function, 0, nullptr); });
        RValue_DropRef(&result);
        if (status == kCallThrown)
            return;
    }
}
