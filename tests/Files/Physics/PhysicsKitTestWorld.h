// A kit world for the kit's tests, the failed checks it reports and small
// bodies to put in it.
#pragma once

#include "Files/Physics/PhysicsKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

// The texts of failed checks since the fixture began.
inline std::vector<std::wstring> g_kitFailures;

// Notes the check and returns, so the kit's call goes on to refuse the request and the test can
// look at what was left unchanged.
inline void RecordKitFailure(const wchar_t* check)
{
    g_kitFailures.emplace_back(check);
}

// What a throwing handler raises: the check's text.
struct KitFailureThrown : std::runtime_error
{
    // The base class takes only narrow text, so what() is a fixed phrase and the check itself is
    // kept in text.
    explicit KitFailureThrown(const wchar_t* check) : std::runtime_error("kit check failed"), text(check) {}
    std::wstring text;
};

// Leaves the kit's call by exception, so nothing after the failed check in that call runs.
inline void ThrowKitFailure(const wchar_t* check)
{
    throw KitFailureThrown(check);
}

// Gives each test a fresh world and keeps the records of the fixtures made through Fixture, which
// outlive the world and are freed after it. The failure handler and the step recorder are global
// to the kit, so they are set and reset around each test.
class PhysicsKitWorld : public ::testing::Test
{
  public:
    void SetUp() override
    {
        g_kitFailures.clear();
        PhysicsKit_SetFailureHandler(RecordKitFailure);
        // Gravity points to greater y, so falling bodies gain y.
        world = PhysicsKit_CreateWorld(b2Vec2(0.0f, 10.0f));
    }

    void TearDown() override
    {
        // A test may have left a throwing handler installed; a failed check during the cleanup
        // must not throw out of it.
        PhysicsKit_SetFailureHandler(RecordKitFailure);
        // Fixtures refer to their records through their user data, so the world with its fixtures
        // goes first and the records after it.
        PhysicsKit_DestroyWorld(world);
        for (PhysicsFixtureRecord* record : records)
            PhysicsKit_FreeFixtureRecord(record);
        PhysicsKit_SetFailureHandler(nullptr);
        PhysicsKit_SetStepRecorder(nullptr);
        g_kitFailures.clear();
    }

    b2Body* Body(b2BodyType type, b2Vec2 position)
    {
        b2BodyDef definition;
        definition.type = type;
        definition.position = position;
        return PhysicsKit_CreateBody(world, definition, nullptr);
    }

    // The record of a fixture of that shape on the body, kept for teardown.
    PhysicsFixtureRecord* Fixture(b2Body* body, const b2Shape& shape, float density = 1.0f, uint32_t category = 1,
                                  uint32_t mask = 0xFFFFFFFFu, int16_t group = 0)
    {
        b2FixtureDef definition;
        definition.shape = &shape;
        definition.density = density;
        PhysicsFixtureRecord* record = PhysicsKit_CreateFixture(body, definition, category, mask, group);
        // A refused fixture yields null, which the test gets back but teardown never sees.
        if (record != nullptr)
            records.push_back(record);
        return record;
    }

    b2Body* Box(b2BodyType type, b2Vec2 position, float halfWidth, float halfHeight)
    {
        b2Body* body = Body(type, position);
        b2PolygonShape shape;
        shape.SetAsBox(halfWidth, halfHeight);
        // At the default density of 1 the mass is the box's area, 4 * halfWidth * halfHeight.
        Fixture(body, shape);
        return body;
    }

    b2Body* Ball(b2Vec2 position, float radius)
    {
        b2Body* body = Body(b2_dynamicBody, position);
        b2CircleShape shape;
        shape.m_radius = radius;
        Fixture(body, shape);
        return body;
    }

    // Destroys the record's fixtures and stops keeping it.
    void DestroyFixture(b2Body* body, PhysicsFixtureRecord* record)
    {
        // Taken off the list so that TearDown doesn't free this record again.
        std::erase(records, record);
        PhysicsKit_DestroyFixture(body, record);
    }

    // Clears the forces after every step, so a force applied before Run acts in its first step
    // only. Tests of lasting forces step the world themselves.
    void Run(int steps, float timeStep = 1.0f / 60.0f)
    {
        for (int i = 0; i < steps; ++i)
        {
            PhysicsKit_Step(world, timeStep, 8, 3);
            PhysicsKit_ClearForces(world);
        }
    }

    // Counts Box2D's fixtures, not records, so a record with several parts counts once for each.
    int32_t FixtureCount() const
    {
        int32_t count = 0;
        for (const b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
            for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
                ++count;
        return count;
    }

    b2World* world = nullptr;
    std::vector<PhysicsFixtureRecord*> records;
};
