// Particle drawing with a sprite frame, into the shared vertex batch.
#include "Files/Physics/PhysicsParticleDraw.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Physics/Physics.h"
#include "Files/Sprite/Sprite.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

// Turns selected particles into textured quads in the vertex batch. Both draws take the same path:
// FindFrame resolves the sprite frame, Chosen lists the particle indices, and Emit reserves room
// chunk by chunk, calling back for the corners and colour of each quad. Only that callback
// differs: the plain draw offsets a fixed box and uses the particle's own colour, while the
// extended draw prepares scaled corners and one colour beforehand and rotates the corners per
// particle. A missing particle system or frame ends a draw before anything is reserved.
constexpr int kQuadVertexCount = 6;
constexpr int kAlphaShift = 24;
constexpr int kGreenShift = 8;
constexpr int kBlueShift = 16;
constexpr uint32_t kRgbMask = 0xFFFFFFu;
constexpr double kAlphaScale = 255.0;
constexpr int64_t kAlphaMax = 255;
// In radians, about 0.057 degrees; a smaller turn is drawn unrotated.
constexpr float kRotateThreshold = 0.001f;

// Never null, because the setter swaps null for the default, so Emit calls it without a check.
PhysicsParticleReserve g_Reserve = VertexBatch_Reserve;

// The frame a draw uses: its texture, the texture rectangle and the box of
// the frame relative to the sprite origin (unscaled).
struct Frame
{
    // Borrowed from the texture slot; a Frame lives only for one draw and frees nothing.
    GPUTexture* texture;
    float uL, vT, uR, vB;
    float left, top;     // frame offset - sprite origin
    float width, height; // the frame's cropped size; 0 counts as 1
    float xOrigin, yOrigin, xOffset, yOffset;
};

// False when the sprite, its frame or the frame's texture does not exist.
bool FindFrame(int32_t spriteIndex, int32_t image, Frame* frame)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr || sprite->frameCount <= 0)
        return false;
    const TexturePageEntry* entry = sprite->GetFrameEntry(image);
    if (entry == nullptr)
        return false;
    const TextureSlot* slot = Texture_GetSlot(entry->texturePage);
    if (slot == nullptr || slot->texture == nullptr)
        return false;
    frame->texture = slot->texture;
    // Page pixels times the size of one texel give texture coordinates: x 64 and width 32 at 1/256
    // per texel run from 0.25 to 0.375.
    frame->uL = entry->x * slot->texelWidth;
    frame->uR = (entry->x + entry->width) * slot->texelWidth;
    frame->vT = entry->y * slot->texelHeight;
    frame->vB = (entry->y + entry->height) * slot->texelHeight;
    frame->xOrigin = static_cast<float>(sprite->xOrigin);
    frame->yOrigin = static_cast<float>(sprite->yOrigin);
    frame->xOffset = entry->xOffset;
    frame->yOffset = entry->yOffset;
    // Added to a particle's position this puts the sprite origin, not the cropped corner, on the
    // particle: offset 3 and origin 16 start the quad 13 to the left.
    frame->left = frame->xOffset - frame->xOrigin;
    frame->top = frame->yOffset - frame->yOrigin;
    frame->width = entry->drawnWidth != 0 ? entry->drawnWidth : 1.0f;
    frame->height = entry->drawnHeight != 0 ? entry->drawnHeight : 1.0f;
    return true;
}

// The indices of the particles the selection takes, in index order.
std::vector<int32_t> Chosen(const CPhysicsParticleSystem& system, const PhysicsParticleSelection& selection)
{
    std::vector<int32_t> chosen;
    const int32_t count = system.Count();
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t flags = system.Flags(i);
        // Flags of 0 share no bit with any mask, so they need their own test to be drawn.
        if (flags != 0 && (flags & selection.typeMask) == 0)
            continue;
        if (selection.category != 0 && system.UserData(i) != selection.category)
            continue;
        chosen.push_back(i);
    }
    return chosen;
}

// Corners top-left, top-right, bottom-right, bottom-left.
struct Corners
{
    float x[4];
    float y[4];
};

void WriteQuad(TexturedVertex* out, const Corners& c, const Frame& f, uint32_t colour, float z)
{
    const TexturedVertex tl{f.uL, f.vT, colour, c.x[0], c.y[0], z};
    const TexturedVertex tr{f.uR, f.vT, colour, c.x[1], c.y[1], z};
    const TexturedVertex br{f.uR, f.vB, colour, c.x[2], c.y[2], z};
    const TexturedVertex bl{f.uL, f.vB, colour, c.x[3], c.y[3], z};
    // Two triangles split along the diagonal from top-left to bottom-right; a triangle list shares
    // no vertices, so those two corners are written twice.
    out[0] = tl;
    out[1] = tr;
    out[2] = br;
    out[3] = br;
    out[4] = bl;
    out[5] = tl;
}

// Writes one quad per chosen particle in chunks; `quad` gives the corners
// and colour of particle i.
template <typename QuadOf> void Emit(const Frame& frame, const std::vector<int32_t>& chosen, QuadOf quad)
{
    const float z = Gfx_GetDepth();
    const size_t perChunk = static_cast<size_t>(PhysicsParticles_ChunkVertices() / kQuadVertexCount);
    // With room for 166 quads per chunk, 400 particles take reservations of 166, 166 and 68.
    for (size_t start = 0; start < chosen.size(); start += perChunk)
    {
        const size_t quads = std::min(perChunk, chosen.size() - start);
        auto* out = static_cast<TexturedVertex*>(g_Reserve(kPrimitiveTriangleList, frame.texture, kVertexStrideTextured,
                                                           static_cast<int>(quads) * kQuadVertexCount));
        // A refused reservation ends the draw; the chunks filled before it stay in the batch.
        if (out == nullptr)
            return;
        for (size_t q = 0; q < quads; ++q)
        {
            Corners corners;
            uint32_t colour = 0;
            quad(chosen[start + q], &corners, &colour);
            WriteQuad(out + q * kQuadVertexCount, corners, frame, colour, z);
        }
    }
}

float InverseScale(const CPhysicsWorld& world)
{
    return world.scale != 0.0f ? 1.0f / world.scale : 1.0f;
}

// Red is the lowest byte, as in the 0xBBGGRR colour of the extended draw: r 1, g 2, b 3, a 4 gives
// 0x04030201.
uint32_t ParticleColour(const PhysicsParticleColour& c)
{
    return uint32_t(c.r) | uint32_t(c.g) << kGreenShift | uint32_t(c.b) << kBlueShift | uint32_t(c.a) << kAlphaShift;
}

uint32_t ExtColour(uint32_t colour, float alpha)
{
    // Clamped before the shift, since an alpha of 2 gives 510, whose ninth bit would be lost and
    // leave 254. A negative alpha becomes 0.
    const int64_t a =
        std::clamp<int64_t>(Double_ToInt64Saturated(static_cast<double>(alpha) * kAlphaScale), 0, kAlphaMax);
    return static_cast<uint32_t>(a) << kAlphaShift | (colour & kRgbMask);
}

} // namespace

int PhysicsParticles_ChunkVertices()
{
    // Rounding down keeps a quad from being split between two reservations: a limit of 1000 gives
    // 996.
    return VertexBatch_GetMaxVertices() / kQuadVertexCount * kQuadVertexCount;
}

void PhysicsParticles_SetReserve(PhysicsParticleReserve reserve)
{
    g_Reserve = reserve != nullptr ? reserve : VertexBatch_Reserve;
}

void PhysicsParticles_Draw(const CPhysicsWorld& world, const PhysicsParticleSelection& selection)
{
    Frame frame;
    if (world.particles == nullptr || !FindFrame(selection.sprite, selection.image, &frame))
        return;
    const CPhysicsParticleSystem& system = *world.particles;
    const std::vector<int32_t> chosen = Chosen(system, selection);
    const float k = InverseScale(world);
    Emit(frame, chosen,
         [&](int32_t i, Corners* c, uint32_t* colour)
         {
             const b2Vec2 p = system.Position(i);
             const float x0 = frame.left + p.x * k;
             const float y0 = frame.top + p.y * k;
             const float x1 = x0 + frame.width;
             const float y1 = y0 + frame.height;
             *c = Corners{{x0, x1, x1, x0}, {y0, y0, y1, y1}};
             *colour = ParticleColour(system.Colour(i));
         });
}

void PhysicsParticles_DrawExt(const CPhysicsWorld& world, const PhysicsParticleSelection& selection,
                              const PhysicsParticleDrawExt& ext)
{
    Frame frame;
    if (world.particles == nullptr || !FindFrame(selection.sprite, selection.image, &frame))
        return;
    const CPhysicsParticleSystem& system = *world.particles;
    const std::vector<int32_t> chosen = Chosen(system, selection);
    const float k = InverseScale(world);
    // Scaling about the origin: origin 16, offset 4, width 20 and scale 2 give left -24 and right
    // 16. A negative scale puts right below left, which mirrors the image.
    const float left = -ext.xScale * (frame.xOrigin - frame.xOffset);
    const float right = left + frame.width * ext.xScale;
    const float top = -ext.yScale * (frame.yOrigin - frame.yOffset);
    const float bottom = top + frame.height * ext.yScale;
    const float theta = static_cast<float>(ext.angle * std::numbers::pi / 180.0);
    const bool rotate = std::fabs(theta) >= kRotateThreshold;
    const float cs = std::cos(theta);
    const float sn = std::sin(theta);
    // The corner order must match WriteQuad's, top-left first and then clockwise, or the texture
    // lands on the wrong corners.
    const float ox[4] = {left, right, right, left};
    const float oy[4] = {top, top, bottom, bottom};
    const uint32_t colour = ExtColour(ext.colour, ext.alpha);
    Emit(frame, chosen,
         [&](int32_t i, Corners* c, uint32_t* out)
         {
             const b2Vec2 p = system.Position(i);
             const float px = p.x * k;
             const float py = p.y * k;
             for (int n = 0; n < 4; ++n)
             {
                 // Turns the corner about the particle, counter-clockwise on screen with y growing
                 // downward: at 90 degrees the offset (10, 0) becomes (0, -10).
                 const float cx = rotate ? ox[n] * cs + oy[n] * sn : ox[n];
                 const float cy = rotate ? -ox[n] * sn + oy[n] * cs : oy[n];
                 c->x[n] = px + cx;
                 c->y[n] = py + cy;
             }
             *out = colour;
         });
}
