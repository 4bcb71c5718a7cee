// The world's debug renderer in room units, and the two drawing built-ins:
// what each draws, the renderer's flags around a world drawing, and the
// missing world.
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_PhysicsInternal.h"
#include "tests/Files/Function/BuiltinArgs.h"
#include "tests/Files/Physics/PhysicsDrawRecorder.h"
#include "tests/Files/Physics/PhysicsForceFixture.h"

#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using physdraw::Call;
using physdraw::Kind;

// Each test calls a built-in through its script signature and then reads back the primitive calls
// left in the recorder. The fixture supplies the world and its bodies. The expected numbers rest
// on a scale of 10 room units to the metre, so 0.5 m is 5 units. A Recorder has to be alive before
// anything is drawn, or the calls go to whatever primitives are installed at the time.
class PhysicsDebugDrawBuiltinsTest : public physforce::PhysicsWorldFixture
{
  protected:
    // Packs the flags as a script real. Self and other are null, so the world drawing has to work
    // without a calling instance.
    void WorldDrawDebug(double flags)
    {
        Args args{R(flags)};
        RValue result = RValue_MakeUndefined();
        F_PhysicsWorldDrawDebug(result, nullptr, nullptr, args.Count(), args.Data());
    }

    // Takes no arguments at all: the instance to draw comes in only as self.
    static void DrawDebug(CInstance* self)
    {
        RValue result = RValue_MakeUndefined();
        F_PhysicsDrawDebug(result, self, nullptr, 0, nullptr);
    }

    // A body at (3, 4) m with a circle of radius 0.5 m bound 2 m right of
    // its origin.
    CInstance* MakeOffsetCircle()
    {
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        // The offset tells the two drawings apart. The world drawing puts the circle at 3 + 2 = 5
        // m, while the instance drawing leaves it at the body's 3 m.
        circle.m_p = b2Vec2(2.0f, 0.0f);
        return MakeBody(b2_dynamicBody, b2Vec2(3.0f, 4.0f), circle);
    }

    // Compares the first four values only and does not look at the kind, so it serves lines (two
    // end points) and ellipses (two box corners) alike. A caller to whom the kind matters checks
    // it first.
    static void ExpectBox(const Call& call, float x1, float y1, float x2, float y2)
    {
        EXPECT_NEAR(call.v[0], x1, 1e-3f);
        EXPECT_NEAR(call.v[1], y1, 1e-3f);
        EXPECT_NEAR(call.v[2], x2, 1e-3f);
        EXPECT_NEAR(call.v[3], y2, 1e-3f);
    }
};

// ---- The renderer ----------------------------------------------------------------------------

TEST_F(PhysicsDebugDrawBuiltinsTest, TheRendererDrawsInRoomUnitsInTheKitsColour)
{
    CPhysicsDebugRender* render = m_world->debugRender;
    ASSERT_NE(render, nullptr);
    const b2Color green(0.5f, 0.9f, 0.5f);
    // Red sits in the low byte, then green, then blue. 0.5 * 256 is 128, and 0.9 * 256 is 230.4,
    // cut to 230.
    const uint32_t engineGreen = 128u | 230u << 8 | 128u << 16;
    const b2Vec2 square[4] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)};
    physdraw::Recorder recorder;

    // Only three of the square's corners are passed, so this is a triangle: one colour call and
    // three edges, the last running back to the first corner.
    render->DrawPolygon(square, 3, green);
    ASSERT_EQ(recorder.calls().size(), 4u);
    EXPECT_EQ(recorder.calls()[0].kind, Kind::kColour);
    EXPECT_EQ(recorder.calls()[0].colour, engineGreen);
    ExpectBox(recorder.calls()[1], 0, 0, 10, 0);
    ExpectBox(recorder.calls()[2], 10, 0, 10, 10);
    ExpectBox(recorder.calls()[3], 10, 10, 0, 0); // closed

    // Empties the shared list but leaves the recording primitives installed, so the same recorder
    // starts again from index 0.
    physdraw::Calls().clear();
    render->DrawSolidPolygon(square, 4, green);
    const std::vector<Call> triangles = recorder.Of(Kind::kTriangle);
    ASSERT_EQ(triangles.size(), 2u);
    for (const Call& t : triangles)
        EXPECT_FALSE(t.outline);
    // The polygon is split into a fan from vertex 0: (0, 1, 2), then (0, 2, 3). Four vertices give
    // two triangles.
    const float fan[2][6] = {{0, 0, 10, 0, 10, 10}, {0, 0, 10, 10, 0, 10}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(triangles[size_t(i)].v[j], fan[i][j], 1e-4f) << i << " " << j;

    // Fewer than three vertices: the colour only.
    physdraw::Calls().clear();
    render->DrawSolidPolygon(square, 2, green);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].kind, Kind::kColour);

    physdraw::Calls().clear();
    render->DrawCircle(b2Vec2(1, 2), 0.5f, b2Color(1, 1, 1));
    render->DrawSolidCircle(b2Vec2(1, 2), 0.5f, b2Vec2(1, 0), b2Color(1, 1, 1));
    render->DrawSegment(b2Vec2(1, 2), b2Vec2(3, 4), b2Color(0, 0, 1));
    // Three drawings of two calls each: even indices hold the colour, odd ones the shape that
    // follows it.
    ASSERT_EQ(recorder.calls().size(), 6u);
    EXPECT_EQ(recorder.calls()[0].colour, 0u); // (1, 1, 1) is black
    ASSERT_EQ(recorder.calls()[1].kind, Kind::kEllipse);
    EXPECT_TRUE(recorder.calls()[1].outline);
    // Centre (1, 2) m is (10, 20) in room units, and the radius is 5 either way.
    ExpectBox(recorder.calls()[1], 5, 15, 15, 25);
    ASSERT_EQ(recorder.calls()[3].kind, Kind::kEllipse);
    EXPECT_FALSE(recorder.calls()[3].outline); // the axis is not drawn
    ExpectBox(recorder.calls()[3], 5, 15, 15, 25);
    EXPECT_EQ(recorder.calls()[4].colour, 0u); // blue 1.0 is 256, kept in 8 bits
    ExpectBox(recorder.calls()[5], 10, 20, 30, 40);
}

// An axis ends at the origin plus 0.4 m along its direction: from (1, 1) m along (0, 1) that is
// (1, 1.4) m, or (10, 14) in room units.
TEST_F(PhysicsDebugDrawBuiltinsTest, ATransformIsARedAndABlueAxisOfPointFourMetres)
{
    physdraw::Recorder recorder;
    m_world->debugRender->DrawTransform(b2Transform(b2Vec2(1, 1), b2Rot(b2_pi / 2.0f)));
    ASSERT_EQ(recorder.calls().size(), 4u);
    // A full 255 in the red byte. A kit colour of 1.0 would become 256 and wrap to 0, so the axis
    // colours cannot come from that conversion.
    EXPECT_EQ(recorder.calls()[0].colour, 0x0000FFu);
    ExpectBox(recorder.calls()[1], 10, 10, 10, 14); // (cos, sin) = (0, 1)
    EXPECT_EQ(recorder.calls()[2].colour, 0xFF0000u);
    ExpectBox(recorder.calls()[3], 10, 10, 6, 10); // (-sin, cos) = (-1, 0)
}

// Takes the place of the line primitive, so its parameters must match that member's signature even
// though none is used.
void RaiseFromPrimitive(float, float, float, float)
{
    RaiseRuntimeError("%s", "drawing failed");
}

// b2World::DebugDraw calls these methods from inside the library, so an error that left one of
// them would unwind through the library's own loops. All three drawings here go through the line
// primitive.
TEST_F(PhysicsDebugDrawBuiltinsTest, TheRendererNeverThrows)
{
    physdraw::Recorder recorder;
    PhysicsDebugPrimitives failing = PhysicsDebug_Primitives();
    // Only the line is replaced in the copied set. The recorder's destructor later takes the whole
    // set out again, this failing entry included.
    failing.line = RaiseFromPrimitive;
    PhysicsDebug_SetPrimitives(&failing);
    const b2Vec2 segment[2] = {b2Vec2(0, 0), b2Vec2(1, 0)};
    EXPECT_NO_THROW(m_world->debugRender->DrawSegment(segment[0], segment[1], b2Color(1, 0, 0)));
    EXPECT_NO_THROW(m_world->debugRender->DrawPolygon(segment, 2, b2Color(1, 0, 0)));
    EXPECT_NO_THROW(m_world->debugRender->DrawTransform(b2Transform(b2Vec2(0, 0), b2Rot(0.0f))));
}

// ---- physics_world_draw_debug -------------------------------------------------------------------

TEST_F(PhysicsDebugDrawBuiltinsTest, WorldDrawingWithoutKnownFlagsDrawsNothingAndLeavesTheFlagsZero)
{
    MakeOffsetCircle();
    MakeBox(b2_staticBody, b2Vec2(0.0f, 0.0f), 1.0f, 1.0f);
    physdraw::Recorder recorder;
    // 16 and 32 are bits without a meaning here, alone and together as 48. The list must stay
    // empty throughout, so not even a colour may be set.
    for (double flags : {0.0, 16.0, 32.0, 48.0})
    {
        WorldDrawDebug(flags);
        EXPECT_TRUE(recorder.calls().empty()) << flags;
        EXPECT_EQ(m_world->debugRender->GetFlags(), 0u) << flags;
    }
}

TEST_F(PhysicsDebugDrawBuiltinsTest, WorldDrawingDrawsShapesAtTheirTruePlaceAndClearsTheFlagsAfter)
{
    MakeOffsetCircle();
    physdraw::Recorder recorder;
    WorldDrawDebug(1);
    EXPECT_EQ(m_world->debugRender->GetFlags(), 0u);
    const std::vector<Call> ellipses = recorder.Of(Kind::kEllipse);
    ASSERT_EQ(ellipses.size(), 1u);
    // Centre (5, 4) m, radius 0.5 m.
    ExpectBox(ellipses[0], 45, 35, 55, 45);

    physdraw::Calls().clear();
    // The circle is the body's only shape, so the centre of mass is the circle's own centre, (5,
    // 4) m, and not the body's origin. The first line is the red axis, 4 units along x because the
    // body is not turned.
    WorldDrawDebug(4); // centres of mass, as transforms
    EXPECT_TRUE(recorder.Of(Kind::kEllipse).empty());
    const std::vector<Call> lines = recorder.Of(Kind::kLine);
    ASSERT_EQ(lines.size(), 2u);
    ExpectBox(lines[0], 50, 40, 54, 40);
    EXPECT_EQ(m_world->debugRender->GetFlags(), 0u);
}

TEST_F(PhysicsDebugDrawBuiltinsTest, TheDrawingBuiltinsNeedAWorld)
{
    // The instance is made while there is still a world to hold its body.
    CInstance* ball = MakeOffsetCircle();
    LeaveWorldlessRoom();
    physdraw::Recorder recorder;
    EXPECT_EQ(RuntimeErrorOf([&] { WorldDrawDebug(1); }), kPhysicsNoWorldText);
    EXPECT_EQ(RuntimeErrorOf([&] { DrawDebug(ball); }), kPhysicsNoWorldText);
    EXPECT_TRUE(recorder.calls().empty());
}

// ---- physics_draw_debug ---------------------------------------------------------------------------

TEST_F(PhysicsDebugDrawBuiltinsTest, InstanceDrawingPutsACircleOnTheBodyAndSkipsTheBodiless)
{
    CInstance* ball = MakeOffsetCircle();
    CInstance* bare = MakeInstance();
    physdraw::Recorder recorder;
    // An instance without a body is passed over quietly, whereas a missing world raises an error.
    EXPECT_EQ(RuntimeErrorOf([&] { DrawDebug(bare); }), "<no error>");
    EXPECT_TRUE(recorder.calls().empty());
    DrawDebug(ball);
    // A single call means no colour was set: the instance drawing uses the current one, unlike the
    // world drawing.
    ASSERT_EQ(recorder.calls().size(), 1u);
    ASSERT_EQ(recorder.calls()[0].kind, Kind::kEllipse);
    EXPECT_TRUE(recorder.calls()[0].outline);
    // Body position (30, 40) plus and minus 5. The 2 m offset of the circle is left out.
    ExpectBox(recorder.calls()[0], 25, 35, 35, 45);
}

TEST_F(PhysicsDebugDrawBuiltinsTest, InstanceDrawingDrawsADistanceJointButNotARope)
{
    CInstance* a = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    CInstance* b = MakeBox(b2_dynamicBody, b2Vec2(3.0f, 0.0f), 0.5f, 0.5f);
    CInstance* c = MakeBox(b2_dynamicBody, b2Vec2(0.0f, 4.0f), 0.5f, 0.5f);
    b2DistanceJointDef distance;
    distance.Initialize(Body(a), Body(b), b2Vec2(0.0f, 0.0f), b2Vec2(3.0f, 0.0f));
    ASSERT_NE(m_world->AddJoint(distance, kPhysicsJointDistance), nullptr);
    // The rope is already a finished joint when it is handed to AddJoint, while the distance joint
    // goes in as a definition.
    b2Joint* rope =
        PhysicsKit_CreateRope(m_world->world, Body(a), Body(c), b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), 5.0f, false);
    ASSERT_NE(rope, nullptr);
    ASSERT_NE(m_world->AddJoint(rope, kPhysicsJointRope), nullptr);

    physdraw::Recorder recorder;
    DrawDebug(a);
    // The box's four edges, then the distance joint; the rope draws nothing.
    const std::vector<Call> lines = recorder.Of(Kind::kLine);
    ASSERT_EQ(lines.size(), 5u);
    ExpectBox(lines[4], 0, 0, 30, 0);
    physdraw::Calls().clear();
    // The rope is this body's only joint, so just the four box edges remain. Together with the
    // count for the first box, this shows that the rope is drawn from neither end.
    DrawDebug(c);
    EXPECT_EQ(recorder.Of(Kind::kLine).size(), 4u);
}

} // namespace
