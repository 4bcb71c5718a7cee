// Drawing a posed skeleton into the shared vertex batch: per slot the blend
// factors (with the blend-mode switch on), the dark-colour tint uniform of
// the current shader, clipping, and one triangle list per attachment.
#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonDrawInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Shader/Shader.h"

namespace
{

constexpr float kByteMax = 255.0f;
constexpr int kTintValues = 4;
constexpr size_t kScratchAlignment = 128;
constexpr int32_t kRegionCorners = 4;
// Two triangles that share the diagonal from corner 0 to corner 2.
constexpr uint16_t kRegionTriangles[] = {0, 1, 2, 2, 3, 0};
// Whole triangles per batch reservation.
constexpr int32_t kIndicesPerReserve = kVertexBatchMaxVertices / 3 * 3;

bool g_BlendModesEnabled = false;
SkeletonTintCache g_TintCache;

// World vertices of the attachment being drawn: aligned, grown to the next
// power of two of the reals needed, never shrunk.
struct Scratch
{
    float* reals = nullptr;
    size_t capacity = 0;
};
Scratch g_Scratch;

// The block is reused, so its contents last until the next attachment is computed. Growing does
// not carry the old values over.
float* ScratchFor(size_t reals)
{
    if (reals <= g_Scratch.capacity)
        return g_Scratch.reals;
    size_t capacity = 1;
    while (capacity < reals)
        capacity <<= 1;
    // aligned_alloc wants a size that is a multiple of the alignment. Powers of two guarantee that
    // from 128 bytes up, and smaller ones are raised: 50 reals take 64, or 256 bytes, while 8
    // reals need 32 bytes and get 128.
    const size_t bytes = std::max(capacity * sizeof(float), kScratchAlignment);
    auto* block = static_cast<float*>(std::aligned_alloc(kScratchAlignment, bytes));
    if (block == nullptr)
        return nullptr;
    // The old block is freed after the new one is obtained, so a failed allocation leaves the
    // scratch usable at its old size.
    std::free(g_Scratch.reals);
    g_Scratch.reals = block;
    g_Scratch.capacity = capacity;
    return block;
}

uint32_t ByteOf(float value)
{
    const float scaled = value * kByteMax;
    // The negated test sends NaN to 0 along with negatives. Values between the limits are cut, not
    // rounded: 0.5 gives 127.5 and then 127.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= kByteMax ? 255u : uint32_t(scaled);
}

struct DrawColour
{
    float r, g, b;
};

DrawColour ColourOf(uint32_t colour)
{
    // Red is the lowest byte, so 0x0000FF is pure red. The top byte is ignored, as opacity arrives
    // separately as `alpha`.
    return DrawColour{float(colour & 0xFF) / kByteMax, float((colour >> 8) & 0xFF) / kByteMax,
                      float((colour >> 16) & 0xFF) / kByteMax};
}

// What one slot hands to the batch.
struct Geometry
{
    // The arrays are borrowed from the scratch, the attachment or the clipper, so a slot must be
    // emitted before the next one is worked out.
    const float* vertices = nullptr; // x, y pairs
    const float* uvs = nullptr;
    int32_t vertexCount = 0;
    const uint16_t* triangles = nullptr;
    int32_t indexCount = 0;
    int32_t texture = kNoTextureId;
    SkelColor colour;
};

bool RegionGeometry(const SkelSlot* slot, const SkelRegionAttachment* region, Geometry* out)
{
    float* world = ScratchFor(size_t(kRegionCorners) * 2);
    if (world == nullptr || slot->bone == nullptr)
        return false;
    SkelRegion_ComputeWorldVertices(region, slot->bone, world, 0, 2);
    out->vertices = world;
    out->uvs = region->uvs;
    out->vertexCount = kRegionCorners;
    out->triangles = kRegionTriangles;
    out->indexCount = int32_t(std::size(kRegionTriangles));
    out->texture =
        region->region != nullptr && region->region->page != nullptr ? region->region->page->texture : kNoTextureId;
    out->colour = region->color;
    return true;
}

bool MeshGeometry(const SkelSlot* slot, const SkelMeshAttachment* mesh, Geometry* out)
{
    const int32_t reals = mesh->worldVerticesLength;
    // `worldVerticesLength` counts reals, not vertices. Fewer texture coordinates than positions
    // would make Emit read past their end.
    if (reals <= 0 || size_t(reals) > mesh->uvs.size())
        return false;
    float* world = ScratchFor(size_t(reals));
    if (world == nullptr || !SkelVertex_ComputeWorldVertices(mesh, slot, 0, reals, world))
        return false;
    const int32_t vertexCount = reals / 2;
    // One index out of range rejects the whole mesh, because Emit looks vertices up without
    // checking.
    for (uint16_t index : mesh->triangles)
        if (index >= vertexCount)
            return false;
    out->vertices = world;
    out->uvs = mesh->uvs.data();
    out->vertexCount = vertexCount;
    out->triangles = mesh->triangles.data();
    out->indexCount = int32_t(mesh->triangles.size());
    out->texture =
        mesh->region != nullptr && mesh->region->page != nullptr ? mesh->region->page->texture : kNoTextureId;
    out->colour = mesh->color;
    return true;
}

// Multiplies the skeleton, slot, attachment and draw colours, so any of them at zero blanks that
// channel. Packs red lowest and alpha highest, the byte order that ColourOf reads.
uint32_t VertexColour(const SkelSkeleton* skeleton, const SkelSlot* slot, const SkelColor& attachment, DrawColour draw,
                      float alpha)
{
    const SkelColor& s = skeleton->color;
    const SkelColor& c = slot->color;
    const uint32_t r = ByteOf(s.r * c.r * attachment.r * draw.r);
    const uint32_t g = ByteOf(s.g * c.g * attachment.g * draw.g);
    const uint32_t b = ByteOf(s.b * c.b * attachment.b * draw.b);
    const uint32_t a = ByteOf(s.a * c.a * attachment.a * alpha);
    return a << 24 | b << 16 | g << 8 | r;
}

void Emit(const Geometry& geometry, uint32_t colour)
{
    GPUTexture* texture = Texture_GetObject(geometry.texture);
    if (texture == nullptr)
        return;
    const float z = Gfx_GetDepth();
    // The batch takes plain vertices without indices, so each index is expanded to a full vertex
    // and long lists are split over several reservations.
    for (int32_t first = 0; first < geometry.indexCount; first += kIndicesPerReserve)
    {
        const int32_t count = std::min(kIndicesPerReserve, geometry.indexCount - first);
        auto* out = static_cast<TexturedVertex*>(
            VertexBatch_Reserve(kPrimitiveTriangleList, texture, kVertexStrideTextured, count));
        if (out == nullptr)
            return;
        for (int32_t i = 0; i < count; i++)
        {
            // Positions and texture coordinates are stored as pairs, so vertex 3 starts at element
            // 6 in both.
            const size_t v = size_t(geometry.triangles[first + i]) * 2;
            out[i] = TexturedVertex{geometry.uvs[v],      geometry.uvs[v + 1],      colour,
                                    geometry.vertices[v], geometry.vertices[v + 1], z};
        }
    }
}

// Replaces the geometry by its clipped form; false when nothing is left.
bool Clip(SkelClipper* clipper, Geometry* geometry)
{
    if (!SkelClipper_ClipTriangles(clipper, geometry->vertices, geometry->vertexCount, geometry->triangles,
                                   geometry->indexCount, geometry->uvs))
        return false;
    if (clipper->clippedTriangles.size() < 2 || clipper->clippedUVs.size() < clipper->clippedVertices.size())
        return false;
    const size_t clippedCount = clipper->clippedVertices.size() / 2;
    for (uint16_t index : clipper->clippedTriangles)
        if (index >= clippedCount)
            return false;
    // The geometry now points into the clipper's buffers, which another clip may overwrite.
    // Texture and colour stay as they were.
    geometry->vertices = clipper->clippedVertices.data();
    geometry->uvs = clipper->clippedUVs.data();
    geometry->vertexCount = int32_t(clipper->clippedVertices.size() / 2);
    geometry->triangles = clipper->clippedTriangles.data();
    geometry->indexCount = int32_t(clipper->clippedTriangles.size());
    return true;
}

// Sends the draw colour times the slot's dark colour, with the draw alpha in fourth place. A slot
// without a dark colour sends black, which replaces the tint left by an earlier slot.
void SendTint(const SkelSlot* slot, DrawColour draw, float alpha)
{
    SkeletonTintCache* cache = &g_TintCache;
    if (g_ShaderSelection.requested == nullptr || cache->handle < 0)
        return;
    const SkelColor dark = slot->hasDark ? slot->dark : SkelColor{0, 0, 0, 1};
    const float values[kTintValues] = {draw.r * dark.r, draw.g * dark.g, draw.b * dark.b, alpha};
    // Unchanged values stop here, which avoids breaking the batch for slots that share a tint.
    if (!SkeletonTint_TakeValues(cache, values))
        return;
    // As every uniform setter: what was batched draws under the old values,
    // and a pending selection is carried out so the values reach the shader.
    VertexBatch_Flush();
    if (g_ShaderSelection.pending)
        Shader_ApplyPending();
    Shader_SetUniformFloatArray(cache->handle, kTintValues, values);
}

// Runs once per skeleton drawn and looks the uniform up again just when the requested shader
// differs from the cached one. No shader gives handle -1, which makes SendTint do nothing.
void LookUpTint()
{
    const Shader* shader = g_ShaderSelection.requested;
    if (shader == g_TintCache.shader)
        return;
    int32_t location = -1;
    const int32_t handle = shader != nullptr ? Shader_GetUniformHandle(shader, kSkeletonTintUniform, &location) : -1;
    SkeletonTint_SeeShader(&g_TintCache, shader, handle);
}

// The states that SetSlotBlend changes, saved and restored by SkeletonDraw_Posed; a state added
// there belongs here too.
constexpr int kBlendStates[] = {kRSSrcBlend, kRSDestBlend, kRSSrcBlendAlpha, kRSDestBlendAlpha};

void SetSlotBlend(const SkelSlot* slot, bool premultiplied)
{
    const SkeletonBlendFactors f = SkeletonDraw_BlendFactors(slot->data->blend, premultiplied);
    RenderState_Set(kRSSrcBlend, f.source);
    RenderState_Set(kRSDestBlend, f.destination);
    RenderState_Set(kRSSrcBlendAlpha, f.source);
    RenderState_Set(kRSDestBlendAlpha, f.destination);
}

struct DrawPass
{
    SkelSkeleton* skeleton;
    bool premultiplied;
    // Points at the owner's pointer, so a clipper created during the pass is stored there and can
    // be reused by later draws.
    SkelClipper** clipper;
    DrawColour draw;
    float alpha;
};

void EndClipAt(const DrawPass& pass, const SkelSlot* slot)
{
    if (*pass.clipper != nullptr)
        SkelClipper_EndAtSlot(*pass.clipper, slot);
}

// Creates the clipper on first need, so skeletons without clipping attachments never have one made
// here. If none can be had, the slots draw unclipped.
void StartClip(const DrawPass& pass, const SkelSlot* slot, const SkelClippingAttachment* clip)
{
    if (*pass.clipper == nullptr)
        *pass.clipper = SkelClipper_Create();
    if (*pass.clipper != nullptr)
        SkelClipper_Start(*pass.clipper, slot, clip);
}

// Expects a slot with an attachment; SkeletonDraw_Posed filters out the others. Blend factors and
// tint are set before the vertices are added, so they apply to this slot.
void DrawSlot(const DrawPass& pass, const SkelSlot* slot)
{
    SkelAttachment* attachment = slot->attachment;
    if (g_BlendModesEnabled && slot->data != nullptr)
        SetSlotBlend(slot, pass.premultiplied);
    SendTint(slot, pass.draw, pass.alpha);
    Geometry geometry;
    bool drawable = false;
    switch (attachment->type)
    {
    case SkelAttachmentType::Region:
        drawable = RegionGeometry(slot, static_cast<const SkelRegionAttachment*>(attachment), &geometry);
        break;
    case SkelAttachmentType::Mesh:
        drawable = MeshGeometry(slot, static_cast<const SkelMeshAttachment*>(attachment), &geometry);
        break;
    case SkelAttachmentType::Clipping:
        StartClip(pass, slot, static_cast<const SkelClippingAttachment*>(attachment));
        // Leaves before EndClipAt, so the clip that has just started is not ended at its own slot.
        return;
    default:
        // Other attachment types draw nothing but still reach EndClipAt, so a clip can end at
        // them.
        break;
    }
    SkelClipper* clipper = *pass.clipper;
    if (drawable && clipper != nullptr && SkelClipper_IsClipping(clipper))
        drawable = Clip(clipper, &geometry);
    if (drawable && geometry.indexCount > 0)
        Emit(geometry, VertexColour(pass.skeleton, slot, geometry.colour, pass.draw, pass.alpha));
    // Comes after the drawing, so the slot at which a clip ends is itself still clipped.
    EndClipAt(pass, slot);
}

} // namespace

void Skeleton_SetBlendModesEnabled(bool on)
{
    g_BlendModesEnabled = on;
}

bool Skeleton_BlendModesEnabled()
{
    return g_BlendModesEnabled;
}

// Premultiplied texture colours already contain their alpha, so Normal and Additive then take the
// source at full strength instead of scaling it by alpha again. Multiply and Screen use the same
// factors either way.
SkeletonBlendFactors SkeletonDraw_BlendFactors(SkelBlend blend, bool premultiplied)
{
    switch (blend)
    {
    case SkelBlend::Normal:
        return {premultiplied ? kBlendOne : kBlendSrcAlpha, kBlendInvSrcAlpha};
    case SkelBlend::Additive:
        return {premultiplied ? kBlendOne : kBlendSrcAlpha, kBlendOne};
    case SkelBlend::Multiply:
        return {kBlendDestColour, kBlendInvSrcAlpha};
    case SkelBlend::Screen:
        return {kBlendOne, kBlendInvSrcColour};
    }
    // Reached by a value outside the enumeration, which blends as Normal without premultiplied
    // alpha.
    return {kBlendSrcAlpha, kBlendInvSrcAlpha};
}

SkeletonTintCache& SkeletonDraw_TintCache()
{
    return g_TintCache;
}

void SkeletonDraw_ResetTintCache()
{
    g_TintCache = SkeletonTintCache{};
}

void SkeletonTint_SeeShader(SkeletonTintCache* cache, const Shader* shader, int32_t handle)
{
    cache->shader = shader;
    cache->handle = handle;
    // The values last sent went to another shader, so the next ones must go out even if they are
    // equal.
    cache->forceSend = true;
}

bool SkeletonTint_TakeValues(SkeletonTintCache* cache, const float values[4])
{
    if (!cache->forceSend && std::memcmp(cache->sent, values, sizeof(cache->sent)) == 0)
        return false;
    std::memcpy(cache->sent, values, sizeof(cache->sent));
    cache->forceSend = false;
    return true;
}

void SkeletonDraw_Posed(SkelSkeleton* skeleton, bool premultiplied, SkelClipper** clipper, uint32_t colour, float alpha)
{
    if (skeleton == nullptr || clipper == nullptr)
        return;
    uint32_t saved[std::size(kBlendStates)] = {};
    // Reading the states is needed just when slots are going to change them.
    if (g_BlendModesEnabled)
        for (size_t i = 0; i < std::size(kBlendStates); i++)
            saved[i] = RenderState_Get(kBlendStates[i]);
    LookUpTint();
    const DrawPass pass{skeleton, premultiplied, clipper, ColourOf(colour), alpha};
    // Draw order decides both which slot covers which and which slots lie between the start and
    // the end of a clip.
    for (const SkelSlot* slot : skeleton->drawOrder)
    {
        if (slot == nullptr)
            continue;
        // A slot without an attachment still ends a clip that ends there.
        if (slot->attachment == nullptr)
        {
            EndClipAt(pass, slot);
            continue;
        }
        DrawSlot(pass, slot);
    }
    // Closes a clip whose end slot never came up, so that it does not carry over into the next
    // skeleton drawn with this clipper.
    if (*clipper != nullptr)
        SkelClipper_End(*clipper);
    // Puts the caller's blending back, since the last slot's factors would otherwise affect
    // whatever is drawn next.
    if (g_BlendModesEnabled)
        for (size_t i = 0; i < std::size(kBlendStates); i++)
            RenderState_Set(kBlendStates[i], saved[i]);
}

void CSkeletonResource::DrawSkeleton(CSkeletonResource* resource, SkelSkeleton* skeleton, uint32_t colour, float alpha)
{
    if (resource == nullptr)
        return;
    // The clipper belongs to the resource, so skeletons drawn through the same resource share it;
    // that works because SkeletonDraw_Posed ends any open clip before it returns.
    SkeletonDraw_Posed(skeleton, resource->IsPremultiplied(), &resource->clipper, colour, alpha);
}
