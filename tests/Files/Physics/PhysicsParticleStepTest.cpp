// The particle step in a kit world (gravity 10 m/s^2 downwards, +y): water
// in a container, walls, marked particles, rigid groups, bodies falling into
// water, the world step's order, gravity scale and damping.
#include "tests/Files/Physics/PhysicsParticleStepWorld.h"
#include "tests/support/FailingAllocations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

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
    EXPECT_TRUE(particles->Velocity(wall).IsValid());
    // The water around it did move.
    EXPECT_GT(b2Distance(particles->Position(water), b2Vec2(0.2f, -0.1f)), 1.0f);
}

// A wall particle takes the forces of a step as any other particle does and
// keeps its place: its velocity is cleared just before the particles move,
// so what it reads after a step is what the step's forces gave it since.
// At the left end of a row of three 0.1 m apart (radius 0.5 m) it is pushed
// left by the row's pressure (3 x (0.9 x 1.5 + 0.8 x 1.4) = 7.41 m/s, as
// the kit measures the weights); it moves at neither step.
TEST_F(ParticleStepWorld, AWallParticleTakesItsForcesAndTheyAreClearedBeforeItMoves)
{
    Quiet(0.5f);
    const int32_t wall = Add(b2Vec2(-0.1f, 0.0f), kParticleWall, b2Vec2(0.0f, 0.0f));
    Add(b2Vec2(0.0f, 0.0f));
    Add(b2Vec2(0.1f, 0.0f));

    particles->Step(kStep);

    const KitContact near = KitContactAt(0.1f, 1.0f);
    const KitContact far = KitContactAt(0.2f, 1.0f);
    const float outer = 3.0f * (near.weight * (3.0f * near.weight + far.weight - 2.0f) * near.normal +
                                far.weight * 2.0f * (near.weight + far.weight - 1.0f) * far.normal);
    EXPECT_NEAR(particles->Velocity(wall).x, -outer, 1e-4f);
    EXPECT_NEAR(particles->Velocity(wall).y, 0.0f, 1e-6f);
    EXPECT_EQ(particles->Position(wall), b2Vec2(-0.1f, 0.0f));

    particles->Step(kStep);

    EXPECT_EQ(particles->Position(wall), b2Vec2(-0.1f, 0.0f));
    EXPECT_GT(particles->Position(2).x, 0.1f); // the water it pushed against moved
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

// A water group made in the air at the default damping (1) falls as a body
// does: its particles fill a grid on which none closes on another, so after
// n steps of h its centre has fallen g h^2 n (n + 1) / 2 at the speed g h n.
// The grid's neighbours weigh a hair over the rest weight as the kit
// measures them, so the block swells very slightly as it falls: each
// particle within a centimetre of a free fall.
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
    b2Vec2 meanVelocity(0.0f, 0.0f);
    b2Vec2 meanMove(0.0f, 0.0f);
    for (int32_t i = 0; i < particles->Count(); ++i)
    {
        const b2Vec2 move = particles->Position(i) - start[size_t(i)];
        EXPECT_NEAR(particles->Velocity(i).y, 10.0f * kStep * n, 1e-2f) << i;
        EXPECT_NEAR(move.y, fallen, 1e-2f) << i;
        meanVelocity += particles->Velocity(i);
        meanMove += move;
    }
    const float count = float(particles->Count());
    EXPECT_NEAR(meanVelocity.x / count, 0.0f, 1e-5f);
    EXPECT_NEAR(meanVelocity.y / count, 10.0f * kStep * n, 1e-4f);
    EXPECT_NEAR(meanMove.x / count, 0.0f, 1e-5f);
    EXPECT_NEAR(meanMove.y / count, fallen, 1e-4f);
}

// ---- Viscosity ---------------------------------------------------------------------------------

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

// A rigid pair (radius 0.05 m: particles 0.075 m apart at (0, -0.03) and
// (0.075, -0.03)) falls at 3 m/s onto a static box whose top (y = 0) ends
// at x = 0.03, under the left particle only. The collision stops the left
// one's path at the face plus the slop (1.5 m/s); then the group takes the
// mean motion of its two: 2.25 m/s down about its centre (0.0375, -0.03),
// turning at (0.0375 x 0.75 x 2) / (2 x 0.0375^2) = 20 rad/s. Both move by
// that motion over the step (turned by 1/3 rad about the centre carried
// 0.0375 m down), so the left one sinks below its stop and the pair keeps
// its length; the group's transform follows.
TEST_F(ParticleStepWorld, ARigidGroupTakesTheMeanMotionOfItsParticlesAfterTheCollision)
{
    Quiet(0.05f);
    Box(b2_staticBody, b2Vec2(-0.47f, 1.0f), 0.5f, 1.0f);
    b2PolygonShape shape;
    shape.SetAsBox(0.06f, 0.02f, b2Vec2(0.0375f, 0.0f), 0.0f);
    PhysicsParticleGroupDef definition{};
    definition.groupFlags = kParticleGroupRigid;
    definition.position = b2Vec2(0.0f, -0.03f);
    definition.linearVelocity = b2Vec2(0.0f, 3.0f);
    definition.shape = &shape;
    PhysicsParticleGroup* group = particles->CreateGroup(definition);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(particles->GroupCount(group), 2);
    ASSERT_EQ(particles->Position(1), b2Vec2(0.075f, -0.03f));

    particles->Step(kStep);

    const b2Vec2 centre(0.0375f, -0.03f + 2.25f * kStep);
    const b2Rot turn(20.0f * kStep);
    const b2Vec2 left = centre + b2Mul(turn, b2Vec2(-0.0375f, 0.0f));
    const b2Vec2 right = centre + b2Mul(turn, b2Vec2(0.0375f, 0.0f));
    EXPECT_NEAR(particles->Position(0).x, left.x, 1e-5f);
    EXPECT_NEAR(particles->Position(0).y, left.y, 1e-5f);
    EXPECT_NEAR(particles->Position(1).x, right.x, 1e-5f);
    EXPECT_NEAR(particles->Position(1).y, right.y, 1e-5f);
    EXPECT_GT(particles->Position(0).y, -b2_linearSlop); // below where the collision stopped it
    EXPECT_NEAR(b2Distance(particles->Position(0), particles->Position(1)), 0.075f, 1e-5f);
    EXPECT_NEAR(group->transform.q.GetAngle(), 20.0f * kStep, 1e-5f);
    const b2Vec2 mapped = b2Mul(group->transform, b2Vec2(0.075f, 0.0f));
    EXPECT_NEAR(mapped.x, right.x, 1e-5f);
    EXPECT_NEAR(mapped.y, right.y, 1e-5f);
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
// heap request refused. They run through and end where the first ones did
// (the neighbour search's order, part of the state, is put back too).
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
    const std::vector<PhysicsParticleProxy> proxies = particles->m_storage->proxies;
    for (int i = 0; i < kMeasuredSteps; ++i)
        particles->Step(kStep);
    const std::vector<b2Vec2> expected = particles->m_storage->positions;
    particles->m_storage->positions = positions;
    particles->m_storage->velocities = velocities;
    particles->m_storage->proxies = proxies;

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

// A world step solves the particles before the bodies: a light box (0.1 kg,
// no gravity) with a particle just inside its top face is pushed by the
// particle's pressure in the particle part of the step and moves by that
// push in the body part of the same step.
TEST_F(ParticleStepWorld, ABodyMovesInTheSameStepByThePushParticlesGiveIt)
{
    Quiet(0.25f);
    PhysicsKit_SetGravity(world, b2Vec2(0.0f, 0.0f));
    b2Body* box = Box(b2_dynamicBody, b2Vec2(0.0f, 1.0f), 1.0f, 1.0f);
    b2MassData mass;
    mass.mass = 0.1f;
    mass.center = b2Vec2(0.0f, 0.0f);
    mass.I = 1.0f;
    PhysicsKit_SetMassData(box, mass);
    Add(b2Vec2(0.0f, 0.05f));
    PhysicsParticles_UpdateContacts(particles->m_storage);

    particles->StepWorld(kStep, 8, 3);

    const float speed = box->GetLinearVelocity().y;
    EXPECT_GT(speed, 0.1f);
    EXPECT_NEAR(box->GetPosition().y - 1.0f, kStep * speed, 1e-6f);
    EXPECT_TRUE(g_kitFailures.empty());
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

} // namespace particlestep
