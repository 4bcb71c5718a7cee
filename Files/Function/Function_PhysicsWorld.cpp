// The world built-ins: physics_world_create, physics_world_gravity,
// physics_world_update_speed, physics_world_update_iterations and
// physics_pause_enable, each on the current room's world.
#include "Files/Function/Function_PhysicsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"

namespace
{

// Backs the script calls that create and tune the physics world held by the current room's record.
// Creation looks up the room itself, because a missing world is normal there; gravity, update
// speed and iterations go through RoomWorldOrRaise, while pausing asks Physics_CurrentWorld and
// raises an error text of its own. The settings live in the world object, so a world must exist
// before the other four calls can take effect.
constexpr const char* kNoRoomText = "No room is available to create a physics world for";
constexpr const char* kPauseNoWorldText =
    "physics_pause_enable() The current room does not have a physics world representation";

constexpr int kArgFirst = 0;
constexpr int kArgSecond = 1;

// The current room's world; null after raising the missing room's or the
// missing world's error.
CPhysicsWorld* RoomWorldOrRaise()
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
    {
        RaiseRuntimeError("%s", kNoRoomText);
        return nullptr;
    }
    if (room->physicsWorld == nullptr)
    {
        RaiseRuntimeError("%s", kPhysicsNoWorldText);
        return nullptr;
    }
    return room->physicsWorld;
}

} // namespace

// A room that has a world keeps it with a new scale and update speed.
void F_PhysicsWorldCreate(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
    {
        RaiseRuntimeError("%s", kNoRoomText);
        return;
    }
    const float scale = ZkGF(args, kArgFirst);
    const int32_t updateSpeed = Physics_UpdateSpeedFor(room);
    if (room->physicsWorld != nullptr)
    {
        // Reuse keeps the same object, so pointers to the world stay valid and its gravity,
        // iterations and pause state are left alone.
        room->physicsWorld->scale = scale;
        room->physicsWorld->updateSpeed = updateSpeed;
        return;
    }
    // The constructor takes the update speed before the scale, and the room's pointer is where the
    // new world is kept.
    room->physicsWorld = new CPhysicsWorld(updateSpeed, scale);
}

void F_PhysicsWorldGravity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = RoomWorldOrRaise();
    // Null means the error is already raised, so the arguments are left unread.
    if (world != nullptr)
        world->SetGravity(ZkGF(args, kArgFirst), ZkGF(args, kArgSecond));
}

void F_PhysicsWorldUpdateSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = RoomWorldOrRaise();
    if (world != nullptr)
        world->updateSpeed = ZkGI32(args, kArgFirst);
}

void F_PhysicsWorldUpdateIterations(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = RoomWorldOrRaise();
    if (world != nullptr)
        world->iterations = ZkGI32(args, kArgFirst);
}

void F_PhysicsPauseEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr)
    {
        RaiseRuntimeError("%s", kPauseNoWorldText);
        return;
    }
    world->paused = ZkGB(args, kArgFirst);
}
