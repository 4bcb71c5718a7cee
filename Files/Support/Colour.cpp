/*
 * Converts packed colours to and from hue, saturation and value, blends two colours and packs
 * bytes into one word. Channel isolates one byte of a colour; the HSV code divides it to a 0..1
 * fraction, does its arithmetic there and scales back to 0..255, with ClampChannel bounding the
 * results. Nothing here keeps state, so the calls may come in any order.
 */
#include "Files/Support/Colour.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t kByteMask = 0xFF;
constexpr int kGreenShift = 8;
constexpr int kBlueShift = 16;
constexpr float kSectorDegrees = 60.0f;
constexpr float kGreenHueOffset = 120.0f;
constexpr float kBlueHueOffset = 240.0f;
constexpr int kHueSectors = 6;

// Clamp to 0..255; NaN fails both comparisons and becomes 0, so a later
// float-to-integer conversion is always defined.
float ClampChannel(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return std::min(v, kColourChannelMax);
}

float Channel(uint32_t colour, int shift)
{
    return static_cast<float>((colour >> shift) & kByteMask);
}

uint32_t ToByte(float channel)
{
    // Adding 0.5 before truncating rounds to the nearest step: 0.5 gives 128.0 and so 128. The
    // clamp then holds 1.0, which gives 255.5, at 255.
    return static_cast<uint32_t>(std::trunc(ClampChannel(0.5f + channel * kColourChannelMax)));
}

uint32_t MergeChannel(uint32_t a, uint32_t b, int shift, float amount)
{
    const float mixed = Channel(b, shift) * amount + Channel(a, shift) * (1.0f - amount);
    // The mask keeps the low 8 bits and does not saturate: channels 0 and 200 with amount 2 give
    // 400, stored as 144.
    return static_cast<uint32_t>(std::lrintf(mixed)) & kByteMask;
}

} // namespace

ColourHSV Colour_ToHSV(uint32_t colour)
{
    const float r = Channel(colour, 0) / kColourChannelMax;
    const float g = Channel(colour, kGreenShift) / kColourChannelMax;
    const float b = Channel(colour, kBlueShift) / kColourChannelMax;
    const float maxC = std::max({r, g, b});
    const float minC = std::min({r, g, b});
    const float delta = maxC - minC;
    // Black leaves here because the saturation below divides by maxC.
    if (maxC == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    const float saturation = delta / maxC * kColourChannelMax;
    float hue = 0.0f;
    // A grey has delta 0, so this test also guards the divisions by delta; its hue stays 0.
    if (saturation != 0.0f)
    {
        if (r == maxC)
            hue = (g - b) * kSectorDegrees / delta;
        else if (g == maxC)
            hue = (b - r) * kSectorDegrees / delta + kGreenHueOffset;
        else
            hue = (r - g) * kSectorDegrees / delta + kBlueHueOffset;
        // Reds that lean to blue come out negative: red 255, green 0, blue 128 gives about -30,
        // which becomes 330.
        if (hue < 0.0f)
            hue += kColourHueDegrees;
    }
    return {ClampChannel(hue * kColourChannelMax / kColourHueDegrees), ClampChannel(saturation),
            ClampChannel(maxC * kColourChannelMax)};
}

uint32_t Colour_FromHSV(float hue, float saturation, float value)
{
    const float s = saturation / kColourChannelMax;
    const float v = value / kColourChannelMax;
    float red = v, green = v, blue = v;
    if (s != 0.0f)
    {
        float degrees = hue * kColourHueDegrees / kColourChannelMax;
        // Hue 255 is 360 degrees, the same red as 0. Left as it is, it would make sector 6 and
        // fall to the default case, giving magenta.
        if (degrees == kColourHueDegrees)
            degrees = 0.0f;
        // Hue 85 with full saturation and value is 120 degrees, so h is 2, f is 0 and both p and t
        // are 0: case 2 yields pure green, 0x0000FF00.
        const float h = degrees / kSectorDegrees;
        const float whole = std::trunc(h);
        const float f = h - whole;
        const float p = (1.0f - s) * v;
        const float q = (1.0f - s * f) * v;
        const float t = (1.0f - s * (1.0f - f)) * v;
        // The sector number is only compared, never converted, so a hue far
        // outside 0..255 (or NaN) falls to the last sector safely.
        const int sector = (whole >= 0.0f && whole < static_cast<float>(kHueSectors)) ? static_cast<int>(whole) : -1;
        switch (sector)
        {
        case 0:
            red = v, green = t, blue = p;
            break;
        case 1:
            red = q, green = v, blue = p;
            break;
        case 2:
            red = p, green = v, blue = t;
            break;
        case 3:
            red = p, green = q, blue = v;
            break;
        case 4:
            red = t, green = p, blue = v;
            break;
        default:
            red = v, green = p, blue = q;
            break;
        }
    }
    return ToByte(red) | ToByte(green) << kGreenShift | ToByte(blue) << kBlueShift;
}

void Colour_ClampRGB(float* a, float* b, float* c)
{
    *a = ClampChannel(*a);
    *b = ClampChannel(*b);
    *c = ClampChannel(*c);
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount)
{
    return MergeChannel(a, b, 0, amount) | MergeChannel(a, b, kGreenShift, amount) << kGreenShift |
           MergeChannel(a, b, kBlueShift, amount) << kBlueShift;
}

uint32_t Colour_Pack(int x, int y, int z)
{
    // The first argument lands in the third byte, where Channel reads blue. Casting to unsigned
    // first makes -1 pack as 255.
    return (static_cast<uint32_t>(x) & kByteMask) << kBlueShift |
           (static_cast<uint32_t>(y) & kByteMask) << kGreenShift | (static_cast<uint32_t>(z) & kByteMask);
}

uint32_t Colour_PackBytes(uint8_t first, uint8_t second, uint8_t third)
{
    return static_cast<uint32_t>(first) << kBlueShift | static_cast<uint32_t>(second) << kGreenShift | third;
}
