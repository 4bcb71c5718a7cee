// The built-in image block: drawn here, once, the first time it is asked for.
#include "Linux/EmbeddedImages.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/GraphicsServices.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int kRgba = 4;
constexpr uint8_t kOpaque = 255;

// ---------------------------------------------------------------------------
// Byte writing

void PutU32LE(uint8_t* out, uint32_t value)
{
    // Writing single bytes makes the result independent of the machine's byte order and of
    // alignment: 0x01020304 is stored as 04 03 02 01.
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetU32LE(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

void PutU32BE(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// An image as it goes into the block: a block of the engine allocator.
struct EncodedImage
{
    uint8_t* bytes;
    uint32_t size;
};

// ---------------------------------------------------------------------------
// PNG: 8-bit RGBA, every row with the Sub filter, one IDAT chunk.

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kPngChunkOverhead = 12; // length, type, CRC
constexpr uint32_t kPngHeaderDataSize = 13;
constexpr uint8_t kPngBitDepth = 8;
constexpr uint8_t kPngColourRgba = 6;
constexpr uint8_t kPngFilterSub = 1;
// The block is made at every start and decoded soon after: the fastest
// deflate level costs a fraction of the default's time for a slightly
// larger stream.
constexpr int kPngDeflateLevel = Z_BEST_SPEED;

// Writes one PNG chunk and returns the place just after it, where the next one starts; the 13-byte
// IHDR advances it by 25. The caller must have made enough room.
uint8_t* WriteChunk(uint8_t* out, const char type[4], const uint8_t* data, uint32_t length)
{
    PutU32BE(out, length);
    memcpy(out + 4, type, 4);
    if (length > 0)
        memcpy(out + 8, data, length);
    // The checksum covers the type and the data but not the length, hence the start at out + 4.
    uLong crc = crc32(0, out + 4, 4 + length);
    PutU32BE(out + 8 + length, static_cast<uint32_t>(crc));
    return out + kPngChunkOverhead + length;
}

// Builds a whole PNG in three steps: filter the rows, deflate them, wrap the result in chunks. The
// temporary buffers are freed here; the returned bytes belong to the caller.
EncodedImage EncodePng(const uint8_t* rgba, int width, int height)
{
    const size_t stride = static_cast<size_t>(width) * kRgba;
    const size_t filteredSize = (stride + 1) * static_cast<size_t>(height);
    auto* filtered = static_cast<uint8_t*>(ZK_ALLOC(filteredSize));
    for (int y = 0; y < height; y++)
    {
        uint8_t* row = filtered + static_cast<size_t>(y) * (stride + 1);
        const uint8_t* source = rgba + static_cast<size_t>(y) * stride;
        row[0] = kPngFilterSub;
        // Each byte becomes its difference from the same channel one pixel to the left, modulo
        // 256; the first pixel has no neighbour and is stored as it is. 10 after 250 becomes 16,
        // and 250 + 16 wraps back to 10. Runs of one colour turn into zeros, which deflate well.
        for (size_t i = 0; i < stride; i++)
            row[1 + i] = static_cast<uint8_t>(source[i] - (i >= kRgba ? source[i - kRgba] : 0));
    }
    // compressBound gives the worst case, since deflating can make data larger. compress2 then
    // replaces deflatedSize with the real length, which the total size below relies on.
    uLong deflatedSize = compressBound(static_cast<uLong>(filteredSize));
    auto* deflated = static_cast<uint8_t*>(ZK_ALLOC(deflatedSize));
    compress2(deflated, &deflatedSize, filtered, static_cast<uLong>(filteredSize), kPngDeflateLevel);
    ZK_FREE(filtered);

    // Signature 8, overhead of three chunks 36 and header data 13 make 57 bytes besides the
    // deflated data. The sum must match the chunks written below.
    const uint32_t size =
        static_cast<uint32_t>(sizeof(kPngSignature) + 3 * kPngChunkOverhead + kPngHeaderDataSize + deflatedSize);
    auto* png = static_cast<uint8_t*>(ZK_ALLOC(size));
    memcpy(png, kPngSignature, sizeof(kPngSignature));
    uint8_t header[kPngHeaderDataSize] = {};
    PutU32BE(header, static_cast<uint32_t>(width));
    PutU32BE(header + 4, static_cast<uint32_t>(height));
    header[8] = kPngBitDepth;
    header[9] = kPngColourRgba;
    uint8_t* out = WriteChunk(png + sizeof(kPngSignature), "IHDR", header, kPngHeaderDataSize);
    out = WriteChunk(out, "IDAT", deflated, static_cast<uint32_t>(deflatedSize));
    WriteChunk(out, "IEND", nullptr, 0);
    ZK_FREE(deflated);
    return {png, size};
}

// Puts magic, width, height and a zero word in front of the unchanged pixels, which take 16384
// bytes for a 64 x 64 image. The caller owns the result.
EncodedImage EncodeRaw(const uint8_t* rgba, int width, int height)
{
    const uint32_t pixelBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * kRgba;
    const uint32_t size = kRawImageHeaderSize + pixelBytes;
    auto* raw = static_cast<uint8_t*>(ZK_ALLOC(size));
    memcpy(raw, kRawImageMagic, sizeof(kRawImageMagic));
    PutU32LE(raw + 4, static_cast<uint32_t>(width));
    PutU32LE(raw + 8, static_cast<uint32_t>(height));
    PutU32LE(raw + 12, 0);
    memcpy(raw + kRawImageHeaderSize, rgba, pixelBytes);
    return {raw, size};
}

// ---------------------------------------------------------------------------
// Drawing helpers

double Clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

uint8_t ToAlpha(double value)
{
    // The clamp must come before the cast, which cannot hold values outside 0..255. Halves round
    // up, so 215.5 becomes 216.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// Rises from 0 at edge0 to 1 at edge1 and is flat at both ends: 0.25 between 0 and 1 gives
// 0.15625. The edges must differ, as their gap is the divisor.
double Smoothstep(double edge0, double edge1, double x)
{
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// A radial profile: alpha at increasing radii, linear between them; the last
// value holds beyond the last radius.
struct ProfilePoint
{
    double radius;
    double alpha;
};

// The radii must strictly ascend: the first one not below radius picks the segment, and its gap to
// the one before is the divisor. In ShapeDisk, radius 26.5 lies halfway between 255 and 176 and
// gives 215.5.
template <size_t N> double Profile(const ProfilePoint (&points)[N], double radius)
{
    if (radius <= points[0].radius)
        return points[0].alpha;
    for (size_t i = 1; i < N; i++)
    {
        if (radius <= points[i].radius)
        {
            const double t = (radius - points[i - 1].radius) / (points[i].radius - points[i - 1].radius);
            return points[i - 1].alpha + t * (points[i].alpha - points[i - 1].alpha);
        }
    }
    return points[N - 1].alpha;
}

// Deterministic value noise in 0..1 on an integer lattice, smoothly
// interpolated, summed over octaves.
double LatticeValue(int x, int y, uint32_t seed)
{
    // The same position and seed give the same value, so neighbouring cells agree on the corners
    // they share. The unsigned casts make negative coordinates wrap in a defined way.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xFFFFu) / 65535.0;
}

// Blends the values at the four corners of the cell around (x, y), first along x, then along y. At
// x = 2.25, columns 2 and 3 are mixed with fx = 0.15625. The smoothed fractions avoid creases at
// the cell borders.
double ValueNoise(double x, double y, uint32_t seed)
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = Smoothstep(0, 1, x - x0);
    const double fy = Smoothstep(0, 1, y - y0);
    const double top = LatticeValue(x0, y0, seed) + fx * (LatticeValue(x0 + 1, y0, seed) - LatticeValue(x0, y0, seed));
    const double bottom =
        LatticeValue(x0, y0 + 1, seed) + fx * (LatticeValue(x0 + 1, y0 + 1, seed) - LatticeValue(x0, y0 + 1, seed));
    return top + fy * (bottom - top);
}

// The octaves weigh 0.5, 0.25 and 0.125, each at twice the frequency of the one before and with
// its own seed. Dividing by their sum, 0.875, keeps the result in 0..1.
double Fractal(double x, double y, uint32_t seed)
{
    constexpr int kOctaves = 3;
    double sum = 0;
    double weight = 0.5;
    double total = 0;
    for (int octave = 0; octave < kOctaves; octave++)
    {
        sum += weight * ValueNoise(x, y, seed + static_cast<uint32_t>(octave));
        total += weight;
        x *= 2;
        y *= 2;
        weight *= 0.5;
    }
    return sum / total;
}

// A particle shape: the alpha at offset (dx, dy) from the centre pixel.
using ShapeAlpha = double (*)(int dx, int dy);

double Radius(int dx, int dy)
{
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

double ShapePixel(int dx, int dy)
{
    // A soft dot over the 5 x 5 pixels around the centre.
    constexpr double kKernel[3][3] = {{255, 118, 26}, {118, 45, 0}, {26, 0, 0}};
    const int ax = std::abs(dx);
    const int ay = std::abs(dy);
    // The table holds one quadrant, and the absolute offsets mirror it to the other three. The
    // bounds test must stay ahead of the lookup.
    return ax <= 2 && ay <= 2 ? kKernel[ay][ax] : 0;
}

double ShapeDisk(int dx, int dy)
{
    static constexpr ProfilePoint kDisk[] = {{0, 255}, {26, 255}, {27, 176}, {28, 105}, {29, 0}};
    return Profile(kDisk, Radius(dx, dy));
}

double SquareEdge(int position)
{
    if (position >= 4 && position <= 59)
        return 255;
    return position == 3 || position == 60 ? 105 : 0;
}

double ShapeSquare(int dx, int dy)
{
    // The smaller of the two values wins, so the corner pixel at (3, 3) keeps 105, where a product
    // would leave about 43.
    return std::min(SquareEdge(dx + kParticleImageCentre), SquareEdge(dy + kParticleImageCentre));
}

double ShapeLine(int dx, int dy)
{
    const int x = dx + kParticleImageCentre;
    const int y = dy + kParticleImageCentre;
    // Fades of the bar's ends (x 7 down to 4, and 56 up to 59) and rows.
    constexpr double kEndFade[] = {190, 132, 80, 36};
    double across = 0;
    if (x >= 8 && x <= 55)
        across = 255;
    else if (x >= 4 && x <= 7)
        across = kEndFade[7 - x];
    else if (x >= 56 && x <= 59)
        across = kEndFade[x - 56];
    constexpr double kRowsAbove[] = {160, 56};      // rows 28, 27
    constexpr double kRowsBelow[] = {221, 105, 18}; // rows 35, 36, 37
    double down = 0;
    if (y >= 29 && y <= 34)
        down = 255;
    else if (y == 28 || y == 27)
        down = kRowsAbove[28 - y];
    else if (y >= 35 && y <= 37)
        down = kRowsBelow[y - 35];
    // The two fades multiply and are scaled back to 0..255: x = 57 gives 132 and y = 36 gives 105,
    // so the alpha is 132 * 105 / 255, about 54.
    return across * down / 255;
}

// Inside test for a five-pointed star with one point up.
bool InStar(double x, double y)
{
    constexpr int kPoints = 5;
    constexpr double kOuter = 26;
    constexpr double kInner = 11.5;
    double vx[2 * kPoints];
    double vy[2 * kPoints];
    for (int i = 0; i < 2 * kPoints; i++)
    {
        // The ten corners lie 36 degrees apart, alternately on the outer and inner radius. The
        // minus on the cosine puts corner 0 at the top, as y grows downward.
        const double angle = M_PI * i / kPoints;
        const double radius = (i % 2) == 0 ? kOuter : kInner;
        vx[i] = radius * std::sin(angle);
        vy[i] = -radius * std::cos(angle);
    }
    bool inside = false;
    for (int i = 0, j = 2 * kPoints - 1; i < 2 * kPoints; j = i++)
    {
        // Flips for each edge that a ray to the right crosses; an odd count means inside. The
        // first test also rules out horizontal edges, so the divisor vy[j] - vy[i] is not zero
        // when it is used.
        if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i])
            inside = !inside;
    }
    return inside;
}

double ShapeStar(int dx, int dy)
{
    // Coverage from 4 x 4 samples per pixel gives the star soft edges.
    constexpr int kSamples = 4;
    int covered = 0;
    for (int sy = 0; sy < kSamples; sy++)
        for (int sx = 0; sx < kSamples; sx++)
            if (InStar(dx + (sx + 0.5) / kSamples - 0.5, dy + (sy + 0.5) / kSamples - 0.5))
                covered++;
    // Alpha falls from 222 at the centre to 150 at radius 26 and is then scaled by coverage: at
    // radius 13 with 8 of 16 samples inside, 186 * 8 / 16 gives 93.
    const double inside = 222 - 72 * Clamp01(Radius(dx, dy) / 26);
    return inside * covered / (kSamples * kSamples);
}

double ShapeCircle(int dx, int dy)
{
    // A thin outline: clear up to radius 22, at its peak of 206 at 25 and clear again from 28.
    // Radius 24.5 gives 169.
    static constexpr ProfilePoint kCircle[] = {{0, 0},    {22, 0},   {23, 36}, {24, 132},
                                               {25, 206}, {26, 132}, {27, 36}, {28, 0}};
    return Profile(kCircle, Radius(dx, dy));
}

double ShapeRing(int dx, int dy)
{
    static constexpr ProfilePoint kRing[] = {{0, 0},    {8, 0},    {9, 10},   {15, 36}, {20, 105},
                                             {24, 206}, {25, 238}, {26, 140}, {27, 46}, {28, 0}};
    return Profile(kRing, Radius(dx, dy));
}

double ShapeSphere(int dx, int dy)
{
    static constexpr ProfilePoint kSphere[] = {{0, 238}, {15, 105}, {29, 11}, {30, 0}};
    return Profile(kSphere, Radius(dx, dy));
}

double ShapeFlare(int dx, int dy)
{
    // The last entry is 10, not 0, so the alpha stays 10 beyond radius 26, out to the image's
    // corners.
    static constexpr ProfilePoint kFlare[] = {{0, 255}, {3, 255}, {4, 222}, {7, 118}, {15, 36}, {20, 17}, {26, 10}};
    return Profile(kFlare, Radius(dx, dy));
}

double ShapeSpark(int dx, int dy)
{
    constexpr int kRays = 12;
    constexpr uint32_t kSeed = 9;
    const double radius = Radius(dx, dy);
    double alpha = 255 * std::exp(-radius * radius / 2.5);
    for (int i = 0; i < kRays; i++)
    {
        // The rays are 30 degrees apart and each is turned by at most 9 degrees either way, so
        // they cannot change places.
        const double angle = 2 * M_PI * (i + 0.6 * (LatticeValue(i, 0, kSeed) - 0.5)) / kRays;
        const double length = 14 + 11 * LatticeValue(i, 1, kSeed);
        // The pixel in the ray's own axes: how far along it from the centre, and how far from its
        // line. Alpha falls to 0 at the ray's tip and 1.2 pixels to either side.
        const double along = dx * std::cos(angle) + dy * std::sin(angle);
        const double across = std::fabs(-dx * std::sin(angle) + dy * std::cos(angle));
        if (along < 0 || along > length)
            continue;
        const double ray = 230 * (1 - along / length) * Clamp01(1 - across / 1.2);
        // The strongest contribution wins; a sum could pass 255 where rays meet the core.
        alpha = std::max(alpha, ray);
    }
    return alpha;
}

double ShapeExplosion(int dx, int dy)
{
    constexpr uint32_t kSeed = 21;
    const double x = dx + kParticleImageCentre;
    const double y = dy + kParticleImageCentre;
    const double billow = Fractal(x / 12, y / 12, kSeed);
    // An uneven rim: the blob reaches between 22 and 31 pixels out.
    const double rim = 22 + 9 * Fractal(x / 9, y / 9, kSeed + 7);
    // Full strength up to 8 pixels inside the rim, then a smooth fall: with a rim of 26, radius 18
    // gives 1, 22 gives 0.5 and 26 gives 0.
    const double fade = 1 - Smoothstep(rim - 8, rim, Radius(dx, dy));
    return (100 + 140 * billow) * fade;
}

double ShapeCloud(int dx, int dy)
{
    constexpr uint32_t kSeed = 33;
    const int x = dx + kParticleImageCentre;
    const int y = dy + kParticleImageCentre;
    // The distance to the nearest border. Alpha is 0 on the border itself and reaches full
    // strength 10 pixels in, so the noise does not end in a hard frame.
    const double edge = std::min(std::min(x, kParticleImageSize - 1 - x), std::min(y, kParticleImageSize - 1 - y));
    const double fade = Smoothstep(0, 10, edge);
    return 92 * Fractal(x / 14.0, y / 14.0, kSeed) * fade;
}

double ShapeSmoke(int dx, int dy)
{
    const double t = Clamp01(Radius(dx, dy) / kParticleImageCentre);
    const double c = std::cos(t * M_PI / 2);
    // The squared cosine gives 205 at the centre, 102.5 halfway out and 0 from radius
    // kParticleImageCentre on.
    return 205 * c * c;
}

double ShapeSnow(int dx, int dy)
{
    // An opaque body with six rounded lobes: up and down reach 20 pixels
    // out, the four side lobes about 12 across.
    struct Lobe
    {
        double x;
        double y;
        double radius;
    };
    static const Lobe kLobes[] = {
        {0, 0, 10}, {0, -14, 6}, {0, 14, 6}, {6.9, -4, 6}, {-6.9, -4, 6}, {6.9, 4, 6}, {-6.9, 4, 6},
    };
    constexpr double kFade = 8;
    // Becomes the distance to the outline of the nearest disc. It is negative inside a disc, which
    // the clamp turns into full alpha; 4 pixels outside gives 127.5, stored as 128.
    double distance = 1e9;
    for (const Lobe& lobe : kLobes)
        distance = std::min(distance, std::hypot(dx - lobe.x, dy - lobe.y) - lobe.radius);
    return 255 * Clamp01(1 - distance / kFade);
}

constexpr ShapeAlpha kParticleShapes[kParticleShapeCount] = {
    ShapePixel,  ShapeDisk,  ShapeSquare, ShapeLine,      ShapeStar,  ShapeCircle, ShapeRing,
    ShapeSphere, ShapeFlare, ShapeSpark,  ShapeExplosion, ShapeCloud, ShapeSmoke,  ShapeSnow,
};

// Fills an image that is white throughout and has its form in the alpha alone. Offsets are taken
// from the fixed kParticleImageCentre, not from width and height, so a shape is centred only in an
// image of the particle size.
void DrawShape(uint8_t* rgba, int width, int height, ShapeAlpha shape)
{
    for (int y = 0; y < height; y++)
    {
        for (int x = 0; x < width; x++)
        {
            uint8_t* pixel = rgba + (static_cast<size_t>(y) * width + x) * kRgba;
            pixel[0] = pixel[1] = pixel[2] = kOpaque;
            pixel[3] = ToAlpha(shape(x - kParticleImageCentre, y - kParticleImageCentre));
        }
    }
}

double ShapeWhite(int, int)
{
    return 255;
}

// The soft square particle: white, opaque inside, fading over its outer
// four pixels.
double ShapeSoftSquare(int dx, int dy)
{
    const int x = dx + kParticleImageCentre;
    const int y = dy + kParticleImageCentre;
    // Pixels to the nearest edge, 0 on the border. The stored alpha from the border inward is 64,
    // 128, 191 and then 255.
    const int edge = std::min(std::min(x, kParticleImageSize - 1 - x), std::min(y, kParticleImageSize - 1 - y));
    return 255 * Clamp01((edge + 1) / 4.0);
}

// The overlay font's glyphs: 5 x 7, one byte per column, bit 0 the top row.
constexpr int kGlyphColumns = kPixelGlyphColumns;
constexpr int kGlyphRows = kPixelGlyphRows;
constexpr int kGlyphScale = 2;
static_assert(kGlyphColumns * kGlyphScale == kOverlayFontGlyphWidth);
static_assert(kGlyphRows * kGlyphScale == kOverlayFontGlyphHeight);
// One entry per character code, in order from kOverlayFontFirstGlyph. DrawOverlayFont and
// EmbeddedImages_GlyphColumns index it by that difference, so an entry inserted or removed would
// shift the glyphs after it.
constexpr uint8_t kGlyphs[kOverlayFontLastGlyph - kOverlayFontFirstGlyph + 1][kGlyphColumns] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00}, // space ! "
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62}, // # $ %
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00}, // & ' (
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08}, // ) * +
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00}, // , - .
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00}, // / 0 1
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10}, // 2 3 4
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03}, // 5 6 7
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00}, // 8 9 :
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14}, // ; < =
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E}, // > ? @
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22}, // A B C
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x01, 0x01}, // D E F
    {0x3E, 0x41, 0x41, 0x51, 0x32}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00}, // G H I
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40}, // J K L
    {0x7F, 0x02, 0x04, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E}, // M N O
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46}, // P Q R
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F}, // S T U
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x7F, 0x20, 0x18, 0x20, 0x7F}, {0x63, 0x14, 0x08, 0x14, 0x63}, // V W X
    {0x03, 0x04, 0x78, 0x04, 0x03}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00}, // Y Z [
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04}, // \ ] ^
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78}, // _ ` a
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F}, // b c d
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x08, 0x54, 0x54, 0x54, 0x3C}, // e f g
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00}, // h i j
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78}, // k l m
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08}, // n o p
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20}, // q r s
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C}, // t u v
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C}, // w x y
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00}, // z { |
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},                                 // } ~
};

void DrawOverlayFont(uint8_t* rgba, int width, int)
{
    // Transparent white everywhere, then the glyphs opaque.
    const size_t pixels = static_cast<size_t>(width) * kOverlayFontHeight;
    for (size_t i = 0; i < pixels; i++)
    {
        uint8_t* pixel = rgba + i * kRgba;
        pixel[0] = pixel[1] = pixel[2] = kOpaque;
        pixel[3] = 0;
    }
    for (int code = kOverlayFontFirstGlyph; code <= kOverlayFontLastGlyph; code++)
    {
        // The cell follows from the code itself, not from its place in kGlyphs: column code %
        // kOverlayFontColumns, row code / kOverlayFontColumns. Cells of codes without a glyph stay
        // clear.
        const int cellX = (code % kOverlayFontColumns) * kOverlayFontCell + kOverlayFontGlyphX;
        const int cellY = (code / kOverlayFontColumns) * kOverlayFontCell + kOverlayFontGlyphY;
        const uint8_t* glyph = kGlyphs[code - kOverlayFontFirstGlyph];
        for (int gy = 0; gy < kOverlayFontGlyphHeight; gy++)
        {
            for (int gx = 0; gx < kOverlayFontGlyphWidth; gx++)
            {
                // Picks column byte gx / 2 and bit gy / 2, so each dot covers 2 x 2 pixels: gx 5
                // and gy 3 read bit 1 of byte 2.
                if ((glyph[gx / kGlyphScale] >> (gy / kGlyphScale) & 1) == 0)
                    continue;
                rgba[(static_cast<size_t>(cellY + gy) * width + cellX + gx) * kRgba + 3] = kOpaque;
            }
        }
    }
}

// The unused full-screen backdrop: an opaque, dark vertical gradient.
void DrawBackdrop(uint8_t* rgba, int width, int height)
{
    constexpr uint8_t kTop[3] = {28, 30, 40};
    constexpr uint8_t kBottom[3] = {6, 6, 10};
    for (int y = 0; y < height; y++)
    {
        // Runs from 0 in the top row to 1 in the bottom one; at 0.5 the colour is 17, 18, 25. The
        // test avoids a division by zero for a single row.
        const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0;
        uint8_t colour[kRgba];
        for (int c = 0; c < 3; c++)
            colour[c] = static_cast<uint8_t>(std::lround(kTop[c] + t * (kBottom[c] - kTop[c])));
        colour[3] = kOpaque;
        for (int x = 0; x < width; x++)
            memcpy(rgba + (static_cast<size_t>(y) * width + x) * kRgba, colour, kRgba);
    }
}

// The block's images, in order.
enum class ImageForm
{
    Raw,
    Png,
};
// How one image is made. When shape is null, draw must be set, since MakeImage then calls it; when
// shape is set, draw is ignored.
struct ImageRecipe
{
    int width;
    int height;
    ImageForm form;
    ShapeAlpha shape;                                   // a 64 x 64 shape, or null
    void (*draw)(uint8_t* rgba, int width, int height); // when no shape
};

// The position here is the image's index in the block and in the EmbeddedImage functions, so
// reordering changes what an index returns: the disk is 2, the font 15, the backdrop 17.
constexpr ImageRecipe kImages[kEmbeddedImageCount] = {
    {64, 64, ImageForm::Raw, ShapeWhite, nullptr},
    {64, 64, ImageForm::Raw, ShapePixel, nullptr},
    {64, 64, ImageForm::Raw, ShapeDisk, nullptr},
    {64, 64, ImageForm::Raw, ShapeSquare, nullptr},
    {64, 64, ImageForm::Raw, ShapeLine, nullptr},
    {64, 64, ImageForm::Raw, ShapeStar, nullptr},
    {64, 64, ImageForm::Raw, ShapeCircle, nullptr},
    {64, 64, ImageForm::Raw, ShapeRing, nullptr},
    {64, 64, ImageForm::Raw, ShapeSphere, nullptr},
    {64, 64, ImageForm::Raw, ShapeFlare, nullptr},
    {64, 64, ImageForm::Raw, ShapeSpark, nullptr},
    {64, 64, ImageForm::Raw, ShapeExplosion, nullptr},
    {64, 64, ImageForm::Raw, ShapeCloud, nullptr},
    {64, 64, ImageForm::Raw, ShapeSmoke, nullptr},
    {64, 64, ImageForm::Raw, ShapeSnow, nullptr},
    {kOverlayFontWidth, kOverlayFontHeight, ImageForm::Raw, nullptr, DrawOverlayFont},
    {64, 64, ImageForm::Png, ShapeSoftSquare, nullptr},
    {1920, 1080, ImageForm::Png, nullptr, DrawBackdrop},
};

EncodedImage MakeImage(const ImageRecipe& recipe)
{
    const size_t bytes = static_cast<size_t>(recipe.width) * recipe.height * kRgba;
    auto* rgba = static_cast<uint8_t*>(ZK_ALLOC(bytes));
    if (recipe.shape != nullptr)
        DrawShape(rgba, recipe.width, recipe.height, recipe.shape);
    else
        recipe.draw(rgba, recipe.width, recipe.height);
    const EncodedImage image = recipe.form == ImageForm::Png ? EncodePng(rgba, recipe.width, recipe.height)
                                                             : EncodeRaw(rgba, recipe.width, recipe.height);
    ZK_FREE(rgba);
    return image;
}

uint32_t AlignUp(uint32_t value)
{
    // The division drops the remainder, so adding alignment - 1 first rounds up: were the
    // alignment 8, 17 would give 24 and 16 would stay 16.
    return (value + kEmbeddedImageAlignment - 1) / kEmbeddedImageAlignment * kEmbeddedImageAlignment;
}

uint8_t* s_pBlock = nullptr;
size_t s_BlockSize = 0;

// Lays out the block as the image count, a table of size and offset pairs, then the images at
// aligned offsets. All images are made first because the allocation needs the final end; their own
// buffers are freed once copied.
void BuildBlock()
{
    // The first image must begin after the count and the table, or copying it would overwrite
    // them.
    static_assert(4 + kEmbeddedImageCount * kEmbeddedImageEntrySize <= kEmbeddedImageFirstOffset);
    EncodedImage images[kEmbeddedImageCount];
    uint32_t offsets[kEmbeddedImageCount];
    uint32_t end = kEmbeddedImageFirstOffset;
    for (int i = 0; i < kEmbeddedImageCount; i++)
    {
        images[i] = MakeImage(kImages[i]);
        offsets[i] = end;
        end = AlignUp(end + images[i].size);
    }
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(end));
    PutU32LE(block, kEmbeddedImageCount);
    for (int i = 0; i < kEmbeddedImageCount; i++)
    {
        uint8_t* entry = block + 4 + i * kEmbeddedImageEntrySize;
        PutU32LE(entry, images[i].size);
        PutU32LE(entry + 4, offsets[i]);
        memcpy(block + offsets[i], images[i].bytes, images[i].size);
        ZK_FREE(images[i].bytes);
    }
    s_pBlock = block;
    s_BlockSize = end;
}

// The registered block.
const uint8_t* s_pRegistered = nullptr;
// Taken from the block's first four bytes; 0 without a registered block, so the index checks below
// then reject any index.
int s_RegisteredCount = 0;
uint32_t s_TotalSize = 0;

} // namespace

// Hands out the glyph's column bytes inside the static table, so the caller must not free them;
// null for a code outside the font.
const uint8_t* EmbeddedImages_GlyphColumns(int code)
{
    if (code < kOverlayFontFirstGlyph || code > kOverlayFontLastGlyph)
        return nullptr;
    return kGlyphs[code - kOverlayFontFirstGlyph];
}

const uint8_t* EmbeddedImageBlock_Get()
{
    if (s_pBlock == nullptr)
        BuildBlock();
    return s_pBlock;
}

size_t EmbeddedImageBlock_GetSize()
{
    // Called for its effect: s_BlockSize is 0 until the block has been built.
    EmbeddedImageBlock_Get();
    return s_BlockSize;
}

// Makes block the one that the lookups below read; building it in EmbeddedImageBlock_Get does not
// do so. Only the pointer is kept, so the block must stay alive while registered. Null leaves
// nothing registered.
void EmbeddedImages_Register(const uint8_t* block)
{
    s_pRegistered = block;
    s_RegisteredCount = block != nullptr ? static_cast<int>(GetU32LE(block)) : 0;
    s_TotalSize = 0;
    // Pointer and count must already be set, because EmbeddedImage_GetSize tests both and would
    // otherwise return 0.
    for (int i = 0; i < s_RegisteredCount; i++)
        s_TotalSize += EmbeddedImage_GetSize(i);
}

int EmbeddedImages_GetCount()
{
    return s_RegisteredCount;
}

uint32_t EmbeddedImages_GetTotalSize()
{
    return s_TotalSize;
}

const uint8_t* EmbeddedImage_GetData(int index)
{
    if (s_pRegistered == nullptr || index < 0 || index >= s_RegisteredCount)
        return nullptr;
    // A table entry holds the size and, 4 bytes on, the offset, which counts from the start of the
    // block.
    return s_pRegistered + GetU32LE(s_pRegistered + 4 + index * kEmbeddedImageEntrySize + 4);
}

uint32_t EmbeddedImage_GetSize(int index)
{
    if (s_pRegistered == nullptr || index < 0 || index >= s_RegisteredCount)
        return 0;
    return GetU32LE(s_pRegistered + 4 + index * kEmbeddedImageEntrySize);
}

// Tells whether an address lies within the bytes of a registered image. The table and the gaps
// between images do not count, nor does the byte just past an image's end.
bool EmbeddedImage_Contains(const void* address)
{
    const auto place = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < s_RegisteredCount; i++)
    {
        const auto start = reinterpret_cast<uintptr_t>(EmbeddedImage_GetData(i));
        // Testing against start first keeps the unsigned subtraction from wrapping for addresses
        // below the image.
        if (place >= start && place - start < EmbeddedImage_GetSize(i))
            return true;
    }
    return false;
}

GPUTexture* EmbeddedImage_CreateTexture(int index)
{
    // Outside the block there is no image to make a texture of.
    if (EmbeddedImage_GetData(index) == nullptr)
        return nullptr;
    TextureInfo info = {};
    return GPUTexture_Create(EmbeddedImage_GetData(index), static_cast<int>(EmbeddedImage_GetSize(index)), &info,
                             kGPUTextureFormatUnknown, kGPUTextureScalable);
}
