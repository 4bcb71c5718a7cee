/*
 * Converts script values for the built-in setters in two stages. BuiltinValue_ToReal is the stage
 * that can fail; the BuiltinReal_ functions are plain arithmetic on its result, so a setter checks
 * for failure once and then picks the rounding it needs. The BuiltinIndex_ functions stand apart
 * and fold an array index into range.
 */
#include "Files/Code/Variable_BuiltInConvert.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"

#include <cmath>

namespace
{
constexpr double kHalf = 0.5;

// The default rounding mode rounds halves to even.
double RoundHalfEven(double x)
{
    return std::nearbyint(x);
}

// Restores the caller's error-raised flag around one conversion, so that a
// suppressed error inside it can be told apart from one raised earlier.
class RaisedFlagScope
{
  public:
    RaisedFlagScope() : m_before(Error_IsRaised()) { Error_SetRaised(false); }
    ~RaisedFlagScope()
    {
        // The flag is put back but not cleared here, so an error raised by the conversion itself
        // stays visible to the caller.
        if (m_before)
            Error_SetRaised(true);
    }
    RaisedFlagScope(const RaisedFlagScope&) = delete;
    RaisedFlagScope& operator=(const RaisedFlagScope&) = delete;

  private:
    bool m_before;
};
} // namespace

bool BuiltinValue_ToReal(const RValue* value, double* out)
{
    if (RValue_Kind(value) == kRValueReal)
    {
        *out = value->val;
        return true;
    }
    RaisedFlagScope scope;
    const double x = RValue_ToReal(value);
    if (Error_IsRaised())
        return false;
    *out = x;
    return true;
}

int32_t BuiltinReal_Rounded(double x)
{
    return Double_ToInt32Saturated(RoundHalfEven(x));
}

int32_t BuiltinReal_Truncated(double x)
{
    return Double_ToInt32Saturated(x);
}

float BuiltinReal_Float(double x)
{
    return float(x);
}

float BuiltinReal_FloatRounded(double x)
{
    // Narrowing first can move a value onto a tie: 2.5000000001 becomes 2.5f and gives 2, where
    // BuiltinReal_Rounded gives 3.
    return float(RoundHalfEven(double(float(x))));
}

bool BuiltinReal_FlagStrict(double x)
{
    return BuiltinReal_Rounded(x) > 0;
}

bool BuiltinReal_FlagNonZero(double x)
{
    return BuiltinReal_FloatRounded(x) != 0.0f;
}

bool BuiltinReal_FlagHalfOrAbove(double x)
{
    return x >= kHalf;
}

bool BuiltinReal_FlagAboveHalf(double x)
{
    return x > kHalf;
}

uint32_t BuiltinIndex_Slot(int32_t index)
{
    const uint32_t slot = uint32_t(index);
    return slot >= kBuiltinSlotCount ? 0 : slot;
}

uint32_t BuiltinIndex_Alarm(int32_t index)
{
    const uint32_t alarm = uint32_t(index);
    return alarm >= kBuiltinAlarmCount ? 0 : alarm;
}
