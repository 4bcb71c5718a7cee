// Fixture of the body and category tests: objects loaded from written game
// data (a physics game, so collision pairs are recorded), instances in the id
// map, worlds at scale 0.1, fixture definitions, and a live room as the
// current room whose world the built-ins find.
#pragma once

#include "tests/Files/Object/ObjectLoadFixture.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace physbody
{

using objload::AddEvent;
using objload::Obj;

constexpr float kScale = 0.1f;
constexpr uint64_t kPhysicsGameFeature = 1ull << 57;
constexpr int32_t kFirstId = 100001;
constexpr float kStep = 1.0f / 60.0f;

class PhysicsBodyTest : public objload::ObjectLoadTest
{
  protected:
    void SetUp() override
    {
        ObjectLoadTest::SetUp();
        m_featureMask = kPhysicsGameFeature;
        InstanceIdMap_Init();
        Wire_ObjectRoomServices();
        m_room = new CRoomRecord();
        Room_SetCurrent(m_room, 0);
    }

    void TearDown() override
    {
        Error_SetSuppressed(false);
        Room_SetCurrent(nullptr, -1);
        m_room->physicsWorld = nullptr;
        delete m_room;
        // A world takes the physics objects of its instances with it.
        for (CPhysicsWorld* world : m_worlds)
            delete world;
        PhysicsJoint_DeleteAll();
        PhysicsFixture_DeleteAll();
        InstanceIdMap_DeleteAll();
        InstanceList_Clear();
        Object_SetRoomServices(nullptr);
        ObjectLoadTest::TearDown();
    }

    // Loads the objects and builds their collision pairs.
    void LoadObjects(const GameDataObjects& objects)
    {
        ASSERT_TRUE(Load(objects));
        Object_BuildEventLists();
    }

    // A world of the fixture; `current` makes it the current room's.
    CPhysicsWorld* NewWorld(bool current = true)
    {
        CPhysicsWorld* world = new CPhysicsWorld(60, kScale);
        m_worlds.push_back(world);
        if (current)
            m_room->physicsWorld = world;
        return world;
    }

    CInstance* Make(int32_t object, float x, float y)
    {
        const int32_t id = kFirstId + m_made++;
        CInstance* instance = CInstance_New(id, object, true, x, y);
        instance->SetId(id, true);
        return instance;
    }

    static CPhysicsFixture* Circle(float radius, float density)
    {
        CPhysicsFixture* definition = PhysicsFixture_Create();
        definition->SetCircleShape(radius);
        definition->definition.density = density;
        return definition;
    }

    static CPhysicsFixture* Box(float halfWidth, float halfHeight, float density)
    {
        CPhysicsFixture* definition = PhysicsFixture_Create();
        definition->SetBoxShape(halfWidth, halfHeight);
        definition->definition.density = density;
        return definition;
    }

    // Steps the kit's world alone. The room update would replay and empty the
    // contact stack after each update; these steps drop what it recorded.
    static void Step(CPhysicsWorld* world, int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            PhysicsKit_Step(world->world, kStep, kPhysicsDefaultIterations, kPhysicsDefaultIterations);
            world->contacts.count = 0;
        }
    }

    // The instance's body position in room units.
    static b2Vec2 RoomPosition(const CInstance* instance)
    {
        const b2Vec2 p = instance->physicsObject->body->GetPosition();
        return {p.x / kScale, p.y / kScale};
    }

    CRoomRecord* m_room = nullptr;
    std::vector<CPhysicsWorld*> m_worlds;
    int32_t m_made = 0;
};

} // namespace physbody
