// Rounding, powers, logarithms, trigonometry, aggregates and the math
// epsilon. Trigonometric results snap to 0 below the epsilon, so that the
// sine of pi reads as 0 in scripts.
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_MathInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>

namespace
{

// Implements the numeric handlers as thin layers: read the arguments as reals, compute in plain
// C++, store a real. Trigonometric results pass through Math_Snap, and the inverse sine and cosine
// share Inverse, which also checks the domain. Minimum and maximum come in two forms, over an
// argument array for scripts and over value pointers for compiled code, with the same choice rule.
// The epsilon is shared state: setting it changes both what snaps to 0 and how far beyond 1 an
// inverse argument may lie.
constexpr double kPi = 3.141592653589793;
constexpr double kDegreesPerHalfTurn = 180.0;
// Turns a natural logarithm into a base 2 one in F_Log2.
constexpr double kLn2 = 0.6931471805599453;

constexpr const char* kSqrtNanMessage = "Cannot apply sqrt to NaN";
constexpr const char* kSqrtNegativeMessage = "Cannot apply sqrt to negative number.";
constexpr const char* kArcsinMessage = "Error in function arcsin().";
constexpr const char* kArccosMessage = "Error in function arccos().";

using UnaryFn = double (*)(double);

// Common reader of the handlers with one real argument.
double ReadReal(int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    return ZkGR(in, 0);
}

void SetReal(RValue& result, double x)
{
    result = RValue_MakeReal(x);
}

double ToRadians(double degrees)
{
    return degrees * kPi / kDegreesPerHalfTurn;
}

double ToDegrees(double radians)
{
    return radians * kDegreesPerHalfTurn / kPi;
}

// Whether x lies in the domain the inverse functions accept: [-1, 1]
// widened by the epsilon. NaN never does.
bool InInverseDomain(double x)
{
    // With an epsilon of 0.00001, an argument of 1.000005 is accepted and 1.00002 is refused.
    const double limit = 1.0 + Math_GetEpsilon();
    return x >= -limit && x <= limit;
}

// Brings an argument that passed only thanks to the epsilon back to the edge: 1.000005 becomes 1,
// where std::asin would give NaN.
double ClampUnit(double x)
{
    return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

// An inverse function's result: an error (result 0) outside the domain,
// else fn of the clamped argument, optionally in degrees, snapped.
void Inverse(RValue& result, double x, UnaryFn fn, bool degrees, const char* message)
{
    // Stored before the check, so that the early return after the error leaves a defined 0.
    SetReal(result, 0.0);
    if (!InInverseDomain(x))
    {
        RaiseRuntimeError("%s", message);
        return;
    }
    const double r = fn(ClampUnit(x));
    // The snap comes after the conversion, so the epsilon counts in the unit returned. With an
    // epsilon of 0.00001, an angle of 0.000001 radians becomes 0, but the same angle in degrees,
    // about 0.000057, is kept.
    SetReal(result, Math_Snap(degrees ? ToDegrees(r) : r));
}

double Sin(double x)
{
    return std::sin(x);
}
double Tan(double x)
{
    return std::tan(x);
}
// Inverse takes its function as a UnaryFn pointer; this wrapper settles the overloads of std::asin
// on the double one.
double Asin(double x)
{
    return std::asin(x);
}
double Acos(double x)
{
    return std::acos(x);
}

// The real value of aggregate argument i (the reader's messages name it).
double AggregateReal(RValue* args, int i)
{
    return ZkGR(args, i);
}

// The index of the argument whose real value wins `better` over all
// earlier ones; the first wins ties and NaN never replaces.
template <typename Better> int PickArgument(int argc, RValue* args, Better better)
{
    int best = 0;
    // Argument 0 is read without a check, so argc must be at least 1; PickInto sees to that. A NaN
    // here stays the choice, because no comparison with it succeeds, whereas the minimum of 3,
    // NaN, 1 is index 2.
    double bestValue = AggregateReal(args, 0);
    for (int i = 1; i < argc; ++i)
    {
        const double v = AggregateReal(args, i);
        if (better(v, bestValue))
        {
            best = i;
            bestValue = v;
        }
    }
    return best;
}

// A total order for the median: ascending numbers, NaN above all of them.
bool MedianLess(double a, double b)
{
    // Also covers two NaNs, which must count as equal. std::sort needs a consistent order, and a
    // bare comparison would make NaN equal to every number.
    if (std::isnan(a))
        return false;
    if (std::isnan(b))
        return true;
    return a - b < 0;
}

void PickInto(RValue& result, int argc, RValue* args, bool smallest)
{
    if (argc <= 0 || args == nullptr)
    {
        SetReal(result, 0.0);
        return;
    }
    // The strict comparisons are what let the first of equal values win.
    const int chosen = smallest ? PickArgument(argc, args, [](double v, double best) { return v < best; })
                                : PickArgument(argc, args, [](double v, double best) { return v > best; });
    // The real reading served only the comparison; what is copied is the argument itself.
    RValue_CopyFresh(&result, &args[chosen]);
}

// Over value pointers, as compiled code passes them.
void PickPointerInto(RValue& result, int count, RValue* const* values, bool smallest)
{
    // values[0] is read unconditionally below, so an empty list has to leave here.
    if (count <= 0 || values == nullptr)
    {
        SetReal(result, 0.0);
        return;
    }
    int best = 0;
    // Same rule as PickArgument, but the values are reached through pointers and converted
    // directly, without the argument reader.
    double bestValue = RValue_ToReal(values[0]);
    for (int i = 1; i < count; ++i)
    {
        const double v = RValue_ToReal(values[i]);
        if (smallest ? v < bestValue : v > bestValue)
        {
            best = i;
            bestValue = v;
        }
    }
    RValue_CopyFresh(&result, values[best]);
}

} // namespace

double Math_Snap(double value)
{
    // The test is strict: a value equal to the epsilon is kept, and an epsilon of 0 changes
    // nothing. NaN fails the comparison and passes through.
    return std::fabs(value) < Math_GetEpsilon() ? 0.0 : value;
}

// ---- Entry points ----------------------------------------------------------------------------

double Math_Abs(double x)
{
    return std::fabs(x);
}

double Math_Sign(double x)
{
    if (x > 0)
        return 1.0;
    // NaN fails both tests and ends up as -1.
    return x == 0 ? 0.0 : -1.0;
}

double Math_Sin(double x)
{
    // std::sin of the double nearest pi is about 1.2e-16, which any larger epsilon turns into 0.
    return Math_Snap(std::sin(x));
}

double Math_Cos(double x)
{
    return Math_Snap(std::cos(x));
}

double Math_DegToRad(double x)
{
    return ToRadians(x);
}

void Math_Min(RValue& result, int count, RValue* const* values)
{
    PickPointerInto(result, count, values, true);
}

void Math_Max(RValue& result, int count, RValue* const* values)
{
    PickPointerInto(result, count, values, false);
}

// ---- Rounding and powers ---------------------------------------------------------------------

void F_Abs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Abs(ReadReal(argc, args)));
}

void F_Round(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Follows the current rounding mode; in the default one halves go to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4.
    SetReal(result, std::nearbyint(ReadReal(argc, args)));
}

void F_Floor(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, std::floor(ReadReal(argc, args)));
}

void F_Ceil(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, std::ceil(ReadReal(argc, args)));
}

void F_Sign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Sign(ReadReal(argc, args)));
}

void F_Frac(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double x = ReadReal(argc, args);
    // Truncation goes toward zero, so the sign is kept: -2.75 gives -0.75.
    SetReal(result, x - std::trunc(x));
}

void F_Sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double x = ReadReal(argc, args);
    SetReal(result, 0.0);
    // NaN needs its own test ahead of the sign test, since NaN < 0 is false and it would reach
    // std::sqrt.
    if (std::isnan(x))
    {
        RaiseRuntimeError("%s", kSqrtNanMessage);
        return;
    }
    // No epsilon applies here: even a tiny negative value raises the error, while -0.0 passes.
    if (x < 0)
    {
        RaiseRuntimeError("%s", kSqrtNegativeMessage);
        return;
    }
    SetReal(result, std::sqrt(x));
}

void F_Sqr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double x = ReadReal(argc, args);
    SetReal(result, x * x);
}

void F_Exp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, std::exp(ReadReal(argc, args)));
}

void F_Ln(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Raises no error outside the domain, unlike F_Sqrt: 0 gives minus infinity and a negative
    // argument NaN.
    SetReal(result, std::log(ReadReal(argc, args)));
}

void F_Log2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A quotient of rounded values, so an exact power of two may miss its whole exponent by the
    // last bits.
    SetReal(result, std::log(ReadReal(argc, args)) / kLn2);
}

void F_Log10(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, std::log10(ReadReal(argc, args)));
}

void F_Logn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const double n = ZkGR(in, 0);
    const double x = ZkGR(in, 1);
    // The base is the first argument: 2 and 8 give ln 8 / ln 2, about 3.
    SetReal(result, std::log(x) / std::log(n));
}

void F_Power(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const double x = ZkGR(in, 0);
    const double n = ZkGR(in, 1);
    // A negative base with a fractional exponent gives NaN, without an error.
    SetReal(result, std::pow(x, n));
}

void F_DegToRad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, ToRadians(ReadReal(argc, args)));
}

void F_RadToDeg(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, ToDegrees(ReadReal(argc, args)));
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> in(argc, args);
    const double x = ZkGR(in, 0);
    const double lo = ZkGR(in, 1);
    const double hi = ZkGR(in, 2);
    // min(max(x, lo), hi) written so that a NaN x stays NaN.
    double v = x < lo ? lo : x;
    // The upper bound is applied last and wins if the bounds are swapped: x = 5, lo = 10, hi = 1
    // becomes 10, then 1.
    v = v > hi ? hi : v;
    SetReal(result, v);
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<3> in(argc, args);
    const double a = ZkGR(in, 0);
    const double b = ZkGR(in, 1);
    const double t = ZkGR(in, 2);
    // t is not limited to 0..1, so it extrapolates: 10, 20 and 1.5 give 25.
    SetReal(result, a + (b - a) * t);
}

// ---- Trigonometry ----------------------------------------------------------------------------

void F_Sin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Snap(Sin(ReadReal(argc, args))));
}

void F_Cos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Single precision throughout, widened at the end.
    const float x = static_cast<float>(ReadReal(argc, args));
    // The float overload leaves a larger residue than Math_Cos: at a quarter turn about -4.4e-8
    // instead of 6e-17, so a very small epsilon snaps one and not the other.
    SetReal(result, Math_Snap(double(std::cos(x))));
}

void F_Tan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Snap(Tan(ReadReal(argc, args))));
}

void F_Dsin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Snap(std::sin(ToRadians(ReadReal(argc, args)))));
}

void F_Dcos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Snap(std::cos(ToRadians(ReadReal(argc, args)))));
}

void F_Dtan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // 90 degrees gives a huge finite number, not infinity, because the converted angle is not
    // exactly half of pi.
    SetReal(result, Math_Snap(std::tan(ToRadians(ReadReal(argc, args)))));
}

void F_Arctan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Snap(std::atan(ReadReal(argc, args))));
}

void F_Arctan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const double y = ZkGR(in, 0);
    const double x = ZkGR(in, 1);
    SetReal(result, Math_Snap(std::atan2(y, x)));
}

void F_Darctan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(result, Math_Snap(ToDegrees(std::atan(ReadReal(argc, args)))));
}

void F_Darctan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<2> in(argc, args);
    const double y = ZkGR(in, 0);
    const double x = ZkGR(in, 1);
    // Both signs are used, so the quadrant survives: y = 1, x = -1 gives 135, where the arctangent
    // of y / x would give -45.
    SetReal(result, Math_Snap(ToDegrees(std::atan2(y, x))));
}

void F_Arcsin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    BuiltinArgs<1> in(argc, args);
    // Narrowed to float before the domain check; the other three inverse handlers keep the double.
    const float x = ZkGF(in, 0);
    Inverse(result, double(x), Asin, false, kArcsinMessage);
}

void F_Arccos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Inverse(result, ReadReal(argc, args), Acos, false, kArccosMessage);
}

void F_Darcsin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Shares its message with F_Arcsin, so a script sees arcsin() named for the degree variant
    // too.
    Inverse(result, ReadReal(argc, args), Asin, true, kArcsinMessage);
}

void F_Darccos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Inverse(result, ReadReal(argc, args), Acos, true, kArccosMessage);
}

// ---- Aggregates ------------------------------------------------------------------------------

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PickInto(result, argc, args, true);
}

void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PickInto(result, argc, args, false);
}

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Keeps the division below from dividing by 0.
    if (argc <= 0 || args == nullptr)
    {
        SetReal(result, 0.0);
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < argc; ++i)
        sum += AggregateReal(args, i);
    SetReal(result, sum / argc);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc <= 0 || args == nullptr)
    {
        SetReal(result, 0.0);
        return;
    }
    // Scratch copy for sorting, so the caller's arguments keep their order.
    auto* values = static_cast<double*>(ZK_ALLOC(sizeof(double) * static_cast<size_t>(argc)));
    if (values == nullptr)
    {
        SetReal(result, 0.0);
        return;
    }
    // Frees the scratch block on leaving the function, so a return added below needs no cleanup of
    // its own.
    struct Free
    {
        double* block;
        ~Free() { ZK_FREE(block); }
    } freeOnExit{values};
    for (int i = 0; i < argc; ++i)
        values[i] = AggregateReal(args, i);
    std::sort(values, values + argc, MedianLess);
    // The middle for an odd count, the upper of the two middle values for an even one: 1, 2, 3, 4
    // takes index 2, which is 3. Nothing is averaged. NaNs sort to the end, so 3, NaN, 1 gives 3.
    SetReal(result, values[argc / 2]);
}

// ---- Epsilon ---------------------------------------------------------------------------------

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored without a range check here. It takes effect from the next snapped result or inverse
    // domain check on.
    Math_SetEpsilon(ReadReal(argc, args));
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(result, Math_GetEpsilon());
}
