// The particle type built-ins called by name: existence as reals, the two
// spellings of the colour setters, and each setter's arguments reaching the
// type record in their places.
#include "Files/Particle/ParticleType.h"
#include "tests/Files/Particle/ParticleBuiltinsFixture.h"

#include <functional>

using ParticleTypeBuiltins = ParticleBuiltinsTest;

// Makes particle types, calls the setters by name with the type's index as first argument, and
// reads the CPartType record back to see where each value landed. The larger tests walk tables of
// cases and make new types for each row, so a value left by one row can't satisfy the check of
// another. The index travels as a real in both directions. The first test expects index 0 and so
// depends on an empty type table.
TEST_F(ParticleTypeBuiltins, ExistsIsOneForAFreshTypeAndZeroOnceDestroyed)
{
    const double type = Call("part_type_create", {});
    ASSERT_EQ(type, 0.0);
    EXPECT_EQ(Call("part_type_exists", {R(type)}), 1.0);
    Call("part_type_destroy", {R(type)});
    EXPECT_EQ(Call("part_type_exists", {R(type)}), 0.0);
    EXPECT_EQ(Call("part_type_exists", {R(99)}), 0.0);
}

TEST_F(ParticleTypeBuiltins, ColourAndColorSpellingsSetTheSameRecord)
{
    struct Case
    {
        const char* color;
        const char* colour;
        // How many values follow the type in the call. It also gives the last colour slot that the
        // call fills, at index values - 1.
        int values;
    };
    const Case cases[] = {
        {"part_type_color1", "part_type_colour1", 1},       {"part_type_color2", "part_type_colour2", 2},
        {"part_type_color3", "part_type_colour3", 3},       {"part_type_color_mix", "part_type_colour_mix", 2},
        {"part_type_color_rgb", "part_type_colour_rgb", 6}, {"part_type_color_hsv", "part_type_colour_hsv", 6},
    };
    for (const Case& c : cases)
    {
        // Each spelling writes to a type of its own, so the two records can be compared
        // afterwards.
        const int32_t a = ParticleType_Create();
        const int32_t b = ParticleType_Create();
        std::vector<RValue> argsA = {R(a)};
        std::vector<RValue> argsB = {R(b)};
        for (int i = 0; i < c.values; ++i)
        {
            // Adding 0x10101 raises each of the three bytes by one, so no two arguments are equal:
            // 0x102030, 0x112131 and so on up to 0x152535 for the sixth. A value in the wrong slot
            // therefore shows.
            argsA.push_back(R(0x102030 + i * 0x10101));
            argsB.push_back(R(0x102030 + i * 0x10101));
        }
        Call(c.color, Args(argsA));
        Call(c.colour, Args(argsB));
        const CPartType* ta = ParticleType_Get(a);
        const CPartType* tb = ParticleType_Get(b);
        ASSERT_NE(ta, nullptr);
        ASSERT_NE(tb, nullptr);
        // The mode is compared as well as the values, because two spellings could store the same
        // numbers and still choose different modes.
        EXPECT_EQ(ta->colourMode, tb->colourMode) << c.colour;
        // Runs over all the colour slots, so those beyond the values passed must agree too.
        for (int i = 0; i < kParticleTypeColourValues; ++i)
            EXPECT_EQ(ta->colour[i], tb->colour[i]) << c.colour << " value " << i;
        // Two calls that did nothing would also leave equal records, so this checks that the last
        // value really arrived. With three values, slot 2 must hold 0x122232.
        EXPECT_EQ(ta->colour[c.values - 1], uint32_t(0x102030 + (c.values - 1) * 0x10101)) << c.color;
    }
}

TEST_F(ParticleTypeBuiltins, SettersPutEachArgumentInItsPlace)
{
    struct Case
    {
        const char* name;
        std::vector<double> values; // after the type
        std::function<void(const CPartType&)> check;
    };
    // The fractions used, such as 0.25 and 0.125, are exact in binary, so the float fields can be
    // compared with EXPECT_EQ. The shape row also expects the sprite to be -1, meaning that the
    // type has no sprite beside its shape.
    const Case cases[] = {
        {"part_type_shape", {7}, [](const CPartType& t) { EXPECT_EQ(t.shape, 7); EXPECT_EQ(t.sprite, -1); }},
        {"part_type_sprite", {3, 1, 0, 1},
         [](const CPartType& t) {
             EXPECT_EQ(t.sprite, 3);
             EXPECT_EQ(t.animate, 1);
             EXPECT_EQ(t.stretch, 0);
             EXPECT_EQ(t.randomStart, 1);
         }},
        {"part_type_size", {0.5, 2, 0.25, 0.125},
         [](const CPartType& t) {
             EXPECT_EQ(t.sizeMin, 0.5f);
             EXPECT_EQ(t.sizeMax, 2.0f);
             EXPECT_EQ(t.sizeIncrement, 0.25f);
             EXPECT_EQ(t.sizeWiggle, 0.125f);
         }},
        {"part_type_scale", {2, 3}, [](const CPartType& t) { EXPECT_EQ(t.xScale, 2.0f); EXPECT_EQ(t.yScale, 3.0f); }},
        {"part_type_life", {10, 20}, [](const CPartType& t) { EXPECT_EQ(t.lifeMin, 10); EXPECT_EQ(t.lifeMax, 20); }},
        {"part_type_step", {-4, 5}, [](const CPartType& t) { EXPECT_EQ(t.stepNumber, -4); EXPECT_EQ(t.stepType, 5); }},
        {"part_type_death", {6, 2}, [](const CPartType& t) { EXPECT_EQ(t.deathNumber, 6); EXPECT_EQ(t.deathType, 2); }},
        {"part_type_speed", {1, 2, 3, 4},
         [](const CPartType& t) {
             EXPECT_EQ(t.speed.min, 1.0f);
             EXPECT_EQ(t.speed.max, 2.0f);
             EXPECT_EQ(t.speed.increment, 3.0f);
             EXPECT_EQ(t.speed.wiggle, 4.0f);
         }},
        {"part_type_direction", {10, 20, 30, 40},
         [](const CPartType& t) { EXPECT_EQ(t.direction.min, 10.0f); EXPECT_EQ(t.direction.wiggle, 40.0f); }},
        {"part_type_orientation", {5, 6, 7, 8, 1},
         [](const CPartType& t) {
             EXPECT_EQ(t.orientation.min, 5.0f);
             EXPECT_EQ(t.orientation.max, 6.0f);
             EXPECT_EQ(t.orientation.increment, 7.0f);
             EXPECT_EQ(t.orientation.wiggle, 8.0f);
             // Checked only for being non-zero, so the test doesn't fix which value stands for
             // true.
             EXPECT_NE(t.orientationRelative, 0);
         }},
        {"part_type_gravity", {0.5, 90},
         [](const CPartType& t) { EXPECT_EQ(t.gravityAmount, 0.5f); EXPECT_EQ(t.gravityDirection, 90.0f); }},
        {"part_type_alpha2", {1, 0},
         [](const CPartType& t) {
             // Two values are passed but the record holds three. The middle one is halfway between
             // the ends: (1 + 0) / 2 = 0.5.
             EXPECT_EQ(t.alpha1, 1.0f);
             EXPECT_EQ(t.alpha2, 0.5f);
             EXPECT_EQ(t.alpha3, 0.0f);
         }},
        {"part_type_alpha3", {0.25, 0.5, 0.75},
         [](const CPartType& t) {
             EXPECT_EQ(t.alpha1, 0.25f);
             EXPECT_EQ(t.alpha2, 0.5f);
             EXPECT_EQ(t.alpha3, 0.75f);
         }},
        {"part_type_blend", {1}, [](const CPartType& t) { EXPECT_EQ(t.additive, 1); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new type per row, so each check sees only the effect of its own call on a fresh
        // record.
        const int32_t type = ParticleType_Create();
        std::vector<RValue> args = {R(type)};
        for (double v : c.values)
            args.push_back(R(v));
        Call(c.name, Args(args));
        const CPartType* record = ParticleType_Get(type);
        // Stops before the dereference below if the type can't be found.
        ASSERT_NE(record, nullptr);
        c.check(*record);
    }
}

TEST_F(ParticleTypeBuiltins, ClearRestoresTheDefaults)
{
    const int32_t type = ParticleType_Create();
    // Moves the life away from its default, so that the clear has something to undo: lifeMax is 2
    // until then.
    Call("part_type_life", {R(type), R(1), R(2)});
    Call("part_type_clear", {R(type)});
    EXPECT_EQ(ParticleType_Get(type)->lifeMax, kParticleTypeDefaultLife);
}
