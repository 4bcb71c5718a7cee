// The world record: creation, the copy a live room gets, gravity, the rooms'
// services, and teardown in the body's own world whatever room is current.
#include "tests/support/PhysicsTestWorld.h"

#include "Files/Room/Layer.h"
#include "Files/Support/Linux/Timing.h"

#include <gtest/gtest.h>

namespace
{

using namespace physicstest;

constexpr int32_t kObj = 0;

class PhysicsWorldRecord : public PhysicsTestWorld
{
  protected:
    void SetUp() override
    {
        PhysicsTestWorld::SetUp();
        LoadObjects({Obj("obj")});
        // The game timer is global and one test sets it to another speed, so it is kept here and
        // put back in TearDown for the tests that follow.
        m_savedTimer = g_GameTimer;
    }

    void TearDown() override
    {
        g_GameTimer = m_savedTimer;
        PhysicsTestWorld::TearDown();
    }

    FrameTimer m_savedTimer = {};
};

TEST_F(PhysicsWorldRecord, StartsWithItsDefaults)
{
    const CPhysicsWorld* world = MakeWorld(45, 0.25f);
    EXPECT_EQ(world->updateSpeed, 45);
    EXPECT_FLOAT_EQ(world->scale, 0.25f);
    EXPECT_EQ(world->iterations, kPhysicsDefaultIterations);
    EXPECT_FALSE(world->paused);
    EXPECT_EQ(world->currentContact, nullptr);
    EXPECT_EQ(world->contacts.count, 0);
    EXPECT_EQ(world->contacts.capacity, kPhysicsContactStackGrowth);
    EXPECT_EQ(world->world->GetGravity().x, 0.0f);
    EXPECT_EQ(world->world->GetGravity().y, 10.0f);
    // A free slot holds -1, since 0 is already a real object index (kObj).
    for (const CollisionCategorySlot& slot : world->categories)
        EXPECT_EQ(slot.objectIndex, -1);
    EXPECT_TRUE(Physics_RoomHasWorld());
    // The flag is separate from the world itself: clearing it changes the answer while the world
    // still exists.
    Physics_ClearRoomFlag();
    EXPECT_FALSE(Physics_RoomHasWorld());
}

TEST_F(PhysicsWorldRecord, ACopyTakesSpeedIterationsScaleAndGravityButNoBodies)
{
    CPhysicsWorld* source = MakeWorld(50, 0.5f);
    source->iterations = 4;
    // Set so that the copy's unpaused state below shows that pause is not carried over.
    source->paused = true;
    source->SetGravity(3.0f, -2.0f);
    // Gives the source a body, without which the copy's body count of 0 would prove nothing.
    SpawnBox(kObj, 10.0f, 10.0f, b2_dynamicBody, 1.0f, 1.0f);

    CPhysicsWorld* copy = Physics_CopyRoomWorld(source);

    EXPECT_EQ(copy->updateSpeed, 50);
    EXPECT_EQ(copy->iterations, 4);
    EXPECT_FLOAT_EQ(copy->scale, 0.5f);
    EXPECT_FALSE(copy->paused);
    EXPECT_EQ(copy->world->GetGravity().x, 3.0f);
    EXPECT_EQ(copy->world->GetGravity().y, -2.0f);
    EXPECT_EQ(copy->world->GetBodyCount(), 0);
    // The copy was not handed to a room, so the test destroys it itself.
    Physics_DestroyRoomWorld(copy);
}

TEST_F(PhysicsWorldRecord, ATemplatesWorldTakesWholeGravityFromTheRoomSettings)
{
    CPhysicsWorld* world = Physics_CreateRoomWorld(30, 0.1f, 0, 9);
    EXPECT_EQ(world->updateSpeed, 30);
    EXPECT_FLOAT_EQ(world->scale, 0.1f);
    EXPECT_EQ(world->world->GetGravity().y, 9.0f);
    Physics_DestroyRoomWorld(world);
}

TEST_F(PhysicsWorldRecord, GravityNotZeroWakesSleepingDynamicBodiesOnly)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* dynamic = SpawnBox(kObj, 0.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    CInstance* kinematic = SpawnBox(kObj, 100.0f, 0.0f, b2_kinematicBody, 1.0f, 1.0f);
    // Both bodies are put to sleep by hand, so any waking seen below comes from SetGravity.
    PhysicsKit_SetAwake(dynamic->physicsObject->body, false);
    PhysicsKit_SetAwake(kinematic->physicsObject->body, false);

    // Zero gravity is tried first, while the body still sleeps; after the second call has woken
    // it, this could no longer be seen.
    world->SetGravity(0.0f, 0.0f);
    EXPECT_FALSE(dynamic->physicsObject->body->IsAwake());
    world->SetGravity(0.0f, 5.0f);

    EXPECT_TRUE(dynamic->physicsObject->body->IsAwake());
    // Gravity does not move a kinematic body in Box2D, so it has no reason to wake.
    EXPECT_FALSE(kinematic->physicsObject->body->IsAwake());
    EXPECT_EQ(world->world->GetGravity().y, 5.0f);
}

TEST_F(PhysicsWorldRecord, UpdateSpeedIsTheRoomsWithoutLayersElseTheTruncatedGameSpeed)
{
    m_room->speed = 45;
    EXPECT_EQ(Physics_UpdateSpeedFor(m_room), 45);
    // From here on the room's own 45 no longer counts and the speed comes from the game timer.
    RoomLayers_ForceLayerSystem(1);
    // 59.9 tells truncation from rounding: it gives 59, where rounding would give 60.
    FrameTimer_Init(&g_GameTimer, 59.9);
    EXPECT_EQ(Physics_UpdateSpeedFor(m_room), 59);
    EXPECT_EQ(Physics_GameSpeed(), 59);
}

// ---- Teardown in the body's own world --------------------------------------------------------

TEST_F(PhysicsWorldRecord, AWorldOfARoomNotCurrentTakesItsInstancesPhysicsAndJointsWithIt)
{
    MakeWorld();
    CInstance* current = SpawnBox(kObj, 0.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    // A second world, as a room that is not current would hold.
    CPhysicsWorld* other = new CPhysicsWorld(60, kScale);
    // Spawn gives a bare instance; its body is then built by hand so that it belongs to the second
    // world and not to m_world.
    CInstance* a = Spawn(kObj, 0.0f, 0.0f);
    CInstance* b = Spawn(kObj, 50.0f, 0.0f);
    for (CInstance* instance : {a, b})
    {
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        // Room units times the scale give metres: b at 50 units lies at 5 m, which is where the
        // joint's second anchor is.
        definition.position.Set(instance->x * kScale, instance->y * kScale);
        instance->physicsObject =
            new CPhysicsObject(other, PhysicsKit_CreateBody(other->world, definition, instance), 0.0f, 0.0f, -1);
        AddBox(instance->physicsObject, 1.0f, 1.0f);
    }
    b2DistanceJointDef joint;
    joint.Initialize(a->physicsObject->body, b->physicsObject->body, b2Vec2(0.0f, 0.0f), b2Vec2(5.0f, 0.0f));
    // Only the id is kept, because the record goes away with the world and its pointer could not
    // be used afterwards.
    const int32_t id = other->AddJoint(joint, kPhysicsJointDistance)->id;

    // m_world is still the current room's world here, so the teardown has to work on the
    // instances' own world, not on the current one.
    delete other;

    EXPECT_EQ(a->physicsObject, nullptr);
    EXPECT_EQ(b->physicsObject, nullptr);
    EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
    // The current room's world keeps its body.
    ASSERT_NE(current->physicsObject, nullptr);
    EXPECT_EQ(m_world->world->GetBodyCount(), 1);
}

TEST_F(PhysicsWorldRecord, DestroyBodyAloneDropsTheBodysJointRecordsAndWaitingContacts)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* a = SpawnBox(kObj, 0.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    // The boxes reach 1 m to each side and their centres are 0.5 m apart, so they overlap and the
    // step below reports contacts.
    CInstance* b = SpawnBox(kObj, 5.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    b2DistanceJointDef joint;
    joint.Initialize(a->physicsObject->body, b->physicsObject->body, b2Vec2(0.0f, 0.0f), b2Vec2(0.5f, 0.0f));
    // Box2D skips collision between jointed bodies unless this is set; without it no contact would
    // wait.
    joint.collideConnected = true;
    const int32_t id = world->AddJoint(joint, kPhysicsJointDistance)->id;
    PhysicsKit_Step(world->world, 1.0f / 60, 10, 10);
    // With no waiting contact the loop below would pass without checking anything.
    ASSERT_GT(world->contacts.count, 0);
    // Taken before the body goes, and afterwards only compared as an address, never read through.
    const PhysicsFixtureRecord* fixture = a->physicsObject->Fixture(0);

    world->DestroyBody(a->physicsObject);

    // DestroyBody leaves the physics object in place with a null body; the object itself goes with
    // PhysicsObject_Destroy below.
    EXPECT_EQ(a->physicsObject->body, nullptr);
    EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
    EXPECT_EQ(world->world->GetBodyCount(), 1);
    // No waiting record keeps the destroyed body's fixture.
    for (int32_t i = 0; i < world->contacts.count; ++i)
    {
        EXPECT_NE(world->contacts.records[i].fixtureA, fixture);
        EXPECT_NE(world->contacts.records[i].fixtureB, fixture);
    }
    // Handling the contacts that are left must work after the body is gone, as must destroying a
    // physics object that has no body.
    world->ProcessContacts();
    PhysicsObject_Destroy(a);
    EXPECT_EQ(a->physicsObject, nullptr);
}

} // namespace
