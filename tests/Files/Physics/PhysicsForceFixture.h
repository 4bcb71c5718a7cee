// A current room with a physics world of scale 0.1 metres per room unit and
// no gravity, and instances given box or circle bodies directly through the
// kit: what the force, overlap and drawing built-ins and the phy_ variables
// act on.
#pragma once

#include "Files/Code/Instance.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"

#include <gtest/gtest.h>

#include <vector>

namespace physforce
{

constexpr float kScale = 0.1f;
constexpr int32_t kFirstInstanceId = 100001;

// The room, world and instances; Start and Stop bracket a test.
class PhysicsWorldScene
{
  public:
    void Start()
    {
        InstanceIdMap_Init();
        m_savedRoom = Room_Current();
        m_savedIndex = Room_CurrentIndex();
        m_world = new CPhysicsWorld(60, kScale);
        m_world->SetGravity(0.0f, 0.0f);
        m_room.physicsWorld = m_world;
        m_room.speed = 60;
        Room_SetCurrent(&m_room, 0);
    }

    void Stop()
    {
        for (CInstance* instance : m_instances)
            PhysicsObject_Destroy(instance);
        m_instances.clear();
        InstanceIdMap_DeleteAll();
        Room_SetCurrent(m_savedRoom, m_savedIndex);
        m_room.physicsWorld = nullptr;
        delete m_world;
    }

    // The room without its world (the world lives on for the teardown).
    void LeaveWorldlessRoom() { m_room.physicsWorld = nullptr; }

    // An instance without a body, in the id map (which deletes it in Stop).
    CInstance* MakeInstance()
    {
        const int32_t id = kFirstInstanceId + int32_t(m_instances.size());
        CInstance* instance = CInstance_New(id, 0, false, 0.0f, 0.0f);
        instance->SetId(id, true);
        m_instances.push_back(instance);
        return instance;
    }

    // An instance with a body of `type` at `position` (metres) holding
    // `shape` of density 1.
    CInstance* MakeBody(b2BodyType type, b2Vec2 position, const b2Shape& shape, float angle = 0.0f)
    {
        CInstance* instance = MakeInstance();
        b2BodyDef definition;
        definition.type = type;
        definition.position = position;
        definition.angle = angle;
        b2Body* body = PhysicsKit_CreateBody(m_world->world, definition, instance);
        EXPECT_NE(body, nullptr);
        instance->physicsObject = new CPhysicsObject(m_world, body, 0.0f, 0.0f, -1);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = 1.0f;
        instance->physicsObject->AddFixture(PhysicsKit_CreateFixture(body, fixture, 1u, 0xFFFFFFFFu, 0));
        return instance;
    }

    // A body with a box of half extents (hx, hy) centred at `centre` (local).
    CInstance* MakeBox(b2BodyType type, b2Vec2 position, float hx, float hy, b2Vec2 centre = b2Vec2(0.0f, 0.0f),
                       float angle = 0.0f)
    {
        b2PolygonShape box;
        box.SetAsBox(hx, hy, centre, 0.0f);
        return MakeBody(type, position, box, angle);
    }

    static b2Body* Body(const CInstance* instance) { return instance->physicsObject->body; }

    CPhysicsWorld* m_world = nullptr;
    CRoomRecord m_room{};
    CRoomRecord* m_savedRoom = nullptr;
    int32_t m_savedIndex = -1;
    std::vector<CInstance*> m_instances;
};

class PhysicsWorldFixture : public ::testing::Test, public PhysicsWorldScene
{
  protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
};

} // namespace physforce
