// The live room: instantiating a template, and the operations that put
// instances into the room's two lists and take them out again.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Run/Event.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

constexpr uint32_t kBlendMask = 0xFFFFFFu;
constexpr int32_t kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;
// Persistent instances are left out because CleanUpPersistentInstances sends them their event
// separately.
constexpr uint32_t kCleanUpSkipped = kInstanceFlagDestroyed | kInstanceFlagDeactivated | kInstanceFlagPersistent;
constexpr uint32_t kObjectIndexedFlags = kObjectDefFlagHasCollisionEvents | kObjectDefFlagIndexedOnDemand;

// The list is a set of pointers to the room's own fields, so the list helpers change head, tail
// and count in place.
InstanceRoomList ActiveList(CRoomRecord* room)
{
    return InstanceRoomList{&room->activeFirst, &room->activeLast, &room->activeCount};
}

InstanceRoomList DeactivatedList(CRoomRecord* room)
{
    return InstanceRoomList{&room->deactivatedFirst, &room->deactivatedLast, &room->deactivatedCount};
}

// The activation commands' cached lists name what the room lists held when
// they were built: any instance entering or leaving a list makes them stale.
void MarkListsChanged()
{
    const InstanceLoopServices& services = InstanceLoop_Services();
    if (services.markCachedListsStale != nullptr)
        services.markCachedListsStale();
}

void IdMap_Add(CInstance* instance)
{
    InstanceIdMap_Init();
    g_InstanceIdMap.Add(instance->id, instance);
}

// Matches by id, not by pointer: the question is whether a placement's instance already exists
// among the carried ones. Without both services nothing counts as carried.
bool IsCarried(int32_t id)
{
    const RoomServices& services = Room_Services();
    if (services.carriedCount == nullptr || services.carriedAt == nullptr)
        return false;
    const int32_t count = services.carriedCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const CInstance* carried = services.carriedAt(i);
        if (carried != nullptr && carried->id == id)
            return true;
    }
    return false;
}

// Step 5 of instance creation: an object without either spatial mark whose
// ancestor has one is indexed on demand too.
void MarkIndexedFromAncestors(CInstance* instance)
{
    CObjectDefinition* definition = Object_Get(instance->objectIndex);
    if (definition == nullptr || (definition->flags & kObjectIndexedFlags) != 0)
        return;
    // The nearest marked ancestor ends the search. The mark is stored on the definition, not on
    // the instance, so later instances of the object leave at the test above.
    for (const CObjectDefinition* up = definition->parent; up != nullptr; up = up->parent)
    {
        if ((up->flags & kObjectIndexedFlags) != 0)
        {
            definition->flags |= kObjectDefFlagIndexedOnDemand;
            return;
        }
    }
}

// The colour word holds the blend in its low 24 bits and alpha in the top 8: 0x80FF0000 gives
// blend 0xFF0000 and alpha 128 / 255, about 0.502. UpdatePlainDrawing comes last so that it sees
// both new values.
void ApplyColour(CInstance* instance, uint32_t colour)
{
    instance->imageBlend = colour & kBlendMask;
    instance->imageAlpha = float(colour >> kAlphaShift) / kAlphaScale;
    instance->UpdatePlainDrawing();
}

// The source must be another room, since this room's texts are freed before the source's are read.
// Backgrounds and views are copied by value into the blocks this room already has, so the two
// rooms share none of them.
void CopySettings(CRoomRecord* room, const CRoomRecord* source)
{
    RoomText_Free(room->caption);
    room->caption = MemoryManager_CopyText(source->caption);
    room->speed = source->speed;
    room->width = source->width;
    room->height = source->height;
    room->persistent = source->persistent;
    room->showColour = source->showColour;
    room->colour = source->colour;
    RoomText_Free(room->creationCodeText);
    room->creationCodeText = MemoryManager_CopyText(source->creationCodeText);
    room->creationCode = source->creationCode;
    room->physics = source->physics;
    room->gravityX = source->gravityX;
    room->gravityY = source->gravityY;
    room->pixelsToMetres = source->pixelsToMetres;
    for (int32_t i = 0; i < kRoomBackgroundCount; ++i)
        *room->backgrounds[i] = *source->backgrounds[i];
    room->enableViews = source->enableViews;
    room->clearViewBackground = source->clearViewBackground;
    room->clearDisplayBuffer = source->clearDisplayBuffer;
    const auto clone = Room_Services().cameraClone;
    for (int32_t i = 0; i < kRoomViewCount; ++i)
    {
        RoomView* view = room->views[i];
        // The assignment below would overwrite the surface and camera this room's view already
        // has, so both are kept aside and put back. With layers on, the view then gets a clone of
        // the source's camera, or -1 when there is no clone service.
        const int32_t surface = view->surface;
        const int32_t camera = view->cameraId;
        *view = *source->views[i];
        view->surface = surface;
        view->cameraId = camera;
        if (Room_LayersOn())
            view->cameraId = clone != nullptr ? clone(source->views[i]->cameraId) : -1;
    }
}

// A copy of a live instance of the source room (kept in list order).
CInstance* CopyInstance(const CInstance* source, bool active)
{
    // Made as a blank with id 0 and filled by CopyFrom. IdMap_Add reads the copy's id, so it has
    // to come after that.
    CInstance* copy = CInstance_New(0, Object_InternalIndex(), false, 0.0f, 0.0f);
    if (copy == nullptr)
        return nullptr;
    copy->CopyFrom(source, active);
    GC_AddRoot(copy);
    IdMap_Add(copy);
    return copy;
}

// A new instance of the object under the next instance id, joined to its
// object's lists; null once the ids have run out.
CInstance* NewInstance(int32_t object, float x, float y)
{
    // The id is taken before the instance is made, so a failed creation still uses one up.
    const int32_t id = Room_NextInstanceId();
    return id != kRoomNoId ? CInstance_New(id, object, true, x, y) : nullptr;
}

// The layer state activation changes reposition in: the current room's.
CRoomLayers* CurrentLayers(CRoomRecord* fallback)
{
    CRoomRecord* current = Room_Current();
    return current != nullptr ? &current->layers : &fallback->layers;
}

} // namespace

// Depth grows from activeFirst to activeLast, which is why drawing starts at the tail. The depth
// has to be set before this call; changing it afterwards does not move the instance.
void CRoomRecord::InsertActiveByDepth(CInstance* instance)
{
    InstanceRoomList_InsertByDepth(ActiveList(this), instance);
    MarkListsChanged();
}

// Appends without sorting and overwrites both links, so the instance must already be out of any
// other list. The in-list mark is left to the callers, which set it right after.
void CRoomRecord::AppendDeactivated(CInstance* instance)
{
    instance->roomNext = nullptr;
    instance->roomPrev = deactivatedLast;
    if (deactivatedLast != nullptr)
        deactivatedLast->roomNext = instance;
    else
        deactivatedFirst = instance;
    deactivatedLast = instance;
    ++deactivatedCount;
    MarkListsChanged();
}

// Makes this room from a source in three steps: settings, then placement data, then live content.
// A room with runtimeData gets its own record and lists; any other room borrows the source's.
// Placed instances are made only when `instantiate` is set and the source has a record, but the
// source's live instances are copied either way.
void CRoomRecord::CopyFrom(CRoomRecord* source, bool resetFirst, bool instantiate)
{
    // Comes before the null test, so a null source with resetFirst still leaves a reset room.
    if (resetFirst)
        Reset();
    if (source == nullptr)
        return;
    CopySettings(this, source);
    const RoomServices& services = Room_Services();
    if (source->physicsWorld != nullptr && services.physicsCopyWorld != nullptr)
        physicsWorld = services.physicsCopyWorld(source->physicsWorld);
    if (Room_LayersOn())
        RoomLayers_CopyFrom(&layers, &source->layers);

    if (runtimeData != 0)
    {
        if (CreateEmptyData())
        {
            int32_t recordSpeed = kRoomDefaultSpeed;
            // The record is raw bytes, so the speed goes through memcpy rather than a typed
            // pointer. A source without a record gives the default speed.
            if (source->dataRecord != nullptr)
                memcpy(&recordSpeed, source->dataRecord + kRoomRecordSpeed, sizeof(recordSpeed));
            memcpy(dataRecord + kRoomRecordSpeed, &recordSpeed, sizeof(recordSpeed));
            RoomPlacementList* instances = RoomPlacementList_CopyWith(source->instancePlacements, 0);
            RoomPlacementList* tileList = RoomPlacementList_CopyWith(source->tilePlacements, 0);
            if (instances != nullptr)
            {
                // The empty list CreateEmptyData has just made is shared with nobody, so it is
                // freed at once. Clearing the field keeps the freed pointer from being handed to
                // the retired lists by ReplacePlacements.
                RoomPlacementList_Free(instancePlacements);
                instancePlacements = nullptr;
                ReplacePlacements(false, instances);
            }
            if (tileList != nullptr)
            {
                RoomPlacementList_Free(tilePlacements);
                tilePlacements = nullptr;
                ReplacePlacements(true, tileList);
            }
        }
    }
    else
    {
        // Borrowed from the source and marked as not owned. This sharing is why ReplacePlacements
        // retires an old list instead of freeing it.
        dataRecord = source->dataRecord;
        dataRecord2 = source->dataRecord2;
        instancePlacements = source->instancePlacements;
        ownsInstancePlacements = 0;
    }

    if (instantiate && source->dataRecord != nullptr)
    {
        if (source->tilePlacements != nullptr)
            TilesFromPlacements(source->tilePlacements);
        if (source->instancePlacements != nullptr)
            InstantiatePlacements(source->instancePlacements);
    }
    else if (runtimeData == 0)
        CopyTiles(source);

    for (const CInstance* from = source->activeFirst; from != nullptr; from = from->roomNext)
    {
        CInstance* copy = CopyInstance(from, true);
        if (copy != nullptr)
            InsertActiveByDepth(copy);
    }
    for (const CInstance* from = source->deactivatedFirst; from != nullptr; from = from->roomNext)
    {
        CInstance* copy = CopyInstance(from, false);
        if (copy == nullptr)
            continue;
        AppendDeactivated(copy);
        copy->instanceFlags |= kInstanceFlagInDeactivatedList;
    }
}

// Makes one instance for each usable placement and enters it in the layers, the active list, the
// id map and the spatial index. The room's layers must be filled first, as each instance finds its
// layer by id; CopyFrom copies them before it calls this. The ids of the instances really made end
// up in placedIds, in placement order.
void CRoomRecord::InstantiatePlacements(const RoomPlacementList* list)
{
    ZK_FREE(placedIds);
    placedIdCount = 0;
    // Room for at least one id, so an empty list doesn't ask for a block of size 0. At most one id
    // is stored per entry, so the array can't overflow. Without memory nothing is placed.
    placedIds = static_cast<int32_t*>(ZK_ALLOC(size_t(list->count > 0 ? list->count : 1) * sizeof(int32_t)));
    if (placedIds == nullptr)
        return;
    // The loop puts each new instance's object into the event context, so the caller's context is
    // saved here and put back at the end.
    const EventContext saved = Event_GetContext();
    const uint8_t* const* entries = RoomPlacementList_Entries(list);
    for (int64_t i = 0; i < list->count; ++i)
    {
        if (entries[i] == nullptr)
            continue;
        const RoomInstancePlacement placement = RoomPlacement_ReadInstance(entries[i]);
        // A carried instance keeps its id from room to room; making its placement again would give
        // two instances one id.
        if (placement.objectIndex < 0 || IsCarried(placement.id))
            continue;
        CInstance* instance =
            CInstance_New(placement.id, placement.objectIndex, true, float(placement.x), float(placement.y));
        if (instance == nullptr)
            continue;
        instance->creationCode = Code_GetByIndex(placement.creationCode);
        instance->preCreationCode = Code_GetByIndex(placement.preCreateCode);
        instance->SetImageXScale(placement.xScale);
        instance->SetImageYScale(placement.yScale);
        instance->imageSpeed = placement.imageSpeed;
        instance->SetImageIndex(float(placement.imageIndex));
        ApplyColour(instance, placement.colour);
        instance->SetImageAngle(placement.rotation);
        EventContext context = Event_GetContext();
        context.object = instance->objectIndex;
        Event_SetContext(context);
        // Runs once position, scale, image and angle are set.
        instance->SetupPhysics(this);
        if (Room_LayersOn())
        {
            const int32_t layerId = RoomLayers_GetInstanceLayerId(&layers, instance->id);
            CLayerRecord* layer = RoomLayers_FindLayer(&layers, layerId);
            // An instance whose layer is not found stays in the room without one.
            if (layer != nullptr)
                RoomLayers_AttachInstanceTo(&layers, layer, instance);
        }
        GC_AddRoot(instance);
        InsertActiveByDepth(instance);
        IdMap_Add(instance);
        RoomSpatial_AddInstance(instance);
        placedIds[placedIdCount++] = instance->id;
    }
    Event_SetContext(saved);
}

// The instance keeps the depth CInstance_New gave it. Null means the ids have run out or the
// instance couldn't be made.
CInstance* CRoomRecord::CreateInstance(int32_t object, float x, float y)
{
    CInstance* instance = NewInstance(object, x, y);
    if (instance != nullptr)
        EnterCreated(instance, nullptr);
    return instance;
}

CInstance* CRoomRecord::CreateInstanceAtDepth(int32_t depth, int32_t object, float x, float y)
{
    CInstance* instance = NewInstance(object, x, y);
    if (instance == nullptr)
        return nullptr;
    // Set before EnterCreated, which sorts the instance into the active list by this value.
    instance->depth = float(depth);
    EnterCreated(instance, nullptr);
    return instance;
}

CInstance* CRoomRecord::CreateInstanceOnLayer(CLayerRecord* layer, int32_t object, float x, float y)
{
    // Tested before NewInstance, so a missing layer costs no instance id.
    if (layer == nullptr)
        return nullptr;
    CInstance* instance = NewInstance(object, x, y);
    if (instance == nullptr)
        return nullptr;
    instance->depth = float(layer->depth);
    EnterCreated(instance, layer);
    return instance;
}

// The shared last part of every creation path. The caller has to set the depth first, since the
// active list is sorted here. A null layer leaves the choice of layer to
// RoomLayers_AttachInstance.
void CRoomRecord::EnterCreated(CInstance* instance, CLayerRecord* layer)
{
    instance->SetupPhysics(this);
    GC_AddRoot(instance);
    InsertActiveByDepth(instance);
    IdMap_Add(instance);
    if (Room_LayersOn())
    {
        if (layer != nullptr)
            RoomLayers_AttachInstanceTo(&layers, layer, instance);
        else
            RoomLayers_AttachInstance(&layers, instance);
    }
    // Comes before the spatial add, so that an indexing mark inherited from an ancestor is already
    // on the definition by then.
    MarkIndexedFromAncestors(instance);
    RoomSpatial_AddInstance(instance);
}

void CRoomRecord::AddInstance(CInstance* instance)
{
    if (instance != nullptr)
        EnterCreated(instance, nullptr);
}

void CRoomRecord::UnlinkFromItsList(CInstance* instance)
{
    // The list that holds it: an instance deactivated in this step is still
    // in the active list until the activation changes are applied.
    const InstanceRoomList deactivated = DeactivatedList(this);
    // The mark alone isn't trusted: the list is searched as well. The last branch takes an
    // instance that sits in the deactivated list without carrying the mark.
    if ((instance->instanceFlags & kInstanceFlagInDeactivatedList) != 0 &&
        InstanceRoomList_Contains(deactivated, instance))
        InstanceRoomList_Unlink(deactivated, instance);
    else if (InstanceRoomList_Contains(ActiveList(this), instance))
        InstanceRoomList_Unlink(ActiveList(this), instance);
    else
        InstanceRoomList_Unlink(deactivated, instance);
    MarkListsChanged();
}

// Takes the instance out of its layer, the id map and the room list, but leaves its GC root alone.
// Callers that are done with the instance remove the root themselves, as DeleteMarkedInstances and
// DestroyList do.
void CRoomRecord::RemoveFromList(CInstance* instance)
{
    if (Room_LayersOn())
        RoomLayers_DetachInstance(&layers, instance);
    InstanceIdMap_Remove(instance->id, instance);
    instance->Unlink();
    UnlinkFromItsList(instance);
}

void CRoomRecord::RemoveInstance(CInstance* instance)
{
    if (instance == nullptr)
        return;
    // Saved and put back so that the instance leaves the room with its object definition intact.
    // Its GC root also stays, which keeps it alive for a caller that carries it elsewhere.
    CObjectDefinition* const definition = instance->objectDef;
    RemoveFromList(instance);
    instance->objectDef = definition;
}

// Narrower than RemoveInstance: it drops the GC root and the list link but doesn't touch the layer
// or the id map. If the list named by the mark doesn't hold the instance, nothing changes, not
// even the root.
void CRoomRecord::UnlinkInstance(CInstance* instance)
{
    if (instance == nullptr)
        return;
    // Being linked says nothing of which list holds it (any instance behind a
    // list's head has a predecessor): its mark does.
    const bool deactivated = (instance->instanceFlags & kInstanceFlagInDeactivatedList) != 0;
    const InstanceRoomList list = deactivated ? DeactivatedList(this) : ActiveList(this);
    if (!InstanceRoomList_Contains(list, instance))
        return;
    GC_RemoveRoot(instance);
    InstanceRoomList_Unlink(list, instance);
    MarkListsChanged();
}

// Instances are only marked during the step and taken out here, with g_RoomPendingDeletions saying
// how many to expect. With 3 marked and all 3 active, the first pass brings the counter to 0 and
// the deactivated list isn't walked.
void CRoomRecord::DeleteMarkedInstances()
{
    const int32_t marked = g_RoomPendingDeletions;
    if (marked <= 0)
    {
        g_RoomPendingDeletions = 0;
        return;
    }
    // For a large batch the spatial index is dropped once and rebuilt once, around the removals.
    const bool rebuild = marked > kRoomDeletionRebuildThreshold;
    if (rebuild)
        RoomSpatial_Delete();
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        CInstance* instance = pass == 0 ? activeFirst : deactivatedFirst;
        while (instance != nullptr)
        {
            // Read before the removal, which takes the instance's links away.
            CInstance* next = instance->roomNext;
            if ((instance->instanceFlags & kInstanceFlagDestroyed) != 0)
            {
                RemoveFromList(instance);
                GC_RemoveRoot(instance);
                --g_RoomPendingDeletions;
            }
            instance = next;
        }
        if (g_RoomPendingDeletions <= 0)
            break;
    }
    if (rebuild)
        RoomSpatial_Rebuild();
    // Marks that matched no instance in either list must not carry over to the next call.
    g_RoomPendingDeletions = 0;
}

// kInstanceFlagDeactivated says where an instance should be, kInstanceFlagInDeactivatedList where
// it is; this brings the two together. One that was deactivated and activated again within the
// step has the first flag clear and stays put. Instances moved by the first loop are passed over
// by the second, so none moves twice.
void CRoomRecord::ApplyActivationChanges()
{
    for (CInstance* instance = deactivatedFirst; instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        if ((instance->instanceFlags & kInstanceFlagDeactivated) == 0)
        {
            InstanceRoomList_Unlink(DeactivatedList(this), instance);
            InsertActiveByDepth(instance);
            instance->instanceFlags &= ~kInstanceFlagInDeactivatedList;
            // An instance whose object change waits joins its new object's
            // lists in the flush's object-change step, now that it is active.
            if (instance->objectDef != nullptr && (instance->instanceFlags & kInstanceFlagObjectChangePending) == 0)
                instance->objectDef->AddInstance(instance);
            if (Room_LayersOn())
                RoomLayers_OnActivationChanged(CurrentLayers(this), instance);
        }
        instance = next;
    }
    for (CInstance* instance = activeFirst; instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        if ((instance->instanceFlags & kInstanceFlagDeactivated) != 0)
        {
            InstanceRoomList_Unlink(ActiveList(this), instance);
            AppendDeactivated(instance);
            // A deactivated instance leaves its object's lists; the loop above adds it again on
            // activation.
            if (instance->objectDef != nullptr)
                instance->objectDef->RemoveInstance(instance);
            instance->instanceFlags |= kInstanceFlagInDeactivatedList;
            if (Room_LayersOn())
                RoomLayers_OnActivationChanged(CurrentLayers(this), instance);
        }
        instance = next;
    }
}

// Takes the head again on each round instead of remembering a next pointer, so it ends only when
// the list is empty. It sends no CleanUp event itself.
void CRoomRecord::DestroyList(bool deactivated)
{
    CInstance*& first = deactivated ? deactivatedFirst : activeFirst;
    while (first != nullptr)
    {
        CInstance* instance = first;
        InstanceLoop_RemoveFromPendingLists(instance);
        RemoveFromList(instance);
        // Not in the list any more (it was linked where its bit did not say).
        if (first == instance)
            InstanceRoomList_Unlink(deactivated ? DeactivatedList(this) : ActiveList(this), instance);
        GC_RemoveRoot(instance);
    }
    (deactivated ? deactivatedLast : activeLast) = nullptr;
    (deactivated ? deactivatedCount : activeCount) = 0;
}

void CRoomRecord::DestroyActiveInstances()
{
    DestroyList(false);
}

void CRoomRecord::DestroyDeactivatedInstances()
{
    DestroyList(true);
}

void CRoomRecord::CleanUpPersistentInstances()
{
    for (CInstance* instance = activeFirst; instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        // Only the active list is walked, so deactivated persistent instances get no event here.
        if ((instance->instanceFlags & kInstanceFlagPersistent) != 0)
            PerformEventSafe(instance, instance, kEventCleanUp, 0);
        instance = next;
    }
}

void RoomLive_CleanUpBeforeClear(CRoomRecord* room)
{
    for (CInstance* instance = room->activeFirst; instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        if ((instance->instanceFlags & kCleanUpSkipped) == 0)
            PerformEventSafe(instance, instance, kEventCleanUp, 0);
        instance = next;
    }
}

void RoomLive_RemoveCarried(CRoomRecord* room)
{
    const RoomServices& services = Room_Services();
    if (services.carriedCount == nullptr || services.carriedAt == nullptr)
        return;
    const int32_t count = services.carriedCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CInstance* carried = services.carriedAt(i);
        // The search is needed because RemoveInstance ends in an unlink that doesn't check
        // membership, and a carried instance may be in neither list of this room.
        if (carried != nullptr && (InstanceRoomList_Contains(ActiveList(room), carried) ||
                                   InstanceRoomList_Contains(DeactivatedList(room), carried)))
            room->RemoveInstance(carried);
    }
}

void CRoomRecord::DumpActiveList()
{
    g_pConsole->Output("Dump active list\n");
    int32_t shown = 0;
    // Stops after kRoomDumpLimit lines, from the smallest depth up.
    for (CInstance* instance = activeFirst; instance != nullptr && shown < kRoomDumpLimit;
         instance = instance->roomNext, ++shown)
        g_pConsole->Output("0x%p\t%f\t%s\n", static_cast<void*>(instance), double(instance->depth),
                           Object_Name(instance->objectIndex));
}
