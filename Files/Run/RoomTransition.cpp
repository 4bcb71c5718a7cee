// Room transitions: room start (first visit and revisit of a kept room, the
// carried persistent instances, the creation of placed instances), room end,
// and the end of the game.
#include "Files/Run/RoomTransition.h"

#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Event.h"
#include "Files/Run/Frame.h"
#include "Files/Run/InstanceCheck.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/RoomTransitionInternal.h"
#include "Files/Run/Runner.h"
#include "Files/Run/SavedGame.h"
#include "Files/Run/Step.h"
#include "Files/Run/StepInternal.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

namespace
{

RoomTransitionServices s_services = {};

// Instance flags a carried instance must not have: destroyed, deactivated.
constexpr uint32_t kInstanceNotLive = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
constexpr uint32_t kPersistentLiveMask = kInstanceNotLive | kInstanceFlagPersistent;
// Every generation of the collector at the end of the game.
constexpr int32_t kGCAllGenerations = 4;

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void DeleteMarked(CRoomRecord* room)
{
    if (room != nullptr)
        room->DeleteMarkedInstances();
}

// UpdateActiveLists followed by the deletion of marked instances.
void FlushAndDelete()
{
    UpdateActiveLists();
    DeleteMarked(Room_Current());
}

// The instance leaves its object's lists only when it is in them: a
// definition that is gone takes nothing back.
void AddToObject(CInstance* instance)
{
    CObjectDefinition* object = Object_Get(instance->objectIndex);
    if (object == nullptr)
        return;
    instance->objectDef = object;
    object->AddInstance(instance);
}

// An object without its own collision or on-demand mark whose ancestor has
// one of them is indexed on demand too.
void InheritIndexedMark(CInstance* instance)
{
    constexpr uint32_t kMarks = kObjectDefFlagHasCollisionEvents | kObjectDefFlagIndexedOnDemand;
    CObjectDefinition* object = Object_Get(instance->objectIndex);
    if (object == nullptr || (object->flags & kMarks) != 0)
        return;
    for (CObjectDefinition* parent = object->parent; parent != nullptr; parent = parent->parent)
    {
        if ((parent->flags & kMarks) != 0)
        {
            Object_MarkIndexed(object);
            return;
        }
    }
}

// The layer of a carried instance's remembered name: the room's layer of
// that name, or a new one at the instance's depth; null without a name.
CLayerRecord* LayerForCarried(CRoomRecord* room, CInstance* instance, const char* name)
{
    if (name == nullptr)
        return nullptr;
    CLayerRecord* layer = RoomLayers_FindLayerByName(&room->layers, name);
    if (layer == nullptr)
        layer = RoomLayers_CreateLayer(&room->layers, static_cast<int32_t>(instance->depth), name);
    return layer;
}

// Puts the instance on the layer (or its own, or a managed one of its
// depth), taking the layer's depth when the layer exists.
void PlaceOnLayer(CRoomRecord* room, CInstance* instance, CLayerRecord* layer)
{
    instance->instanceFlags &= ~kInstanceFlagOnLayer;
    instance->layerId = layer != nullptr ? layer->id : kInstanceNoLayer;
    RoomLayers_AttachInstance(&room->layers, instance);
    if (layer != nullptr)
        instance->depth = static_cast<float>(layer->depth);
}

CInstance* FindIn(CInstance* first, int32_t id)
{
    for (CInstance* instance = first; instance != nullptr; instance = instance->roomNext)
        if (instance->id == id)
            return instance;
    return nullptr;
}

// A deactivated instance of the room that holds the carried instance's id
// (the room was left with it deactivated while a copy of its placement went
// on as persistent) takes a new id, so that the room holds each id once.
// The carried instance, the one the game has run since, keeps its id; the
// deactivated one keeps its state and stays deactivated.
void FreeIdFromDeactivated(CRoomRecord* room, int32_t id)
{
    for (CInstance* holder = FindIn(room->deactivatedFirst, id); holder != nullptr;
         holder = FindIn(room->deactivatedFirst, id))
    {
        if (!room->GiveInstanceNewId(holder))
            return;
    }
}

// A persistent instance placed in the room as well: the placed one takes the
// carried state over and gets no creation events; the carried one is
// dropped.
void TakeOverCarried(CRoomRecord* room, CInstance* placed, CInstance* carried, CLayerRecord* layer)
{
    if (Step_NewerData())
    {
        placed->depth = carried->depth;
        RoomLayers_DetachInstance(&room->layers, placed);
    }
    // The placed instance stays in the active list, so it stays in its
    // (perhaps new) object's lists.
    placed->CopyFrom(carried, true);
    placed->ResetPhysics(room);
    placed->instanceFlags |= kInstanceFlagCreationDone;
    PlaceOnLayer(room, placed, layer);
    placed->instanceFlags &= ~kInstanceFlagInCollisionTree;
    // The carried copy enters no room, so no room roots it (this also drops
    // its physics object): once the carried list lets go of it, the collector
    // takes it.
    GC_RemoveRoot(carried);
}

// The room it left released its collector root as it took it out of its
// lists, and the carried list has held it since with a root of its own; the
// new room roots it as it roots the instances it makes.
void EnterCarried(CRoomRecord* room, CInstance* carried, CLayerRecord* layer)
{
    GC_AddRoot(carried);
    AddToObject(carried);
    carried->MarkDirty();
    const int32_t holder = RoomLayers_GetInstanceLayerId(&room->layers, carried->id);
    if (holder != kInstanceNoLayer)
        RoomLayers_RemoveInstanceById(&room->layers, RoomLayers_FindLayer(&room->layers, holder), carried->id);
    carried->ResetPhysics(room);
    g_InstanceIdMap.Add(carried->id, carried);
    room->InsertActiveByDepth(carried);
    PlaceOnLayer(room, carried, layer);
    carried->instanceFlags &= ~kInstanceFlagInCollisionTree;
    carried->instanceFlags |= kInstanceFlagCreationDone;
    InheritIndexedMark(carried);
}

void CarryPersistentInstances(CRoomRecord* room)
{
    for (int32_t i = 0; i < Run_PersistentInstanceCount(); ++i)
    {
        CInstance* carried = Run_PersistentInstanceAt(i);
        CLayerRecord* layer = LayerForCarried(room, carried, Run_PersistentLayerNameAt(i));
        CInstance* placed = FindIn(room->activeFirst, carried->id);
        if (placed != nullptr && placed != carried)
        {
            TakeOverCarried(room, placed, carried, layer);
            continue;
        }
        // Before the carried instance enters: it takes over the room's layer
        // element of its id, which must not be the deactivated holder's.
        FreeIdFromDeactivated(room, carried->id);
        EnterCarried(room, carried, layer);
    }
    PersistentList_Reset();
}

// Revisit of a kept room: its live instances return to the object lists,
// the id map and the spatial index, its deactivated ones to the id map.
void ReturnKeptInstances(CRoomRecord* room)
{
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
    {
        AddToObject(instance);
        instance->ResetPhysics(room);
        g_InstanceIdMap.Add(instance->id, instance);
        instance->instanceFlags &= ~kInstanceFlagInCollisionTree;
        if (s_services.spatialIndexAdd != nullptr)
            s_services.spatialIndexAdd(instance);
    }
    for (CInstance* instance = room->deactivatedFirst; instance != nullptr; instance = instance->roomNext)
    {
        instance->ResetPhysics(room);
        g_InstanceIdMap.Add(instance->id, instance);
        instance->instanceFlags &= ~kInstanceFlagInCollisionTree;
    }
    if (s_services.spatialIndexRebuild != nullptr)
        s_services.spatialIndexRebuild(true);
}

void RunCode(CCode* code, CInstance* self)
{
    if (code == nullptr)
        return;
    RValue result = RValue_MakeUndefined();
    CCode_Execute(self, self, code, &result);
    RValue_DropRef(&result);
}

// The placed instances' Pre-create, pre-creation code, Create and creation
// code, in placement order.
void CreatePlacedInstances(CRoomRecord* room)
{
    for (int32_t i = 0; i < room->placedIdCount; ++i)
    {
        CInstance* instance = g_InstanceIdMap.Find(room->placedIds[i]);
        if (instance == nullptr)
            continue;
        if ((instance->instanceFlags & kInstanceFlagCreationDone) != 0)
        {
            instance->instanceFlags &= ~kInstanceFlagCreationDone;
            continue;
        }
        if ((instance->instanceFlags & kInstanceFlagDestroyed) != 0)
            continue;
        Instance_PerformEvent(instance, instance, instance->objectIndex, kEventPreCreate, 0);
        RunCode(instance->preCreationCode, instance);
        Instance_PerformEvent(instance, instance, instance->objectIndex, kEventCreate, 0);
        RunCode(instance->creationCode, instance);
        instance->instanceFlags |= kInstanceFlagCreated;
    }
    ZK_FREE(room->placedIds);
    room->placedIds = nullptr;
    room->placedIdCount = 0;
    FlushAndDelete();
}

// The room's creation code, run by a temporary instance under event type -2.
void RunRoomCreationCode(CRoomRecord* room)
{
    if (room->creationCode == nullptr)
        return;
    const EventContext saved = Event_GetContext();
    Event_SetContext(EventContext{kEventTypeRoomCreationCode, -1, kEventContextNoObject});
    CInstance* runner = CInstance_New(0, kObjectNone, false, 0.0f, 0.0f);
    try
    {
        RunCode(room->creationCode, runner);
    }
    catch (...)
    {
        delete runner;
        Event_SetContext(saved);
        throw;
    }
    delete runner;
    Event_SetContext(saved);
}

void GameStartEvents()
{
    PerformEventAll(kEventOther, kOtherGameStart);
    FlushAndDelete();
}

// The new room of a first visit, made from its template.
CRoomRecord* InstantiateRoom(int32_t roomIndex)
{
    auto* room = new CRoomRecord();
    if (!RoomLive_Set(roomIndex, room))
    {
        delete room;
        return nullptr;
    }
    Room_SetCurrent(room, roomIndex);
    room->CopyFrom(Room_Get(roomIndex), false, true);
    return room;
}

// A copy of the instance's layer name for the carried list; null when it is
// on no layer or on a managed one.
const char* CarriedLayerName(CRoomRecord* room, const CInstance* instance)
{
    if (instance->layerId == kInstanceNoLayer)
        return nullptr;
    const CLayerRecord* layer = RoomLayers_FindLayer(&room->layers, instance->layerId);
    if (layer == nullptr || layer->managed != 0)
        return nullptr;
    return layer->name;
}

void CollectPersistentInstances(CRoomRecord* room)
{
    PersistentList_Reset();
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
    {
        instance->DeletePhysicsObject();
        if ((instance->instanceFlags & kPersistentLiveMask) == kInstanceFlagPersistent)
            PersistentList_Append(instance, CarriedLayerName(room, instance));
    }
}

// A kept room's live instances leave the object lists, their layers (the
// layer id stays) and the id map until the next visit; its deactivated
// instances (in no object list, their elements kept at the ends of their
// layers) leave the id map too, so that no id names an instance of a room
// that is not running.
void PutKeptRoomToRest(CRoomRecord* room)
{
    for (CInstance* instance = room->activeFirst; instance != nullptr; instance = instance->roomNext)
    {
        if ((instance->instanceFlags & kPersistentLiveMask) != 0)
            continue;
        if (instance->objectDef != nullptr)
            instance->objectDef->RemoveInstance(instance);
        const int32_t layerId = instance->layerId;
        RoomLayers_DetachInstance(&room->layers, instance);
        instance->layerId = layerId;
        // Out of the map only: the room keeps the instance for the next visit.
        InstanceIdMap_Remove(instance->id, instance);
    }
    for (CInstance* instance = room->deactivatedFirst; instance != nullptr; instance = instance->roomNext)
        InstanceIdMap_Remove(instance->id, instance);
    RoomLayers_CleanupRoom(&room->layers);
    Call(s_services.spatialIndexReset);
}

void ApplyPendingActivation(CRoomRecord* room)
{
    InstancePendingList* activation = InstanceLoop_ActivationList();
    if (activation->count == 0)
        return;
    room->ApplyActivationChanges();
    InstancePendingList_Clear(activation);
}

// The instance built-ins' cached lists are out of date.
void NoteListsChanged()
{
    const InstanceLoopServices& loop = InstanceLoop_Services();
    if (loop.markCachedListsStale != nullptr)
        loop.markCachedListsStale();
}

// "-memoryreport": a full collection runs and the recycled objects are
// deleted first, so that the report holds what the game keeps, not what the
// collector has yet to reach (which grows while frames have no time to spare).
void ReportSettledMemory()
{
    GC_CollectAndDispose();
    GC_FreeRecycleLists();
    Call(s_services.allocatorMemoryReport);
    // The allocator's own figure too: the C heap's holds what libraries
    // allocate for themselves, which comes and goes with their threads.
    g_pConsole->Output("Allocator bytes in use = %llu\n",
                       static_cast<unsigned long long>(MemoryManager_GetAllocatorBytesInUse()));
}

} // namespace

void RoomTransition_SetServices(const RoomTransitionServices* services)
{
    s_services = services != nullptr ? *services : RoomTransitionServices{};
}

const RoomTransitionServices& RoomTransition_Services()
{
    return s_services;
}

void Run_StartRoom(int32_t roomIndex, bool gameStart)
{
    g_run.RoomChangeCode = kRoomChangeNone;
    if (gameStart)
        IO_Clear();
    Call(s_services.particlesClearEffects);

    CRoomRecord* room = RoomLive_Get(roomIndex);
    const bool revisit = room != nullptr;
    if (revisit)
    {
        Room_SetCurrent(room, roomIndex);
        ReturnKeptInstances(room);
    }
    else
    {
        room = InstantiateRoom(roomIndex);
        if (room == nullptr)
        {
            Room_SetCurrent(nullptr, roomIndex);
            return;
        }
    }

    if (s_services.spatialIndexRebuild != nullptr &&
        (s_services.spatialIndexExists == nullptr || !s_services.spatialIndexExists()))
        s_services.spatialIndexRebuild(true);
    if (Step_NewerData() && s_services.camerasRoomStart != nullptr)
        s_services.camerasRoomStart(room);
    RoomLayers_RoomStart(&room->layers);
    Call(s_services.particlesRoomStart);
    Call(s_services.applyWindowSize);

    CarryPersistentInstances(room);

    if (revisit)
    {
        FlushAndDelete();
        if (gameStart)
            GameStartEvents();
    }
    else
    {
        CreatePlacedInstances(room);
        if (gameStart)
            GameStartEvents();
        RunRoomCreationCode(room);
    }
    PerformEventAll(kEventOther, kOtherRoomStart);
    Call(s_services.layerEffectsRoomStart);
    FlushAndDelete();
    ZK_VALIDATE(Run_CheckInstances(InstanceCheckPoint::Settled));
    if (g_RunnerOptions.memoryReportEachRoom)
        ReportSettledMemory();
}

void Run_EndRoom(bool gameEnd)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    if (s_services.camerasRoomEnd != nullptr)
        s_services.camerasRoomEnd(room);

    FlushAndDelete();
    const int32_t pending = g_run.RoomChangeCode;
    g_run.RoomChangeCode = kRoomChangeNone;
    Call(s_services.layerEffectsRoomEnd);
    PerformEventAll(kEventOther, kOtherRoomEnd);
    FlushAndDelete();
    if (gameEnd)
    {
        PerformEventAll(kEventOther, kOtherGameEnd);
        room->CleanUpPersistentInstances();
        FlushAndDelete();
    }
    g_run.RoomChangeCode = pending;
    Call(s_services.particlesRoomEnd);
    Call(s_services.virtualKeysClear);
    ApplyPendingActivation(room);

    CollectPersistentInstances(room);
    if (room->persistent != 0)
    {
        for (int32_t i = 0; i < Run_PersistentInstanceCount(); ++i)
            room->RemoveInstance(Run_PersistentInstanceAt(i));
        FlushAndDelete();
    }
    NoteListsChanged();
    if (room->persistent != 0)
    {
        PutKeptRoomToRest(room);
    }
    else
    {
        RoomLayers_CleanupRoom(&room->layers);
        RoomLive_Delete(Room_CurrentIndex());
        Room_SetCurrent(nullptr, Room_CurrentIndex());
    }
    InstancePendingList_Clear(InstanceLoop_ActivationList());
}

void Run_MoveToRoom(int32_t roomIndex)
{
    SavedGameMoveHold hold;
    Run_EndRoom(false);
    Run_StartRoom(roomIndex, false);
    hold.Complete();
}

void Run_StartFirstRoom()
{
    SavedGameMoveHold hold;
    Run_MarkStarted(true);
    RoomLive_FreeAll();
    PersistentList_Reset();
    const bool waiting = s_services.debuggerWaitForConnection != nullptr && s_services.debuggerWaitForConnection();
    if (!waiting)
    {
        int32_t first = g_run.RoomChangeCode;
        if (first == kRoomChangeNone || first == kRoomChangeRestart)
        {
            first = Room_First();
            g_run.RoomChangeCode = first;
        }
        // An ending game (or a game without rooms) starts no room.
        if (first >= 0)
            Run_StartRoom(first, true);
    }
    if (g_run.RoomChangeCode >= 0)
    {
        const int32_t next = g_run.RoomChangeCode;
        Frame_NoteRoomSwitch(Room_CurrentIndex(), next);
        Run_MoveToRoom(next);
    }
    hold.Complete();
    // With a report at every room start the first room has had its own.
    if (!g_RunnerOptions.memoryReportEachRoom)
        Call(s_services.allocatorMemoryReport);
}

void Run_EndGameRooms()
{
    Exception_CatchPoint(
        []
        {
            Run_MarkStarted(false);
            Run_EndRoom(true);
            RoomLive_FreeAll();
            Room_SetCurrent(nullptr, kRoomChangeNone);
            if (s_services.extensionRunFinal != nullptr && !s_services.extensionRunFinal())
                return;
            Call(s_services.audioStopAll);
            Text_ResetState();
            Call(s_services.renderStateInit);
            Call(s_services.spatialIndexReset);
            Call(s_services.layerEffectsClear);
            GC_Collect(kGCAllGenerations);
        });
}
