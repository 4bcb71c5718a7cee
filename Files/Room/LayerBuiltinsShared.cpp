// The rules every layer built-in shares: the argument count, the room acted
// on, layer and element arguments, element creation, removal and existence,
// and logged messages.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerInternal.h"
#include "Files/Room/LayerTypes.h"

// The helpers are meant to be used in order. The count check comes first: on a mismatch it raises
// the error and returns false, and the caller must then return before it reads an argument. Next
// comes the room, then a layer or element looked up in it. A failed lookup gives a null pointer or
// 0 and raises nothing here, which leaves the choice between an error, a log line and silence to
// the built-in.
bool LayerArgs_Check(int argc, int need, const char* message)
{
    if (argc == need)
        return true;
    RaiseRuntimeError("%s", message);
    return false;
}

CRoomLayers* LayerArgs_Room()
{
    return RoomLayers_GetTargetRoom();
}

CLayerRecord* LayerArgs_Layer(CRoomLayers* room, const RValue& value)
{
    if (room == nullptr)
        return nullptr;
    if ((RValue_Kind(&value) & kRValueKindMask) == kRValueString)
        return RoomLayers_FindLayerByName(room, RValue_StringText(&value));
    // A value of another kind than string is read as a layer id.
    return RoomLayers_FindLayer(room, ZkGI32(&value, 0));
}

LayerElement* LayerArgs_Element(CRoomLayers* room, const RValue& value)
{
    return RoomLayers_FindElement(room, ZkGI32(&value, 0), nullptr);
}

LayerElement* LayerArgs_ElementOfKind(CRoomLayers* room, const RValue& value, int32_t kind)
{
    LayerElement* element = LayerArgs_Element(room, value);
    // Callers static_cast the result to the concrete element type, which is valid only because a
    // wrong kind becomes null here.
    return element != nullptr && element->kind == kind ? element : nullptr;
}

void LayerArgs_DestroyElement(CRoomLayers* room, const RValue& value)
{
    if (room == nullptr)
        return;
    CLayerRecord* layer = nullptr;
    LayerElement* element = RoomLayers_FindElement(room, ZkGI32(&value, 0), &layer);
    if (element == nullptr || layer == nullptr)
        return;
    // The id is taken before the removal, so the last step works from a number and not from the
    // record pointer.
    const int32_t layerId = layer->id;
    RoomLayers_RemoveElement(room, layer, element, false);
    RoomLayers_DestroyLayerIfEmptyManaged(room, layerId);
}

double LayerArgs_ElementExists(CRoomLayers* room, const RValue& layerValue, const RValue& elementValue, int32_t kind)
{
    CLayerRecord* layer = LayerArgs_Layer(room, layerValue);
    if (layer == nullptr)
        return 0.0;
    const int32_t id = ZkGI32(&elementValue, 0);
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
    {
        // The first id match decides: an element of another kind gives 0 and ends the search.
        if (element->id == id)
            return element->kind == kind ? 1.0 : 0.0;
    }
    return 0.0;
}

bool LayerArgs_IsLiveRoom(CRoomLayers* room)
{
    const LayerServices& services = RoomLayers_Services();
    return room != nullptr && services.currentRoom != nullptr && services.currentRoom() == room;
}

int32_t LayerArgs_AddElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element)
{
    return RoomLayers_AddElement(room, layer, element, LayerArgs_IsLiveRoom(room));
}

void LayerArgs_Log(const char* text)
{
    g_pConsole->Output("%s", text);
}
