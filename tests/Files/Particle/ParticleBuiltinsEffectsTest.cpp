// The effect built-ins called by name: below and above reach their own
// engine systems with the effect's particles in the colour; clearing
// empties both and keeps them.
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "tests/Files/Particle/ParticleBuiltinsFixture.h"

using ParticleEffectBuiltins = ParticleBuiltinsTest;

namespace
{

// The existing system at that depth, null for none.
const CPartSystem* SystemAtDepth(float depth)
{
    for (int32_t i = 0; i < ParticleSystems_TableLength(); ++i)
        if (const CPartSystem* s = ParticleSystem_Get(i); s != nullptr && s->depth == depth)
            return s;
    return nullptr;
}

int32_t CountAtDepth(float depth)
{
    const CPartSystem* s = SystemAtDepth(depth);
    return s != nullptr ? s->particleCount : -1;
}

} // namespace

TEST_F(ParticleEffectBuiltins, BelowAndAboveFillTheirOwnSystemsAndClearEmptiesBoth)
{
    constexpr float kBelow = 50.0f; // depths with the layer system on
    constexpr float kAbove = -15000.0f;
    constexpr double kStar = 6.0, kFirework = 3.0, kSmall = 0.0, kRed = 255.0;

    Call("effect_create_below", {R(kStar), R(10), R(20), R(kSmall), R(kRed)});
    EXPECT_EQ(CountAtDepth(kBelow), 1);
    EXPECT_EQ(CountAtDepth(kAbove), 0);
    const CPartSystem* below = SystemAtDepth(kBelow);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->particles[0].x, 10.0f);
    EXPECT_EQ(below->particles[0].y, 20.0f);
    EXPECT_EQ(below->particles[0].colour & 0xFFFFFFu, 0x0000FFu);

    Call("effect_create_above", {R(kFirework), R(0), R(0), R(kSmall), R(kRed)});
    EXPECT_EQ(CountAtDepth(kAbove), 75);
    EXPECT_EQ(CountAtDepth(kBelow), 1);

    Call("effect_clear", {});
    EXPECT_EQ(CountAtDepth(kBelow), 0) << "cleared, still there";
    EXPECT_EQ(CountAtDepth(kAbove), 0);
    EXPECT_EQ(ParticleSystems_CountInUse(), 2);
}
