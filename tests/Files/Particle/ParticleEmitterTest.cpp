// Emitter lists: slot reuse, the global count of emitters in use, the
// settings, and the stream setter's reports.
#include "Files/Base/Console.h"
#include "Files/Particle/ParticleEmitter.h"
#include "Files/Particle/ParticleSystem.h"
#include "support/CapturingConsole.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Drives the emitter calls of one particle system and checks the slots they hand out, the fields
// they store and the console text they report. Each test starts from a single new system and
// creates emitters in it by index. Destroying an emitter keeps its slot in the list and marks it
// free, so a later create can take it again. The count of emitters in use is global across
// systems, which is why the fixture measures it against a baseline. The global console pointer is
// swapped for a capturing one during the test.
struct ParticleEmitterTest : ::testing::Test
{
    CapturingConsole console;
    tagIConsole* saved = nullptr;
    int32_t system = -1;
    int32_t inUseBefore = 0;

    void SetUp() override
    {
        ParticleSystems_FreeAll();
        saved = g_pConsole;
        g_pConsole = &console;
        // The baseline is read after everything has been freed. Read earlier, it could include
        // emitters that FreeAll then releases, and InUse() would come out too low.
        inUseBefore = ParticleEmitters_CountInUse();
        system = ParticleSystem_NewRecord();
    }
    void TearDown() override
    {
        ParticleSystems_FreeAll();
        // The pointer is put back while the capturing console still exists; it is a member and
        // goes away with the fixture.
        g_pConsole = saved;
    }
    int32_t InUse() const { return ParticleEmitters_CountInUse() - inUseBefore; }
};

TEST_F(ParticleEmitterTest, DestroyedSlotIsTakenAgainAndTheCountFollows)
{
    EXPECT_EQ(ParticleEmitter_Create(system), 0);
    EXPECT_EQ(InUse(), 1);
    ParticleEmitter_Destroy(system, 0);
    EXPECT_EQ(InUse(), 0);
    EXPECT_FALSE(ParticleEmitter_Exists(system, 0));
    // The slot is still listed but already free, so a second destroy must not lower the global
    // count to -1.
    ParticleEmitter_Destroy(system, 0);
    EXPECT_EQ(InUse(), 0) << "destroying twice counts once";
    EXPECT_EQ(ParticleEmitter_Create(system), 0);
    EXPECT_EQ(InUse(), 1);
    // emitterCount is the length of the slot list. One create, a destroy and another create leave
    // it at 1, and the next new emitter gets index 1.
    EXPECT_EQ(ParticleSystem_Get(system)->emitterCount, 1);
    EXPECT_EQ(ParticleEmitter_Create(system), 1);
}

TEST_F(ParticleEmitterTest, ReusedSlotStartsFresh)
{
    int32_t e = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, e, kEmitterLine, kEmitterGaussian, 1, 2, 3, 4);
    // Region and stream get nonzero values so that anything left over in the reused slot would
    // show in the checks below.
    ParticleEmitter_SetStream(system, e, 2, 5);
    ParticleEmitter_Destroy(system, e);
    ASSERT_EQ(ParticleEmitter_Create(system), e);
    const CPartEmitter* p = ParticleEmitter_Get(system, e);
    EXPECT_EQ(p->inUse, 1);
    EXPECT_EQ(p->shape, 0);
    EXPECT_EQ(p->xMax, 0.0f);
    EXPECT_EQ(p->streamNumber, 0);
    EXPECT_EQ(p->streamType, 0);
}

TEST_F(ParticleEmitterTest, RegionAndClearActOnlyOnEmittersInUse)
{
    int32_t live = ParticleEmitter_Create(system);
    int32_t dead = ParticleEmitter_Create(system);
    ParticleEmitter_Destroy(system, dead);
    for (int32_t e : {live, dead})
        ParticleEmitter_SetRegion(system, e, kEmitterEllipse, kEmitterInverseGaussian, -5, 5, 10, 20);
    const CPartEmitter* p = ParticleEmitter_Get(system, live);
    EXPECT_EQ(p->shape, kEmitterEllipse);
    EXPECT_EQ(p->distribution, kEmitterInverseGaussian);
    EXPECT_EQ(p->xMin, -5.0f);
    EXPECT_EQ(p->xMax, 5.0f);
    EXPECT_EQ(p->yMin, 10.0f);
    EXPECT_EQ(p->yMax, 20.0f);
    // Unlike the stream setter, the region setter ignores a slot that is not in use.
    EXPECT_EQ(ParticleEmitter_Get(system, dead)->xMax, 0.0f);

    ParticleEmitter_SetStream(system, live, 3, -4);
    // Clearing resets the region and the stream but leaves the emitter in use, so its index stays
    // valid.
    ParticleEmitter_Clear(system, live);
    EXPECT_EQ(p->inUse, 1);
    EXPECT_EQ(p->shape, 0);
    EXPECT_EQ(p->distribution, 0);
    EXPECT_EQ(p->yMax, 0.0f);
    EXPECT_EQ(p->streamNumber, 0);
    EXPECT_EQ(p->streamType, 0);
}

TEST_F(ParticleEmitterTest, StreamReportsAMissingSystemOrEmitter)
{
    int32_t live = ParticleEmitter_Create(system);
    int32_t dead = ParticleEmitter_Create(system);
    ParticleEmitter_Destroy(system, dead);
    const std::string noSystem = "part_emitter_stream :: particle system does not exist!\n";
    const std::string noEmitter = "part_emitter_stream :: specified emitter does not exist\n";
    struct Case
    {
        const char* name;
        int32_t system;
        int32_t emitter;
        bool stored;
        std::string message;
    };
    // Two slots are listed, 0 and 1, so index 2 is the first one past the list. A destroyed
    // emitter still has a record and accepts a stream without a report; a missing system is
    // reported ahead of a missing emitter.
    const Case cases[] = {
        {"in use", system, live, true, ""},
        {"destroyed, slot still listed", system, dead, true, ""},
        {"past the list", system, 2, false, noEmitter},
        {"negative index", system, -1, false, noEmitter},
        {"no such system", system + 1, live, false, noSystem},
        {"negative system", -1, live, false, noSystem},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The text is emptied for each case, so the comparison sees that case's report alone.
        console.text.clear();
        EXPECT_EQ(ParticleEmitter_SetStream(c.system, c.emitter, 7, -3), c.stored);
        EXPECT_EQ(console.text, c.message);
        if (c.stored)
        {
            EXPECT_EQ(ParticleEmitter_Get(c.system, c.emitter)->streamType, 7);
            EXPECT_EQ(ParticleEmitter_Get(c.system, c.emitter)->streamNumber, -3);
        }
    }
    EXPECT_FALSE(ParticleEmitter_Exists(system, dead)) << "setting a stream does not revive an emitter";
}

TEST_F(ParticleEmitterTest, ClearingOrFreeingTheSystemReleasesItsEmitters)
{
    ParticleEmitter_Create(system);
    ParticleEmitter_Create(system);
    int32_t dead = ParticleEmitter_Create(system);
    ParticleEmitter_Destroy(system, dead);
    int32_t other = ParticleSystem_NewRecord();
    ParticleEmitter_Create(other);
    EXPECT_EQ(InUse(), 3);

    ParticleSystem_ClearContents(system);
    // Three were in use and two of them belonged to this system, which leaves 1. Subtracting the
    // list length of 3 would count the destroyed emitter twice.
    EXPECT_EQ(InUse(), 1) << "only the emitters that were in use are taken off";
    EXPECT_EQ(ParticleSystem_Get(system)->emitterCount, 0);
    EXPECT_EQ(ParticleEmitter_Create(system), 0);

    ParticleSystem_FreeRecord(other);
    EXPECT_EQ(InUse(), 1);
    // A freed system has no list to add to, so the create gives -1 and the count is unaffected.
    EXPECT_EQ(ParticleEmitter_Create(other), -1);
}

TEST_F(ParticleEmitterTest, SystemSlotsAreReusedWithTheDefaults)
{
    int32_t second = ParticleSystem_NewRecord();
    EXPECT_EQ(second, system + 1);
    ParticleSystem_Get(second)->depth = 5;
    ParticleSystem_FreeRecord(system);
    EXPECT_EQ(ParticleSystems_CountInUse(), 1);
    // The lowest free slot is taken, so the freed system's index comes back although a later one
    // is still in use.
    EXPECT_EQ(ParticleSystem_NewRecord(), system);
    const CPartSystem* s = ParticleSystem_Get(system);
    EXPECT_EQ(s->drawOldToNew, 1);
    EXPECT_EQ(s->automaticUpdate, 1);
    EXPECT_EQ(s->automaticDraw, 1);
    EXPECT_EQ(s->elementId, -1);
    EXPECT_EQ(s->particleCount, 0);
    EXPECT_EQ(ParticleSystems_CountInUse(), 2);
}

}  // namespace
