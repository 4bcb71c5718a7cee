// Creating, copying, changing and destroying instances.
#include "Files/Run/InstanceCommands.h"

#include "Files/Base/Console.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Event.h"
#include "Files/Run/InstanceCommandsInternal.h"

namespace
{

// What a copy does not take from its original: where the original stands in
// its life (marked, deactivated, its destroy events run, a change waiting),
// its place on a layer, in the collision tree and in a sequence. A copy
// starts with these as a new instance does.
constexpr uint32_t kCopyDropsFlags = kInstanceFlagDestroyed | kInstanceFlagDeactivated | kInstanceFlagDestroyEventsRun |
                                     kInstanceFlagOnLayer | kInstanceFlagInCollisionTree | kInstanceFlagSequenceCreated |
                                     kInstanceFlagInSequence | kInstanceFlagObjectChangePending |
                                     kInstanceFlagInDeactivatedList;
// Held by value and empty at the start; the code that calls a service tests its pointer first, as
// PointHolds does.
InstanceCommandServices g_Services;

constexpr int32_t kEventSubZero = 0;

// The new instance's creation: its sequence instance, PreCreate and Create,
// then the created mark.
CInstance* FinishCreation(CInstance* instance, ZkObjectBase* sequenceInstance)
{
    // The room may have made no instance; the null goes back to the caller and no event runs.
    if (instance == nullptr)
        return nullptr;
    if (sequenceInstance != nullptr)
    {
        instance->sequenceInstance = sequenceInstance;
        instance->instanceFlags |= kInstanceFlagSequenceCreated | kInstanceFlagInSequence;
        // The instance now refers to another collected object, and the barrier tells the collector
        // of the new reference. All of this precedes the events, so PreCreate and Create already
        // find the sequence instance in place.
        GC_WriteBarrier(instance, sequenceInstance);
    }
    PerformEventSafe(instance, instance, kEventPreCreate, kEventSubZero);
    PerformEventSafe(instance, instance, kEventCreate, kEventSubZero);
    // Set only after both events, so code that runs inside Create still finds the mark clear.
    instance->instanceFlags |= kInstanceFlagCreated;
    return instance;
}

// Raises the error itself, with the index put after the message, so callers only have to leave
// when this is false.
bool CheckObject(int32_t objectIndex, const char* message)
{
    if (Object_Exists(objectIndex))
        return true;
    RaiseRuntimeError("%s%d", message, objectIndex);
    return false;
}

// Null when the service is not filled in; the layer lookups are handed that null as it is.
CRoomLayers* CurrentRoomLayers()
{
    const LayerServices& layers = RoomLayers_Services();
    return layers.currentRoom != nullptr ? layers.currentRoom() : nullptr;
}

CInstance* CreateOnLayer(CLayerRecord* layer, int32_t objectIndex, ZkObjectBase* sequenceInstance, float x, float y)
{
    CRoomRecord* room = Commands_Room();
    if (room == nullptr)
        return nullptr;
    return FinishCreation(room->CreateInstanceOnLayer(layer, objectIndex, x, y), sequenceInstance);
}

// Clean-up only, then the deletion mark: the destroy without its Destroy
// event (flag 0x80 stays clear). The cache of its side is marked stale as
// CInstance_Destroy does: a cache still holding the instance would hand out
// a deleted instance after the next list update.
void MarkWithoutDestroyEvent(CInstance* instance)
{
    // The event runs before the mark is set, so the instance is not yet marked destroyed while its
    // Clean Up code runs.
    PerformEventSafe(instance, instance, kEventCleanUp, kEventSubZero);
    instance->instanceFlags |= kInstanceFlagDestroyed;
    // Goes up once with each destroyed mark. Run_CheckInstances reports a room with more marked
    // instances than this count.
    ++g_RoomPendingDeletions;
    InstanceCache_MarkSideStale(instance);
}

// Without the collision service no instance holds the point, so Command_PositionDestroy and
// Command_PositionChange leave every instance as it was.
bool PointHolds(CInstance* instance, float x, float y)
{
    return g_Services.collidePoint != nullptr && g_Services.collidePoint(instance, x, y);
}
} // namespace

// ---- Shared ----------------------------------------------------------------------------

CRoomRecord* Commands_Room()
{
    return Room_Current();
}

// Raises the error for null and for a collected object of another kind, and tells the caller to
// stop by returning false.
bool Commands_CheckInstance(const CInstance* instance)
{
    if (instance != nullptr && instance->kind == kObjectKindInstance)
        return true;
    RaiseRuntimeError("%s", kCommandErrorNotInstance);
    return false;
}

const InstanceCommandServices& Commands_Services()
{
    return g_Services;
}

const InstanceCommandServices& InstanceCommands_Services()
{
    return g_Services;
}

void InstanceCommands_SetServices(const InstanceCommandServices* services)
{
    // The table is copied, so the caller need not keep its own. Null puts the empty table back.
    g_Services = services != nullptr ? *services : InstanceCommandServices{};
}

// ---- Create ------------------------------------------------------------------------------

CInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, ZkObjectBase* sequenceInstance, float x,
                                       float y)
{
    CRoomRecord* room = Commands_Room();
    // The room is tested first: without one the result is null and no error is raised, even for an
    // object that does not exist.
    if (room == nullptr || !CheckObject(objectIndex, kCommandErrorNoObjectCreate))
        return nullptr;
    return FinishCreation(room->CreateInstanceAtDepth(depth, objectIndex, x, y), sequenceInstance);
}

CInstance* Command_InstanceCreateLayer(int32_t objectIndex, int32_t layerId, ZkObjectBase* sequenceInstance, float x,
                                       float y)
{
    if (!CheckObject(objectIndex, kCommandErrorNoObjectCreate))
        return nullptr;
    // Having no current room ends in the same way as an unknown layer, with the message below.
    CLayerRecord* layer = Commands_Room() != nullptr ? RoomLayers_FindLayer(CurrentRoomLayers(), layerId) : nullptr;
    if (layer == nullptr)
    {
        // An unknown layer id only writes to the console, while an unknown layer name raises a
        // runtime error in Command_InstanceCreateLayerByName.
        g_pConsole->Output("%s", kCommandNoLayer);
        return nullptr;
    }
    return CreateOnLayer(layer, objectIndex, sequenceInstance, x, y);
}

CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, const char* layerName, ZkObjectBase* sequenceInstance,
                                             float x, float y)
{
    if (!CheckObject(objectIndex, kCommandErrorNoObjectCreate))
        return nullptr;
    // Both the lookup and the error text use the name, so a null is replaced before either sees
    // it.
    const char* name = layerName != nullptr ? layerName : "";
    CLayerRecord* layer = Commands_Room() != nullptr ? RoomLayers_FindLayerByName(CurrentRoomLayers(), name) : nullptr;
    if (layer == nullptr)
    {
        RaiseRuntimeError(kCommandErrorNoLayerName, name);
        return nullptr;
    }
    return CreateOnLayer(layer, objectIndex, sequenceInstance, x, y);
}

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y)
{
    CRoomRecord* room = Commands_Room();
    if (room == nullptr || !CheckObject(objectIndex, kCommandErrorNoObjectCreate))
        return nullptr;
    return FinishCreation(room->CreateInstance(objectIndex, x, y), nullptr);
}

// ---- Copy ------------------------------------------------------------------------------------

int32_t Command_InstanceCopy(CInstance* self, bool performEvents)
{
    CRoomRecord* room = Commands_Room();
    if (room == nullptr || self == nullptr || self->kind != kObjectKindInstance)
        return kCommandFailed;
    // The id is taken before the copy is made, so when none is to be had nothing has been created
    // that would need undoing.
    const int32_t id = Room_NextInstanceId();
    if (id == kRoomNoId)
        return kCommandFailed;
    CInstance* copy = CInstance_New(id, self->objectIndex, true, self->x, self->y);
    copy->CopyFrom(self, true);
    // Follows CopyFrom so that the copy ends up under its own id, whatever was taken over from the
    // original.
    copy->SetId(id, false);
    // Has to come after CopyFrom, which could bring the original's flags back, and before
    // AddInstance, so that the room receives an instance without marks of deletion, deactivation
    // or a waiting change.
    copy->instanceFlags &= ~kCopyDropsFlags;
    room->AddInstance(copy);
    // Without the events the created mark is not set here either. It is not among the dropped
    // flags, so clearing them leaves it as it was.
    if (performEvents)
    {
        PerformEventSafe(copy, copy, kEventPreCreate, kEventSubZero);
        PerformEventSafe(copy, copy, kEventCreate, kEventSubZero);
        copy->instanceFlags |= kInstanceFlagCreated;
    }
    return id;
}

// ---- Change --------------------------------------------------------------------------------------

void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents)
{
    if (!CheckObject(objectIndex, kCommandErrorNoObjectChange))
        return;
    // A change to the object the instance already has does nothing at all: no events run, even
    // when they were asked for.
    if (!Commands_CheckInstance(instance) || instance->objectIndex == objectIndex)
        return;
    if (!performEvents)
    {
        instance->ChangeObject(objectIndex);
        return;
    }
    // An instance whose destroy events have begun does not get them a second time. The flag is
    // only read here, not set, so a later CInstance_Destroy still runs Destroy and Clean Up for
    // the new object.
    if ((instance->instanceFlags & kInstanceFlagDestroyEventsRun) == 0)
    {
        PerformEventSafe(instance, instance, kEventDestroy, kEventSubZero);
        PerformEventSafe(instance, instance, kEventCleanUp, kEventSubZero);
    }
    // Stands between the two pairs of events: Destroy and Clean Up run before the change,
    // PreCreate and Create after it.
    instance->ChangeObject(objectIndex);
    PerformEventSafe(instance, instance, kEventPreCreate, kEventSubZero);
    PerformEventSafe(instance, instance, kEventCreate, kEventSubZero);
}

// ---- Destroy --------------------------------------------------------------------------------------

void CInstance_Destroy(CInstance* instance)
{
    if (!Commands_CheckInstance(instance))
        return;
    if ((instance->instanceFlags & kInstanceFlagDestroyEventsRun) != 0)
        return;
    // Set before the events run. If the Destroy event destroys its own instance again, that inner
    // call returns at the test above, so the events do not repeat and the deletion is counted
    // once.
    instance->instanceFlags |= kInstanceFlagDestroyEventsRun;
    PerformEventSafe(instance, instance, kEventDestroy, kEventSubZero);
    PerformEventSafe(instance, instance, kEventCleanUp, kEventSubZero);
    // This only marks the instance. It stays linked in its room list until the pending deletions
    // are carried out, so a walk over the list can still meet it.
    instance->instanceFlags |= kInstanceFlagDestroyed;
    ++g_RoomPendingDeletions;
    InstanceCache_MarkSideStale(instance);
}

void Command_InstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent)
{
    CWithIterator walk;
    walk.Init(target, self, other, false);
    for (CInstance* instance = walk.Current(); instance != nullptr; instance = walk.Current())
    {
        // The walk moves on before the events run, so it does not depend on the state they leave
        // this instance in.
        walk.Next();
        // The events of an instance handled earlier may have destroyed this one in the meantime.
        if (!Commands_IsLive(instance))
            continue;
        if (runDestroyEvent)
            CInstance_Destroy(instance);
        else
            MarkWithoutDestroyEvent(instance);
    }
}

void Command_PositionDestroy(float x, float y)
{
    CRoomRecord* room = Commands_Room();
    if (room == nullptr)
        return;
    for (CInstance* instance = room->activeFirst; instance != nullptr;)
    {
        // Read before CInstance_Destroy runs the instance's events, so the walk does not need its
        // link afterwards.
        CInstance* next = instance->roomNext;
        if (PointHolds(instance, x, y))
            CInstance_Destroy(instance);
        instance = next;
    }
}

void Command_PositionChange(int32_t objectIndex, bool performEvents, float x, float y)
{
    // Checked once before the walk, so a missing object raises one error, and does so even when no
    // instance lies at the point.
    if (!CheckObject(objectIndex, kCommandErrorNoObjectChange))
        return;
    CRoomRecord* room = Commands_Room();
    if (room == nullptr)
        return;
    for (CInstance* instance = room->activeFirst; instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        if (PointHolds(instance, x, y))
            Command_InstanceChange(instance, objectIndex, performEvents);
        instance = next;
    }
}
