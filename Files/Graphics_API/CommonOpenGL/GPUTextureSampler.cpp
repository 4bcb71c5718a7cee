// The texture stages: what is bound on each of the eight, binding for drawing
// (with the mip rule and the render-target check), the disturbed stages that
// the next draw binds again, the per-texture sampler cache, the default
// texture, the bind counter and the texture limits.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"

GPUTextureStageTable g_TextureStages = {};
int32_t g_TextureBindCount = 0;
uint32_t g_SamplerGeneration = 0;
int32_t g_MaxTextureSize = kInitialMaxTextureSize;
bool g_NonPowerOfTwoTextures = true;

namespace
{

constexpr int32_t kDefaultTextureBytes = kDefaultTextureSize * kDefaultTextureSize * 4;
constexpr uint8_t kOpaqueWhite = 0xFF;
constexpr int32_t kDefaultCreatorValue = 1;
constexpr uint32_t kFilterLinear = 1;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kHighestFilter = 2;
constexpr uint32_t kMipFilterAnisotropic = 2;

// GL_TEXTURE_MIN_FILTER with mipmaps, by mip filter (row) and min filter.
constexpr GLint kMipMinFilter[3][3] = {
    {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
    {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
};

bool HasName(const GPUTexture* texture)
{
    return texture != nullptr && texture->glTexture != kGPUTextureNoName;
}

bool IsStage(int32_t stage)
{
    return stage >= 0 && stage < kGPUTextureStageCount;
}

void MakeStageActive(int32_t stage)
{
    if (g_TextureStages.activeStage != stage)
        Gfx_SetActiveTextureStage(stage);
}

void SendInt(int32_t* cached, GLint value, GLenum parameter, bool force)
{
    if (!force && *cached == value)
        return;
    glTexParameterf(GL_TEXTURE_2D, parameter, static_cast<GLfloat>(value));
    *cached = value;
}

void SendFloat(float* cached, float value, GLenum parameter, bool force)
{
    if (!force && *cached == value)
        return;
    glTexParameterf(GL_TEXTURE_2D, parameter, value);
    *cached = value;
}

// The parameters only a texture with mipmaps gets.
void SendMipParameters(GPUTexture* texture, int32_t stage, bool force)
{
    const uint32_t mipFilter = g_GLSamplers.mipFilter[stage];
    texture->mipFilter = static_cast<int32_t>(mipFilter);
    if (g_GLCaps.lodBias)
        SendFloat(&texture->lodBias, g_GLSamplers.lodBias[stage], GL_TEXTURE_LOD_BIAS, force);
    if (g_GLCaps.anisotropic)
    {
        const int32_t wanted =
            mipFilter == kMipFilterAnisotropic
                ? std::min(static_cast<int32_t>(g_GLSamplers.maxAniso[stage]), g_GLCaps.maxAnisotropy)
                : 1;
        SendInt(&texture->anisotropy, wanted, GL_TEXTURE_MAX_ANISOTROPY_EXT, force);
    }
    if (g_GLCaps.lodClamp)
    {
        SendFloat(&texture->minLod, g_GLSamplers.minLod[stage], GL_TEXTURE_MIN_LOD, force);
        SendFloat(&texture->maxLod, g_GLSamplers.maxLod[stage], GL_TEXTURE_MAX_LOD, force);
    }
}

// Brings the bound texture's sampler parameters up to the stage's states;
// nothing at all when it saw the current sampler generation.
void ApplySampler(GPUTexture* texture, int32_t stage)
{
    if (texture->samplerGenerationSeen == g_SamplerGeneration)
        return;
    const bool force = texture->forceSampler != 0;
    const bool mipmapped = (texture->flags & kGPUTextureFlagHasMipmaps) != 0;
    const uint32_t minFilter = g_GLSamplers.minFilter[stage];
    SendInt(&texture->magFilter, g_GLSamplers.magFilter[stage] == kFilterLinear ? GL_LINEAR : GL_NEAREST,
            GL_TEXTURE_MAG_FILTER, force);
    if (mipmapped)
    {
        const uint32_t row = std::min(g_GLSamplers.mipFilter[stage], kHighestFilter);
        SendInt(&texture->minFilter, kMipMinFilter[row][std::min(minFilter, kHighestFilter)], GL_TEXTURE_MIN_FILTER,
                force);
        SendMipParameters(texture, stage, force);
    }
    else
    {
        SendInt(&texture->minFilter, minFilter == kFilterLinear ? GL_LINEAR : GL_NEAREST, GL_TEXTURE_MIN_FILTER, force);
    }
    SendInt(&texture->wrapS, g_GLSamplers.wrapU[stage] == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT,
            GL_TEXTURE_WRAP_S, force);
    SendInt(&texture->wrapT, g_GLSamplers.wrapV[stage] == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT,
            GL_TEXTURE_WRAP_T, force);
    texture->forceSampler = 0;
    texture->samplerGenerationSeen = g_SamplerGeneration;
}

void BindAndRecord(GPUTexture* texture, int32_t stage)
{
    ++g_TextureBindCount;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->glTexture));
    g_TextureStages.textures[stage] = texture;
    ApplySampler(texture, stage);
}

// The default texture on the active stage (uploaded when it has no GL name).
// Its sampler parameters are applied too, so that it is never left with GL's
// initial mipmapped minification filter, under which it would sample black.
void BindDefault(int32_t stage)
{
    GPUTexture* texture = Gfx_GetDefaultTexture();
    if (texture == nullptr)
        return;
    if (!HasName(texture))
        GPUTexture_Upload(texture, false, kMipModeOff);
    if (HasName(texture))
        BindAndRecord(texture, stage);
}

// A texture of the target being drawn into must not be sampled. Zero-size
// records carry GL names 0, which name the window and no texture.
bool IsCurrentTarget(const GPUTexture* texture)
{
    if (texture->framebuffer <= 0 && texture->glTexture <= 0)
        return false;
    return RenderTarget_IsTextureBound(texture);
}

} // namespace

void Gfx_NextSamplerGeneration()
{
    ++g_SamplerGeneration;
    if (g_SamplerGeneration == kSamplerGenerationNever)
        g_SamplerGeneration = 0;
}

int32_t Gfx_GetMaxTextureSize()
{
    return g_MaxTextureSize;
}

bool Gfx_TextureRGSupported()
{
    return g_GLCaps.textureRG;
}

void Gfx_SetActiveTextureStage(int32_t stage)
{
    if (!IsStage(stage) || g_GL.ActiveTexture == nullptr)
        return;
    g_GL.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    g_TextureStages.activeStage = stage;
}

void Gfx_SetTexture(int32_t stage, GPUTexture* texture)
{
    if (!Gfx_ShadersSupported() || !IsStage(stage))
        return;
    GPUTextureStageTable& stages = g_TextureStages;
    if (stages.forceRebind == 0)
    {
        if (texture != nullptr && texture == stages.textures[stage] && HasName(texture))
            return;
        GPUTexture* fallback = stages.textures[kGPUTextureDefaultSlot];
        if (texture == nullptr && fallback != nullptr && stages.textures[stage] == fallback && HasName(fallback))
            return;
    }
    if (!Gfx_IsReady())
        return;
    MakeStageActive(stage);
    if (texture == nullptr)
    {
        BindDefault(stage);
        return;
    }
    if (IsCurrentTarget(texture))
    {
        g_pConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
        return;
    }
    const auto mipMode = static_cast<int32_t>(RenderState_GetAppliedSampler(stage, kSSMipEnable));
    if (!HasName(texture))
    {
        GPUTexture_Upload(texture, true, mipMode);
    }
    else if (GPUTexture_MipRuleWantsUpload(texture, mipMode))
    {
        GPUTexture_Release(texture);
        GPUTexture_Upload(texture, true, mipMode);
    }
    // A texture whose image could not be decoded stays without a GL name (the
    // next bind tries again); meanwhile the stage draws with the default.
    if (!HasName(texture))
    {
        BindDefault(stage);
        return;
    }
    BindAndRecord(texture, stage);
}

void Gfx_BindDefaultOnActiveStage()
{
    BindDefault(g_TextureStages.activeStage);
}

void Gfx_ApplySamplerForStage(int32_t stage)
{
    if (!IsStage(stage))
        return;
    MakeStageActive(stage);
    // A disturbed stage has another texture bound in GL; the draw binds the
    // recorded one again and applies its sampler state then.
    GPUTexture* texture = g_TextureStages.textures[stage];
    if (texture != nullptr && HasName(texture) && g_TextureStages.disturbed[stage] == 0)
        ApplySampler(texture, stage);
}

bool Gfx_BindForUpdate(GPUTexture* texture)
{
    if (!HasName(texture))
        return false;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->glTexture));
    g_TextureStages.disturbed[g_TextureStages.activeStage] = 1;
    return true;
}

void Gfx_RebindDisturbedStages(int32_t stageCount)
{
    const int32_t count = std::min(stageCount, kGPUTextureStageCount);
    for (int32_t stage = 0; stage < count; ++stage)
    {
        if (g_TextureStages.disturbed[stage] == 0)
            continue;
        g_TextureStages.forceRebind = 1;
        Gfx_SetTexture(stage, g_TextureStages.textures[stage]);
        g_TextureStages.forceRebind = 0;
        g_TextureStages.disturbed[stage] = 0;
    }
}

void GPUTexture_ForgetOnStages(GPUTexture* texture)
{
    for (int32_t stage = 0; stage < kGPUTextureStageCount; ++stage)
    {
        if (g_TextureStages.textures[stage] == texture)
        {
            g_TextureStages.textures[stage] = nullptr;
            g_TextureStages.disturbed[stage] = 1;
        }
    }
}

void Gfx_CreateDefaultTexture()
{
    Gfx_DestroyDefaultTexture();
    GPUTexture* texture = GPUTexture_CreateEmpty(kDefaultTextureSize, kDefaultTextureSize, kDefaultCreatorValue, 0,
                                                 kGPUTextureFormatRGBA8);
    if (texture == nullptr || texture->pixels == nullptr)
    {
        GPUTexture_Destroy(texture);
        return;
    }
    std::memset(texture->pixels, kOpaqueWhite, kDefaultTextureBytes);
    g_TextureStages.textures[kGPUTextureDefaultSlot] = texture;
    GPUTexture_Upload(texture, false, kMipModeOff);
}

void Gfx_DestroyDefaultTexture()
{
    GPUTexture_Destroy(g_TextureStages.textures[kGPUTextureDefaultSlot]);
}

GPUTexture* Gfx_GetDefaultTexture()
{
    return g_TextureStages.textures[kGPUTextureDefaultSlot];
}
