// WELL512a generator and integer text.
#include "Files/Support/Random.h"

#include <utility>

namespace
{

constexpr uint32_t kSeedMultiplier = 214013u;
constexpr uint32_t kSeedIncrement = 2531011u;
constexpr uint32_t kWellTemperMask = 0xDA442D24u;
constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

struct RandomState
{
    uint32_t seed;
    uint32_t words[kRandomStateWords];
    uint32_t index;
};

// The state fills from a linear congruential sequence of the seed, keeping
// the upper 16 bits of each step (so every word is 0 to 65535).
constexpr RandomState Random_MakeState(uint32_t seed)
{
    RandomState state{};
    state.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : state.words)
    {
        x = x * kSeedMultiplier + kSeedIncrement;
        x >>= 16;
        word = x;
    }
    state.index = 0;
    return state;
}

// Constant-initialised: the generator is seeded with 0 before any static
// constructor of another unit can draw from it.
constinit RandomState s_random = Random_MakeState(0);

constexpr uint32_t Wrap(uint32_t index)
{
    return index % kRandomStateWords;
}

} // namespace

void Random_SetSeed(uint32_t seed)
{
    s_random = Random_MakeState(seed);
}

uint32_t Random_GetSeed()
{
    return s_random.seed;
}

void Random_CopyState(uint32_t words[kRandomStateWords], uint32_t* index)
{
    for (int i = 0; i < kRandomStateWords; ++i)
        words[i] = s_random.words[i];
    *index = s_random.index;
}

void Random_SetState(uint32_t seed, uint32_t index, const uint32_t words[kRandomStateWords])
{
    s_random.seed = seed;
    for (int i = 0; i < kRandomStateWords; ++i)
        s_random.words[i] = words[i];
    s_random.index = index % kRandomStateWords;
}

uint32_t Random_Next()
{
    uint32_t* s = s_random.words;
    uint32_t i = s_random.index;
    uint32_t a = s[i];
    uint32_t c = s[Wrap(i + 13)];
    uint32_t b = a ^ (a << 16) ^ c ^ (c << 15);
    c = s[Wrap(i + 9)];
    c ^= c >> 11;
    a = b ^ c;
    s[i] = a;
    uint32_t d = a ^ ((a << 5) & kWellTemperMask);
    i = Wrap(i + 15);
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    s_random.index = i;
    return s[i];
}

double Random_Real(double x)
{
    return static_cast<double>(Random_Next()) * kTwoToMinus32 * x;
}

int32_t Random_Int(int32_t n)
{
    uint32_t value = Random_Next();
    // |n| as unsigned, so the smallest 32-bit integer gives 2^31.
    uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (range == 0)
        return 0;
    return static_cast<int32_t>(value % range);
}

char* IntToString(int32_t value, char* buffer, int base)
{
    // Indexed at 35 + the signed remainder, so negative values need no
    // negation and the smallest 32-bit integer is written correctly.
    static constexpr char kDigits[] = "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
    constexpr int kZeroDigit = 35;

    if (base < kIntToStringMinBase || base > kIntToStringMaxBase)
    {
        buffer[0] = '\0';
        return buffer;
    }
    char* end = buffer;
    int32_t rest = value;
    do
    {
        *end++ = kDigits[kZeroDigit + rest % base];
        rest /= base;
    } while (rest != 0);
    if (value < 0)
        *end++ = '-';
    *end = '\0';
    for (char *low = buffer, *high = end - 1; low < high; ++low, --high)
        std::swap(*low, *high);
    return buffer;
}
