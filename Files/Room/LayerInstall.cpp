// The hooks other modules reach the layer system through: the instance loop
// moves an instance whose depth changed onto the layer of its new depth, and
// the `layer` built-in variable finds layers and moves its instance between
// them, all in the current room.
#include "Files/Room/Layer.h"

#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Room/Room.h"

namespace
{

CRoomLayers* CurrentRoom()
{
    const LayerServices& services = RoomLayers_Services();
    return services.currentRoom != nullptr ? services.currentRoom() : nullptr;
}

void MoveToDepthLayer(CRoom* room, CInstance* instance)
{
    if (room != nullptr)
        RoomLayers_UpdateInstanceDepth(&Room_FromHandle(room)->layers, instance);
}

bool FindLayer(int32_t layerId, bool* managed)
{
    const CLayerRecord* layer = RoomLayers_FindLayer(CurrentRoom(), layerId);
    if (layer != nullptr && managed != nullptr)
        *managed = layer->managed != 0;
    return layer != nullptr;
}

void DetachFromLayer(CInstance* instance)
{
    RoomLayers_DetachInstance(CurrentRoom(), instance);
}

void AttachToLayer(CInstance* instance, int32_t layerId)
{
    CRoomLayers* room = CurrentRoom();
    RoomLayers_AttachInstanceTo(room, RoomLayers_FindLayer(room, layerId), instance);
}

} // namespace

void RoomLayers_InstallServices()
{
    InstanceLoopServices loop = InstanceLoop_Services();
    loop.moveToDepthLayer = MoveToDepthLayer;
    InstanceLoop_SetServices(&loop);

    InstanceVariableServices variables = InstanceVariables_Services();
    variables.findLayer = FindLayer;
    variables.detachFromLayer = DetachFromLayer;
    variables.attachToLayer = AttachToLayer;
    InstanceVariables_SetServices(&variables);
}
