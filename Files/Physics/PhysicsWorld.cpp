// The room's physics world: its record, creation, copy and teardown, gravity,
// the body removal the instance code asks for, and the rooms' view of worlds.
#include "Files/Physics/Physics.h"

#include "Files/Code/Instance.h"
#include "Files/Physics/PhysicsParticleWorld.h"
#include "Files/Physics/PhysicsWorldInternal.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <limits>

namespace
{

// Gravity of a new world, metres per second squared (y points down).
constexpr float kDefaultGravityX = 0.0f;
constexpr float kDefaultGravityY = 10.0f;

// Some world was made since the last room reset.
bool s_RoomHasWorld = false;

void FreeSlots(CollisionCategorySlot* slots)
{
    for (int32_t i = 0; i < kPhysicsCategorySlots; ++i)
        slots[i] = CollisionCategorySlot{-1, 0u, 0u};
}

// Every dynamic body that sleeps is woken.
void WakeSleepingDynamicBodies(b2World* world)
{
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (body->GetType() == b2_dynamicBody && !body->IsAwake())
            PhysicsKit_SetAwake(body, true);
    }
}

} // namespace

CPhysicsWorld::CPhysicsWorld(int32_t updateSpeed, float scale)
    : contacts{}, currentContact(nullptr), world(nullptr), debugRender(nullptr), contactListener(nullptr),
      updateSpeed(updateSpeed), iterations(kPhysicsDefaultIterations), scale(scale), paused(false), categories{}
{
    PhysicsContacts_Init(&contacts);
    world = PhysicsKit_CreateWorld(b2Vec2(kDefaultGravityX, kDefaultGravityY));
    contactListener = new CRunnerContactListener(this);
    PhysicsKit_SetContactListener(world, contactListener);
    debugRender = new CPhysicsDebugRender(this);
    PhysicsKit_SetDebugDraw(world, debugRender);
    FreeSlots(categories);
    PhysicsParticleWorld_Init(this);
    s_RoomHasWorld = true;
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source) : CPhysicsWorld(source.updateSpeed, source.scale)
{
    iterations = source.iterations;
    PhysicsKit_SetGravity(world, source.world->GetGravity());
}

// Teardown happens in this world whatever room is current: the particles of
// every group first, then the physics object of every instance whose body
// lives here (its joint records and body with it), then the records of the
// remaining joints, then the particle system and the kit world with whatever
// they still hold.
CPhysicsWorld::~CPhysicsWorld()
{
    PhysicsParticleWorld_DestroyGroups(this);
    PhysicsKit_SetContactListener(world, nullptr);
    delete contactListener;
    contactListener = nullptr;
    currentContact = nullptr;

    for (b2Body* body = world->GetBodyList(); body != nullptr;)
    {
        b2Body* next = body->GetNext();
        CInstance* instance = PhysicsKit_BodyInstance(body);
        if (instance != nullptr && instance->physicsObject != nullptr && instance->physicsObject->body == body)
            PhysicsObject_Destroy(instance);
        body = next;
    }
    PhysicsJoint_DeleteWorldJoints(this);
    PhysicsKit_SetDebugDraw(world, nullptr);
    delete particles;
    particles = nullptr;
    PhysicsKit_DestroyWorld(world);
    world = nullptr;
    delete debugRender;
    debugRender = nullptr;
    PhysicsContacts_Free(&contacts);
    PhysicsParticleWorld_Free(this);
}

void CPhysicsWorld::SetGravity(float gx, float gy)
{
    PhysicsKit_SetGravity(world, b2Vec2(gx, gy));
    if (gx != 0.0f || gy != 0.0f)
        WakeSleepingDynamicBodies(world);
}

// The records waiting for replay let go of the body's fixtures and the joint
// table of its joints before the kit frees them, so nothing keeps a pointer
// into the destroyed body.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object == nullptr || object->body == nullptr)
        return;
    PhysicsFilter_Remove(this, object);
    for (CPhysicsObject::FixtureEntry* bucket : object->fixtureBuckets)
    {
        for (CPhysicsObject::FixtureEntry* entry = bucket; entry != nullptr; entry = entry->next)
            ClearFixtureContacts(entry->fixture);
    }
    PhysicsJoint_DeleteBodyJoints(this, object->body);
    PhysicsKit_DestroyBody(world, object->body);
    object->body = nullptr;
}

// ---- The rooms' view ----------------------------------------------------------------------

CPhysicsWorld* Physics_CurrentWorld()
{
    CRoomRecord* room = Room_Current();
    return room != nullptr ? room->physicsWorld : nullptr;
}

int32_t Physics_GameSpeed()
{
    if (g_GameTimer.target > 0.0)
        return Physics_SpeedFromReal(g_GameTimer.target);
    // Before the run settings start the timer (rooms are loaded first), the
    // header's setting is the game's speed.
    const GameHeaderInfo& header = GameHeader_Get();
    if (header.gameSpeedSet)
        return Physics_SpeedFromReal(header.gameSpeed);
    return Physics_SpeedFromReal(FrameTimer_GetFPS(&g_GameTimer));
}

int32_t Physics_UpdateSpeedFor(const CRoom* room)
{
    if (Room_LayersOn())
        return Physics_GameSpeed();
    return room != nullptr ? static_cast<const CRoomRecord*>(room)->speed : 0;
}

CPhysicsWorld* Physics_CreateRoomWorld(int32_t updateSpeed, float pixelsToMetres, int32_t gravityX, int32_t gravityY)
{
    CPhysicsWorld* world = new CPhysicsWorld(updateSpeed, pixelsToMetres);
    world->SetGravity(static_cast<float>(gravityX), static_cast<float>(gravityY));
    return world;
}

CPhysicsWorld* Physics_CopyRoomWorld(const CPhysicsWorld* source)
{
    return source != nullptr ? new CPhysicsWorld(*source) : nullptr;
}

void Physics_DestroyRoomWorld(CPhysicsWorld* world)
{
    delete world;
}

bool Physics_RoomHasWorld()
{
    return s_RoomHasWorld;
}

void Physics_ClearRoomFlag()
{
    s_RoomHasWorld = false;
}

int32_t Physics_SpeedFromReal(double speed)
{
    if (!(speed > 0.0))
        return 0;
    if (speed >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(speed);
}

bool Physics_StepRoom(CRoom* room, double speed, bool anyPath)
{
    CPhysicsWorld* world = room != nullptr ? Room_FromHandle(room)->physicsWorld : nullptr;
    if (world == nullptr)
        return false;
    PhysicsWorldUpdate(world, Physics_SpeedFromReal(speed), anyPath);
    return true;
}
