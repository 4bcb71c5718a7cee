// The world's room step: the sub-steps measured against the room speed, the
// write-back into instances, path following (also while paused), the body
// pass that drops the physics of destroyed instances before the step, and
// deactivated instances, whose bodies and paths stand still.
#include "tests/support/PhysicsTestWorld.h"

#include "Files/Path/Path.h"
#include "Files/Physics/PhysicsParticles.h"
#include "Files/Run/Step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace physicstest;

constexpr int32_t kObj = 0;
constexpr int kUnitEndOfPath = 3;
constexpr float kPi = 3.14159265f;

// What the kit stepped, and the body count of the observed world at each
// step.
std::vector<float>& Steps()
{
    static std::vector<float> steps;
    return steps;
}
std::vector<int32_t>& BodyCounts()
{
    static std::vector<int32_t> counts;
    return counts;
}
b2World*& Observed()
{
    static b2World* world = nullptr;
    return world;
}
void RecordStep(float timeStep)
{
    Steps().push_back(timeStep);
    if (Observed() != nullptr)
        BodyCounts().push_back(Observed()->GetBodyCount());
}

class PhysicsWorldUpdate : public PhysicsTestWorld
{
  protected:
    void SetUp() override
    {
        PhysicsTestWorld::SetUp();
        Steps().clear();
        BodyCounts().clear();
        Observed() = nullptr;
        PhysicsKit_SetStepRecorder(RecordStep);
        GameDataObject object = Obj("obj");
        object.events[kEventOther].push_back(On(kOtherEndOfPath, kUnitEndOfPath));
        LoadObjects({object});
    }

    void TearDown() override
    {
        Observed() = nullptr;
        PhysicsTestWorld::TearDown();
    }

    // A path from (0, 0) to (100, 0) that the instance follows at 10 units a
    // step, stopping at its end.
    static void FollowPath(CInstance* instance)
    {
        const int32_t path = Path_Add();
        Path_Get(path)->AddPoint(0.0f, 0.0f, 100.0f);
        Path_Get(path)->AddPoint(100.0f, 0.0f, 100.0f);
        Path_Get(path)->SetClosed(false);
        instance->StartPath(path, false, 0, 10.0f, 1.0f, 0.0f);
    }
};

struct SubStepCase
{
    int32_t updateSpeed;
    int32_t roomSpeed;
    std::vector<float> steps;
};

class PhysicsWorldSubSteps : public PhysicsWorldUpdate, public ::testing::WithParamInterface<SubStepCase>
{
};

TEST_P(PhysicsWorldSubSteps, AreWholeStepsOfTheUpdateSpeedThenTheFractionLeft)
{
    const SubStepCase& c = GetParam();
    CPhysicsWorld* world = MakeWorld(c.updateSpeed);
    ::PhysicsWorldUpdate(world, c.roomSpeed, false);
    ASSERT_EQ(Steps().size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_NEAR(Steps()[i], c.steps[i], 1e-7f) << "step " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsWorldSubSteps,
                         ::testing::Values(SubStepCase{60, 30, {1.0f / 60, 1.0f / 60}},
                                           SubStepCase{30, 60, {1.0f / 60}},
                                           SubStepCase{50, 30, {1.0f / 50, (2.0f / 3.0f) / 50}},
                                           SubStepCase{60, 60, {1.0f / 60}},
                                           // no update speed, or no room speed: no step
                                           SubStepCase{0, 30, {}}, SubStepCase{-4, 30, {}}, SubStepCase{60, 0, {}},
                                           SubStepCase{60, -30, {}}));

TEST_F(PhysicsWorldUpdate, AtUpdateSpeedZeroStepsNothingButWritesBack)
{
    CPhysicsWorld* world = MakeWorld(0);
    CInstance* instance = SpawnBox(kObj, 100.0f, 50.0f, b2_dynamicBody, 1.0f, 1.0f);
    PhysicsKit_SetTransform(instance->physicsObject->body, b2Vec2(20.0f, 10.0f), 0.0f);

    ::PhysicsWorldUpdate(world, kRoomSpeed, false);

    EXPECT_TRUE(Steps().empty());
    EXPECT_FLOAT_EQ(instance->x, 200.0f);
    EXPECT_FLOAT_EQ(instance->y, 100.0f);
}

TEST_F(PhysicsWorldUpdate, AtRoomSpeedZeroDoesNothingNotEvenPaths)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* instance = SpawnBox(kObj, 0.0f, 0.0f, b2_kinematicBody, 1.0f, 1.0f);
    FollowPath(instance);
    PhysicsKit_SetTransform(instance->physicsObject->body, b2Vec2(20.0f, 10.0f), 0.0f);

    ::PhysicsWorldUpdate(world, 0, true);

    EXPECT_TRUE(Steps().empty());
    EXPECT_FLOAT_EQ(instance->x, 0.0f);
    EXPECT_FLOAT_EQ(instance->y, 0.0f);
    EXPECT_FLOAT_EQ(instance->physicsObject->body->GetPosition().x, 20.0f);
}

TEST_F(PhysicsWorldUpdate, WritesBackPositionsOverTheScaleAndMirroredAngles)
{
    CPhysicsWorld* world = MakeWorld();
    // No origin offset: exactly the body position over the scale.
    CInstance* plain = SpawnBox(kObj, 100.0f, 50.0f, b2_staticBody, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(plain->physicsObject->body->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(plain->physicsObject->body->GetPosition().y, 5.0f);
    // An offset of (10, 0) room units turned with the body by pi/2.
    CInstance* turned = Spawn(kObj, 0.0f, 0.0f);
    AddBox(AddBody(turned, b2_staticBody, 10.0f, 0.0f), 1.0f, 1.0f);
    PhysicsKit_SetTransform(turned->physicsObject->body, b2Vec2(10.0f, 5.0f), kPi / 2.0f);

    world->UpdateInstances();

    EXPECT_FLOAT_EQ(plain->x, 100.0f);
    EXPECT_FLOAT_EQ(plain->y, 50.0f);
    EXPECT_FLOAT_EQ(plain->imageAngle, 0.0f);
    EXPECT_NEAR(turned->x, 100.0f, 1e-4f);
    EXPECT_NEAR(turned->y, 60.0f, 1e-4f);
    EXPECT_NEAR(turned->imageAngle, -90.0f, 1e-4f);
    EXPECT_NE(turned->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

TEST_F(PhysicsWorldUpdate, ADynamicBoxFallsAndItsInstanceFollowsAfterEachUpdate)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* box = SpawnBox(kObj, 100.0f, 50.0f, b2_dynamicBody, 1.0f, 1.0f);
    ::PhysicsWorldUpdate(world, kRoomSpeed, false);
    const b2Vec2 p = box->physicsObject->body->GetPosition();
    EXPECT_GT(p.y, 5.0f);
    EXPECT_FLOAT_EQ(box->y, p.y / kScale);
    // The body pass noted where the step started from.
    EXPECT_FLOAT_EQ(box->physicsObject->previousY, 5.0f);
}

// Each kit step of an update solves the world's particles before its
// bodies: without gravity, a box (1 x 1 m, 1 kg) with a particle 0.05 m
// inside its top face already moves in the update whose particle step
// pushed it, by exactly that step's push.
TEST_F(PhysicsWorldUpdate, ParticlesPushBodiesWithinTheSameKitStep)
{
    CPhysicsWorld* world = MakeWorld();
    PhysicsKit_SetGravity(world->world, b2Vec2(0.0f, 0.0f));
    CInstance* box = SpawnBox(kObj, 100.0f, 50.0f, b2_dynamicBody, 0.5f, 0.5f); // top at y = 4.5 m
    world->particles->SetRadius(0.25f);
    b2CircleShape dot;
    dot.m_radius = 0.1f;
    PhysicsParticleGroupDef one{};
    one.shape = &dot;
    one.position = b2Vec2(10.0f, 4.55f);
    ASSERT_NE(world->particles->CreateGroup(one), nullptr);
    ASSERT_EQ(world->particles->Count(), 1);

    ::PhysicsWorldUpdate(world, kRoomSpeed, false);

    const b2Body* body = box->physicsObject->body;
    EXPECT_GT(body->GetLinearVelocity().y, 0.1f);
    EXPECT_NEAR(body->GetPosition().y - 5.0f, body->GetLinearVelocity().y / float(kUpdateSpeed), 1e-6f);
}

TEST_F(PhysicsWorldUpdate, PausedWorldFollowsPathsOnlyWithNonDynamicBodiesFollowingTheirInstances)
{
    CPhysicsWorld* world = MakeWorld();
    world->paused = true;
    CInstance* carried = SpawnBox(kObj, 0.0f, 0.0f, b2_kinematicBody, 1.0f, 1.0f);
    FollowPath(carried);
    CInstance* falling = SpawnBox(kObj, 300.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    FollowPath(falling);

    ::PhysicsWorldUpdate(world, kRoomSpeed, true);

    EXPECT_TRUE(Steps().empty());
    EXPECT_FLOAT_EQ(carried->x, 10.0f);
    EXPECT_FLOAT_EQ(carried->physicsObject->body->GetPosition().x, 1.0f);
    // A dynamic body stays where the world left it; its instance is not
    // written back while paused.
    EXPECT_FLOAT_EQ(falling->physicsObject->body->GetPosition().x, 30.0f);
    EXPECT_FLOAT_EQ(falling->physicsObject->body->GetPosition().y, 0.0f);
}

TEST_F(PhysicsWorldUpdate, PathEndRunsTheEndOfPathEventAndTheBodyEndsThere)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* instance = SpawnBox(kObj, 0.0f, 0.0f, b2_staticBody, 1.0f, 1.0f);
    FollowPath(instance);
    for (int i = 0; i < 20 && RunsOf(kUnitEndOfPath).empty(); ++i)
        ::PhysicsWorldUpdate(world, kRoomSpeed, true);
    ASSERT_EQ(RunsOf(kUnitEndOfPath).size(), 1u);
    EXPECT_EQ(RunsOf(kUnitEndOfPath)[0].self, instance);
    EXPECT_EQ(RunsOf(kUnitEndOfPath)[0].other, instance);
    EXPECT_NEAR(instance->physicsObject->body->GetPosition().x, 10.0f, 1e-4f);
}

TEST_F(PhysicsWorldUpdate, ADestroyedInstanceLosesItsBodyAndJointsBeforeTheStep)
{
    CPhysicsWorld* world = MakeWorld();
    Observed() = world->world;
    CInstance* a = SpawnBox(kObj, 0.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    CInstance* b = SpawnBox(kObj, 100.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    b2DistanceJointDef joint;
    joint.Initialize(a->physicsObject->body, b->physicsObject->body, b2Vec2(0.0f, 0.0f), b2Vec2(10.0f, 0.0f));
    const CPhysicsJoint* record = world->AddJoint(joint, kPhysicsJointDistance);
    ASSERT_NE(record, nullptr);
    const int32_t id = record->id;
    a->instanceFlags |= kInstanceFlagDestroyed;

    ::PhysicsWorldUpdate(world, kRoomSpeed, false);

    EXPECT_EQ(a->physicsObject, nullptr);
    EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
    EXPECT_EQ(world->world->GetJointCount(), 0);
    ASSERT_EQ(BodyCounts().size(), 1u);
    EXPECT_EQ(BodyCounts()[0], 1);
    EXPECT_NE(b->physicsObject, nullptr);
}

// ---- Deactivated and destroyed instances ---------------------------------------------------

// Each case: an instance flagged so before the update is passed over by the
// path following: it stays at the path's start and its path never ends.
struct PassedOverCase
{
    const char* name;
    uint32_t flags;
};

class PhysicsWorldPathsPassOver : public PhysicsWorldUpdate, public ::testing::WithParamInterface<PassedOverCase>
{
};

TEST_P(PhysicsWorldPathsPassOver, InstancesThatAreNotLive)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* passed = SpawnBox(kObj, 0.0f, 0.0f, b2_kinematicBody, 1.0f, 1.0f);
    FollowPath(passed);
    CInstance* moving = SpawnBox(kObj, 0.0f, 300.0f, b2_kinematicBody, 1.0f, 1.0f);
    FollowPath(moving);
    passed->instanceFlags |= GetParam().flags;

    for (int i = 0; i < 20; ++i)
        ::PhysicsWorldUpdate(world, kRoomSpeed, true);

    EXPECT_FLOAT_EQ(passed->x, 0.0f);
    ASSERT_EQ(RunsOf(kUnitEndOfPath).size(), 1u);
    EXPECT_EQ(RunsOf(kUnitEndOfPath)[0].self, moving);
    EXPECT_FLOAT_EQ(moving->x, 100.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsWorldPathsPassOver,
                         ::testing::Values(PassedOverCase{"Destroyed", kInstanceFlagDestroyed},
                                           PassedOverCase{"Deactivated", kInstanceFlagDeactivated}),
                         [](const ::testing::TestParamInfo<PassedOverCase>& info) { return info.param.name; });

// Two boxes fall side by side; one is deactivated for 30 updates. While
// deactivated it stands still; once active it goes on exactly as its twin
// did from the same place and velocity.
TEST_F(PhysicsWorldUpdate, ADeactivatedBodyStandsStillAndGoesOnFromThereOnceActive)
{
    constexpr int kFallen = 5;
    constexpr int kDormant = 30;
    CPhysicsWorld* world = MakeWorld();
    CInstance* box = SpawnBox(kObj, 100.0f, 50.0f, b2_dynamicBody, 1.0f, 1.0f);
    CInstance* twin = SpawnBox(kObj, 500.0f, 50.0f, b2_dynamicBody, 1.0f, 1.0f);
    for (int i = 0; i < kFallen; ++i)
        ::PhysicsWorldUpdate(world, kRoomSpeed, false);
    const b2Body* body = box->physicsObject->body;
    const b2Vec2 stood = body->GetPosition();
    const b2Vec2 velocity = body->GetLinearVelocity();
    const float instanceY = box->y;
    ASSERT_GT(velocity.y, 0.0f);

    box->Deactivate();
    for (int i = 0; i < kDormant; ++i)
        ::PhysicsWorldUpdate(world, kRoomSpeed, false);
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_FLOAT_EQ(body->GetPosition().y, stood.y);
    EXPECT_FLOAT_EQ(box->y, instanceY);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, velocity.y);
    EXPECT_GT(twin->y, instanceY + 10.0f);

    // The twin's next update from where the box stood.
    CInstance* again = SpawnBox(kObj, 900.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    PhysicsKit_SetTransform(again->physicsObject->body, b2Vec2(90.0f, stood.y), 0.0f);
    PhysicsKit_SetLinearVelocity(again->physicsObject->body, velocity);
    box->Activate();
    ::PhysicsWorldUpdate(world, kRoomSpeed, false);
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_FALSE(box->physicsObject->dormant);
    EXPECT_GT(body->GetPosition().y, stood.y);
    EXPECT_FLOAT_EQ(body->GetPosition().y, again->physicsObject->body->GetPosition().y);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, again->physicsObject->body->GetLinearVelocity().y);
    EXPECT_FLOAT_EQ(box->y, again->y);
}

TEST_F(PhysicsWorldUpdate, ABodyTheScriptsSwitchedOffStaysOffAfterItsInstanceIsActiveAgain)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* box = SpawnBox(kObj, 100.0f, 50.0f, b2_dynamicBody, 1.0f, 1.0f);
    PhysicsKit_SetEnabled(box->physicsObject->body, false);
    box->Deactivate();
    ::PhysicsWorldUpdate(world, kRoomSpeed, false);
    box->Activate();
    ::PhysicsWorldUpdate(world, kRoomSpeed, false);
    EXPECT_FALSE(box->physicsObject->body->IsEnabled());
    EXPECT_FLOAT_EQ(box->y, 50.0f);
}

TEST_F(PhysicsWorldUpdate, ADeactivatedInstanceIsNotWrittenBack)
{
    CPhysicsWorld* world = MakeWorld();
    CInstance* box = SpawnBox(kObj, 100.0f, 50.0f, b2_staticBody, 1.0f, 1.0f);
    PhysicsKit_SetTransform(box->physicsObject->body, b2Vec2(20.0f, 10.0f), kPi / 2.0f);
    box->instanceFlags &= ~kInstanceFlagBBoxDirty;
    box->Deactivate();

    world->UpdateInstances();

    EXPECT_FLOAT_EQ(box->x, 100.0f);
    EXPECT_FLOAT_EQ(box->y, 50.0f);
    EXPECT_FLOAT_EQ(box->imageAngle, 0.0f);
    EXPECT_EQ(box->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

} // namespace
