// Debug drawing: kit colours and draw flags as the engine takes them, and a
// body's own drawing of its fixtures and joints in room units.
#include "Files/Physics/Physics.h"
#include "tests/Files/Physics/PhysicsDrawRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using physdraw::Kind;

// ---- Colours and flags -----------------------------------------------------------------------

TEST(PhysicsDebugColourTest, EachComponentIsTimes256KeptInEightBits)
{
    struct Case
    {
        float r, g, b;
        uint32_t colour;
    };
    // Fractions are cut, not rounded: 0.999 * 256 is 255.7 and gives 255. NaN and infinity give 0.
    // A finite value too large for an int stops at the int limit first, so 1e30 leaves the low
    // byte of the largest int, 255, and -1e30 that of the smallest, 0.
    const Case cases[] = {
        {0.5f, 0.9f, 0.5f, 128u | 230u << 8 | 128u << 16},
        {1.0f, 1.0f, 1.0f, 0u}, // 256 kept in 8 bits
        {0.0f, 0.0f, 0.0f, 0u},
        {0.25f, 0.0f, 0.999f, 64u | 255u << 16},
        {-0.5f, 0.0f, 0.0f, 128u}, // int(-128) kept in 8 bits
        {std::nanf(""), INFINITY, 0.5f, 128u << 16},
        {1e30f, -1e30f, 0.0f, 255u | 0u << 8}, // saturated, then kept in 8 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicsDebug_Colour(b2Color(c.r, c.g, c.b)), c.colour) << c.r << " " << c.g << " " << c.b;
}

TEST(PhysicsDebugFlagsTest, ScriptFlagsMapToTheKitsDrawFlagsAndOtherBitsAreIgnored)
{
    struct Case
    {
        uint32_t script;
        uint32_t kit;
    };
    // The two sets of bits are numbered differently, so script flags cannot be passed straight on:
    // the kit has its boxes at 4, its pairs at 8 and its centres of mass at 16. An unmapped script
    // 16 would otherwise switch on the centres of mass.
    const Case cases[] = {
        {0u, 0u},
        {1u, b2Draw::e_shapeBit},
        {2u, b2Draw::e_jointBit},
        {4u, b2Draw::e_centerOfMassBit},
        {8u, b2Draw::e_aabbBit},
        {64u, b2Draw::e_pairBit},
        {16u | 32u, 0u},
        {1u | 8u | 16u, b2Draw::e_shapeBit | b2Draw::e_aabbBit},
        {0xFFFFFFFFu,
         b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit | b2Draw::e_pairBit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicsDebug_KitFlags(c.script), c.kit) << c.script;
}

// ---- A body's own drawing ------------------------------------------------------------------------

constexpr float kRoomUnitsPerMetre = 10.0f;

// Tests CPhysicsObject::DrawDebug on bare kit bodies, with no room or instance behind them. Each
// body is wrapped in an object the fixture owns, and shapes are added through that object. The
// world is never stepped, so bodies stay exactly where they were placed and the expected
// coordinates can be worked out by hand.
class PhysicsObjectDrawTest : public ::testing::Test
{
  protected:
    void SetUp() override { m_world = PhysicsKit_CreateWorld(b2Vec2(0.0f, 0.0f)); }
    // The world goes first and takes its bodies with it. The wrappers are released after that,
    // when their body pointers no longer lead to live bodies.
    void TearDown() override
    {
        PhysicsKit_DestroyWorld(m_world);
        m_objects.clear();
    }

    // The returned pointer stays good while more bodies are added: the vector may move its
    // unique_ptrs, but not the objects they own. The null check is an EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    CPhysicsObject* MakeBody(b2BodyType type, b2Vec2 position, float angle = 0.0f)
    {
        b2BodyDef definition;
        definition.type = type;
        definition.position = position;
        definition.angle = angle;
        b2Body* body = PhysicsKit_CreateBody(m_world, definition, nullptr);
        EXPECT_NE(body, nullptr);
        m_objects.push_back(std::make_unique<CPhysicsObject>(nullptr, body, 0.0f, 0.0f, -1));
        return m_objects.back().get();
    }

    // The kit clones the shape when it creates the fixture, so callers may pass a local. The new
    // fixture is also handed to the object, not just left on the body.
    void AddShape(CPhysicsObject* object, const b2Shape& shape)
    {
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = 1.0f;
        object->AddFixture(PhysicsKit_CreateFixture(object->body, fixture, 1u, 0xFFFFFFFFu, 0));
    }

    // The direction counts: a line drawn from the other end fails. A wrong kind ends this helper
    // only, and the test that called it goes on.
    static void ExpectLine(const physdraw::Call& call, float x1, float y1, float x2, float y2)
    {
        ASSERT_EQ(call.kind, Kind::kLine);
        EXPECT_NEAR(call.v[0], x1, 1e-3f);
        EXPECT_NEAR(call.v[1], y1, 1e-3f);
        EXPECT_NEAR(call.v[2], x2, 1e-3f);
        EXPECT_NEAR(call.v[3], y2, 1e-3f);
    }

    b2World* m_world = nullptr;
    std::vector<std::unique_ptr<CPhysicsObject>> m_objects;
};

TEST_F(PhysicsObjectDrawTest, ACircleIsDrawnRoundTheBodyPositionWhateverItsCentre)
{
    CPhysicsObject* object = MakeBody(b2_dynamicBody, b2Vec2(3.0f, 4.0f));
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p = b2Vec2(2.0f, 0.0f); // bound with an offset
    AddShape(object, circle);
    physdraw::Recorder recorder;
    object->DrawDebug(kRoomUnitsPerMetre);
    // One outline and no colour call. Its box is (30, 40) plus and minus 5; had the offset
    // counted, x would run from 45 to 55.
    ASSERT_EQ(recorder.calls().size(), 1u);
    const physdraw::Call& call = recorder.calls()[0];
    EXPECT_EQ(call.kind, Kind::kEllipse);
    EXPECT_TRUE(call.outline);
    EXPECT_FLOAT_EQ(call.v[0], 25.0f);
    EXPECT_FLOAT_EQ(call.v[1], 35.0f);
    EXPECT_FLOAT_EQ(call.v[2], 35.0f);
    EXPECT_FLOAT_EQ(call.v[3], 45.0f);
}

TEST_F(PhysicsObjectDrawTest, APolygonIsAClosedOutlineTurnedAndPlacedWithTheBodyInTheCurrentColour)
{
    CPhysicsObject* object = MakeBody(b2_staticBody, b2Vec2(1.0f, 2.0f), b2_pi / 2.0f);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    AddShape(object, box);
    // Edges and chains draw nothing.
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    AddShape(object, edge);
    physdraw::Recorder recorder;
    object->DrawDebug(kRoomUnitsPerMetre);
    // Four calls are the box's edges alone, so the edge shape added nothing.
    ASSERT_EQ(recorder.calls().size(), 4u);
    EXPECT_TRUE(recorder.Of(Kind::kColour).empty());
    // Box corners (-1,-0.5) (1,-0.5) (1,0.5) (-1,0.5) turned a quarter:
    // (0.5,-1) (0.5,1) (-0.5,1) (-0.5,-1), then moved by (1, 2), times 10.
    const float xs[4] = {15.0f, 15.0f, 5.0f, 5.0f};
    const float ys[4] = {10.0f, 30.0f, 30.0f, 10.0f};
    // Edge i runs from corner i to the next. The remainder brings the fourth edge back to corner
    // 0, which closes the outline.
    for (int i = 0; i < 4; ++i)
        ExpectLine(recorder.calls()[i], xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4]);
}

TEST_F(PhysicsObjectDrawTest, JointsAreDrawnByKindFromThisBodysSide)
{
    CPhysicsObject* a = MakeBody(b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    CPhysicsObject* b = MakeBody(b2_dynamicBody, b2Vec2(4.0f, 0.0f));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    AddShape(a, box);
    AddShape(b, box);

    b2RevoluteJointDef revolute;
    // Initialize takes the anchor in world metres and stores it relative to each body. Neither
    // body moves afterwards, so (1, 1) m is drawn at (10, 10).
    revolute.Initialize(a->body, b->body, b2Vec2(1.0f, 1.0f));
    ASSERT_NE(PhysicsKit_CreateJoint(m_world, revolute), nullptr);
    b2PrismaticJointDef prismatic;
    prismatic.Initialize(a->body, b->body, b2Vec2(2.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    ASSERT_NE(PhysicsKit_CreateJoint(m_world, prismatic), nullptr);
    b2PulleyJointDef pulley;
    // The ground points lie 5 m from the bodies towards negative y, hence the -50 in the expected
    // lines.
    ASSERT_TRUE(PhysicsKit_InitPulley(&pulley, a->body, b->body, b2Vec2(0.0f, -5.0f), b2Vec2(4.0f, -5.0f),
                                      b2Vec2(0.0f, 0.0f), b2Vec2(4.0f, 0.0f), 1.0f));
    ASSERT_NE(PhysicsKit_CreateJoint(m_world, pulley), nullptr);
    b2WeldJointDef weld; // drawn by neither body
    weld.Initialize(a->body, b->body, b2Vec2(2.0f, 0.0f));
    ASSERT_NE(PhysicsKit_CreateJoint(m_world, weld), nullptr);

    // Each body lists its joints newest first; the shapes come before them.
    {
        physdraw::Recorder recorder;
        a->DrawDebug(kRoomUnitsPerMetre);
        const std::vector<physdraw::Call> lines = recorder.Of(Kind::kLine);
        // Four box edges, two pulley lines, one prismatic line and two strokes of the revolute
        // cross. The weld is the newest joint and so comes first, but it adds no line and shifts
        // no index.
        ASSERT_EQ(lines.size(), 4u + 2u + 1u + 2u);
        // Pulley from body A's side: its anchor to its ground, then the grounds.
        ExpectLine(lines[4], 0.0f, 0.0f, 0.0f, -50.0f);
        ExpectLine(lines[5], 0.0f, -50.0f, 40.0f, -50.0f);
        // Prismatic: anchor A to the body's position.
        ExpectLine(lines[6], 20.0f, 0.0f, 0.0f, 0.0f);
        // Revolute: a cross of half size 2 room units on anchor A.
        ExpectLine(lines[7], 8.0f, 8.0f, 12.0f, 12.0f);
        ExpectLine(lines[8], 8.0f, 12.0f, 12.0f, 8.0f);
    }
    {
        // The first recorder must be gone before this one is made, as its destructor would clear
        // the list and take the primitives out. The braces see to that.
        physdraw::Recorder recorder;
        b->DrawDebug(kRoomUnitsPerMetre);
        const std::vector<physdraw::Call> lines = recorder.Of(Kind::kLine);
        ASSERT_EQ(lines.size(), 4u + 2u + 1u + 2u);
        ExpectLine(lines[4], 40.0f, 0.0f, 40.0f, -50.0f);
        // The line between the grounds is the same from both sides, always from ground A to ground
        // B; only the line before it depends on the body.
        ExpectLine(lines[5], 0.0f, -50.0f, 40.0f, -50.0f);
        // Body B also starts from anchor A, at (20, 0), but ends at its own position, (40, 0).
        ExpectLine(lines[6], 20.0f, 0.0f, 40.0f, 0.0f);
    }
}

} // namespace
