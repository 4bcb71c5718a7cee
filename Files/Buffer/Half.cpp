/*
 * Converts between 32-bit and 16-bit floats by working on their bit patterns. Half_FromFloat
 * splits off sign, exponent and mantissa and lets the biased exponent choose between NaN,
 * infinity, normal and subnormal results. Half_ToFloat goes the other way without loss, since a
 * float can hold every 16-bit value. Neither keeps any state.
 */
#include "Files/Buffer/Half.h"

#include <bit>

namespace
{

constexpr uint32_t kFloatSignBit = 0x80000000u;
constexpr uint32_t kFloatMantissaMask = 0x7FFFFFu;
constexpr uint32_t kFloatImplicitBit = 0x800000u;
constexpr uint32_t kFloatExponentMax = 0xFF;
constexpr int kFloatMantissaBits = 23;
// Bit 12 of the mantissa is the highest one a 16-bit float drops.
constexpr uint32_t kHalfRoundBit = 0x1000u;
constexpr uint32_t kHalfRoundAdd = 0x2000u;
constexpr int kMantissaShift = 13;
constexpr int kHalfMantissaBits = 10;
constexpr uint16_t kHalfSignBit = 0x8000u;
constexpr uint16_t kHalfInfinity = 0x7C00u;
constexpr uint16_t kHalfNaN = 0x7E00u;
constexpr uint16_t kHalfMantissaMask = 0x3FFu;
constexpr int kHalfExponentMax = 0x1F;
// Float exponents (biased) that bound the normal 16-bit range.
constexpr uint32_t kOverflowExponent = 143;
constexpr uint32_t kFirstNormalExponent = 113;
constexpr uint32_t kNormalRebias = 112;
constexpr int kShiftLimit = 32;
constexpr int kFloatExponentBias = 127;
constexpr int kHalfExponentBias = 15;

} // namespace

uint16_t Half_FromFloat(float value)
{
    uint32_t f = std::bit_cast<uint32_t>(value);
    uint16_t sign = (f & kFloatSignBit) != 0 ? kHalfSignBit : 0;
    uint32_t e = (f >> kFloatMantissaBits) & kFloatExponentMax;
    uint32_t m = f & kFloatMantissaMask;
    // Adding one unit of the kept mantissa when bit 12 is set makes the later shift by 13 round
    // up: 0x1000 becomes 0x3000, which shifts to 1.
    uint32_t b = m + ((m & kHalfRoundBit) != 0 ? kHalfRoundAdd : 0);

    // NaN has to be tested first, because its exponent would also pass the overflow test and give
    // infinity.
    if (e == kFloatExponentMax && m != 0)
        return sign | kHalfNaN;
    if (e >= kOverflowExponent)
        return sign | kHalfInfinity;
    // For 65520, e is 142 and m is 0x7FF000; the carry then gives (142 - 111) << 10 = 0x7C00,
    // which is infinity.
    if (e >= kFirstNormalExponent)
    {
        // Rounding carried into the exponent: the next power of two.
        if (b >= kFloatImplicitBit)
            return uint16_t(sign | ((e - (kNormalRebias - 1)) << kHalfMantissaBits));
        return uint16_t(sign | ((e - kNormalRebias) << kHalfMantissaBits) | (b >> kMantissaShift));
    }
    // For 2^-15, e is 112 and the shift is 1: 0x800000 becomes 0x400000 and ends as 0x200, or 512
    // * 2^-24.
    int shift = int(kFirstNormalExponent - e);
    // Shifting a 32-bit value by 32 or more is undefined, so such tiny inputs, zero included,
    // become a signed zero.
    uint32_t mantissa = shift >= kShiftLimit ? 0 : ((b | kFloatImplicitBit) >> shift);
    return uint16_t(sign | (mantissa >> kMantissaShift));
}

float Half_ToFloat(uint16_t half)
{
    uint32_t sign = (half & kHalfSignBit) != 0 ? kFloatSignBit : 0;
    int e = (half >> kHalfMantissaBits) & kHalfExponentMax;
    uint32_t m = half & kHalfMantissaMask;
    uint32_t f;
    if (e == kHalfExponentMax)
    {
        f = sign | (kFloatExponentMax << kFloatMantissaBits) | (m << kMantissaShift);
    }
    else if (e != 0)
    {
        f = sign | (uint32_t(e - kHalfExponentBias + kFloatExponentBias) << kFloatMantissaBits) | (m << kMantissaShift);
    }
    else if (m == 0)
    {
        f = sign;
    }
    else
    {
        // Subnormal: shift the leading one up into the implicit position.
        int exponent = 1 - kHalfExponentBias;
        // m is nonzero here, so the loop ends: 0x0001 takes ten shifts and leaves exponent -24.
        while ((m & (1u << kHalfMantissaBits)) == 0)
        {
            m <<= 1;
            --exponent;
        }
        m &= kHalfMantissaMask;
        f = sign | (uint32_t(exponent + kFloatExponentBias) << kFloatMantissaBits) | (m << kMantissaShift);
    }
    return std::bit_cast<float>(f);
}
