// Deterministic pattern textures of the old-TV filter. Randomness comes from
// an integer hash of fixed seeds (never from the C library), so the pixels are
// the same everywhere and a builder run twice writes the same bytes.
#include "tools/assets/FilterPatterns.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr uint8_t kOpaque = 255;
constexpr int kChannels = 4;

// ---- sizes (powers of two) ----
constexpr int32_t kScanlineSize = 8;
constexpr int32_t kChromaticSize = 256;
constexpr int32_t kTubeMaskSize = 512;
constexpr int32_t kStaticSize = 256;
constexpr int32_t kNoiseSize = 256;

// ---- scanline: brightness 1 - depth * cos^power across one period ----
constexpr double kScanlineDepth = 0.85;
constexpr double kScanlinePower = 4.0;

// ---- chromatic: channel shift = kChromaticBase + kChromaticRise * radius,
// scaled into the channel's half range, slowly wavering across the screen ----
constexpr double kChromaticBase = 0.3;
constexpr double kChromaticRise = 0.7;
constexpr double kChromaticRange = 0.9;
constexpr double kChromaticWaver = 0.12;
constexpr double kChromaticGreenWaver = 0.05;

// ---- tube mask, in units of the image side ----
constexpr double kTubeMargin = 0.01;   // black border outside the face
constexpr double kTubeCorner = 0.09;   // corner radius
constexpr double kTubeFeather = 0.035; // soft edge width
constexpr double kTubeVignette = 0.22; // darkening at the corners of the face

// ---- static: streaks on black ----
constexpr int kStaticStreaks = 220;
constexpr int kStaticMinLength = 6;
constexpr int kStaticMaxLength = 120;
constexpr double kStaticMinBrightness = 0.25;

// ---- noise and dirt ----
constexpr int kDirtBlotches = 22;
constexpr double kDirtMinRadius = 3.0;
constexpr double kDirtMaxRadius = 16.0;
constexpr double kDirtMaxStrength = 0.8;
constexpr int kDustSpecks = 90;

constexpr uint32_t kSeedChromatic = 0x43A5u;
constexpr uint32_t kSeedStatic = 0x57A7u;
constexpr uint32_t kSeedNoise = 0x9015u;
constexpr uint32_t kSeedDirt = 0xD127u;
constexpr uint32_t kSeedDust = 0xD057u;

// A 32-bit integer hash (good avalanche), the only source of randomness.
uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A deterministic stream of numbers from a seed.
struct Stream
{
    uint32_t state;
    uint32_t counter = 0;
    uint32_t Next() { return Mix(state ^ Mix(counter++ + 0x9E3779B9u)); }
    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 8) / double(1u << 24); }
    int32_t Below(int32_t n) { return int32_t(Next() % uint32_t(n)); }
};

uint8_t ToByte(double v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

FilterPattern Blank(int32_t width, int32_t height)
{
    FilterPattern pattern;
    pattern.width = width;
    pattern.height = height;
    pattern.rgba.assign(size_t(width) * size_t(height) * kChannels, 0);
    for (size_t i = kChannels - 1; i < pattern.rgba.size(); i += kChannels)
        pattern.rgba[i] = kOpaque;
    return pattern;
}

uint8_t* At(FilterPattern& pattern, int32_t x, int32_t y)
{
    return pattern.rgba.data() + (size_t(y) * size_t(pattern.width) + size_t(x)) * kChannels;
}

void SetGrey(FilterPattern& pattern, int32_t x, int32_t y, double v)
{
    uint8_t* p = At(pattern, x, y);
    p[0] = p[1] = p[2] = ToByte(v);
}

// Texel centre in 0..1.
double Centre(int32_t i, int32_t size)
{
    return (double(i) + 0.5) / double(size);
}

// Signed distance from a point to a rectangle with rounded corners centred at
// 0 (half extent h, corner radius r); negative inside.
double RoundedBoxDistance(double x, double y, double h, double r)
{
    const double qx = std::fabs(x) - (h - r);
    const double qy = std::fabs(y) - (h - r);
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double SmoothStep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Adds a soft round blob (Gaussian fall-off) to one channel, wrapping at the
// borders so the pattern tiles without seams.
void AddBlob(FilterPattern& pattern, int channel, double cx, double cy, double radius, double strength)
{
    const int32_t reach = int32_t(std::ceil(radius * 2.0));
    for (int32_t dy = -reach; dy <= reach; dy++)
    {
        for (int32_t dx = -reach; dx <= reach; dx++)
        {
            const int32_t x = ((int32_t(cx) + dx) % pattern.width + pattern.width) % pattern.width;
            const int32_t y = ((int32_t(cy) + dy) % pattern.height + pattern.height) % pattern.height;
            const double d2 = double(dx * dx + dy * dy) / (radius * radius);
            uint8_t* p = At(pattern, x, y);
            p[channel] = ToByte(double(p[channel]) / 255.0 + strength * std::exp(-2.0 * d2));
        }
    }
}

} // namespace

FilterPattern FilterPattern_Scanline()
{
    FilterPattern pattern = Blank(kScanlineSize, kScanlineSize);
    for (int32_t y = 0; y < pattern.height; y++)
    {
        // Dark where the period wraps (rows 0 and 7), full in the middle.
        const double edge = std::fabs(std::cos(kPi * Centre(y, pattern.height)));
        const double v = 1.0 - kScanlineDepth * std::pow(edge, kScanlinePower);
        for (int32_t x = 0; x < pattern.width; x++)
            SetGrey(pattern, x, y, v);
    }
    return pattern;
}

FilterPattern FilterPattern_Chromatic()
{
    FilterPattern pattern = Blank(kChromaticSize, kChromaticSize);
    Stream random{kSeedChromatic};
    const double phaseX = random.Unit() * 2.0 * kPi;
    const double phaseY = random.Unit() * 2.0 * kPi;
    for (int32_t y = 0; y < pattern.height; y++)
    {
        for (int32_t x = 0; x < pattern.width; x++)
        {
            const double u = Centre(x, pattern.width) - 0.5;
            const double v = Centre(y, pattern.height) - 0.5;
            // 0 at the centre, 1 at the corners.
            const double radius = std::sqrt(u * u + v * v) / std::sqrt(0.5);
            // Whole periods across the image keep the tiling seamless.
            const double waver = std::sin(2.0 * kPi * u + phaseX) * std::cos(2.0 * kPi * v + phaseY);
            const double shift = (kChromaticBase + kChromaticRise * radius) * (1.0 + kChromaticWaver * waver);
            uint8_t* p = At(pattern, x, y);
            p[0] = ToByte(0.5 + 0.5 * kChromaticRange * shift);
            p[1] = ToByte(0.5 + 0.5 * kChromaticGreenWaver * waver);
            p[2] = ToByte(0.5 - 0.5 * kChromaticRange * shift);
        }
    }
    return pattern;
}

FilterPattern FilterPattern_TubeMask()
{
    FilterPattern pattern = Blank(kTubeMaskSize, kTubeMaskSize);
    const double half = 0.5 - kTubeMargin;
    for (int32_t y = 0; y < pattern.height; y++)
    {
        for (int32_t x = 0; x < pattern.width; x++)
        {
            const double u = Centre(x, pattern.width) - 0.5;
            const double v = Centre(y, pattern.height) - 0.5;
            const double inside = SmoothStep(0.0, kTubeFeather, -RoundedBoxDistance(u, v, half, kTubeCorner));
            const double r2 = (u * u + v * v) * 2.0; // 1 at the corners
            SetGrey(pattern, x, y, inside * (1.0 - kTubeVignette * r2 * r2));
        }
    }
    return pattern;
}

FilterPattern FilterPattern_Static()
{
    FilterPattern pattern = Blank(kStaticSize, kStaticSize);
    Stream random{kSeedStatic};
    for (int i = 0; i < kStaticStreaks; i++)
    {
        const int32_t y = random.Below(pattern.height);
        const int32_t x0 = random.Below(pattern.width);
        const int32_t length = kStaticMinLength + random.Below(kStaticMaxLength - kStaticMinLength + 1);
        const double brightness = kStaticMinBrightness + (1.0 - kStaticMinBrightness) * random.Unit();
        for (int32_t k = 0; k < length; k++)
        {
            // Soft ends, a ragged body.
            const double t = (double(k) + 0.5) / double(length);
            const double envelope = std::sin(kPi * t);
            const double ragged = 0.6 + 0.4 * random.Unit();
            uint8_t* p = At(pattern, (x0 + k) % pattern.width, y);
            const double v = std::max(double(p[0]) / 255.0, brightness * envelope * ragged);
            p[0] = p[1] = p[2] = ToByte(v);
        }
    }
    return pattern;
}

FilterPattern FilterPattern_Noise()
{
    FilterPattern pattern = Blank(kNoiseSize, kNoiseSize);
    Stream grain{kSeedNoise};
    for (int32_t y = 0; y < pattern.height; y++)
        for (int32_t x = 0; x < pattern.width; x++)
            At(pattern, x, y)[0] = uint8_t(grain.Next() & 0xFFu);

    Stream dirt{kSeedDirt};
    for (int i = 0; i < kDirtBlotches; i++)
    {
        const double cx = dirt.Unit() * pattern.width;
        const double cy = dirt.Unit() * pattern.height;
        const double radius = kDirtMinRadius + (kDirtMaxRadius - kDirtMinRadius) * dirt.Unit();
        AddBlob(pattern, 1, cx, cy, radius, kDirtMaxStrength * (0.3 + 0.7 * dirt.Unit()));
    }

    Stream dust{kSeedDust};
    for (int i = 0; i < kDustSpecks; i++)
    {
        const double cx = dust.Unit() * pattern.width;
        const double cy = dust.Unit() * pattern.height;
        AddBlob(pattern, 2, cx, cy, 0.6 + 0.8 * dust.Unit(), 0.6 + 0.4 * dust.Unit());
    }
    return pattern;
}

const FilterPatternSprite kFilterPatternSprites[kFilterPatternSpriteCount] = {
    {0, "spr_scanline", FilterPattern_Scanline},  {20, "spr_chromatic", FilterPattern_Chromatic},
    {29, "spr_tubemask", FilterPattern_TubeMask}, {32, "spr_static", FilterPattern_Static},
    {34, "spr_noise", FilterPattern_Noise},
};
