// The particle step in a kit world (gravity 10 m/s^2 downwards, +y): water
// in a container, walls, marked particles, rigid groups, bodies falling into
// water, gravity scale and damping; and the step's geometry (neighbour
// search, distances to fixtures) against direct computations.
#include "tests/Files/Physics/PhysicsParticleStepWorld.h"
#include "tests/support/FailingAllocations.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <utility>

namespace particlestep
{

// ---- Water in a container ---------------------------------------------------------------------

// A block of water dropped at one side of a box spreads over its whole
// floor and stays in it. The top particle of each quarter of the floor is
// within two diameters of every other quarter's: a pile that kept its
// block shape (or slumped only part way) leaves its far quarters empty or
// more than three metres lower, and a level liquid of this size has at
// most about a layer of roughness in its surface.
TEST_F(ParticleStepWorld, WaterPouredIntoAContainerStaysInsideAndSettlesLevel)
{
    const float halfWidth = 3.0f;
    const float floorTop = 10.0f;
    particles->SetRadius(0.25f);
    Container(halfWidth, floorTop);
    AddBlock(b2Vec2(-2.8f, 4.0f), 8, 12, 0.375f);
    const int32_t count = particles->Count();

    StepBoth(600);

    ASSERT_EQ(particles->Count(), count);
    std::vector<float> tops(4, b2_maxFloat);
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 p = particles->Position(i);
        ASSERT_GT(p.x, -halfWidth) << i;
        ASSERT_LT(p.x, halfWidth) << i;
        ASSERT_LT(p.y, floorTop) << i;
        const int quarter = std::clamp(static_cast<int>((p.x + halfWidth) / (halfWidth / 2.0f)), 0, 3);
        tops[quarter] = std::min(tops[quarter], p.y);
    }
    const auto [highest, lowest] = std::minmax_element(tops.begin(), tops.end());
    EXPECT_LT(*lowest, floorTop) << "a quarter of the floor has no water";
    EXPECT_LE(*lowest - *highest, 2.0f * 2.0f * particles->Radius())
        << tops[0] << " " << tops[1] << " " << tops[2] << " " << tops[3];
    EXPECT_TRUE(g_kitFailures.empty());
}

// ---- Walls, marked particles, settings --------------------------------------------------------

TEST_F(ParticleStepWorld, WallParticlesNeverMoveWhileWaterPressesOnThem)
{
    particles->SetRadius(0.5f);
    const int32_t wall = Add(b2Vec2(0.0f, 0.0f), kParticleWall, b2Vec2(3.0f, -2.0f));
    const int32_t water = Add(b2Vec2(0.2f, -0.1f));
    AddBlock(b2Vec2(-0.5f, -2.0f), 3, 3, 0.3f); // a crowd above it

    StepBoth(120);

    EXPECT_EQ(particles->Position(wall).x, 0.0f);
    EXPECT_EQ(particles->Position(wall).y, 0.0f);
    EXPECT_EQ(particles->Velocity(wall).x, 0.0f);
    EXPECT_EQ(particles->Velocity(wall).y, 0.0f);
    // The water around it did move.
    EXPECT_GT(b2Distance(particles->Position(water), b2Vec2(0.2f, -0.1f)), 1.0f);
}

TEST_F(ParticleStepWorld, MarkedParticlesAreGoneAfterOneStepAndTheOthersKeepTheirOrder)
{
    for (int32_t i = 0; i < 6; ++i)
        Add(b2Vec2(10.0f * static_cast<float>(i), 0.0f), i == 4 ? kParticleZombie : kParticleWater, b2Vec2(0.0f, 0.0f),
            100 + i);
    particles->DestroyParticle(1);
    particles->DestroyParticle(2);
    particles->DestroyParticle(2);

    StepBoth(1);

    ASSERT_EQ(particles->Count(), 3);
    EXPECT_EQ(particles->UserData(0), 100);
    EXPECT_EQ(particles->UserData(1), 103);
    EXPECT_EQ(particles->UserData(2), 105);
    // The survivors stepped: they fell.
    EXPECT_GT(particles->Position(1).y, 0.0f);
}

TEST_F(ParticleStepWorld, GravityScaleZeroKeepsStillParticlesStill)
{
    particles->SetGravityScale(0.0f);
    particles->SetRadius(0.25f);
    const std::vector<b2Vec2> start = {{0.0f, 0.0f}, {0.6f, 0.0f}, {0.0f, -0.6f}, {-3.0f, 2.0f}};
    for (b2Vec2 p : start)
        Add(p);

    StepBoth(120);

    for (size_t i = 0; i < start.size(); ++i)
    {
        EXPECT_EQ(particles->Position(static_cast<int32_t>(i)).x, start[i].x) << i;
        EXPECT_EQ(particles->Position(static_cast<int32_t>(i)).y, start[i].y) << i;
    }
}

TEST_F(ParticleStepWorld, GravityScaleScalesTheFall)
{
    const float scales[] = {0.5f, 1.0f, 2.0f};
    for (float scale : scales)
    {
        particles->SetDamping(0.0f);
        particles->SetGravityScale(scale);
        const int32_t index = Add(b2Vec2(0.0f, 0.0f));
        StepBoth(30);
        EXPECT_NEAR(particles->Velocity(index).y, 10.0f * scale * 30.0f * kStep, 1e-4f) << scale;
        particles->DestroyParticle(index);
        StepBoth(1);
        ASSERT_EQ(particles->Count(), 0);
    }
}

// Damping acts only at contacts: a lone particle keeps its speed whatever
// the damping.
TEST_F(ParticleStepWorld, DampingLeavesAParticleInFreeFlightAlone)
{
    particles->SetGravityScale(0.0f);
    const float dampings[] = {0.0f, 1.0f, 5.0f};
    for (float damping : dampings)
    {
        particles->SetDamping(damping);
        const int32_t index = Add(b2Vec2(0.0f, 0.0f), kParticleWater, b2Vec2(3.0f, -4.0f));
        StepBoth(60);
        EXPECT_EQ(particles->Velocity(index).x, 3.0f) << damping;
        EXPECT_EQ(particles->Velocity(index).y, -4.0f) << damping;
        EXPECT_NEAR(particles->Position(index).x, 3.0f, 1e-4f) << damping;
        EXPECT_NEAR(particles->Position(index).y, -4.0f, 1e-4f) << damping;
        particles->DestroyParticle(index);
        StepBoth(1);
    }
}

// A water group made in the air at the default damping (1)
// falls freely: its particles fill a grid on which none presses on or
// closes on another, so after n steps of h each one has fallen
// g h^2 n (n + 1) / 2 at the speed g h n, as a lone body would.
TEST_F(ParticleStepWorld, AGroupInTheAirFallsFreelyAtTheDefaultDamping)
{
    constexpr int kSteps = 30;
    ASSERT_EQ(particles->Damping(), 1.0f);
    particles->SetRadius(0.25f);
    b2PolygonShape shape;
    shape.SetAsBox(1.0f, 1.0f);
    PhysicsParticleGroupDef definition{};
    definition.shape = &shape;
    PhysicsParticleGroup* group = particles->CreateGroup(definition);
    ASSERT_NE(group, nullptr);
    ASSERT_GT(particles->GroupCount(group), 16);
    const std::vector<b2Vec2> start(particles->PositionArray(), particles->PositionArray() + particles->Count());

    StepBoth(kSteps);

    const float n = static_cast<float>(kSteps);
    const float fallen = 10.0f * kStep * kStep * n * (n + 1.0f) / 2.0f; // 1.2917 m
    for (int32_t i = 0; i < particles->Count(); ++i)
    {
        EXPECT_NEAR(particles->Velocity(i).x, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(particles->Velocity(i).y, 10.0f * kStep * n, 1e-4f) << i;
        EXPECT_NEAR(particles->Position(i).x, start[i].x, 1e-5f) << i;
        EXPECT_NEAR(particles->Position(i).y - start[i].y, fallen, 1e-4f) << i;
    }
}

// ---- Contact damping ---------------------------------------------------------------------------

// Two particles of radius 0.5 m half a diameter apart (contact weight
// w = 0.5, normal +x from a to b), one step without gravity, so that no
// pressure acts (each one's weight is below the rest weight) and nothing
// else changes their velocities. With closing speed v = (vb - va) . n < 0,
// each moving particle takes d w v n (a) and -d w v n (b): the closing
// speed shrinks by 2 d w |v| and the speeds across the normal stay.
TEST_F(ParticleStepWorld, ContactDampingTakesClosingSpeedAlongTheNormalOnly)
{
    struct Case
    {
        const char* name;
        float damping;
        uint32_t flagsB;
        b2Vec2 va, vb;
        b2Vec2 expectedA, expectedB;
    };
    // v = -2 in the closing cases, so d w v = -d.
    const Case cases[] = {
        {"damping 1 takes the whole closing speed",
         1.0f,
         kParticleWater,
         {1.0f, 0.5f},
         {-1.0f, -0.25f},
         {0.0f, 0.5f},
         {0.0f, -0.25f}},
        {"damping 0.5 takes half", 0.5f, kParticleWater, {1.0f, 0.5f}, {-1.0f, -0.25f}, {0.5f, 0.5f}, {-0.5f, -0.25f}},
        {"damping 0 takes nothing", 0.0f, kParticleWater, {1.0f, 0.5f}, {-1.0f, -0.25f}, {1.0f, 0.5f}, {-1.0f, -0.25f}},
        {"a parting pair keeps its speeds",
         1.0f,
         kParticleWater,
         {-1.0f, 0.5f},
         {1.0f, -0.25f},
         {-1.0f, 0.5f},
         {1.0f, -0.25f}},
        {"beside a wall particle only the mover loses, d w |v|",
         1.0f,
         kParticleWall,
         {2.0f, 1.0f},
         {0.0f, 0.0f},
         {1.0f, 1.0f},
         {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        particles = std::make_unique<CPhysicsParticleSystem>(world);
        particles->SetGravityScale(0.0f);
        particles->SetRadius(0.5f);
        particles->SetDamping(c.damping);
        const int32_t a = Add(b2Vec2(0.0f, 0.0f), kParticleWater, c.va);
        const int32_t b = Add(b2Vec2(0.5f, 0.0f), c.flagsB, c.vb);

        particles->Step(kStep);

        EXPECT_NEAR(particles->Velocity(a).x, c.expectedA.x, 1e-6f) << c.name;
        EXPECT_NEAR(particles->Velocity(a).y, c.expectedA.y, 1e-6f) << c.name;
        EXPECT_NEAR(particles->Velocity(b).x, c.expectedB.x, 1e-6f) << c.name;
        EXPECT_NEAR(particles->Velocity(b).y, c.expectedB.y, 1e-6f) << c.name;
    }
}

// A particle of radius 0.5 m (mass 1 x (0.75 x 1 m)^2 = 0.5625 kg) at
// (0, 0.75) closing on a circle fixture of radius 0.5 m on a body at
// (0, 2): distance 0.75 m from the surface, weight w = 0.25, normal n =
// (0, 1) into the body. One particle step (no kit step, so bodies change
// only by the particle's impulse) without gravity, damping d = 1. With
// closing speed v = (v body - v particle) . n, the loss c = d w v is shared
// by the effective mass m = 1 / (1 / ma + 1 / mb + (r x n)^2 / I): the
// particle takes (m / ma) c along n, the body the impulse -c m n at the
// particle. Dynamic bodies here weigh mb = 3 ma = 1.6875 kg.
TEST_F(ParticleStepWorld, ContactDampingWithAFixtureSharesTheLossByMass)
{
    struct Case
    {
        const char* name;
        b2BodyType type;
        uint32_t particleFlags;
        b2Vec2 centreOfMass; // body frame
        float inertiaAboutOrigin;
        b2Vec2 particleVelocity;
        b2Vec2 bodyVelocity;
        b2Vec2 expectedParticle;
        b2Vec2 expectedBody;
        float expectedSpin;
    };
    const Case cases[] = {
        // v = -2, c = -0.5; nothing to push: the particle loses all of it.
        {"static body",
         b2_staticBody,
         kParticleWater,
         {0.0f, 0.0f},
         0.0f,
         {0.5f, 2.0f},
         {0.0f, 0.0f},
         {0.5f, 1.5f},
         {0.0f, 0.0f},
         0.0f},
        // Head-on (r x n = 0): m = 0.75 ma; the particle takes 0.75 c, the
        // body 0.5 x 0.421875 / 1.6875 = 0.125.
        {"dynamic body head-on",
         b2_dynamicBody,
         kParticleWater,
         {0.0f, 0.0f},
         1.0f,
         {0.5f, 2.0f},
         {0.0f, 0.0f},
         {0.5f, 1.625f},
         {0.0f, 0.125f},
         0.0f},
        // Centre of mass at (0.4, 0) in the body: r = (-0.4, -1.25),
        // r x n = -0.4; inertia about the centre 0.54 - 1.6875 x 0.16 =
        // 0.27, so (r x n)^2 / I = 1 / mb and m = 0.6 ma = 0.3375. The
        // particle takes 0.6 c; the impulse (0, 0.16875) gives the body
        // 0.1 m/s and (-0.4 x 0.16875) / 0.27 = -0.25 rad/s.
        {"dynamic body off its centre",
         b2_dynamicBody,
         kParticleWater,
         {0.4f, 0.0f},
         0.54f,
         {0.5f, 2.0f},
         {0.0f, 0.0f},
         {0.5f, 1.7f},
         {0.0f, 0.1f},
         -0.25f},
        // A wall particle never moves: m = mb, and the body closing at 2 m/s
        // loses c = -0.5 of it.
        {"dynamic body onto a wall particle",
         b2_dynamicBody,
         kParticleWall,
         {0.0f, 0.0f},
         1.0f,
         {0.0f, 0.0f},
         {0.0f, -2.0f},
         {0.0f, 0.0f},
         {0.0f, -1.5f},
         0.0f},
        // Parting: nothing changes.
        {"parting",
         b2_dynamicBody,
         kParticleWater,
         {0.0f, 0.0f},
         1.0f,
         {0.5f, -2.0f},
         {0.0f, 0.0f},
         {0.5f, -2.0f},
         {0.0f, 0.0f},
         0.0f},
    };
    for (const Case& c : cases)
    {
        particles = std::make_unique<CPhysicsParticleSystem>(world);
        particles->SetGravityScale(0.0f);
        particles->SetRadius(0.5f);
        b2Body* body = Body(c.type, b2Vec2(0.0f, 2.0f));
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        Fixture(body, circle);
        if (c.type == b2_dynamicBody)
        {
            b2MassData mass;
            mass.mass = 1.6875f;
            mass.center = c.centreOfMass;
            mass.I = c.inertiaAboutOrigin;
            PhysicsKit_SetMassData(body, mass);
            PhysicsKit_SetLinearVelocity(body, c.bodyVelocity);
        }
        const int32_t index = Add(b2Vec2(0.0f, 0.75f), c.particleFlags, c.particleVelocity);

        particles->Step(kStep);

        EXPECT_NEAR(particles->Velocity(index).x, c.expectedParticle.x, 1e-5f) << c.name;
        EXPECT_NEAR(particles->Velocity(index).y, c.expectedParticle.y, 1e-5f) << c.name;
        EXPECT_NEAR(body->GetLinearVelocity().x, c.expectedBody.x, 1e-5f) << c.name;
        EXPECT_NEAR(body->GetLinearVelocity().y, c.expectedBody.y, 1e-5f) << c.name;
        EXPECT_NEAR(body->GetAngularVelocity(), c.expectedSpin, 1e-5f) << c.name;
        PhysicsKit_DestroyBody(world, body);
    }
    EXPECT_TRUE(g_kitFailures.empty());
}

// Two overlapping particles sliding past each other, without gravity or
// damping: water keeps their relative speed (they only push apart), a
// viscous particle on either side takes most of it away.
TEST_F(ParticleStepWorld, ViscousParticlesShareTheirVelocityWithNeighbours)
{
    particles->SetGravityScale(0.0f);
    particles->SetDamping(0.0f);
    particles->SetRadius(0.5f);
    const uint32_t kinds[][2] = {
        {kParticleWater, kParticleWater}, {kParticleViscous, kParticleWater}, {kParticleWater, kParticleViscous}};
    for (const auto& kind : kinds)
    {
        const int32_t a = Add(b2Vec2(0.0f, 0.0f), kind[0], b2Vec2(0.0f, -1.0f));
        const int32_t b = Add(b2Vec2(0.5f, 0.0f), kind[1], b2Vec2(0.0f, 1.0f));
        StepBoth(10);
        const float sliding = particles->Velocity(b).y - particles->Velocity(a).y;
        if (kind[0] == kParticleWater && kind[1] == kParticleWater)
            EXPECT_NEAR(sliding, 2.0f, 1e-4f);
        else
            EXPECT_LT(sliding, 1.0f) << kind[0] << " " << kind[1];
        EXPECT_NEAR(particles->Velocity(a).y + particles->Velocity(b).y, 0.0f, 1e-4f); // momentum kept
        particles->DestroyParticle(a);
        particles->DestroyParticle(b);
        StepBoth(1);
    }
}

// ---- Rigid groups -----------------------------------------------------------------------------

TEST_F(ParticleStepWorld, ARigidGroupKeepsItsShapeWhileItFallsAndLands)
{
    particles->SetRadius(0.2f);
    Box(b2_staticBody, b2Vec2(0.0f, 6.5f), 10.0f, 0.5f); // top at y = 6
    b2PolygonShape shape;
    shape.SetAsBox(1.0f, 0.5f);
    PhysicsParticleGroupDef definition{};
    definition.groupFlags = kParticleGroupRigid;
    definition.position = b2Vec2(0.0f, 0.0f);
    definition.angle = 0.4f;
    definition.angularVelocity = 1.0f;
    definition.shape = &shape;
    PhysicsParticleGroup* group = particles->CreateGroup(definition);
    ASSERT_NE(group, nullptr);
    const int32_t count = particles->GroupCount(group);
    ASSERT_GT(count, 8);
    std::vector<b2Vec2> local;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
        local.push_back(b2MulT(group->transform, particles->Position(i)));

    StepBoth(180);

    float lowest = -b2_maxFloat;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
    {
        // Same place in the group's frame: distances and the transform kept.
        const b2Vec2 now = b2MulT(group->transform, particles->Position(i));
        EXPECT_NEAR(now.x, local[i - group->firstIndex].x, 2e-3f) << i;
        EXPECT_NEAR(now.y, local[i - group->firstIndex].y, 2e-3f) << i;
        lowest = std::max(lowest, particles->Position(i).y);
    }
    // It fell onto the ground and rests on it.
    EXPECT_GT(lowest, 6.0f - 2.0f * particles->Radius());
    EXPECT_LT(lowest, 6.0f);
}

TEST_F(ParticleStepWorld, AWaterGroupDoesNotKeepItsShapeWhenItLands)
{
    particles->SetRadius(0.2f);
    Box(b2_staticBody, b2Vec2(0.0f, 6.5f), 10.0f, 0.5f);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 1.5f);
    PhysicsParticleGroupDef definition{};
    definition.shape = &shape;
    PhysicsParticleGroup* group = particles->CreateGroup(definition);
    ASSERT_NE(group, nullptr);

    StepBoth(240);

    float left = b2_maxFloat;
    float right = -b2_maxFloat;
    for (int32_t i = group->firstIndex; i < group->lastIndex; ++i)
    {
        left = std::min(left, particles->Position(i).x);
        right = std::max(right, particles->Position(i).x);
    }
    EXPECT_GT(right - left, 2.0f); // the column of water spread out
}

// Once a step has run, the same step again takes nothing from the heap: its
// working arrays stay in the system. Water and a tensile, viscous group
// settle in a container; the state after the warm-up is kept, a few steps
// run, then the state is put back and the same steps run again with every
// heap request refused. They run through and end where the first ones did.
TEST_F(ParticleStepWorld, StepsInSteadyStateAllocateNothing)
{
    constexpr int kWarmUpSteps = 120;
    constexpr int kMeasuredSteps = 30;
    constexpr size_t kEveryRequest = 1;
    particles->SetRadius(0.2f);
    Container(3.0f, 10.0f);
    b2PolygonShape water;
    water.SetAsBox(1.0f, 1.5f, b2Vec2(-1.5f, 6.0f), 0.0f);
    ASSERT_NE(Group(water, kParticleWater), nullptr);
    b2PolygonShape sticky;
    sticky.SetAsBox(1.0f, 1.0f, b2Vec2(1.5f, 6.0f), 0.0f);
    ASSERT_NE(Group(sticky, kParticleTensile | kParticleViscous), nullptr);
    StepBoth(kWarmUpSteps);
    const std::vector<b2Vec2> positions = particles->m_storage->positions;
    const std::vector<b2Vec2> velocities = particles->m_storage->velocities;
    for (int i = 0; i < kMeasuredSteps; ++i)
        particles->Step(kStep);
    const std::vector<b2Vec2> expected = particles->m_storage->positions;
    particles->m_storage->positions = positions;
    particles->m_storage->velocities = velocities;

    bool refused = false;
    {
        FailingAllocations failing(kEveryRequest);
        try
        {
            for (int i = 0; i < kMeasuredSteps; ++i)
                particles->Step(kStep);
        }
        catch (const std::bad_alloc&)
        {
            refused = true;
        }
    }

    EXPECT_FALSE(refused) << "a step asked the heap for memory";
    ASSERT_EQ(particles->m_storage->positions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(particles->m_storage->positions[i] == expected[i]) << i;
    EXPECT_TRUE(g_kitFailures.empty());
}

// ---- Bodies and fixtures ----------------------------------------------------------------------

// Two identical boxes fall side by side; one into a floating block of still
// water (gravity scale 0), the other through empty space.
TEST_F(ParticleStepWorld, ADynamicBoxDroppedIntoWaterIsSlowedByIt)
{
    particles->SetRadius(0.2f);
    particles->SetGravityScale(0.0f);
    AddBlock(b2Vec2(-2.0f, 2.0f), 14, 14, 0.3f);
    b2Body* wet = Box(b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    b2Body* dry = Box(b2_dynamicBody, b2Vec2(50.0f, 0.0f), 0.5f, 0.5f);

    StepBoth(60);

    EXPECT_LT(wet->GetLinearVelocity().y, 0.7f * dry->GetLinearVelocity().y);
    EXPECT_GT(wet->GetPosition().y, 2.0f); // it did reach the water
    // The water took the momentum: it moves down on the whole.
    float momentum = 0.0f;
    for (int32_t i = 0; i < particles->Count(); ++i)
        momentum += particles->Velocity(i).y;
    EXPECT_GT(momentum, 0.0f);
}

TEST_F(ParticleStepWorld, ParticlesRestOnFixturesPassThroughSensorsAndDoNotTunnel)
{
    particles->SetRadius(0.1f);
    particles->SetDamping(0.0f);
    // A thin static edge the fast particle must not pass.
    b2Body* ground = Body(b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-5.0f, 5.0f), b2Vec2(5.0f, 5.0f));
    Fixture(ground, edge);
    // A sensor the other one falls through.
    b2Body* sensorBody = Body(b2_staticBody, b2Vec2(20.0f, 3.0f));
    b2PolygonShape sensorShape;
    sensorShape.SetAsBox(2.0f, 0.5f);
    b2FixtureDef sensorDef;
    sensorDef.shape = &sensorShape;
    sensorDef.isSensor = true;
    records.push_back(PhysicsKit_CreateFixture(sensorBody, sensorDef, 1, 0xFFFFFFFFu, 0));

    const int32_t fast = Add(b2Vec2(0.0f, 4.05f), kParticleWater, b2Vec2(0.0f, 500.0f));
    const int32_t resting = Add(b2Vec2(2.0f, 4.9f));
    const int32_t throughSensor = Add(b2Vec2(20.0f, 0.0f));

    StepBoth(120);

    const float surface = 5.0f - edge.m_radius;
    EXPECT_LE(particles->Position(fast).y, surface - 0.1f + 1e-4f);
    EXPECT_NEAR(particles->Position(resting).y, surface - 0.1f, 1e-3f);
    EXPECT_NEAR(particles->Velocity(resting).y, 0.0f, 1e-3f);
    EXPECT_GT(particles->Position(throughSensor).y, 4.0f);
}

TEST_F(ParticleStepWorld, BadSettingsAndStepsLeaveParticlesFiniteAndTheKitUnfailed)
{
    struct Case
    {
        float radius;
        float density;
        float gravityScale;
        float step;
    };
    const Case cases[] = {{0.0f, 1.0f, 1.0f, kStep}, {-1.0f, 1.0f, 1.0f, kStep},  {NAN, 1.0f, 1.0f, kStep},
                          {0.25f, NAN, 1.0f, kStep}, {0.25f, -2.0f, 1.0f, kStep}, {0.25f, 1.0f, NAN, kStep},
                          {0.25f, 1.0f, 1.0f, 0.0f}, {0.25f, 1.0f, 1.0f, -kStep}, {0.25f, 1.0f, 1.0f, INFINITY},
                          {0.25f, 1.0f, 1.0f, NAN}};
    b2Body* box = Box(b2_dynamicBody, b2Vec2(0.0f, 1.0f), 1.0f, 0.5f);
    for (const Case& c : cases)
    {
        particles->SetRadius(c.radius);
        particles->SetDensity(c.density);
        particles->SetGravityScale(c.gravityScale);
        AddBlock(b2Vec2(-0.5f, 0.3f), 3, 3, 0.2f); // overlapping the box
        particles->Step(c.step);
        for (int32_t i = 0; i < particles->Count(); ++i)
            ASSERT_TRUE(particles->Position(i).IsValid() && particles->Velocity(i).IsValid()) << c.radius;
        ASSERT_TRUE(box->GetLinearVelocity().IsValid());
        for (int32_t i = particles->Count() - 1; i >= 0; --i)
            particles->DestroyParticle(i);
        particles->Step(kStep);
    }
    EXPECT_TRUE(g_kitFailures.empty());
}

// ---- Geometry ---------------------------------------------------------------------------------

TEST(ParticleContacts, FindsExactlyThePairsCloserThanADiameter)
{
    CPhysicsParticleSystem system(nullptr);
    CPhysicsParticleSystem::Storage* storage = system.m_storage;
    storage->radius = 0.5f;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    PhysicsParticleDef definition{};
    for (int i = 0; i < 300; ++i)
    {
        definition.position = b2Vec2(coordinate(random), coordinate(random));
        system.CreateParticle(definition);
    }
    // Pairs exactly on cell borders and coincident ones.
    for (b2Vec2 p :
         {b2Vec2(1.0f, 1.0f), b2Vec2(1.0f, 1.0f), b2Vec2(1.999f, 1.0f), b2Vec2(-1.0f, -1.0f), b2Vec2(-0.001f, -1.0f)})
    {
        definition.position = p;
        system.CreateParticle(definition);
    }

    std::vector<PhysicsParticleContact> contacts;
    PhysicsParticles_FindContacts(storage, &contacts);

    std::set<std::pair<int32_t, int32_t>> found;
    for (const PhysicsParticleContact& c : contacts)
    {
        ASSERT_LT(c.a, c.b);
        ASSERT_TRUE(found.insert({c.a, c.b}).second) << "pair reported twice";
        const float distance = b2Distance(storage->positions[c.a], storage->positions[c.b]);
        EXPECT_NEAR(c.weight, 1.0f - distance, 1e-5f);
        EXPECT_NEAR(c.normal.Length(), 1.0f, 1e-5f);
    }
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t a = 0; a < system.Count(); ++a)
        for (int32_t b = a + 1; b < system.Count(); ++b)
            if (b2DistanceSquared(storage->positions[a], storage->positions[b]) < 1.0f)
                expected.insert({a, b});
    EXPECT_EQ(found, expected);
}

TEST(ParticleSurface, SignedDistanceAndNormalOfEachShapeKind)
{
    b2CircleShape circle;
    circle.m_p = b2Vec2(1.0f, 0.0f);
    circle.m_radius = 1.0f;
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2ChainShape chain;
    const b2Vec2 links[] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}};
    chain.CreateChain(links, 3, links[0], links[2]);
    const float skin = box.m_radius;

    struct Case
    {
        const char* name;
        const b2Shape* shape;
        int32_t child;
        b2Transform transform;
        b2Vec2 point;
        float distance;
        b2Vec2 normal;
    };
    const b2Transform here(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
    const b2Transform moved(b2Vec2(10.0f, 0.0f), b2Rot(b2_pi / 2.0f));
    const Case cases[] = {
        {"circle outside", &circle, 0, here, {4.0f, 0.0f}, 2.0f, {1.0f, 0.0f}},
        {"circle inside", &circle, 0, here, {1.0f, 0.5f}, -0.5f, {0.0f, 1.0f}},
        {"circle moved", &circle, 0, moved, {10.0f, 3.0f}, 1.0f, {0.0f, 1.0f}},
        {"box face", &box, 0, here, {0.0f, 3.0f}, 2.0f - skin, {0.0f, 1.0f}},
        {"box corner", &box, 0, here, {4.0f, 5.0f}, 5.0f - skin, {0.6f, 0.8f}},
        {"box inside", &box, 0, here, {0.7f, 0.0f}, -0.3f - skin, {1.0f, 0.0f}},
        {"box turned", &box, 0, moved, {10.0f, -0.8f}, -0.2f - skin, {0.0f, -1.0f}},
        {"edge above", &edge, 0, here, {0.5f, -2.0f}, -0.0f + 2.0f - edge.m_radius, {0.0f, -1.0f}},
        {"edge beyond end", &edge, 0, here, {4.0f, 4.0f}, 5.0f - edge.m_radius, {0.6f, 0.8f}},
        {"chain second link", &chain, 1, here, {3.0f, 1.0f}, 1.0f - chain.m_radius, {1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        float distance = 0.0f;
        b2Vec2 normal(0.0f, 0.0f);
        ASSERT_TRUE(PhysicsParticles_SurfaceDistance(c.shape, c.child, c.transform, c.point, &distance, &normal))
            << c.name;
        EXPECT_NEAR(distance, c.distance, 1e-4f) << c.name;
        EXPECT_NEAR(normal.x, c.normal.x, 1e-4f) << c.name;
        EXPECT_NEAR(normal.y, c.normal.y, 1e-4f) << c.name;
    }
    float distance;
    b2Vec2 normal;
    EXPECT_FALSE(PhysicsParticles_SurfaceDistance(&chain, 2, here, b2Vec2(0.0f, 0.0f), &distance, &normal));
    EXPECT_FALSE(PhysicsParticles_SurfaceDistance(&chain, -1, here, b2Vec2(0.0f, 0.0f), &distance, &normal));
}

} // namespace particlestep
