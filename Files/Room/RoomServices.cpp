// The services rooms use from later subsystems, and what rooms hand to the
// object iteration, the instance code, the instance loop, the event
// dispatcher, the layer system and the game-data loader.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Run/Event.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"

namespace
{

RoomServices s_Services = {};

bool RoomExists()
{
    return Room_Current() != nullptr;
}

CInstance* ActiveHead()
{
    CRoomRecord* room = Room_Current();
    return room != nullptr ? room->activeFirst : nullptr;
}

CInstance* DeactivatedHead()
{
    CRoomRecord* room = Room_Current();
    return room != nullptr ? room->deactivatedFirst : nullptr;
}

CRoom* CurrentRoomHandle()
{
    return Room_Current();
}

bool RoomActiveList(CRoom* handle, InstanceRoomList* out)
{
    if (handle == nullptr || out == nullptr)
        return false;
    CRoomRecord* room = Room_FromHandle(handle);
    *out = InstanceRoomList{&room->activeFirst, &room->activeLast, &room->activeCount};
    return true;
}

void RemoveFromLists(CInstance* instance)
{
    CRoomRecord* room = Room_Current();
    if (room != nullptr)
        room->UnlinkInstance(instance);
}

bool RoomIsPersistent()
{
    CRoomRecord* room = Room_Current();
    return room != nullptr && room->persistent != 0;
}

CRoomLayers* CurrentLayers()
{
    CRoomRecord* room = Room_Current();
    return room != nullptr ? &room->layers : nullptr;
}

CRoomLayers* LayersAt(int32_t index)
{
    CRoomRecord* room = Room_Get(index);
    return room != nullptr ? &room->layers : nullptr;
}

} // namespace

void Room_SetServices(const RoomServices* services)
{
    s_Services = services != nullptr ? *services : RoomServices{};
}

const RoomServices& Room_Services()
{
    return s_Services;
}

void RoomSpatial_AddInstance(CInstance* instance)
{
    if (s_Services.spatialAddInstance != nullptr)
        s_Services.spatialAddInstance(instance);
}

void RoomSpatial_Rebuild()
{
    if (s_Services.spatialRebuild != nullptr)
        s_Services.spatialRebuild();
}

void RoomSpatial_Delete()
{
    if (s_Services.spatialDelete != nullptr)
        s_Services.spatialDelete();
}

void RoomPhysics_Destroy(CPhysicsWorld* world)
{
    if (world != nullptr && s_Services.physicsDestroyWorld != nullptr)
        s_Services.physicsDestroyWorld(world);
}

void RoomStep_ApplyActivationChanges(CRoom* room)
{
    Room_FromHandle(room)->ApplyActivationChanges();
}

void RoomStep_DeleteMarkedInstances(CRoom* room)
{
    Room_FromHandle(room)->DeleteMarkedInstances();
}

bool RoomStep_Size(CRoom* room, int32_t* width, int32_t* height)
{
    const CRoomRecord* record = Room_FromHandle(room);
    *width = record->width;
    *height = record->height;
    return true;
}

void Room_InstallServices()
{
    static const ObjectRoomServices rooms = {RoomExists, ActiveHead, DeactivatedHead};
    Object_SetRoomServices(&rooms);

    InstanceGameLoopServices loop = Instance_GameLoop();
    loop.removeFromLists = RemoveFromLists;
    Instance_SetGameLoopServices(&loop);

    InstanceLoopServices instanceLoop = InstanceLoop_Services();
    instanceLoop.currentRoom = CurrentRoomHandle;
    instanceLoop.roomActiveList = RoomActiveList;
    InstanceLoop_SetServices(&instanceLoop);

    const EventRoomServices events = {RoomIsPersistent};
    Event_SetRoomServices(&events);

    LayerServices layers = RoomLayers_Services();
    layers.currentRoom = CurrentLayers;
    layers.roomAt = LayersAt;
    RoomLayers_SetServices(&layers);

    g_GameDataTableServices.resetRooms = Room_InitGlobals;
    g_GamePrepareServices.roomPrepare = Room_Prepare;
}
