// Layers of a room: the room's layer state, the depth-ordered layer list,
// finding, renaming, re-depthing (with merging of managed layers) and
// destroying layers, and the room-wide teardown passes.
#include "Files/Room/Layer.h"
#include "Files/Room/LayerInternal.h"
#include "Files/Room/LayerProxy.h"

#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

// Keeps each room's layers in a doubly linked list of rising depth, with a map from id to layer
// beside it. A layer enters both through RoomLayers_InsertLayer and has to leave both before
// RoomLayers_ReleaseLayer frees it; a depth change relinks it or, for managed layers, may merge it
// into another. RoomLayers_InitState comes before other use of a room, and RoomLayers_TermState
// ends it by way of RoomLayers_FreeAll. The services table and the forced layer-system setting are
// shared by all rooms.
LayerServices s_Services{};
// -1 means nothing is forced and the game data decides; 0 and 1 override it.
int32_t s_ForcedLayerSystem = -1;

void IdArray_Append(LayerIdArray* array, int32_t id)
{
    if (array->count >= array->capacity)
    {
        // Doubling from an empty array gives capacities 1, 2, 4, 8, so appends rarely reallocate.
        const int32_t capacity = array->capacity < 1 ? 1 : array->capacity * 2;
        array->ids = static_cast<int32_t*>(ZK_REALLOC(array->ids, static_cast<size_t>(capacity) * sizeof(int32_t)));
        array->capacity = capacity;
    }
    array->ids[array->count++] = id;
}

int32_t IdArray_IndexOf(const LayerIdArray* array, int32_t id)
{
    for (int32_t i = 0; i < array->count; ++i)
    {
        if (array->ids[i] == id)
            return i;
    }
    return -1;
}

void IdArray_RemoveAt(LayerIdArray* array, int32_t index)
{
    // IdArray_IndexOf answers -1 for an unknown id, so removing an id that is not there ends here
    // without effect.
    if (index < 0 || index >= array->count)
        return;
    // The last id fills the gap, so order is not kept: removing index 0 from 4, 7, 9 leaves 9, 7.
    array->ids[index] = array->ids[array->count - 1];
    --array->count;
}

void IdArray_Free(LayerIdArray* array)
{
    ZK_FREE(array->ids);
    *array = LayerIdArray{};
}

template <typename Map> bool Map_Remake(Map* map, int32_t remembered)
{
    // Takes the map's present capacity, else the one saved by RoomLayers_FreeAll, else the
    // default. It is read before Term ends the map.
    int32_t capacity = map->capacity > 0 ? map->capacity : remembered;
    if (capacity <= 0)
        capacity = kRoomLayerMapBuckets;
    map->Term();
    return map->Init(capacity);
}

template <typename Map> void Map_Release(Map* map)
{
    if (map->entries != nullptr && map->deleteCallback != nullptr)
        map->Clear();
    map->Term();
}

// Merge of managed layer `from` into managed layer `into`: elements follow,
// `from` leaves the room and goes back to the pool.
void MergeLayers(CRoomLayers* room, CLayerRecord* from, CLayerRecord* into)
{
    // Each element, and each instance's layerId, has to name `into` before `from` is freed, or
    // they would refer to a layer that is gone.
    for (LayerElement* e = from->elements.first; e != nullptr; e = e->next)
    {
        e->layer = into;
        if (e->kind == kLayerElementInstance)
        {
            InstanceElement* ie = static_cast<InstanceElement*>(e);
            if (ie->instance != nullptr)
                ie->instance->layerId = into->id;
        }
    }
    // The whole chain is hooked on behind the last element of `into` without copying: 3 elements
    // plus 2 give a count of 5. An empty `from` is skipped, since its null `last` would wipe out
    // the tail of `into`.
    if (from->elements.first != nullptr)
    {
        if (into->elements.last != nullptr)
        {
            into->elements.last->next = from->elements.first;
            from->elements.first->prev = into->elements.last;
        }
        else
        {
            into->elements.first = from->elements.first;
        }
        into->elements.last = from->elements.last;
        into->elements.count += from->elements.count;
    }
    // Emptied so that the elements belong to one list only; the ownership setting is kept.
    from->elements = LayerElementList{nullptr, nullptr, 0, from->elements.ownership};
    // Runs after the splice, so that it works on the elements of both layers.
    RoomLayers_MoveDeactivatedToEnd(into);
    RoomLayerList_Unlink(room, from);
    // The id is read for the map while the record still exists. After the release, pointers to
    // `from` are dead, including the one the caller of RoomLayers_SetLayerDepth passed in.
    room->layerMap.Remove(from->id);
    RoomLayers_ReleaseLayer(from);
}

// The elements of a layer the room is freeing, from the first, each taken
// out of the element map and the list before it is ended and freed; instances
// are never destroyed.
void FreeLayerElements(CRoomLayers* room, CLayerRecord* layer)
{
    // Starts again from the head on each round instead of keeping a next pointer, because a
    // clean-up can run scripts that change the list.
    while (layer->elements.first != nullptr)
    {
        LayerElement* e = layer->elements.first;
        RoomLayers_ForgetElement(room, e);
        LayerList_Unlink(layer, e);
        // An element that was never initialised has nothing to end and is only released.
        if (e->initialised)
            RoomLayers_CleanupElement(room, e);
        RoomLayers_ReleaseElement(room, e);
    }
}

void MoveLayerShallower(CRoomLayers* room, CLayerRecord* layer, int32_t depth)
{
    CLayerRecord* p = layer->prev;
    // Passes layers of equal depth too, so the moved layer lands in front of those already there:
    // with 100, 200, 300, moving the 300 layer to 100 puts it first.
    while (p != nullptr && p->depth >= depth)
        p = p->prev;
    // No neighbour was passed, so the layer already stands in the right place.
    if (p == layer->prev)
        return;
    RoomLayerList_Unlink(room, layer);
    // `p` is the nearest layer with a smaller depth; when there is none, the layer goes to the
    // front of the list.
    RoomLayerList_InsertBefore(room, p != nullptr ? p->next : room->first, layer);
}

void MoveLayerDeeper(CRoomLayers* room, CLayerRecord* layer, int32_t depth, bool merge)
{
    for (CLayerRecord* n = layer->next; n != nullptr; n = n->next)
    {
        // The first layer that is strictly deeper marks the place, so the moved layer lands behind
        // those of equal depth: moving 100 to 200 among 200 and 300 puts it between them.
        if (depth < n->depth)
        {
            // Nothing was passed, so the links can stay as they are.
            if (n == layer->next)
                return;
            RoomLayerList_Unlink(room, layer);
            RoomLayerList_InsertBefore(room, n, layer);
            return;
        }
        // Both layers must be managed; otherwise the walk goes on and they stay separate at the
        // same depth. A merge frees `layer`.
        if (depth == n->depth && merge && n->managed && layer->managed)
        {
            MergeLayers(room, layer, n);
            return;
        }
    }
    // No deeper layer was found, so the layer belongs at the end, where it may already be.
    if (room->last == layer)
        return;
    RoomLayerList_Unlink(room, layer);
    RoomLayerList_PushBack(room, layer);
}

} // namespace

// ---- Services ----------------------------------------------------------------------

void RoomLayers_SetServices(const LayerServices* services)
{
    // The table is copied, so the caller's need not outlive the call; null puts back an empty one.
    s_Services = services != nullptr ? *services : LayerServices{};
}

const LayerServices& RoomLayers_Services()
{
    return s_Services;
}

bool RoomLayers_LayerSystemOn()
{
    if (s_ForcedLayerSystem >= 0)
        return s_ForcedLayerSystem != 0;
    return GameData_IsMajorVersion2();
}

void RoomLayers_ForceLayerSystem(int32_t on)
{
    // Folds the input to three states: a negative number stops forcing, 0 forces off, and any
    // other, such as 5, is stored as 1.
    s_ForcedLayerSystem = on < 0 ? -1 : (on != 0 ? 1 : 0);
}

// ---- Texts -------------------------------------------------------------------------

bool Layer_NameEquals(const char* a, const char* b)
{
    // Null matches nothing, not even another null, so a nameless layer is never found by name.
    if (a == nullptr || b == nullptr)
        return false;
    for (;; ++a, ++b)
    {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        // Folds only the letters A to Z, whatever the locale; other bytes must match exactly.
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        // Reached only with equal bytes, so a zero here means both texts ended together; a shorter
        // text already failed above.
        if (ca == 0)
            return true;
    }
}

// ---- Room layer state --------------------------------------------------------------

bool RoomLayers_InitState(CRoomLayers* room)
{
    if (room == nullptr)
        return false;
    *room = CRoomLayers{};
    // The reset above frees nothing, so the room must be new or already ended by
    // RoomLayers_TermState.
    room->ownership = kLayerListOwning;
    // Stops at the first map that fails, leaving the later ones without their Init.
    return room->layerMap.Init(kRoomLayerMapBuckets) && room->elementMap.Init(kRoomLayerMapBuckets) &&
           room->instanceElementMap.Init(kRoomLayerMapBuckets);
}

void RoomLayers_TermState(CRoomLayers* room)
{
    if (room == nullptr)
        return;
    // Comes before the id arrays are freed, because it can run scripts and those should still find
    // the arrays whole.
    RoomLayers_FreeAll(room);
    IdArray_Free(&room->sequenceElements);
    IdArray_Free(&room->fxLayers);
    *room = CRoomLayers{};
}

bool RoomLayers_ResetMaps(CRoomLayers* room)
{
    if (room == nullptr)
        return false;
    room->cachedElement = nullptr;
    // The saved capacities are, in order, those of the layer, element and instance element maps,
    // so a reused room starts at the size it had grown to.
    return Map_Remake(&room->layerMap, room->mapCapacity[0]) && Map_Remake(&room->elementMap, room->mapCapacity[1]) &&
           Map_Remake(&room->instanceElementMap, room->mapCapacity[2]);
}

void RoomLayers_AddSequenceElement(CRoomLayers* room, int32_t elementId)
{
    // Repeats are not filtered: an id added twice needs two removals.
    if (room != nullptr)
        IdArray_Append(&room->sequenceElements, elementId);
}

void RoomLayers_RemoveSequenceElement(CRoomLayers* room, int32_t elementId)
{
    if (room != nullptr)
        IdArray_RemoveAt(&room->sequenceElements, IdArray_IndexOf(&room->sequenceElements, elementId));
}

void RoomLayers_AddFxLayer(CRoomLayers* room, int32_t layerId)
{
    // An id is kept once at most, so one removal is enough however often it was added.
    if (room != nullptr && IdArray_IndexOf(&room->fxLayers, layerId) < 0)
        IdArray_Append(&room->fxLayers, layerId);
}

void RoomLayers_RemoveFxLayer(CRoomLayers* room, int32_t layerId)
{
    if (room != nullptr)
        IdArray_RemoveAt(&room->fxLayers, IdArray_IndexOf(&room->fxLayers, layerId));
}

void RoomLayers_ClearFxLayers(CRoomLayers* room)
{
    // The storage is kept for the next ids.
    if (room != nullptr)
        room->fxLayers.count = 0;
}

// ---- List links --------------------------------------------------------------------

void RoomLayerList_Unlink(CRoomLayers* room, CLayerRecord* layer)
{
    if (layer->prev != nullptr)
        layer->prev->next = layer->next;
    else
        room->first = layer->next;
    if (layer->next != nullptr)
        layer->next->prev = layer->prev;
    else
        room->last = layer->prev;
    // The layer's own links are cleared, so a caller walking the list has to read `next` before
    // unlinking. The id map is not touched here.
    layer->next = nullptr;
    layer->prev = nullptr;
    --room->count;
}

void RoomLayerList_InsertBefore(CRoomLayers* room, CLayerRecord* before, CLayerRecord* layer)
{
    // Null stands for "after the last layer", which is what the search in RoomLayers_InsertLayer
    // ends with for the deepest layer.
    if (before == nullptr)
    {
        RoomLayerList_PushBack(room, layer);
        return;
    }
    layer->next = before;
    // Has to be read before `before->prev` is overwritten below.
    layer->prev = before->prev;
    if (before->prev != nullptr)
        before->prev->next = layer;
    else
        room->first = layer;
    before->prev = layer;
    ++room->count;
}

void RoomLayerList_PushBack(CRoomLayers* room, CLayerRecord* layer)
{
    layer->next = nullptr;
    layer->prev = room->last;
    if (room->last != nullptr)
        room->last->next = layer;
    else
        room->first = layer;
    room->last = layer;
    ++room->count;
}

// ---- Layer values ------------------------------------------------------------------

void RoomLayers_StoreLayerValue(CLayerRecord* layer, RValue* slot, const RValue* value)
{
    // The proxy is made only when the first object value is stored; it then stays until the layer
    // is released, and later values of other kinds take the scoped path too.
    if (RValue_Kind(value) == kRValueObject && layer->proxy == nullptr)
        layer->proxy = new Layer_GCProxy(layer);
    if (layer->proxy == nullptr)
    {
        RValue_Assign(slot, value);
        return;
    }
    // The scope has to be open while the assignment runs; it closes on return.
    GCRootScope scope(layer->proxy);
    RValue_Assign(slot, value);
}

void RoomLayers_ReleaseLayer(CLayerRecord* layer)
{
    // A name that lies in the game data image is not the layer's to free; only a heap copy is.
    if (layer->name != nullptr && !GameData_IsInImage(layer->name))
        ZK_FREE(const_cast<char*>(layer->name));
    layer->name = nullptr;
    RValue_DropRef(&layer->beginScript);
    RValue_DropRef(&layer->endScript);
    RValue_DropRef(&layer->effect);
    LayerEffectInfo_Free(layer->effectInfo);
    layer->effectInfo = nullptr;
    // The proxy was built on this layer, so it is released before the record is freed.
    Layer_GCProxy_Release(layer->proxy);
    layer->proxy = nullptr;
    RoomLayers_FreeLayerRecord(layer);
}

// ---- Layers ------------------------------------------------------------------------

CLayerRecord* RoomLayers_CreateLayer(CRoomLayers* room, int32_t depth, const char* name)
{
    // Taken first, so that a refused id leaves no record behind.
    const int32_t id = RoomLayers_NewLayerId();
    if (id == kLayerNoId)
        return nullptr;
    CLayerRecord* layer = RoomLayers_NewLayerRecord();
    layer->id = id;
    layer->depth = depth;
    layer->name = MemoryManager_CopyText(name);
    // Without a room the layer is linked nowhere, and the caller has to insert or release it.
    if (room != nullptr)
        RoomLayers_InsertLayer(room, layer);
    return layer;
}

CLayerRecord* RoomLayers_CreateManagedLayer(CRoomLayers* room, int32_t depth)
{
    CLayerRecord* layer = RoomLayers_CreateLayer(room, depth, nullptr);
    if (layer != nullptr)
        layer->managed = 1;
    return layer;
}

void RoomLayers_InsertLayer(CRoomLayers* room, CLayerRecord* layer)
{
    if (room == nullptr || layer == nullptr)
        return;
    CLayerRecord* before = room->first;
    // Goes past equal depths, so a new layer stands behind its equals: 200 added to 100, 200, 300
    // goes just before 300.
    while (before != nullptr && before->depth <= layer->depth)
        before = before->next;
    RoomLayerList_InsertBefore(room, before, layer);
    room->layerMap.Insert(layer->id, layer);
}

CLayerRecord* RoomLayers_FindLayer(CRoomLayers* room, int32_t layerId)
{
    if (room == nullptr)
        return nullptr;
    LayerIdMap::Entry* entry = room->layerMap.Find(layerId);
    return entry != nullptr ? entry->value : nullptr;
}

CLayerRecord* RoomLayers_FindLayerByName(CRoomLayers* room, const char* name)
{
    if (room == nullptr || name == nullptr)
        return nullptr;
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
    {
        // The list runs by rising depth, so the layer with the smallest depth wins when names
        // repeat.
        if (Layer_NameEquals(layer->name, name))
            return layer;
    }
    return nullptr;
}

CLayerRecord* RoomLayers_FindLayerAtDepth(CRoomLayers* room, int32_t depth, bool managedOnly)
{
    if (room == nullptr)
        return nullptr;
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
    {
        if (layer->depth == depth && (!managedOnly || layer->managed))
            return layer;
    }
    return nullptr;
}

int32_t RoomLayers_GetLayerDepth(CRoomLayers* room, int32_t layerId)
{
    CLayerRecord* layer = RoomLayers_FindLayer(room, layerId);
    // -1 can also be a real depth, so it does not prove that the layer is missing.
    return layer != nullptr ? layer->depth : -1;
}

int32_t RoomLayers_GetLayerCount(CRoomLayers* room)
{
    return room != nullptr ? room->count : 0;
}

CLayerRecord* RoomLayers_GetLayerByIndex(CRoomLayers* room, int32_t index)
{
    if (room == nullptr || index < 0)
        return nullptr;
    CLayerRecord* layer = room->first;
    // Index 0 is the layer of smallest depth; an index past the end runs off the list and gives
    // null.
    for (int32_t i = 0; layer != nullptr && i < index; ++i)
        layer = layer->next;
    return layer;
}

void RoomLayers_SetLayerName(CLayerRecord* layer, const char* name)
{
    if (layer == nullptr)
        return;
    // The old name is freed before the new one is copied, so `name` must not point into it.
    if (layer->name != nullptr && !GameData_IsInImage(layer->name))
        ZK_FREE(const_cast<char*>(layer->name));
    layer->name = MemoryManager_CopyText(name);
}

void RoomLayers_SetLayerDepth(CRoomLayers* room, CLayerRecord* layer, int32_t depth, bool merge)
{
    // An unchanged depth returns at once, so it neither reorders nor merges.
    if (room == nullptr || layer == nullptr || depth == layer->depth)
        return;
    const int32_t old = layer->depth;
    layer->depth = depth;
    // Only a move to a greater depth can merge; a layer moved the other way stays separate even
    // when `merge` is set. After a merge `layer` is freed and must not be used.
    if (depth < old)
        MoveLayerShallower(room, layer, depth);
    else
        MoveLayerDeeper(room, layer, depth, merge);
}

void RoomLayers_SetLayerDepthById(CRoomLayers* room, int32_t layerId, int32_t depth, bool merge)
{
    RoomLayers_SetLayerDepth(room, RoomLayers_FindLayer(room, layerId), depth, merge);
}

void RoomLayers_DestroyLayer(CRoomLayers* room, int32_t layerId)
{
    CLayerRecord* layer = RoomLayers_FindLayer(room, layerId);
    // The flag makes a nested call for the same layer return here, should removing an element lead
    // back to this function.
    if (layer == nullptr || layer->beingDestroyed)
        return;
    layer->beingDestroyed = 1;
    // Takes the head each time, so the loop ends only because each removal takes that element out
    // of the list.
    while (layer->elements.first != nullptr)
        RoomLayers_RemoveElement(room, layer, layer->elements.first, true);
    RoomLayerList_Unlink(room, layer);
    room->layerMap.Remove(layer->id);
    RoomLayers_ReleaseLayer(layer);
}

int32_t RoomLayers_CheckDepthOrder(CRoomLayers* room)
{
    if (room == nullptr)
        return 1;
    for (CLayerRecord* layer = room->first; layer != nullptr && layer->next != nullptr; layer = layer->next)
    {
        // Equal neighbours count as ordered; an empty room and a null one also answer 1.
        if (layer->next->depth < layer->depth)
            return 0;
    }
    return 1;
}

int32_t RoomLayers_ElementListHasCycle(LayerElement* first)
{
    LayerElement* slow = first;
    LayerElement* fast = first;
    while (fast != nullptr && fast->next != nullptr)
    {
        // One pointer takes single steps and the other double ones; they can meet again only if
        // the list loops back, otherwise the fast one reaches the end.
        slow = slow->next;
        fast = fast->next->next;
        if (slow == fast)
            return 1;
    }
    return 0;
}

// ---- Room-wide ---------------------------------------------------------------------

void RoomLayers_FreeAll(CRoomLayers* room)
{
    if (room == nullptr)
        return;
    // Sequence elements end their instances first: the Clean-up events run
    // scripts, which must not meet a half-freed list.
    RoomLayers_VisitElementsById(room,
                                 [](CRoomLayers* r, CLayerRecord*, LayerElement* e)
                                 {
                                     // This pass ends only sequences and releases no records, so
                                     // the lists stay whole while their scripts run.
                                     if (e->initialised && e->kind == kLayerElementSequence)
                                         RoomLayers_CleanupElement(r, e);
                                 });
    // A sequence a clean-up started above still ends here, running scripts:
    // every record leaves the maps and its list before it is ended or freed,
    // so those scripts meet a whole (shrinking) room.
    while (room->first != nullptr)
    {
        CLayerRecord* layer = room->first;
        // A script that asks to destroy this layer meanwhile is turned away by
        // RoomLayers_DestroyLayer, so the layer is not freed twice.
        layer->beingDestroyed = 1;
        FreeLayerElements(room, layer);
        RoomLayerList_Unlink(room, layer);
        room->layerMap.Remove(layer->id);
        RoomLayers_ReleaseLayer(layer);
    }
    room->first = nullptr;
    room->last = nullptr;
    room->count = 0;
    room->cachedElement = nullptr;
    // Saved before the maps are released, for RoomLayers_ResetMaps. A map without entries leaves
    // the earlier figure alone, so a second call does not lose it.
    if (room->layerMap.entries != nullptr)
        room->mapCapacity[0] = room->layerMap.capacity;
    if (room->elementMap.entries != nullptr)
        room->mapCapacity[1] = room->elementMap.capacity;
    if (room->instanceElementMap.entries != nullptr)
        room->mapCapacity[2] = room->instanceElementMap.capacity;
    Map_Release(&room->layerMap);
    Map_Release(&room->instanceElementMap);
    Map_Release(&room->elementMap);
}

void RoomLayers_CleanupRoom(CRoomLayers* room)
{
    if (room == nullptr)
        return;
    RoomLayers_VisitElementsById(room,
                                 [](CRoomLayers* r, CLayerRecord*, LayerElement* e)
                                 {
                                     // Ends the elements but leaves the layers, lists and maps
                                     // standing, unlike RoomLayers_FreeAll.
                                     if (e->initialised)
                                         RoomLayers_CleanupElement(r, e);
                                 });
    // Cleared after the visit, so it names no instance once the room's elements have been ended.
    LayerScriptInstance = nullptr;
}
