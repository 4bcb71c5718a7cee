// Drawing particle systems: one pass over a system's particles with its
// sprite, embedded-image or built-in-texture quads, the blend mode following
// the types' additive flags, and the depth queries of rooms without layers.
#include "Files/Particle/ParticleDraw.h"

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Particle/ParticleUpdate.h"
#include "Files/Sprite/Sprite.h"

#include <cmath>

namespace
{

constexpr double kDegToRad = M_PI / 180.0;
constexpr int32_t kAngleWigglePeriod = 16;
constexpr int32_t kSizeWigglePeriod = 16;
// Smaller angles (degrees) draw the shape quad unrotated.
constexpr float kRotateThreshold = 0.0001f;
constexpr float kShapeCentre = float(kParticleImageCentre);
// Half the side of a shape image at scale 1.
constexpr float kShapeHalfSide = float(kParticleImageSize) / 2.0f;
constexpr int kQuadVertexCount = 6;
constexpr uint32_t kRgbMask = 0xFFFFFFu;
constexpr int kAlphaShift = 24;
constexpr float kAlphaScale = 255.0f;
constexpr float kNoDrawDepth = -1e9f;
constexpr float kDepthTolerance = 0.01f;

// What one particle is drawn with: a sprite frame, else an embedded image,
// else a built-in texture; none of them draws nothing.
struct ParticleImage
{
    CSprite* sprite = nullptr;
    float frame = 0.0f;
    TexturePageEntry* entry = nullptr;
    GPUTexture* texture = nullptr;
};

enum class Verdict
{
    kDraw,
    kSkip,
    kEndPass,
};

float SpriteFrame(const CPartType& type, const CPartParticle& p, int32_t frameCount)
{
    int64_t frame = p.startFrame;
    if (type.animate)
        frame += type.stretch ? int64_t(p.age) * frameCount / p.lifetime : int64_t(p.age);
    return float(frame);
}

// The image of a particle whose lifetime is above 0; ends the pass for a
// sprite without frames or a shape past the last.
Verdict ChooseImage(const CPartType& type, const CPartParticle& p, ParticleImage* image)
{
    if (Sprite_IsValid(type.sprite))
    {
        image->sprite = Sprite_Get(type.sprite);
        if (image->sprite->frameCount <= 0)
            return Verdict::kEndPass;
        image->frame = SpriteFrame(type, p, image->sprite->frameCount);
        return Verdict::kDraw;
    }
    if (type.shape >= kParticleShapeCount)
        return Verdict::kEndPass;
    image->entry = ParticleShapes_Image(type.shape);
    if (image->entry == nullptr)
        image->texture = ParticleShapes_Texture(type.shape);
    return Verdict::kDraw;
}

// The colour with its top byte set to alpha x 255, truncated and clamped.
uint32_t VertexColour(uint32_t colour, float alpha)
{
    const float a = alpha * kAlphaScale;
    const uint32_t byte = !(a > 0.0f) ? 0u : a >= kAlphaScale ? 255u : uint32_t(a);
    return (colour & kRgbMask) | (byte << kAlphaShift);
}

// One quad of the whole texture centred on (x, y) truncated, turned by
// `angle` degrees.
void DrawShapeQuad(GPUTexture* texture, uint32_t colour, float alpha, float x, float y, float xScale, float yScale,
                   float angle)
{
    auto* v = static_cast<TexturedVertex*>(
        VertexBatch_Reserve(kPrimitiveTriangleList, texture, kVertexStrideTextured, kQuadVertexCount));
    if (v == nullptr)
        return;
    const float cx = std::trunc(x), cy = std::trunc(y);
    const float hx = kShapeHalfSide * xScale, hy = kShapeHalfSide * yScale;
    const float dx[kQuadVertexCount] = {-hx, hx, hx, hx, -hx, -hx};
    const float dy[kQuadVertexCount] = {-hy, -hy, hy, hy, hy, -hy};
    const float u[kQuadVertexCount] = {0, 1, 1, 1, 0, 0};
    const float w[kQuadVertexCount] = {0, 0, 1, 1, 1, 0};
    const bool rotate = std::fabs(angle) >= kRotateThreshold;
    const float c = rotate ? float(std::cos(angle * kDegToRad)) : 1.0f;
    const float s = rotate ? float(std::sin(angle * kDegToRad)) : 0.0f;
    const uint32_t vertexColour = VertexColour(colour, alpha);
    const float z = Gfx_GetDepth();
    for (int i = 0; i < kQuadVertexCount; ++i)
        v[i] = {u[i], w[i], vertexColour, cx + dx[i] * c + dy[i] * s, cy - dx[i] * s + dy[i] * c, z};
}

void DrawParticle(const CPartSystem& s, const CPartType& type, const CPartParticle& p, const ParticleImage& image)
{
    float angle = p.angle;
    if (type.orientationRelative)
        angle += p.direction;
    angle += float(Particle_Wiggle(int64_t(p.age) + 2 * int64_t(p.seed), kAngleWigglePeriod) * type.orientation.wiggle);
    const float size = p.size + float(Particle_Wiggle(int64_t(p.age) + p.seed, kSizeWigglePeriod) * type.sizeWiggle);
    const float x = s.x + p.x, y = s.y + p.y;
    const float xScale = size * type.xScale, yScale = size * type.yScale;
    if (image.sprite != nullptr)
        SpriteDraw(image.sprite, p.colour, image.frame, x, y, xScale, yScale, angle, p.alpha);
    else if (image.entry != nullptr)
        TPE_DrawExt(image.entry, p.colour, kShapeCentre, kShapeCentre, x, y, xScale, yScale,
                    float(angle * kDegToRad), p.alpha);
    else if (image.texture != nullptr)
        DrawShapeQuad(image.texture, p.colour, p.alpha, x, y, xScale, yScale, angle);
}

// Switches the blend mode only when the additive flag changes.
void FollowBlend(bool additive, bool* additiveOn)
{
    if (additive == *additiveOn)
        return;
    RenderState_SetBlendMode(additive ? kBlendModeAdd : kBlendModeNormal);
    *additiveOn = additive;
}

void DrawPass(const CPartSystem& s, int32_t first, int32_t end, int32_t step)
{
    bool additiveOn = false;
    for (int32_t i = first; i != end; i += step)
    {
        if (i < 0 || i >= s.particleCount)
            return;  // a range outside the live particles
        const CPartParticle& p = s.particles[i];
        if (p.lifetime <= 0)
            return;
        const CPartType* type = ParticleType_Get(p.type);
        if (type == nullptr)
            continue;
        ParticleImage image;
        const Verdict verdict = ChooseImage(*type, p, &image);
        if (verdict == Verdict::kEndPass)
            return;
        FollowBlend(type->additive != 0, &additiveOn);
        DrawParticle(s, *type, p, image);
    }
}

// Each existing system with automatic draw, in table order.
template <typename Visit>
void ForEachDrawnSystem(Visit visit)
{
    for (int32_t i = 0; i < ParticleSystems_TableLength(); ++i)
    {
        const CPartSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automaticDraw)
            visit(i, *s);
    }
}

}  // namespace

void ParticleSystem_Draw(int32_t system, int32_t first, int32_t end, int32_t step)
{
    const CPartSystem* s = ParticleSystem_Get(system);
    if (s != nullptr && first != end && step != 0)
        DrawPass(*s, first, end, step);
    RenderState_SetBlendMode(kBlendModeNormal);
}

void ParticleSystem_DrawIt(int32_t system)
{
    const CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    if (s->drawOldToNew)
        ParticleSystem_Draw(system, 0, s->particleCount, 1);
    else
        ParticleSystem_Draw(system, s->particleCount - 1, -1, -1);
}

void ParticleSystem_DrawByIndex(int32_t system)
{
    const CPartSystem* s = ParticleSystem_Get(system);
    if (s != nullptr && s->automaticDraw)
        ParticleSystem_DrawIt(system);
}

float ParticleSystem_MaxDrawDepth()
{
    float best = kNoDrawDepth;
    ForEachDrawnSystem([&](int32_t, const CPartSystem& s) {
        if (s.depth > best)
            best = s.depth;
    });
    return best;
}

float ParticleSystem_NextDrawDepthBelow(float depth)
{
    float best = kNoDrawDepth;
    ForEachDrawnSystem([&](int32_t, const CPartSystem& s) {
        if (s.depth < depth && s.depth > best)
            best = s.depth;
    });
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    ForEachDrawnSystem([&](int32_t i, const CPartSystem& s) {
        if (std::fabs(s.depth - depth) < kDepthTolerance)
            ParticleSystem_DrawIt(i);
    });
}
