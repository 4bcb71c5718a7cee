// The services rooms use from other subsystems, what rooms hand to the object
// iteration, the game-data loader and the header, and what the instance
// code, the instance loop, the event dispatch and the layer system ask of
// the current room (Files/Run/Wiring*.cpp names these).
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Files/Code/InstanceLoopServices.h"
#include "Files/Object/Object.h"
#include "Files/Runner/GameHeader.h"

namespace
{

// Holds the table of functions that rooms call in other subsystems, and answers questions about
// the current room. The table starts empty, and the spatial and physics wrappers check their entry
// before calling, so rooms work before Room_SetServices has run. Queries on the current room fall
// back to null or false when there is none, while the RoomStep functions take a room handle and
// leave its validity to the caller.
RoomServices s_Services = {};

} // namespace

bool Room_CurrentExists()
{
    return Room_Current() != nullptr;
}

CInstance* Room_CurrentActiveHead()
{
    CRoomRecord* room = Room_Current();
    // Null means either no current room or an empty list; Room_CurrentExists tells the two apart.
    return room != nullptr ? room->activeFirst : nullptr;
}

CInstance* Room_CurrentDeactivatedHead()
{
    CRoomRecord* room = Room_Current();
    return room != nullptr ? room->deactivatedFirst : nullptr;
}

CRoom* Room_CurrentHandle()
{
    return Room_Current();
}

// Hands out the addresses of the room's own list fields, so the caller can change the list in
// place. They are good only while the record lives. On false, out is left untouched.
bool Room_ActiveList(CRoom* handle, InstanceRoomList* out)
{
    if (handle == nullptr || out == nullptr)
        return false;
    CRoomRecord* room = Room_FromHandle(handle);
    *out = InstanceRoomList{&room->activeFirst, &room->activeLast, &room->activeCount};
    return true;
}

void Room_RemoveInstanceFromLists(CInstance* instance)
{
    CRoomRecord* room = Room_Current();
    // Only the current room is consulted, so a caller working on another room must make it current
    // first, as CRoomRecord::Clear does.
    if (room != nullptr)
        room->UnlinkInstance(instance);
}

bool Room_CurrentIsPersistent()
{
    CRoomRecord* room = Room_Current();
    return room != nullptr && room->persistent != 0;
}

CRoomLayers* Room_CurrentLayers()
{
    CRoomRecord* room = Room_Current();
    // Points into the record itself, so it must not be freed or kept beyond the room.
    return room != nullptr ? &room->layers : nullptr;
}

CRoomLayers* Room_LayersAt(int32_t index)
{
    CRoomRecord* room = Room_Get(index);
    return room != nullptr ? &room->layers : nullptr;
}

void Room_SetServices(const RoomServices* services)
{
    // The table is copied, so the caller's may go away afterwards. Null empties it, which turns
    // the wrappers below into no-ops.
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
    // Without a registered service the world is left as it is, though CRoomRecord::Clear still
    // drops its pointer.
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

int32_t RoomStep_Speed(CRoom* room)
{
    return Room_FromHandle(room)->speed;
}

bool RoomStep_Size(CRoom* room, int32_t* width, int32_t* height)
{
    // Both outputs are written unchecked and must not be null.
    const CRoomRecord* record = Room_FromHandle(room);
    *width = record->width;
    *height = record->height;
    return true;
}
