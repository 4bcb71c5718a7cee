// The joint tests' room: the instance-command fixture's live room with a
// physics world of update speed 60 and scale 0.1 (metres per room unit),
// without gravity, and instances given round dynamic or static bodies.
//
// Objects: obj_a (0), obj_b (1) and obj_empty (2), which never has
// instances.
#pragma once

#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Physics/Physics.h"

#include <gtest/gtest.h>

namespace jointtest
{
using namespace commandtest;

constexpr int32_t kObjEmpty = 2;
constexpr int32_t kUpdateSpeed = 60;
constexpr float kScale = 0.1f;
constexpr float kBodyRadius = 0.5f; // metres
constexpr float kTimeStep = 1.0f / kUpdateSpeed;

class JointTest : public CommandTest
{
  protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        PhysicsKit_SetFailureHandler(nullptr);
        LoadWith({Obj("obj_a"), Obj("obj_b"), Obj("obj_empty")}, {});
        m_world = new CPhysicsWorld(kUpdateSpeed, kScale);
        PhysicsKit_SetGravity(m_world->world, b2Vec2(0.0f, 0.0f));
        m_room->physicsWorld = m_world;
    }

    void TearDown() override
    {
        m_room->physicsWorld = nullptr;
        delete m_world;
        m_world = nullptr;
        PhysicsJoint_DeleteAll();
        PhysicsKit_SetFailureHandler(nullptr);
        CommandTest::TearDown();
    }

    // A new instance of `object` at (x, y) room units with a round body of
    // density 1 in `world` (the room's world when null).
    CInstance* Body(int32_t object, float x, float y, b2BodyType type = b2_dynamicBody, CPhysicsWorld* world = nullptr)
    {
        if (world == nullptr)
            world = m_world;
        CInstance* instance = Make(object, x, y);
        b2BodyDef definition;
        definition.type = type;
        definition.position.Set(x * world->scale, y * world->scale);
        b2Body* body = PhysicsKit_CreateBody(world->world, definition, instance);
        b2CircleShape circle;
        circle.m_radius = kBodyRadius;
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 1.0f;
        PhysicsFixtureRecord* record = PhysicsKit_CreateFixture(body, fixture, 1u, 0xFFFFFFFFu, 0);
        instance->physicsObject = new CPhysicsObject(world, body, 0.0f, 0.0f, -1);
        instance->physicsObject->AddFixture(record);
        return instance;
    }

    static b2Body* BodyOf(const CInstance* instance) { return instance->physicsObject->body; }

    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsKit_Step(m_world->world, kTimeStep, kPhysicsDefaultIterations, kPhysicsDefaultIterations);
    }

    // A revolute joint of a and b about a's position, without limits or motor.
    int32_t Hinge(CInstance* a, CInstance* b)
    {
        return m_world->CreateRevoluteJoint(a->physicsObject, b->physicsObject, b2Vec2(a->x, a->y), 0.0f, 0.0f, false,
                                            0.0f, 0.0f, false, false);
    }

    CPhysicsWorld* m_world = nullptr;
};

} // namespace jointtest
