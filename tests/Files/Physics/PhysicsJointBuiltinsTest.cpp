// The joint built-ins: how the instance arguments resolve, the creators'
// errors in their order with their own texts, the argument order of a
// creator, and the id built-ins' unknown-joint and missing-world errors.
#include "tests/Files/Physics/PhysicsJointFixture.h"

#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/support/RuntimeErrorOf.h"

#include "Files/Function/Function_PhysicsInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace jointtest;

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// The tests call the joint handlers as a script would, with a list of real arguments, and compare
// the returned id, the raised error and the resulting Box2D joint. A table of the nine creators
// lets the error tests put each one through the same cases. Call does the packing and catches the
// runtime error; ErrorOf keeps just the error text. Tests of successful creation look the returned
// id up in the joint table and read the joint itself, with the room's scale of 0.1 m per unit
// between the script's numbers and Box2D's.
struct Creator
{
    // Also the prefix of the creator's own missing-body error, so it is compared letter by letter.
    const char* name;
    Handler handler;
    // Counts the two leading instances too: a distance joint has 2 instances, 4 anchor coordinates
    // and the collide flag, which makes 7.
    int argumentCount;
};

const Creator kCreators[] = {
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7},
    {"physics_rope_distance_create", F_PhysicsJointRopeCreate, 8},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7},
};

class JointBuiltins : public JointTest
{
  protected:
    // The handler's result; `message` gets the runtime error it raised.
    static double Call(Handler handler, CInstance* self, CInstance* other, const std::vector<double>& values,
                       std::string* message = nullptr)
    {
        std::vector<RValue> list;
        for (double v : values)
            list.push_back(R(v));
        Args args(list);
        // Starts undefined, so a handler that sets no result comes out as -999, which can't be
        // mistaken for the -1 of a refused joint.
        RValue result = RValue_MakeUndefined();
        // With nothing raised the text is "<no error>", not an empty string.
        const std::string error = RuntimeErrorOf([&] { handler(result, self, other, args.Count(), args.Data()); });
        if (message != nullptr)
            *message = error;
        return RValue_Kind(&result) == kRValueReal ? result.val : -999.0;
    }

    // A creator's arguments: the two instances, then zeros.
    static std::vector<double> CreatorArgs(const Creator& creator, double first, double second)
    {
        // Zeros are poor values for some creators, such as a joint id or pulley ratio of 0. An
        // instance error therefore also shows that the instances are checked before those values.
        // Each creator has at least five arguments, so slots 0 and 1 exist.
        std::vector<double> values(size_t(creator.argumentCount), 0.0);
        values[0] = first;
        values[1] = second;
        return values;
    }

    // Passes one instance as both self and other, null by default. Without a self, the values must
    // name instances by object index or id, not by -1 or -2.
    static std::string ErrorOf(Handler handler, const std::vector<double>& values, CInstance* self = nullptr)
    {
        std::string message;
        Call(handler, self, self, values, &message);
        return message;
    }
};

TEST_F(JointBuiltins, InstanceArgumentsResolveAsSelfOtherObjectOrId)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    const struct
    {
        int32_t value;
        CInstance* expected;
    } cases[] = {
        {-1, a},
        {-2, b},
        {kObjA, a},
        {kObjB, b},
        {b->id, b},
        {kObjEmpty, nullptr},
        {-3, nullptr},
        {kTargetInstanceIdBase + 999, nullptr},
        {kTargetInstanceIdBase - 1, nullptr},
    };
    // Object indices find a live instance of that object, so 0 gives a and 1 gives b. obj_empty is
    // a loaded object but has no instance, and the value just below the id base isn't taken for an
    // instance id; both give null.
    for (const auto& c : cases)
        EXPECT_EQ(Physics_ResolveInstance(a, b, c.value), c.expected) << c.value;
}

TEST_F(JointBuiltins, CreatorsReportAnUnresolvedInstanceFirstArgumentFirst)
{
    CInstance* a = Body(kObjA, 0, 0);
    const struct
    {
        double first;
        double second;
        std::string expected;
    } cases[] = {
        {kObjEmpty, kObjA, "Unable to find instance: 2"},
        {kObjA, kObjEmpty, "Unable to find instance: 2"},
        {-3, 100999, "Unable to find instance: -3"},
        {kObjA, 100999, "Unable to find instance: 100999"},
    };
    // In the third case neither instance exists, and the error must name -3, the first of them.
    for (const Creator& creator : kCreators)
    {
        for (const auto& c : cases)
        {
            std::string message;
            // The failure is visible to a script both ways: as the error and as the returned -1.
            EXPECT_EQ(Call(creator.handler, a, a, CreatorArgs(creator, c.first, c.second), &message), -1.0);
            EXPECT_EQ(message, c.expected) << creator.name;
        }
    }
}

TEST_F(JointBuiltins, CreatorsNameThemselvesForAnInstanceWithoutABody)
{
    Body(kObjA, 0, 0);
    Make(kObjB, 50, 0); // no body
    for (const Creator& creator : kCreators)
    {
        const std::string own =
            std::string(creator.name) + ": An instance does not have an associated physics representation";
        // The pair is tried in both orders, because the text doesn't say which of the two
        // instances lacks the body.
        EXPECT_EQ(ErrorOf(creator.handler, CreatorArgs(creator, kObjA, kObjB)), own);
        EXPECT_EQ(ErrorOf(creator.handler, CreatorArgs(creator, kObjB, kObjA)), own);
    }
}

TEST_F(JointBuiltins, CreatorsReportTheMissingWorld)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    CInstance* bare = Make(kObjB, 100, 0);
    // Cuts only the room's link to the world. The world and its bodies live on, so the instances
    // still have valid bodies when the creators are called.
    m_room->physicsWorld = nullptr;
    for (const Creator& creator : kCreators)
    {
        EXPECT_EQ(ErrorOf(creator.handler, CreatorArgs(creator, a->id, b->id)), kPhysicsNoWorldText) << creator.name;
        // This pair has two problems, no world and no body on the second instance. The world's
        // text must win, so the world is checked before the bodies.
        EXPECT_EQ(ErrorOf(creator.handler, CreatorArgs(creator, a->id, bare->id)), kPhysicsNoWorldText) << creator.name;
    }
    m_room->physicsWorld = m_world;
}

TEST_F(JointBuiltins, CreatorsRefuseBodiesOfAnotherWorld)
{
    // Owned by this test, since TearDown deletes only m_world.
    CPhysicsWorld* other = new CPhysicsWorld(kUpdateSpeed, kScale);
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0, b2_dynamicBody, other);
    std::string message;
    EXPECT_EQ(Call(F_PhysicsJointDistanceCreate, a, b, {-1, -2, 0, 0, 50, 0, 0}, &message), -1.0);
    // b does have a body, but one in another world counts as none for this room. Box2D can't join
    // bodies of different worlds.
    EXPECT_EQ(message, "physics_joint_distance_create: An instance does not have an associated physics representation");
    // Neither world may be left with a half-made joint.
    EXPECT_EQ(m_world->world->GetJointCount() + other->world->GetJointCount(), 0);
    delete other;
}

TEST_F(JointBuiltins, RevoluteCreatorTakesItsArgumentsInOrder)
{
    CInstance* a = Body(kObjA, 0, 0, b2_staticBody);
    CInstance* b = Body(kObjB, 50, 0);
    // anchor, lower, upper, enable limit, max motor torque, motor speed,
    // enable motor, collide
    const double id = Call(F_PhysicsJointRevoluteCreate, a, b, {-1, -2, 20, 10, -45, 30, 1, 7, 2, 1, 1});
    CPhysicsJoint* record = PhysicsJoint_Find(int32_t(id));
    ASSERT_NE(record, nullptr);
    const b2RevoluteJoint* joint = static_cast<const b2RevoluteJoint*>(record->joint);
    // Box2D gives the anchor in world metres: 20 units become 2 m, and dividing by the scale
    // brings back 20.
    EXPECT_NEAR(joint->GetAnchorA().x / kScale, 20.0f, 1e-3f);
    EXPECT_NEAR(joint->GetAnchorA().y / kScale, 10.0f, 1e-3f);
    // Limits arrive in degrees and are stored in radians: -45 becomes -pi/4 and 30 becomes pi/6.
    // Torque and motor speed below pass through unchanged.
    EXPECT_NEAR(joint->GetLowerLimit(), -b2_pi / 4, 1e-5f);
    EXPECT_NEAR(joint->GetUpperLimit(), b2_pi / 6, 1e-5f);
    EXPECT_TRUE(joint->IsLimitEnabled());
    EXPECT_EQ(joint->GetMaxMotorTorque(), 7.0f);
    EXPECT_EQ(joint->GetMotorSpeed(), 2.0f);
    EXPECT_TRUE(joint->IsMotorEnabled());
    EXPECT_TRUE(joint->GetCollideConnected());
    EXPECT_TRUE(BodyOf(b)->IsAwake());

    // Codes 19 and 20 are the lower and upper limit, given in degrees again. The writes go through
    // the id, yet the joint pointer taken above sees them, because the joint is changed in place
    // and not made anew.
    EXPECT_NEAR(Call(F_PhysicsJointGetValue, a, b, {id, 19}), -45.0, 1e-4);
    Call(F_PhysicsJointSetValue, a, b, {id, 20, 60});
    EXPECT_NEAR(Call(F_PhysicsJointGetValue, a, b, {id, 20}), 60.0, 1e-4);
    Call(F_PhysicsJointEnableMotor, a, b, {id, 0});
    EXPECT_FALSE(joint->IsMotorEnabled());
}

// Each creator's arguments after the two instances land where they belong,
// room values times the scale, the pulley's local anchors in metres.
TEST_F(JointBuiltins, EachCreatorTakesItsArgumentsInOrder)
{
    // The bodies stand at 0 and 5 m. The world is never stepped here, so each joint is read
    // exactly as it was created, however many of them share the pair.
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    auto create = [&](Handler handler, const std::vector<double>& values)
    {
        // Puts self and other in front, so the lists below hold just what differs between the
        // creators.
        std::vector<double> all = {-1, -2};
        all.insert(all.end(), values.begin(), values.end());
        CPhysicsJoint* record = PhysicsJoint_Find(int32_t(Call(handler, a, b, all)));
        // A lambda that returns a value can't use ASSERT, so each caller stops on null itself
        // before using the record.
        EXPECT_NE(record, nullptr);
        return record;
    };

    CPhysicsJoint* distance = create(F_PhysicsJointDistanceCreate, {0, 0, 50, 0, 1});
    ASSERT_NE(distance, nullptr);
    // The length comes from the two anchors, 50 units apart, and not from an argument.
    EXPECT_NEAR(PhysicsJoint_GetValue(distance, 15), 50.0f, 1e-3f);
    EXPECT_TRUE(distance->joint->GetCollideConnected());

    CPhysicsJoint* rope = create(F_PhysicsJointRopeCreate, {0, 0, 50, 0, 70, 1});
    ASSERT_NE(rope, nullptr);
    // The 70 is the rope's maximum length, kept apart from the 50 units between its anchors.
    EXPECT_NEAR(PhysicsJoint_GetValue(rope, 22), 70.0f, 1e-3f);
    EXPECT_TRUE(rope->joint->GetCollideConnected());

    CPhysicsJoint* prismatic = create(F_PhysicsJointPrismaticCreate, {10, 0, 0, 2, -20, 30, 1, 9, 3, 1, 0});
    ASSERT_NE(prismatic, nullptr);
    const b2PrismaticJoint* slide = static_cast<const b2PrismaticJoint*>(prismatic->joint);
    EXPECT_NEAR(slide->GetAnchorA().x / kScale, 10.0f, 1e-3f);
    EXPECT_NEAR(slide->GetLocalAxisA().y, 1.0f, 1e-6f); // normalised
    // Prismatic limits are distances, so they are scaled instead of turned into radians: -20 and
    // 30 units become -2 and 3 m.
    EXPECT_NEAR(slide->GetLowerLimit(), -2.0f, 1e-5f);
    EXPECT_NEAR(slide->GetUpperLimit(), 3.0f, 1e-5f);
    EXPECT_TRUE(slide->IsLimitEnabled());
    EXPECT_EQ(PhysicsJoint_GetValue(prismatic, 14), 9.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(prismatic, 7), 3.0f);
    EXPECT_TRUE(slide->IsMotorEnabled());
    EXPECT_FALSE(slide->GetCollideConnected());

    CPhysicsJoint* pulley = create(F_PhysicsJointPulleyCreate, {0, -100, 50, -100, 0.1, 0, 0, 0.2, 2, 1});
    ASSERT_NE(pulley, nullptr);
    const b2PulleyJoint* rig = static_cast<const b2PulleyJoint*>(pulley->joint);
    // Ground anchors are room positions and are scaled, -100 to -10 m. The body anchors 0.1 and
    // 0.2 stay as given.
    EXPECT_NEAR(rig->GetGroundAnchorA().y, -10.0f, 1e-5f);
    EXPECT_NEAR(rig->GetGroundAnchorB().x, 5.0f, 1e-5f);
    EXPECT_NEAR(rig->GetAnchorA().x, 0.1f, 1e-5f);
    EXPECT_NEAR(rig->GetAnchorB().y, 0.2f, 1e-5f);
    EXPECT_EQ(rig->GetRatio(), 2.0f);
    // The second rope runs from the ground anchor (5, -10) to the body's anchor (5, 0.2), in
    // metres. That is 10.2 m, or 102 units.
    EXPECT_NEAR(PhysicsJoint_GetValue(pulley, 16), 102.0f, 1e-3f);
    EXPECT_TRUE(rig->GetCollideConnected());

    CPhysicsJoint* wheel = create(F_PhysicsJointWheelCreate, {10, 0, 1, 0, 1, 4, 5, 3, 0.7, 1});
    ASSERT_NE(wheel, nullptr);
    const b2WheelJoint* axle = static_cast<const b2WheelJoint*>(wheel->joint);
    EXPECT_TRUE(axle->IsMotorEnabled());
    EXPECT_EQ(axle->GetMaxMotorTorque(), 4.0f);
    EXPECT_EQ(axle->GetMotorSpeed(), 5.0f);
    // Frequency and damping ratio read back as the script gave them, while the Box2D joint holds a
    // stiffness worked out from them; the check below only needs that to be positive.
    EXPECT_EQ(PhysicsJoint_GetValue(wheel, 18), 3.0f);
    EXPECT_NEAR(PhysicsJoint_GetValue(wheel, 17), 0.7f, 1e-6f);
    EXPECT_GT(axle->GetStiffness(), 0.0f);
    EXPECT_TRUE(axle->GetCollideConnected());

    CPhysicsJoint* weld = create(F_PhysicsJointWeldCreate, {25, 0, 30, 2, 0.4, 1});
    ASSERT_NE(weld, nullptr);
    // The angle changes sign on its way in: 30 degrees becomes -pi/6.
    EXPECT_NEAR(static_cast<const b2WeldJoint*>(weld->joint)->GetReferenceAngle(), -b2_pi / 6, 1e-5f);
    EXPECT_EQ(PhysicsJoint_GetValue(weld, 18), 2.0f);
    EXPECT_NEAR(PhysicsJoint_GetValue(weld, 17), 0.4f, 1e-6f);
    EXPECT_TRUE(weld->joint->GetCollideConnected());

    CPhysicsJoint* friction = create(F_PhysicsJointFrictionCreate, {25, 0, 6, 8, 0});
    ASSERT_NE(friction, nullptr);
    // 6 and 8 differ so that a swap of the maximum force and the maximum torque would show.
    EXPECT_EQ(PhysicsJoint_GetValue(friction, 24), 6.0f);
    EXPECT_EQ(PhysicsJoint_GetValue(friction, 23), 8.0f);
    EXPECT_NEAR(PhysicsJoint_GetValue(friction, 0), 25.0f, 1e-3f);
}

TEST_F(JointBuiltins, GearCreatorNeedsBothJoints)
{
    CInstance* ground = Body(kObjA, 0, 0, b2_staticBody);
    CInstance* a = Body(kObjB, 50, 0);
    const int32_t hinge = Hinge(ground, a);
    std::string message;
    // Joint id 0 is never given out, so here the second joint is missing; the next call has the
    // first one missing.
    EXPECT_EQ(Call(F_PhysicsJointGearCreate, ground, a, {-1, -2, double(hinge), 0, 1}, &message), -1.0);
    EXPECT_EQ(message, kPhysicsNoJointText);
    EXPECT_EQ(Call(F_PhysicsJointGearCreate, ground, a, {-1, -2, 999999, double(hinge), 1}, &message), -1.0);
    EXPECT_EQ(message, kPhysicsNoJointText);

    CInstance* b = Body(kObjB, 100, 0);
    const int32_t other = Hinge(ground, b);
    // Both hinges start at the static ground body and end at the body being geared, which gives
    // the gear two joints it can couple.
    const double gear = Call(F_PhysicsJointGearCreate, a, b, {-1, -2, double(hinge), double(other), 3}, &message);
    EXPECT_EQ(message, "<no error>");
    ASSERT_NE(PhysicsJoint_Find(int32_t(gear)), nullptr);
    EXPECT_EQ(static_cast<const b2GearJoint*>(PhysicsJoint_Find(int32_t(gear))->joint)->GetRatio(), 3.0f);
}

TEST_F(JointBuiltins, JointIdBuiltinsReportAnUnknownJoint)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    const int32_t id = Hinge(a, b);
    // The id was valid until now. As ids aren't reused, it can't come to mean another joint.
    PhysicsObject_Destroy(b); // its joints go with it
    const struct
    {
        Handler handler;
        std::vector<double> values;
    } cases[] = {
        {F_PhysicsJointEnableMotor, {double(id), 1}},
        {F_PhysicsJointGetValue, {double(id), 0}},
        {F_PhysicsJointSetValue, {double(id), 7, 1}},
        {F_PhysicsJointGetValue, {0, 0}},
    };
    // The handlers get null for self and other, so they must find the joint by its id alone.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.handler, c.values), kPhysicsNoJointText);
}

TEST_F(JointBuiltins, DeleteNeedsAWorldAndIgnoresUnknownIds)
{
    CInstance* a = Body(kObjA, 0, 0);
    CInstance* b = Body(kObjB, 50, 0);
    const int32_t id = Hinge(a, b);
    m_room->physicsWorld = nullptr;
    EXPECT_EQ(ErrorOf(F_PhysicsJointDelete, {double(id)}), kPhysicsNoWorldText);
    // The refused call must leave the joint alone, even though the table could have found it
    // without a world.
    EXPECT_NE(PhysicsJoint_Find(id), nullptr);
    m_room->physicsWorld = m_world;
    EXPECT_EQ(ErrorOf(F_PhysicsJointDelete, {double(id)}), "<no error>");
    EXPECT_EQ(PhysicsJoint_Find(id), nullptr);
    EXPECT_EQ(m_world->world->GetJointCount(), 0);
    // A second delete of the same id is silent, unlike reading, writing or switching the motor of
    // an unknown joint, which raise an error.
    EXPECT_EQ(ErrorOf(F_PhysicsJointDelete, {double(id)}), "<no error>");
}

} // namespace
