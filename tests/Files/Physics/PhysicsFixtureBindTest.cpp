// Fixture definitions meeting a world: the kit shape made from the point
// list before a binding, bad shapes that must never reach a failed check of
// the rigid-body library, the shape built-ins in room units, and the
// instance record's services.
#include "PhysicsBodyFixture.h"

#include "Files/Code/InstanceServices.h"
#include "Files/Function/Function_PhysicsInternal.h"
#include "Files/Physics/PhysicsInstanceServices.h"
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/support/RuntimeErrorOf.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace physbody;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// RuntimeErrorOf returns this text when the call raised nothing, so a test compares with it to
// tell an error from none.
constexpr const char* kNoError = "<no error>";

// Each test gets a new world and two objects without physics settings of their own. Make(0, ...)
// gives an instance of obj_a and Make(1, ...) one of obj_b, which matters where an error text
// names the object. Definitions made here go straight to the definition's methods, so their
// lengths are in metres, while instance positions are in room units.
class FixtureBindTest : public PhysicsBodyTest
{
  protected:
    void SetUp() override
    {
        PhysicsBodyTest::SetUp();
        LoadObjects({Obj("obj_a"), Obj("obj_b")});
        m_world = NewWorld();
    }

    void TearDown() override
    {
        // The failure handler belongs to the whole process. The debug-mode test installs one
        // through Physics_InitErrorHandler, and left in place it would turn failed checks into
        // errors in the tests that run after it.
        PhysicsKit_SetFailureHandler(nullptr);
        PhysicsBodyTest::TearDown();
    }

    // Collects the points without making the kit polygon, which stays empty until the binding.
    // AddPoint checks the outline as it grows, so an anti-clockwise or concave list raises its
    // error here and not at the binding.
    static CPhysicsFixture* Polygon(const std::vector<b2Vec2>& points, float density)
    {
        CPhysicsFixture* definition = PhysicsFixture_Create();
        definition->SetPolygonShape();
        for (const b2Vec2& p : points)
            definition->AddPoint(p);
        definition->definition.density = density;
        return definition;
    }

    // The density stays at its default of 0: a chain has no area and so gives its body no mass.
    static CPhysicsFixture* Chain(const std::vector<b2Vec2>& points, bool closed)
    {
        CPhysicsFixture* definition = PhysicsFixture_Create();
        definition->SetChainShape(closed);
        for (const b2Vec2& p : points)
            definition->AddPoint(p);
        return definition;
    }

    // A ball falling onto whatever is at (100, 100), stepped for a second.
    void DropBallAndStep()
    {
        // With y down, 80 is above 100. At the scale of 0.1 the centres are 2 m apart, so the ball
        // of radius 0.5 m starts with its lower edge 1.5 m above the other body's origin.
        m_world->BindFixture(Circle(0.5f, 1.0f), Make(1, 100.0f, 80.0f), false, 0.0f, 0.0f);
        Step(m_world, 60);
    }

    CPhysicsWorld* m_world = nullptr;
};

// Clockwise on the screen (y down), 1 m a side.
const std::vector<b2Vec2> kSquare = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
// Collinear: passes the convexity check but has no area.
const std::vector<b2Vec2> kCollinear = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}};

// The cast is unchecked. Call it only for a definition whose shape is known to be a polygon; a
// chain or a circle would be read with the wrong layout.
const b2PolygonShape& PolygonOf(const CPhysicsFixture* definition)
{
    return *static_cast<const b2PolygonShape*>(definition->definition.shape);
}

// Box2D answers a polygon it can't build with SetAsBox(1, 1), whose corners lie at plus and minus
// 1 m.
void ExpectFallbackBox(const b2PolygonShape& polygon)
{
    // A failed ASSERT returns from this helper alone, which keeps the loop off a polygon of the
    // wrong size; the calling test goes on.
    ASSERT_EQ(polygon.m_count, 4);
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        // The absolute values make the check independent of the corner order, and 1 is exact in a
        // float, so no tolerance is needed.
        EXPECT_EQ(std::fabs(polygon.m_vertices[i].x), 1.0f) << i;
        EXPECT_EQ(std::fabs(polygon.m_vertices[i].y), 1.0f) << i;
    }
}

} // namespace

// ---- The kit shape from the point list -----------------------------------------------------

TEST_F(FixtureBindTest, PolygonPointsBecomeTheKitPolygonAtBinding)
{
    CPhysicsFixture* definition = Polygon(kSquare, 1.0f);
    // Adding points fills the definition's own list only. The kit shape is filled from that list
    // by BindFixture, which is why the count is 0 here and 4 after the binding.
    EXPECT_EQ(PolygonOf(definition).m_count, 0);
    CInstance* instance = Make(0, 100.0f, 100.0f);
    EXPECT_EQ(m_world->BindFixture(definition, instance, false, 0.0f, 0.0f), 0);

    const b2PolygonShape& polygon = PolygonOf(definition);
    ASSERT_EQ(polygon.m_count, 4);
    // The middle of a square from (0, 0) to (1, 1). The origin of the body is a corner of the
    // outline and not its centre.
    EXPECT_NEAR(polygon.m_centroid.x, 0.5f, 1e-5f);
    EXPECT_NEAR(polygon.m_centroid.y, 0.5f, 1e-5f);
    // The body's fixture is the kit's own copy: deleting the definition
    // leaves it as it is.
    const b2Shape* bound = instance->physicsObject->Fixture(0)->parts[0]->GetShape();
    ASSERT_EQ(bound->GetType(), b2Shape::e_polygon);
    EXPECT_EQ(static_cast<const b2PolygonShape*>(bound)->m_count, 4);
    EXPECT_EQ(PhysicsFixture_Delete(definition->id), 1);
    // An area of 1 square metre times a density of 1 gives a mass of 1. It is read after the
    // definition is gone, and the steps that follow would touch freed memory if the body still
    // used the definition's shape.
    EXPECT_NEAR(instance->physicsObject->body->GetMass(), 1.0f, 1e-5f);
    Step(m_world, 2);
}

TEST_F(FixtureBindTest, TooFewPolygonPointsNameTheObjectAndFallBackWhenSuppressed)
{
    CPhysicsFixture* definition = Polygon({{0.0f, 0.0f}, {1.0f, 0.0f}}, 1.0f);
    // The count is checked at the binding and not while points are added, since a list of two may
    // still grow. The instance is of object 1, hence obj_b in the text.
    EXPECT_EQ(RuntimeErrorOf([&] { m_world->BindFixture(definition, Make(1, 100.0f, 100.0f), false, 0.0f, 0.0f); }),
              "Too few vertices in polygon shape fixture for obj_b");

    // Errors suppressed, the binding goes on with the kit's fallback box
    // rather than a polygon without vertices.
    Error_SetSuppressed(true);
    CPhysicsFixture* empty = Polygon({}, 1.0f);
    CInstance* instance = Make(0, 100.0f, 100.0f);
    EXPECT_EQ(m_world->BindFixture(empty, instance, false, 0.0f, 0.0f), 0);
    // A suppressed error doesn't interrupt the binding but still leaves the raised flag set. It is
    // cleared so that the steps below start without it.
    EXPECT_TRUE(Error_IsRaised());
    Error_SetRaised(false);
    ExpectFallbackBox(PolygonOf(empty));
    DropBallAndStep();
}

// One definition may be bound to several instances, and its point list may change in between. The
// chain shape therefore has to be rebuilt from the list at every binding, not just at the first.
TEST_F(FixtureBindTest, ChainPointsBecomeALoopOrAnOpenChainEachTimeItIsBound)
{
    const std::vector<b2Vec2> points = {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}};
    CPhysicsFixture* open = Chain(points, false);
    CPhysicsFixture* closed = Chain(points, true);
    const auto chainOf = [](const CPhysicsFixture* d) { return static_cast<const b2ChainShape*>(d->definition.shape); };

    EXPECT_EQ(m_world->BindFixture(open, Make(0, 100.0f, 100.0f), false, 0.0f, 0.0f), 0);
    EXPECT_EQ(chainOf(open)->m_count, 4);
    EXPECT_EQ(chainOf(open)->m_vertices[3], b2Vec2(0.0f, 2.0f));
    EXPECT_EQ(m_world->BindFixture(closed, Make(0, 100.0f, 100.0f), false, 0.0f, 0.0f), 0);
    EXPECT_EQ(chainOf(closed)->m_count, 5); // the loop closes on its first point
    EXPECT_EQ(chainOf(closed)->m_vertices[4], b2Vec2(0.0f, 0.0f));

    // Edited and bound again: the previous vertex list is replaced.
    open->AddPoint(b2Vec2(-2.0f, 2.0f));
    // Box2D's chain shape asserts that it holds no vertices when it is filled, so the four from
    // the first binding must be cleared before the five are set.
    EXPECT_EQ(m_world->BindFixture(open, Make(0, 100.0f, 100.0f), false, 0.0f, 0.0f), 0);
    EXPECT_EQ(chainOf(open)->m_count, 5);
    EXPECT_EQ(chainOf(open)->m_vertices[4], b2Vec2(-2.0f, 2.0f));
    Step(m_world, 2);
}

// ---- Bad shapes never reach the library's checks --------------------------------------------

struct BadShapeCase
{
    const char* name;
    // A function rather than a finished definition: both tests below need their own, and some
    // shapes already fail while they are being set, which has to happen inside the test and under
    // its failure handler.
    CPhysicsFixture* (*make)();
};

// A density above 0 makes the library compute a mass from the shape's area, the step at which a
// polygon or circle without a proper area would fail. The edge and chain cases do without it, as
// they have no area.
CPhysicsFixture* WithDensity(CPhysicsFixture* definition)
{
    definition->definition.density = 1.0f;
    return definition;
}

// The cases cover both moments at which a shape can go wrong. Boxes and circles are complete once
// they are set, while polygons and chains are built from their points at the binding.
const BadShapeCase kBadShapes[] = {
    {"collinear polygon",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetPolygonShape();
         for (const b2Vec2& p : kCollinear)
             d->AddPoint(p);
         return WithDensity(d);
     }},
    {"polygon of points closer than the weld distance",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetPolygonShape();
         // The points are at most about 0.0014 m apart, so they weld into one and leave fewer than
         // the three corners a polygon needs.
         d->AddPoint(b2Vec2(0.0f, 0.0f));
         d->AddPoint(b2Vec2(0.001f, 0.0f));
         d->AddPoint(b2Vec2(0.001f, 0.001f));
         return WithDensity(d);
     }},
    {"polygon with a NaN point",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetPolygonShape();
         d->AddPoint(b2Vec2(0.0f, 0.0f));
         // Comparisons with a NaN are false, so the turn at this point counts neither as right nor
         // as wrong. AddPoint raises nothing for it and the point gets as far as the binding.
         d->AddPoint(b2Vec2(kNaN, 0.0f));
         d->AddPoint(b2Vec2(1.0f, 1.0f));
         return WithDensity(d);
     }},
    {"box of no size",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetBoxShape(0.0f, 0.0f);
         return WithDensity(d);
     }},
    {"box of a NaN height",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetBoxShape(1.0f, kNaN);
         return WithDensity(d);
     }},
    {"circle of a negative radius",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         // The setter keeps the sign, so it is the binding that has to cope with a negative
         // radius.
         d->SetCircleShape(-0.5f);
         return WithDensity(d);
     }},
    {"edge with a NaN end",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetEdgeShape(b2Vec2(0.0f, 0.0f), b2Vec2(kNaN, 1.0f));
         return d;
     }},
    {"one-point chain",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetChainShape(false);
         // A chain needs at least two points to have a segment.
         d->AddPoint(b2Vec2(0.0f, 0.0f));
         return d;
     }},
    {"chain of two equal points",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         // Closed, with three points, so that the number is enough for a loop and the case fails
         // for its segment of no length alone.
         d->SetChainShape(true);
         d->AddPoint(b2Vec2(0.0f, 0.0f));
         d->AddPoint(b2Vec2(0.0f, 0.0f));
         d->AddPoint(b2Vec2(1.0f, 0.0f));
         return d;
     }},
    {"empty chain",
     []
     {
         CPhysicsFixture* d = PhysicsFixture_Create();
         d->SetChainShape(false);
         return d;
     }},
};

// No failure handler is installed here, so a check that failed inside the library would end the
// test program instead of failing one expectation.
TEST_F(FixtureBindTest, BadShapesBindAndStepWithoutStopping)
{
    for (const BadShapeCase& c : kBadShapes)
    {
        SCOPED_TRACE(c.name);
        // Made outside RuntimeErrorOf on purpose: setting a bad shape and adding its points must
        // not raise an error either.
        CPhysicsFixture* definition = c.make();
        CInstance* instance = Make(0, 100.0f, 100.0f);
        EXPECT_EQ(RuntimeErrorOf([&] { m_world->BindFixture(definition, instance, false, 0.0f, 0.0f); }), kNoError);
        // The type is asked first because PolygonOf doesn't check its cast. The circle, edge and
        // chain cases skip the count.
        if (definition->definition.shape->GetType() == b2Shape::e_polygon)
        {
            // Whatever polygon was made has an area the library can weigh.
            EXPECT_GE(PolygonOf(definition).m_count, 3);
        }
    }
    // A shape may bind quietly and fail only when contacts are computed. The step therefore comes
    // last, with everything the cases left at (100, 100) in one world.
    DropBallAndStep();
}

TEST_F(FixtureBindTest, BadShapesRaiseTheFailedCheckInDebugMode)
{
    // With this handler a failed library check becomes a runtime error that RuntimeErrorOf can
    // catch. TearDown takes the handler off again.
    Physics_InitErrorHandler();
    // The failed check is raised where it happens: when the shape is set or
    // when it is bound.
    for (const BadShapeCase& c : kBadShapes)
    {
        CInstance* instance = Make(0, 100.0f, 100.0f);
        // The definition is made inside the lambda because the box cases raise their error in
        // SetBoxShape, before there is anything to bind.
        EXPECT_NE(RuntimeErrorOf([&] { m_world->BindFixture(c.make(), instance, false, 0.0f, 0.0f); }), kNoError)
            << c.name;
    }
    // A box refused while it is set leaves its definition without a shape.
    CPhysicsFixture* box = PhysicsFixture_Create();
    // The circle is there to be lost: a null shape afterwards shows that the setter had dropped
    // the old shape before the check of the new one failed.
    box->SetCircleShape(1.0f);
    EXPECT_NE(RuntimeErrorOf([&] { box->SetBoxShape(0.0f, 0.0f); }), kNoError);
    EXPECT_EQ(box->definition.shape, nullptr);
}

TEST_F(FixtureBindTest, BoxesOfUsableSizeAreSetExactly)
{
    // Boxes of at least the weld distance are set directly; others go
    // through the kit's hull of their corners, so a negative half extent
    // gives the box of its size.
    const struct
    {
        // Half extents as given, followed by those the finished box must have. The pair -1, -2
        // puts corners at plus and minus 1 and 2 and so comes out as 1, 2. A half width of 0.004
        // takes the way through the hull and must still come out as 0.004.
        float halfWidth;
        float halfHeight;
        float expectX;
        float expectY;
    } kCases[] = {{2.0f, 0.5f, 2.0f, 0.5f},
                  {0.005f, 0.005f, 0.005f, 0.005f},
                  {-1.0f, -2.0f, 1.0f, 2.0f},
                  {-1.0f, 0.5f, 1.0f, 0.5f},
                  {0.004f, 0.5f, 0.004f, 0.5f}};
    for (const auto& c : kCases)
    {
        CPhysicsFixture* definition = Box(c.halfWidth, c.halfHeight, 1.0f);
        const b2PolygonShape& box = PolygonOf(definition);
        ASSERT_EQ(box.m_count, 4);
        // The box is centred on the origin, so the largest x and y of its corners are its half
        // extents. Taking the maximum avoids relying on the corner order, which the hull may
        // change.
        float maxX = 0.0f;
        float maxY = 0.0f;
        for (int32_t i = 0; i < 4; ++i)
        {
            maxX = std::fmax(maxX, box.m_vertices[i].x);
            maxY = std::fmax(maxY, box.m_vertices[i].y);
        }
        EXPECT_FLOAT_EQ(maxX, c.expectX) << c.halfWidth;
        EXPECT_FLOAT_EQ(maxY, c.expectY) << c.halfHeight;
        EXPECT_EQ(m_world->BindFixture(definition, Make(0, 100.0f, 100.0f), false, 0.0f, 0.0f), 0);
    }
    Step(m_world, 2);
}

// ---- The shape built-ins ------------------------------------------------------------------

namespace
{

using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Runs a built-in as a script call would and gives back the error it raised. Both instances are
// null, so the handlers tested this way must find the world and its scale through the room. The
// result value is dropped.
std::string ErrorOfCall(Handler handler, std::vector<RValue> values)
{
    Args args(values);
    RValue result = RValue_MakeUndefined();
    return RuntimeErrorOf([&] { handler(result, nullptr, nullptr, args.Count(), args.Data()); });
}

} // namespace

TEST_F(FixtureBindTest, ShapeBuiltinsTakeRoomUnitsTimesTheScale)
{
    CPhysicsFixture* f = PhysicsFixture_Create();
    const double id = f->id;

    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureSetCircleShape, {R(id), R(50.0)}), kNoError);
    // The scale is 0.1 m for a room unit, so 50 becomes 5.
    EXPECT_FLOAT_EQ(f->definition.shape->m_radius, 5.0f);

    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureSetBoxShape, {R(id), R(20.0), R(10.0)}), kNoError);
    // The arguments are half sizes: 20 and 10 give corners at 2 and 1 m, in a box 4 m wide and 2 m
    // high. Corner 2 is the one with both coordinates positive.
    EXPECT_FLOAT_EQ(PolygonOf(f).m_vertices[2].x, 2.0f);
    EXPECT_FLOAT_EQ(PolygonOf(f).m_vertices[2].y, 1.0f);

    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureSetEdgeShape, {R(id), R(10.0), R(20.0), R(30.0), R(40.0)}), kNoError);
    // The shape is read again after each setter, as a setter replaces the shape object and an
    // earlier pointer would dangle.
    const auto* edge = static_cast<const b2EdgeShape*>(f->definition.shape);
    EXPECT_FLOAT_EQ(edge->m_vertex1.x, 1.0f);
    EXPECT_FLOAT_EQ(edge->m_vertex1.y, 2.0f);
    EXPECT_FLOAT_EQ(edge->m_vertex2.x, 3.0f);
    EXPECT_FLOAT_EQ(edge->m_vertex2.y, 4.0f);

    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureSetPolygonShape, {R(id)}), kNoError);
    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureAddPoint, {R(id), R(10.0), R(-20.0)}), kNoError);
    // The edge before had two ends in the list. A count of 1 shows that setting the polygon
    // emptied it before this point was added.
    ASSERT_EQ(f->pointCount, 1);
    EXPECT_FLOAT_EQ(f->points[0].x, 1.0f);
    EXPECT_FLOAT_EQ(f->points[0].y, -2.0f);
}

// An open chain whose last point is its first, made through the built-ins
// in room units: bound, both of its windings are open chains of its three
// points (a loop would close on a fourth), and the world steps on.
TEST_F(FixtureBindTest, AnOpenChainWhoseEndsMeetBindsAsAnOpenChain)
{
    CPhysicsFixture* definition = PhysicsFixture_Create();
    const double id = definition->id;
    ASSERT_EQ(ErrorOfCall(F_PhysicsFixtureSetChainShape, {R(id), R(0.0)}), kNoError);
    // The first and third points use the same numbers, so they are scaled to identical floats and
    // can be compared for exact equality below.
    for (const auto& [x, y] : {std::pair{-115.9, -115.9}, std::pair{0.0, -817.6}, std::pair{-115.9, -115.9}})
        ASSERT_EQ(ErrorOfCall(F_PhysicsFixtureAddPoint, {R(id), R(x), R(y)}), kNoError);
    CInstance* instance = Make(0, 100.0f, 100.0f);
    // The index is checked inside the lambda because RuntimeErrorOf passes on the error text and
    // not the call's result.
    EXPECT_EQ(RuntimeErrorOf([&] { EXPECT_EQ(m_world->BindFixture(definition, instance, false, 0.0f, 0.0f), 0); }),
              kNoError);
    ASSERT_NE(instance->physicsObject, nullptr);
    const PhysicsFixtureRecord* record = instance->physicsObject->Fixture(0);
    ASSERT_NE(record, nullptr);
    // A chain is bound as two parts, one for each winding, and both must keep the three points.
    ASSERT_EQ(record->partCount, 2);
    for (const b2Fixture* part : record->parts)
    {
        const auto* chain = static_cast<const b2ChainShape*>(part->GetShape());
        ASSERT_EQ(chain->m_count, 3);
        EXPECT_EQ(chain->m_vertices[0], chain->m_vertices[2]);
        // Box2D sets a loop's previous ghost vertex to m_vertices[m_count - 2], which with three
        // points is index 1. An open chain doesn't.
        EXPECT_NE(chain->m_prevVertex, chain->m_vertices[1]); // a loop's ghost would be its neighbour
    }
    DropBallAndStep();
}

TEST_F(FixtureBindTest, RefusedPointReportsTheBuiltinsError)
{
    const std::string refused =
        "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";
    CPhysicsFixture* circle = PhysicsFixture_Create();
    circle->SetCircleShape(1.0f);
    // A circle has no point list, so AddPoint returns false without raising anything. The built-in
    // turns that false into this text.
    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureAddPoint, {R(circle->id), R(1.0), R(1.0)}), refused);

    // Suppressed, a concave point still ends in the built-in's error.
    CPhysicsFixture* polygon = Polygon({kSquare[0], kSquare[3]}, 0.0f);
    Error_SetSuppressed(true);
    // In metres the new point is (1, 1). After (0, 0) and (0, 1) it turns anti-clockwise on the
    // screen and AddPoint objects. Under suppression nothing is thrown, so the raised flag is the
    // sign of the error, and the point stays in the list.
    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureAddPoint, {R(polygon->id), R(10.0), R(10.0)}), kNoError);
    EXPECT_TRUE(Error_IsRaised());
    EXPECT_EQ(polygon->pointCount, 3);
}

TEST_F(FixtureBindTest, ShapeBuiltinsNeedAWorld)
{
    // The built-ins reach the world through the room, so clearing this pointer is enough to leave
    // them without a scale.
    m_room->physicsWorld = nullptr;
    CPhysicsFixture* f = PhysicsFixture_Create();
    const double id = f->id;
    // A known shape with an empty list, so that a call which changed something before raising its
    // error would show below.
    f->SetPolygonShape();
    const struct
    {
        const char* name;
        Handler handler;
        std::vector<RValue> args;
    } kCases[] = {
        {"circle", F_PhysicsFixtureSetCircleShape, {R(id), R(1.0)}},
        {"box", F_PhysicsFixtureSetBoxShape, {R(id), R(1.0), R(1.0)}},
        {"edge", F_PhysicsFixtureSetEdgeShape, {R(id), R(0.0), R(0.0), R(1.0), R(1.0)}},
        {"add point", F_PhysicsFixtureAddPoint, {R(id), R(1.0), R(1.0)}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ErrorOfCall(c.handler, c.args), kPhysicsNoWorldText) << c.name;
    // Nothing changed.
    EXPECT_EQ(f->definition.shape->GetType(), b2Shape::e_polygon);
    EXPECT_EQ(f->pointCount, 0);
    // The shapes without lengths need none.
    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureSetChainShape, {R(id), R(0.0)}), kNoError);
    EXPECT_EQ(ErrorOfCall(F_PhysicsFixtureSetPolygonShape, {R(id)}), kNoError);
}

// ---- The instance record's services --------------------------------------------------------

TEST_F(FixtureBindTest, InstanceServicesFindTheWorldAndItsScale)
{
    EXPECT_EQ(PhysicsInstance_RoomWorld(m_room), m_world);
    // A null room is answered with no world rather than read.
    EXPECT_EQ(PhysicsInstance_RoomWorld(nullptr), nullptr);
    EXPECT_FLOAT_EQ(PhysicsInstance_PixelToMetre(m_world), kScale);
}

TEST_F(FixtureBindTest, InstanceFixtureIsBoundAndItsDefinitionDeleted)
{
    // Flat x, y pairs in metres: pointCount counts points, so 4 stands for eight floats.
    const float square[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    InstanceFixture polygon{};
    polygon.shape = kInstanceFixturePolygon;
    polygon.pointCount = 4;
    polygon.points = square;
    polygon.density = 2.0f;
    polygon.friction = 0.3f;
    // The filter's group is 16 bits wide: 70000 - 65536 = 4464, the value found in the record
    // below.
    polygon.collisionGroup = 70000;
    polygon.sensor = 1;
    polygon.awake = 1;

    // The ids show what the binding did in between. It takes before + 1 for its temporary
    // definition, which must be gone afterwards, and since ids aren't reused the next one made is
    // before + 2. An id of before + 1 there would mean that no definition was made.
    const int32_t before = PhysicsFixture_Create()->id;
    CInstance* instance = Make(0, 100.0f, 100.0f);
    PhysicsInstance_BindFixture(m_world, &polygon, instance, 0.0f, 0.0f);
    EXPECT_EQ(PhysicsFixture_Find(before + 1), nullptr);
    EXPECT_EQ(PhysicsFixture_Create()->id, before + 2);

    ASSERT_NE(instance->physicsObject, nullptr);
    const PhysicsFixtureRecord* record = instance->physicsObject->Fixture(0);
    ASSERT_NE(record, nullptr);
    const b2Fixture* part = record->parts[0];
    EXPECT_EQ(part->GetShape()->GetType(), b2Shape::e_polygon);
    EXPECT_FLOAT_EQ(part->GetDensity(), 2.0f);
    EXPECT_FLOAT_EQ(part->GetFriction(), 0.3f);
    EXPECT_TRUE(part->IsSensor());
    EXPECT_EQ(record->groupIndex, 4464);
    EXPECT_EQ(instance->physicsObject->body->GetType(), b2_dynamicBody);

    // A circle on another instance.
    InstanceFixture circle{};
    circle.shape = kInstanceFixtureCircle;
    circle.radius = 1.5f;
    circle.kinematic = 1;
    CInstance* other = Make(1, 50.0f, 50.0f);
    PhysicsInstance_BindFixture(m_world, &circle, other, 0.0f, 0.0f);
    ASSERT_NE(other->physicsObject, nullptr);
    EXPECT_FLOAT_EQ(other->physicsObject->Fixture(0)->parts[0]->GetShape()->m_radius, 1.5f);
    EXPECT_EQ(other->physicsObject->body->GetType(), b2_kinematicBody);

    // Deleting the physics object takes its body out of the world.
    const int32_t bodies = m_world->world->GetBodyCount();
    CPhysicsObject* object = other->physicsObject;
    // The service is given the object and not its instance, so the caller has to clear the
    // instance's pointer or it would be left dangling.
    other->physicsObject = nullptr;
    PhysicsInstance_DeletePhysicsObject(object);
    EXPECT_EQ(m_world->world->GetBodyCount(), bodies - 1);
}

TEST_F(FixtureBindTest, InstanceFixtureDefinitionGoesAlsoWhenItsOutlineIsRefused)
{
    // Anti-clockwise on the screen: the third point raises the error.
    const float reversed[] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    InstanceFixture polygon{};
    polygon.shape = kInstanceFixturePolygon;
    polygon.pointCount = 4;
    polygon.points = reversed;
    // The same id reckoning as in the test before, now for a binding that is cut short: the error
    // comes while the points are still being added, and the temporary definition must be deleted
    // on that way out too.
    const int32_t before = PhysicsFixture_Create()->id;
    CInstance* instance = Make(0, 100.0f, 100.0f);
    EXPECT_NE(RuntimeErrorOf([&] { PhysicsInstance_BindFixture(m_world, &polygon, instance, 0.0f, 0.0f); }), kNoError);
    EXPECT_EQ(PhysicsFixture_Find(before + 1), nullptr);
    EXPECT_EQ(instance->physicsObject, nullptr);
}

// ---- An object's physics settings through the instance code ---------------------------------

namespace
{

// Here the physics settings come from the object's data, and the instance code turns them into a
// body through its services. The outlines are therefore in pixels, unlike the metre values handed
// to PhysicsInstance_BindFixture above.
class ObjectPhysicsTest : public PhysicsBodyTest
{
  protected:
    void SetUp() override
    {
        PhysicsBodyTest::SetUp();
        GameDataObject box = Obj("obj_box");
        box.physicsEnabled = true;
        box.shape = kObjectPhysicsBox;
        box.density = 0.5f;
        box.restitution = 0.1f;
        box.linearDamping = 0.25f;
        box.group = 70000;
        box.points = {{0.0f, 0.0f}, {32.0f, 0.0f}, {32.0f, 16.0f}, {0.0f, 16.0f}};
        // A copy that differs in its name and in the order of its points, so a refusal can come
        // from the winding alone. It is loaded second and is object 1.
        GameDataObject reversed = box;
        reversed.name = "obj_reversed";
        reversed.points = {{0.0f, 0.0f}, {0.0f, 16.0f}, {32.0f, 16.0f}, {32.0f, 0.0f}};
        LoadObjects({box, reversed});
        m_world = NewWorld();
        Wire_InstancePhysicsServices();
    }

    void TearDown() override
    {
        // The services are set for the whole process, so they are taken off here and don't reach
        // the next test.
        Instance_SetPhysicsServices(nullptr);
        PhysicsBodyTest::TearDown();
    }

    CPhysicsWorld* m_world = nullptr;
};

} // namespace

TEST_F(ObjectPhysicsTest, InstanceGetsItsObjectsShapeInMetresAndNoDefinitionIsLeft)
{
    // As above, the temporary definition has the id before + 1 and must be gone when the call
    // returns.
    const int32_t before = PhysicsFixture_Create()->id;
    CInstance* instance = Make(0, 100.0f, 50.0f);
    instance->CreatePhysicsFixture(m_room);
    EXPECT_EQ(PhysicsFixture_Create()->id, before + 2);
    EXPECT_EQ(PhysicsFixture_Find(before + 1), nullptr);

    ASSERT_NE(instance->physicsObject, nullptr);
    const b2Body* body = instance->physicsObject->body;
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // Room position (100, 50) times 0.1.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.25f);
    const PhysicsFixtureRecord* record = instance->physicsObject->Fixture(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->groupIndex, 4464);
    const auto* polygon = static_cast<const b2PolygonShape*>(record->parts[0]->GetShape());
    ASSERT_EQ(polygon->GetType(), b2Shape::e_polygon);
    ASSERT_EQ(polygon->m_count, 4);
    // The outline of 32 by 16 pixels is 3.2 by 1.6 m with a corner at the origin, so its centre is
    // at (1.6, 0.8) and its mass is 0.5 * 5.12 = 2.56.
    EXPECT_NEAR(polygon->m_centroid.x, 1.6f, 1e-5f);
    EXPECT_NEAR(polygon->m_centroid.y, 0.8f, 1e-5f);
    EXPECT_NEAR(body->GetMass(), 0.5f * 3.2f * 1.6f, 1e-4f);

    // Deleting the instance's physics object takes the body out.
    instance->DeletePhysicsObject();
    // The instance's own method clears the pointer itself, where the service leaves that to its
    // caller.
    EXPECT_EQ(instance->physicsObject, nullptr);
    EXPECT_EQ(m_world->world->GetBodyCount(), 0);
}

TEST_F(ObjectPhysicsTest, MirroredInstanceKeepsTheWindingAndAReversedOutlineIsRefused)
{
    // Mirrored on x, the points are taken last to first: still clockwise.
    CInstance* mirrored = Make(0, 100.0f, 50.0f);
    // Set before the fixture is made, since the scale is applied to the points at that moment.
    // Negating x alone would turn the clockwise outline anti-clockwise and have it refused like
    // the one below.
    mirrored->imageXScale = -1.0f;
    EXPECT_EQ(RuntimeErrorOf([&] { mirrored->CreatePhysicsFixture(m_room); }), kNoError);
    EXPECT_NE(mirrored->physicsObject, nullptr);

    CInstance* reversed = Make(1, 100.0f, 50.0f);
    EXPECT_NE(RuntimeErrorOf([&] { reversed->CreatePhysicsFixture(m_room); }), kNoError);
    EXPECT_EQ(reversed->physicsObject, nullptr);
}
