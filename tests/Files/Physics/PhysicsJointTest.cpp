// The joint table and the value codes: ids, deletion with a joint's body or
// world, the codes each kind reads and writes in room units and degrees, and
// the gear joints that must go before the joints they couple.
#include "tests/Files/Physics/PhysicsJointFixture.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace jointtest;

// The tests make joints directly on a CPhysicsWorld, look the returned id up in the joint table
// and read or write the record through numbered value codes. The table spans all worlds and its
// ids keep rising, so several checks compare ids with each other instead of with fixed numbers.
// Box2D destroys joints along with their bodies, and the table has to follow; many tests therefore
// compare the table with the world's joint count. Some then step the world, so that a joint left
// pointing at a destroyed body would be used.
constexpr int32_t kCodeAngle = 8;
// Lengths read in room units but are written in metres.
constexpr int32_t kCodeLength = 15;
constexpr int32_t kCodeDampingRatio = 17;
constexpr int32_t kCodeFrequency = 18;
constexpr int32_t kCodeLower = 19;
constexpr int32_t kCodeUpper = 20;
// Reads as 1 or 0; a written value switches the limit on only when it is above one half.
constexpr int32_t kCodeLimitEnabled = 21;
constexpr int32_t kCodeMaxLength = 22;
// The highest code in use: 25 is the first one past the end and reads as 0.
constexpr int32_t kLastCode = 24;
// Set only in the child process, where it tells the test to run its checks instead of starting
// another child.
constexpr const char* kFirstRunVariable = "ZK_JOINT_FIRST_RUN";

// In metres; callers divide by kScale to compare with room units.
float Distance(const CInstance* a, const CInstance* b)
{
    return b2Distance(a->physicsObject->body->GetPosition(), b->physicsObject->body->GetPosition());
}

// Every code read from the joint.
std::vector<float> AllValues(CPhysicsJoint* record)
{
    std::vector<float> values;
    // Includes the last code, so the list has 25 values, one for each code from 0 to 24.
    for (int32_t code = 0; code <= kLastCode; ++code)
        values.push_back(PhysicsJoint_GetValue(record, code));
    return values;
}

// Runs this test again alone in a new process, where no joint was made
// before; true when it ran there and passed.
bool PassesAloneInNewProcess()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names this one test exactly, so no other test in the child can make a joint before it.
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[] = "/proc/self/exe";
    // argv needs writable, null-terminated text, so the strings are copied into char vectors that
    // outlive the start of the child.
    std::vector<char> filterText(filter.begin(), filter.end());
    filterText.push_back('\0');
    char* argv[] = {self, filterText.data(), nullptr};
    const std::string marker = std::string(kFirstRunVariable) + "=1";
    std::vector<char> markerText(marker.begin(), marker.end());
    markerText.push_back('\0');
    // The child's whole environment is this one marker. Settings of the parent, such as gtest's
    // own variables, don't reach it.
    char* envp[] = {markerText.data(), nullptr};
    const std::string out = ::testing::TempDir() + "joint_first_run.out";
    const std::string err = ::testing::TempDir() + "joint_first_run.err";
    const pid_t child = ChildProcess_Start(argv, envp, out, err, ".");
    int status = 0;
    // The order matters: the status is filled in only once waitpid has returned this child, and
    // the exit code means something only after a normal exit.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    std::ifstream file(out);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An exit code of 0 isn't enough, because gtest also returns 0 when the filter matches no
    // test. The summary line proves that one test ran and passed.
    return text.find("[  PASSED  ] 1 test.") != std::string::npos;
}

TEST_F(JointTest, TheFirstJointOfARunHasIdOne)
{
    // In the parent, earlier tests may already have used up ids, so the claim about id 1 can only
    // be checked in a new process.
    if (std::getenv(kFirstRunVariable) == nullptr)
    {
        EXPECT_TRUE(PassesAloneInNewProcess()) << "the first joint of a new process did not get id 1";
        return;
    }
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    EXPECT_EQ(Hinge(a, b), 1);
    EXPECT_EQ(Hinge(a, b), 2);
}

TEST_F(JointTest, IdsCountOnAndAreNeverReused)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    const int32_t first = Hinge(a, b);
    const int32_t second = Hinge(a, b);
    // Relative to the first id, since its number depends on what ran before in this process.
    EXPECT_EQ(second, first + 1);
    ASSERT_NE(PhysicsJoint_Find(first), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(first)->kind, kPhysicsJointRevolute);
    // The table can also be searched by the Box2D joint, and both ways must lead to the same
    // record.
    EXPECT_EQ(PhysicsJoint_FindByJoint(PhysicsJoint_Find(second)->joint), PhysicsJoint_Find(second));

    EXPECT_EQ(m_world->DeleteJoint(first), 1);
    // Deleting an unknown id reports 0 and does nothing else.
    EXPECT_EQ(m_world->DeleteJoint(first), 0);
    EXPECT_EQ(PhysicsJoint_Find(first), nullptr);
    EXPECT_EQ(m_world->world->GetJointCount(), 1);
    // The freed first id leaves a gap that isn't filled.
    EXPECT_EQ(Hinge(a, b), second + 1);
}

TEST_F(JointTest, RevoluteLimitsReadAndWriteInDegrees)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    const int32_t id = m_world->CreateRevoluteJoint(a->physicsObject, b->physicsObject, b2Vec2(0, 0), -45.0f, 45.0f,
                                                    true, 0.0f, 0.0f, false, false);
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeLower), -45.0f, 1e-4f);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeUpper), 45.0f, 1e-4f);
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeLimitEnabled), 1.0f);

    // Box2D sets both limits in one call, so writing the lower one has to carry the current upper
    // one along.
    PhysicsJoint_SetValue(record, kCodeLower, -30.0f);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeLower), -30.0f, 1e-4f);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeUpper), 45.0f, 1e-4f);
    PhysicsJoint_SetValue(record, kCodeLimitEnabled, 0.5f); // not above one half
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeLimitEnabled), 0.0f);
}

TEST_F(JointTest, CodesAJointCannotWriteChangeNothing)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    // b turns at 1 rad/s for ten steps, about 0.17 radians, so the joint is made between bodies
    // that are no longer aligned or at rest to each other.
    PhysicsKit_SetAngularVelocity(BodyOf(b), 1.0f);
    Steps(10);
    const int32_t id = m_world->CreateRevoluteJoint(a->physicsObject, b->physicsObject, b2Vec2(0, 0), -45.0f, 45.0f,
                                                    true, 5.0f, 2.0f, true, false);
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    ASSERT_NE(record, nullptr);
    // Nothing steps the world after this snapshot, so any later difference comes from a write.
    const std::vector<float> before = AllValues(record);
    // A revolute joint writes only codes 7, 10, 19, 20 and 21.
    for (int32_t code : {0, 1, 2, 3, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 22, 23, 24, -1, 25})
    {
        PhysicsJoint_SetValue(record, code, 123.0f);
        // Compares all values and not just the written code, which also catches a write that lands
        // on a different one.
        EXPECT_EQ(AllValues(record), before) << "code " << code;
    }
    EXPECT_EQ(PhysicsJoint_GetValue(record, -1), 0.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(record, 25), 0.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeLength), 0.0f); // a distance and pulley code
}

TEST_F(JointTest, DistanceJointLengthIsInRoomUnitsAndAWrittenLengthInMetres)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 100, 0);
    const int32_t id =
        m_world->CreateDistanceJoint(a->physicsObject, b->physicsObject, b2Vec2(0, 0), b2Vec2(100, 0), false);
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeLength), 100.0f, 1e-3f);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, 2), 100.0f, 1e-3f); // anchor B x

    // Written as 5 m, read back as 5 / 0.1 = 50 units.
    PhysicsJoint_SetValue(record, kCodeLength, 5.0f);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeLength), 50.0f, 1e-3f);
    // Two seconds, time for the rigid joint to draw the bodies from 10 m to 5 m apart.
    Steps(120);
    EXPECT_NEAR(Distance(a, b) / kScale, 50.0f, 0.5f);
}

TEST_F(JointTest, SpringValuesAreTheScriptsAndADistanceSpringLetsGo)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 100, 0);
    const int32_t weld =
        m_world->CreateWeldJoint(a->physicsObject, b->physicsObject, b2Vec2(50, 0), 90.0f, 4.0f, 0.5f, false);
    CPhysicsJoint* record = PhysicsJoint_Find(weld);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeFrequency), 4.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeDampingRatio), 0.5f);
    // Unlike the revolute limits, this code reads in radians: 90 degrees in, -pi/2 out.
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeAngle), -b2_pi / 2, 1e-5f); // reference angle, sign changed
    PhysicsJoint_SetValue(record, kCodeFrequency, 2.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeFrequency), 2.0f);
    // Changing the frequency must keep the damping ratio, although the joint's spring depends on
    // both.
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeDampingRatio), 0.5f);
    // The weld would hold the two bodies together and hide what the distance joint below does.
    m_world->DeleteJoint(weld);

    const int32_t id =
        m_world->CreateDistanceJoint(a->physicsObject, b->physicsObject, b2Vec2(0, 0), b2Vec2(100, 0), false);
    CPhysicsJoint* distance = PhysicsJoint_Find(id);
    ASSERT_NE(distance, nullptr);
    // A new distance joint has frequency 0, which means rigid; writing 1 makes it a spring.
    EXPECT_EQ(PhysicsJoint_GetValue(distance, kCodeFrequency), 0.0f);
    PhysicsJoint_SetValue(distance, kCodeFrequency, 1.0f);
    // A spring without limits: pulled apart, the bodies pass the length.
    PhysicsKit_SetLinearVelocity(BodyOf(b), b2Vec2(10.0f, 0.0f));
    // A tenth of a second at 10 m/s is up to 1 m, or 10 units. A rigid joint would stay close to
    // 100, so passing 101 shows that the spring gives way.
    Steps(6);
    EXPECT_GT(Distance(a, b) / kScale, 101.0f);
}

TEST_F(JointTest, RopeKeepsItsKindAndMaximumLength)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 30, 0);
    const int32_t id =
        m_world->CreateRopeJoint(a->physicsObject, b->physicsObject, b2Vec2(0, 0), b2Vec2(30, 0), 80.0f, false);
    CPhysicsJoint* record = PhysicsJoint_Find(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, kPhysicsJointRope);
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeMaxLength), 80.0f, 1e-3f);
    EXPECT_EQ(PhysicsJoint_GetValue(record, kCodeLength), 0.0f); // a distance joint's code

    PhysicsJoint_SetValue(record, kCodeMaxLength, 6.0f); // metres
    EXPECT_NEAR(PhysicsJoint_GetValue(record, kCodeMaxLength), 60.0f, 1e-3f);
    PhysicsKit_SetLinearVelocity(BodyOf(b), b2Vec2(20.0f, 0.0f));
    // One second at 20 m/s would carry a free body 200 units. The rope stops it at 60, with one
    // unit of slack for the solver.
    Steps(60);
    EXPECT_LE(Distance(a, b) / kScale, 61.0f);
}

TEST_F(JointTest, GearCouplesOnlyRevoluteAndPrismaticJoints)
{
    CInstance* ground = Body(kObjA, 0, 0, b2_staticBody);
    CInstance* a = Body(kObjB, 50, 0);
    CInstance* b = Body(kObjB, 100, 0);
    const int32_t hingeA = Hinge(ground, a);
    const int32_t hingeB = Hinge(ground, b);
    const int32_t distance =
        m_world->CreateDistanceJoint(a->physicsObject, b->physicsObject, b2Vec2(50, 0), b2Vec2(100, 0), false);
    const int32_t jointsBefore = m_world->world->GetJointCount();

    // A distance joint has no angle or slide for a gear to couple, so the request is refused and
    // the world keeps its joint count.
    EXPECT_EQ(m_world->CreateGearJoint(a->physicsObject, b->physicsObject, PhysicsJoint_Find(hingeA),
                                       PhysicsJoint_Find(distance), 1.0f),
              -1);
    EXPECT_EQ(m_world->world->GetJointCount(), jointsBefore);

    const int32_t gear = m_world->CreateGearJoint(a->physicsObject, b->physicsObject, PhysicsJoint_Find(hingeA),
                                                  PhysicsJoint_Find(hingeB), 2.0f);
    // The refused attempt used up no id: the gear gets the one right after the distance joint.
    EXPECT_EQ(gear, distance + 1);
    ASSERT_NE(PhysicsJoint_Find(gear), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(gear)->kind, kPhysicsJointGear);
}

TEST_F(JointTest, ABodyTakesItsJointsAndTheGearsOverThemWhenItGoes)
{
    CInstance* ground = Body(kObjA, 0, 0, b2_staticBody);
    CInstance* a = Body(kObjB, 50, 0);
    CInstance* b = Body(kObjB, 100, 0);
    const int32_t hingeA = Hinge(ground, a);
    const int32_t hingeB = Hinge(ground, b);
    // Joins a and b without the ground body, so it must outlive the ground's destruction.
    const int32_t apart = Hinge(a, b);
    const int32_t gear = m_world->CreateGearJoint(a->physicsObject, b->physicsObject, PhysicsJoint_Find(hingeA),
                                                  PhysicsJoint_Find(hingeB), 1.0f);
    ASSERT_GT(gear, 0);

    // The gear reads the ground body through its hinges: it goes first.
    PhysicsObject_Destroy(ground);
    EXPECT_EQ(ground->physicsObject, nullptr);
    for (int32_t id : {hingeA, hingeB, gear})
        EXPECT_EQ(PhysicsJoint_Find(id), nullptr) << id;
    ASSERT_NE(PhysicsJoint_Find(apart), nullptr);
    // Two hinges and the gear are gone from the world as well as from the table, leaving only this
    // joint.
    EXPECT_EQ(m_world->world->GetJointCount(), 1);
    PhysicsKit_SetAngularVelocity(BodyOf(a), 1.0f);
    // Stepping makes Box2D solve what is left; a gear that survived would reach into the destroyed
    // body here.
    Steps(5);
}

TEST_F(JointTest, DeletingAJointOfAGearTakesTheGearAlong)
{
    CInstance* ground = Body(kObjA, 0, 0, b2_staticBody);
    CInstance* a = Body(kObjB, 50, 0);
    CInstance* b = Body(kObjB, 100, 0);
    const int32_t hingeA = Hinge(ground, a);
    const int32_t hingeB = Hinge(ground, b);
    const int32_t gear = m_world->CreateGearJoint(a->physicsObject, b->physicsObject, PhysicsJoint_Find(hingeA),
                                                  PhysicsJoint_Find(hingeB), 1.0f);
    ASSERT_GT(gear, 0);
    // Returns 1 for the joint that was asked for, although the gear over it goes too.
    EXPECT_EQ(m_world->DeleteJoint(hingeB), 1);
    EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
    EXPECT_NE(PhysicsJoint_Find(hingeA), nullptr);
    EXPECT_EQ(m_world->world->GetJointCount(), 1);
    // This takes the remaining hinge with it, and the steps then run without any joint.
    PhysicsObject_Destroy(ground);
    Steps(5);
}

TEST_F(JointTest, AJointIsDeletedInItsOwnWorldWhateverRoomIsCurrent)
{
    CPhysicsWorld* other = new CPhysicsWorld(kUpdateSpeed, kScale);
    CInstance* a = Body(kObjA, 0, 0, b2_dynamicBody, other);
    CInstance* b = Body(kObjB, 50, 0, b2_dynamicBody, other);
    // Made on the other world directly, as Hinge creates its joints in m_world.
    const int32_t elsewhere = other->CreateRevoluteJoint(a->physicsObject, b->physicsObject, b2Vec2(0, 0), 0.0f, 0.0f,
                                                         false, 0.0f, 0.0f, false, false);
    CInstance* c = Body(kObjA, 0, 0);
    CInstance* d = Body(kObjB, 50, 0);
    const int32_t here = Hinge(c, d);

    // Asked of the wrong world on purpose. The id leads to the joint's own world, so the count
    // drops there and this world keeps its joint.
    EXPECT_EQ(m_world->DeleteJoint(elsewhere), 1);
    EXPECT_EQ(other->world->GetJointCount(), 0);
    EXPECT_EQ(m_world->world->GetJointCount(), 1);

    // A new joint, so that deleting the world below has a record to take along.
    const int32_t again = other->CreateRevoluteJoint(a->physicsObject, b->physicsObject, b2Vec2(0, 0), 0.0f, 0.0f,
                                                     false, 0.0f, 0.0f, false, false);
    delete other; // its bodies' instances lose their bodies, its records go
    EXPECT_EQ(a->physicsObject, nullptr);
    EXPECT_EQ(PhysicsJoint_Find(again), nullptr);
    EXPECT_NE(PhysicsJoint_Find(here), nullptr);
}

TEST_F(JointTest, MotorsSwitchOnlyOnJointsThatHaveThem)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    CPhysicsJoint* hinge = PhysicsJoint_Find(Hinge(a, b));
    CPhysicsJoint* weld = PhysicsJoint_Find(
        m_world->CreateWeldJoint(a->physicsObject, b->physicsObject, b2Vec2(25, 0), 0.0f, 0.0f, 0.0f, false));
    ASSERT_NE(hinge, nullptr);
    ASSERT_NE(weld, nullptr);
    // Asleep first, so the check below shows that switching the motor wakes the body.
    PhysicsKit_SetAwake(BodyOf(b), false);
    PhysicsJoint_EnableMotor(hinge, true);
    EXPECT_TRUE(static_cast<b2RevoluteJoint*>(hinge->joint)->IsMotorEnabled());
    EXPECT_TRUE(BodyOf(b)->IsAwake());
    PhysicsJoint_SetValue(hinge, 7, 3.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(hinge, 7), 3.0f);
    PhysicsJoint_EnableMotor(weld, true); // nothing to switch
    // A weld has no motor speed, so the code reads 0, and the switch before it did nothing.
    EXPECT_EQ(PhysicsJoint_GetValue(weld, 7), 0.0f);
}

// Values the library would refuse: no abort, no joint; with debug mode's
// handler each raises the runtime error.
TEST_F(JointTest, RefusedJointsNeverAbortAndRaiseInDebugMode)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    CPhysicsObject* pa = a->physicsObject;
    CPhysicsObject* pb = b->physicsObject;
    const struct
    {
        const char* what;
        // Stored as a function because each case runs twice, without and with the error handler.
        std::function<int32_t()> create;
    } cases[] = {
        {"a body with itself",
         [&] { return m_world->CreateRevoluteJoint(pa, pa, b2Vec2(0, 0), 0, 0, false, 0, 0, false, false); }},
        {"lower limit above upper",
         [&] { return m_world->CreateRevoluteJoint(pa, pb, b2Vec2(0, 0), 45, -45, true, 0, 0, false, false); }},
        {"pulley ratio 0",
         [&]
         {
             return m_world->CreatePulleyJoint(pa, pb, b2Vec2(0, -100), b2Vec2(50, -100), b2Vec2(0, 0), b2Vec2(0, 0),
                                               0.0f, false);
         }},
        {"negative friction force",
         [&] { return m_world->CreateFrictionJoint(pa, pb, b2Vec2(0, 0), -1.0f, 1.0f, false); }},
        {"NaN anchor",
         [&] { return m_world->CreateDistanceJoint(pa, pb, b2Vec2(std::nanf(""), 0), b2Vec2(50, 0), false); }},
    };
    for (const auto& c : cases)
    {
        // Needed in each round, since the previous case left the raising handler in place. Without
        // a handler a refusal shows only as -1.
        PhysicsKit_SetFailureHandler(nullptr);
        EXPECT_EQ(c.create(), -1) << c.what;
        // From here the same request must raise a runtime error.
        Physics_InitErrorHandler();
        EXPECT_NE(RuntimeErrorOf([&] { c.create(); }), "<no error>") << c.what;
    }
    PhysicsKit_SetFailureHandler(nullptr);
    // Five cases tried twice each, and none of the ten attempts left a joint in the world.
    EXPECT_EQ(m_world->world->GetJointCount(), 0);
}

} // namespace
