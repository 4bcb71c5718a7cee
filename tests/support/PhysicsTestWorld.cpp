/*
 * Builds and takes down a current room for each physics test and gives the test short ways to fill
 * it. A test calls MakeWorld first, because AddBody reads the world's scale and creates the body
 * in it; Spawn, AddBody and AddBox then follow in that order, or SpawnBox does all three. The room
 * and the fixture point at the same world, which is deleted through the room.
 */
#include "tests/support/PhysicsTestWorld.h"

#include "Files/Object/InstanceLoop.h"
#include "Files/Path/Path.h"
#include "Files/Room/Layer.h"

namespace physicstest
{

namespace
{
constexpr int32_t kFirstInstanceId = 100000;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
constexpr uint32_t kCategory = 1u;
constexpr uint32_t kEveryCategory = 0xFFFFFFFFu;
} // namespace

void PhysicsTestWorld::SetUp()
{
    EventTest::SetUp();
    RoomLayers_ForceLayerSystem(0);
    Wire_ObjectRoomServices();
    Wire_EventRoomServices();
    InstanceIdMap_Init();
    // A fixed start for each test keeps the ids from running on from an earlier test.
    Room_SetInstanceIdCounter(kFirstInstanceId);
    g_RoomPendingDeletions = 0;
    m_room = new CRoomRecord();
    m_room->speed = kRoomSpeed;
    Room_SetCurrent(m_room, 0);
    m_savedConsole = g_pConsole;
    g_pConsole = &m_console;
}

void PhysicsTestWorld::TearDown()
{
    // The console goes back first, since m_console lives only as long as this fixture.
    g_pConsole = m_savedConsole;
    Error_SetSuppressed(false);
    PhysicsKit_SetFailureHandler(nullptr);
    PhysicsKit_SetStepRecorder(nullptr);
    // The world takes the physics objects of its instances with it.
    delete m_room->physicsWorld;
    // The room is still current during the calls below, so its pointer to the deleted world is
    // cleared at once.
    m_room->physicsWorld = nullptr;
    m_world = nullptr;
    InstanceIdMap_DeleteAll();
    InstanceLoop_FreePendingLists();
    // The room stops being the current one before it is deleted, so that the current room is not
    // left dangling.
    Room_SetCurrent(nullptr, -1);
    delete m_room;
    m_room = nullptr;
    Room_FreeTables();
    PhysicsJoint_DeleteAll();
    PhysicsFixture_DeleteAll();
    Path_FreeAll();
    g_RoomPendingDeletions = 0;
    RoomLayers_ForceLayerSystem(-1);
    Object_SetRoomServices(nullptr);
    EventTest::TearDown();
}

// A second call deletes the world of the first, so bodies made in the old one must not be used
// afterwards.
CPhysicsWorld* PhysicsTestWorld::MakeWorld(int32_t updateSpeed, float scale)
{
    delete m_room->physicsWorld;
    m_world = new CPhysicsWorld(updateSpeed, scale);
    m_room->physicsWorld = m_world;
    return m_world;
}

CInstance* PhysicsTestWorld::Spawn(int32_t object, float x, float y)
{
    CInstance* instance = m_room->CreateInstance(object, x, y);
    EXPECT_NE(instance, nullptr);
    return instance;
}

CPhysicsObject* PhysicsTestWorld::AddBody(CInstance* instance, b2BodyType type, float offsetX, float offsetY)
{
    b2BodyDef definition;
    definition.type = type;
    // The body sits at the instance's position less the offset, scaled to metres: x = 100 with
    // offsetX = 10 and scale 0.1 gives 9.
    definition.position.Set((instance->x - offsetX) * m_world->scale, (instance->y - offsetY) * m_world->scale);
    // The sign flips between image angle and body angle: an image angle of 90 degrees becomes
    // about -1.571 radians.
    definition.angle = -instance->imageAngle * kDegreesToRadians;
    b2Body* body = PhysicsKit_CreateBody(m_world->world, definition, instance);
    EXPECT_NE(body, nullptr);
    instance->physicsObject = new CPhysicsObject(m_world, body, offsetX, offsetY, -1);
    return instance->physicsObject;
}

PhysicsFixtureRecord* PhysicsTestWorld::AddBox(CPhysicsObject* object, float halfWidth, float halfHeight, bool sensor,
                                               b2Vec2 centre)
{
    b2PolygonShape shape;
    shape.SetAsBox(halfWidth, halfHeight, centre, 0.0f);
    b2FixtureDef definition;
    definition.shape = &shape;
    definition.density = 1.0f;
    definition.isSensor = sensor;
    PhysicsFixtureRecord* record = PhysicsKit_CreateFixture(object->body, definition, kCategory, kEveryCategory, 0);
    EXPECT_NE(record, nullptr);
    object->AddFixture(record);
    return record;
}

CInstance* PhysicsTestWorld::SpawnBox(int32_t object, float x, float y, b2BodyType type, float halfWidth,
                                      float halfHeight, bool sensor)
{
    CInstance* instance = Spawn(object, x, y);
    AddBox(AddBody(instance, type), halfWidth, halfHeight, sensor);
    return instance;
}

void PhysicsTestWorld::OnCollision(GameDataObject* object, int32_t otherObject, int unit)
{
    // The event is appended, so one object can have collision events with several others.
    object->events[kEventCollision].push_back(On(otherObject, unit));
}

std::vector<UnitRun> PhysicsTestWorld::RunsOf(int unit)
{
    std::vector<UnitRun> runs;
    for (const UnitRun& run : Runs())
    {
        if (run.unit == unit)
            runs.push_back(run);
    }
    return runs;
}

} // namespace physicstest
