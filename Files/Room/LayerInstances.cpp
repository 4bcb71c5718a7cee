// Instances on layers: every live instance of the current room sits on one
// layer through an instance element; instances without a layer of their own
// go to a managed layer made for their (truncated) depth. Deactivated
// instances keep their elements at the end of their layer's list.
#include "Files/Room/Layer.h"
#include "Files/Room/LayerInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"

#include <cmath>

namespace
{

constexpr const char* kLayerInstanceTwice = "Attempting to add instance %d multiple times to a layer\n";
constexpr const char* kLayerIntegrity = "Layer system integrity compromised, instance %d not on layer %d\n";

// The flag, not `layerId`, says whether the instance is attached: an instance can carry the id of
// a layer it has yet to join, which AttachInstance reads while the flag is still off.
bool OnLayer(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagOnLayer) != 0;
}

bool IsDeactivated(const CInstance* instance)
{
    return (instance->instanceFlags & kInstanceFlagDeactivated) != 0;
}

// Truncation is towards zero, so 99.7 gives 99 and -3.9 gives -3, and everything strictly between
// -1 and 1 shares depth 0.
int32_t TruncatedDepth(const CInstance* instance)
{
    return static_cast<int32_t>(std::trunc(instance->depth));
}

// Sets only the instance's side of the link; the element is the caller's. The depth is snapped to
// the layer's, so an instance of depth 100.6 put on a layer of depth 100 ends at 100.0 and the
// next depth check finds nothing to move.
void BindTo(CLayerRecord* layer, CInstance* instance)
{
    instance->layerId = layer->id;
    instance->instanceFlags |= kInstanceFlagOnLayer;
    instance->depth = static_cast<float>(layer->depth);
}

// The managed layer of depth d: the first one at d, else a new one placed
// after every layer of depth d.
CLayerRecord* ManagedLayerFor(CRoomLayers* room, int32_t depth)
{
    // The early stop relies on the list being in ascending depth. With layers at 0, 100 and 300
    // and a wanted depth of 200, the walk ends at 300 and a new layer is made.
    for (CLayerRecord* l = room->first; l != nullptr && l->depth <= depth; l = l->next)
    {
        if (l->depth == depth && l->managed)
            return l;
    }
    return RoomLayers_CreateManagedLayer(room, depth);
}

// Removes a stale element of the instance found on the layer its id names.
void DropStaleElement(CRoomLayers* room, CInstance* instance)
{
    CLayerRecord* layer = RoomLayers_FindLayer(room, instance->layerId);
    if (layer == nullptr)
        return;
    for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
    {
        if (e->kind == kLayerElementInstance && static_cast<InstanceElement*>(e)->instance == instance)
        {
            // The map entry and the list links go first, because freeing resets the record's id
            // and reuses its links for the free list. For the same reason the walk can't go on
            // from `e` afterwards.
            RoomLayers_ForgetElement(room, e);
            LayerList_Unlink(layer, e);
            RoomLayers_FreeElementRecord(e);
            return;
        }
    }
}

} // namespace

// The instance's id finds its element. A known element without an instance is completed in place;
// otherwise a new one is made and linked.
void RoomLayers_AddInstanceToLayer(CRoomLayers* room, CLayerRecord* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr)
        return;
    InstanceElementMap::Entry* entry = room->instanceElementMap.Find(instance->id);
    if (entry != nullptr)
    {
        InstanceElement* e = entry->value;
        if (e->instance != nullptr)
        {
            g_pConsole->Output(kLayerInstanceTwice, instance->id);
            return;
        }
        e->instance = instance;
        BindTo(layer, instance);
        e->initialised = 1;
        // Comes after BindTo because the reposition finds the layer through the instance's
        // `layerId`.
        if (IsDeactivated(instance) && RoomLayers_LayerSystemOn())
            RoomLayers_RepositionInstanceElement(room, instance);
        return;
    }
    InstanceElement* element = RoomLayers_NewInstanceElement();
    element->id = RoomLayers_NewElementId(room);
    element->instance = instance;
    element->instanceId = instance->id;
    BindTo(layer, instance);
    element->initialised = 1;
    RoomLayers_LinkElement(room, layer, element, (instance->instanceFlags & kInstanceFlagInDeactivatedList) != 0);
}

// The layer named by the instance's own id comes first; when there is none, or it no longer
// exists, depth decides. Depth -5.7 without a layer leads to the managed layer at -5, and the
// instance's depth becomes -5.0.
void RoomLayers_AttachInstance(CRoomLayers* room, CInstance* instance)
{
    if (!RoomLayers_LayerSystemOn() || room == nullptr || instance == nullptr || OnLayer(instance))
        return;
    CLayerRecord* layer =
        instance->layerId != kInstanceNoLayer ? RoomLayers_FindLayer(room, instance->layerId) : nullptr;
    if (layer == nullptr)
        layer = ManagedLayerFor(room, TruncatedDepth(instance));
    RoomLayers_AddInstanceToLayer(room, layer, instance);
}

// Unlike AttachInstance this has no fallback by depth, so a failed layer lookup passed in as null
// leaves the instance unattached.
void RoomLayers_AttachInstanceTo(CRoomLayers* room, CLayerRecord* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || OnLayer(instance))
        return;
    RoomLayers_AddInstanceToLayer(room, layer, instance);
}

void RoomLayers_DetachInstance(CRoomLayers* room, CInstance* instance)
{
    if (instance == nullptr || !OnLayer(instance))
        return;
    CLayerRecord* layer = RoomLayers_FindLayer(room, instance->layerId);
    if (layer != nullptr)
    {
        RoomLayers_RemoveInstance(room, layer, instance);
        return;
    }
    instance->instanceFlags &= ~kInstanceFlagOnLayer;
    instance->layerId = kInstanceNoLayer;
}

// Must run while the instance still carries its old id, since that id finds and removes the entry.
void RoomLayers_RenameInstance(CRoomLayers* room, const CInstance* instance, int32_t newId)
{
    if (room == nullptr || instance == nullptr)
        return;
    InstanceElementMap::Entry* entry = room->instanceElementMap.Find(instance->id);
    if (entry == nullptr || entry->value->instance != instance)
        return;
    InstanceElement* element = entry->value;
    room->instanceElementMap.Remove(instance->id);
    element->instanceId = newId;
    room->instanceElementMap.Insert(newId, element);
}

namespace
{

// Steps 1 to 4 of taking an instance off a layer; the record itself is the
// caller's (null for the id form).
void RemoveById(CRoomLayers* room, CLayerRecord* layer, int32_t instanceId, CInstance* instance)
{
    if (room == nullptr || layer == nullptr)
        return;
    InstanceElementMap::Entry* entry = room->instanceElementMap.Find(instanceId);
    if (entry == nullptr || entry->value->layer == nullptr)
        return;
    InstanceElement* element = entry->value;
    if (element->layer != layer)
    {
        g_pConsole->Output(kLayerIntegrity, instanceId, layer->id);
        return;
    }
    RoomLayers_ForgetElement(room, element);
    room->instanceElementMap.Remove(instanceId);
    LayerList_Unlink(layer, element);
    element->instance = nullptr;
    RoomLayers_FreeElementRecord(element);
    if (instance != nullptr)
    {
        instance->layerId = kInstanceNoLayer;
        instance->instanceFlags &= ~kInstanceFlagOnLayer;
    }
    // A managed layer is kept only while it holds elements. `layer` may be destroyed here, so
    // callers must not use it after the removal.
    if (layer->managed && layer->elements.count == 0)
        RoomLayers_DestroyLayer(room, layer->id);
}

} // namespace

void RoomLayers_RemoveInstance(CRoomLayers* room, CLayerRecord* layer, CInstance* instance)
{
    if (instance != nullptr)
        RemoveById(room, layer, instance->id, instance);
}

void RoomLayers_RemoveInstanceById(CRoomLayers* room, CLayerRecord* layer, int32_t instanceId)
{
    RemoveById(room, layer, instanceId, nullptr);
}

// Links an element that knows only an instance id to the live instance of that id. When none
// exists the element stays unbound. Unlike BindTo, this leaves the instance's depth alone.
void RoomLayers_BindInstanceElement(CRoomLayers* room, CLayerRecord* layer, InstanceElement* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->instanceId < 0)
        return;
    CInstance* instance = g_InstanceIdMap.Find(element->instanceId);
    if (instance == nullptr)
        return;
    // Has to precede the assignments below: the search uses the old `layerId`, and matching by
    // instance pointer must not hit the new element.
    if (instance->layerId != kInstanceNoLayer && OnLayer(instance))
        DropStaleElement(room, instance);
    element->instance = instance;
    instance->instanceFlags |= kInstanceFlagOnLayer;
    instance->layerId = layer->id;
    element->initialised = 1;
}

// Active instances go to the front and deactivated ones to the end; the other elements keep their
// order.
void RoomLayers_RepositionInstanceElement(CRoomLayers* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr)
        return;
    CLayerRecord* layer = RoomLayers_FindLayer(room, instance->layerId);
    InstanceElementMap::Entry* entry = room->instanceElementMap.Find(instance->id);
    if (layer == nullptr || entry == nullptr || entry->value->layer != layer)
        return;
    LayerElement* element = entry->value;
    LayerList_Unlink(layer, element);
    if (IsDeactivated(instance))
        LayerList_PushBack(layer, element);
    else
        LayerList_PushFront(layer, element);
}

// To be called after the deactivated flag has changed, because the new place is chosen from the
// flag's current value.
void RoomLayers_OnActivationChanged(CRoomLayers* room, CInstance* instance)
{
    if (RoomLayers_LayerSystemOn() && instance != nullptr && OnLayer(instance))
        RoomLayers_RepositionInstanceElement(room, instance);
}

// Walks from back to front. With A and B active, the list A, d1, B, d2 becomes A, B, d2, d1:
// active elements keep their order, deactivated ones end up reversed.
void RoomLayers_MoveDeactivatedToEnd(CLayerRecord* layer)
{
    if (layer == nullptr)
        return;
    // Each moved element lands after `stop`, the original last element, so
    // the walk ends once it has passed the original list.
    LayerElement* e = layer->elements.last;
    const int32_t original = layer->elements.count;
    for (int32_t i = 0; i < original && e != nullptr; ++i)
    {
        // Taken before the move, which gives `e` a new `prev` at the list's end.
        LayerElement* prev = e->prev;
        if (e->kind == kLayerElementInstance)
        {
            const CInstance* instance = static_cast<InstanceElement*>(e)->instance;
            if (instance != nullptr && IsDeactivated(instance))
            {
                LayerList_Unlink(layer, e);
                LayerList_PushBack(layer, e);
            }
        }
        e = prev;
    }
}

// Works on truncated depths: 100.9 on a layer of depth 100 counts as no move and the fraction
// stays on the instance, while 101.2 starts one.
void RoomLayers_UpdateInstanceDepth(CRoomLayers* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !OnLayer(instance))
        return;
    CLayerRecord* layer = RoomLayers_FindLayer(room, instance->layerId);
    if (layer == nullptr)
        return;
    const int32_t depth = TruncatedDepth(instance);
    if (depth == layer->depth)
        return;
    // When the instance is alone on a managed layer and the move is small, the layer itself
    // changes depth, which spares destroying it and making another.
    if (std::fabs(instance->depth - static_cast<float>(layer->depth)) < kLayerDepthMoveLimit && layer->managed &&
        layer->elements.count == 1)
    {
        const LayerElement* only = layer->elements.first;
        if (only->kind == kLayerElementInstance && static_cast<const InstanceElement*>(only)->instance == instance)
            RoomLayers_SetLayerDepth(room, layer, depth, true);
        return;
    }
    RoomLayers_RemoveInstance(room, layer, instance);
    // Without a layer id AttachInstance picks the managed layer by the new depth; the old id could
    // lead back to the layer just left.
    instance->layerId = kInstanceNoLayer;
    RoomLayers_AttachInstance(room, instance);
}

// The order matters: elements start up first, then the instances not on a layer by that time are
// attached, and only then are the lists complete enough to move the deactivated ones to the end.
void RoomLayers_RoomStart(CRoomLayers* room)
{
    if (room == nullptr || !RoomLayers_LayerSystemOn())
        return;
    RoomLayers_VisitElementsById(room,
                                 [](CRoomLayers* r, CLayerRecord* layer, LayerElement* e)
                                 {
                                     if (!e->initialised && e->kind >= kLayerElementKindFirst &&
                                         e->kind <= kLayerElementKindLast)
                                         RoomLayers_InitElement(r, layer, e);
                                 });
    g_InstanceIdMap.ForEach([room](InstanceIdMap::Node* node) { RoomLayers_AttachInstance(room, node->value); });
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
        RoomLayers_MoveDeactivatedToEnd(layer);
}
