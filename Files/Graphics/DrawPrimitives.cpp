// The draw colour and alpha, the quad corner colours, the circle table and
// the services the draw colour is handed out through.
#include "Files/Graphics/DrawPrimitives.h"

#include "Files/Font/Font.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/DrawPrimitivesInternal.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Colour.h"

#include <cmath>
#include <numbers>

namespace
{

constexpr uint32_t kWhite = 0xFFFFFFu;
// A cached white corner set is rebuilt when the alpha moves more than this.
constexpr float kQuadAlphaTolerance = 0.0001f;
// Corner-id marker bits: bit 0 of red, bit 0 of blue.
constexpr uint32_t kCornerRedBit = 0x000001u;
constexpr uint32_t kCornerBlueBit = 0x010000u;
// Giving up these two bits changes red and blue by at most 1 each, too little to see.
constexpr uint32_t kCornerBits = kCornerRedBit | kCornerBlueBit;
// Which marker bits each corner (top-left, top-right, bottom-right,
// bottom-left) carries.
constexpr uint32_t kCornerMarks[4] = {0u, kCornerRedBit, kCornerBlueBit, kCornerBits};
constexpr int kQuadCorners = 4;

// Holds the corner words for white only, the colour for which Draw_GetQuadColours skips the
// packing.
struct QuadColourCache
{
    float alpha;
    uint32_t plain[kQuadCorners];
    uint32_t withIds[kQuadCorners];
};

// The alpha is held twice: as a byte of its own and inside the colour word. The setters of colour
// take it from the separate byte, so a new colour keeps the current alpha.
struct DrawColourState
{
    uint32_t colour = kDrawColourInitial;
    uint32_t defaultColour = kDrawDefaultColourInitial;
    uint32_t alpha = kDrawAlphaMax;
    int32_t precision = kCirclePrecisionDefault;
    // One entry more than the highest precision, because entry n closes the circle.
    float cosines[kCirclePrecisionMax + 1] = {};
    float sines[kCirclePrecisionMax + 1] = {};
    QuadColourCache quads = {};
};

DrawColourState s_Draw;
// Kept apart from s_Draw, so Draw_ResetState does not remove the installed services.
DrawColourServices s_Services = {};

void BuildQuadCache(float alpha)
{
    const uint32_t colour = kWhite | (static_cast<uint32_t>(Quad_AlphaByte(alpha)) << kDrawAlphaShift);
    s_Draw.quads.alpha = alpha;
    for (int i = 0; i < kQuadCorners; ++i)
    {
        s_Draw.quads.plain[i] = colour;
        // For white the colour bits become 0xFEFFFE, 0xFEFFFF, 0xFFFFFE and 0xFFFFFF, going from
        // the top-left corner clockwise.
        s_Draw.quads.withIds[i] = (colour & ~kCornerBits) | kCornerMarks[i];
    }
}

void BuildCircleTable()
{
    const int32_t n = s_Draw.precision;
    s_Draw.cosines[0] = 1.0f;
    s_Draw.sines[0] = 0.0f;
    for (int32_t k = 1; k <= n; ++k)
    {
        // Entries run from 0 to n inclusive. With n = 8, entry 2 is a quarter turn, cosine 0 and
        // sine 1, and entry 8 is back at the start, up to rounding. The angle is worked out in
        // double and narrowed only at the end.
        const double angle = 2.0 * std::numbers::pi * k / n;
        s_Draw.cosines[k] = static_cast<float>(std::cos(angle));
        s_Draw.sines[k] = static_cast<float>(std::sin(angle));
    }
}

void SetAlphaByte(float alpha)
{
    s_Draw.alpha = FloatToByte(alpha);
    s_Draw.colour = (s_Draw.colour & kDrawColourRGBMask) | (s_Draw.alpha << kDrawAlphaShift);
}

struct InitialTables
{
    InitialTables()
    {
        BuildCircleTable();
        BuildQuadCache(1.0f);
    }
};
// Must stay below s_Draw: objects in one source file are initialised in the order of their
// definitions, and the tables are written into s_Draw.
const InitialTables s_InitialTables;

} // namespace

uint32_t Draw_GetColourRGB()
{
    return s_Draw.colour & kDrawColourRGBMask;
}

uint32_t Colour_FromRGB(int32_t r, int32_t g, int32_t b)
{
    return Colour_Pack(b, g, r);
}

uint32_t Colour_Blend(uint32_t a, uint32_t b, float amount)
{
    return Colour_Lerp(a, b, amount);
}

void Draw_SetColour(uint32_t colour)
{
    // Alpha bits in the argument are ignored in favour of the current alpha.
    s_Draw.colour = (colour & kDrawColourRGBMask) | (s_Draw.alpha << kDrawAlphaShift);
}

void Draw_SetAlpha(float alpha)
{
    SetAlphaByte(alpha);
}

void Draw_SetColourRGB(int32_t a, int32_t b, int32_t c)
{
    s_Draw.colour = MakeColour32(static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c),
                                 s_Draw.alpha);
}

void Draw_SetColourRGBAlpha(int32_t a, int32_t b, int32_t c, float alpha)
{
    // The alpha has to be set first, since Draw_SetColourRGB packs the stored alpha byte into the
    // word.
    SetAlphaByte(alpha);
    Draw_SetColourRGB(a, b, c);
}

uint32_t Draw_GetColour()
{
    return s_Draw.colour;
}

uint32_t Draw_GetColourRed()
{
    // Red is the lowest byte: 0xFF8040 has red 0x40, green 0x80 and blue 0xFF.
    return s_Draw.colour & 0xFFu;
}

uint32_t Draw_GetColourGreen()
{
    return (s_Draw.colour >> 8) & 0xFFu;
}

uint32_t Draw_GetColourBlue()
{
    return (s_Draw.colour >> 16) & 0xFFu;
}

float Draw_GetAlpha()
{
    // The alpha was stored as a byte, so the result can differ slightly from the value that was
    // set.
    return static_cast<float>(s_Draw.alpha) / static_cast<float>(kDrawAlphaMax);
}

void Draw_SetDefaultColour(uint32_t colour)
{
    // The word is taken whole, alpha bits included, while the separate alpha byte stays as it was
    // and goes into the word again with the next Draw_SetColour.
    s_Draw.defaultColour = colour;
    s_Draw.colour = colour;
}

uint32_t Draw_GetDefaultColour()
{
    return s_Draw.defaultColour;
}

void Draw_RestoreDefaultColour()
{
    s_Draw.colour = s_Draw.defaultColour;
}

bool Draw_CornerIdsEnabled()
{
    // Without an installed service the corner ids count as off.
    return s_Services.cornerIdsEnabled != nullptr && s_Services.cornerIdsEnabled();
}

void Draw_GetQuadColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const bool ids = Draw_CornerIdsEnabled();
    if ((colour & kDrawColourRGBMask) != kWhite)
    {
        const uint32_t word = (colour & kDrawColourRGBMask) | (Quad_AlphaByte(alpha) << kDrawAlphaShift);
        // With ids on, 0x204060 gives the colour bits 0x204060, 0x204061, 0x214060 and 0x214061.
        for (int i = 0; i < kQuadCorners; ++i)
            out[i] = ids ? ((word & ~kCornerBits) | kCornerMarks[i]) : word;
        return;
    }
    // The distance is measured from the alpha the cache was built with, which moves only on a
    // rebuild, so a slow fade in tiny steps still triggers one.
    if (std::fabs(alpha - s_Draw.quads.alpha) > kQuadAlphaTolerance)
        BuildQuadCache(alpha);
    const uint32_t* set = ids ? s_Draw.quads.withIds : s_Draw.quads.plain;
    for (int i = 0; i < kQuadCorners; ++i)
        out[i] = set[i];
}

void Draw_SetCirclePrecision(int32_t n)
{
    // Values outside the range are clamped to its ends; those inside are rounded down to a
    // multiple of the step.
    if (n < kCirclePrecisionMin)
        n = kCirclePrecisionMin;
    else if (n > kCirclePrecisionMax)
        n = kCirclePrecisionMax;
    else
        n -= n % kCirclePrecisionStep;
    s_Draw.precision = n;
    // The entries depend on n, so the old table is useless for the new precision.
    BuildCircleTable();
}

int32_t Draw_GetCirclePrecision()
{
    return s_Draw.precision;
}

float Draw_CircleCos(int32_t k)
{
    // k must lie between 0 and the current precision; entries above that are not refreshed when
    // the precision drops.
    return s_Draw.cosines[k];
}

float Draw_CircleSin(int32_t k)
{
    return s_Draw.sines[k];
}

uint32_t DrawColour_WithDrawAlpha(uint32_t colour)
{
    return (colour & kDrawColourRGBMask) | (s_Draw.alpha << kDrawAlphaShift);
}

GPUTexture* Draw_WhiteTexture()
{
    TextureSlot* white = Gfx_GetWhiteTextureSlot();
    // Null when there is no white texture slot, so callers must allow for that.
    return white != nullptr ? white->texture : nullptr;
}

void Draw_ResetState()
{
    // The fresh state has zeroed tables, so both must be rebuilt before anything draws with them.
    s_Draw = DrawColourState{};
    BuildCircleTable();
    BuildQuadCache(1.0f);
}

const DrawColourServices& DrawColour_Services()
{
    return s_Services;
}

void DrawColour_SetServices(const DrawColourServices* services)
{
    // The struct is copied, so the caller need not keep it; null removes all services.
    s_Services = services != nullptr ? *services : DrawColourServices{};
}

void DrawPrimitives_InstallServices()
{
    // The font code gets the function rather than its current answer, so services installed or
    // removed later still take effect.
    g_pFontCornerIdsEnabled = Draw_CornerIdsEnabled;
}
