// The particle type table: defaults, the clear that keeps the blend, the
// setters, and slot reuse.
#include "Files/Particle/ParticleType.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace
{

// Checks the table of particle types through integer handles: a test creates a type, calls setters
// on its handle and reads the record back with ParticleType_Get. The table is shared by all tests
// here, so it is emptied before and after each one, which is why the first handle in a test is 0.
// Tests that loop over cases create a new type per case, so values set by one case cannot show up
// in the next.
struct ParticleTypeTest : ::testing::Test
{
    void SetUp() override { ParticleTypes_DestroyAll(); }
    void TearDown() override { ParticleTypes_DestroyAll(); }
};

TEST_F(ParticleTypeTest, NewTypeHasTheDefaults)
{
    int32_t t = ParticleType_Create();
    const CPartType* p = ParticleType_Get(t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sprite, -1);
    EXPECT_EQ(p->animate, 1);
    EXPECT_EQ(p->shape, 0);
    EXPECT_EQ(p->sizeMin, 1.0f);
    EXPECT_EQ(p->sizeMax, 1.0f);
    EXPECT_EQ(p->xScale, 1.0f);
    EXPECT_EQ(p->yScale, 1.0f);
    EXPECT_EQ(p->lifeMin, 100);
    EXPECT_EQ(p->lifeMax, 100);
    EXPECT_EQ(p->gravityDirection, 270.0f);
    EXPECT_EQ(p->colourMode, kParticleColourOne);
    EXPECT_EQ(p->colour[0], 0xFFFFFFu);
    EXPECT_EQ(p->colour[1], 0xFFFFFFu);
    EXPECT_EQ(p->colour[2], 0xFFFFFFu);
    // White fills the first three colours; the fourth starts at zero.
    EXPECT_EQ(p->colour[3], 0u);
    EXPECT_EQ(p->alpha1, 1.0f);
    EXPECT_EQ(p->alpha2, 1.0f);
    EXPECT_EQ(p->alpha3, 1.0f);
    EXPECT_EQ(p->additive, 0);
}

TEST_F(ParticleTypeTest, ClearResetsAllButTheBlendAndTheLastThreeColours)
{
    int32_t t = ParticleType_Create();
    // Each value set here differs from its default, so finding a default after the clear proves
    // that the clear wrote it.
    ParticleType_SetBlend(t, true);
    ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_SetSize(t, 2, 3, 4, 5);
    ParticleType_SetLife(t, 7, 8);
    ParticleType_SetGravity(t, 1, 90);
    // The false turns animation off, because its default is on and the clear has to be seen
    // turning it back.
    ParticleType_SetSprite(t, 4, false, true, true);
    ParticleType_Clear(t);
    const CPartType* p = ParticleType_Get(t);
    EXPECT_EQ(p->additive, 1);
    EXPECT_EQ(p->colourMode, kParticleColourOne);
    EXPECT_EQ(p->colour[0], 0xFFFFFFu);
    EXPECT_EQ(p->colour[2], 0xFFFFFFu);
    // The colours were set to 1 to 6. The first three are white again, while the last three still
    // hold 4, 5 and 6; the mode is back to one colour.
    EXPECT_EQ(p->colour[3], 4u);
    EXPECT_EQ(p->colour[5], 6u);
    EXPECT_EQ(p->sizeMin, 1.0f);
    EXPECT_EQ(p->sizeIncrement, 0.0f);
    EXPECT_EQ(p->lifeMin, 100);
    EXPECT_EQ(p->gravityAmount, 0.0f);
    EXPECT_EQ(p->gravityDirection, 270.0f);
    EXPECT_EQ(p->sprite, -1);
    EXPECT_EQ(p->animate, 1);
    EXPECT_EQ(p->stretch, 0);
    EXPECT_EQ(p->randomStart, 0);
}

TEST_F(ParticleTypeTest, AlphaSettersFillAllThree)
{
    struct Case
    {
        const char* name;
        std::function<void(int32_t)> set;
        std::array<float, 3> expected;
    };
    // One value is copied to all three. Two values become the ends with their mean between them,
    // (1.0 + 0.0) / 2 = 0.5. Three are stored as given.
    const Case cases[] = {
        {"one", [](int32_t t) { ParticleType_SetAlpha1(t, 0.25f); }, {0.25f, 0.25f, 0.25f}},
        {"two", [](int32_t t) { ParticleType_SetAlpha2(t, 1.0f, 0.0f); }, {1.0f, 0.5f, 0.0f}},
        {"three", [](int32_t t) { ParticleType_SetAlpha3(t, 0.1f, 0.7f, 0.3f); }, {0.1f, 0.7f, 0.3f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t t = ParticleType_Create();
        c.set(t);
        const CPartType* p = ParticleType_Get(t);
        // Compared with a small tolerance, so a computed middle value need not match to the last
        // bit.
        EXPECT_FLOAT_EQ(p->alpha1, c.expected[0]);
        EXPECT_FLOAT_EQ(p->alpha2, c.expected[1]);
        EXPECT_FLOAT_EQ(p->alpha3, c.expected[2]);
    }
}

TEST_F(ParticleTypeTest, ColourSettersStoreFromTheFirstValueAndSetTheMode)
{
    struct Case
    {
        const char* name;
        std::function<void(int32_t)> set;
        int32_t mode;
        std::array<uint32_t, 6> expected;  // untouched values stay as created
    };
    // The first three colours of a new type are white, so this marks a place that a setter left
    // alone; untouched places after the third hold 0.
    constexpr uint32_t W = 0xFFFFFFu;
    // The mode is not the number of colours: one, two and three give 0, 1 and 2, but the mix of
    // two colours gives 5. The HSV values run backwards so that they cannot be mistaken for the
    // RGB ones.
    const Case cases[] = {
        {"one", [](int32_t t) { ParticleType_SetColour1(t, 0x11); }, 0, {0x11, W, W, 0, 0, 0}},
        {"two", [](int32_t t) { ParticleType_SetColour2(t, 0x11, 0x22); }, 1, {0x11, 0x22, W, 0, 0, 0}},
        {"three", [](int32_t t) { ParticleType_SetColour3(t, 1, 2, 3); }, 2, {1, 2, 3, 0, 0, 0}},
        {"mix", [](int32_t t) { ParticleType_SetColourMix(t, 5, 6); }, 5, {5, 6, W, 0, 0, 0}},
        {"rgb", [](int32_t t) { ParticleType_SetColourRGB(t, 1, 2, 3, 4, 5, 6); }, 3, {1, 2, 3, 4, 5, 6}},
        {"hsv", [](int32_t t) { ParticleType_SetColourHSV(t, 6, 5, 4, 3, 2, 1); }, 4, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t t = ParticleType_Create();
        c.set(t);
        const CPartType* p = ParticleType_Get(t);
        EXPECT_EQ(p->colourMode, c.mode);
        // All the stored values are compared, not just those passed in, so a setter that writes
        // too far is caught. The expected array has six entries, so the constant must not exceed
        // six.
        for (int i = 0; i < kParticleTypeColourValues; ++i)
            EXPECT_EQ(p->colour[i], c.expected[size_t(i)]) << "value " << i;
    }
}

TEST_F(ParticleTypeTest, MotionSettersStoreTheirFields)
{
    int32_t t = ParticleType_Create();
    // Set before the shape on purpose: the shape puts the sprite back to -1 but leaves the stretch
    // flag from this call as it was.
    ParticleType_SetSprite(t, 3, true, true, true);
    ParticleType_SetShape(t, 7);
    ParticleType_SetScale(t, 2, 3);
    // The four arguments are stored as minimum, maximum, increment and wiggle. The numbers differ,
    // so swapped fields would show; the checks on speed, direction and orientation cover the four
    // places between them.
    ParticleType_SetSpeed(t, 1, 2, 3, 4);
    ParticleType_SetDirection(t, 5, 6, 7, 8);
    ParticleType_SetOrientation(t, 9, 10, 11, 12, true);
    ParticleType_SetGravity(t, 0.5f, 45);
    ParticleType_SetStep(t, -3, 2);
    ParticleType_SetDeath(t, 4, 1);
    const CPartType* p = ParticleType_Get(t);
    EXPECT_EQ(p->shape, 7);
    EXPECT_EQ(p->sprite, -1) << "a shape replaces the sprite";
    EXPECT_EQ(p->stretch, 1);
    EXPECT_EQ(p->xScale, 2.0f);
    EXPECT_EQ(p->yScale, 3.0f);
    EXPECT_EQ(p->speed.min, 1.0f);
    EXPECT_EQ(p->speed.wiggle, 4.0f);
    EXPECT_EQ(p->direction.max, 6.0f);
    EXPECT_EQ(p->direction.increment, 7.0f);
    EXPECT_EQ(p->orientation.min, 9.0f);
    EXPECT_EQ(p->orientation.wiggle, 12.0f);
    EXPECT_EQ(p->orientationRelative, 1);
    EXPECT_EQ(p->gravityAmount, 0.5f);
    EXPECT_EQ(p->gravityDirection, 45.0f);
    // A negative step number is stored as it is, without being raised to zero.
    EXPECT_EQ(p->stepNumber, -3);
    EXPECT_EQ(p->stepType, 2);
    EXPECT_EQ(p->deathNumber, 4);
    EXPECT_EQ(p->deathType, 1);
}

TEST_F(ParticleTypeTest, FreedSlotIsReusedAndCounted)
{
    int32_t a = ParticleType_Create();
    int32_t b = ParticleType_Create();
    int32_t c = ParticleType_Create();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    // Changed from its default so that a reused slot still holding the old record would show a 1
    // here.
    ParticleType_SetBlend(b, true);
    ParticleType_Destroy(b);
    EXPECT_FALSE(ParticleType_Exists(b));
    EXPECT_EQ(ParticleTypes_CountInUse(), 2);
    // The freed slot 1 is taken before the table grows; with it filled again, the next type gets
    // 3.
    EXPECT_EQ(ParticleType_Create(), b);
    EXPECT_EQ(ParticleType_Get(b)->additive, 0) << "a reused slot gets a fresh record";
    EXPECT_EQ(ParticleTypes_CountInUse(), 3);
    EXPECT_EQ(ParticleType_Create(), 3);
}

TEST_F(ParticleTypeTest, BadHandlesAreIgnored)
{
    int32_t t = ParticleType_Create();
    // The one valid handle is 0, so these are a negative value, the first index past that type,
    // and one far beyond it.
    for (int32_t bad : {-1, 1, 1000})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParticleType_Exists(bad));
        ParticleType_SetSize(bad, 9, 9, 9, 9);
        ParticleType_SetColour1(bad, 0);
        ParticleType_Clear(bad);
        ParticleType_Destroy(bad);
    }
    // Destroying a bad handle must not lower the count, and the size still at 1 shows that the 9
    // did not land in the valid type.
    EXPECT_EQ(ParticleTypes_CountInUse(), 1);
    EXPECT_EQ(ParticleType_Get(t)->sizeMin, 1.0f);
}

}  // namespace
