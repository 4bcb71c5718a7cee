// The update of a system: ageing, death and step spawns, compaction,
// movement, alpha and colour over life, and emitter bursts.
#include "Files/Base/Console.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Support/Random.h"
#include "support/CapturingConsole.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{

constexpr uint32_t kSeed = 77;

struct ParticleStepTest : ::testing::Test
{
    CapturingConsole console;
    tagIConsole* saved = nullptr;
    int32_t system = -1;

    void SetUp() override
    {
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
        saved = g_pConsole;
        g_pConsole = &console;
        Random_SetSeed(kSeed);
        system = ParticleSystem_NewRecord();
    }
    void TearDown() override
    {
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
        g_pConsole = saved;
    }
    CPartSystem& S() { return *ParticleSystem_Get(system); }
    CPartParticle& P(int i) { return S().particles[i]; }
    // A type living `life` steps.
    static int32_t TypeLiving(int32_t life)
    {
        int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, life, life);
        return t;
    }
};

TEST_F(ParticleStepTest, LifetimeOneGoesInOneUpdateAndTwoSurvivesOne)
{
    ParticleSystem_CreateParticles(system, TypeLiving(1), 1, 0, 0);
    ParticleSystem_CreateParticles(system, TypeLiving(2), 1, 0, 0);
    ParticleSystem_Update(system);
    ASSERT_EQ(S().particleCount, 1);
    EXPECT_EQ(P(0).lifetime, 2);
    ParticleSystem_Update(system);
    EXPECT_EQ(S().particleCount, 0);
}

TEST_F(ParticleStepTest, CompactionKeepsTheOrderOfTheLiving)
{
    int32_t shortLived = TypeLiving(1), longLived = TypeLiving(5);
    const int32_t types[] = {longLived, shortLived, longLived, shortLived, shortLived, longLived};
    for (int i = 0; i < 6; ++i)
        ParticleSystem_CreateParticles(system, types[i], 1, float(i), 0);
    ParticleSystem_Step(system);
    ASSERT_EQ(S().particleCount, 3);
    EXPECT_EQ(P(0).x, 0);
    EXPECT_EQ(P(1).x, 2);
    EXPECT_EQ(P(2).x, 5);
}

TEST_F(ParticleStepTest, StepSpawnsAreAgedInTheSamePass)
{
    int32_t child = TypeLiving(100);  // type 0
    ASSERT_EQ(child, 0);
    int32_t parent = TypeLiving(100);
    ParticleType_SetStep(parent, 2, child);
    ParticleSystem_CreateParticles(system, parent, 1, 3, 4);
    ParticleSystem_Step(system);
    ASSERT_EQ(S().particleCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(P(i).age, 1) << i;
    EXPECT_EQ(P(1).type, child);
    EXPECT_EQ(P(2).x, 3);
    EXPECT_EQ(P(2).y, 4);
    ParticleSystem_Step(system);
    EXPECT_EQ(S().particleCount, 5);
}

TEST_F(ParticleStepTest, ATypeSpawningItselfRaisesAndTheSystemStaysConsistent)
{
    int32_t child = TypeLiving(100);
    int32_t dying = TypeLiving(1);
    ParticleType_SetDeath(dying, 1, child);  // dying twice would spawn twice
    int32_t self = TypeLiving(100);
    ParticleType_SetStep(self, 1, self);
    ParticleSystem_CreateParticles(system, dying, 2, 0, 0);
    ParticleSystem_CreateParticles(system, self, 1, 0, 0);
    EXPECT_EQ(RuntimeErrorOf([&] { ParticleSystem_Update(system); }),
              "Error: a particle cannot spawn another of the same type");
    ASSERT_EQ(S().particleCount, 5);  // the dead wait for the next pass
    ParticleType_SetStep(self, 0, 0);
    ParticleSystem_Step(system);
    ASSERT_EQ(S().particleCount, 3);
    EXPECT_EQ(P(0).type, self);
    EXPECT_EQ(P(0).age, 2);
    EXPECT_EQ(P(1).type, child);
    EXPECT_EQ(P(2).type, child);
}

TEST_F(ParticleStepTest, DeathNumberThreeMakesThreeAtTheLastPosition)
{
    int32_t child = TypeLiving(100);
    int32_t t = TypeLiving(2);
    ParticleType_SetSpeed(t, 5, 5, 0, 0);
    ParticleType_SetDeath(t, 3, child);
    ParticleSystem_CreateParticles(system, t, 1, 0, 0);
    ParticleSystem_Update(system);  // moves to x 5
    ParticleSystem_Update(system);  // dies there
    ASSERT_EQ(S().particleCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(P(i).type, child);
        EXPECT_FLOAT_EQ(P(i).x, 5);
    }
}

TEST_F(ParticleStepTest, NegativeSpawnNumbersSpawnOneWithAOneInNChance)
{
    struct Case { const char* name; bool death; };
    for (Case c : {Case{"step", false}, Case{"death", true}})
    {
        ParticleSystem_ClearParticles(system);
        ParticleTypes_DestroyAll();
        int32_t child = TypeLiving(1000);
        int32_t t = TypeLiving(c.death ? 1 : 1000);
        if (c.death)
            ParticleType_SetDeath(t, -4, child);
        else
            ParticleType_SetStep(t, -4, child);
        ParticleSystem_CreateParticles(system, t, 2000, 0, 0);
        ParticleSystem_Step(system);
        int32_t children = S().particleCount - (c.death ? 0 : 2000);
        EXPECT_GT(children, 400) << c.name;  // about 500
        EXPECT_LT(children, 600) << c.name;
    }
}

// ---- Movement -------------------------------------------------------------------

TEST_F(ParticleStepTest, SpeedIncrementStopsAtZero)
{
    int32_t t = TypeLiving(100);
    ParticleType_SetSpeed(t, 2, 2, -1, 0);
    ParticleSystem_CreateParticles(system, t, 1, 0, 0);
    ParticleSystem_Update(system);
    EXPECT_FLOAT_EQ(P(0).x, 1);
    ParticleSystem_Update(system);
    EXPECT_FLOAT_EQ(P(0).x, 1);
    EXPECT_EQ(P(0).speed, 0);
}

TEST_F(ParticleStepTest, GravityAndDirectionMoveTheParticle)
{
    struct Case { const char* name; float speed, direction, gravity, dx, dy, endSpeed, endDirection; };
    const Case cases[] = {
        {"gravity down from moving right", 1, 0, 1, 1, 1, std::sqrt(2.0f), 315},
        {"up the screen", 1, 90, 0, 0, -1, 1, 90},
        {"left", 2, 180, 0, -2, 0, 2, 180},
    };
    for (const Case& c : cases)
    {
        ParticleSystem_ClearParticles(system);
        int32_t t = TypeLiving(100);
        ParticleType_SetSpeed(t, c.speed, c.speed, 0, 0);
        ParticleType_SetDirection(t, c.direction, c.direction, 0, 0);
        ParticleType_SetGravity(t, c.gravity, 270);
        ParticleSystem_CreateParticles(system, t, 1, 0, 0);
        ParticleSystem_Update(system);
        EXPECT_NEAR(P(0).speed, c.endSpeed, 1e-4) << c.name;
        EXPECT_NEAR(P(0).direction, c.endDirection, 1e-3) << c.name;
        EXPECT_NEAR(P(0).x, c.dx, 1e-4) << c.name;
        EXPECT_NEAR(P(0).y, c.dy, 1e-4) << c.name;
    }
}

TEST_F(ParticleStepTest, ZeroVectorKeepsTheOldDirection)
{
    float direction = 123, speed = 9;
    Particle_VectorToDirectionSpeed(&direction, &speed, 0, 0);
    EXPECT_EQ(direction, 123);
    EXPECT_EQ(speed, 0);
}

// ---- Appearance -----------------------------------------------------------------

TEST_F(ParticleStepTest, AlphaOverLife)
{
    int32_t t = TypeLiving(10);
    ParticleType_SetAlpha3(t, 1, 0.5f, 0);
    ParticleSystem_CreateParticles(system, t, 1, 0, 0);
    const struct { int age; float alpha; } expected[] = {{2, 0.8f}, {5, 0.5f}, {8, 0.2f}};
    int age = 0;
    for (auto e : expected)
    {
        for (; age < e.age; ++age)
            ParticleSystem_Update(system);
        EXPECT_NEAR(P(0).alpha, e.alpha, 1e-5) << "age " << e.age;
    }
}

TEST_F(ParticleStepTest, ThreeColoursOverLife)
{
    int32_t t = TypeLiving(10);
    ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleSystem_CreateParticles(system, t, 1, 0, 0);
    for (int i = 0; i < 5; ++i)
        ParticleSystem_Update(system);
    EXPECT_EQ(P(0).colour, 0x00FF00u);
    for (int i = 5; i < 9; ++i)
        ParticleSystem_Update(system);
    EXPECT_EQ(P(0).colour, 0xCC3300u);  // 80 % of the way from green to blue
    ParticleSystem_Update(system);
    EXPECT_EQ(S().particleCount, 0);
}

// ---- Bursts ---------------------------------------------------------------------

struct ParticleBurstTest : ParticleStepTest
{
    int32_t emitter = -1;
    int32_t type = -1;
    void SetUp() override
    {
        ParticleStepTest::SetUp();
        emitter = ParticleEmitter_Create(system);
        type = TypeLiving(100);
    }
    void Burst(int32_t shape, int32_t distribution, float xMax, float yMax, int32_t number)
    {
        ParticleEmitter_SetRegion(system, emitter, shape, distribution, 0, xMax, 0, yMax);
        ParticleEmitter_Burst(system, emitter, type, number);
    }
};

TEST_F(ParticleBurstTest, LineShapePutsEveryPointOnTheLine)
{
    for (int32_t distribution : {kEmitterLinear, kEmitterGaussian, kEmitterInverseGaussian})
    {
        ParticleSystem_ClearParticles(system);
        Burst(kEmitterLine, distribution, 100, 50, 200);
        ASSERT_EQ(S().particleCount, 200);
        for (int i = 0; i < 200; ++i)
            EXPECT_NEAR(P(i).y, P(i).x / 2, 1e-3) << distribution;
    }
}

TEST_F(ParticleBurstTest, EllipseAndDiamondPointsLieInside)
{
    for (int32_t distribution : {kEmitterLinear, kEmitterInverseGaussian})
    {
        ParticleSystem_ClearParticles(system);
        Burst(kEmitterEllipse, distribution, 100, 100, 500);
        Burst(kEmitterDiamond, distribution, 100, 100, 500);
        ASSERT_EQ(S().particleCount, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            double dx = P(i).x / 100.0 - 0.5, dy = P(i).y / 100.0 - 0.5;
            if (i < 500)
                EXPECT_LE(dx * dx + dy * dy, 0.25 + 1e-6) << i;
            else
                EXPECT_LE(std::fabs(dx) + std::fabs(dy), 0.5 + 1e-6) << i;
        }
    }
}

TEST_F(ParticleBurstTest, DistributionsClusterWhereTheyShould)
{
    // Share of draws in the middle fifth [0.4, 0.6) and the outer fifths.
    struct Case { int32_t distribution; double middleMin, middleMax, edgeMin, edgeMax; };
    const Case cases[] = {
        {kEmitterLinear, 0.17, 0.23, 0.37, 0.43},
        {kEmitterGaussian, 0.35, 1.0, 0.0, 0.15},
        {kEmitterInverseGaussian, 0.0, 0.05, 0.6, 1.0},
    };
    for (const Case& c : cases)
    {
        int middle = 0, edge = 0;
        const int draws = 5000;
        for (int i = 0; i < draws; ++i)
        {
            double r = Particle_RandomByDistribution(c.distribution);
            ASSERT_GE(r, 0.0);
            ASSERT_LT(r, 1.0);
            middle += r >= 0.4 && r < 0.6;
            edge += r < 0.2 || r >= 0.8;
        }
        EXPECT_GE(middle / double(draws), c.middleMin) << c.distribution;
        EXPECT_LE(middle / double(draws), c.middleMax) << c.distribution;
        EXPECT_GE(edge / double(draws), c.edgeMin) << c.distribution;
        EXPECT_LE(edge / double(draws), c.edgeMax) << c.distribution;
    }
}

TEST_F(ParticleBurstTest, StreamsBurstEveryUpdateAndBadHandlesDoNothing)
{
    ParticleEmitter_SetRegion(system, emitter, kEmitterRectangle, kEmitterLinear, 10, 20, 30, 40);
    ParticleEmitter_SetStream(system, emitter, type, 3);
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    ASSERT_EQ(S().particleCount, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_GE(P(i).x, 10);
        EXPECT_LE(P(i).x, 20);
    }
    ParticleEmitter_Burst(system, emitter + 1, type, 5);
    ParticleEmitter_Burst(system + 1, emitter, type, 5);
    ParticleEmitter_Destroy(system, emitter);
    ParticleEmitter_Burst(system, emitter, type, 5);
    EXPECT_EQ(S().particleCount, 6);
}

TEST_F(ParticleBurstTest, ArrayGrowsByCountPlusOneHundred)
{
    ParticleSystem_CreateParticles(system, type, 1, 0, 0);
    EXPECT_EQ(S().particleCapacity, 100);
    ParticleSystem_CreateParticles(system, type, 100, 0, 0);
    EXPECT_EQ(S().particleCapacity, 200);
    ParticleSystem_CreateParticles(system, type + 1, 1, 0, 0);
    EXPECT_EQ(S().particleCount, 101);
    EXPECT_NE(console.text.find("part_particles_create :: particle type does not exist!"), std::string::npos);
}

}  // namespace
