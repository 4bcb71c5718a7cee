// Inputs the rigid-body library would stop the program on: each reaches the
// failure handler instead, the default handler ignores it, and a handler that
// throws finds the world as it was.
#include "Files/Physics/PhysicsKitChecks.h"
#include "tests/Files/Physics/PhysicsKitTestWorld.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{

// A table pairs each bad call with the one check text it must raise, and three tests run the whole
// table, each under a different failure handler: the default one, one that records texts in
// g_kitFailures, and one that throws. The fixture first builds valid bodies, joints and shapes for
// the table's calls to act on. Within a test the inputs run one after another in the same world,
// so whatever one of them leaves behind is there for the next. The throwing test therefore
// compares a snapshot around each input, not one for the whole run.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Its members are public because the table's functions are not members and reach them through a
// reference.
class PhysicsKitChecks : public PhysicsKitWorld
{
  public:
    void SetUp() override
    {
        // The base set-up goes first: the boxes and joints below are made in its world.
        PhysicsKitWorld::SetUp();
        ground = Box(b2_staticBody, b2Vec2(0.0f, 10.0f), 20.0f, 1.0f);
        a = Box(b2_dynamicBody, b2Vec2(-2.0f, 0.0f), 0.5f, 0.5f);
        b = Box(b2_dynamicBody, b2Vec2(2.0f, 0.0f), 0.5f, 0.5f);
        b2RevoluteJointDef hinge;
        hinge.Initialize(ground, a, b2Vec2(-2.0f, 0.0f));
        revolute = static_cast<b2RevoluteJoint*>(PhysicsKit_CreateJoint(world, hinge));
        b2FrictionJointDef drag;
        drag.Initialize(ground, b, b2Vec2(2.0f, 0.0f));
        friction = static_cast<b2FrictionJoint*>(PhysicsKit_CreateJoint(world, drag));
        // This joint is valid in itself. It is here for the gear entry, since a gear joint takes
        // only revolute and prismatic joints.
        b2DistanceJointDef link;
        link.Initialize(a, b, a->GetPosition(), b->GetPosition());
        distance = PhysicsKit_CreateJoint(world, link);
        // Both shapes start with three points, so a failed call that replaced or emptied one would
        // show in the snapshot's counts.
        const b2Vec2 triangle[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
        PhysicsKit_SetPolygon(&polygon, triangle, 3);
        PhysicsKit_SetChain(&chain, triangle, 3, false);
        ASSERT_NE(revolute, nullptr);
        ASSERT_NE(friction, nullptr);
        ASSERT_NE(distance, nullptr);
        // Set-up must raise no check of its own, or a text recorded later could not be put down to
        // a table entry.
        ASSERT_TRUE(g_kitFailures.empty());
    }

    // What a failed check must leave as it was.
    struct Snapshot
    {
        int32_t bodies, joints, fixtures, polygonCount, chainCount;
        float massA, inertiaA, dampingA, angleA, lowerAngle, frictionForce, gravityY;

        // The defaulted comparison covers each field, so a field added above is compared without
        // further work. Floats are compared exactly: a refused call may not shift them even by
        // rounding.
        bool operator==(const Snapshot&) const = default;
    };

    // The values are matched to the fields by position, so this list must keep the order in which
    // Snapshot declares them.
    Snapshot Take() const
    {
        return {world->GetBodyCount(),     world->GetJointCount(),  FixtureCount(),
                polygon.m_count,           chain.m_count,           a->GetMass(),
                a->GetInertia(),           a->GetLinearDamping(),   a->GetAngle(),
                revolute->GetLowerLimit(), friction->GetMaxForce(), world->GetGravity().y};
    }

    b2Body* ground = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
    b2RevoluteJoint* revolute = nullptr;
    b2FrictionJoint* friction = nullptr;
    b2Joint* distance = nullptr;
    b2PolygonShape polygon;
    b2ChainShape chain;
};

// A check holds the full text expected, not a part of it, and the tests compare it as a whole.
struct BadInput
{
    const char* name;
    const wchar_t* check;
    std::function<void(PhysicsKitChecks&)> act;
};

// Starts from a valid dynamic body and lets the caller spoil one value, so that a single check can
// fail.
b2Body* BodyWith(PhysicsKitChecks& t, const std::function<void(b2BodyDef&)>& change)
{
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    change(definition);
    return PhysicsKit_CreateBody(t.world, definition, nullptr);
}

b2Joint* JointOf(PhysicsKitChecks& t, const b2JointDef& definition)
{
    return PhysicsKit_CreateJoint(t.world, definition);
}

// One failed check each; `act` runs in a fixture whose members it may use.
const BadInput kBadInputs[] = {
    {"collinear polygon", kKitCheckPolygonHull,
     [](PhysicsKitChecks& t)
     {
         // Three points pass the count check, but on one line they enclose no area, so it is the
         // hull that fails.
         const b2Vec2 points[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
         PhysicsKit_SetPolygon(&t.polygon, points, 3);
     }},
    {"polygon of nine points", kKitCheckPolygonCount,
     [](PhysicsKitChecks& t)
     {
         // The library takes at most eight polygon vertices. Steps of 0.698 radians, about 40
         // degrees, put nine well-spaced points round a unit circle, so only their number is
         // wrong.
         b2Vec2 points[9];
         for (int i = 0; i < 9; ++i)
             points[i].Set(std::cos(i * 0.698f), std::sin(i * 0.698f));
         PhysicsKit_SetPolygon(&t.polygon, points, 9);
     }},
    {"one-point chain", kKitCheckChainCount,
     [](PhysicsKitChecks& t)
     {
         const b2Vec2 point(1.0f, 1.0f);
         PhysicsKit_SetChain(&t.chain, &point, 1, false);
     }},
    {"chain points 4 mm apart", kKitCheckChainClose,
     [](PhysicsKitChecks& t)
     {
         // Neighbouring chain points must be more than the library's 5 mm slop apart. Only the
         // first pair breaks this; the next gap is 0.996 m.
         const b2Vec2 points[] = {{0.0f, 0.0f}, {0.004f, 0.0f}, {1.0f, 0.0f}};
         PhysicsKit_SetChain(&t.chain, points, 3, false);
     }},
    {"joint of a body with itself", kKitCheckSameBody,
     [](PhysicsKitChecks& t)
     {
         // Filling in the definition is harmless; the check comes when the joint is created.
         b2RevoluteJointDef definition;
         definition.Initialize(t.a, t.a, b2Vec2_zero);
         JointOf(t, definition);
     }},
    {"negative damping", kKitCheckDamping,
     [](PhysicsKitChecks& t) { BodyWith(t, [](b2BodyDef& d) { d.linearDamping = -1.0f; }); }},
    {"pulley ratio 0", kKitCheckPulleyRatio,
     [](PhysicsKitChecks& t)
     {
         // Here the check fails while the definition is being filled in, and no joint is asked
         // for.
         b2PulleyJointDef definition;
         PhysicsKit_InitPulley(&definition, t.a, t.b, b2Vec2(-2.0f, -5.0f), b2Vec2(2.0f, -5.0f), t.a->GetPosition(),
                               t.b->GetPosition(), 0.0f);
     }},
    {"pulley definition of ratio -1", kKitCheckPulleyRatio,
     [](PhysicsKitChecks& t)
     {
         // The ratio is written straight into the definition, past PhysicsKit_InitPulley, so
         // creating the joint has to check it again.
         b2PulleyJointDef definition;
         definition.bodyA = t.a;
         definition.bodyB = t.b;
         definition.ratio = -1.0f;
         JointOf(t, definition);
     }},
    {"inertia below mass times squared centre", kKitCheckInertia,
     [](PhysicsKitChecks& t)
     {
         // The inertia is given about the body's origin. Moving it to the centre takes off mass
         // times squared distance: 1.5 - 2 * 1 = -0.5, and it must stay above zero.
         b2MassData data;
         data.mass = 2.0f;
         data.center.Set(1.0f, 0.0f);
         data.I = 1.5f;
         PhysicsKit_SetMassData(t.a, data);
     }},
    {"unknown body type", kKitCheckBodyType,
     [](PhysicsKitChecks& t) { BodyWith(t, [](b2BodyDef& d) { d.type = static_cast<b2BodyType>(3); }); }},
    {"NaN angle", kKitCheckNotFinite, [](PhysicsKitChecks& t) { BodyWith(t, [](b2BodyDef& d) { d.angle = kNaN; }); }},
    {"revolute limits lower above upper", kKitCheckLimits,
     [](PhysicsKitChecks& t)
     {
         b2RevoluteJointDef definition;
         definition.Initialize(t.ground, t.b, b2Vec2_zero);
         definition.enableLimit = true;
         definition.lowerAngle = 1.0f;
         definition.upperAngle = -1.0f;
         JointOf(t, definition);
     }},
    {"revolute limits set lower above upper", kKitCheckLimits,
     [](PhysicsKitChecks& t) { PhysicsKit_SetRevoluteLimits(t.revolute, 0.5f, -0.5f); }},
    {"negative friction-joint force", kKitCheckNegative,
     [](PhysicsKitChecks& t)
     {
         b2FrictionJointDef definition;
         definition.Initialize(t.ground, t.a, b2Vec2_zero);
         definition.maxForce = -1.0f;
         JointOf(t, definition);
     }},
    {"friction-joint force set negative", kKitCheckNegative,
     [](PhysicsKitChecks& t) { PhysicsKit_SetFrictionMaxForce(t.friction, -3.0f); }},
    {"gear over a distance joint", kKitCheckGear,
     [](PhysicsKitChecks& t)
     {
         // The first joint is one a gear accepts, so the distance joint alone makes the check
         // fail.
         b2GearJointDef definition;
         definition.bodyA = t.a;
         definition.bodyB = t.b;
         definition.joint1 = t.revolute;
         definition.joint2 = t.distance;
         JointOf(t, definition);
     }},
    {"negative density", kKitCheckDensity,
     [](PhysicsKitChecks& t)
     {
         b2CircleShape circle;
         circle.m_radius = 0.5f;
         b2FixtureDef definition;
         definition.shape = &circle;
         definition.density = -1.0f;
         PhysicsKit_CreateFixture(t.a, definition, 1, 1, 0);
     }},
    {"zero-sized box bound", kKitCheckShape,
     [](PhysicsKitChecks& t)
     {
         // SetAsBox does not check its sizes, so four corners on one point get as far as the
         // binding, where the shape must be checked.
         b2PolygonShape flat;
         flat.SetAsBox(0.0f, 0.0f);
         b2FixtureDef definition;
         definition.shape = &flat;
         definition.density = 1.0f;
         PhysicsKit_CreateFixture(t.a, definition, 1, 1, 0);
     }},
    {"chain whose points were moved together", kKitCheckShape,
     [](PhysicsKitChecks& t)
     {
         // The chain is valid when set and is spoiled afterwards through its own vertex array.
         // Binding must look at the points again and not rely on the earlier check.
         b2ChainShape moved;
         const b2Vec2 points[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};
         PhysicsKit_SetChain(&moved, points, 3, false);
         moved.m_vertices[1] = moved.m_vertices[0];
         b2FixtureDef definition;
         definition.shape = &moved;
         PhysicsKit_CreateFixture(t.ground, definition, 1, 1, 0);
     }},
    {"NaN time step", kKitCheckNotFinite, [](PhysicsKitChecks& t) { PhysicsKit_Step(t.world, kNaN, 8, 3); }},
    {"infinite gravity", kKitCheckNotFinite,
     [](PhysicsKitChecks& t) { PhysicsKit_SetGravity(t.world, b2Vec2(0.0f, std::numeric_limits<float>::infinity())); }},
    {"fixture destroyed on another body", kKitCheckForeign,
     [](PhysicsKitChecks& t) { PhysicsKit_DestroyFixture(t.a, PhysicsKit_FixtureRecord(t.b->GetFixtureList())); }},
};

// With the default handler nothing is recorded, so the list must stay empty even though checks
// fail.
TEST_F(PhysicsKitChecks, DefaultHandlerIgnoresEveryBadInputAndTheWorldStillSteps)
{
    PhysicsKit_SetFailureHandler(nullptr);
    for (const BadInput& input : kBadInputs)
        input.act(*this);
    // The steps come after the whole table, so they run with all that the ignored inputs left in
    // the world. A NaN that had got into body a would show in its position.
    Run(30);
    EXPECT_TRUE(g_kitFailures.empty());
    EXPECT_TRUE(a->GetPosition().IsValid());
}

// Uses the recording handler already in place. State is not compared, because a call that goes on
// after its check may put a fallback in place.
TEST_F(PhysicsKitChecks, InstalledHandlerSeesEachCheckText)
{
    for (const BadInput& input : kBadInputs)
    {
        SCOPED_TRACE(input.name);
        // Emptied for each input, so the comparison demands exactly one text: a missing check, a
        // second one or a different one fails.
        g_kitFailures.clear();
        input.act(*this);
        EXPECT_EQ(g_kitFailures, std::vector<std::wstring>{input.check});
    }
}

TEST_F(PhysicsKitChecks, ThrowingHandlerFindsTheWorldAsItWas)
{
    PhysicsKit_SetFailureHandler(ThrowKitFailure);
    for (const BadInput& input : kBadInputs)
    {
        SCOPED_TRACE(input.name);
        // Taken anew for each input, so a change is reported under the input that made it.
        const Snapshot before = Take();
        try
        {
            input.act(*this);
            // Reached only if the call returned, which means that the throwing handler was not
            // called.
            ADD_FAILURE() << "no check failed";
        }
        catch (const KitFailureThrown& failure)
        {
            EXPECT_EQ(failure.text, input.check);
        }
        EXPECT_TRUE(Take() == before);
    }
    // The default handler is put back before stepping, so that a check failing in these steps
    // would not throw out of the test. Nothing is compared afterwards; the steps only have to
    // finish.
    PhysicsKit_SetFailureHandler(nullptr);
    Run(10);
}

} // namespace
