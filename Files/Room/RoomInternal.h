// Helpers shared by the room files; not for other modules.
#pragma once

#include "Files/Room/Room.h"

#include <cstdint>

// A placement list larger than this is corrupt (far more than any image holds).
constexpr int64_t kRoomPlacementListLimit = int64_t(1) << 24;

// Frees an owned text; texts inside the game-data image are left alone.
void RoomText_Free(char* text);

// The hooks of RoomServices, each doing nothing when absent.
void RoomSpatial_AddInstance(CInstance* instance);
void RoomSpatial_Rebuild();
void RoomSpatial_Delete();
void RoomPhysics_Destroy(CPhysicsWorld* world);

// Blocks a room replaced while others may still point at them (a template
// replaced by room_assign, a placement list replaced by room_instance_add):
// kept until Room_FreeTables.
void RoomRetired_AddRoom(CRoomRecord* room);
void RoomRetired_AddList(RoomPlacementList* list);
void RoomRetired_FreeAll();

// The live room's parts of Clear: CleanUp events for the live instances, and
// the carried persistent instances taken out without being freed.
void RoomLive_CleanUpBeforeClear(CRoomRecord* room);
void RoomLive_RemoveCarried(CRoomRecord* room);

// The room table's slots during the load: every room and name deleted, then
// `count` empty slots; false on no memory.
bool RoomTable_ResetSlots(int32_t count);
// Stores a loaded room and a copy of its name at a slot.
void RoomTable_Store(int32_t index, CRoomRecord* room, const char* name);
