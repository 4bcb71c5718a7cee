// The particle and group flags in the step, each against the kit's
// published equations worked out for two or three particles over one step
// of h = 1/60 s (radius 0.5 m, so a diameter of 1 m and a critical speed
// of diameter / h = 60 m/s): spring pairs, elastic triads, powder, surface
// tension, colour mixing and solid groups. Without gravity and damping
// (Quiet) unless said, so that only the force under test changes
// velocities.
#include "tests/Files/Physics/PhysicsParticleStepWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace particlestep
{
namespace
{

constexpr float kRadius = 0.5f;
constexpr float kTolerance = 1e-4f;

void ExpectVelocity(const CPhysicsParticleSystem& particles, int32_t index, b2Vec2 expected, const char* what)
{
    EXPECT_NEAR(particles.Velocity(index).x, expected.x, kTolerance) << what << ", particle " << index;
    EXPECT_NEAR(particles.Velocity(index).y, expected.y, kTolerance) << what << ", particle " << index;
}

// Two particles at (0, 0) and (0.75, 0): the group-filling grid's spacing
// (0.75 diameters) along x.
b2PolygonShape TwoInARow()
{
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.2f, b2Vec2(0.375f, 0.0f), 0.0f);
    return shape;
}

// Three particles at (0, 0), (0.75, 0) and (0, 0.75).
b2PolygonShape ThreeInACorner()
{
    const b2Vec2 corners[] = {{-0.1f, -0.1f}, {1.0f, -0.1f}, {-0.1f, 1.0f}};
    b2PolygonShape shape;
    shape.Set(corners, 3);
    return shape;
}

// The kit's push along x on a particle at x = 0 from one at x = distance
// (the other takes the opposite), at radius 0.5 m and critical speed
// 60 m/s, with the contact's weight w and normal length n as the kit
// measures them (within 0.2 % of 1 - distance and 1):
// - powder: apart by 0.5 x 60 x (w - 0.25) n when w is above 0.25 (the
//   grid spacing's weight);
// - tensile: each sums W = w and S = (1 - w) w n (minus for a, plus for
//   b); apart by (0.1 x 60 (Wa + Wb - 2) + 0.2 x 60 (Sb - Sa) . n) w n.
float PowderPush(float distance)
{
    const KitContact c = KitContactAt(distance, 2.0f * kRadius);
    return c.weight > 0.25f ? -30.0f * (c.weight - 0.25f) * c.normal : 0.0f;
}

float TensilePush(float distance)
{
    const KitContact c = KitContactAt(distance, 2.0f * kRadius);
    const float surface = 2.0f * (1.0f - c.weight) * c.weight * c.normal * c.normal;
    return -(6.0f * (2.0f * c.weight - 2.0f) + 12.0f * surface) * c.weight * c.normal;
}

} // namespace

// ---- Spring pairs -----------------------------------------------------------------------------

// The pair made at (0, 0) and (0.75, 0) keeps r0 = 0.75. With b moved to
// d = pb - pa at r1 = |d|, the kit's spring gives b the velocity change
// (k / h) s (r0 - r1) / r1 d and a the opposite, k = 0.25 (its default
// spring strength), s the group's strength; k / h = 15 per second. Each
// takes the impulse mass x that (mass 1 x 0.75^2 = 0.5625 kg): 3.797 N s
// when stretched to 1.2 m.
TEST_F(ParticleStepWorld, SpringPairsReturnTowardTheirRestLengthByTheKitsImpulse)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        float strength;
        b2Vec2 b;
        b2Vec2 expectedA; // b's is the opposite
    };
    const Case cases[] = {
        // 15 x (0.75 - 1.2) / 1.2 x 1.2 = -6.75: they pull together.
        {"stretched", kParticleSpring, 1.0f, {1.2f, 0.0f}, {6.75f, 0.0f}},
        // 15 x 0.3 = 4.5: pushed apart (0.45 m apart their weights, 0.55
        // each, stay below the pressure's rest weight).
        {"compressed", kParticleSpring, 1.0f, {0.45f, 0.0f}, {-4.5f, 0.0f}},
        {"half the group's strength", kParticleSpring, 0.5f, {1.2f, 0.0f}, {3.375f, 0.0f}},
        // r1 = 1.08167: 15 x (0.75 - r1) / r1 = -4.59941 times (0.9, 0.6).
        {"stretched across", kParticleSpring, 1.0f, {0.9f, 0.6f}, {4.13947f, 2.75962f}},
        {"water has no pair", kParticleWater, 1.0f, {1.2f, 0.0f}, {0.0f, 0.0f}},
    };
    const b2PolygonShape shape = TwoInARow();
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        ASSERT_NE(Group(shape, c.flags, 0u, c.strength), nullptr) << c.name;
        ASSERT_EQ(particles->Count(), 2) << c.name;
        const CPhysicsParticleSystem::Storage* storage = particles->m_storage;
        ASSERT_EQ(storage->pairs.size(), c.flags == kParticleSpring ? 1u : 0u) << c.name;
        if (!storage->pairs.empty())
        {
            EXPECT_NEAR(storage->pairs[0].distance, 0.75f, 1e-6f) << c.name;
        }
        Place(1, c.b);

        particles->Step(kStep);

        ExpectVelocity(*particles, 0, c.expectedA, c.name);
        ExpectVelocity(*particles, 1, -c.expectedA, c.name);
    }
}

// ---- Elastic triads ---------------------------------------------------------------------------

// The triad made at (0, 0), (0.75, 0), (0, 0.75) keeps the offsets from its
// centre (0.25, 0.25): o = (-0.25, -0.25), (0.5, -0.25), (-0.25, 0.5). Now
// at p with centre c and offsets q = p - c, the kit turns o by the rotation
// R whose sine and cosine are in the ratio of sum(o x q) to sum(o . q), and
// changes each velocity by (k / h) s (R o - q), k = 0.25 (its default
// elastic strength): 15 (R o - q) per second at s = 1. The kit scales R by
// its fast inverse square root, 0.17 % short of unit length here, so a
// triangle in its made shape is drawn in by 15 x 0.0017 q (about
// 0.01 m/s).
namespace
{

b2Vec2 KitElasticChange(const b2Vec2 (&o)[3], const b2Vec2 (&at)[3], int corner)
{
    const b2Vec2 c = (1.0f / 3.0f) * (at[0] + at[1] + at[2]);
    float s = 0.0f;
    float cosine = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        s += b2Cross(o[k], at[k]);
        cosine += b2Dot(o[k], at[k]);
    }
    const float inverse = PhysicsParticles_InverseSqrt(s * s + cosine * cosine);
    b2Rot r;
    r.s = s * inverse;
    r.c = cosine * inverse;
    return 15.0f * (b2Mul(r, o[corner]) - (at[corner] - c));
}

} // namespace

TEST_F(ParticleStepWorld, ElasticTrianglesReturnTowardTheirShape)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        b2Vec2 at[3];
        b2Vec2 expected[3];
    };
    // Sheared (the third corner moved to (0.3, 0.75)): c = (0.35, 0.25),
    // R = (sin, cos) (-0.216930, 0.976187).
    // Turned by 30 degrees about the centre: R is that turn and R o = q,
    // nothing to restore.
    const float s30 = 0.5f;
    const float c30 = std::sqrt(3.0f) / 2.0f;
    const auto turned = [&](b2Vec2 o)
    { return b2Vec2(0.25f, 0.25f) + b2Vec2(c30 * o.x - s30 * o.y, s30 * o.x + c30 * o.y); };
    const Case cases[] = {
        {"sheared",
         kParticleElastic,
         {{0.0f, 0.0f}, {0.75f, 0.0f}, {0.3f, 0.75f}},
         {{0.775809f, 0.902788f}, {0.507914f, -1.537680f}, {-1.283723f, 0.634892f}}},
        {"turned",
         kParticleElastic,
         {turned({-0.25f, -0.25f}), turned({0.5f, -0.25f}), turned({-0.25f, 0.5f})},
         {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}},
        {"water has no triad",
         kParticleWater,
         {{0.0f, 0.0f}, {0.75f, 0.0f}, {0.3f, 0.75f}},
         {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}}},
    };
    const b2PolygonShape shape = ThreeInACorner();
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        ASSERT_NE(Group(shape, c.flags), nullptr) << c.name;
        ASSERT_EQ(particles->Count(), 3) << c.name;
        ASSERT_EQ(particles->m_storage->triads.size(), c.flags == kParticleElastic ? 1u : 0u) << c.name;
        for (int32_t i = 0; i < 3; ++i)
            Place(i, c.at[i]);

        particles->Step(kStep);

        const b2Vec2 made[3] = {{-0.25f, -0.25f}, {0.5f, -0.25f}, {-0.25f, 0.5f}};
        for (int32_t i = 0; i < 3; ++i)
        {
            const b2Vec2 kit = c.flags == kParticleElastic ? KitElasticChange(made, c.at, i) : b2Vec2(0.0f, 0.0f);
            EXPECT_NEAR(kit.x, c.expected[i].x, 0.02f) << c.name;
            EXPECT_NEAR(kit.y, c.expected[i].y, 0.02f) << c.name;
            ExpectVelocity(*particles, i, kit, c.name);
        }
    }
}

// ---- Powder and surface tension ---------------------------------------------------------------

// Particles at x = 0 and x = distance (normal +x), one step: the kit's
// pair forces of PowderPush and TensilePush (either particle of its kind).
// With w = 1 - distance: powder 7.5 m/s each at w = 0.5; tensile at
// w = 0.25 (-9 + 4.5) 0.25 = -1.125 (together), at w = 0.5 (-6 + 6) 0.5 = 0,
// at w = 0.75 (-3 + 4.5) 0.75 = 1.125 (apart), give or take the kit's
// measure. Water pairs get nothing: their weights stay below the pressure's
// rest weight.
TEST_F(ParticleStepWorld, PowderRepelsAndTensileParticlesHoldTogetherAsTheKitsPairForces)
{
    struct Case
    {
        const char* name;
        uint32_t flagsA, flagsB;
        float distance;
        float expectedA; // along x; b's is the opposite
    };
    const Case cases[] = {
        {"powder pair", kParticlePowder, kParticlePowder, 0.5f, PowderPush(0.5f)},
        {"powder beside water", kParticlePowder, kParticleWater, 0.5f, PowderPush(0.5f)},
        {"powder at the grid spacing's weight", kParticlePowder, kParticlePowder, 0.8f, 0.0f},
        {"water pair", kParticleWater, kParticleWater, 0.5f, 0.0f},
        {"tensile pair together", kParticleTensile, kParticleTensile, 0.75f, TensilePush(0.75f)},
        {"tensile pair at half weight", kParticleTensile, kParticleTensile, 0.5f, TensilePush(0.5f)},
        {"tensile pair apart", kParticleTensile, kParticleTensile, 0.25f, TensilePush(0.25f)},
        {"tensile beside water", kParticleWater, kParticleTensile, 0.75f, TensilePush(0.75f)},
    };
    EXPECT_NEAR(PowderPush(0.5f), -7.5f, 0.02f);
    EXPECT_NEAR(TensilePush(0.75f), 1.125f, 0.02f);
    EXPECT_NEAR(TensilePush(0.25f), -1.125f, 0.02f);
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        const int32_t a = Add(b2Vec2(0.0f, 0.0f), c.flagsA);
        const int32_t b = Add(b2Vec2(c.distance, 0.0f), c.flagsB);

        particles->Step(kStep);

        ExpectVelocity(*particles, a, b2Vec2(c.expectedA, 0.0f), c.name);
        ExpectVelocity(*particles, b, b2Vec2(-c.expectedA, 0.0f), c.name);
    }
}

// Three powder particles 0.1 m apart in a row (weights 0.9, 0.9 and 0.8 for
// the outer pair): water would be compressed (each weighs 1.7 to 1.8), but
// powder adds no pressure, so only the powder pushes act: about 30 x 0.65 =
// 19.5 between neighbours and 30 x 0.55 = 16.5 between the outer two; the
// middle one's cancel.
TEST_F(ParticleStepWorld, CrowdedPowderFeelsNoPressure)
{
    Quiet(kRadius);
    for (float x : {-0.1f, 0.0f, 0.1f})
        Add(b2Vec2(x, 0.0f), kParticlePowder);

    particles->Step(kStep);

    const float outer = PowderPush(0.1f) + PowderPush(0.2f);
    EXPECT_NEAR(outer, -36.0f, 0.1f);
    ExpectVelocity(*particles, 0, b2Vec2(outer, 0.0f), "left");
    ExpectVelocity(*particles, 1, b2Vec2(0.0f, 0.0f), "middle");
    ExpectVelocity(*particles, 2, b2Vec2(-outer, 0.0f), "right");
}

// ---- Colour mixing ----------------------------------------------------------------------------

// Two particles 0.5 m apart. Where both mix colours, each channel moves by
// d = (128 (b - a)) >> 8 (the kit's mixing strength 0.5 as 128 / 256,
// rounded down): a gains d, b loses it.
TEST_F(ParticleStepWorld, ColourMixingParticlesExchangeTheKitsShareOfColourInOneStep)
{
    struct Case
    {
        const char* name;
        uint32_t flagsA, flagsB;
        float distance;
        PhysicsParticleColour a, b;
        PhysicsParticleColour expectedA, expectedB;
    };
    const Case cases[] = {
        // d = -128 in red, 127 in blue.
        {"red and blue",
         kParticleColourMixing,
         kParticleColourMixing,
         0.5f,
         {255, 0, 0, 255},
         {0, 0, 255, 255},
         {127, 0, 127, 255},
         {128, 0, 128, 255}},
        // Differences 1, -1, 0 and 160: d = 0, -1 (rounded down), 0, 80.
        {"small differences round down",
         kParticleColourMixing,
         kParticleColourMixing,
         0.5f,
         {10, 20, 30, 40},
         {11, 19, 30, 200},
         {10, 19, 30, 120},
         {11, 20, 30, 120}},
        {"one of them mixes",
         kParticleColourMixing,
         kParticleWater,
         0.5f,
         {255, 0, 0, 255},
         {0, 0, 255, 255},
         {255, 0, 0, 255},
         {0, 0, 255, 255}},
        {"not in contact",
         kParticleColourMixing,
         kParticleColourMixing,
         1.5f,
         {255, 0, 0, 255},
         {0, 0, 255, 255},
         {255, 0, 0, 255},
         {0, 0, 255, 255}},
    };
    const auto expectColour = [](PhysicsParticleColour got, PhysicsParticleColour expected, const char* what)
    {
        EXPECT_EQ(got.r, expected.r) << what;
        EXPECT_EQ(got.g, expected.g) << what;
        EXPECT_EQ(got.b, expected.b) << what;
        EXPECT_EQ(got.a, expected.a) << what;
    };
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        const int32_t a = Add(b2Vec2(0.0f, 0.0f), c.flagsA, b2Vec2(0.0f, 0.0f), 0, c.a);
        const int32_t b = Add(b2Vec2(c.distance, 0.0f), c.flagsB, b2Vec2(0.0f, 0.0f), 0, c.b);

        particles->Step(kStep);

        expectColour(particles->Colour(a), c.expectedA, c.name);
        expectColour(particles->Colour(b), c.expectedB, c.name);
    }
}

// ---- Solid groups -----------------------------------------------------------------------------

// A circle of radius 0.8 m fills with five particles in a plus: the centre
// (index 2) touches four at 0.75 m (weight 1 in all: inside), each arm only
// the centre (0.25: on the surface). The kit's depth: arms 0, the centre
// one contact's distance, 1 - w = 0.75 diameters = 0.75 m (as the kit
// measures w, 0.749145). A water particle at (0.25, 0.25) touches the
// centre at w = 1 - 0.353553 = 0.646447 along n = (1, 1) / sqrt(2); the
// kit's ejection pushes the pair apart by (0.5 / h) x (0.75 + 0) x w =
// 14.5450 m/s (10.2849 along each axis; 10.2720 as the kit measures).
// The same group without the solid flag pushes nothing, so the water
// particle's velocity differs between the two by exactly that (pressure,
// the same in both, cancels).
TEST_F(ParticleStepWorld, ASolidGroupPushesAWaterParticleOutOfItsVolume)
{
    b2CircleShape circle;
    circle.m_radius = 0.8f;
    const float centreDepth = 1.0f - KitContactAt(0.75f, 1.0f).weight;
    const float inverse = PhysicsParticles_InverseSqrt(0.125f);
    const float pushed = 30.0f * centreDepth * (1.0f - 0.125f * inverse) * (0.25f * inverse);
    EXPECT_NEAR(pushed, 10.28490f, 0.02f);
    b2Vec2 water[2];
    b2Vec2 centre[2];
    const uint32_t kinds[2] = {0u, kParticleGroupSolid};
    for (int kind = 0; kind < 2; ++kind)
    {
        const uint32_t groupFlags = kinds[kind];
        Quiet(kRadius);
        PhysicsParticleGroup* group = Group(circle, kParticleWater, groupFlags);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(particles->GroupCount(group), 5);
        ASSERT_EQ(particles->Position(2), b2Vec2(0.0f, 0.0f));
        const std::vector<float>& depth = particles->m_storage->depth;
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_NEAR(depth[size_t(i)], groupFlags != 0u && i == 2 ? centreDepth : 0.0f, 1e-6f) << i;
        const int32_t index = Add(b2Vec2(0.25f, 0.25f));

        particles->Step(kStep);

        water[kind] = particles->Velocity(index);
        centre[kind] = particles->Velocity(2);
    }
    EXPECT_NEAR(water[1].x - water[0].x, pushed, kTolerance);
    EXPECT_NEAR(water[1].y - water[0].y, pushed, kTolerance);
    EXPECT_NEAR(centre[1].x - centre[0].x, -pushed, kTolerance);
    EXPECT_NEAR(centre[1].y - centre[0].y, -pushed, kTolerance);
}

// Depth is measured when the flag arrives and dropped when it goes.
TEST_F(ParticleStepWorld, ASolidFlagSetLaterMeasuresDepthAndClearingItDropsIt)
{
    b2CircleShape circle;
    circle.m_radius = 0.8f;
    Quiet(kRadius);
    PhysicsParticleGroup* group = Group(circle, kParticleWater);
    ASSERT_NE(group, nullptr);
    const std::vector<float>& depth = particles->m_storage->depth;
    const float centreDepth = 1.0f - KitContactAt(0.75f, 1.0f).weight;
    EXPECT_EQ(depth[2], 0.0f);
    particles->SetGroupFlags(group, kParticleGroupSolid);
    EXPECT_NEAR(depth[2], centreDepth, 1e-6f);
    particles->SetGroupFlags(group, kParticleGroupSolid | kParticleGroupRigid);
    EXPECT_NEAR(depth[2], centreDepth, 1e-6f);
    particles->SetGroupFlags(group, 0u);
    EXPECT_EQ(depth[2], 0.0f);
}

// ---- Connections: how they are made and how they follow the particles ------------------------

// The triangles are those of the nearest-point diagram's dual: of four
// points A (0, 0), B (2, 0), C (0, 2) and D, the pair of triangles whose
// circumcircles hold no fourth point. D at (2.2, 2.1) lies outside the
// circle through A, B and C (centre (1, 1), radius 1.414; D 1.628 from its
// centre), so the diagonal is B-C; at (1.9, 1.8) it lies inside (1.204), so
// the diagonal is A-D. They come corner by corner of the map's grid, row by
// row from the lowest: at each corner where the owners a b (below) and c d
// (above) differ across b-c, a b c and then b d c, corners in that order;
// a triangle met at two corners comes twice (three points in a line, whose
// cells touch at two corners). The map's claims wait in a queue of at most
// 4 x width^2: on the 3 x 13 cells of ten points in two columns 1 m apart
// and rows 1.5 m apart (cells of 0.5 m, a queue of 36), corrections are
// lost and the second rectangle (2, 3, 4, 5: all four on one circle, so
// either diagonal is a neighbour) splits along 2-5 where a map that kept
// every claim splits it along 3-4, as the others. Degenerate input gives
// none.
TEST_F(ParticleStepWorld, TriangulationGivesTheTrianglesOfTheNearestPointMapInItsOrder)
{
    struct Case
    {
        const char* name;
        std::vector<b2Vec2> points;
        float cellSize;
        bool made;
        std::vector<PhysicsParticleTriangle> expected;
    };
    const float nan = std::nanf("");
    std::vector<b2Vec2> twoColumns;
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t column = 0; column < 2; ++column)
            twoColumns.push_back(b2Vec2(float(column), 1.5f * float(row)));
    const Case cases[] = {
        {"diagonal B-C", {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}, {2.2f, 2.1f}}, 0.05f, true, {{0, 1, 2}, {1, 3, 2}}},
        {"diagonal A-D", {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}, {1.9f, 1.8f}}, 0.05f, true, {{0, 1, 3}, {0, 3, 2}}},
        {"one triangle", {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}}, 0.05f, true, {{0, 1, 2}}},
        {"three in a line, twice",
         {{6.0f, 2.0f}, {4.0f, 5.0f}, {6.0f, 7.0f}, {5.0f, 6.0f}},
         1.0f,
         true,
         {{1, 2, 3}, {3, 2, 1}}},
        {"claims lost to the queue's bound",
         twoColumns,
         0.5f,
         true,
         {{0, 1, 2}, {1, 3, 2}, {2, 5, 4}, {2, 3, 5}, {4, 5, 6}, {5, 7, 6}, {6, 7, 8}, {7, 9, 8}}},
        {"two points", {{0.0f, 0.0f}, {2.0f, 0.0f}}, 0.05f, true, {}},
        {"no cell size", {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}}, 0.0f, false, {}},
        {"cell size not a number", {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}}, nan, false, {}},
        {"a point not a number", {{0.0f, 0.0f}, {2.0f, 0.0f}, {nan, 2.0f}}, 0.05f, false, {}},
        {"too many cells", {{0.0f, 0.0f}, {1e6f, 0.0f}, {0.0f, 1e6f}}, 0.05f, false, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<PhysicsParticleTriangle> triangles{{7, 7, 7}};
        EXPECT_EQ(PhysicsParticles_Triangulate(c.points, c.cellSize, &triangles), c.made) << c.name;
        EXPECT_EQ(triangles, c.expected) << c.name;
    }
}

// A map whose flood leaves cells without an owner, the queue's bound being
// too tight for the points (here 3 x 81 cells, 243 points and a queue of
// 36 claims), is built again without the bound: every point of a column of
// three 0.3 m apart, 81 rows high, on cells of 0.15 m, is in triangles with
// its neighbours, two per square of the grid and none twice.
TEST_F(ParticleStepWorld, TriangulationOfATallColumnKeepsEveryClaim)
{
    std::vector<b2Vec2> points;
    for (int32_t row = 0; row < 81; ++row)
        for (int32_t column = 0; column < 3; ++column)
            points.push_back(b2Vec2(0.3f * float(column), 0.3f * float(row)));
    std::vector<PhysicsParticleTriangle> triangles;
    ASSERT_TRUE(PhysicsParticles_Triangulate(points, 0.15f, &triangles));
    EXPECT_EQ(triangles.size(), size_t(2 * 2 * 80));
    std::vector<PhysicsParticleTriangle> sorted = triangles;
    for (PhysicsParticleTriangle& triangle : sorted)
        std::sort(triangle.begin(), triangle.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (const PhysicsParticleTriangle& triangle : triangles)
    {
        const int32_t rowA = triangle[0] / 3;
        const int32_t rowC = triangle[2] / 3;
        EXPECT_LE(std::abs(rowA - rowC), 1);
    }
}

// A 2 x 2 m elastic box at radius 0.5 m holds the 3 x 3 grid points -0.75,
// 0, 0.75 (particles 0 to 8, row by row from the lowest). Its map has 5 x 5
// cells of half the 0.75 m stride, each point on a cell corner; a corner
// halfway between points goes to the one whose flood came first, the lower
// index, so every square of four neighbours (lower left a, lower right b,
// upper left c, upper right d) splits along b-c into the triads a b c and
// b d c, square by square, row by row: (0 1 3) (1 4 3) (1 2 4) (2 5 4)
// (3 4 6) (4 7 6) (4 5 7) (5 8 7). Every side (0.75 or 1.06 m) is under
// two diameters. Each keeps its corners' offsets from its centre: (0 1 3)
// has the centre (-0.5, -0.5).
TEST_F(ParticleStepWorld, ASquareGroupsTriadsSplitEachSquareAlongTheSameDiagonal)
{
    Quiet(kRadius);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    ASSERT_NE(Group(box, kParticleElastic), nullptr);
    ASSERT_EQ(particles->Count(), 9);
    EXPECT_EQ(particles->Position(1), b2Vec2(0.0f, -0.75f));
    EXPECT_EQ(particles->Position(3), b2Vec2(-0.75f, 0.0f));

    const std::vector<PhysicsParticleTriad>& triads = particles->m_storage->triads;
    std::vector<PhysicsParticleTriangle> corners;
    for (const PhysicsParticleTriad& triad : triads)
        corners.push_back({triad.a, triad.b, triad.c});
    EXPECT_EQ(corners, (std::vector<PhysicsParticleTriangle>{
                           {0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}, {3, 4, 6}, {4, 7, 6}, {4, 5, 7}, {5, 8, 7}}));
    ASSERT_FALSE(triads.empty());
    EXPECT_EQ(triads[0].pa, b2Vec2(-0.25f, -0.25f));
    EXPECT_EQ(triads[0].pb, b2Vec2(0.5f, -0.25f));
    EXPECT_EQ(triads[0].pc, b2Vec2(-0.25f, 0.5f));
    EXPECT_EQ(triads[0].flags, kParticleElastic);
}

namespace
{

PhysicsParticleGroupDef GroupAt(const b2Shape& shape, uint32_t flags, b2Vec2 position, float strength)
{
    PhysicsParticleGroupDef definition{};
    definition.flags = flags;
    definition.position = position;
    definition.strength = strength;
    definition.shape = &shape;
    return definition;
}

// Three particles in a row at x = 0, 0.75 and 1.5.
b2PolygonShape ThreeInARow()
{
    b2PolygonShape shape;
    shape.SetAsBox(0.9f, 0.2f, b2Vec2(0.75f, 0.0f), 0.0f);
    return shape;
}

} // namespace

// Spring pairs of a row of three, (0, 1) and (1, 2) (the ends are 1.5 m
// apart: no pair). Removing a particle renumbers the pairs with the
// particles and drops those that lost one: after the first goes, the
// remaining pair joins the new 0 and 1, and pulls them (stretched to 1.2 m,
// -6.75 m/s as in the spring test); after the middle one goes, none is left.
TEST_F(ParticleStepWorld, SpringPairsFollowTheirParticlesWhenOthersAreRemoved)
{
    struct Case
    {
        const char* name;
        int32_t removed;
        size_t pairsLeft;
    };
    const Case cases[] = {{"first", 0, 1u}, {"middle", 1, 0u}, {"last", 2, 1u}};
    const b2PolygonShape row = ThreeInARow();
    for (const Case& c : cases)
    {
        Quiet(kRadius);
        ASSERT_NE(particles->CreateGroup(GroupAt(row, kParticleSpring, b2Vec2(0.0f, 0.0f), 1.0f)), nullptr);
        ASSERT_EQ(particles->Count(), 3) << c.name;
        ASSERT_EQ(particles->m_storage->pairs.size(), 2u) << c.name;
        particles->DestroyParticle(c.removed);

        particles->Step(kStep);

        const CPhysicsParticleSystem::Storage* storage = particles->m_storage;
        ASSERT_EQ(particles->Count(), 2) << c.name;
        EXPECT_EQ(PhysicsParticles_Validate(storage), nullptr) << c.name;
        ASSERT_EQ(storage->pairs.size(), c.pairsLeft) << c.name;
        if (c.pairsLeft == 0u)
            continue;
        EXPECT_EQ(storage->pairs[0].a, 0) << c.name;
        EXPECT_EQ(storage->pairs[0].b, 1) << c.name;
        Place(0, b2Vec2(0.0f, 0.0f));
        Place(1, b2Vec2(1.2f, 0.0f));
        particles->m_storage->velocities.assign(2, b2Vec2(0.0f, 0.0f));

        particles->Step(kStep);

        ExpectVelocity(*particles, 0, b2Vec2(6.75f, 0.0f), c.name);
        ExpectVelocity(*particles, 1, b2Vec2(-6.75f, 0.0f), c.name);
    }
}

// Joining two spring groups side by side (particles at 0, 0.75 and at 1.5,
// 2.25, strengths 1 and 0.5) pairs the neighbours across them, 0.75 m
// apart, at the weaker strength; the pairs within each stay as they were.
// Two elastic groups likewise gain the triads that cross between them,
// each with particles of both.
TEST_F(ParticleStepWorld, JoiningGroupsConnectsTheirNeighboursAcrossAtTheWeakerStrength)
{
    const b2PolygonShape two = TwoInARow();
    Quiet(kRadius);
    PhysicsParticleGroup* a = particles->CreateGroup(GroupAt(two, kParticleSpring, b2Vec2(0.0f, 0.0f), 1.0f));
    PhysicsParticleGroup* b = particles->CreateGroup(GroupAt(two, kParticleSpring, b2Vec2(1.5f, 0.0f), 0.5f));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(particles->m_storage->pairs.size(), 2u);

    particles->JoinGroups(a, b);

    const std::vector<PhysicsParticlePair>& pairs = particles->m_storage->pairs;
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].a, 1);
    EXPECT_EQ(pairs[2].b, 2);
    EXPECT_NEAR(pairs[2].distance, 0.75f, 1e-6f);
    EXPECT_EQ(pairs[2].strength, 0.5f);
    EXPECT_EQ(PhysicsParticles_Validate(particles->m_storage), nullptr);

    const b2PolygonShape corner = ThreeInACorner();
    Quiet(kRadius);
    a = particles->CreateGroup(GroupAt(corner, kParticleElastic, b2Vec2(0.0f, 0.0f), 1.0f));
    b = particles->CreateGroup(GroupAt(corner, kParticleElastic, b2Vec2(0.75f, 0.75f), 0.25f));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(particles->m_storage->triads.size(), 2u);

    particles->JoinGroups(a, b);

    const std::vector<PhysicsParticleTriad>& triads = particles->m_storage->triads;
    ASSERT_GT(triads.size(), 2u);
    for (size_t k = 2; k < triads.size(); ++k)
    {
        const int32_t fromA = int32_t(triads[k].a < 3) + int32_t(triads[k].b < 3) + int32_t(triads[k].c < 3);
        EXPECT_GT(fromA, 0) << k;
        EXPECT_LT(fromA, 3) << k;
        EXPECT_EQ(triads[k].strength, 0.25f) << k;
    }
    EXPECT_EQ(PhysicsParticles_Validate(particles->m_storage), nullptr);
}

// A join pairs every two neighbours across the groups, closer than a
// diameter, as soon as any particle of either group is a spring particle
// (the pair keeps its own particles' flags, which decide whether it
// pulls): water groups at 0, 0.75 and 1.5, 2.25 whose first particle was
// made a spring since gain the pair (1, 2), 0.75 m apart, with no spring
// flag; all water, they gain none.
TEST_F(ParticleStepWorld, AJoinPairsNeighboursAcrossWhenEitherGroupHoldsASpringParticle)
{
    const b2PolygonShape two = TwoInARow();
    for (const bool spring : {true, false})
    {
        Quiet(kRadius);
        PhysicsParticleGroup* a = particles->CreateGroup(GroupAt(two, kParticleWater, b2Vec2(0.0f, 0.0f), 1.0f));
        PhysicsParticleGroup* b = particles->CreateGroup(GroupAt(two, kParticleWater, b2Vec2(1.5f, 0.0f), 0.5f));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        if (spring)
            particles->SetFlags(0, kParticleSpring);

        particles->JoinGroups(a, b);

        const std::vector<PhysicsParticlePair>& pairs = particles->m_storage->pairs;
        ASSERT_EQ(pairs.size(), spring ? 1u : 0u) << spring;
        if (!spring)
            continue;
        EXPECT_EQ(pairs[0].a, 1);
        EXPECT_EQ(pairs[0].b, 2);
        EXPECT_EQ(pairs[0].flags, kParticleWater);
        EXPECT_EQ(pairs[0].strength, 0.5f);
        EXPECT_NEAR(pairs[0].distance, 0.75f, 1e-6f);
    }
}

} // namespace particlestep
