// The GL side of the render state: one state or sampler value turned into GL
// calls, the copies of applied values that the draw path, the shaders and the
// texture sampler cache read, what the GL implementation supports, the
// viewport, and pixel moves between GL and memory (GLPixels.cpp).
//
// Main thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>

struct GPUTexture;

// Copies of the render state as GL last received it.
struct GLAppliedState
{
    uint8_t depthTest;
    uint8_t alphaTest;
    uint8_t fog;
    uint8_t lighting;
    GLenum blendSrc;
    GLenum blendDest;
    GLenum blendSrcAlpha;
    GLenum blendDestAlpha;
    uint32_t cullMode; // the last value of state 8
    uint32_t alphaRef; // 0..255
    float fogStart;
    float fogEnd;
    float fogColour[4];   // r, g, b, 1.0
    uint32_t colourMask;  // bit 0 red, 1 green, 2 blue, 3 alpha
    uint32_t stencilFunc; // state values, not GL enums
    uint32_t stencilRef;
    uint32_t stencilReadMask;
    uint32_t stencilFail;
    uint32_t stencilZFail;
    uint32_t stencilPass;
};
extern GLAppliedState g_GLApplied;

// Sampler states as applied, per texture stage (ids 0..8; the mip-enable id
// has no copy here). They are stored before the stage's texture is brought up
// to date, so the texture sampler cache reads its values from here (the
// render state's applied copy changes only after the apply returns). Every
// applied sampler state also advances the sampler generation (GPUTexture.h).
constexpr int kGLSamplerStages = 8;
struct GLSamplerStates
{
    uint32_t magFilter[kGLSamplerStages];
    uint32_t minFilter[kGLSamplerStages];
    uint32_t wrapU[kGLSamplerStages];
    uint32_t wrapV[kGLSamplerStages];
    uint32_t mipFilter[kGLSamplerStages];
    float minLod[kGLSamplerStages];
    float maxLod[kGLSamplerStages];
    float lodBias[kGLSamplerStages];
    uint32_t maxAniso[kGLSamplerStages];
};
extern GLSamplerStates g_GLSamplers;

// What the GL implementation supports, filled by Gfx_DetectCapabilities. The
// texture limits (maximum size, non-power-of-two sizes) are the texture
// layer's g_MaxTextureSize and g_NonPowerOfTwoTextures, which detection fills.
constexpr int kGLSLVersionTextMax = 256;
struct GLCapabilities
{
    bool bufferObjects;
    bool depth24;
    bool packedDepthStencil;
    bool separateStencil8;
    bool depthStencilAttachment; // the combined attachment point exists
    bool lodBias;
    bool lodClamp;
    bool anisotropic;
    int maxAnisotropy;
    bool textureRG; // one- and two-channel textures (GL_ARB_texture_rg)
    int esMajor;    // version class of embedded GL; 1.0 for desktop GL
    int esMinor;
    char glslVersion[kGLSLVersionTextMax];
};
extern GLCapabilities g_GLCaps;

// Whether `name` is one of the space-separated names of an extension string
// (a whole name: "GL_ARB_texture_rg" is not found in "GL_ARB_texture_rgb10_a2ui").
bool GL_HasExtension(const char* extensions, const char* name);

// The last viewport given to Gfx_SetViewportRect, in the caller's
// coordinates (top-left origin).
struct GfxViewportRect
{
    int x;
    int y;
    int w;
    int h;
};
extern GfxViewportRect g_GfxViewport;

// The vertical-sync flag of the display settings.
extern bool g_GfxVerticalSync;
// The display's anti-aliasing value that `display_aa` reads: 0, since this
// back end has no multisampled window and nothing sets it.
extern int32_t g_GfxDisplayAntiAlias;

// Every copy, sampler array and capability back to its initial value.
void GLState_Reset();
// Forgets what GL was last sent where a value is sent only when it differs
// from that (culling, the viewport and scissor rectangle): the next apply
// sends it. For a new context and for re-applying everything.
void GLState_ForgetSent();

// One render state into GL (ids without a GL effect, and ids above 35, change
// nothing).
void RenderState_ApplyOne(int id, uint32_t value);
// One sampler state (stage 0..7) into the stage's arrays; brings the stage's
// texture up to date.
void RenderState_ApplySampler(int stage, int id, uint32_t value);

// Viewport and scissor to the rectangle (top-left origin; turned while the
// window is the target), and the scissor test on; nothing is sent when GL
// already holds them.
void Gfx_SetViewportRect(int x, int y, int w, int h);
// Sets the remembered rectangle in GL again, also when GL was last sent it
// (for callers that set GL's viewport or scissor themselves).
void Gfx_RestoreViewportRect();

void Gfx_DetectCapabilities();
// The driver's string of `name` (GL_VENDOR ...) on the current context; null
// when it has none.
const char* GL_String(uint32_t name);
// The antialiasing level is ignored; the vertical-sync flag is kept and handed
// to the window.
void Gfx_ResetDisplay(int antialias, bool verticalSync);
int32_t Gfx_GetDisplayAntiAlias();

// Pixel transfers; every returned block is RGBA bytes from the engine
// allocator (ZK_FREE) or null.
//
// The window rectangle (x, y, *w, *h), top-left origin, first row the top.
// The size is clipped to the window and written back; null when nothing of it
// is inside the window.
uint8_t* Screen_ReadPixels(int x, int y, int* w, int* h);
// A rectangle of a texture, rows in GL order; null when the texture has
// neither GL pixels nor source pixels.
uint8_t* Texture_ReadPixels(GPUTexture* texture, int x, int y, int w, int h);
// A rectangle of a render-target texture read through its framebuffer, rows
// in GL order; null when it has no framebuffer.
uint8_t* Surface_ReadPixels(GPUTexture* texture, int x, int y, int w, int h);
// Writes a w x h block (rows w texels apart) at (x, y), clipped to the
// texture.
void Texture_WritePixels(const uint8_t* pixels, GPUTexture* texture, int x, int y, int w, int h);
// Draws (sx, sy, w, h) of the source onto the destination's framebuffer at
// (x, y) under the current blend states.
void Surface_CopyTexture(GPUTexture* destination, int x, int y, GPUTexture* source, int sx, int sy, int w, int h);
// interface settled
