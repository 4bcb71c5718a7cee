// Layer built-ins that put instances on layers, ask for them, destroy them
// and change their activation.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"

namespace
{

// The answer for failure and for "no" in layer_has_instance, which gives -1 and not 0. The
// handlers that add or destroy instances also leave it in place after success.
constexpr double kNoResult = -1.0;
// Kept apart from kNoResult: layer_instance_get_instance answers with an instance id, and -4 is
// its value for no instance.
constexpr double kNoInstance = -4.0;
// Values of layer_has_instance's second argument from here on are instance
// ids; below, object indices.
constexpr int32_t kFirstInstanceId = 100000;

// Null has two meanings for callers: the element is of another kind, or it is an instance element
// with no instance attached, such as one that RecordStoredInstance filled with just an id.
CInstance* InstanceOf(LayerElement* element)
{
    return element->kind == kLayerElementInstance ? static_cast<InstanceElement*>(element)->instance : nullptr;
}

// Moves a live instance onto `layer`, off the layer it is on first.
void MoveLiveInstance(CRoomLayers* room, CLayerRecord* layer, int32_t instanceId)
{
    // Negative ids skip the map and end in the same error as an unknown id.
    CInstance* instance = instanceId < 0 ? nullptr : g_InstanceIdMap.Find(instanceId);
    if (instance == nullptr)
    {
        RaiseRuntimeError("%s", "layer_add_instance() - could not find specified instance");
        return;
    }
    // The flag and layerId together say where the instance is, so an old membership has to be
    // undone before the new one is made.
    if ((instance->instanceFlags & kInstanceFlagOnLayer) != 0)
    {
        CLayerRecord* old = RoomLayers_FindLayer(room, instance->layerId);
        if (old != nullptr)
        {
            RoomLayers_RemoveInstance(room, old, instance);
            // A flag that is still set means the removal did not take the instance off its layer.
            // Stopping here keeps it from being listed on two layers.
            if ((instance->instanceFlags & kInstanceFlagOnLayer) != 0)
                return;
        }
        else
        {
            // The recorded layer no longer exists in this room, so there is no list to remove from
            // and the stale membership is cleared by hand.
            instance->instanceFlags &= ~kInstanceFlagOnLayer;
            instance->layerId = kInstanceNoLayer;
        }
    }
    RoomLayers_AddInstanceToLayer(room, layer, instance);
}

// Records an instance of a stored room's data on `layer`, replacing the
// element that held it before.
void RecordStoredInstance(CRoomLayers* room, CLayerRecord* layer, int32_t instanceId)
{
    // An id of -1 names no instance, so no earlier element is searched for, but an element is
    // still added below.
    if (instanceId != -1)
    {
        InstanceElementMap::Entry* entry = room->instanceElementMap.Find(instanceId);
        // The old layer is looked up by id in this room, and an element with no layer counts as
        // not placed. In either failing case nothing is removed first.
        CLayerRecord* old = entry != nullptr && entry->value->layer != nullptr
                                ? RoomLayers_FindLayer(room, entry->value->layer->id)
                                : nullptr;
        if (old != nullptr)
            RoomLayers_RemoveInstanceById(room, old, instanceId);
    }
    InstanceElement* element = RoomLayers_NewInstanceElement();
    // The id is set before the element is added, and the instance pointer is not filled in here,
    // since a stored room's data refers to instances by id.
    element->instanceId = instanceId;
    LayerArgs_AddElement(room, layer, element);
}

// Whether the instance's object is `objectIndex` or descends from it.
bool IsOfObject(const CInstance* instance, int32_t objectIndex)
{
    // The exact match comes first, so it holds even when no definition can be found for the
    // object.
    if (instance->objectIndex == objectIndex)
        return true;
    const CObjectDefinition* definition = Object_FindDefinition(instance->objectIndex);
    return definition != nullptr && Object_IsDescendant(definition, objectIndex);
}

// Works in two ways. Below 100000 the value is an object index and the layer's elements are
// searched; from 100000 on it is an instance id and the instance itself is asked. So 99999 is an
// object and 100000 an instance.
double HasInstance(CLayerRecord* layer, int32_t value)
{
    if (value < kFirstInstanceId)
    {
        for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
        {
            CInstance* instance = InstanceOf(e);
            if (instance != nullptr && IsOfObject(instance, value))
                return 1.0;
        }
        return kNoResult;
    }
    CInstance* instance = g_InstanceIdMap.Find(value);
    if (instance == nullptr)
    {
        LayerArgs_Log("layer_has_instance() - could not find specified instance\n");
        return kNoResult;
    }
    // Both tests are needed: the flag says that the instance is on some layer, and the id says
    // that it is this one. The layer's element list is not consulted.
    const bool here = (instance->instanceFlags & kInstanceFlagOnLayer) != 0 && instance->layerId == layer->id;
    return here ? 1.0 : kNoResult;
}

// Each element of the layer gets the change: the order of the elements says
// nothing of their instances' flags until the flush has sorted them.
void ChangeActivation(CInstance* instance, bool deactivated)
{
    // A destroyed instance is neither changed nor queued.
    if ((instance->instanceFlags & kInstanceFlagDestroyed) != 0)
        return;
    // The flag changes at once, while the list entry added next leaves the remaining work to the
    // later flush.
    instance->SetDeactivated(deactivated);
    InstancePendingList_Add(InstanceLoop_ActivationList(), instance);
}

} // namespace

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_destroy_instances() - takes one argument"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
        return;
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        LayerArgs_Log("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // The instances' Destroy events may destroy the layer: it is found again
    // by id before every removal.
    const int32_t layerId = layer->id;
    // Each pass removes one instance and starts over from the head of the list, as the events may
    // have changed it. With a background, A and B on the layer, the passes remove A, then B, and
    // the third finds none and returns.
    for (; layer != nullptr; layer = RoomLayers_FindLayer(room, layerId))
    {
        LayerElement* first = layer->elements.first;
        // Elements of other kinds are stepped over and stay on the layer.
        while (first != nullptr && first->kind != kLayerElementInstance)
            first = first->next;
        if (first == nullptr)
            return;
        CLayerRecord* owner = nullptr;
        // The lookup by id also yields the layer that owns the element, which the removal needs.
        LayerElement* element = RoomLayers_FindElement(room, first->id, &owner);
        if (element == nullptr)
            return;
        RoomLayers_RemoveElement(room, owner, element, true);
    }
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 2, "layer_add_instance() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        RaiseRuntimeError("%s", "layer_add_instance() - could not find specified layer in current room");
        return;
    }
    // The live room holds real instances that can be moved; any other room has just its stored
    // data to edit, so there the id is recorded without checking that the instance exists.
    if (LayerArgs_IsLiveRoom(room))
        MoveLiveInstance(room, layer, ZkGI32(args, 1));
    else
        RecordStoredInstance(room, layer, ZkGI32(args, 1));
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 2, "layer_has_instance() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    if (layer == nullptr)
    {
        LayerArgs_Log("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    result = RValue_MakeReal(HasInstance(layer, ZkGI32(args, 1)));
}

// Walks from the last element to the first, the reverse of instance_deactivate_layer, so instances
// are queued in the opposite order. A missing layer makes the loop empty, without a message.
void F_InstanceActivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(0.0);
    if (!LayerArgs_Check(argc, 1, "instance_activate_layer() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    for (LayerElement* e = layer != nullptr ? layer->elements.last : nullptr; e != nullptr; e = e->prev)
    {
        CInstance* instance = InstanceOf(e);
        // Instances that are already active are skipped, so they are not queued for nothing.
        if (instance != nullptr && (instance->instanceFlags & kInstanceFlagDeactivated) != 0)
            ChangeActivation(instance, false);
    }
}

void F_InstanceDeactivateLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(0.0);
    if (!LayerArgs_Check(argc, 1, "instance_deactivate_layer() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    // The next link is read after ChangeActivation returns, so that call must not unlink elements
    // from the layer.
    for (LayerElement* e = layer != nullptr ? layer->elements.first : nullptr; e != nullptr; e = e->next)
    {
        CInstance* instance = InstanceOf(e);
        if (instance != nullptr && (instance->instanceFlags & kInstanceFlagDeactivated) == 0)
            ChangeActivation(instance, true);
    }
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoInstance);
    if (!LayerArgs_Check(argc, 1, "layer_instance_get_instance() - wrong number of arguments"))
        return;
    LayerElement* element = LayerArgs_ElementOfKind(LayerArgs_Room(), args[0], kLayerElementInstance);
    // Answers with the id kept in the element and not through the instance pointer, so it also
    // works for elements recorded in a stored room.
    if (element != nullptr)
        result = RValue_MakeReal(double(static_cast<InstanceElement*>(element)->instanceId));
}
