// The force, mass and overlap built-ins on the calling instance: what each
// reports when the instance has no body or the room no world, the room
// units they convert, and which instances physics_test_overlap tests.
#include "Files/Function/Function_PhysicsInternal.h"
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Physics/PhysicsForceFixture.h"

#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Calls the built-in handlers directly and reads the outcome back from the body, so both argument
// conversion and physical effect are checked. Each test builds its instances in the fixture's
// world, where 10 room units make one metre, pushes them through Call, and steps the world where a
// force or torque has to act first. Errors are compared as text through ErrorOf, where "<no
// error>" stands for a handler that returned normally. Expected numbers mostly follow from the 1 x
// 1 m box of density 1: mass 1 kg, inertia 1/6 about its centre.
constexpr float kStep = 1.0f / 60.0f;

class PhysicsForceBuiltinsTest : public physforce::PhysicsWorldFixture
{
  protected:
    // The result starts as undefined, so a handler that writes nothing returns that. `args` is a
    // named local because the handler reads its values through a pointer while it runs.
    static RValue Call(Handler handler, CInstance* self, std::initializer_list<RValue> values,
                       CInstance* other = nullptr)
    {
        Args args(values);
        RValue result = RValue_MakeUndefined();
        handler(result, self, other, args.Count(), args.Data());
        return result;
    }

    // Drops the result and passes no other instance, so it suits checks on the error text alone.
    static std::string ErrorOf(Handler handler, CInstance* self, std::initializer_list<RValue> values)
    {
        return RuntimeErrorOf([&] { Call(handler, self, values); });
    }

    // One step with no clearing of forces afterwards. The tests call it at most once each, so a
    // force counts for exactly 1/60 s.
    void Step() { PhysicsKit_Step(m_world->world, kStep, 10, 10); }
};

struct Row
{
    const char* name;
    Handler handler;
    // False where the handler must still succeed for an instance with a body in a room without a
    // world.
    bool needsWorld;
};

const Row kRows[] = {
    {"physics_apply_force", F_PhysicsApplyForce, true},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, true},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, true},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, true},
    {"physics_apply_torque", F_PhysicsApplyTorque, false},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, true},
    {"physics_mass_properties", F_PhysicsMassProperties, true},
    {"physics_test_overlap", F_PhysicsTestOverlap, true},
};

// The bare instance fails with the no-object text both with and without a world. In the worldless
// room both conditions are broken at once, so that text shows which check comes first.
TEST_F(PhysicsForceBuiltinsTest, TheBodyIsCheckedFirstThenTheWorldExceptByTheTorque)
{
    CInstance* bare = MakeInstance();
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    // One list serves every row, so the ones must be acceptable to each handler. As mass
    // properties they mean 1 kg centred at (0.1, 0.1) m with inertia 1, well above the 0.02 that
    // centre requires.
    const std::initializer_list<RValue> args = {R(1), R(1), R(1), R(1)};
    for (const Row& row : kRows)
    {
        EXPECT_EQ(ErrorOf(row.handler, bare, args), kPhysicsNoObjectText) << row.name;
        EXPECT_EQ(ErrorOf(row.handler, nullptr, args), kPhysicsNoObjectText) << row.name;
        EXPECT_EQ(ErrorOf(row.handler, ball, args), "<no error>") << row.name;
    }
    // Takes the world from the room but does not delete it, so the ball's body stays valid for the
    // second pass.
    LeaveWorldlessRoom();
    for (const Row& row : kRows)
    {
        EXPECT_EQ(ErrorOf(row.handler, bare, args), kPhysicsNoObjectText) << row.name;
        EXPECT_EQ(ErrorOf(row.handler, ball, args), row.needsWorld ? kPhysicsNoWorldText : "<no error>") << row.name;
    }
}

TEST_F(PhysicsForceBuiltinsTest, PointsAreRoomUnitsAndForcesAndImpulsesPassUnconverted)
{
    // Two 1 x 1 m boxes centred on their origins, 1 kg each.
    CInstance* forced = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    // 20 m along x is 200 room units, which is why the impulse below is given at x = 200.
    CInstance* pushed = MakeBox(b2_dynamicBody, b2Vec2(20.0f, 0.0f), 0.5f, 0.5f);
    // 1/6 for this box, so the force's torque of 3 gives 18 rad/s², or 0.3 rad/s after one step.
    const float inertia = Body(forced)->GetInertia();

    // 5 room units right of the centre is 0.5 m: a torque of 0.5 x 6.
    Call(F_PhysicsApplyForce, forced, {R(5), R(0), R(0), R(6)});
    Step();
    EXPECT_NEAR(Body(forced)->GetLinearVelocity().y, 6.0f * kStep, 1e-5f);
    EXPECT_NEAR(Body(forced)->GetAngularVelocity(), 0.5f * 6.0f / inertia * kStep, 1e-5f);

    // An impulse changes the velocity at once, so no step follows. At 1 kg, 3 in gives 3 m/s; had
    // it been scaled like the point, it would give 0.3.
    Call(F_PhysicsApplyImpulse, pushed, {R(200), R(-5), R(3), R(0)});
    EXPECT_FLOAT_EQ(Body(pushed)->GetLinearVelocity().x, 3.0f);
    // 0.5 m above the centre: cross((0, -0.5), (3, 0)) = 1.5.
    EXPECT_FLOAT_EQ(Body(pushed)->GetAngularVelocity(), 1.5f / inertia);
}

TEST_F(PhysicsForceBuiltinsTest, LocalPushesTakeTheBodysFrameAndRoomUnitPoints)
{
    // The quarter turn makes a mix-up of local and world axes visible: local x becomes world y,
    // and local y becomes world -x.
    CInstance* impulsed = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f, b2Vec2(0.0f, 0.0f), b2_pi / 2.0f);
    CInstance* forced = MakeBox(b2_dynamicBody, b2Vec2(10.0f, 0.0f), 0.5f, 0.5f, b2Vec2(0.0f, 0.0f), b2_pi / 2.0f);
    const float inertia = Body(impulsed)->GetInertia();
    // Local (0, 5) room units is (0, 0.5) m, turned: (-0.5, 0) m from the
    // centre; the local push along x is along the world's y.
    Call(F_PhysicsApplyLocalImpulse, impulsed, {R(0), R(5), R(2), R(0)});
    EXPECT_NEAR(Body(impulsed)->GetLinearVelocity().x, 0.0f, 1e-6f);
    EXPECT_NEAR(Body(impulsed)->GetLinearVelocity().y, 2.0f, 1e-6f);
    EXPECT_NEAR(Body(impulsed)->GetAngularVelocity(), -0.5f * 2.0f / inertia, 1e-5f);

    // The local origin is also the centre of mass here, so the force adds speed without spin: 60 N
    // on 1 kg for 1/60 s is 1 m/s along the world's y.
    Call(F_PhysicsApplyLocalForce, forced, {R(0), R(0), R(60), R(0)});
    Step();
    EXPECT_NEAR(Body(forced)->GetLinearVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(Body(forced)->GetLinearVelocity().y, 60.0f * kStep, 1e-5f);
    EXPECT_NEAR(Body(forced)->GetAngularVelocity(), 0.0f, 1e-6f);
}

TEST_F(PhysicsForceBuiltinsTest, TorqueAndAngularImpulsePassUnconverted)
{
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    const float inertia = Body(ball)->GetInertia();
    Call(F_PhysicsApplyAngularImpulse, ball, {R(0.25)});
    EXPECT_FLOAT_EQ(Body(ball)->GetAngularVelocity(), 0.25f / inertia);
    // The torque adds to the spin the impulse left: 0.25 / (1/6) = 1.5 rad/s, plus 18 rad/s² for
    // 1/60 s, makes 1.8.
    Call(F_PhysicsApplyTorque, ball, {R(3)});
    Step();
    EXPECT_NEAR(Body(ball)->GetAngularVelocity(), 0.25f / inertia + 3.0f / inertia * kStep, 1e-4f);
}

TEST_F(PhysicsForceBuiltinsTest, MassPropertiesTakeTheCentreInRoomUnitsAndNeverStopOnASmallInertia)
{
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    // The centre (10, 5) becomes (1, 0.5) m, while mass and inertia pass as given. The inertia is
    // about the body origin, so 4 x 1.25 = 5 of the 10 belongs to the offset of the centre.
    Call(F_PhysicsMassProperties, ball, {R(4), R(10), R(5), R(10)});
    EXPECT_FLOAT_EQ(Body(ball)->GetMass(), 4.0f);
    EXPECT_FLOAT_EQ(Body(ball)->GetLocalCenter().x, 1.0f);
    EXPECT_FLOAT_EQ(Body(ball)->GetLocalCenter().y, 0.5f);
    EXPECT_FLOAT_EQ(Body(ball)->GetInertia(), 10.0f);
    // 4 kg at 1.25 m^2 needs an inertia above 5: refused, nothing changes.
    Call(F_PhysicsMassProperties, ball, {R(4), R(10), R(5), R(0.001)});
    Call(F_PhysicsMassProperties, ball, {R(4), R(10), R(5), R(NAN)});
    EXPECT_FLOAT_EQ(Body(ball)->GetMass(), 4.0f);
    EXPECT_FLOAT_EQ(Body(ball)->GetInertia(), 10.0f);
}

// Runs the same bad calls twice, with the failure handler installed and then without it. The first
// pass must raise an error, the second must stay silent, and neither may leave a trace on the
// ball.
TEST_F(PhysicsForceBuiltinsTest, InDebugModeValuesTheLibraryWouldRefuseRaiseTheFailedCheck)
{
    CInstance* ball = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    struct Case
    {
        const char* what;
        Handler handler;
        // The values behind each list live as long as `cases`, because the list is initialised in
        // place as a member of the aggregate. A Case copied out of this scope would point at dead
        // values.
        std::initializer_list<RValue> args;
    };
    const Case cases[] = {
        {"small inertia", F_PhysicsMassProperties, {R(4), R(10), R(5), R(0.001)}},
        {"mass not a number", F_PhysicsMassProperties, {R(NAN), R(0), R(0), R(1)}},
        {"infinite force", F_PhysicsApplyForce, {R(0), R(0), R(INFINITY), R(0)}},
        {"impulse point not a number", F_PhysicsApplyImpulse, {R(NAN), R(0), R(1), R(0)}},
        {"torque not a number", F_PhysicsApplyTorque, {R(NAN)}},
        {"overlap angle not a number", F_PhysicsTestOverlap, {R(0), R(0), R(NAN), R(-1)}},
    };
    Physics_InitErrorHandler();
    for (const Case& c : cases)
        EXPECT_NE(ErrorOf(c.handler, ball, c.args), "<no error>") << c.what;
    // The handler is set on the kit, not on this world, so it must be removed before other tests
    // run. The loop above uses EXPECT, which carries on after a mismatch and so still reaches this
    // line.
    PhysicsKit_SetFailureHandler(nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.handler, ball, c.args), "<no error>") << c.what;
    EXPECT_FLOAT_EQ(Body(ball)->GetMass(), 1.0f);
    EXPECT_EQ(Body(ball)->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(Body(ball)->GetAngularVelocity(), 0.0f);
}

// ---- physics_test_overlap --------------------------------------------------------------------------

TEST_F(PhysicsForceBuiltinsTest, OverlapPlacesTheCallersBodyInRoomUnitsAndDegrees)
{
    // A thin bar 4 m long across the origin, and a small box 1.5 m below it.
    CInstance* bar = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 2.0f, 0.1f);
    // The box covers y from 1.25 to 1.75 m, out of reach of the level bar (y within 0.1) but
    // within the upright one, which reaches y = 2.
    CInstance* box = MakeBox(b2_staticBody, b2Vec2(0.0f, 1.5f), 0.25f, 0.25f);
    const double boxId = box->id;
    struct Case
    {
        double x, y, angle;
        double overlaps;
    };
    // The 90 degree row also catches a missing conversion: 90 radians would leave the bar near 117
    // degrees, clear of the box. At 45 degrees the nearest corner of the box is still about 0.7 m
    // from the bar's axis.
    const Case cases[] = {
        {0, 0, 0, 0},   // where it is
        {0, 15, 0, 1},  // moved onto the box (15 room units)
        {0, 0, 90, 1},  // stood up: 90 degrees, not radians
        {0, 0, -90, 1}, // either way round
        {0, 0, 45, 0},  // leaning past it
        {40, 15, 0, 0}, // beside it
        {0, 1.5, 0, 0}, // 1.5 room units is not 1.5 m
    };
    for (const Case& c : cases)
    {
        const RValue result = Call(F_PhysicsTestOverlap, bar, {R(c.x), R(c.y), R(c.angle), R(boxId)});
        EXPECT_EQ(RValue_Kind(&result), kRValueReal);
        EXPECT_EQ(result.val, c.overlaps) << c.x << "," << c.y << " at " << c.angle;
    }
    // The bar itself has not moved.
    EXPECT_EQ(Body(bar)->GetPosition(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(Body(bar)->GetAngle(), 0.0f);
}

// Places are in room units: x = 30 puts the caller's box exactly over `near` at 3 m, so a 0 there
// comes from the choice of target and not from the geometry.
TEST_F(PhysicsForceBuiltinsTest, OverlapTargetsSelfOtherAndInstancesSkippingTheDeadAndTheBodiless)
{
    CInstance* self = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    CInstance* near = MakeBox(b2_dynamicBody, b2Vec2(3.0f, 0.0f), 0.5f, 0.5f);
    CInstance* bare = MakeInstance();
    // -1: the caller's body against itself where it is.
    EXPECT_EQ(Call(F_PhysicsTestOverlap, self, {R(5), R(0), R(0), R(-1)}).val, 1.0);
    // At x = 5 the tested box spans 0 to 1 m and meets the real one, which ends at 0.5 m; at x =
    // 500 it is 50 m away.
    EXPECT_EQ(Call(F_PhysicsTestOverlap, self, {R(500), R(0), R(0), R(-1)}).val, 0.0);
    // -2: the other instance of the call.
    EXPECT_EQ(Call(F_PhysicsTestOverlap, self, {R(30), R(0), R(0), R(-2)}, near).val, 1.0);
    EXPECT_EQ(Call(F_PhysicsTestOverlap, self, {R(30), R(0), R(0), R(-4)}, near).val, 0.0); // noone
    EXPECT_EQ(Call(F_PhysicsTestOverlap, self, {R(30), R(0), R(0), R(near->id)}).val, 1.0);
    // Tested at the caller's own place: the id names an existing instance, but with no body there
    // is nothing to overlap.
    EXPECT_EQ(Call(F_PhysicsTestOverlap, self, {R(0), R(0), R(0), R(bare->id)}).val, 0.0);
    for (uint32_t mark : {kInstanceFlagDestroyed, kInstanceFlagDeactivated})
    {
        near->instanceFlags |= mark;
        EXPECT_EQ(Call(F_PhysicsTestOverlap, self, {R(30), R(0), R(0), R(-2)}, near).val, 0.0) << mark;
        // Cleared again so that the next mark is tested alone; otherwise the destroyed flag could
        // hide a deactivated flag that is ignored.
        near->instanceFlags &= ~mark;
    }
}

TEST_F(PhysicsForceBuiltinsTest, OverlapOfValuesThatAreNotNumbersNeverStops)
{
    CInstance* self = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    // Each bad value is tried as the x position and then as the angle. What is checked is that the
    // call returns without an error, not which answer it gives.
    for (double bad : {double(NAN), double(INFINITY)})
    {
        EXPECT_EQ(ErrorOf(F_PhysicsTestOverlap, self, {R(bad), R(0), R(0), R(-1)}), "<no error>");
        EXPECT_EQ(ErrorOf(F_PhysicsTestOverlap, self, {R(0), R(0), R(bad), R(-1)}), "<no error>");
    }
}

} // namespace
