// The step's geometry: the neighbour search (which pairs, in which order,
// weighed how) and the distances to fixtures, against direct computations
// and the kit's rules worked out by hand.
#include "tests/Files/Physics/PhysicsParticleStepWorld.h"

#include <cmath>
#include <random>
#include <set>
#include <utility>

namespace particlestep
{
namespace
{

void AddAt(CPhysicsParticleSystem& system, b2Vec2 position)
{
    PhysicsParticleDef definition{};
    definition.position = position;
    system.CreateParticle(definition);
}

} // namespace

// The kit's fast inverse square root: one Newton step from the bit-level
// guess, within 0.2 % of 1 / sqrt(x) and below it.
TEST(ParticleContacts, TheInverseSquareRootIsTheKitsApproximation)
{
    EXPECT_FLOAT_EQ(PhysicsParticles_InverseSqrt(1.0f), 0.99830717f);
    EXPECT_FLOAT_EQ(PhysicsParticles_InverseSqrt(0.25f), 1.9966143f);
    for (float x : {1e-6f, 0.01f, 0.3f, 2.0f, 77.0f, 1e6f})
    {
        const float exact = 1.0f / std::sqrt(x);
        EXPECT_LE(PhysicsParticles_InverseSqrt(x), exact) << x;
        EXPECT_GT(PhysicsParticles_InverseSqrt(x), 0.998f * exact) << x;
    }
}

// Every pair closer than a diameter once, weighed 1 - distance / diameter
// along a normal from a to b (each to within the inverse square root), for
// random particles, pairs on tag borders, coincident ones (weight 1, no
// normal) and pairs far beyond the tags' 2048 diameters either way, whose
// rows and columns are clamped.
TEST(ParticleContacts, FindsExactlyThePairsCloserThanADiameter)
{
    CPhysicsParticleSystem system(nullptr);
    CPhysicsParticleSystem::Storage* storage = system.m_storage;
    system.SetRadius(0.5f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-4.0f, 4.0f);
    for (int i = 0; i < 300; ++i)
        AddAt(system, b2Vec2(coordinate(random), coordinate(random)));
    for (b2Vec2 p :
         {b2Vec2(1.0f, 1.0f), b2Vec2(1.0f, 1.0f), b2Vec2(1.999f, 1.0f), b2Vec2(-1.0f, -1.0f), b2Vec2(-0.001f, -1.0f),
          b2Vec2(5000.0f, 0.0f), b2Vec2(5000.5f, 0.2f), b2Vec2(5001.0f, -0.3f), b2Vec2(-3.0f, 9000.0f),
          b2Vec2(-3.0f, 9000.7f), b2Vec2(-9000.0f, -9000.0f), b2Vec2(-9000.2f, -8999.5f)})
        AddAt(system, p);

    std::vector<PhysicsParticleContact> found;
    PhysicsParticles_FindContacts(storage, &found);
    PhysicsParticles_UpdateContacts(storage);

    for (const std::vector<PhysicsParticleContact>* contacts : {&found, &storage->buffers.contacts})
    {
        std::set<std::pair<int32_t, int32_t>> pairs;
        for (const PhysicsParticleContact& c : *contacts)
        {
            ASSERT_TRUE(pairs.insert({std::min(c.a, c.b), std::max(c.a, c.b)}).second) << "pair reported twice";
            const b2Vec2 d = storage->positions[c.b] - storage->positions[c.a];
            const float distance = d.Length();
            EXPECT_NEAR(c.weight, 1.0f - distance, 2e-3f * distance + 1e-6f);
            if (distance > 0.0f)
            {
                EXPECT_NEAR(c.normal.Length(), 1.0f, 2e-3f);
                EXPECT_GT(b2Dot(c.normal, d), 0.99f * distance);
            }
            else
                EXPECT_EQ(c.normal, b2Vec2(0.0f, 0.0f));
        }
        std::set<std::pair<int32_t, int32_t>> expected;
        for (int32_t a = 0; a < system.Count(); ++a)
            for (int32_t b = a + 1; b < system.Count(); ++b)
                if (b2DistanceSquared(storage->positions[a], storage->positions[b]) < 1.0f)
                    expected.insert({a, b});
        EXPECT_EQ(pairs, expected);
        EXPECT_EQ(pairs.count({305, 306}), 1u);
    }
}

// Four particles (diameter 1 m) and the order the kit's sweep meets them:
// tags by row (y in whole diameters) then along the row, so 1 (0.2, 0.1),
// 3 (0.6, 0.8) and 2 (0.9, 0.3) in the row y = 0, then 0 (0.5, 1.2) in the
// next. 1 meets 3 and 2 in its row (0 lies 1.14 from it); 3 meets 2 in its
// row and 0 in the next; 2 meets 0 in the next. Each pair's a is the one
// the sweep came from: the normal points from it to the other.
TEST(ParticleContacts, PairsComeInTheSweepsOrder)
{
    CPhysicsParticleSystem system(nullptr);
    system.SetRadius(0.5f);
    for (b2Vec2 p : {b2Vec2(0.5f, 1.2f), b2Vec2(0.2f, 0.1f), b2Vec2(0.9f, 0.3f), b2Vec2(0.6f, 0.8f)})
        AddAt(system, p);

    PhysicsParticles_UpdateContacts(system.m_storage);

    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 3}, {1, 2}, {3, 2}, {3, 0}, {2, 0}};
    const std::vector<PhysicsParticleContact>& contacts = system.m_storage->buffers.contacts;
    ASSERT_EQ(contacts.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ(contacts[k].a, expected[k].first) << k;
        EXPECT_EQ(contacts[k].b, expected[k].second) << k;
        const b2Vec2 d = system.Position(contacts[k].b) - system.Position(contacts[k].a);
        EXPECT_GT(b2Dot(contacts[k].normal, d), 0.0f) << k;
    }
}

// A chain is one fixture to the particles, each link measured once: the
// world reports a fixture once for each child box a query meets, and the
// chain is bound as two windings. A particle 0.3 m above the middle one of
// three links (diameter 1 m; the others more than a diameter away) has one
// contact, weight 0.7.
TEST_F(ParticleStepWorld, AChainLinkIsOneContactWhateverTheQueryMeets)
{
    Quiet(0.5f);
    b2Body* ground = Body(b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2ChainShape chain;
    const b2Vec2 links[] = {{-3.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {3.0f, 0.0f}};
    chain.CreateChain(links, 4, b2Vec2(-4.0f, 0.0f), b2Vec2(4.0f, 0.0f));
    ASSERT_NE(Fixture(ground, chain), nullptr);
    const int32_t index = Add(b2Vec2(0.0f, -0.3f));
    PhysicsParticles_UpdateContacts(particles->m_storage);

    particles->Step(kStep);

    const std::vector<PhysicsParticleBodyContact>& contacts = particles->m_storage->buffers.bodyContacts;
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].index, index);
    EXPECT_NEAR(contacts[0].weight, 0.7f, 1e-5f);
    EXPECT_NEAR(contacts[0].normal.y, 1.0f, 1e-5f);
}

// Distances as the kit measures them for particles, without the shapes'
// skins: circles from the centre less the radius, polygons by the largest
// distance beyond a face (outside a corner, less than the true distance:
// 4 where the corner is 5 away), edges and chain links from the nearest
// point of the segment; negative inside.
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
        {"circle centre", &circle, 0, here, {1.0f, 0.0f}, -1.0f, {0.0f, 0.0f}},
        {"box face", &box, 0, here, {0.0f, 3.0f}, 2.0f, {0.0f, 1.0f}},
        {"box beyond a corner", &box, 0, here, {4.0f, 5.0f}, 4.0f, {0.0f, 1.0f}},
        {"box inside", &box, 0, here, {0.7f, 0.0f}, -0.3f, {1.0f, 0.0f}},
        {"box turned", &box, 0, moved, {10.0f, -0.8f}, -0.2f, {0.0f, -1.0f}},
        {"edge above", &edge, 0, here, {0.5f, -2.0f}, 2.0f, {0.0f, -1.0f}},
        {"edge beyond end", &edge, 0, here, {4.0f, 4.0f}, 5.0f, {0.6f, 0.8f}},
        {"on the edge", &edge, 0, here, {0.5f, 0.0f}, 0.0f, {0.0f, 0.0f}},
        {"chain second link", &chain, 1, here, {3.0f, 1.0f}, 1.0f, {1.0f, 0.0f}},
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
