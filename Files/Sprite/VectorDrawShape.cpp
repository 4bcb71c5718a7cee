// Drawing one display entry of a vector sprite: each subshape's fill and
// lines go through the shared vertex batch as triangle lists, in chunks the
// batch takes; with fringes, a quad of fading colour along every fringe
// edge keeps edges about one pixel soft whatever the zoom.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "Files/Base/Console.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/VectorDrawInternal.h"

namespace
{

// VectorDraw_Entry joins the entry's matrix to the placing matrix in an EntryDraw, then walks the
// item's style groups and sends each subshape's fill before its lines. DrawFill and DrawLines
// describe their arrays as a Part and pick the colours and, where needed, a TexMap. EmitPart has
// Prepare transform the vertices into file-wide arrays, which EmitFringes and EmitTriangles read
// back by index while filling the batch. The next part of the same sort overwrites those arrays,
// so a part must be fully written to the batch before another is prepared.
constexpr float kGradientSpan = 32768.0f; // -16384 .. 16384 onto 0 .. 1
constexpr float kGradientCentre = 0.5f;
constexpr int32_t kTriangleVertices = 3;
constexpr int32_t kQuadVertices = 6;

struct Point
{
    float x;
    float y;
};

// Transformed positions, shared by every vector draw.
Point s_fill[kVectorMaxDrawVertices];
// Prepare fills an element here only for a vertex that has an offset. The others keep what an
// earlier draw left, so no index at or past the part's offsetCount may be used.
Point s_fillFringe[kVectorMaxDrawVertices];
Point s_line[kVectorMaxDrawVertices];
Point s_lineFringe[kVectorMaxDrawVertices];

// Untransformed vertex -> texture coordinates, and the texture.
struct TexMap
{
    GPUTexture* texture;
    // Two rows of three: m[0..2] give u and m[3..5] give v, the last of each row being the
    // constant term.
    float m[kVectorMatrixFloats];
    uint32_t address;
};

// One part (fill or lines) of a subshape, ready to draw.
struct Part
{
    const float* vertices;
    int32_t vertexCount;
    const uint16_t* triangles;
    int32_t triangleCount;
    // Two vertex indices per edge. Each must be below both vertexCount and offsetCount, because a
    // quad uses the plain and the fringe position of both its ends.
    const uint16_t* fringeEdges;
    int32_t fringeEdgeCount;
    const float* offsets; // one pair per vertex below offsetCount
    int32_t offsetCount;
    // Points at one of the shared arrays, so vertexCount must not pass kVectorMaxDrawVertices; the
    // callers see to that before building the part.
    Point* positions;
    Point* fringePositions;
};

// What stays the same for all parts of one entry. It only points at the context and the entry, so
// both must outlive it.
struct EntryDraw
{
    const VectorDrawContext* context;
    const VectorDisplayEntry* entry;
    Matrix shape;
    // Turns a stored offset into shape units, so that the fringe keeps its width on screen when
    // the shape is zoomed.
    float fringeScale;
    bool fringes;
    float z;
    // Set while a user shader wants a texture on solid fills and lines.
    bool shaderTextured;
    TexMap shaderMap;
};

int32_t Clamp255(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, 255));
}

// clamp(offset + ((multiplier x ((tint x style) >> 8)) >> 8)); without a
// style colour the tint stands alone.
uint32_t Transform(const VectorDisplayEntry& entry, const VectorTint& tint, const int32_t* offsets,
                   const uint32_t* style)
{
    uint32_t out = 0;
    for (int32_t c = 0; c < 4; c++)
    {
        // With tint 255, style channel 128, multiplier 256 and offset 10: (255 x 128) >> 8 is 127,
        // (256 x 127) >> 8 is 127 again, and the offset makes it 137. A multiplier of 256 thus
        // changes nothing. Working in 64 bits keeps the products from overflowing.
        int64_t value = tint.channel[c];
        if (style != nullptr)
            value = (value * ((*style >> (8 * c)) & 0xFF)) >> 8;
        out |= uint32_t(Clamp255(offsets[c] + ((int64_t(entry.multiply[c]) * value) >> 8))) << (8 * c);
    }
    return out;
}

// Row vector times matrix with z taken as 0; m[12] and m[13] are the translation. Depth is not
// taken from the matrix: WriteCorner puts d.z in every vertex.
void Apply(const Matrix& m, float x, float y, Point* out)
{
    out->x = x * m.m[0] + y * m.m[4] + m.m[12];
    out->y = x * m.m[1] + y * m.m[5] + m.m[13];
}

void Map(const TexMap& map, float x, float y, float* u, float* v)
{
    *u = map.m[0] * x + map.m[1] * y + map.m[2];
    *v = map.m[3] * x + map.m[4] * y + map.m[5];
}

void Prepare(const EntryDraw& d, const Part& part)
{
    for (int32_t i = 0; i < part.vertexCount; i++)
    {
        const float x = part.vertices[i * 2];
        const float y = part.vertices[i * 2 + 1];
        Apply(d.shape, x, y, &part.positions[i]);
        // The plain position is already stored at this point; only the fringe position is left
        // out.
        if (!d.fringes || part.offsets == nullptr || i >= part.offsetCount)
            continue;
        const float dx = part.offsets[i * 2] * d.fringeScale;
        const float dy = part.offsets[i * 2 + 1] * d.fringeScale;
        // An offset is a direction, so it goes through the linear part of the matrix only. The
        // translation is already in the plain position and would otherwise count twice.
        part.fringePositions[i] = {part.positions[i].x + dx * d.shape.m[0] + dy * d.shape.m[4],
                                   part.positions[i].y + dx * d.shape.m[1] + dy * d.shape.m[5]};
    }
}

// Vertex `i` of the part, at its fringe position when `outer`.
struct Corner
{
    int32_t index;
    bool outer;
};

// Writes one vertex and moves the cursor on by the size of the vertex type used. `map` must be the
// one given to Reserve for this cursor, since it decides the vertex layout in both places.
void WriteCorner(const EntryDraw& d, const Part& part, const Corner& c, uint32_t colour, const TexMap* map,
                 void** cursor)
{
    const Point& p = c.outer ? part.fringePositions[c.index] : part.positions[c.index];
    if (map == nullptr)
    {
        auto* v = static_cast<ColouredVertex*>(*cursor);
        *v = ColouredVertex{p.x, p.y, d.z, colour};
        *cursor = v + 1;
        return;
    }
    // Texture coordinates come from the untransformed position. For an outer corner the scaled
    // offset is added first, so the texture runs on into the fringe instead of repeating the
    // edge's coordinates.
    float x = part.vertices[c.index * 2];
    float y = part.vertices[c.index * 2 + 1];
    if (c.outer)
    {
        x += part.offsets[c.index * 2] * d.fringeScale;
        y += part.offsets[c.index * 2 + 1] * d.fringeScale;
    }
    auto* v = static_cast<TexturedVertex*>(*cursor);
    float u = 0.0f;
    float w = 0.0f;
    Map(*map, x, y, &u, &w);
    *v = TexturedVertex{u, w, colour, p.x, p.y, d.z};
    *cursor = v + 1;
}

// Without a map the batch gets no texture and the coloured stride, matching the ColouredVertex
// that WriteCorner then writes.
void* Reserve(const TexMap* map, int32_t vertices)
{
    if (map == nullptr)
        return VertexBatch_Reserve(kPrimitiveTriangleList, nullptr, kVertexStrideColoured, vertices);
    return VertexBatch_Reserve(kPrimitiveTriangleList, map->texture, kVertexStrideTextured, vertices);
}

void EmitFringes(const EntryDraw& d, const Part& part, uint32_t inner, uint32_t outer, const TexMap* map)
{
    // Whole quads only, so no quad is split between two reservations. With room for 100 vertices a
    // chunk is 16 quads, and 40 edges go out as 16, 16 and 8.
    const int32_t perChunk = std::max(1, VertexBatch_GetMaxVertices() / kQuadVertices);
    for (int32_t start = 0; start < part.fringeEdgeCount; start += perChunk)
    {
        const int32_t count = std::min(perChunk, part.fringeEdgeCount - start);
        void* cursor = Reserve(map, count * kQuadVertices);
        for (int32_t e = start; e < start + count; e++)
        {
            const int32_t a = part.fringeEdges[e * 2];
            const int32_t b = part.fringeEdges[e * 2 + 1];
            // The quad between the edge a-b and its moved copy: one triangle from a, b and outer
            // a, the other from outer a, b and outer b. The colour fades from inner to outer
            // across it.
            const Corner corners[kQuadVertices] = {{a, false}, {b, false}, {a, true}, {a, true}, {b, false}, {b, true}};
            for (const Corner& c : corners)
                WriteCorner(d, part, c, c.outer ? outer : inner, map, &cursor);
        }
    }
}

void EmitTriangles(const EntryDraw& d, const Part& part, uint32_t inner, const TexMap* map)
{
    // Room for 100 vertices gives 33 triangles, or 99 vertices, per chunk; the next chunk starts
    // at a fresh triangle.
    const int32_t perChunk = std::max(1, VertexBatch_GetMaxVertices() / kTriangleVertices);
    for (int32_t start = 0; start < part.triangleCount; start += perChunk)
    {
        const int32_t count = std::min(perChunk, part.triangleCount - start);
        void* cursor = Reserve(map, count * kTriangleVertices);
        // `start` and `count` are in triangles while the index array is flat, hence the factor of
        // 3 on both ends.
        for (int32_t i = start * kTriangleVertices; i < (start + count) * kTriangleVertices; i++)
            WriteCorner(d, part, Corner{part.triangles[i], false}, inner, map, &cursor);
    }
}

void EmitPart(const EntryDraw& d, const Part& part, uint32_t inner, uint32_t outer, const TexMap* map)
{
    if (map != nullptr)
    {
        // Changes stage 0 for good as far as this function is concerned; VectorSprite_Draw puts
        // the saved values back after the whole frame.
        RenderState_SetSampler(0, kSSAddressU, map->address);
        RenderState_SetSampler(0, kSSAddressV, map->address);
    }
    // Must come before both emitters, which read only the prepared positions.
    Prepare(d, part);
    if (d.fringes && part.offsets != nullptr)
        EmitFringes(d, part, inner, outer, map);
    EmitTriangles(d, part, inner, map);
}

// ---- Texture maps of fills ---------------------------------------------------------

const TexturePageEntry* EntryOf(const CSprite* sprite, int32_t index)
{
    // Gives null for an index of -1 too, which PageOf then turns into a fill that is not drawn.
    if (index < 0 || index >= sprite->vectorEntryCount || sprite->frames == nullptr)
        return nullptr;
    return sprite->frames[index];
}

// A texture-page entry's page, with its texel size; false when missing.
bool PageOf(const TexturePageEntry* entry, TexMap* map, float* texelWidth, float* texelHeight)
{
    if (entry == nullptr || !Texture_Exists(entry->texturePage))
        return false;
    const TextureSlot* slot = Texture_GetSlot(entry->texturePage);
    map->texture = slot->texture;
    *texelWidth = slot->texelWidth;
    *texelHeight = slot->texelHeight;
    return map->texture != nullptr;
}

// u = (a x + b y + c) * scale + shift, for both rows of the fill matrix.
void SetRows(TexMap* map, const VectorAffine& fill, float scaleU, float shiftU, float scaleV, float shiftV)
{
    for (int32_t k = 0; k < 3; k++)
    {
        map->m[k] = fill.m[k] * scaleU;
        map->m[3 + k] = fill.m[3 + k] * scaleV;
    }
    // The shift is already in texture coordinates, so it is added after the rows are scaled.
    map->m[2] += shiftU;
    map->m[5] += shiftV;
}

bool GradientMap(const CSprite* sprite, const VectorFillStyle& style, TexMap* map)
{
    map->address = kAddressClamp;
    if (style.entryIndex < 0)
    {
        if (!Texture_Exists(style.textureId))
            return false;
        map->texture = Texture_GetObject(style.textureId);
        // The gradient square is spread over 0 .. us and 0 .. vs rather than 0 .. 1, so only that
        // part of the texture is used.
        const float us = Texture_GetUScale(style.textureId);
        const float vs = Texture_GetVScale(style.textureId);
        SetRows(map, style.matrix, us / kGradientSpan, kGradientCentre * us, vs / kGradientSpan, kGradientCentre * vs);
        return map->texture != nullptr;
    }
    const TexturePageEntry* entry = EntryOf(sprite, style.entryIndex);
    float tw = 0.0f;
    float th = 0.0f;
    if (!PageOf(entry, map, &tw, &th))
        return false;
    // One texel less than the width, so both ends stay inside the entry. With x 100, width 256 and
    // texels of 1/1024, the gradient runs from 100/1024 to 355/1024.
    const float spanU = float(entry->width - 1) * tw;
    const float spanV = float(entry->height - 1) * th;
    SetRows(map, style.matrix, spanU / kGradientSpan, float(entry->x) * tw + kGradientCentre * spanU,
            spanV / kGradientSpan, float(entry->y) * th + kGradientCentre * spanV);
    return true;
}

bool BitmapMap(const EntryDraw& d, const VectorFillStyle& style, TexMap* map)
{
    // FindBitmap leaves -1 when the id was not found; such a fill is skipped.
    if (style.bitmapItem < 0 || style.bitmapItem >= d.context->sprite->vectorItemCount)
        return false;
    const VectorItem& item = d.context->items[style.bitmapItem];
    map->address = (style.bitmapType == 0 || style.bitmapType == 2) ? kAddressRepeat : kAddressClamp;
    if (item.entryIndex < 0)
    {
        if (!Texture_Exists(item.textureId) || item.width <= 0 || item.height <= 0)
            return false;
        map->texture = Texture_GetObject(item.textureId);
        // The fill matrix gives bitmap pixels here: for a width of 64 and a U scale of 1, x = 64
        // lands on u = 1.
        SetRows(map, style.matrix, Texture_GetUScale(item.textureId) / float(item.width), 0.0f,
                Texture_GetVScale(item.textureId) / float(item.height), 0.0f);
        return map->texture != nullptr;
    }
    const TexturePageEntry* entry = EntryOf(d.context->sprite, item.entryIndex);
    float tw = 0.0f;
    float th = 0.0f;
    if (!PageOf(entry, map, &tw, &th))
        return false;
    // The entry may hold the bitmap at another size than its frame. With width 32 and frameWidth
    // 64, sx is 0.5 and pixel 64 falls 32 texels from the entry's left side.
    const float sx = entry->frameWidth > 0 ? float(entry->width) / float(entry->frameWidth) : 1.0f;
    const float sy = entry->frameHeight > 0 ? float(entry->height) / float(entry->frameHeight) : 1.0f;
    SetRows(map, style.matrix, sx * tw, float(entry->x) * tw, sy * th, float(entry->y) * th);
    return true;
}

// ---- Subshapes -------------------------------------------------------------------------

void DrawFill(const EntryDraw& d, const VectorStyleGroup& group, const VectorSubshape& s)
{
    // Null for a fill whose kind the loader did not know. The index itself is in range:
    // VectorDraw_Entry filters out -1 and ReadSubshape refuses anything from fillCount up.
    const VectorFillStyle* style = group.fills[s.fillStyle];
    if (style == nullptr || s.triangleCount <= 0)
        return;
    // Too large a fill is dropped whole with a message, unlike lines, whose counts are cut.
    // Prepare would otherwise write past the end of s_fill.
    if (s.vertexCount > kVectorMaxDrawVertices)
    {
        g_pConsole->Output("%s", kVectorTooManyVerts);
        return;
    }
    if (d.fringes && s.fillFringeOffsetCount > kVectorMaxDrawVertices)
    {
        g_pConsole->Output("%s", kVectorTooManyAAVerts);
        return;
    }
    const VectorDisplayEntry& e = *d.entry;
    const VectorDrawContext& c = *d.context;
    const Part part{.vertices = s.vertices,
                    .vertexCount = s.vertexCount,
                    .triangles = s.triangles,
                    .triangleCount = s.triangleCount,
                    .fringeEdges = s.fillFringeEdges,
                    .fringeEdgeCount = d.fringes ? s.fillFringeEdgeCount : 0,
                    .offsets = s.fillFringeOffsets,
                    .offsetCount = s.fillFringeOffsetCount,
                    .positions = s_fill,
                    .fringePositions = s_fillFringe};
    if (style->kind == kVectorFillSolid)
    {
        // The outer colour is built from the tint with alpha 0 and the entry's separate
        // outerOffset, so its alpha is just outerOffset[3] cut to 0 .. 255.
        EmitPart(d, part, Transform(e, c.inner, e.offset, &style->colour),
                 Transform(e, c.outer, e.outerOffset, &style->colour), d.shaderTextured ? &d.shaderMap : nullptr);
        return;
    }
    TexMap map{};
    const bool mapped =
        style->kind == kVectorFillGradient ? GradientMap(c.sprite, *style, &map) : BitmapMap(d, *style, &map);
    // When no texture can be found, nothing is drawn; there is no fallback to a plain colour.
    if (mapped)
        EmitPart(d, part, Transform(e, c.inner, e.offset, nullptr), Transform(e, c.outer, e.outerOffset, nullptr),
                 &map);
}

void DrawLines(const EntryDraw& d, const VectorStyleGroup& group, const VectorSubshape& s)
{
    if (s.lineTriangleCount <= 0)
        return;
    const VectorDisplayEntry& e = *d.entry;
    const VectorDrawContext& c = *d.context;
    const uint32_t colour = group.lineColours[s.lineStyle];
    // Indices are 16-bit: cutting the counts keeps every one in range.
    const int32_t vertices = std::min(s.lineVertexCount, kVectorMaxDrawVertices);
    const int32_t offsets = std::min(s.lineFringeOffsetCount, kVectorMaxDrawVertices);
    const Part part{.vertices = s.lineVertices,
                    .vertexCount = vertices,
                    .triangles = s.lineTriangles,
                    .triangleCount = s.lineTriangleCount,
                    .fringeEdges = s.lineFringeEdges,
                    .fringeEdgeCount = d.fringes ? s.lineFringeEdgeCount : 0,
                    .offsets = s.lineFringeOffsets,
                    .offsetCount = offsets,
                    .positions = s_line,
                    .fringePositions = s_lineFringe};
    EmitPart(d, part, Transform(e, c.inner, e.offset, &colour), Transform(e, c.outer, e.outerOffset, &colour),
             d.shaderTextured ? &d.shaderMap : nullptr);
}

// 1 / half the larger screen length of the unit vectors, times the level.
float FringeScale(const Matrix& shape, float level)
{
    Matrix wvp;
    Matrix combined;
    Gfx_GetMatrix(kMatrixWorldViewProjection, &wvp);
    // Shape first, then the current world, view and projection, so the first two rows show how far
    // one shape unit along x and along y reaches in clip space.
    Matrix_Multiply(&combined, &shape, &wvp);
    const GfxViewport& viewport = Gfx_GetViewport();
    const float halfW = float(viewport.width) * 0.5f;
    const float halfH = float(viewport.height) * 0.5f;
    // Half the viewport size turns clip units into pixels, since clip space is 2 units wide.
    const float lx = std::hypot(combined.m[0] * halfW, combined.m[1] * halfH);
    const float ly = std::hypot(combined.m[4] * halfW, combined.m[5] * halfH);
    const float h = std::max(lx, ly) * 0.5f;
    // If the longer axis covers 4 pixels per unit, h is 2 and the scale is 0.5 x level. A shape
    // squashed to nothing gives h = 0, and the level alone is used instead of dividing by zero.
    return (h > 0.0f ? 1.0f / h : 1.0f) * level;
}

// Lets a user shader sample a texture on parts that have none, using the sprite's first entry.
void SetShaderTexture(const CSprite* sprite, EntryDraw* d)
{
    d->shaderTextured = false;
    if (g_ShaderSelection.requested == nullptr || sprite->frames == nullptr)
        return;
    const TexturePageEntry* entry = sprite->frames[0];
    float tw = 0.0f;
    float th = 0.0f;
    if (!PageOf(entry, &d->shaderMap, &tw, &th))
        return;
    d->shaderMap.address = kAddressClamp;
    // Only the constant terms are set. The x and y factors are still 0 from `EntryDraw d{}`, so
    // every vertex gets the top left corner of the entry.
    d->shaderMap.m[2] = float(entry->x) * tw;
    d->shaderMap.m[5] = float(entry->y) * th;
    d->shaderTextured = true;
}

} // namespace

// Also draws clip layers into the stencil, with `fringes` false. The same entry must cover the
// same pixels when its layer opens and closes, or the increments would not be undone.
void VectorDraw_Entry(const VectorDrawContext& context, const VectorDisplayEntry& entry, bool fringes)
{
    if (entry.shown == 0)
        return;
    const VectorItem& item = context.items[entry.item];
    if (item.kind != kVectorItemShape)
        return;
    EntryDraw d{};
    d.context = &context;
    d.entry = &entry;
    Matrix entryMatrix;
    std::copy(std::begin(entry.matrix), std::end(entry.matrix), entryMatrix.m);
    // The entry's matrix applies first, within the sprite; placing then puts the result in the
    // room.
    Matrix_Multiply(&d.shape, &entryMatrix, &context.placing);
    d.fringes = fringes;
    d.fringeScale = fringes ? FringeScale(d.shape, context.aaLevel) : 1.0f;
    d.z = Gfx_GetDepth();
    SetShaderTexture(context.sprite, &d);
    for (int32_t g = 0; g < item.groupCount; g++)
    {
        const VectorStyleGroup& group = item.groups[g];
        for (int32_t i = 0; i < group.subshapeCount; i++)
        {
            const VectorSubshape& s = group.subshapes[i];
            // -1 stands for no fill, or below for no lines; a subshape may have both, and the
            // lines then go over the fill.
            if (s.fillStyle >= 0)
                DrawFill(d, group, s);
            if (s.lineStyle >= 0)
                DrawLines(d, group, s);
        }
    }
}
