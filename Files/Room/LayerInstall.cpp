// The hooks other modules reach the layer system through: the instance loop
// moves an instance whose depth changed onto the layer of its new depth, and
// the `layer` built-in variable finds layers and moves its instance between
// them, all in the current room.
#include "Files/Room/Layer.h"

#include "Files/Room/Room.h"

namespace
{

CRoomLayers* CurrentRoom()
{
    const LayerServices& services = RoomLayers_Services();
    return services.currentRoom != nullptr ? services.currentRoom() : nullptr;
}

} // namespace

void RoomLayers_MoveToDepthLayer(CRoom* room, CInstance* instance)
{
    if (room != nullptr)
        RoomLayers_UpdateInstanceDepth(&Room_FromHandle(room)->layers, instance);
}

bool RoomLayers_FindCurrentLayer(int32_t layerId, bool* managed)
{
    const CLayerRecord* layer = RoomLayers_FindLayer(CurrentRoom(), layerId);
    if (layer != nullptr && managed != nullptr)
        *managed = layer->managed != 0;
    return layer != nullptr;
}

void RoomLayers_DetachFromCurrent(CInstance* instance)
{
    RoomLayers_DetachInstance(CurrentRoom(), instance);
}

void RoomLayers_AttachInCurrent(CInstance* instance, int32_t layerId)
{
    CRoomLayers* room = CurrentRoom();
    RoomLayers_AttachInstanceTo(room, RoomLayers_FindLayer(room, layerId), instance);
}
