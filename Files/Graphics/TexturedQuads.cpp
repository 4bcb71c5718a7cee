// Textured quads: geometry, texture coordinates and colours of every quad
// draw, written straight into the shared vertex batch.
#include "Files/Graphics/TexturedQuads.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

namespace
{

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRgbMask = 0xFFFFFF;
constexpr int kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;
constexpr uint32_t kAlphaMax = 255;
// Corner-id bits: bit 0 of red and of blue in a vertex colour 0xAABBGGRR.
constexpr uint32_t kCornerRedBit = 0x000001;
constexpr uint32_t kCornerBlueBit = 0x010000;
constexpr uint32_t kCornerBits[4] = {0, kCornerRedBit, kCornerBlueBit, kCornerRedBit | kCornerBlueBit};
constexpr float kEmptyImageTexel = 1.0f / kQuadEmptyImageSize;
// Most columns (or rows) one entry tiling walks.
constexpr int64_t kMaxTileSpan = int64_t(1) << 24;

TexturedQuadServices s_Services = {};

enum Corner
{
    kTopLeft,
    kTopRight,
    kBottomRight,
    kBottomLeft,
    kCorners
};

// A quad ready to be written: corner positions and colours in corner order,
// and the texture rectangle.
struct Quad
{
    float x[kCorners];
    float y[kCorners];
    uint32_t colour[kCorners];
    float u0, v0, u1, v1;
};

struct UVRect
{
    float u0, v0, u1, v1;
};

// The four corners as vertices at depth z, in corner order.
void CornerVertices(const Quad& quad, float z, TexturedVertex (&out)[kCorners])
{
    out[kTopLeft] = {quad.u0, quad.v0, quad.colour[kTopLeft], quad.x[kTopLeft], quad.y[kTopLeft], z};
    out[kTopRight] = {quad.u1, quad.v0, quad.colour[kTopRight], quad.x[kTopRight], quad.y[kTopRight], z};
    out[kBottomRight] = {quad.u1, quad.v1, quad.colour[kBottomRight], quad.x[kBottomRight], quad.y[kBottomRight], z};
    out[kBottomLeft] = {quad.u0, quad.v1, quad.colour[kBottomLeft], quad.x[kBottomLeft], quad.y[kBottomLeft], z};
}

// The six vertices of a quad: top-left, top-right, bottom-right,
// bottom-right, bottom-left, top-left.
void WriteQuad(TexturedVertex* out, const Quad& quad, float z)
{
    TexturedVertex corners[kCorners];
    CornerVertices(quad, z, corners);
    out[0] = corners[kTopLeft];
    out[1] = corners[kTopRight];
    out[2] = corners[kBottomRight];
    out[3] = corners[kBottomRight];
    out[4] = corners[kBottomLeft];
    out[5] = corners[kTopLeft];
}

// The corners mapped in the plane; depth, colours and texture coordinates
// stay.
Quad Mapped(const Quad& quad, const QuadTransform& t)
{
    Quad out = quad;
    for (int i = 0; i < kCorners; ++i)
    {
        out.x[i] = quad.x[i] * t.xx + quad.y[i] * t.yx + t.tx;
        out.y[i] = quad.x[i] * t.xy + quad.y[i] * t.yy + t.ty;
    }
    return out;
}

// Writes the quad unless it is clipped away; false only when the batch had
// no room.
bool EmitQuad(GPUTexture* texture, const Quad& quad)
{
    const float z = Gfx_GetDepth();
    if (VertexBatch_QuadIsClippedAway(quad.x, quad.y, z))
        return true;
    auto* out = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, texture, kVertexStrideTextured, kQuadVertices));
    if (out == nullptr)
        return false;
    WriteQuad(out, quad, z);
    return true;
}

void SetUV(Quad* quad, const UVRect& uv)
{
    quad->u0 = uv.u0;
    quad->v0 = uv.v0;
    quad->u1 = uv.u1;
    quad->v1 = uv.v1;
}

// The box (left, top)-(right, bottom) around the anchor (x, y), rotated by
// `angle` radians when |angle| reaches the threshold, else only moved.
void PlaceBox(Quad* quad, float x, float y, float left, float top, float right, float bottom, float angle,
              float threshold)
{
    const float px[kCorners] = {left, right, right, left};
    const float py[kCorners] = {top, top, bottom, bottom};
    if (std::fabs(angle) < threshold)
    {
        for (int i = 0; i < kCorners; ++i)
        {
            quad->x[i] = x + px[i];
            quad->y[i] = y + py[i];
        }
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int i = 0; i < kCorners; ++i)
    {
        quad->x[i] = x + px[i] * c + py[i] * s;
        quad->y[i] = y - px[i] * s + py[i] * c;
    }
}

void PlacePoints(Quad* quad, const float (&x)[kCorners], const float (&y)[kCorners])
{
    for (int i = 0; i < kCorners; ++i)
    {
        quad->x[i] = x[i];
        quad->y[i] = y[i];
    }
}

uint32_t WithAlpha(uint32_t colour, float alpha)
{
    return (colour & kRgbMask) | Quad_AlphaByte(alpha) << kAlphaShift;
}

void FlatColours(Quad* quad, uint32_t colour, float alpha)
{
    const uint32_t word = WithAlpha(colour, alpha);
    for (uint32_t& corner : quad->colour)
        corner = word;
}

void CornerSet(Quad* quad, uint32_t colour, float alpha)
{
    if (s_Services.quadColours != nullptr)
    {
        s_Services.quadColours(colour, alpha, quad->colour);
        return;
    }
    FlatColours(quad, colour, alpha);
}

float DrawAlpha()
{
    return s_Services.drawAlpha != nullptr ? s_Services.drawAlpha() : 1.0f;
}

bool CornerIdsEnabled()
{
    return s_Services.cornerIdsEnabled != nullptr && s_Services.cornerIdsEnabled();
}

// colour1..4 on the corners, each with the alpha byte; with corner ids on,
// each corner also carries its index in the low bits of red and blue.
void GeneralColours(Quad* quad, const uint32_t (&colours)[kCorners], float alpha, bool cornerIds)
{
    for (int i = 0; i < kCorners; ++i)
    {
        uint32_t word = WithAlpha(colours[i], alpha);
        if (cornerIds)
            word = (word & ~(kCornerRedBit | kCornerBlueBit)) | kCornerBits[i];
        quad->colour[i] = word;
    }
}

// ---- Textures and entries ------------------------------------------------------------

UVRect WholeTextureUV(const TextureSlot& slot)
{
    return {0.0f, 0.0f, slot.width * slot.texelWidth, slot.height * slot.texelHeight};
}

// The page slot of an entry, or null when the entry or its page is not valid.
TextureSlot* PageSlot(const TexturePageEntry* entry)
{
    return entry == nullptr ? nullptr : Texture_GetSlot(entry->texturePage);
}

UVRect EntryUV(const TexturePageEntry& entry, const TextureSlot& slot)
{
    return {entry.x * slot.texelWidth, entry.y * slot.texelHeight, (entry.x + entry.width) * slot.texelWidth,
            (entry.y + entry.height) * slot.texelHeight};
}

// A drawn size of 0 draws as 1, and the entry keeps the 1.
void RepairDrawnSize(TexturePageEntry* entry)
{
    if (entry->drawnWidth == 0)
        entry->drawnWidth = 1;
    if (entry->drawnHeight == 0)
        entry->drawnHeight = 1;
}

// A part of the stored region, in frame pixels, after clipping: its place
// inside the region, its size and the moved draw position.
struct ClippedPart
{
    float left;
    float top;
    float width;
    float height;
    float x;
    float y;
};

// Steps 1 to 3 of a part draw. `general` takes the sizes as min(drawn size,
// size) and keeps sizes of 0 or less; otherwise a size that clips to 0 or
// less answers false.
bool ClipPart(const TexturePageEntry& entry, float left, float top, float width, float height, float x, float y,
              float xScale, float yScale, float angle, bool general, ClippedPart* out)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    if (left < entry.xOffset)
    {
        const float cut = entry.xOffset - left;
        left = 0.0f;
        width -= cut;
        x += cut * xScale * c;
        y -= cut * yScale * s;
    }
    else
    {
        left -= entry.xOffset;
    }
    if (general)
        width = std::min(static_cast<float>(entry.drawnWidth), width);
    else if (left + width > entry.drawnWidth)
        width = entry.drawnWidth - left;
    if (!general && width <= 0.0f)
        return false;

    if (top < entry.yOffset)
    {
        const float cut = entry.yOffset - top;
        top = 0.0f;
        height -= cut;
        x += cut * xScale * s;
        y += cut * yScale * c;
    }
    else
    {
        top -= entry.yOffset;
    }
    if (general)
        height = std::min(static_cast<float>(entry.drawnHeight), height);
    else if (top + height > entry.drawnHeight)
        height = entry.drawnHeight - top;
    if (!general && height <= 0.0f)
        return false;
    *out = {left, top, width, height, x, y};
    return true;
}

// Nearest integer of a tile position, kept inside the range of int32 so that
// stepping by a tile cannot overflow.
int64_t NearestTile(float value)
{
    if (std::isnan(value))
        return 0;
    const double limit = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(std::clamp(std::nearbyint(static_cast<double>(value)), -limit, limit));
}

// The first tile start at or after `start` - size, stepping from `position`:
// the loop "while position + size < start: position += size" in one step.
int64_t AdvanceTo(int64_t position, int64_t size, float start)
{
    const double behind = static_cast<double>(start) - static_cast<double>(position + size);
    if (behind <= 0.0)
        return position;
    return position + static_cast<int64_t>(std::ceil(behind / static_cast<double>(size))) * size;
}

// The first tile start of one direction of Texture_DrawTiled: the position
// itself when not tiling; else the position wrapped to at most 0 and moved
// up to the last start whose tile still ends before the view starts.
int64_t FirstTileStart(int64_t position, int64_t size, float viewStart, bool tiling)
{
    if (!tiling)
        return position;
    position %= size;
    if (position >= 1)
        position -= size;
    return AdvanceTo(position, size, viewStart);
}

// One tile as a fan of top-left, top-right, bottom-right, bottom-left,
// unless it is clipped away.
void EmitTileFan(GPUTexture* texture, const Quad& quad)
{
    const float z = Gfx_GetDepth();
    if (VertexBatch_QuadIsClippedAway(quad.x, quad.y, z))
        return;
    auto* out = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleFan, texture, kVertexStrideTextured, kQuadTileFanVertices));
    if (out == nullptr)
        return;
    TexturedVertex corners[kCorners];
    CornerVertices(quad, z, corners);
    for (int i = 0; i < kQuadTileFanVertices; ++i)
        out[i] = corners[i];
}

// Columns or rows of TPE_DrawTiled over [start, end): the first position
// and the count.
void TileSpan(float position, float step, float start, float end, bool tiling, float* first, int64_t* count)
{
    if (!tiling)
    {
        *first = position;
        *count = 1;
        return;
    }
    *first = std::fmod(position - start, step) + start - step;
    const double span = (static_cast<double>(end) - start + step - 1.0) / step + 2.0;
    // NaN (bounds of no end) tiles nothing; the cap keeps columns x rows x 6
    // inside 64 bits.
    *count = span > 0.0 ? static_cast<int64_t>(std::min(span, static_cast<double>(kMaxTileSpan))) : 0;
}

// Texture_DrawExt, its corners mapped when `transform` is given.
bool DrawTextureExt(int32_t id, uint32_t colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                    float yScale, float angle, float alpha, const QuadTransform* transform)
{
    TextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr)
        return false;
    if (slot->width == 0 || slot->height == 0)
    {
        slot->width = kQuadEmptyImageSize;
        slot->height = kQuadEmptyImageSize;
        slot->texelWidth = kEmptyImageTexel;
        slot->texelHeight = kEmptyImageTexel;
    }
    const float left = -xScale * xOrigin;
    const float top = -yScale * yOrigin;
    Quad quad;
    PlaceBox(&quad, x, y, left, top, left + xScale * slot->width, top + yScale * slot->height, angle,
             kQuadRotateThreshold);
    SetUV(&quad, WholeTextureUV(*slot));
    FlatColours(&quad, colour, alpha);
    return EmitQuad(slot->texture, transform != nullptr ? Mapped(quad, *transform) : quad);
}

// TPE_DrawExt, its corners mapped when `transform` is given.
bool DrawEntryExt(TexturePageEntry* entry, uint32_t colour, float xOrigin, float yOrigin, float x, float y,
                  float xScale, float yScale, float angle, float alpha, const QuadTransform* transform)
{
    const TextureSlot* slot = PageSlot(entry);
    if (slot == nullptr)
        return false;
    RepairDrawnSize(entry);
    const float left = -xScale * (xOrigin - entry->xOffset);
    const float top = -yScale * (yOrigin - entry->yOffset);
    Quad quad;
    PlaceBox(&quad, x, y, left, top, left + xScale * entry->drawnWidth, top + yScale * entry->drawnHeight, angle,
             kQuadRotateThreshold);
    SetUV(&quad, EntryUV(*entry, *slot));
    CornerSet(&quad, colour, alpha);
    return EmitQuad(slot->texture, transform != nullptr ? Mapped(quad, *transform) : quad);
}

} // namespace

// ---- Services ------------------------------------------------------------------------

const TexturedQuadServices& TexturedQuads_Services()
{
    return s_Services;
}

void TexturedQuads_SetServices(const TexturedQuadServices* services)
{
    s_Services = services != nullptr ? *services : TexturedQuadServices{};
}

uint32_t Quad_AlphaByte(float alpha)
{
    const float scaled = alpha * kAlphaScale;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= static_cast<float>(kAlphaMax))
        return kAlphaMax;
    return static_cast<uint32_t>(scaled);
}

// ---- Whole textures ------------------------------------------------------------------

bool Texture_Draw(int32_t id, float x, float y)
{
    const TextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr)
        return false;
    Quad quad;
    PlaceBox(&quad, x, y, 0.0f, 0.0f, slot->width, slot->height, 0.0f, kQuadRotateThreshold);
    SetUV(&quad, WholeTextureUV(*slot));
    CornerSet(&quad, kWhite, DrawAlpha());
    return EmitQuad(slot->texture, quad);
}

bool Texture_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha)
{
    const TextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr)
        return false;
    Quad quad;
    PlaceBox(&quad, x, y, 0.0f, 0.0f, width, height, 0.0f, kQuadRotateThreshold);
    SetUV(&quad, WholeTextureUV(*slot));
    FlatColours(&quad, colour, alpha);
    return EmitQuad(slot->texture, quad);
}

bool Texture_DrawCornersUV(GPUTexture* texture, uint32_t colour1, uint32_t colour2, uint32_t colour3, float x1,
                           float y1, float x2, float y2, float x3, float y3, float x4, float y4, float u0, float v0,
                           float u1, float v1, uint32_t colour4)
{
    Quad quad;
    PlacePoints(&quad, {x1, x2, x3, x4}, {y1, y2, y3, y4});
    SetUV(&quad, {u0, v0, u1, v1});
    quad.colour[kTopLeft] = colour1;
    quad.colour[kTopRight] = colour2;
    quad.colour[kBottomRight] = colour3;
    quad.colour[kBottomLeft] = colour4;
    return EmitQuad(texture, quad);
}

bool Texture_DrawExt(int32_t id, uint32_t colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                     float yScale, float angle, float alpha)
{
    return DrawTextureExt(id, colour, xOrigin, yOrigin, x, y, xScale, yScale, angle, alpha, nullptr);
}

bool Texture_DrawExtMapped(int32_t id, uint32_t colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                           float yScale, float angle, float alpha, const QuadTransform& transform)
{
    return DrawTextureExt(id, colour, xOrigin, yOrigin, x, y, xScale, yScale, angle, alpha, &transform);
}

bool Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, float angle, float alpha)
{
    const TextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr)
        return false;
    Quad quad;
    PlaceBox(&quad, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kQuadRotateThreshold);
    SetUV(&quad, {left * slot->texelWidth, top * slot->texelHeight, (left + width) * slot->texelWidth,
                  (top + height) * slot->texelHeight});
    FlatColours(&quad, colour, alpha);
    return EmitQuad(slot->texture, quad);
}

bool Texture_DrawGeneral(int32_t id, uint32_t colour1, uint32_t colour2, uint32_t colour3, float left, float top,
                         float width, float height, float x, float y, float xScale, float yScale, float angle,
                         float alpha, uint32_t colour4)
{
    const TextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr)
        return false;
    Quad quad;
    PlaceBox(&quad, x, y, 0.0f, 0.0f, width * xScale, height * yScale, angle, kQuadRotateThresholdGeneral);
    SetUV(&quad, {left * slot->texelWidth, top * slot->texelHeight, (left + width) * slot->texelWidth,
                  (top + height) * slot->texelHeight});
    GeneralColours(&quad, {colour1, colour2, colour3, colour4}, alpha, false);
    return EmitQuad(slot->texture, quad);
}

bool Texture_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float xOrigin, float yOrigin,
                       float x, float y, float xScale, float yScale, float viewX, float viewY, float viewWidth,
                       float viewHeight, float alpha)
{
    const TextureSlot* slot = Texture_GetSlot(id);
    if (slot == nullptr)
        return false;
    const float tileWidthF = slot->width * xScale;
    const float tileHeightF = slot->height * yScale;
    if (!(tileWidthF >= 1.0f) || !(tileHeightF >= 1.0f))
        return true; // a tile of no whole pixel: nothing to tile
    const int64_t tileWidth = NearestTile(std::trunc(tileWidthF));
    const int64_t tileHeight = NearestTile(std::trunc(tileHeightF));
    const float viewRight = viewX + viewWidth;
    const float viewBottom = viewY + viewHeight;
    if (!std::isfinite(viewX) || !std::isfinite(viewY) || !std::isfinite(viewRight) || !std::isfinite(viewBottom))
        return true; // no end to tile up to

    Quad quad;
    SetUV(&quad, WholeTextureUV(*slot));
    FlatColours(&quad, colour, alpha);
    const float width = slot->width * xScale;
    const float height = slot->height * yScale;
    for (int64_t column = FirstTileStart(NearestTile(x), tileWidth, viewX, horizontal); column < viewRight;
         column += tileWidth)
    {
        for (int64_t row = FirstTileStart(NearestTile(y), tileHeight, viewY, vertical); row < viewBottom;
             row += tileHeight)
        {
            const float left = static_cast<float>(column) - xScale * xOrigin;
            const float top = static_cast<float>(row) - yScale * yOrigin;
            PlaceBox(&quad, left, top, 0.0f, 0.0f, width, height, 0.0f, kQuadRotateThreshold);
            EmitTileFan(slot->texture, quad);
            if (!vertical)
                break;
        }
        if (!horizontal)
            break;
    }
    return true;
}

// ---- Texture-page entries -------------------------------------------------------------

bool TPE_Draw(TexturePageEntry* entry, float x, float y)
{
    const TextureSlot* slot = PageSlot(entry);
    if (slot == nullptr)
        return false;
    RepairDrawnSize(entry);
    Quad quad;
    PlaceBox(&quad, x, y, entry->xOffset, entry->yOffset, entry->xOffset + entry->drawnWidth,
             entry->yOffset + entry->drawnHeight, 0.0f, kQuadRotateThreshold);
    SetUV(&quad, EntryUV(*entry, *slot));
    CornerSet(&quad, kWhite, DrawAlpha());
    return EmitQuad(slot->texture, quad);
}

bool TPE_DrawCorners(TexturePageEntry* entry, uint32_t colour, float x1, float y1, float x2, float y2, float x3,
                     float y3, float x4, float y4, float alpha)
{
    const TextureSlot* slot = PageSlot(entry);
    if (slot == nullptr)
        return false;
    Quad quad;
    PlacePoints(&quad, {x1, x2, x3, x4}, {y1, y2, y3, y4});
    SetUV(&quad, EntryUV(*entry, *slot));
    CornerSet(&quad, colour, alpha);
    return EmitQuad(slot->texture, quad);
}

bool TPE_DrawExt(TexturePageEntry* entry, uint32_t colour, float xOrigin, float yOrigin, float x, float y, float xScale,
                 float yScale, float angle, float alpha)
{
    return DrawEntryExt(entry, colour, xOrigin, yOrigin, x, y, xScale, yScale, angle, alpha, nullptr);
}

bool TPE_DrawExtMapped(TexturePageEntry* entry, uint32_t colour, float xOrigin, float yOrigin, float x, float y,
                       float xScale, float yScale, float angle, float alpha, const QuadTransform& transform)
{
    return DrawEntryExt(entry, colour, xOrigin, yOrigin, x, y, xScale, yScale, angle, alpha, &transform);
}

bool TPE_DrawPart(TexturePageEntry* entry, uint32_t colour, float left, float top, float width, float height, float x,
                  float y, float xScale, float yScale, float angle, float alpha)
{
    const TextureSlot* slot = PageSlot(entry);
    if (slot == nullptr)
        return false;
    ClippedPart part;
    if (!ClipPart(*entry, left, top, width, height, x, y, xScale, yScale, angle, false, &part))
        return false;
    // Drawn pixels map to page pixels by the region's size over its drawn size.
    const float xRatio = static_cast<float>(entry->width) / entry->drawnWidth;
    const float yRatio = static_cast<float>(entry->height) / entry->drawnHeight;
    Quad quad;
    PlaceBox(&quad, part.x, part.y, 0.0f, 0.0f, part.width * xScale, part.height * yScale, angle, kQuadRotateThreshold);
    SetUV(&quad,
          {(entry->x + part.left * xRatio) * slot->texelWidth, (entry->y + part.top * yRatio) * slot->texelHeight,
           (entry->x + (part.left + part.width) * xRatio) * slot->texelWidth,
           (entry->y + (part.top + part.height) * yRatio) * slot->texelHeight});
    CornerSet(&quad, colour, alpha);
    return EmitQuad(slot->texture, quad);
}

bool TPE_DrawGeneral(TexturePageEntry* entry, uint32_t colour1, uint32_t colour2, uint32_t colour3, float left,
                     float top, float width, float height, float x, float y, float xScale, float yScale, float angle,
                     float alpha, uint32_t colour4)
{
    const TextureSlot* slot = PageSlot(entry);
    if (slot == nullptr)
        return false;
    ClippedPart part;
    ClipPart(*entry, left, top, width, height, x, y, xScale, yScale, angle, true, &part);
    Quad quad;
    PlaceBox(&quad, part.x, part.y, 0.0f, 0.0f, part.width * xScale, part.height * yScale, angle,
             kQuadRotateThresholdGeneral);
    SetUV(&quad, {(entry->x + part.left) * slot->texelWidth, (entry->y + part.top) * slot->texelHeight,
                  (entry->x + part.left + part.width) * slot->texelWidth,
                  (entry->y + part.top + part.height) * slot->texelHeight});
    GeneralColours(&quad, {colour1, colour2, colour3, colour4}, alpha, CornerIdsEnabled());
    return EmitQuad(slot->texture, quad);
}

bool TPE_DrawTiled(TexturePageEntry* entry, bool horizontal, bool vertical, uint32_t colour, float xOrigin,
                   float yOrigin, float x, float y, float xScale, float yScale, float alpha)
{
    const TextureSlot* slot = PageSlot(entry);
    if (slot == nullptr || xScale < kQuadTiledMinScale || yScale < kQuadTiledMinScale)
        return false;
    if (Camera_ActiveIsNot2D() || (!horizontal && !vertical))
        return TPE_DrawExt(entry, colour, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, alpha);

    const float stepX = entry->frameWidth * xScale;
    const float stepY = entry->frameHeight * yScale;
    // A frame of no size cannot be stepped along.
    if ((horizontal && !(stepX > 0.0f)) || (vertical && !(stepY > 0.0f)))
        return false;
    const GfxRect& bounds = Gfx_GetViewBounds();
    if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !std::isfinite(bounds.right) ||
        !std::isfinite(bounds.bottom))
        return true; // a view of no end: nothing to tile up to
    float firstColumn, firstRow;
    int64_t columns, rows;
    TileSpan(x, stepX, bounds.left, bounds.right, horizontal, &firstColumn, &columns);
    TileSpan(y, stepY, bounds.top, bounds.bottom, vertical, &firstRow, &rows);

    Quad quad;
    SetUV(&quad, EntryUV(*entry, *slot));
    CornerSet(&quad, colour, alpha);
    const float tileWidth = entry->drawnWidth * xScale;
    const float tileHeight = entry->drawnHeight * yScale;
    const float insetX = entry->xOffset * xScale;
    const float insetY = entry->yOffset * yScale;

    // Whole tiles per reservation, so that no tile is split between two.
    const int64_t total = columns * rows * kQuadVertices;
    int64_t emitted = 0;
    int64_t tile = 0;
    while (emitted < total)
    {
        int64_t chunk = std::min<int64_t>(VertexBatch_GetMaxVertices(), total - emitted);
        if (chunk > kQuadVertices)
            chunk -= chunk % kQuadVertices;
        auto* out = static_cast<TexturedVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleList, slot->texture, kVertexStrideTextured, static_cast<int>(chunk)));
        if (out == nullptr)
            return false;
        const float z = Gfx_GetDepth();
        int64_t written = 0;
        for (int64_t v = 0; v < chunk; v += kQuadVertices, ++tile)
        {
            const float column = firstColumn + static_cast<float>(tile % columns) * stepX;
            const float row = firstRow + static_cast<float>(tile / columns) * stepY;
            PlaceBox(&quad, column + insetX, row + insetY, 0.0f, 0.0f, tileWidth, tileHeight, 0.0f,
                     kQuadRotateThreshold);
            if (VertexBatch_QuadIsClippedAway(quad.x, quad.y, z))
                continue;
            WriteQuad(out + written, quad, z);
            written += kQuadVertices;
        }
        // Tiles clipped away give their room back.
        VertexBatch_Unreserve(static_cast<int>(chunk - written));
        emitted += chunk;
    }
    return true;
}
