/*
 * Checks the seeded generator and the integer-to-text conversion. The generator's state is global,
 * so the tests seed it before drawing and often seed twice: once to record raw draws and once to
 * compare what Random_Real or Random_Int makes of the same draws. Snapshots expose the state words
 * and index without drawing. The conversion tests run a table of values and bases through one
 * buffer check.
 */
#include "Files/Support/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A copy of the whole generator state, so later draws do not alter it.
struct StateSnapshot
{
    uint32_t seed;
    uint32_t words[kRandomStateWords];
    uint32_t index;
};

StateSnapshot Snapshot()
{
    StateSnapshot snapshot{};
    snapshot.seed = Random_GetSeed();
    Random_CopyState(snapshot.words, &snapshot.index);
    return snapshot;
}

// Taken during static initialisation, before any test draws or reseeds.
const StateSnapshot s_stateAtStart = Snapshot();

// First state words after seeding, from the 16-bit linear congruential
// expansion of the seed.
constexpr uint32_t kSeedZeroWords[kRandomStateWords] = {38,   162,   567,   1890,  6210, 20317, 849, 2811,
                                                        9218, 30140, 32927, 42028, 6212, 20324, 872, 2886};

// Seeding must also reset the index to 0, or the same words would be used from a different
// position.
TEST(RandomTest, SeedZeroFillsStateFromLinearSequence)
{
    Random_SetSeed(0);
    StateSnapshot state = Snapshot();
    EXPECT_EQ(state.seed, 0u);
    EXPECT_EQ(state.index, 0u);
    for (int i = 0; i < kRandomStateWords; ++i)
        EXPECT_EQ(state.words[i], kSeedZeroWords[i]) << "word " << i;
}

// Uses the snapshot taken at start-up, because by now another test may have reseeded the
// generator.
TEST(RandomTest, GeneratorIsSeededWithZeroAtProgramStart)
{
    EXPECT_EQ(s_stateAtStart.seed, 0u);
    EXPECT_EQ(s_stateAtStart.index, 0u);
    EXPECT_EQ(memcmp(s_stateAtStart.words, kSeedZeroWords, sizeof(kSeedZeroWords)), 0);
}

// The draws are the first six after seeding, in order, so one wrong step also upsets those that
// follow.
struct DrawCase
{
    uint32_t seed;
    uint32_t firstWords[2];
    uint32_t draws[6];
};

class RandomSequenceTest : public ::testing::TestWithParam<DrawCase>
{
};

// Reference values of the published WELL512a step over the seeded state.
TEST_P(RandomSequenceTest, DrawsMatchReferenceSequence)
{
    const DrawCase& c = GetParam();
    Random_SetSeed(c.seed);
    EXPECT_EQ(Random_GetSeed(), c.seed);
    StateSnapshot state = Snapshot();
    EXPECT_EQ(state.words[0], c.firstWords[0]);
    EXPECT_EQ(state.words[1], c.firstWords[1]);
    for (uint32_t expected : c.draws)
        EXPECT_EQ(Random_Next(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomSequenceTest,
    ::testing::Values(
        DrawCase{0, {38, 162}, {0xcf0c5fec, 0xe6e40fce, 0x4d8d590e, 0xee447205, 0x8ca676e8, 0x53ea9f82}},
        DrawCase{1, {41, 172}, {0xae0b7c02, 0x97cdd7c5, 0x851854dd, 0xd219384b, 0xd9bdbd54, 0x8145e78e}},
        DrawCase{12345, {40352, 739}, {0x9f2e1bc8, 0xea6d9b00, 0x3610b680, 0x57740f7f, 0x855f164b, 0x7c933449}},
        DrawCase{0xFFFFFFFFu, {35, 152}, {0x012963b2, 0xd56008e0, 0xa3ed13c4, 0xc68d1b96, 0x0df8cfa6, 0x81a730e8}}));

// Mixes all three kinds of draw, 300 values a run. A double holds every 32-bit value exactly, so
// the runs can be compared for strict equality, and a seed one higher must give a different run.
TEST(RandomTest, SameSeedReplaysMixedDraws)
{
    auto draw = []
    {
        std::vector<double> values;
        for (int i = 0; i < 100; ++i)
        {
            values.push_back(Random_Next());
            values.push_back(Random_Real(10.0));
            values.push_back(Random_Int(-7));
        }
        return values;
    };
    Random_SetSeed(0xC0FFEE);
    std::vector<double> first = draw();
    Random_SetSeed(0xC0FFEE);
    EXPECT_EQ(draw(), first);
    Random_SetSeed(0xC0FFEF);
    EXPECT_NE(draw(), first);
}

TEST(RandomTest, RealScalesOneDrawIntoHalfOpenRange)
{
    Random_SetSeed(99);
    std::vector<uint32_t> raw;
    for (int i = 0; i < 1000; ++i)
        raw.push_back(Random_Next());

    Random_SetSeed(99);
    for (uint32_t value : raw)
    {
        double unit = Random_Real(1.0);
        // Dividing by 2^32 is exact in a double. The largest draw, 2^32 - 1, therefore stays just
        // below 1.
        EXPECT_EQ(unit, value / 4294967296.0);
        EXPECT_GE(unit, 0.0);
        EXPECT_LT(unit, 1.0);
    }
    Random_SetSeed(99);
    for (uint32_t value : raw)
        EXPECT_EQ(Random_Real(250.0), value / 4294967296.0 * 250.0);
}

// The sign of n is ignored, so -5 gives remainders 0 to 4 just as 5 does. The size of INT_MIN is
// 2147483648, which int32_t cannot hold, hence the 64-bit modulus; its largest remainder still
// fits the signed result.
TEST(RandomTest, IntIsUnsignedRemainderByAbsoluteValue)
{
    struct Case
    {
        int32_t n;
        uint64_t modulus;
    };
    const Case cases[] = {{5, 5}, {-5, 5}, {1, 1}, {-1, 1}, {INT_MAX, INT_MAX}, {INT_MIN, 2147483648u}};
    for (const Case& c : cases)
    {
        Random_SetSeed(7);
        std::vector<uint32_t> raw;
        for (int i = 0; i < 200; ++i)
            raw.push_back(Random_Next());
        Random_SetSeed(7);
        for (uint32_t value : raw)
        {
            int32_t result = Random_Int(c.n);
            // A negative result would turn into a huge unsigned number here and fail the
            // comparison.
            EXPECT_EQ(uint64_t(result), value % c.modulus) << "n = " << c.n;
            EXPECT_GE(result, 0);
        }
    }
}

// A limit of zero cannot be divided by, so the answer is 0, but one draw is still used up. The
// next call therefore returns the second value of the sequence.
TEST(RandomTest, IntOfZeroGivesZeroAndKeepsSequenceInStep)
{
    Random_SetSeed(3);
    Random_Next();
    uint32_t second = Random_Next();

    Random_SetSeed(3);
    EXPECT_EQ(Random_Int(0), 0);
    EXPECT_EQ(Random_Next(), second);
}

struct TextCase
{
    int32_t value;
    int base;
    const char* expected;
};

class IntToStringTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(IntToStringTest, WritesValueInBase)
{
    const TextCase& c = GetParam();
    // Exactly the documented size, so a write past it trips the sanitizer.
    char buffer[kIntToStringBufferSize];
    // The filler is not a terminator, so a missing end of string would show, as would an invalid
    // base that leaves the buffer untouched.
    memset(buffer, '#', sizeof(buffer));
    // The function returns the caller's own buffer, not a separate one.
    EXPECT_EQ(IntToString(c.value, buffer, c.base), buffer);
    EXPECT_STREQ(buffer, c.expected);
}

// INT_MIN in base 2 is the longest text: a minus sign, 32 digits and the terminator, 34
// characters. Its size does not fit a positive int32_t, so simple negation would overflow. Bases
// outside 2 to 36, such as 1, 37, 0 and -10, give an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, IntToStringTest,
                         ::testing::Values(TextCase{0, 10, "0"}, TextCase{0, 2, "0"}, TextCase{7, 10, "7"},
                                           TextCase{-7, 10, "-7"}, TextCase{255, 16, "ff"}, TextCase{-255, 16, "-ff"},
                                           TextCase{-1, 16, "-1"}, TextCase{-1, 2, "-1"}, TextCase{5, 2, "101"},
                                           TextCase{35, 36, "z"}, TextCase{36, 36, "10"}, TextCase{-35, 36, "-z"},
                                           TextCase{INT_MAX, 10, "2147483647"}, TextCase{INT_MIN, 10, "-2147483648"},
                                           TextCase{INT_MIN, 16, "-80000000"}, TextCase{INT_MIN, 36, "-zik0zk"},
                                           TextCase{INT_MAX, 36, "zik0zj"},
                                           TextCase{INT_MIN, 2, "-10000000000000000000000000000000"},
                                           TextCase{INT_MAX, 2, "1111111111111111111111111111111"}, TextCase{5, 1, ""},
                                           TextCase{5, 37, ""}, TextCase{5, 0, ""}, TextCase{-5, -10, ""}));

} // namespace
