// Elements on layers: ids, the order inside a layer, finding, moving,
// removing, and starting and ending their run-time state.
#include "Files/Room/Layer.h"
#include "Files/Room/LayerInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <vector>

namespace
{

constexpr const char* kLayerSequenceInstanceFailed = "Couldn't create new sequence instance for layer element\n";

// Tells whether an element belongs to the run of active instances at the head of a layer, behind
// which RoomLayers_LinkElement places other kinds. An instance element with no bound instance, or
// with a deactivated one, does not count.
bool IsActiveBoundInstance(const LayerElement* e)
{
    if (e->kind != kLayerElementInstance)
        return false;
    const CInstance* instance = static_cast<const InstanceElement*>(e)->instance;
    return instance != nullptr && (instance->instanceFlags & kInstanceFlagDeactivated) == 0;
}

// What an element's kind owns, released; an instance element leaves the
// instance-element map and lets go of its instance.
void ReleaseOwned(CRoomLayers* room, LayerElement* element)
{
    switch (element->kind)
    {
    case kLayerElementBackground:
    {
        BackgroundElement* b = static_cast<BackgroundElement*>(element);
        // The pointer is cleared along with the free, so releasing the same element again would
        // not free the data twice.
        ZK_FREE(b->data);
        b->data = nullptr;
        break;
    }
    case kLayerElementInstance:
    {
        InstanceElement* ie = static_cast<InstanceElement*>(element);
        // The room may be null, in which case there is no map to leave but the instance is still
        // unbound.
        if (room != nullptr)
        {
            // Only this element's own entry: a later element of the same
            // instance id may have replaced it.
            InstanceElementMap::Entry* entry = room->instanceElementMap.Find(ie->instanceId);
            if (entry != nullptr && entry->value == ie)
                room->instanceElementMap.Remove(ie->instanceId);
        }
        RoomLayers_UnbindInstanceElement(ie);
        break;
    }
    case kLayerElementTileBatch:
    {
        TileBatchElement* t = static_cast<TileBatchElement*>(element);
        ZK_FREE(t->source);
        t->source = nullptr;
        break;
    }
    case kLayerElementTilemap:
    {
        TilemapElement* t = static_cast<TilemapElement*>(element);
        // Cells that still lie inside the loaded game data are not a heap block of their own and
        // must not be freed; only a separately allocated array is.
        if (t->cells != nullptr && !GameData_IsInImage(t->cells))
            ZK_FREE(t->cells);
        t->cells = nullptr;
        break;
    }
    default:
        break;
    }
}

// Gives each block of the batch back and leaves the list empty, so that the batch can be built
// again.
void ReturnTileBlocks(TileBatchElement* batch)
{
    for (TileBlock* block = batch->blocks.first; block != nullptr;)
    {
        // Read before the block is freed, because its link is gone afterwards.
        TileBlock* next = block->next;
        RoomLayers_FreeTileBlock(block);
        block = next;
    }
    batch->blocks.first = nullptr;
    batch->blocks.last = nullptr;
    batch->blocks.count = 0;
}

// A missing service counts as a failure, like a negative id. On failure the element stays linked
// but uninitialised, so a later RoomLayers_InitElement tries again and cleanup skips it.
void CreateSequenceInstance(CRoomLayers* room, SequenceElement* element)
{
    const LayerServices& services = RoomLayers_Services();
    const int32_t id = services.createSequenceInstance != nullptr ? services.createSequenceInstance(element) : -1;
    if (id < 0)
    {
        g_pConsole->Output("%s", kLayerSequenceInstanceFailed);
        return;
    }
    // The registration, the instance id and the initialised mark must be in place before the
    // Create event, so that a script which removes the element finds complete state to clean up.
    RoomLayers_AddSequenceElement(room, element->id);
    element->sequenceInstance = id;
    element->initialised = 1;
    // The event's script may destroy the element: nothing here touches it
    // afterwards.
    if (services.sequenceCreateEvent != nullptr)
        services.sequenceCreateEvent(id);
}

} // namespace

// ---- List links --------------------------------------------------------------------

void LayerList_Unlink(CLayerRecord* layer, LayerElement* element)
{
    // The element must be in this very layer's list: the ends and the count are changed on the
    // layer passed in, without a check. element->layer is left as it was.
    if (element->prev != nullptr)
        element->prev->next = element->next;
    else
        layer->elements.first = element->next;
    if (element->next != nullptr)
        element->next->prev = element->prev;
    else
        layer->elements.last = element->prev;
    element->next = nullptr;
    element->prev = nullptr;
    --layer->elements.count;
}

// The element must not be in a list already, since its old links are overwritten. In an empty list
// it becomes the last element as well as the first.
void LayerList_PushFront(CLayerRecord* layer, LayerElement* element)
{
    element->prev = nullptr;
    element->next = layer->elements.first;
    if (layer->elements.first != nullptr)
        layer->elements.first->prev = element;
    else
        layer->elements.last = element;
    layer->elements.first = element;
    ++layer->elements.count;
}

// The mirror of LayerList_PushFront, with the same precondition; in an empty list the element also
// becomes the first.
void LayerList_PushBack(CLayerRecord* layer, LayerElement* element)
{
    element->next = nullptr;
    element->prev = layer->elements.last;
    if (layer->elements.last != nullptr)
        layer->elements.last->next = element;
    else
        layer->elements.first = element;
    layer->elements.last = element;
    ++layer->elements.count;
}

void LayerList_InsertAfter(CLayerRecord* layer, LayerElement* after, LayerElement* element)
{
    // No predecessor means the head of the list, which lets callers pass the result of a search
    // that found nothing.
    if (after == nullptr)
    {
        LayerList_PushFront(layer, element);
        return;
    }
    element->prev = after;
    element->next = after->next;
    if (after->next != nullptr)
        after->next->prev = element;
    else
        layer->elements.last = element;
    // Changed last, because the lines above still need the old successor.
    after->next = element;
    ++layer->elements.count;
}

// ---- Adding ------------------------------------------------------------------------

void RoomLayers_LinkElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element, bool append)
{
    if (room == nullptr || layer == nullptr || element == nullptr)
        return;
    // Appending keeps the caller's order as it is. Otherwise an instance goes to the very front,
    // and other kinds go behind the leading active instances: a sprite added to instance A,
    // instance B, tilemap C lands between B and C.
    if (append)
    {
        LayerList_PushBack(layer, element);
    }
    else if (element->kind == kLayerElementInstance)
    {
        LayerList_PushFront(layer, element);
    }
    else
    {
        LayerElement* after = nullptr;
        // Stops at the first element that is not an active bound instance, so instances further
        // back do not matter. If the first element already fails the test, after stays null and
        // the new element goes to the front.
        for (LayerElement* e = layer->elements.first; e != nullptr && IsActiveBoundInstance(e); e = e->next)
            after = e;
        LayerList_InsertAfter(layer, after, element);
    }
    element->layer = layer;
    // Both maps are keyed by ids, so element->id, and instanceId for an instance element, must be
    // set before linking.
    room->elementMap.Insert(element->id, element);
    if (element->kind == kLayerElementInstance)
    {
        InstanceElement* ie = static_cast<InstanceElement*>(element);
        room->instanceElementMap.Insert(ie->instanceId, ie);
    }
}

void RoomLayers_InsertElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element)
{
    RoomLayers_LinkElement(room, layer, element, false);
}

// Takes a new id, links the element and optionally starts it. Returns the id, or -1 when an
// argument is null, in which case the element is not freed and remains the caller's.
int32_t RoomLayers_AddElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element, bool init)
{
    if (room == nullptr || layer == nullptr || element == nullptr)
        return -1;
    // The id has to exist before the insertion, which files the element under it.
    const int32_t id = RoomLayers_NewElementId(room);
    element->id = id;
    RoomLayers_InsertElement(room, layer, element);
    // A sequence element's start-up runs its Create event, which may destroy
    // the element again: its id is kept apart.
    if (init)
        RoomLayers_InitElement(room, layer, element);
    return id;
}

// With managedOnly, a managed layer at exactly this depth is used or created; otherwise an
// existing layer is required and -1 is returned if there is none. The element is not freed on
// failure.
int32_t RoomLayers_AddElementAtDepth(CRoomLayers* room, int32_t depth, LayerElement* element, bool init,
                                     bool managedOnly)
{
    if (room == nullptr || element == nullptr)
        return -1;
    CLayerRecord* layer = nullptr;
    if (managedOnly)
    {
        // Relies on the room's layers being sorted by rising depth. With layers at -10, 0 and 100
        // and a wanted depth of 50, the walk ends at 100 and a new managed layer is made. An
        // unmanaged layer at the right depth is passed over.
        for (CLayerRecord* l = room->first; l != nullptr && l->depth <= depth; l = l->next)
        {
            if (l->depth == depth && l->managed)
            {
                layer = l;
                break;
            }
        }
        if (layer == nullptr)
            layer = RoomLayers_CreateManagedLayer(room, depth);
    }
    else
    {
        layer = RoomLayers_FindLayerAtDepth(room, depth, false);
        if (layer == nullptr)
            return -1;
    }
    return RoomLayers_AddElement(room, layer, element, init);
}

// Takes the element out of its old list and links it into the new one under the same id, without
// running cleanup or start-up. Moving to the layer it is already on does nothing, so its place in
// the order is kept.
void RoomLayers_MoveElement(CRoomLayers* room, LayerElement* element, CLayerRecord* layer)
{
    if (room == nullptr || element == nullptr || layer == nullptr || element->layer == layer)
        return;
    if (element->layer != nullptr)
        LayerList_Unlink(element->layer, element);
    CInstance* instance = nullptr;
    // Stays null for an instance element that is not bound; then just the element moves and no
    // instance is changed.
    if (element->kind == kLayerElementInstance)
        instance = static_cast<InstanceElement*>(element)->instance;
    if (instance != nullptr)
    {
        instance->layerId = layer->id;
        instance->instanceFlags |= kInstanceFlagOnLayer;
    }
    RoomLayers_InsertElement(room, layer, element);
    // Has to follow the insertion, as the element must already be on its new layer to be
    // repositioned there.
    if (instance != nullptr && RoomLayers_LayerSystemOn() && (instance->instanceFlags & kInstanceFlagOnLayer) != 0)
        RoomLayers_RepositionInstanceElement(room, instance);
}

// ---- Finding -----------------------------------------------------------------------

LayerElement* RoomLayers_FindElement(CRoomLayers* room, int32_t elementId, CLayerRecord** outLayer)
{
    // Looks at the room's one-element cache before the map, which makes repeated lookups of the
    // same id cheap. The cache holds a bare pointer, so an element must go through
    // RoomLayers_ForgetElement before its record is freed.
    if (room == nullptr)
        return nullptr;
    LayerElement* found = nullptr;
    if (room->cachedElement != nullptr && room->cachedElement->id == elementId)
    {
        found = room->cachedElement;
    }
    else
    {
        ElementIdMap::Entry* entry = room->elementMap.Find(elementId);
        if (entry != nullptr)
        {
            found = entry->value;
            room->cachedElement = found;
        }
    }
    // *outLayer is written only when the element is found; callers that test it must set it to
    // null beforehand.
    if (found != nullptr && outLayer != nullptr)
        *outLayer = found->layer;
    return found;
}

// Names need not be unique: layers are searched in room order and the first match wins.
LayerElement* RoomLayers_FindElementByName(CRoomLayers* room, const char* name, CLayerRecord** outLayer)
{
    if (room == nullptr || name == nullptr)
        return nullptr;
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
    {
        LayerElement* e = CLayerRecord_FindElementByName(layer, name);
        if (e != nullptr)
        {
            if (outLayer != nullptr)
                *outLayer = layer;
            return e;
        }
    }
    return nullptr;
}

// Walks this one layer's list and uses neither the room's map nor its cache, so an element on
// another layer is not found.
LayerElement* CLayerRecord_FindElement(CLayerRecord* layer, int32_t elementId)
{
    if (layer == nullptr)
        return nullptr;
    for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
    {
        if (e->id == elementId)
            return e;
    }
    return nullptr;
}

// Returns the first match in list order, with Layer_NameEquals deciding what counts as equal.
LayerElement* CLayerRecord_FindElementByName(CLayerRecord* layer, const char* name)
{
    if (layer == nullptr || name == nullptr)
        return nullptr;
    for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
    {
        if (Layer_NameEquals(e->name, name))
            return e;
    }
    return nullptr;
}

// Gives -1 when there is no room, no element for the instance, or an element that is on no layer.
int32_t RoomLayers_GetInstanceLayerId(CRoomLayers* room, int32_t instanceId)
{
    if (room == nullptr)
        return -1;
    InstanceElementMap::Entry* entry = room->instanceElementMap.Find(instanceId);
    if (entry == nullptr || entry->value->layer == nullptr)
        return -1;
    return entry->value->layer->id;
}

// ---- Removing ----------------------------------------------------------------------

void RoomLayers_ForgetElement(CRoomLayers* room, LayerElement* element)
{
    if (room == nullptr)
        return;
    ElementIdMap::Entry* entry = room->elementMap.Find(element->id);
    // The entry is removed only if it still names this element, so another one filed under the
    // same id keeps its entry.
    if (entry != nullptr && entry->value == element)
        room->elementMap.Remove(element->id);
    // Without this the next lookup of the same id would return a freed record.
    if (room->cachedElement == element)
        room->cachedElement = nullptr;
}

// Frees what the element owns and then its record, running no cleanup and no events. It does not
// unlink the element or take it out of elementMap, so the caller has to see to both.
void RoomLayers_ReleaseElement(CRoomLayers* room, LayerElement* element)
{
    ReleaseOwned(room, element);
    RoomLayers_FreeElementRecord(element);
}

void RoomLayers_UnbindInstanceElement(InstanceElement* element)
{
    // Clears both sides of the binding, the instance's layer id and flag as well as the element's
    // pointer. A second call finds a null pointer and does nothing.
    if (element->instance != nullptr)
    {
        element->instance->layerId = kInstanceNoLayer;
        element->instance->instanceFlags &= ~kInstanceFlagOnLayer;
        element->instance = nullptr;
    }
}

// The order matters: out of the lookups, out of the list, cleanup, release of owned data,
// destruction of the instance, and the record last.
void RoomLayers_RemoveElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element, bool destroyInstance)
{
    if (room == nullptr || layer == nullptr || element == nullptr)
        return;
    // Done first so that a script run further down can no longer reach this element by its id and
    // remove it a second time.
    RoomLayers_ForgetElement(room, element);
    // Out of its layer's list before any script runs: a sequence's Clean-up
    // event or an instance's Destroy event may destroy the layer, whose walk
    // must not meet (and free) this element again. Nothing here touches the
    // layer afterwards.
    LayerList_Unlink(layer, element);
    // Only a live room's instance element was ever bound to its instance: one
    // of another room names a placement, and its id may be a live
    // instance's (a persistent instance carried out of that room).
    const bool live = element->initialised != 0;
    // The flag was read beforehand because cleanup clears initialised, while the test for
    // destroying the instance below still needs the old value.
    if (live)
        RoomLayers_CleanupElement(room, element);
    const bool isInstance = element->kind == kLayerElementInstance;
    const int32_t instanceId = isInstance ? static_cast<InstanceElement*>(element)->instanceId : kLayerIdNone;
    ReleaseOwned(room, element);
    // The instance element already left both maps and its instance: the
    // destruction's own detach finds nothing of it.
    const LayerServices& services = RoomLayers_Services();
    // The instance is destroyed only if the caller asked for it, the element was live, and its id
    // is not the one marked as not to be destroyed.
    if (isInstance && live && destroyInstance && instanceId != kLayerInstanceIdNoDestroy &&
        services.destroyInstance != nullptr)
        services.destroyInstance(instanceId);
    RoomLayers_FreeElementRecord(element);
}

void RoomLayers_RemoveElementById(CRoomLayers* room, int32_t elementId, bool destroyEmptyLayer, bool destroyInstance)
{
    CLayerRecord* layer = nullptr;
    LayerElement* element = RoomLayers_FindElement(room, elementId, &layer);
    if (element == nullptr || layer == nullptr)
        return;
    // Kept as a number because the removal may run scripts that destroy the layer, after which the
    // pointer must not be used.
    const int32_t layerId = layer->id;
    RoomLayers_RemoveElement(room, layer, element, destroyInstance);
    if (destroyEmptyLayer)
        RoomLayers_DestroyLayerIfEmptyManaged(room, layerId);
}

void RoomLayers_DestroyLayerIfEmptyManaged(CRoomLayers* room, int32_t layerId)
{
    // Found again by id: the scripts of the removal may have destroyed it.
    const CLayerRecord* layer = RoomLayers_FindLayer(room, layerId);
    // A layer that is not managed stays even when empty, and so does a managed one to which a
    // script has added something in the meantime.
    if (layer != nullptr && layer->managed && layer->elements.count == 0)
        RoomLayers_DestroyLayer(room, layerId);
}

// Calls visit for the room's elements while letting it add, move or destroy elements and layers
// freely.
void RoomLayers_VisitElementsById(CRoomLayers* room, void (*visit)(CRoomLayers*, CLayerRecord*, LayerElement*))
{
    if (room == nullptr)
        return;
    // The ids are collected before the first call, so no list is being walked while visit changes
    // it. Elements added during the visit are not visited.
    std::vector<int32_t> ids;
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
    {
        for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
            ids.push_back(e->id);
    }
    for (const int32_t id : ids)
    {
        CLayerRecord* layer = nullptr;
        // Each id is looked up afresh. With ids 4, 7 and 9, if visiting 4 destroys 7, the lookup
        // of 7 fails and the loop goes on to 9.
        LayerElement* element = RoomLayers_FindElement(room, id, &layer);
        if (element != nullptr && layer != nullptr)
            visit(room, layer, element);
    }
}

// ---- Run-time state ----------------------------------------------------------------

void RoomLayers_InitElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element)
{
    // A second call on a started element does nothing, so instances and tile blocks are not set up
    // twice.
    if (room == nullptr || layer == nullptr || element == nullptr || element->initialised)
        return;
    switch (element->kind)
    {
    case kLayerElementInstance:
        RoomLayers_BindInstanceElement(room, layer, static_cast<InstanceElement*>(element));
        break;
    case kLayerElementTileBatch:
        RoomLayers_BuildTileBatch(room, layer, static_cast<TileBatchElement*>(element));
        break;
    case kLayerElementSequence:
        CreateSequenceInstance(room, static_cast<SequenceElement*>(element));
        break;
    default:
        // Other kinds need no start-up work and are simply marked. A sequence is marked in
        // CreateSequenceInstance instead, and only if its instance was created.
        element->initialised = 1;
        break;
    }
}

// Undoes RoomLayers_InitElement but keeps the element, its place in the layer and its owned data,
// so it can be started again later.
void RoomLayers_CleanupElement(CRoomLayers* room, LayerElement* element)
{
    if (element == nullptr || !element->initialised)
        return;
    // Cleared first: a sequence instance's Clean-up event may remove this
    // very element, whose removal then cleans up nothing twice.
    element->initialised = 0;
    switch (element->kind)
    {
    case kLayerElementTileBatch:
        ReturnTileBlocks(static_cast<TileBatchElement*>(element));
        break;
    case kLayerElementSequence:
    {
        SequenceElement* s = static_cast<SequenceElement*>(element);
        // Leaves the room's sequence elements before the instance is destroyed, so the scripts run
        // by that destruction no longer meet it there.
        if (room != nullptr)
            RoomLayers_RemoveSequenceElement(room, s->id);
        const LayerServices& services = RoomLayers_Services();
        if (services.destroySequenceInstance != nullptr)
            services.destroySequenceInstance(s->sequenceInstance);
        break;
    }
    case kLayerElementInstance:
    {
        InstanceElement* ie = static_cast<InstanceElement*>(element);
        // The instance is looked up by id rather than through ie->instance, so one that has left
        // the id map is not written to.
        CInstance* instance = ie->instanceId >= 0 ? g_InstanceIdMap.Find(ie->instanceId) : nullptr;
        if (instance != nullptr)
        {
            instance->layerId = kInstanceNoLayer;
            instance->instanceFlags &= ~kInstanceFlagOnLayer;
        }
        // With the pointer cleared, the unbinding in ReleaseOwned that follows during a removal
        // has nothing left to do.
        ie->instance = nullptr;
        break;
    }
    default:
        break;
    }
}

// Sets the frame, wrapped into the sprite's keyframes, and moves headPosition to the matching
// time. Without keyframes, the frame is stored unwrapped and headPosition keeps its value.
void SpriteElement_SetFrame(SpriteElement* element, float frame)
{
    if (element == nullptr)
        return;
    const LayerServices& services = RoomLayers_Services();
    // Asked with key -1 and no output pointers, the service is used just for its key count; a
    // missing service counts as 0 keys.
    const int32_t keys =
        services.spriteFrameKeys != nullptr ? services.spriteFrameKeys(element->sprite, -1, nullptr, nullptr) : 0;
    // A frame that is no finite number picks no keyframe.
    if (keys < 1 || !std::isfinite(frame))
    {
        element->imageIndex = frame;
        return;
    }
    const float n = static_cast<float>(keys);
    // The inner fmod keeps the sign of the frame, so n is added and the remainder taken again:
    // with 4 keys, -1.5 becomes 2.5. The outer fmod also turns a sum that rounds up to exactly n
    // back into 0, which keeps key below the count.
    const float wrapped = std::fmod(std::fmod(frame, n) + n, n);
    const int32_t key = static_cast<int32_t>(wrapped);
    float time = 0.0f;
    float length = 0.0f;
    // The service is known to be set here, since a missing one left keys at 0 and returned above.
    services.spriteFrameKeys(element->sprite, key, &time, &length);
    element->imageIndex = wrapped;
    // The fraction of the frame is spread over the key's length: frame 2.5 on a key that starts at
    // 10 and lasts 4 gives 10 + 0.5 * 4 = 12.
    element->headPosition = time + (wrapped - static_cast<float>(key)) * length;
}
