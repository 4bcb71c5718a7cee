// Random built-ins over the engine's WELL512a generator, and their direct
// entry points for compiled code.
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_MathInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Support/Random.h"

#include <cmath>

namespace
{

// The second draw keeps 31 bits so the 63-bit draw is never negative.
constexpr uint64_t kHighDrawMask = 0x7FFFFFFFu;
constexpr int kWordBits = 32;
constexpr uint32_t kLowWordMask = 0xFFFFFFFFu;
// randomize mixes the low word rotated right by this many bits.
constexpr int kSeedRotation = 16;

// Two draws as one non-negative 63-bit value: the first is the low word.
uint64_t Draw63()
{
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & kHighDrawMask;
    return (high << kWordBits) | low;
}

// The draw's remainder by `divisor`. The draw is non-negative, so the signed
// remainder equals the unsigned one for every divisor that fits; a divisor
// that wrapped to 0 (the whole 64-bit range) leaves the draw whole.
uint64_t DrawBelow(uint64_t divisor)
{
    const uint64_t r = Draw63();
    return divisor == 0 ? r : r % divisor;
}

double IRandomRange(int64_t a, int64_t b)
{
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    // Wrapping arithmetic: the width of any pair fits in 64 unsigned bits.
    const uint64_t width = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1u;
    return double(static_cast<int64_t>(static_cast<uint64_t>(lo) + DrawBelow(width)));
}

double RandomRange(double a, double b)
{
    return (a < b ? a : b) + Random_Real(1.0) * std::fabs(b - a);
}

uint32_t SeedFromClock()
{
    const uint64_t t = static_cast<uint64_t>(Timing_Time() + Timing_GetStartTime());
    const uint32_t low = static_cast<uint32_t>(t & kLowWordMask);
    const uint32_t high = static_cast<uint32_t>(t >> kWordBits);
    const uint32_t rotated = (low >> kSeedRotation) | (low << (kWordBits - kSeedRotation));
    return (high + low) ^ rotated;
}

} // namespace

// ---- Entry points ----------------------------------------------------------------------------

double Math_IRandom(int64_t n)
{
    if (n >= 0)
        return double(static_cast<int64_t>(DrawBelow(static_cast<uint64_t>(n) + 1u)));
    // 1 - n in unsigned arithmetic: no overflow for the most negative n.
    return -double(static_cast<int64_t>(DrawBelow(1u - static_cast<uint64_t>(n))));
}

double Math_IRandomReal(double n)
{
    const uint64_t divisor = static_cast<uint64_t>(Double_ToInt64Saturated(std::fabs(n))) + 1u;
    const double drawn = double(static_cast<int64_t>(DrawBelow(divisor)));
    return n < 0 ? -drawn : drawn;
}

double Math_Random(double x)
{
    return Random_Real(1.0) * x;
}

double Math_RandomRange(double a, double b)
{
    return RandomRange(a, b);
}

double Math_IRandomRange(int64_t a, int64_t b)
{
    return IRandomRange(a, b);
}

void Math_Choose(RValue& result, int count, RValue* const* values)
{
    if (count <= 0 || values == nullptr)
    {
        result = RValue_MakeReal(0.0);
        return;
    }
    const RValue* chosen = values[Random_Next() % static_cast<uint32_t>(count)];
    RValue_CopyFresh(&result, chosen);
}

// ---- Built-ins -------------------------------------------------------------------------------

void F_Random(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const double x = ZkGR(in, 0);
    result = RValue_MakeReal(Math_Random(x));
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const double a = ZkGR(in, 0);
    const double b = ZkGR(in, 1);
    result = RValue_MakeReal(RandomRange(a, b));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const int64_t n = ZkGI64(in, 0);
    result = RValue_MakeReal(Math_IRandom(n));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const int64_t a = ZkGI64(in, 0);
    const int64_t b = ZkGI64(in, 1);
    result = RValue_MakeReal(IRandomRange(a, b));
}

void F_RandomSetSeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    const uint32_t seed = ZkGU32(in, 0);
    Random_SetSeed(seed);
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(double(Random_GetSeed()));
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const uint32_t seed = SeedFromClock();
    Random_SetSeed(seed);
    result = RValue_MakeReal(double(seed));
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0 || args == nullptr)
    {
        result = RValue_MakeReal(0.0);
        return;
    }
    RValue_CopyFresh(&result, &args[Random_Next() % static_cast<uint32_t>(argc)]);
}
