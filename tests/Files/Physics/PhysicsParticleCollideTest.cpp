// Particles against fixtures: the point-ray collision (stop at the
// crossing plus the slop, the velocity that just reaches it, the body's
// impulse along the normal), the ray's start carried along by the body's
// last motion, sensors and thin edges, and no friction from fixtures. Radius
// 0.05 m (diameter 0.1 m, critical speed 6 m/s), steps of 1/60 s, no
// gravity unless said.
#include "tests/Files/Physics/PhysicsParticleStepWorld.h"

#include <cmath>
#include <vector>

namespace particlestep
{
namespace
{

constexpr float kRadius = 0.05f;
constexpr float kSlop = b2_linearSlop;
constexpr float kTolerance = 1e-5f;
// How near the kit's own results a run of many steps comes.
constexpr float kKitTolerance = 1e-4f;

} // namespace

// A static box whose top face lies at y = 0 (the polygon's skin does not
// count); particles 0.05 m above it moving down at 5 m/s and across at
// 1 m/s (or not). The step's path of 5/60 m down crosses the face at 0.6
// of its length: the particle stops there, lifted by the slop: at
// (0.6 x 1/60 x 1, -0.005), its velocity the one that took it there:
// (0.6, 2.7) m/s before the step's forces. One made since the last
// neighbour search is found near the fixture by the place it was made at,
// and stops alike (rather than crossing the face in its first step).
TEST_F(ParticleStepWorld, AParticleStopsAtTheCrossingOfAFacePlusTheSlop)
{
    struct Case
    {
        const char* name;
        b2Vec2 velocity;
        bool searchedSince;
        b2Vec2 expected;
    };
    const Case cases[] = {
        {"straight down", {0.0f, 5.0f}, true, {0.0f, -kSlop}},
        {"down and across: the motion along the face shortened too", {1.0f, 5.0f}, true, {0.01f, -kSlop}},
        {"made since the last search", {0.0f, 5.0f}, false, {0.0f, -kSlop}},
    };
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        b2Body* box = Box(b2_staticBody, b2Vec2(0.0f, 1.0f), 2.0f, 1.0f);
        const int32_t index = Add(b2Vec2(0.0f, -0.05f), kParticleWater, c.velocity);
        if (c.searchedSince)
            PhysicsParticles_UpdateContacts(particles->m_storage);

        particles->Step(kStep);

        EXPECT_NEAR(particles->Position(index).x, c.expected.x, kTolerance) << c.name;
        EXPECT_NEAR(particles->Position(index).y, c.expected.y, kTolerance) << c.name;
        PhysicsKit_DestroyBody(world, box);
    }
}

// Tags count in diameters, so a new radius tags the particles again: a
// particle 10 m out, sorted at radius 0.05, still stops at the face 10 m
// out in the step after the radius doubled (its old tag's row, 2148, lies
// outside the rows the fixture's box takes at the new diameter, 2096 to
// 2108).
TEST_F(ParticleStepWorld, AfterANewRadiusParticlesAreStillFoundNearFixtures)
{
    Quiet(kRadius);
    Box(b2_staticBody, b2Vec2(10.0f, 11.0f), 2.0f, 1.0f); // its top face at y = 10
    const int32_t index = Add(b2Vec2(10.0f, 9.95f), kParticleWater, b2Vec2(0.0f, 5.0f));
    PhysicsParticles_UpdateContacts(particles->m_storage);
    particles->SetRadius(2.0f * kRadius);

    particles->Step(kStep);

    EXPECT_NEAR(particles->Position(index).y, 10.0f - kSlop, kTolerance);
}

// The neighbour search's tags cover 2048 diameters each way of the origin
// (204.8 m here); a wall reaching far beyond them (600 m tall) still finds
// the particles beside it: the corners of its box take the nearest row and
// column rather than wrapping around (where the lower corner's tag would
// come after the upper one's and the wall would find none).
TEST_F(ParticleStepWorld, AFixtureReachingBeyondTheTagsRangeStillStopsParticles)
{
    Quiet(kRadius);
    Box(b2_staticBody, b2Vec2(1.0f, 0.0f), 1.0f, 300.0f); // its face at x = 0
    const int32_t index = Add(b2Vec2(-0.05f, 0.0f), kParticleWater, b2Vec2(5.0f, 0.0f));
    PhysicsParticles_UpdateContacts(particles->m_storage);

    particles->Step(kStep);

    EXPECT_NEAR(particles->Position(index).x, -kSlop, kTolerance);
}

// The same against a light dynamic box (2 x 0.5 m, density 0.25: 0.25 kg)
// straight below, its centre under the particle: the box takes the
// particle's change of momentum along the face's normal, 0.5625 x
// 0.1^2 kg x (5 - 2.7) m/s downwards, then the pressure and the damping of
// the contact the particle has with it after its move (0.005 m from the
// face: weight 0.95, effective mass m = 1 / (1 / particle mass + 1 / box
// mass)): 0.3 x 0.95 x m x 0.95 and 0.95 x m x its closing speed.
TEST_F(ParticleStepWorld, ACollidingParticleGivesTheBodyItsChangeOfMomentumAlongTheNormal)
{
    Quiet(kRadius);
    particles->SetDamping(1.0f);
    b2Body* box = Box(b2_dynamicBody, b2Vec2(0.0f, 0.25f), 1.0f, 0.25f);
    b2MassData mass;
    mass.mass = 0.25f;
    mass.center = b2Vec2(0.0f, 0.0f);
    mass.I = 1.0f;
    PhysicsKit_SetMassData(box, mass);
    const int32_t index = Add(b2Vec2(0.0f, -0.05f), kParticleWater, b2Vec2(0.0f, 5.0f));
    PhysicsParticles_UpdateContacts(particles->m_storage);

    particles->Step(kStep);

    const float particleMass = 0.5625f * 0.01f;
    const float inverseMass = 1.777777f / 0.01f;
    const float collision = particleMass * (5.0f - 2.7f);
    const float m = 1.0f / (inverseMass + 4.0f);
    const float w = 1.0f - kSlop / 0.1f;
    const float pressure = 0.3f * w * m * w;
    float particle = 2.7f - inverseMass * pressure;
    float body = 4.0f * (collision + pressure);
    const float closing = body - particle; // the body's velocity less the particle's, along +y into it
    float damping = 0.0f;
    if (closing < 0.0f)
        damping = -w * m * closing;
    particle -= inverseMass * damping;
    body += 4.0f * damping;
    EXPECT_NEAR(particles->Position(index).y, -kSlop, kTolerance);
    EXPECT_NEAR(particles->Velocity(index).y, particle, 1e-4f);
    EXPECT_NEAR(box->GetLinearVelocity().y, body, 1e-5f);
    EXPECT_TRUE(g_kitFailures.empty());
}

// A kinematic box moving up at 3 m/s (0.05 m a step) under a particle at
// rest 0.01 m above its top: in one world step the box's top passes the
// particle. In the next, the particle's ray starts where the box's last
// motion carried it (0.05 m higher, 0.01 m above the face again) and ends
// where it is (inside): it stops on the face plus the slop. A box moved by
// hand carries nothing: the particle it jumped past stays inside it.
TEST_F(ParticleStepWorld, TheRayStartsWhereTheBodysLastMotionCarriedTheParticle)
{
    for (const bool byHand : {false, true})
    {
        Quiet(kRadius);
        b2Body* lift = Box(b2_kinematicBody, b2Vec2(0.0f, 1.0f), 2.0f, 1.0f); // top at y = 0
        const int32_t index = Add(b2Vec2(0.0f, -0.01f));
        PhysicsParticles_UpdateContacts(particles->m_storage);
        if (!byHand)
            PhysicsKit_SetLinearVelocity(lift, b2Vec2(0.0f, -3.0f));

        particles->StepWorld(kStep, 8, 3);
        if (byHand)
            PhysicsKit_SetTransform(lift, b2Vec2(0.0f, 0.95f), 0.0f);
        const float top = lift->GetPosition().y - 1.0f;
        ASSERT_NEAR(top, -0.05f, 1e-6f);
        particles->StepWorld(kStep, 8, 3);

        if (byHand)
        {
            EXPECT_GT(particles->Position(index).y, top) << "inside the box";
        }
        else
        {
            EXPECT_NEAR(particles->Position(index).y, top - kSlop, 1e-5f);
        }
        PhysicsKit_DestroyBody(world, lift);
    }
}

// A thin edge stops a particle whatever its speed (its path is cast as a
// ray); a sensor stops nothing.
TEST_F(ParticleStepWorld, ParticlesDoNotTunnelThroughAnEdgeAndPassThroughSensors)
{
    particles->SetRadius(0.1f);
    particles->SetDamping(0.0f);
    b2Body* ground = Body(b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-5.0f, 5.0f), b2Vec2(5.0f, 5.0f));
    Fixture(ground, edge);
    b2Body* sensorBody = Body(b2_staticBody, b2Vec2(20.0f, 3.0f));
    b2PolygonShape sensorShape;
    sensorShape.SetAsBox(2.0f, 0.5f);
    b2FixtureDef sensorDef;
    sensorDef.shape = &sensorShape;
    sensorDef.isSensor = true;
    records.push_back(PhysicsKit_CreateFixture(sensorBody, sensorDef, 1, 0xFFFFFFFFu, 0));
    const int32_t fast = Add(b2Vec2(0.0f, 4.05f), kParticleWater, b2Vec2(0.0f, 500.0f));
    const int32_t throughSensor = Add(b2Vec2(20.0f, 0.0f));

    StepBoth(120);

    EXPECT_LT(particles->Position(fast).y, 5.0f);
    EXPECT_GT(particles->Position(throughSensor).y, 4.0f);
    EXPECT_TRUE(g_kitFailures.empty());
}

// Fixture friction does not act on particles: a particle on a 30-degree
// slope of friction 1 moves exactly as one on a slope of friction 0 does,
// down the slope.
TEST_F(ParticleStepWorld, FixtureFrictionDoesNotHoldParticles)
{
    const b2Rot turn(b2_pi / 6.0f);
    const b2Vec2 out = b2Mul(turn, b2Vec2(0.0f, -1.0f));
    const b2Vec2 start = b2Mul(turn, b2Vec2(0.0f, -0.5f)) + 0.5f * out;
    b2Vec2 end[2];
    for (int rough = 0; rough < 2; ++rough)
    {
        particles = std::make_unique<CPhysicsParticleSystem>(world);
        particles->SetRadius(0.5f);
        b2Body* body = Body(b2_staticBody, b2Vec2(0.0f, 0.0f));
        b2PolygonShape slope;
        slope.SetAsBox(5.0f, 0.5f, b2Vec2(0.0f, 0.0f), b2_pi / 6.0f);
        b2FixtureDef definition;
        definition.shape = &slope;
        definition.friction = float(rough);
        records.push_back(PhysicsKit_CreateFixture(body, definition, 1u, 0xFFFFFFFFu, 0));
        const int32_t index = Add(start);

        StepBoth(60);

        end[rough] = particles->Position(index);
        PhysicsKit_DestroyBody(world, body);
    }
    EXPECT_EQ(end[1].x, end[0].x);
    EXPECT_EQ(end[1].y, end[0].y);
    EXPECT_GT(b2Dot(end[1] - start, b2Mul(turn, b2Vec2(1.0f, 0.0f))), 0.5f);
}

// Particles held on a fixture by gravity move as the kit's do whatever the
// fixture's friction: a static box (half-extents 5 x 0.5 m) turned by the
// case's angle, and above its top face a block of water particles
// (columns x rows, on the group-filling grid), the bottom row a radius plus
// `lift` above it (more than a diameter: out of reach of the face until
// they fall), moving along the face or at rest. A lone particle of radius
// 0.02 falls onto a 30-degree slope and slides down it, stopping at the
// face every few steps; a block of 8 x 3 (radius 0.05) moving at 2 m/s
// falls onto a floor and slides along it, its bottom row pressed on the
// floor. After 60 steps on a face of friction 1 the particles' mean
// position and velocity are the kit's own for the same scene, and every
// particle ends where it does on a face of friction 0.
TEST_F(ParticleStepWorld, ParticlesPressedOnAFixtureSlideAsTheKitsWhateverItsFriction)
{
    struct Scene
    {
        float radius, angle;
        int columns, rows;
        float speed, lift;
    };
    struct Case
    {
        const char* name;
        Scene scene;
        b2Vec2 kitPosition, kitVelocity;
    };
    const Case cases[] = {
        {"a particle sliding down a slope",
         {0.02f, b2_pi / 6.0f, 1, 1, 0.0f, 0.06f},
         {1.09486127f, 0.0489945337f},
         {0.725108862f, 0.019328855f}},
        {"a block sliding along a floor",
         {0.05f, 0.0f, 8, 3, 2.0f, 0.15f},
         {1.70107925f, -0.525253773f},
         {1.24308133f, -0.136247993f}},
    };
    // The scene on a face of that friction, stepped 60 times: every
    // particle's place.
    const auto run = [&](const Scene& scene, float friction)
    {
        particles = std::make_unique<CPhysicsParticleSystem>(world);
        particles->SetRadius(scene.radius);
        b2Body* body = Body(b2_staticBody, b2Vec2(0.0f, 0.0f));
        b2PolygonShape box;
        box.SetAsBox(5.0f, 0.5f, b2Vec2(0.0f, 0.0f), scene.angle);
        b2FixtureDef definition;
        definition.shape = &box;
        definition.friction = friction;
        records.push_back(PhysicsKit_CreateFixture(body, definition, 1u, 0xFFFFFFFFu, 0));
        const b2Rot turn(scene.angle);
        const float spacing = kParticleStride * 2.0f * scene.radius;
        for (int y = 0; y < scene.rows; ++y)
            for (int x = 0; x < scene.columns; ++x)
            {
                const b2Vec2 local(spacing * float(x), -0.5f - scene.radius - scene.lift - spacing * float(y));
                Add(b2Mul(turn, local), kParticleWater, b2Mul(turn, b2Vec2(scene.speed, 0.0f)));
            }
        StepBoth(60);
        PhysicsKit_DestroyBody(world, body);
        std::vector<b2Vec2> places;
        for (int32_t i = 0; i < particles->Count(); ++i)
            places.push_back(particles->Position(i));
        return places;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<b2Vec2> smooth = run(c.scene, 0.0f);
        const std::vector<b2Vec2> rough = run(c.scene, 1.0f);

        b2Vec2 position(0.0f, 0.0f), velocity(0.0f, 0.0f);
        for (int32_t i = 0; i < particles->Count(); ++i)
        {
            position += particles->Position(i);
            velocity += particles->Velocity(i);
        }
        const float share = 1.0f / float(particles->Count());
        EXPECT_NEAR(share * position.x, c.kitPosition.x, kKitTolerance);
        EXPECT_NEAR(share * position.y, c.kitPosition.y, kKitTolerance);
        EXPECT_NEAR(share * velocity.x, c.kitVelocity.x, kKitTolerance);
        EXPECT_NEAR(share * velocity.y, c.kitVelocity.y, kKitTolerance);
        ASSERT_EQ(rough.size(), smooth.size());
        for (size_t i = 0; i < smooth.size(); ++i)
        {
            EXPECT_EQ(rough[i].x, smooth[i].x) << "particle " << i;
            EXPECT_EQ(rough[i].y, smooth[i].y) << "particle " << i;
        }
    }
}

} // namespace particlestep
