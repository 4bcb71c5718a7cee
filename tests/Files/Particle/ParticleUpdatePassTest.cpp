// The update's single pass over the particles against the step, movement and
// appearance passes run one after the other, and the pass cut short by an
// error.
#include "Files/Base/Console.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Support/Random.h"
#include "support/CapturingConsole.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Plays one particle system through the same random sequence twice, once with the single update
// and once with the step, movement and appearance calls in turn, and demands equal records after
// each step. The functions that return streams make the particle types of one case and say how
// many particles to add per step. The fixture holds the system both runs share, and each run
// empties it and sets the seed again before it starts. Since both runs use one generator, an extra
// or reordered random draw in either shows up as a difference in later records. The last test
// stops an update with an error partway and looks at the records it leaves.
constexpr uint32_t kPassSeed = 4242;
// The longest lifetime the cases set is 15 steps, so 40 steps cover the filling of the system, the
// first deaths and a long stretch where births and deaths overlap.
constexpr int kPassSteps = 40;

// Particles of a type made after every step (the same calls in both runs).
struct Stream
{
    int32_t type;
    int32_t number;
};

struct ParticleUpdatePassTest : ::testing::Test
{
    CapturingConsole console;
    // The console that was installed before the test; TearDown puts it back, because g_pConsole
    // would otherwise point at a member of a destroyed fixture.
    tagIConsole* saved = nullptr;
    int32_t system = -1;

    void SetUp() override
    {
        // Systems and types live in global tables, so whatever an earlier test left there is
        // cleared before this test makes its own.
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
        saved = g_pConsole;
        g_pConsole = &console;
        system = ParticleSystem_NewRecord();
    }
    void TearDown() override
    {
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
        g_pConsole = saved;
    }

    // The records after each step, from an empty system and one seed; each
    // step is the update or the three passes, then the streams.
    std::vector<std::vector<CPartParticle>> Run(const std::vector<Stream>& streams, bool onePass)
    {
        // The system and the types stay; the particles alone go, so the second run starts from the
        // same state as the first.
        ParticleSystem_ClearParticles(system);
        Random_SetSeed(kPassSeed);
        std::vector<std::vector<CPartParticle>> steps;
        for (int step = 0; step < kPassSteps; ++step)
        {
            if (onePass)
                ParticleSystem_Update(system);
            else
            {
                ParticleSystem_Step(system);
                ParticleSystem_Move(system);
                ParticleSystem_UpdateAppearance(system);
            }
            // Creation comes after the update, so step 0 updates an empty system and its snapshot
            // holds new particles with age 0.
            for (const Stream& stream : streams)
                ParticleSystem_CreateParticles(system, stream.type, stream.number, 320, 240);
            const CPartSystem* s = ParticleSystem_Get(system);
            // The records are copied out, because the next step changes the system's own array.
            steps.emplace_back(s->particles, s->particles + s->particleCount);
        }
        return steps;
    }
};

// Equal limits give a fixed lifetime, which makes all particles of one step die together;
// different limits spread the deaths out.
int32_t TypeOfLife(int32_t lifeMin, int32_t lifeMax)
{
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, lifeMin, lifeMax);
    ParticleType_SetSpeed(t, 1, 3, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    return t;
}

std::vector<Stream> OneLifeTwoColours()
{
    // With 20 particles a step and 12 steps of life, the system levels out at about 240 records,
    // in runs of 20 that share age and lifetime.
    const int32_t t = TypeOfLife(12, 12);
    ParticleType_SetColour2(t, 0x00FFFF, 0x0000FF);
    ParticleType_SetAlpha2(t, 1, 0);
    return {{t, 20}};
}

std::vector<Stream> RandomLivesGravityAndWiggles()
{
    const int32_t t = TypeOfLife(3, 15);
    // This and the next call replace the plain speed and direction that TypeOfLife set, now with
    // nonzero increments and wiggles.
    ParticleType_SetSpeed(t, 0.5f, 2, 0.05f, 0.75f);
    ParticleType_SetDirection(t, 0, 360, -2, 30);
    ParticleType_SetGravity(t, 0.3f, 250);
    ParticleType_SetColour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_SetAlpha3(t, 0.25f, 1, 0.5f);
    return {{t, 15}};
}

std::vector<Stream> DrawnColoursAndIncrements()
{
    const int32_t hsv = TypeOfLife(8, 8), rgb = TypeOfLife(8, 8);
    ParticleType_SetColourHSV(hsv, 0, 255, 100, 255, 50, 200);
    ParticleType_SetColourRGB(rgb, 0, 255, 10, 20, 30, 40);
    for (int32_t t : {hsv, rgb})
    {
        // A particle that starts at size 0.2 and loses 0.05 a step has used up its size after 4 of
        // its 8 steps, so the case also covers sizes that run out before death.
        ParticleType_SetSize(t, 0.2f, 0.5f, -0.05f, 0);
        ParticleType_SetOrientation(t, 0, 360, 3, 0, false);
        ParticleType_SetAlpha2(t, 0, 1);
    }
    return {{hsv, 7}, {rgb, 7}};
}

// Runs of one age and one lifetime whose looks differ only by type.
std::vector<Stream> TwoTypesOfOneLife()
{
    const int32_t a = TypeOfLife(10, 10), b = TypeOfLife(10, 10);
    ParticleType_SetColour2(a, 0x0000FF, 0xFF0000);
    ParticleType_SetAlpha2(a, 1, 0);
    ParticleType_SetColour3(b, 0x00FF00, 0xFFFFFF, 0x000000);
    ParticleType_SetAlpha3(b, 0.2f, 0.9f, 0.4f);
    // The order a, b, a puts a change of type between neighbours of equal age and lifetime. The 3
    // of the last stream are followed by the next step's 4 of the same type, where the age alone
    // changes.
    return {{a, 4}, {b, 4}, {a, 3}};
}

// Death and step spawns, some of which die in the pass that makes them.
std::vector<Stream> DeathAndStepSpawns()
{
    const int32_t child = TypeOfLife(0, 4), spark = TypeOfLife(3, 3), parent = TypeOfLife(2, 6);
    ParticleType_SetColourMix(child, 0x102030, 0xF0E0D0);
    ParticleType_SetColour2(spark, 0xFFFFFF, 0x000000);
    ParticleType_SetGravity(parent, 0.5f, 270);
    ParticleType_SetColour3(parent, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_SetDeath(parent, 3, child);
    ParticleType_SetStep(parent, -3, spark);
    // This makes a chain: a parent's step makes sparks, and a spark's death makes a child. A child
    // makes nothing, so the chain ends, and no type spawns itself, which the update refuses with
    // an error.
    ParticleType_SetDeath(spark, 1, child);
    return {{parent, 10}};
}

// Compares floats for equality without a tolerance, so the single pass has to reach the same
// values to the last bit. A failed ASSERT leaves this helper but not the test that called it.
void ExpectSameRecords(const std::vector<CPartParticle>& got, const std::vector<CPartParticle>& want,
                       const std::string& where)
{
    // Checked first, since the loop indexes both vectors by the size of one.
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < got.size(); ++i)
    {
        const CPartParticle &g = got[i], &w = want[i];
        const std::string at = where + " #" + std::to_string(i);
        ASSERT_EQ(g.alive, w.alive) << at;
        ASSERT_EQ(g.type, w.type) << at;
        ASSERT_EQ(g.age, w.age) << at;
        ASSERT_EQ(g.lifetime, w.lifetime) << at;
        ASSERT_EQ(g.x, w.x) << at;
        ASSERT_EQ(g.y, w.y) << at;
        ASSERT_EQ(g.speed, w.speed) << at;
        ASSERT_EQ(g.direction, w.direction) << at;
        ASSERT_EQ(g.angle, w.angle) << at;
        ASSERT_EQ(g.size, w.size) << at;
        ASSERT_EQ(g.colour, w.colour) << at;
        ASSERT_EQ(g.alpha, w.alpha) << at;
        ASSERT_EQ(g.seed, w.seed) << at;
    }
}

TEST_F(ParticleUpdatePassTest, UpdateGivesExactlyWhatTheThreePassesGiveStepByStep)
{
    struct Case
    {
        const char* name;
        // A function rather than a ready list, so that the types are made inside the loop, after
        // the previous case's types have been destroyed.
        std::vector<Stream> (*make)();
    };
    const Case cases[] = {
        {"one life, two colours, alpha fade", OneLifeTwoColours},
        {"random lives, gravity, wiggles and increments", RandomLivesGravityAndWiggles},
        {"HSV and RGB colours, size and orientation increments", DrawnColoursAndIncrements},
        {"two types of one life", TwoTypesOfOneLife},
        {"death and step spawns", DeathAndStepSpawns},
    };
    for (const Case& c : cases)
    {
        ParticleTypes_DestroyAll();
        // Made once for both runs, so that both use the same type indices.
        const std::vector<Stream> streams = c.make();
        const auto onePass = Run(streams, true);
        const auto threePasses = Run(streams, false);
        size_t most = 0;
        for (int step = 0; step < kPassSteps; ++step)
        {
            ExpectSameRecords(onePass[step], threePasses[step], std::string(c.name) + " step " + std::to_string(step));
            // Stops at the first differing step; the steps after it would most likely differ as
            // well and bury the useful message.
            if (HasFatalFailure())
                return;
            most = std::max(most, onePass[step].size());
        }
        // Two empty runs would also match. The case with 11 particles a step, for example, passes
        // 30 only once the particles of three steps are alive together.
        EXPECT_GT(most, 30u) << c.name; // the case made particles that lived
    }
}

TEST_F(ParticleUpdatePassTest, ARaiseAfterADeathLeavesNoParticleTwice)
{
    // The creation order matters: the dying particle leaves a gap in front, the keeper has to move
    // into it, and the third particle raises the error after that move.
    const int32_t dying = TypeOfLife(1, 1), keeper = TypeOfLife(100, 100), self = TypeOfLife(100, 100);
    ParticleType_SetStep(self, 1, self);
    ParticleSystem_CreateParticles(system, dying, 1, 0, 0);
    ParticleSystem_CreateParticles(system, keeper, 1, 0, 0);
    ParticleSystem_CreateParticles(system, self, 1, 0, 0);
    EXPECT_EQ(RuntimeErrorOf([&] { ParticleSystem_Update(system); }),
              "Error: a particle cannot spawn another of the same type");
    // Takes away the spawn that raised the error, so that the next step can run to its end.
    ParticleType_SetStep(self, 0, 0);
    ParticleSystem_Step(system);
    const CPartSystem* s = ParticleSystem_Get(system);
    // Three records here would mean that the dead one stayed or that a moved one was left in its
    // old slot too.
    ASSERT_EQ(s->particleCount, 2);
    EXPECT_EQ(s->particles[0].type, keeper);
    EXPECT_EQ(s->particles[0].age, 2);
    EXPECT_EQ(s->particles[1].type, self);
    // Age 2 is one step from the update that was cut short and one from the step after it, so the
    // particle that raised the error had already aged.
    EXPECT_EQ(s->particles[1].age, 2);
}

} // namespace
