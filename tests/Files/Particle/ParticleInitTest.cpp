// A new particle's fields from its type, with the random draws in their fixed
// order, and its colour over its life.
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Support/Colour.h"
#include "Files/Support/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace
{

// Checks the random numbers a particle takes at its start and the colour it shows with age. The
// expected values come from raw generator words: the generator is seeded, the words are read, and
// the same seed is set again before the code under test runs. Each field must then match the word
// at its place in the sequence. An added, dropped or reordered draw shifts the later fields and
// fails the comparison.
constexpr uint32_t kSeed = 1234;
// This is 1 / 2^32. It turns a 32-bit word into a fraction from 0 up to but not including 1.
constexpr double kWordScale = 1.0 / 4294967296.0;

// The words a seeded generator gives next; the generator is reseeded after.
std::vector<uint32_t> WordsAfterSeed(int count)
{
    Random_SetSeed(kSeed);
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i)
        words.push_back(Random_Next());
    Random_SetSeed(kSeed);
    return words;
}

// min + (max - min) * r for the word's r in [0, 1).
float FromWord(float min, float max, uint32_t word)
{
    // The word 0x80000000 is the fraction 0.5, so a range of 1 to 3 gives 2. The sum is made in
    // double and narrowed once at the end.
    return float(double(min) + double(max - min) * (double(word) * kWordScale));
}

struct ParticleInitTest : ::testing::Test
{
    // An empty table before each test keeps handles from one test from naming types in another;
    // the missing-type test depends on this.
    void SetUp() override { ParticleTypes_DestroyAll(); }
    void TearDown() override { ParticleTypes_DestroyAll(); }
};

TEST_F(ParticleInitTest, ThreeParticlesTakeTheirDrawsInTheFixedOrder)
{
    int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 3, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetOrientation(t, 10, 10, 0, 0, false);  // empty range: no draw
    ParticleType_SetLife(t, 10, 20);
    ParticleType_SetColourMix(t, 0x0000FF, 0xFF0000);
    ParticleType_SetAlpha2(t, 0.75f, 0);
    ParticleType_SetSize(t, 0.5f, 1.5f, 0, 0);
    ParticleType_SetSprite(t, 2, true, false, true);

    // Word positions, per particle, in the order the fields draw them.
    enum { kSpeed, kDirection, kLife, kMix, kSize, kStartFrame, kSeedWord, kDrawsPerParticle };
    // Seven words per particle, 21 in all. The generator stands at the first of them again when
    // Init starts.
    const std::vector<uint32_t> w = WordsAfterSeed(3 * kDrawsPerParticle);

    const float positions[3][2] = {{0, 0}, {5, -5}, {100.5f, 7}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        CPartParticle p{};
        CPartParticle::Init(t, &p, positions[i][0], positions[i][1]);
        // Points at the seven words of this particle; the third one starts at w[14].
        const uint32_t* d = &w[size_t(i * kDrawsPerParticle)];
        EXPECT_EQ(p.alive, 1);
        EXPECT_EQ(p.type, t);
        EXPECT_EQ(p.x, positions[i][0]);
        EXPECT_EQ(p.y, positions[i][1]);
        EXPECT_EQ(p.age, 0);
        EXPECT_FLOAT_EQ(p.speed, FromWord(1, 3, d[kSpeed]));
        EXPECT_FLOAT_EQ(p.direction, FromWord(0, 360, d[kDirection]));
        EXPECT_EQ(p.angle, 10.0f);
        // The drawn lifetime is cut to a whole number, so 19.7 gives 19 and the max of 20 is not
        // reached.
        EXPECT_EQ(p.lifetime, int32_t(FromWord(10, 20, d[kLife])));
        // The mix takes one word as the blend amount between the two colours, not one word per
        // channel.
        EXPECT_EQ(p.colour, Colour_Merge(0x0000FF, 0xFF0000, float(double(d[kMix]) * kWordScale)));
        EXPECT_EQ(p.alpha, 0.75f);
        EXPECT_FLOAT_EQ(p.size, FromWord(0.5f, 1.5f, d[kSize]));
        EXPECT_EQ(p.startFrame, int32_t(d[kStartFrame] % 10000));
        EXPECT_EQ(p.seed, int32_t(d[kSeedWord] % 100000));
    }
}

TEST_F(ParticleInitTest, FixedRangesDrawOnlyTheSeed)
{
    int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 10, 10);
    ParticleType_SetSpeed(t, 4, 2, 0, 0);  // max below min: the min, no draw
    const std::vector<uint32_t> w = WordsAfterSeed(2);
    CPartParticle p{};
    CPartParticle::Init(t, &p, 0, 0);
    EXPECT_EQ(p.lifetime, 10);
    EXPECT_EQ(p.speed, 4.0f);
    EXPECT_EQ(p.startFrame, 0);
    // Life, speed and start frame take nothing from the generator here, so the seed gets the very
    // first word.
    EXPECT_EQ(p.seed, int32_t(w[0] % 100000));
    // The next word being w[1] shows that exactly one draw was made.
    EXPECT_EQ(Random_Next(), w[1]);
}

TEST_F(ParticleInitTest, LifeRangeGivesEveryStepCountBelowItsMax)
{
    int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 10, 20);
    Random_SetSeed(kSeed);
    std::set<int32_t> seen;
    // There are ten possible lifetimes, so 500 draws leave room for each to turn up, and the fixed
    // seed makes the outcome repeatable.
    for (int i = 0; i < 500; ++i)
    {
        CPartParticle p{};
        CPartParticle::Init(t, &p, 0, 0);
        seen.insert(p.lifetime);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST_F(ParticleInitTest, LifeRangeOverTheWholeIntSpanStaysInRange)
{
    int32_t t = ParticleType_Create();
    // The span max - min is 4294967295, which does not fit an int32_t, so the range has to be
    // computed in a wider type.
    ParticleType_SetLife(t, INT32_MIN, INT32_MAX);
    Random_SetSeed(kSeed);
    for (int i = 0; i < 50; ++i)
    {
        CPartParticle p{};
        CPartParticle::Init(t, &p, 0, 0);
        EXPECT_LT(p.lifetime, INT32_MAX);
    }
}

TEST_F(ParticleInitTest, AgedColourFollowsTheMode)
{
    constexpr uint32_t A = 0x000000, B = 0x0000FF, C = 0x00FF00;
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t age;
        int32_t lifetime;
        uint32_t expected;
    };
    // Three colours use 2 * age / lifetime: age 2 of 10 gives 0.4 between the first two, age 8
    // gives 1.6 and so 0.6 between the last two. Past the end the last colour holds. A lifetime of
    // 0 must not be divided by.
    const Case cases[] = {
        {"two, half way", kParticleColourTwo, 5, 10, Colour_Merge(A, B, 0.5f)},
        {"two, past the end", kParticleColourTwo, 30, 10, B},
        {"three, first half", kParticleColourThree, 2, 10, Colour_Merge(A, B, 0.4f)},
        {"three, second half", kParticleColourThree, 8, 10, Colour_Merge(B, C, 0.6f)},
        {"three, past the end", kParticleColourThree, 11, 10, C},
        {"one keeps its colour", kParticleColourOne, 5, 10, 0x123456},
        {"mix keeps its colour", kParticleColourMix, 5, 10, 0x123456},
        {"age 0 takes colour 1", kParticleColourThree, 0, 10, A},
        {"lifetime 0 takes colour 1", kParticleColourTwo, 5, 0, A},
    };
    int32_t t = ParticleType_Create();
    ParticleType_SetColour3(t, A, B, C);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleType_Get(t)->colourMode = c.mode;
        CPartParticle p{};
        p.type = t;
        p.age = c.age;
        p.lifetime = c.lifetime;
        // A colour found in none of the three settings, so an untouched particle can be told from
        // a recoloured one.
        p.colour = 0x123456;
        CPartParticle::UpdateColour(&p);
        EXPECT_EQ(p.colour, c.expected);
    }
}

TEST_F(ParticleInitTest, StartColourOfTheRangeModesDrawsRedGreenBlueInOrder)
{
    int32_t t = ParticleType_Create();
    const std::vector<uint32_t> w = WordsAfterSeed(3);
    auto comp = [&](int i, uint32_t min, uint32_t max) { return int64_t(double(min) + double(max - min) * double(w[size_t(i)]) * kWordScale); };

    ParticleType_SetColourRGB(t, 0, 256, 10, 20, 300, 300);  // blue: empty range, low 8 bits kept
    CPartParticle p{};
    p.type = t;
    // The particle's age is 0, so this call picks a start colour from the ranges.
    CPartParticle::UpdateColour(&p);
    // The red draw stays below 256. Blue is fixed at 300, and its low 8 bits are 300 - 256 = 44.
    uint32_t red = uint32_t(comp(0, 0, 256)) & 0xFF;
    uint32_t green = uint32_t(comp(1, 10, 20)) & 0xFF;
    EXPECT_EQ(p.colour, red | green << 8 | (300u & 0xFF) << 16);

    Random_SetSeed(kSeed);
    ParticleType_SetColourHSV(t, 0, 400, 255, 255, 128, 128);
    CPartParticle::UpdateColour(&p);
    // The hue is drawn over the full 0 to 400 and then capped, so a draw of 300 becomes 255.
    float hue = float(std::min<int64_t>(comp(0, 0, 400), 255));
    EXPECT_EQ(p.colour, Colour_FromHSV(hue, 255, 128));
    EXPECT_EQ(Random_Next(), w[1]) << "HSV with two empty ranges draws once";
}

TEST_F(ParticleInitTest, MissingTypeLeavesTheColour)
{
    CPartParticle p{};
    // The table is empty, so handle 3 names no type. At age 0 an existing type could have replaced
    // the colour.
    p.type = 3;
    p.colour = 0xABCDEF;
    CPartParticle::UpdateColour(&p);
    EXPECT_EQ(p.colour, 0xABCDEFu);
}

}  // namespace
