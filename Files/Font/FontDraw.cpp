// Glyph drawing: each glyph becomes one textured quad (six vertices of the
// 24-byte layout) written straight into the shared vertex batch, or, for the
// gradient forms, a general part draw of the textured-quad module.
// Sprite fonts go to the sprite renderer instead (FontSpriteDraw.cpp).
#include <cmath>

#include "Files/Font/Font.h"
#include "Files/Font/FontInternal.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Support/Colour.h"

namespace
{

// Colours carry alpha in the top byte; this mask keeps the 24 colour bits below it.
constexpr uint32_t kRgbMask = 0x00FFFFFF;
constexpr int32_t kAlphaShift = 24;
constexpr int32_t kAlphaMax = 255;
constexpr float kAlphaScale = 255.0f;
// The corner marks use only the lowest bit of two colour bytes, so marking shifts either byte by
// at most one step.
constexpr uint32_t kCornerRedBit = 0x000001;
constexpr uint32_t kCornerBlueBit = 0x010000;
constexpr int kCorners = 4;
// Top-left, top-right, bottom-right, bottom-left.
constexpr uint32_t kCornerMarks[kCorners] = {0, kCornerRedBit, kCornerBlueBit, kCornerRedBit | kCornerBlueBit};
// Two triangles that share the diagonal from top-left (0) to bottom-right (2).
constexpr int kQuadOrder[kQuadVertices] = {0, 1, 2, 2, 3, 0};
// Each glyph cell is drawn with a one-pixel border on every side.
constexpr float kBorder = 1.0f;
// Both borders together, added wherever a cell's full width or height is needed.
constexpr float kBorders = 2.0f;

// What a glyph is drawn from: the GPU texture, its texel size and where the
// atlas lies on it.
struct AtlasSource
{
    GPUTexture* texture;
    float texelWidth;
    float texelHeight;
    // Glyph positions are relative to the atlas, so this has to be added before scaling by the
    // texel size.
    float originX; // the atlas entry's region on the page; 0 for an own texture
    float originY;
    float padding; // the quad padding; applied to texture coordinates only for an atlas entry
};

// An atlas entry takes precedence over the font's own texture. The result is false when the font
// has neither or when the slot has no GPU texture; callers then draw nothing, and the source must
// not be used.
bool FindSource(const CFontVL& font, AtlasSource* source)
{
    const bool entry = font.m_pAtlasEntry != nullptr;
    const int32_t id = entry ? font.m_pAtlasEntry->texturePage : font.m_ownTexture;
    if (!entry && id == kFontNoTexture)
        return false;
    const TextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr || slot->texture == nullptr)
        return false;
    source->texture = slot->texture;
    source->texelWidth = slot->texelWidth;
    source->texelHeight = slot->texelHeight;
    source->originX = entry ? static_cast<float>(font.m_pAtlasEntry->x) : 0.0f;
    source->originY = entry ? static_cast<float>(font.m_pAtlasEntry->y) : 0.0f;
    source->padding = entry ? font.m_quadPadding : 0.0f;
    return true;
}

// A glyph quad: corner positions in corner order and the texture rectangle.
struct GlyphQuad
{
    float x[kCorners];
    float y[kCorners];
    float u0, v0, u1, v1;
};

// Fills the corners clockwise from top-left, the order that kCornerMarks, kQuadOrder and EmitQuad
// rely on.
void SetBox(GlyphQuad* quad, float left, float top, float right, float bottom)
{
    quad->x[0] = left;
    quad->y[0] = top;
    quad->x[1] = right;
    quad->y[1] = top;
    quad->x[2] = right;
    quad->y[2] = bottom;
    quad->x[3] = left;
    quad->y[3] = bottom;
}

// Works in page pixels first and scales to texture coordinates last. With origin 100, glyph x 10,
// width 8 and no padding, left is 109 and the right edge 109 + 8 + 2 = 119: the glyph's 110 to 118
// plus one pixel on each side.
void SetUV(GlyphQuad* quad, const AtlasSource& source, const FontGlyphInfo& glyph)
{
    const float left = source.originX + glyph.x - kBorder;
    const float top = source.originY + glyph.y - kBorder;
    quad->u0 = (left - source.padding) * source.texelWidth;
    quad->u1 = (left + glyph.width + kBorders + source.padding) * source.texelWidth;
    quad->v0 = (top - source.padding) * source.texelHeight;
    quad->v1 = (top + glyph.height + kBorders + source.padding) * source.texelHeight;
}

void CornerColours(uint32_t colour, uint32_t out[kCorners])
{
    // With corner ids on, the two mark bits of the colour are replaced by a different pattern per
    // corner. 0xFFFFFFFF becomes 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF from top-left
    // round to bottom-left. Without ids all corners share the colour unchanged.
    const bool ids = g_pFontCornerIdsEnabled != nullptr && g_pFontCornerIdsEnabled();
    for (int i = 0; i < kCorners; ++i)
        out[i] = ids ? (colour & ~(kCornerRedBit | kCornerBlueBit)) | kCornerMarks[i] : colour;
}

void EmitQuad(const AtlasSource& source, const GlyphQuad& quad, const uint32_t colours[kCorners])
{
    auto* out = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, source.texture, kVertexStrideTextured, kQuadVertices));
    // Without room in the batch this quad is dropped; the caller still advances its pen, so later
    // glyphs keep their places.
    if (out == nullptr)
        return;
    const float z = Gfx_GetDepth();
    for (int i = 0; i < kQuadVertices; ++i)
    {
        const int corner = kQuadOrder[i];
        // Corners 1 and 2 form the right edge, 2 and 3 the bottom, which picks the texture
        // coordinate without storing four pairs.
        const bool right = corner == 1 || corner == 2;
        const bool bottom = corner == 2 || corner == 3;
        out[i] = {
            right ? quad.u1 : quad.u0, bottom ? quad.v1 : quad.v0, colours[corner], quad.x[corner], quad.y[corner], z};
    }
}

// Adds the kerning of the pair (previous, glyph) to the pen's advance.
float KerningAmount(const FontGlyphInfo* glyph, const FontGlyphInfo* previous)
{
    if (previous == nullptr)
        return 0.0f;
    // Pairs are stored with the right-hand glyph and keyed by the code on its left, so the lookup
    // goes from the current glyph back to the previous one.
    const FontKerningPair* pair = glyph->FindKerning(previous->code);
    return pair != nullptr ? static_cast<float>(pair->amount) : 0.0f;
}

// How the pen moves after each code beyond the glyph's advance.
struct PenSpacing
{
    float spacing;    // after every code, found or not
    float spaceExtra; // more after a space
};

// Draws unrotated text at the font's own scale. The y given is the top shared by all glyphs of the
// line; the callers have already applied the ascender offset and folded alpha into the colour.
void DrawLine(CFontVL& font, const uint32_t* codes, uint32_t colour, float x, float y, PenSpacing spacing)
{
    AtlasSource source = {};
    if (codes == nullptr || !FindSource(font, &source))
        return;
    uint32_t colours[kCorners];
    CornerColours(colour, colours);
    const float s = font.m_xScale;
    const float t = font.m_yScale;
    const float p = font.m_quadPadding;
    const FontGlyphInfo* previous = nullptr;
    for (const uint32_t* code = codes; *code != 0; ++code)
    {
        const FontGlyphInfo* glyph = font.FindGlyph(*code);
        if (glyph != nullptr)
        {
            // Kerning moves the pen before the quad is placed, so it shifts this glyph and
            // everything after it.
            x += KerningAmount(glyph, previous) * s;
            GlyphQuad quad = {};
            // At scale 1 with the pen at 100, offset 1, width 8 and no padding, the cell runs from
            // 100 to 110: the glyph itself at 101 to 109 and its border around it.
            const float left = x + glyph->offset * s - kBorder;
            const float top = y - kBorder;
            SetBox(&quad, left - p, top - p, left + p + s * (glyph->width + kBorders),
                   top + p + t * (glyph->height + kBorders));
            SetUV(&quad, source, *glyph);
            EmitQuad(source, quad, colours);
            x += glyph->shift * s;
        }
        // A code without a glyph leaves null here, so the next glyph is not kerned across the gap.
        // The spacing below is still added for such a code.
        previous = glyph;
        x += spacing.spacing;
        if (*code == kFontSpaceCode)
            x += spacing.spaceExtra;
    }
}

// Rotation of an offset from the pen into text space.
struct Rotation
{
    float c;
    float n;
    bool on;
};

// Angles below the threshold count as no rotation and get an exact cosine of 1 and sine of 0, so
// the pen arithmetic gives unrotated text without a separate path.
Rotation MakeRotation(float angle)
{
    if (std::fabs(angle) < kFontRotateThreshold)
        return {1.0f, 0.0f, false};
    const float radians = angle * kFontDegreesToRadians;
    return {std::cos(radians), std::sin(radians), true};
}

// Y grows downwards, so a positive angle turns text counter-clockwise on screen: at 90 degrees the
// offset (1, 0) becomes (0, -1), straight up. The outputs are written one after the other, so they
// must not share storage with values still needed.
void Rotate(const Rotation& r, float dx, float dy, float* outX, float* outY)
{
    *outX = dx * r.c + dy * r.n;
    *outY = -dx * r.n + dy * r.c;
}

// A general part draw of the glyph's cell with the angle in degrees.
void DrawGlyphPart(const CFontVL& font, const FontGlyphInfo& glyph, const uint32_t colours[kCorners], float x, float y,
                   float s, float t, float angle, float alpha)
{
    // The cell is passed relative to the atlas, without the entry's page origin that SetUV adds.
    const float left = static_cast<float>(glyph.x) - kBorder;
    const float top = static_cast<float>(glyph.y) - kBorder;
    const float width = static_cast<float>(glyph.width) + kBorders;
    const float height = static_cast<float>(glyph.height) + kBorders;
    const float radians = angle * kFontDegreesToRadians;
    // The fourth corner colour comes last in both calls, after alpha. Alpha is handed over
    // separately because the gradient colours do not have it folded in.
    if (font.m_pAtlasEntry != nullptr)
        TPE_DrawGeneral(font.m_pAtlasEntry, colours[0], colours[1], colours[2], left, top, width, height, x, y, s, t,
                        radians, alpha, colours[3]);
    else
        Texture_DrawGeneral(font.m_ownTexture, colours[0], colours[1], colours[2], left, top, width, height, x, y, 1.0f,
                            1.0f, radians, alpha, colours[3]);
}

} // namespace

// Here a is the distance of the glyph's left edge from the start of the text and d its advance.
// For a width of 200, a of 50 and d of 20 the fractions are 0.25 and 0.35; the top corners mix c1
// with c2, the bottom ones c4 with c3. The same fractions at the shared edge make neighbouring
// glyphs join without a step.
void FontGradient_Colours(const FontGradient& g, float a, float d, uint32_t out[kCorners])
{
    // Text of zero width would divide by zero; both edges then use fraction 0.
    const float from = g.width != 0.0f ? a / g.width : 0.0f;
    const float to = g.width != 0.0f ? (a + d) / g.width : 0.0f;
    out[0] = Colour_Merge(g.c1, g.c2, from);
    out[1] = Colour_Merge(g.c1, g.c2, to);
    out[2] = Colour_Merge(g.c4, g.c3, to);
    out[3] = Colour_Merge(g.c4, g.c3, from);
}

// Replaces the colour's alpha byte. An alpha of 0.5 gives 127.5, truncated to 127 (0x7F), and
// values above 1 are held at 255.
uint32_t Font_ColourWithAlpha(uint32_t colour, float alpha)
{
    int32_t byte = static_cast<int32_t>(alpha * kAlphaScale);
    if (byte > kAlphaMax)
        byte = kAlphaMax;
    // A negative alpha keeps the alpha already in the colour. Truncation goes towards zero, so
    // -0.001 still becomes byte 0 and draws fully transparent; it takes -1/255 or less to get
    // here.
    if (byte < 0)
        return colour;
    return (colour & kRgbMask) | (static_cast<uint32_t>(byte) << kAlphaShift);
}

void CFontVL::Draw(const uint32_t* codes, uint32_t colour, float x, float y, float alpha)
{
    if (m_spriteIndex != kFontNoSprite)
    {
        // The sprite path gets the colour and alpha separately and the ascender offset as its own
        // value; the quad path below folds both in before drawing.
        FontSprite_DrawLine(
            *this, codes, {x, y, m_ascenderOffset * m_yScale, m_xScale, m_yScale, 0.0f, alpha, 0.0f, colour, nullptr});
        return;
    }
    DrawLine(*this, codes, Font_ColourWithAlpha(colour, alpha), x, y - m_ascenderOffset * m_yScale, {0.0f, 0.0f});
}

void CFontVL::DrawSpaced(const uint32_t* codes, uint32_t colour, float x, float y, float alpha, float spacing,
                         float spaceExtra)
{
    // Moves the line down by what the ascender and its offset leave of the height. Height 20,
    // offset 2, ascender 15 and scale 2 put the pen (20 - 2 - 15) * 2 = 6 below y.
    const float penY = y + static_cast<float>(m_height - m_ascenderOffset - m_ascender) * m_yScale;
    if (m_spriteIndex != kFontNoSprite)
    {
        // The ascender value is 0 because penY already includes the offset; passing it again would
        // apply it twice.
        FontSprite_DrawLine(*this, codes, {x, penY, 0.0f, m_xScale, m_yScale, 0.0f, alpha, spacing, colour, nullptr});
        return;
    }
    DrawLine(*this, codes, Font_ColourWithAlpha(colour, alpha), x, penY, {spacing, spaceExtra});
}

// Uses the scales passed in place of the font's own. Each quad is built unrotated around the pen,
// turned corner by corner and then moved to the pen, which itself travels along the rotated
// baseline.
void CFontVL::DrawTransformed(const uint32_t* codes, uint32_t colour, float x, float y, float xScale, float yScale,
                              float angle, float alpha)
{
    if (m_spriteIndex != kFontNoSprite)
    {
        FontSprite_DrawLine(*this, codes,
                            {x, y, m_ascenderOffset * yScale, xScale, yScale, angle, alpha, 0.0f, colour, nullptr});
        return;
    }
    AtlasSource source = {};
    if (codes == nullptr || !FindSource(*this, &source))
        return;
    uint32_t colours[kCorners];
    CornerColours(Font_ColourWithAlpha(colour, alpha), colours);
    const Rotation rotation = MakeRotation(angle);
    const float s = xScale;
    const float t = yScale;
    const float p = m_quadPadding;
    float penX = x;
    float penY = y;
    float dx = 0.0f;
    float dy = 0.0f;
    // The ascender offset is turned with the text, so the whole line pivots about (x, y) at any
    // angle.
    Rotate(rotation, 0.0f, -static_cast<float>(m_ascenderOffset) * t, &dx, &dy);
    penX += dx;
    penY += dy;
    const FontGlyphInfo* previous = nullptr;
    // Equals rotating (amount, 0) and adding it to the pen; the minus sign matches Rotate, and the
    // two must stay in step.
    auto advance = [&](float amount)
    {
        penX += amount * rotation.c;
        penY -= amount * rotation.n;
    };
    for (const uint32_t* code = codes; *code != 0; ++code)
    {
        const FontGlyphInfo* glyph = FindGlyph(*code);
        // A missing glyph clears the pair and does not move the pen.
        previous = glyph != nullptr ? previous : nullptr;
        if (glyph == nullptr)
            continue;
        advance(KerningAmount(glyph, previous) * s);
        const float left = (glyph->offset - kBorder) * s - p;
        // Relative to the pen, the top lies one scaled border pixel plus the padding above it.
        const float top = -t - p;
        const float right = left + 2.0f * p + s * (glyph->width + kBorders);
        const float bottom = top + 2.0f * p + t * (glyph->height + kBorders);
        GlyphQuad quad = {};
        SetBox(&quad, left, top, right, bottom);
        for (int i = 0; i < kCorners; ++i)
        {
            float rx = quad.x[i];
            float ry = quad.y[i];
            if (rotation.on)
                Rotate(rotation, quad.x[i], quad.y[i], &rx, &ry);
            quad.x[i] = penX + rx;
            quad.y[i] = penY + ry;
        }
        SetUV(&quad, source, *glyph);
        EmitQuad(source, quad, colours);
        advance(glyph->shift * s);
        previous = glyph;
    }
}

void CFontVL::DrawColour(const uint32_t* codes, uint32_t c1, uint32_t c2, float x, float y, float alpha, uint32_t c3,
                         uint32_t c4)
{
    // The width fixes the gradient over the whole text, so it is measured before any glyph is
    // drawn.
    const FontGradient gradient = {c1, c2, c3, c4, static_cast<float>(MeasureWidth(codes, 0.0f))};
    if (m_spriteIndex != kFontNoSprite)
    {
        // The gradient replaces the plain colour, passed as 0. It lives on this stack frame, so
        // the pointer is valid only during the call.
        FontSprite_DrawLine(*this, codes,
                            {x, y, m_ascenderOffset * m_yScale, m_xScale, m_yScale, 0.0f, alpha, 0.0f, 0, &gradient});
        return;
    }
    if (codes == nullptr || (m_pAtlasEntry == nullptr && m_ownTexture == kFontNoTexture))
        return;
    const float s = m_xScale;
    const float penY = y - m_ascenderOffset * m_yScale;
    // Distance travelled from x in drawn pixels; it places each glyph and also gives its position
    // in the gradient.
    float a = 0.0f;
    const FontGlyphInfo* previous = nullptr;
    for (const uint32_t* code = codes; *code != 0; ++code)
    {
        const FontGlyphInfo* glyph = FindGlyph(*code);
        if (glyph == nullptr)
        {
            previous = nullptr;
            continue;
        }
        a += KerningAmount(glyph, previous) * s;
        const float d = glyph->shift * s;
        uint32_t colours[kCorners];
        FontGradient_Colours(gradient, a, d, colours);
        DrawGlyphPart(*this, *glyph, colours, x + a + glyph->offset - kBorder, penY - kBorder, m_xScale, m_yScale, 0.0f,
                      alpha);
        a += d;
        previous = glyph;
    }
}

// As DrawColour, but at the given scales and angle: distance is accumulated along the unrotated
// baseline, so the gradient does not depend on the angle, and is rotated only to place each part.
void CFontVL::DrawTransformedColour(const uint32_t* codes, uint32_t c1, uint32_t c2, float x, float y, float xScale,
                                    float yScale, float angle, float alpha, uint32_t c3, uint32_t c4)
{
    const FontGradient gradient = {c1, c2, c3, c4, static_cast<float>(MeasureWidth(codes, 0.0f))};
    if (m_spriteIndex != kFontNoSprite)
    {
        FontSprite_DrawLine(*this, codes,
                            {x, y, m_ascenderOffset * yScale, xScale, yScale, angle, alpha, 0.0f, 0, &gradient});
        return;
    }
    if (codes == nullptr || (m_pAtlasEntry == nullptr && m_ownTexture == kFontNoTexture))
        return;
    const float s = xScale;
    const Rotation rotation = MakeRotation(angle);
    const Rotation turn = {rotation.on ? rotation.c : 1.0f, rotation.on ? rotation.n : 0.0f, true};
    float dx = 0.0f;
    float dy = 0.0f;
    // Turns the ascender offset about (x, y), as DrawTransformed does.
    Rotate(turn, 0.0f, -static_cast<float>(m_ascenderOffset) * yScale, &dx, &dy);
    const float startX = x + dx;
    const float startY = y + dy;
    float a = 0.0f;
    const FontGlyphInfo* previous = nullptr;
    for (const uint32_t* code = codes; *code != 0; ++code)
    {
        const FontGlyphInfo* glyph = FindGlyph(*code);
        if (glyph == nullptr)
        {
            previous = nullptr;
            continue;
        }
        a += KerningAmount(glyph, previous) * s;
        const float d = glyph->shift * s;
        uint32_t colours[kCorners];
        FontGradient_Colours(gradient, a, d, colours);
        float ox = 0.0f;
        float oy = 0.0f;
        Rotate(turn, a + (glyph->offset - kBorder) * s, -s, &ox, &oy);
        // Below the threshold the part gets angle 0, in agreement with the unrotated pen.
        DrawGlyphPart(*this, *glyph, colours, startX + ox, startY + oy, xScale, yScale, rotation.on ? angle : 0.0f,
                      alpha);
        a += d;
        previous = glyph;
    }
}
