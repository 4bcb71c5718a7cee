// The update of a system: ageing, death and step spawns, compaction,
// movement, alpha and colour over life, and emitter bursts.
#include "Files/Base/Console.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Support/Colour.h"
#include "Files/Support/Random.h"
#include "support/CapturingConsole.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Steps small particle systems by hand and compares what is left after each pass.
// ParticleSystem_Step covers ageing, spawning and the removal of the dead; ParticleSystem_Update
// also moves particles, changes their looks and runs emitter streams. Tests create types first,
// then particles of those types, then step and read the particle array through S() and P(). One
// long test runs a plain model beside the real update and asks for exact equality. The burst tests
// add an emitter and check where its points fall.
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
    // The array is looked up on each call because spawning can grow it; a reference kept across an
    // update may no longer be valid.
    CPartParticle& P(int i) { return S().particles[i]; }
    // A type living `life` steps.
    static int32_t TypeLiving(int32_t life)
    {
        int32_t t = ParticleType_Create();
        // With min equal to max the lifetime is exact and takes no random draw.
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
    // The lifetime tells which particle survived: the one with 2 has moved down to index 0.
    EXPECT_EQ(P(0).lifetime, 2);
    ParticleSystem_Update(system);
    EXPECT_EQ(S().particleCount, 0);
}

TEST_F(ParticleStepTest, CompactionKeepsTheOrderOfTheLiving)
{
    int32_t shortLived = TypeLiving(1), longLived = TypeLiving(5);
    const int32_t types[] = {longLived, shortLived, longLived, shortLived, shortLived, longLived};
    // Each particle carries its creation index as x, so the survivors can be recognised: the
    // long-lived ones were made at 0, 2 and 5.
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
    int32_t child = TypeLiving(100); // type 0
    // The child is meant to have handle 0, which shows that 0 works as a spawn type and does not
    // mean none.
    ASSERT_EQ(child, 0);
    int32_t parent = TypeLiving(100);
    ParticleType_SetStep(parent, 2, child);
    ParticleSystem_CreateParticles(system, parent, 1, 3, 4);
    ParticleSystem_Step(system);
    // The parent and its two children. The children are appended behind it and reached by the same
    // pass, which is why all three have age 1.
    ASSERT_EQ(S().particleCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(P(i).age, 1) << i;
    EXPECT_EQ(P(1).type, child);
    EXPECT_EQ(P(2).x, 3);
    EXPECT_EQ(P(2).y, 4);
    ParticleSystem_Step(system);
    // Two more come from the parent, 3 + 2 = 5; the children have no step spawn of their own.
    EXPECT_EQ(S().particleCount, 5);
}

TEST_F(ParticleStepTest, ATypeSpawningItselfRaisesAndTheSystemStaysConsistent)
{
    int32_t child = TypeLiving(100);
    int32_t dying = TypeLiving(1);
    ParticleType_SetDeath(dying, 1, child); // dying twice would spawn twice
    int32_t self = TypeLiving(100);
    ParticleType_SetStep(self, 1, self);
    // The two dying particles stand before the one that raises, so their deaths and spawns are
    // done when the pass is cut short.
    ParticleSystem_CreateParticles(system, dying, 2, 0, 0);
    ParticleSystem_CreateParticles(system, self, 1, 0, 0);
    EXPECT_EQ(RuntimeErrorOf([&] { ParticleSystem_Update(system); }),
              "Error: a particle cannot spawn another of the same type");
    // Two dead, the self-spawner and the two children. The removal of the dead was not reached,
    // but they are already marked.
    ASSERT_EQ(S().particleCount, 5); // the dead wait for the next pass
    // A step number of 0 turns the spawning off, so the next pass can run to its end.
    ParticleType_SetStep(self, 0, 0);
    ParticleSystem_Step(system);
    // The dead are dropped without spawning again, since 5 - 2 = 3. A second death would have
    // added two more children.
    ASSERT_EQ(S().particleCount, 3);
    EXPECT_EQ(P(0).type, self);
    // The self-spawner was aged once before the error and once in this pass.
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
    ParticleSystem_Update(system); // moves to x 5
    ParticleSystem_Update(system); // dies there
    // Ageing comes before movement, so the particle dies at x 5 without a second move, and its
    // three children appear there and not at 10.
    ASSERT_EQ(S().particleCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(P(i).type, child);
        EXPECT_FLOAT_EQ(P(i).x, 5);
    }
}

TEST_F(ParticleStepTest, NegativeSpawnNumbersSpawnOneWithAOneInNChance)
{
    struct Case
    {
        const char* name;
        bool death;
    };
    for (Case c : {Case{"step", false}, Case{"death", true}})
    {
        ParticleSystem_ClearParticles(system);
        // The particles are cleared before their types go, so no particle is left with a handle to
        // a destroyed type.
        ParticleTypes_DestroyAll();
        int32_t child = TypeLiving(1000);
        int32_t t = TypeLiving(c.death ? 1 : 1000);
        if (c.death)
            ParticleType_SetDeath(t, -4, child);
        else
            ParticleType_SetStep(t, -4, child);
        ParticleSystem_CreateParticles(system, t, 2000, 0, 0);
        ParticleSystem_Step(system);
        // After a death the parents are gone and the count is the children alone; after a step
        // spawn the 2000 parents are still there. One in four of 2000 is 500, and the bounds leave
        // 100 on either side for chance.
        int32_t children = S().particleCount - (c.death ? 0 : 2000);
        EXPECT_GT(children, 400) << c.name; // about 500
        EXPECT_LT(children, 600) << c.name;
    }
}

// ---- Movement -------------------------------------------------------------------

TEST_F(ParticleStepTest, SpeedIncrementStopsAtZero)
{
    int32_t t = TypeLiving(100);
    // The increment is applied before the move: the speed goes 2 to 1 and x becomes 1, then the
    // speed goes to 0 and x stays.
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
    struct Case
    {
        const char* name;
        float speed, direction, gravity, dx, dy, endSpeed, endDirection;
    };
    // Angles run counterclockwise while y grows downwards, so direction 90 gives dy -1. In the
    // first row, speed 1 to the right plus gravity 1 at 270 makes the vector (1, 1): length
    // sqrt(2), direction 315. Gravity is added before the move, so the particle already lands at
    // (1, 1).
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
    // A vector of length 0 has no angle, so the old direction is kept and the speed alone is set.
    Particle_VectorToDirectionSpeed(&direction, &speed, 0, 0);
    EXPECT_EQ(direction, 123);
    EXPECT_EQ(speed, 0);
}

// ---- Movement and appearance against the plain formulas --------------------------

constexpr double kDegreesToRadians = M_PI / 180.0;
// Must stay below the shortest lifetime used with it, 150, or particles would die and the indices
// of the model and the system would part.
constexpr int32_t kReferenceSteps = 100;
constexpr int32_t kReferenceParticles = 64;

// One step of a particle as the formulas state it, every term computed for
// every particle: the ageing of the step, then the movement, then the size,
// the colour of a particle that has lived and the alpha over life.
void ReferenceStep(CPartParticle& p, const CPartType& type)
{
    // The age goes up first, because the wiggles, the colour and the alpha below all use the new
    // age.
    ++p.age;
    // The floor at 0 applies without an increment too: a start speed of -2 becomes 0 in the first
    // step.
    p.speed = std::fmax(p.speed + type.speed.increment, 0.0f);
    p.direction += type.direction.increment;
    p.angle += type.orientation.increment;
    // Going through a vector and back can change the last bits of speed and direction, and the
    // results are compared exactly, so it is done only when there is gravity.
    if (type.gravityAmount != 0.0f)
    {
        const double d = p.direction * kDegreesToRadians, g = type.gravityDirection * kDegreesToRadians;
        const double vx = p.speed * std::cos(d) + type.gravityAmount * std::cos(g);
        const double vy = -p.speed * std::sin(d) - type.gravityAmount * std::sin(g);
        Particle_VectorToDirectionSpeed(&p.direction, &p.speed, vx, vy);
    }
    const double seed = p.seed;
    // The wiggle goes into a local value. p.direction and p.speed keep their plain values, so
    // wiggles do not add up from step to step. The particle's seed shifts the phase, so particles
    // of one age need not swing together.
    const double direction = p.direction + Particle_Wiggle(int64_t(p.age + 3 * seed), 24) * type.direction.wiggle;
    const double speed = p.speed + Particle_Wiggle(int64_t(p.age + 4 * seed), 20) * type.speed.wiggle;
    p.x = float(p.x + speed * std::cos(direction * kDegreesToRadians));
    p.y = float(p.y - speed * std::sin(direction * kDegreesToRadians));

    p.size = std::fmax(p.size + type.sizeIncrement, 0.0f);
    // Float here and double for the alpha below: the precision is part of the expected result and
    // must match the update's own.
    const float life = float(p.lifetime);
    if (type.colourMode == kParticleColourTwo)
        p.colour = Colour_Merge(type.colour[0], type.colour[1], std::min(float(p.age) / life, 1.0f));
    else if (type.colourMode == kParticleColourThree)
    {
        // Runs from 0 to 2 over the life. Below 1 it blends the first two colours, up to 2 the
        // last two, and beyond that the third colour holds.
        const float h = 2.0f * float(p.age) / life;
        p.colour = h < 1.0f    ? Colour_Merge(type.colour[0], type.colour[1], h)
                   : h <= 2.0f ? Colour_Merge(type.colour[1], type.colour[2], h - 1.0f)
                               : type.colour[2];
    }
    // The same split for the alpha: with lifetime 200 at age 50, h is 0.5, and alphas 1 and 0.25
    // give 0.625.
    const double h = 2.0 * p.age / p.lifetime;
    p.alpha =
        float(h < 1.0 ? h * type.alpha2 + (1.0 - h) * type.alpha1 : (2.0 - h) * type.alpha2 + (h - 1.0) * type.alpha3);
}

// Exact equality of everything a step changes (x and y first: the positions).
void ExpectSameParticle(const CPartParticle& got, const CPartParticle& want, const char* name, int step, int i)
{
    // Wrapped in a lambda so the text is built only when a check fails, not for each field of each
    // particle in each step.
    const auto where = [&] { return std::string(name) + " step " + std::to_string(step) + " #" + std::to_string(i); };
    ASSERT_EQ(got.x, want.x) << where();
    ASSERT_EQ(got.y, want.y) << where();
    ASSERT_EQ(got.speed, want.speed) << where();
    ASSERT_EQ(got.direction, want.direction) << where();
    ASSERT_EQ(got.angle, want.angle) << where();
    ASSERT_EQ(got.age, want.age) << where();
    ASSERT_EQ(got.size, want.size) << where();
    ASSERT_EQ(got.colour, want.colour) << where();
    ASSERT_EQ(got.alpha, want.alpha) << where();
}

TEST_F(ParticleStepTest, HundredUpdatesGiveExactlyThePositionsAndLooksOfThePlainFormulas)
{
    // Motion: speed and direction as (min, max, increment, wiggle); gravity;
    // then the colour mode. Every particle lives past the 100 steps.
    struct Case
    {
        const char* name;
        ParticleRange speed, direction;
        float gravity, gravityDirection, orientationIncrement;
        int32_t colourMode;
    };
    // Each row switches on a different mix of terms, so a failure points to the term at fault. In
    // the row that reaches zero, the fastest particles lose 0.02 a step from at most 1 and stand
    // still after about 50 steps.
    const Case cases[] = {
        {"still motion, two colours", {1, 3, 0, 0}, {0, 360, 0, 0}, 0, 270, 0, kParticleColourTwo},
        {"speed wiggle only", {0.5f, 2, 0, 1.5f}, {0, 360, 0, 0}, 0, 270, 0, kParticleColourOne},
        {"direction wiggle only", {1, 2, 0, 0}, {10, 80, 0, 25}, 0, 270, 2, kParticleColourThree},
        {"both wiggles", {1, 4, 0, 0.75f}, {0, 360, 0, 40}, 0, 270, 0, kParticleColourMix},
        {"increments", {3, 5, -0.05f, 0}, {0, 360, 1.5f, 0}, 0, 270, -3, kParticleColourRGB},
        {"speed reaching zero", {0.5f, 1, -0.02f, 0}, {90, 90, 0, 0}, 0, 270, 0, kParticleColourTwo},
        {"negative start speed", {-2, -1, 0, 0}, {0, 360, 0, 0}, 0, 270, 0, kParticleColourOne},
        {"gravity", {0, 2, 0, 0}, {0, 360, 0, 0}, 0.2f, 270, 0, kParticleColourThree},
        {"gravity and wiggles", {1, 2, 0.01f, 0.5f}, {0, 360, -1, 10}, 0.1f, 200, 1, kParticleColourTwo},
    };
    for (const Case& c : cases)
    {
        ParticleSystem_ClearParticles(system);
        ParticleTypes_DestroyAll();
        const int32_t t = ParticleType_Create();
        // All outlive the 100 steps, and those with a lifetime below 200 also pass the middle of
        // their life, so both halves of the colour and alpha curves are compared.
        ParticleType_SetLife(t, 150, 300);
        ParticleType_SetSpeed(t, c.speed.min, c.speed.max, c.speed.increment, c.speed.wiggle);
        ParticleType_SetDirection(t, c.direction.min, c.direction.max, c.direction.increment, c.direction.wiggle);
        ParticleType_SetGravity(t, c.gravity, c.gravityDirection);
        ParticleType_SetOrientation(t, 0, 360, c.orientationIncrement, 0, false);
        ParticleType_SetSize(t, 0.5f, 1.5f, -0.01f, 0);
        ParticleType_SetColourRGB(t, 0, 255, 10, 20, 30, 40);
        ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
        CPartType& type = *ParticleType_Get(t);
        type.colourMode = c.colourMode; // the values above serve every mode
        ParticleType_SetAlpha3(t, 1, 0.25f, 0.5f);
        ParticleSystem_CreateParticles(system, t, kReferenceParticles, 100, 50);
        // The model is copied after creation, so both sides start from the same random values; the
        // reference step itself draws none.
        std::vector<CPartParticle> model(S().particles, S().particles + S().particleCount);
        for (int step = 1; step <= kReferenceSteps; ++step)
        {
            ParticleSystem_Update(system);
            ASSERT_EQ(S().particleCount, kReferenceParticles) << c.name;
            for (int i = 0; i < kReferenceParticles; ++i)
            {
                ReferenceStep(model[i], type);
                ExpectSameParticle(P(i), model[i], c.name, step, i);
                // A failed ASSERT leaves only the helper function, so the test has to look for the
                // failure itself. Without this, one wrong step would be followed by a flood of
                // later ones.
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// ---- Appearance -----------------------------------------------------------------

TEST_F(ParticleStepTest, AlphaOverLife)
{
    int32_t t = TypeLiving(10);
    ParticleType_SetAlpha3(t, 1, 0.5f, 0);
    ParticleSystem_CreateParticles(system, t, 1, 0, 0);
    const struct
    {
        int age;
        float alpha;
    } expected[] = {{2, 0.8f}, {5, 0.5f}, {8, 0.2f}};
    // The age carries on from row to row, so the loop below runs 2, 3 and 3 updates. At age 2 of
    // 10 the alpha is 0.4 * 0.5 + 0.6 * 1 = 0.8; at age 8 it is 0.4 * 0.5 + 0.6 * 0 = 0.2.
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
    // Half of the life is exactly the second colour, with nothing of the first or third left in
    // it.
    EXPECT_EQ(P(0).colour, 0x00FF00u);
    for (int i = 5; i < 9; ++i)
        ParticleSystem_Update(system);
    // At age 9 the green part is 255 * 0.2 = 51 (0x33) and the blue part is 255 * 0.8 = 204
    // (0xCC).
    EXPECT_EQ(P(0).colour, 0xCC3300u); // 80 % of the way from green to blue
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
        // The base setup comes first: it empties the tables and makes the system that the emitter
        // belongs to.
        ParticleStepTest::SetUp();
        emitter = ParticleEmitter_Create(system);
        type = TypeLiving(100);
    }
    void Burst(int32_t shape, int32_t distribution, float xMax, float yMax, int32_t number)
    {
        // The region starts at 0 on both axes, so xMax and yMax are also its width and height.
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
        // The region is 100 by 50, so a point on its diagonal has y equal to x / 2. The
        // distribution may move points along the line but not off it.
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
        // Both bursts go into one array: indices 0 to 499 are the ellipse and 500 to 999 the
        // diamond.
        Burst(kEmitterDiamond, distribution, 100, 100, 500);
        ASSERT_EQ(S().particleCount, 1000);
        for (int i = 0; i < 1000; ++i)
        {
            // Positions are turned into offsets from the centre, from -0.5 to 0.5. Inside the
            // ellipse the squares sum to at most 0.5 * 0.5 = 0.25; inside the diamond the absolute
            // offsets sum to at most 0.5. The small extra allows for float rounding.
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
    struct Case
    {
        int32_t distribution;
        double middleMin, middleMax, edgeMin, edgeMax;
    };
    // An even spread puts 0.2 of the draws in the middle fifth and 0.4 in the two outer fifths,
    // checked to within 0.03. The other two rows need just a clear pull to the middle or to the
    // edges.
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
            // The value 1 is excluded, as with a plain random fraction.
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
    // Two updates with a stream of 3 give 6 particles, without a direct call to the burst.
    ASSERT_EQ(S().particleCount, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_GE(P(i).x, 10);
        EXPECT_LE(P(i).x, 20);
    }
    // Three handles that must add nothing: an index past the list, a system that does not exist,
    // and below them an emitter that has been destroyed.
    ParticleEmitter_Burst(system, emitter + 1, type, 5);
    ParticleEmitter_Burst(system + 1, emitter, type, 5);
    ParticleEmitter_Destroy(system, emitter);
    ParticleEmitter_Burst(system, emitter, type, 5);
    EXPECT_EQ(S().particleCount, 6);
}

TEST_F(ParticleBurstTest, ArrayGrowsByCountPlusOneHundred)
{
    // The first particle meets an empty array, so the capacity becomes 0 + 100.
    ParticleSystem_CreateParticles(system, type, 1, 0, 0);
    EXPECT_EQ(S().particleCapacity, 100);
    // The array fills up at 100 particles and the last one needs room, so it grows to 100 + 100 =
    // 200 with 101 in use.
    ParticleSystem_CreateParticles(system, type, 100, 0, 0);
    EXPECT_EQ(S().particleCapacity, 200);
    // No type has this handle: the call reports it and leaves the count at 101.
    ParticleSystem_CreateParticles(system, type + 1, 1, 0, 0);
    EXPECT_EQ(S().particleCount, 101);
    EXPECT_NE(console.text.find("part_particles_create :: particle type does not exist!"), std::string::npos);
}

} // namespace
