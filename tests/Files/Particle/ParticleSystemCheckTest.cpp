// The validator of a particle system's storage: a system the particle code
// built passes, each broken rule is named, and making particles or stepping
// the system stops on broken storage where assertions are compiled in.
#include "Files/Particle/ParticleSystemCheck.h"

#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Platform/Assert.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A system with five particles of a type living ten steps and two emitters.
class ParticleSystemCheckTest : public ::testing::Test
{
  protected:
    // The calls that empty the tables take no handle, so the tables outlive a single test and are
    // emptied before this one builds its own system and type.
    void SetUp() override
    {
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
        system = ParticleSystem_NewRecord();
        type = ParticleType_Create();
        ParticleType_SetLife(type, 10, 10);
        ParticleSystem_CreateParticles(system, type, 5, 0, 0);
        // Two emitters are made so that slot 1 of the emitter list is filled and lies below the
        // count; the missing-emitter case clears that slot.
        ParticleEmitter_Create(system);
        ParticleEmitter_Create(system);
    }

    void TearDown() override
    {
        ParticleSystems_FreeAll();
        ParticleTypes_DestroyAll();
    }

    // Looks the record up by handle at each use, and hands out a reference so that tests can
    // damage the stored record itself and not a copy.
    CPartSystem& S() { return *ParticleSystem_Get(system); }

    int32_t system = -1;
    int32_t type = -1;
};

TEST_F(ParticleSystemCheckTest, SystemsTheParticleCodeBuiltPass)
{
    EXPECT_STREQ(ParticleSystem_CheckStorage(&S()), nullptr);
    ParticleSystem_Step(system);
    EXPECT_STREQ(ParticleSystem_CheckStorage(&S()), nullptr);
    ParticleSystem_ClearParticles(system);
    EXPECT_STREQ(ParticleSystem_CheckStorage(&S()), nullptr) << "no particles and no array";
    // A default record with nothing made in it must pass as well.
    const CPartSystem fresh{};
    EXPECT_STREQ(ParticleSystem_CheckStorage(&fresh), nullptr);
}

TEST_F(ParticleSystemCheckTest, EachBrokenRuleIsNamed)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing and get the
        // record as their argument.
        void (*breakIt)(CPartSystem*);
        // Matched as a part of the returned message, so it may be shorter than the full text.
        const char* rule;
    };
    const Case cases[] = {
        {"count past the capacity", [](CPartSystem* s) { s->particleCount = s->particleCapacity + 1; },
         "particle count lies outside its capacity"},
        {"negative count", [](CPartSystem* s) { s->particleCount = -1; }, "particle count lies outside"},
        {"capacity without an array",
         [](CPartSystem* s)
         {
             // With the count at zero, the count rule still holds, and what is left to report is a
             // null array beside a capacity above zero.
             s->particleCount = 0;
             s->particles = nullptr;
         },
         "particle array and its capacity disagree"},
        {"negative emitter count", [](CPartSystem* s) { s->emitterCount = -1; }, "emitter count is negative"},
        {"emitter missing below the count", [](CPartSystem* s) { s->emitters[1] = nullptr; },
         "lacks an emitter below its count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one system, so the record is copied before the damage and written back
        // afterwards. This also returns the array pointer that one case sets to null.
        const CPartSystem kept = S();
        // Kept apart from the record copy, which would restore just a pointer if the emitter list
        // is stored outside the record.
        CPartEmitter* keptEmitter = S().emitters[1];
        c.breakIt(&S());
        const char* broken = ParticleSystem_CheckStorage(&S());
        // This has to end the test on null, since building a std::string from a null pointer in
        // the next check is undefined.
        ASSERT_NE(broken, nullptr);
        EXPECT_NE(std::string(broken).find(c.rule), std::string::npos) << broken;
        S() = kept;
        S().emitters[1] = keptEmitter;
        ASSERT_STREQ(ParticleSystem_CheckStorage(&S()), nullptr) << "mended";
    }
}

using ParticleSystemCheckDeathTest = ParticleSystemCheckTest;

// Both places that change the particle array check it after the change.
TEST_F(ParticleSystemCheckDeathTest, MakingOrCompactingParticlesOfABrokenSystemStops)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    // In this style the child process starts the test program anew and runs this test from its
    // set-up, so the system is built again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so the negative count does not reach the parent's
    // system, and the second check starts from sound storage. The file name in the pattern shows
    // which check stopped the program.
    EXPECT_DEATH(
        {
            S().emitterCount = -1;
            ParticleSystem_CreateParticles(system, type, 1, 0, 0);
        },
        "ParticleCreate.cpp:[0-9]+: assertion failed: a particle system's emitter count is negative");
    EXPECT_DEATH(
        {
            S().emitterCount = -1;
            ParticleSystem_Step(system);
        },
        "ParticleStep.cpp:[0-9]+: assertion failed: a particle system's emitter count is negative");
}

} // namespace
