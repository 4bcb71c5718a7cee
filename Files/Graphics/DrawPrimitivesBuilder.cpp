// Free-form primitives: vertices collected one by one, then submitted as one
// reservation in the vertex batch.
#include "Files/Graphics/DrawPrimitives.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/DrawPrimitivesInternal.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"

#include <cstring>

namespace
{

// Gathers vertices one at a time in a single static builder and copies them into the shared vertex
// batch as one reservation. Draw_PrimitiveBegin empties the builder and settles the texture, the
// vertex calls append, and Draw_PrimitiveEnd submits. Depth and colour are captured as each vertex
// is added, so changing them midway affects only later vertices. The end call leaves the builder
// filled; only the next begin empties it.
struct PrimitiveBuilder
{
    int32_t kind = kPrimitiveTriangleList;
    int32_t count = 0;
    int32_t texture = kNoTextureId;
    TexturePageEntry* entry = nullptr;
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
    TexturedVertex vertices[kPrimitiveBuilderMaxVertices] = {};
};

PrimitiveBuilder s_Builder;

bool SlotInUse(int64_t value)
{
    // The range test must come before the cast, which would otherwise wrap a large handle onto a
    // small id: 4294967297 would become 1.
    return value >= INT32_MIN && value <= INT32_MAX && Texture_Exists(static_cast<int32_t>(value));
}

void UseEntry(int64_t value)
{
    TexturePageEntry* entry = TPE_FromHandle(value);
    // Both lookups succeed before the builder is touched, so a failed one leaves the primitive
    // untextured, as the begin call set it.
    if (entry == nullptr)
        return;
    GPUTexture* page = Texture_GetObject(entry->texturePage);
    if (page == nullptr)
        return;
    s_Builder.texture = entry->texturePage;
    s_Builder.entry = entry;
    s_Builder.pageWidth = static_cast<float>(page->width);
    s_Builder.pageHeight = static_cast<float>(page->height);
}

void Append(float x, float y, float u, float v, uint32_t colour)
{
    // The builder holds kPrimitiveBuilderMaxVertices; later vertices are
    // dropped silently.
    if (s_Builder.count >= kPrimitiveBuilderMaxVertices)
        return;
    TexturedVertex& out = s_Builder.vertices[s_Builder.count++];
    out.u = u;
    out.v = v;
    out.colour = colour;
    out.x = x;
    out.y = y;
    out.z = Gfx_GetDepth();
}

void AppendTextured(float x, float y, float u, float v, uint32_t colour)
{
    const TexturePageEntry* entry = s_Builder.entry;
    // With an entry, u and v are fractions of its drawn area and become fractions of the page: x
    // 64 and width 32 on a 256-wide page turn u 0.5 into (64 + 16) / 256 = 0.3125. Without an
    // entry they pass unchanged. The size tests prevent a division by zero.
    if (entry != nullptr && s_Builder.pageWidth > 0.0f && s_Builder.pageHeight > 0.0f)
    {
        u = (static_cast<float>(entry->x) + static_cast<float>(entry->drawnWidth) * u) / s_Builder.pageWidth;
        v = (static_cast<float>(entry->y) + static_cast<float>(entry->drawnHeight) * v) / s_Builder.pageHeight;
    }
    Append(x, y, u, v, colour);
}

uint32_t VertexWord(uint32_t colour, float alpha)
{
    // The mask drops any top byte in the colour, so the alpha argument alone decides the alpha.
    return (colour & kDrawColourRGBMask) | (static_cast<uint32_t>(FloatToByte(alpha)) << kDrawAlphaShift);
}

int32_t PrimitiveCount(int32_t kind, int32_t count)
{
    switch (kind)
    {
    case kPrimitivePointList:
        return count;
    case kPrimitiveLineList:
        return count / 2;
    case kPrimitiveLineStrip:
        // Strips and fans give zero or negative results when too short (an empty line strip gives
        // -1), so the caller must test for less than 1, not for 0.
        return count - 1;
    case kPrimitiveTriangleList:
        return count / 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan:
        return count - 2;
    default:
        return 0;
    }
}

} // namespace

void Draw_PrimitiveBegin(int32_t kind, int64_t texture)
{
    s_Builder.kind = kind;
    s_Builder.count = 0;
    // Cleared before the value is classified, so every path that finds no usable texture leaves
    // the primitive untextured rather than with the previous one's texture.
    s_Builder.texture = kNoTextureId;
    s_Builder.entry = nullptr;
    s_Builder.pageWidth = 0.0f;
    s_Builder.pageHeight = 0.0f;
    const bool inUse = SlotInUse(texture);
    switch (TextureValue_ClassifyForPrimitives(texture, inUse))
    {
    case TextureValueKind::None:
        return;
    case TextureValueKind::Entry:
        UseEntry(texture);
        return;
    case TextureValueKind::TextureId:
        if (inUse)
        {
            s_Builder.texture = static_cast<int32_t>(texture);
            return;
        }
        RaiseRuntimeError("Illegal texture supplied.");
        return;
    }
}

void Draw_Vertex(float x, float y)
{
    Append(x, y, 0.0f, 0.0f, Draw_GetColour());
}

void Draw_VertexColour(float x, float y, uint32_t colour, float alpha)
{
    Append(x, y, 0.0f, 0.0f, VertexWord(colour, alpha));
}

void Draw_VertexTexture(float x, float y, float u, float v)
{
    AppendTextured(x, y, u, v, Draw_GetColour());
}

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha)
{
    AppendTextured(x, y, u, v, VertexWord(colour, alpha));
}

void Draw_PrimitiveEnd()
{
    // Too few vertices for one whole primitive, or an unknown kind, submits nothing.
    if (PrimitiveCount(s_Builder.kind, s_Builder.count) < 1)
        return;
    // A texture deleted since the primitive began is no longer valid.
    GPUTexture* texture = Texture_GetObject(s_Builder.texture);
    void* out = VertexBatch_Reserve(s_Builder.kind, texture, kVertexStrideTextured, s_Builder.count);
    if (out == nullptr)
        return;
    std::memcpy(out, s_Builder.vertices, sizeof(TexturedVertex) * static_cast<size_t>(s_Builder.count));
}

int32_t Draw_PrimitiveVertexCount()
{
    return s_Builder.count;
}
