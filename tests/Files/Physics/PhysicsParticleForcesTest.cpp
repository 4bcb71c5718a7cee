// Pressure, viscosity and contact damping, between particles and at
// fixtures, each against the kit's equations worked out for a few
// particles over one particle step of h = 1/60 s at radius 0.5 m (diameter
// 1 m, critical speed 60 m/s), without gravity. The particles start at
// rest or move where said; a step moves them before it finds their
// contacts, so the forces act at the new places.
#include "tests/Files/Physics/PhysicsParticleStepWorld.h"

#include <cmath>

namespace particlestep
{
namespace
{

constexpr float kRadius = 0.5f;
constexpr float kTolerance = 1e-5f;
// The kit's pressure in critical speeds per unit of excess weight: the
// pressure strength 0.05 x 60 m/s.
constexpr float kPressureSpeed = 3.0f;
// The kit's particle inverse mass at density 1 and diameter 1 m.
constexpr float kInverseMass = 1.777777f;

void ExpectVelocity(const b2Vec2& got, b2Vec2 expected, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(got.y, expected.y, kTolerance) << what;
}

} // namespace

// ---- Pressure between particles ---------------------------------------------------------------

// Three water particles 0.1 m apart in a row: the pairs weigh about 0.9
// (neighbours) and 0.8 (the outer two), so the outer particles sum 1.7 and
// the middle one 1.8: excesses 0.7 and 0.8 over the rest weight. Each pair
// pushes each of its particles by the whole of 3 x w x (excess a + excess
// b): the left one moves left at 3 (0.9 x 1.5 + 0.8 x 1.4) = 7.41 m/s, the
// middle one not at all. Half of that on each side would leave the water
// half as stiff.
TEST_F(ParticleStepWorld, PressurePushesEachParticleOfAPairByTheWholeChange)
{
    Quiet(kRadius);
    for (float x : {-0.1f, 0.0f, 0.1f})
        Add(b2Vec2(x, 0.0f));

    particles->Step(kStep);

    const KitContact near = KitContactAt(0.1f, 1.0f);
    const KitContact far = KitContactAt(0.2f, 1.0f);
    const float outerExcess = near.weight + far.weight - 1.0f;
    const float middleExcess = 2.0f * near.weight - 1.0f;
    const float outer = kPressureSpeed * (near.weight * (outerExcess + middleExcess) * near.normal +
                                          far.weight * (2.0f * outerExcess) * far.normal);
    EXPECT_NEAR(outer, 7.41f, 0.02f);
    ExpectVelocity(particles->Velocity(0), b2Vec2(-outer, 0.0f), "left");
    ExpectVelocity(particles->Velocity(1), b2Vec2(0.0f, 0.0f), "middle");
    ExpectVelocity(particles->Velocity(2), b2Vec2(outer, 0.0f), "right");
}

// Rigid groups' own pairs press as any others: the same row made as a rigid
// group (its particles then placed 0.1 m apart) leaves the step with the
// same velocities.
TEST_F(ParticleStepWorld, PressureActsBetweenTheParticlesOfARigidGroup)
{
    Quiet(kRadius);
    b2PolygonShape row;
    row.SetAsBox(1.0f, 0.2f, b2Vec2(0.75f, 0.0f), 0.0f);
    ASSERT_NE(Group(row, kParticleWater, kParticleGroupRigid), nullptr);
    ASSERT_EQ(particles->Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        Place(i, b2Vec2(0.1f * float(i - 1), 0.0f));

    particles->Step(kStep);

    EXPECT_NEAR(particles->Velocity(0).x, -particles->Velocity(2).x, kTolerance);
    EXPECT_NEAR(particles->Velocity(0).x, -7.41f, 0.02f);
}

// ---- Viscosity between particles -------------------------------------------------------------

// Two particles side by side 0.5 m apart sliding past each other at -1 and
// +1 m/s across the line between them: the step moves them 1/60 m each, to
// (0.5, 1/30) apart (weight w = 0.4989), closing on nothing, so only
// viscosity acts. A viscous pair (either particle) exchanges 0.25 x w of
// their relative velocity each way: they lose 2 x 0.25 x w x 2 = w of their
// 2 m/s; water keeps it.
TEST_F(ParticleStepWorld, ViscosityTakesTheKitsShareOfARelativeVelocityFromEachParticle)
{
    const float d = 1.0f / 30.0f;
    const float squared = 0.25f + d * d;
    const float w = 1.0f - squared * PhysicsParticles_InverseSqrt(squared);
    const uint32_t kinds[][2] = {
        {kParticleViscous, kParticleViscous}, {kParticleViscous, kParticleWater}, {kParticleWater, kParticleWater}};
    for (const auto& kind : kinds)
    {
        Quiet(kRadius);
        const int32_t a = Add(b2Vec2(0.0f, 0.0f), kind[0], b2Vec2(0.0f, -1.0f));
        const int32_t b = Add(b2Vec2(0.5f, 0.0f), kind[1], b2Vec2(0.0f, 1.0f));

        particles->Step(kStep);

        const bool viscous = ((kind[0] | kind[1]) & kParticleViscous) != 0;
        const b2Vec2 relative = particles->Velocity(b) - particles->Velocity(a);
        EXPECT_NEAR(relative.y, viscous ? 2.0f - w : 2.0f, kTolerance) << kind[0] << " " << kind[1];
        EXPECT_NEAR(relative.x, 0.0f, kTolerance);
        EXPECT_NEAR(particles->Velocity(a).y + particles->Velocity(b).y, 0.0f, kTolerance);
    }
}

// ---- Contact damping between particles ---------------------------------------------------------

// Two particles 0.5 m apart closing at 2 m/s along x (with some motion
// across), one step without pressure (their weights stay below the rest
// weight): the step moves them, then the pair of weight w and normal n
// (from a to b) at the new places loses closing speed v = (vb - va) . n < 0
// along n: a's velocity changes by d w v n, b's by -d w v n, d being the
// damping; a parting pair keeps its speeds. A wall particle takes its share
// too (it is cleared before it moves), so the water beside it loses
// d w |v|, half of what a pair of movers loses together.
TEST_F(ParticleStepWorld, ContactDampingTakesClosingSpeedAlongTheNormalOnly)
{
    struct Case
    {
        const char* name;
        float damping;
        uint32_t flagsB;
        b2Vec2 va, vb;
    };
    const Case cases[] = {
        {"damping 1", 1.0f, kParticleWater, {1.0f, 0.5f}, {-1.0f, -0.25f}},
        {"damping 0.5", 0.5f, kParticleWater, {1.0f, 0.5f}, {-1.0f, -0.25f}},
        {"damping 0", 0.0f, kParticleWater, {1.0f, 0.5f}, {-1.0f, -0.25f}},
        {"a parting pair", 1.0f, kParticleWater, {-1.0f, 0.5f}, {1.0f, -0.25f}},
        {"beside a wall particle", 1.0f, kParticleWall, {2.0f, 1.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        particles->SetDamping(c.damping);
        const int32_t a = Add(b2Vec2(0.0f, 0.0f), kParticleWater, c.va);
        const int32_t b = Add(b2Vec2(0.5f, 0.0f), c.flagsB, c.vb);

        particles->Step(kStep);

        const b2Vec2 d = particles->Position(b) - particles->Position(a);
        const float inverse = PhysicsParticles_InverseSqrt(b2Dot(d, d));
        const b2Vec2 n = inverse * d;
        const float w = 1.0f - b2Dot(d, d) * inverse;
        const float closing = b2Dot(c.vb - c.va, n);
        const b2Vec2 change = closing < 0.0f ? (c.damping * w * closing) * n : b2Vec2(0.0f, 0.0f);
        ExpectVelocity(particles->Velocity(a), c.va + change, c.name);
        ExpectVelocity(particles->Velocity(b), c.vb - change, c.name);
        if (c.damping == 1.0f && closing < 0.0f)
        {
            EXPECT_LT(change.x, -0.3f) << c.name; // about half the closing speed at w = 0.47
        }
    }
}

// ---- Fixture contacts: pressure, viscosity, damping -------------------------------------------

namespace
{

// A particle at (0, 0.75) and a circle fixture of radius 0.5 m on a body at
// (0, 2): 0.75 m from its surface, weight w = 0.25, normal n = (0, 1) into
// the body. The particle starts at rest (so the step does not move it) and
// the body moves. A dynamic body weighs 1.6875 kg (3 particle masses).
//
// The kit's order at one fixture contact, with m the contact's effective
// mass 1 / (1 / particle mass + 1 / body mass + (r x n)^2 / inertia about
// the centre), r from the body's centre to the particle, and an impulse f
// changing the particle's velocity by -f / particle mass and the body's by
// f at the particle:
// - viscosity, viscous particles only: f = -0.25 m w (body velocity at the
//   particle - particle velocity);
// - pressure: f = 3 x w x m x (the particle's excess + w) n (a lone
//   particle has no excess: 3 x 0.25 x 0.25 m = 0.1875 m);
// - damping (1): with v the body's velocity at the particle less the
//   particle's, closing along n (v . n < 0): f = -w m (v . n) n.
// A wall particle counts as immovable in m but takes its velocity changes.
struct Motion
{
    b2Vec2 particle;
    b2Vec2 body;
    float spin;
};

struct BodyModel
{
    float inverseMass;
    float inverseInertia; // about the centre
    b2Vec2 arm;           // from the centre to the particle
};

void Push(Motion* motion, const BodyModel& body, float inverseParticle, b2Vec2 f)
{
    motion->particle -= inverseParticle * f;
    motion->body += body.inverseMass * f;
    motion->spin += body.inverseInertia * b2Cross(body.arm, f);
}

Motion ExpectedAtFixture(Motion start, const BodyModel& body, bool wall, bool viscous)
{
    const b2Vec2 n(0.0f, 1.0f);
    const float w = 0.25f;
    const float arm = b2Cross(body.arm, n);
    const float sum = (wall ? 0.0f : kInverseMass) + body.inverseMass + body.inverseInertia * arm * arm;
    const float m = sum > 0.0f ? 1.0f / sum : 0.0f;
    const auto relative = [&](const Motion& now) { return now.body + b2Cross(now.spin, body.arm) - now.particle; };
    Motion motion = start;
    if (viscous)
        Push(&motion, body, kInverseMass, -(0.25f * m * w) * relative(motion));
    Push(&motion, body, kInverseMass, (kPressureSpeed * w * m * w) * n);
    const float closing = b2Dot(relative(motion), n);
    if (closing < 0.0f)
        Push(&motion, body, kInverseMass, -(w * m * closing) * n);
    return motion;
}

} // namespace

// The cases: a static body (only the pressure acts: 0.1875 m/s away); a
// dynamic body closing head-on at 2 m/s (m = 0.421875: pressure, then
// damping: the particle ends at -0.480469 m/s, the body at -1.839844); the
// same off its centre of mass (centre at (0.4, 0), inertia 0.27 about it,
// so it also turns); a viscous particle under a body sliding across; a wall
// particle under the dynamic body (m = the body's mass: the wall's velocity
// reads the changes, the body loses more); a wall particle on a static body
// (nothing moves on either side: no exchange, its velocity stays finite);
// and a body moving away (pressure only).
TEST_F(ParticleStepWorld, AFixtureContactPressesAndDampsByTheKitsSharedMass)
{
    struct Case
    {
        const char* name;
        b2BodyType type;
        uint32_t flags;
        b2Vec2 centreOfMass; // body frame
        float inertiaAboutOrigin;
        b2Vec2 bodyVelocity;
    };
    const Case cases[] = {
        {"static body", b2_staticBody, kParticleWater, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}},
        {"dynamic body head-on", b2_dynamicBody, kParticleWater, {0.0f, 0.0f}, 1.0f, {0.0f, -2.0f}},
        {"dynamic body off its centre", b2_dynamicBody, kParticleWater, {0.4f, 0.0f}, 0.54f, {0.0f, -2.0f}},
        {"viscous under a sliding body", b2_dynamicBody, kParticleViscous, {0.0f, 0.0f}, 1.0f, {3.0f, -2.0f}},
        {"wall under a dynamic body", b2_dynamicBody, kParticleWall, {0.0f, 0.0f}, 1.0f, {0.0f, -2.0f}},
        {"wall on a static body", b2_staticBody, kParticleWall, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}},
        {"body moving away", b2_dynamicBody, kParticleWater, {0.0f, 0.0f}, 1.0f, {0.0f, 2.0f}},
    };
    constexpr float kBodyMass = 1.6875f;
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        particles->SetDamping(1.0f);
        b2Body* body = Body(c.type, b2Vec2(0.0f, 2.0f));
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        Fixture(body, circle);
        BodyModel model{0.0f, 0.0f, b2Vec2(0.0f, 0.75f) - (b2Vec2(0.0f, 2.0f) + c.centreOfMass)};
        if (c.type == b2_dynamicBody)
        {
            b2MassData mass;
            mass.mass = kBodyMass;
            mass.center = c.centreOfMass;
            mass.I = c.inertiaAboutOrigin;
            PhysicsKit_SetMassData(body, mass);
            PhysicsKit_SetLinearVelocity(body, c.bodyVelocity);
            model.inverseMass = 1.0f / kBodyMass;
            model.inverseInertia = 1.0f / (c.inertiaAboutOrigin - kBodyMass * c.centreOfMass.LengthSquared());
        }
        const int32_t index = Add(b2Vec2(0.0f, 0.75f), c.flags);
        PhysicsParticles_UpdateContacts(particles->m_storage); // seen near fixtures from its first step

        particles->Step(kStep);

        const Motion expected = ExpectedAtFixture({b2Vec2(0.0f, 0.0f), c.bodyVelocity, 0.0f}, model,
                                                  c.flags == kParticleWall, c.flags == kParticleViscous);
        ExpectVelocity(particles->Velocity(index), expected.particle, c.name);
        ExpectVelocity(body->GetLinearVelocity(), expected.body, c.name);
        EXPECT_NEAR(body->GetAngularVelocity(), expected.spin, kTolerance) << c.name;
        EXPECT_TRUE(particles->Velocity(index).IsValid()) << c.name;
        PhysicsKit_DestroyBody(world, body);
    }
    // The worked figures of the head-on case and the static one.
    const BodyModel headOn{1.0f / kBodyMass, 1.0f, b2Vec2(0.0f, -1.25f)};
    const Motion h = ExpectedAtFixture({b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, -2.0f), 0.0f}, headOn, false, false);
    EXPECT_NEAR(h.particle.y, -0.480469f, 1e-4f);
    EXPECT_NEAR(h.body.y, -1.839844f, 1e-4f);
    const Motion s = ExpectedAtFixture({b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), 0.0f}, {}, false, false);
    EXPECT_NEAR(s.particle.y, -0.1875f, 1e-4f);
    EXPECT_TRUE(g_kitFailures.empty());
}

} // namespace particlestep
