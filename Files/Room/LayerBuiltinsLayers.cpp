// Layer built-ins that find, list, create, destroy and reorder layers and
// that ask or move an element's layer.
#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"

#include <cstdio>

namespace
{

// Finds, lists, creates, destroys and reorders layers, and reports or changes the layer an element
// is on. A handler picks its room with LayerArgs_Room, resolves the layer or element in it, and
// leaves changes to the lists to the RoomLayers functions. Lists of ids go back to the script as
// new arrays. Layers marked managed are left out of the layer listings, though a lookup by id or
// name does not filter them here. Changing a layer's depth also reaches the instances on it, which
// carry a depth of their own.
constexpr double kNoResult = -1.0;
// The name format of a layer made without one, and its buffer.
constexpr const char* kUnnamedLayerPrefix = "_layer";
// Exactly fits the longest generated name: "_layer" and "_" take 7 characters, a 32-bit id in hex
// up to 8, and the terminator 1, which makes 16. A longer prefix needs a larger buffer.
constexpr size_t kUnnamedLayerNameSize = 16;

// Fills a new array and then overwrites `result` without releasing what it held, so a caller whose
// result already holds an array must drop that first.
void SetIdArray(RValue& result, const int32_t* ids, int32_t count)
{
    RefDynamicArrayOfRValue* array = Array_New();
    for (int32_t i = 0; i < count; ++i)
    {
        const RValue element = RValue_MakeReal(double(ids[i]));
        Array_PushValue(array, &element);
    }
    result = RValue_MakeKind(kRValueArray);
    result.ptr = array;
}

// The ids of the room's layers that pass `keep`, in list order.
template <typename Keep> void SetLayerIdArray(RValue& result, CRoomLayers* room, Keep keep)
{
    // `room` is dereferenced at once, so callers rule out null first. When no layer passes `keep`,
    // the result is an empty array, not -1.
    RefDynamicArrayOfRValue* array = Array_New();
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
    {
        if (!keep(layer))
            continue;
        const RValue element = RValue_MakeReal(double(layer->id));
        Array_PushValue(array, &element);
    }
    result = RValue_MakeKind(kRValueArray);
    result.ptr = array;
}

} // namespace

// Takes a name only: argument 0 is read as a string and is not tried as an id. A missing room or
// name gives -1 without a log line.
void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_get_id() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
        return;
    CLayerRecord* layer = RoomLayers_FindLayerByName(room, ZkGS(args, 0));
    if (layer != nullptr)
        result = RValue_MakeReal(double(layer->id));
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t none = -1;
    // The default is an array holding -1, so the script gets an array whether or not a layer
    // matches. It is stored before the room and count checks, so their early returns leave it in
    // place.
    SetIdArray(result, &none, 1);
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
        return;
    if (!LayerArgs_Check(argc, 1, "layer_get_id_at_depth() - takes a single argument"))
        return;
    const int32_t depth = ZkGI32(args, 0);
    bool any = false;
    // Looks for a first match before building anything, so the default array is replaced only when
    // there is something to put in its place.
    for (CLayerRecord* layer = room->first; layer != nullptr && !any; layer = layer->next)
        any = layer->depth == depth && layer->managed == 0;
    if (!any)
        return;
    // Releases the default array before the result is overwritten; without this its reference
    // would be lost. For a plain layer 3 and a managed layer 7 at the asked depth, the new array
    // is [3].
    RValue_DropRef(&result);
    SetLayerIdArray(result, room, [depth](const CLayerRecord* l) { return l->depth == depth && l->managed == 0; });
}

// Without a room the result is the number -1; with a room that has only managed layers it is an
// empty array.
void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 0, "layer_get_all() - doesn't take any arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room != nullptr)
        SetLayerIdArray(result, room, [](const CLayerRecord* l) { return l->managed == 0; });
}

// Lists element ids of every kind in the layer's list order, so scripts use
// layer_get_element_type() to tell them apart. A layer without elements gives an empty array.
void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_get_all_elements() - takes one argument"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
        return;
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        LayerArgs_Log("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    RefDynamicArrayOfRValue* array = Array_New();
    LayerElement* element = layer->elements.first;
    // Stops at whichever comes first, the stored count or the end of the chain.
    for (int32_t i = 0; i < layer->elements.count && element != nullptr; ++i, element = element->next)
    {
        const RValue id = RValue_MakeReal(double(element->id));
        Array_PushValue(array, &id);
    }
    result = RValue_MakeKind(kRValueArray);
    result.ptr = array;
}

// Returns the stored name, so a lookup by name in another letter case yields the layer's own
// spelling. A layer without a name gives an empty string, while a missing layer gives -1.
void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_get_name() - takes a layer name or ID"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
        return;
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer != nullptr)
        RValue_SetString(&result, layer->name != nullptr ? layer->name : "");
}

// Needs a depth and takes an optional name; arguments after the second are ignored. Failure to
// create the layer is raised as an error, not logged.
void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (argc < 1)
    {
        RaiseRuntimeError("%s", "layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = ZkGI32(args, 0);
    const char* name = argc >= 2 ? ZkGS(args, 1) : nullptr;
    CLayerRecord* layer = RoomLayers_CreateLayer(LayerArgs_Room(), depth, name);
    if (layer == nullptr)
    {
        RaiseRuntimeError("%s", "layer_create() - can't create layer");
        return;
    }
    if (argc < 2)
    {
        char generated[kUnnamedLayerNameSize];
        // The name is made after creation because it contains the new layer's id: id 26 gives
        // "_layer_1a".
        std::snprintf(generated, sizeof generated, "%s_%x", kUnnamedLayerPrefix, static_cast<unsigned>(layer->id));
        RoomLayers_SetLayerName(layer, generated);
    }
    result = RValue_MakeReal(double(layer->id));
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_destroy() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    // No separate null check on the room is needed, because the lookup returns null for a null
    // room and the handler then logs and stops.
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        LayerArgs_Log("layer_destroy() - layer not found in current room\n");
        return;
    }
    RoomLayers_DestroyLayer(room, layer->id);
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 2, "layer_depth() - wrong number of parameters"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
        return;
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        LayerArgs_Log("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ZkGI32(args, 1);
    // An unchanged depth ends the call early, so the layer is not reordered and its instances are
    // not queued.
    if (depth == layer->depth)
        return;
    // The layer moves first; the loop then copies the new depth to its instances, which would
    // otherwise keep the old one.
    RoomLayers_SetLayerDepth(room, layer, depth, false);
    for (LayerElement* e = layer->elements.first; e != nullptr; e = e->next)
    {
        // The kind is tested before the cast because only instance elements have an `instance`
        // member. An element whose instance is null is skipped.
        CInstance* instance = e->kind == kLayerElementInstance ? static_cast<InstanceElement*>(e)->instance : nullptr;
        if (instance == nullptr)
            continue;
        instance->depth = float(depth);
        // Setting the field alone does not announce the change; the instance is also put on the
        // depth change list.
        DepthChangeList_Add(instance);
    }
}

// Logs an unknown element and an element without a layer with different messages, though both give
// -1.
void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_get_element_layer() - takes a single parameter"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
    {
        LayerArgs_Log("layer_get_element_layer() - room is invalid\n");
        return;
    }
    LayerElement* element = LayerArgs_Element(room, args[0]);
    if (element == nullptr)
        LayerArgs_Log("layer_get_element_layer() - can't find specified element\n");
    else if (element->layer == nullptr)
        LayerArgs_Log("layer_get_element_layer() - element is not on a valid layer\n");
    else
        result = RValue_MakeReal(double(element->layer->id));
}

// The result is the element's kind number, the same value the handlers compare with constants such
// as kLayerElementInstance.
void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_get_element_type() - takes a single parameter"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
    {
        LayerArgs_Log("layer_get_element_type() - room is invalid\n");
        return;
    }
    LayerElement* element = LayerArgs_Element(room, args[0]);
    if (element == nullptr)
        LayerArgs_Log("layer_get_element_type() - can't find specified element\n");
    else
        result = RValue_MakeReal(double(element->kind));
}

// Both arguments are read as integer ids, so unlike the other layer arguments the target cannot be
// given by name. Element and target are looked up in the same room, and both must be found before
// anything moves. The result stays -1 after a successful move as well.
void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 2, "layer_element_move() - takes two parameters"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (room == nullptr)
    {
        LayerArgs_Log("layer_element_move() - room is invalid\n");
        return;
    }
    LayerElement* element = RoomLayers_FindElement(room, ZkGI32(args, 0), nullptr);
    if (element == nullptr)
    {
        LayerArgs_Log("layer_element_move() - can't find specified element\n");
        return;
    }
    CLayerRecord* target = RoomLayers_FindLayer(room, ZkGI32(args, 1));
    if (target == nullptr)
    {
        LayerArgs_Log("layer_element_move() - can't find target layer\n");
        return;
    }
    RoomLayers_MoveElement(room, element, target);
}
