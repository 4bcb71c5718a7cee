// Render-state values into GL, the applied copies the draw path reads,
// capability detection, the viewport and the display settings.
#include "Files/Graphics_API/CommonOpenGL/GLState.h"

#include <GL/glext.h>
#include <GL/glx.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderProgram.h"
#include "Linux/X11Window.h"

namespace
{

// Turns render-state and sampler values into GL calls and into the copies in g_GLApplied and
// g_GLSamplers. RenderState_ApplyOne stores a value first, then calls a helper that reads the
// whole group back from g_GLApplied, because GL takes blend factors and stencil settings only as a
// set. Culling and the viewport pass through records of what was last sent per context, and
// GLState_ForgetSent must clear these when GL may differ from them. Gfx_DetectCapabilities needs a
// current context and raises the defaults that GLState_Reset puts back.
constexpr uint32_t kInitialAlphaRef = 128;
constexpr float kInitialFogEnd = 0.1f;
// Brings a colour byte into 0..1: 255 gives 1.0 and 51 gives 0.2.
constexpr float kChannelScale = 1.0f / 255.0f;
constexpr char kNoGLSLVersion[] = "0";

// Values outside a map take its last column.
constexpr GLenum kBlendMap[] = {GL_ZERO,
                                GL_ZERO,
                                GL_ONE,
                                GL_SRC_COLOR,
                                GL_ONE_MINUS_SRC_COLOR,
                                GL_SRC_ALPHA,
                                GL_ONE_MINUS_SRC_ALPHA,
                                GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA,
                                GL_DST_COLOR,
                                GL_ONE_MINUS_DST_COLOR,
                                GL_SRC_ALPHA_SATURATE};
// The colour factors 3, 4, 9 and 10 act as their alpha counterparts.
constexpr GLenum kAlphaBlendMap[] = {GL_ZERO,
                                     GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_SRC_ALPHA_SATURATE};
// Taken for value 0 and for 12 upwards, so an unlisted factor removes its side of the blend sum.
constexpr GLenum kBlendMapOther = GL_ZERO;
// Shared by the depth test and the stencil test: value 4 gives GL_LEQUAL in both, and 9 falls back
// to GL_ALWAYS.
constexpr GLenum kCompareMap[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum kCompareMapOther = GL_ALWAYS;
// Values 4 and 7 both give GL_INCR, 5 and 8 both GL_DECR; these stop at the ends of the stencil
// range and do not wrap.
constexpr GLenum kStencilOpMap[] = {GL_KEEP, GL_KEEP,   GL_ZERO, GL_REPLACE, GL_INCR,
                                    GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
constexpr GLenum kStencilOpMapOther = GL_KEEP;

// Entry 0 of each map is a value outside the listed range.
template <size_t N> GLenum MapValue(const GLenum (&map)[N], uint32_t value, GLenum other)
{
    // The lower bound is 1 because entry 0 only fills the slot. With the 12 entries of kBlendMap,
    // 5 gives GL_SRC_ALPHA, while 0 and 12 give `other` without touching the array.
    return value >= 1 && value < N ? map[value] : other;
}

// Cull modes 1 and 2 each cull one winding; which GL front face that is
// depends on whether the target's rows run top-down (the window) or bottom-up
// (a texture).
constexpr uint32_t kCullModeA = 1;
constexpr uint32_t kCullModeB = 2;

// Capability strings.
constexpr char kVersionES11[] = "OpenGL ES-CM 1.1";
constexpr char kVersionES20[] = "OpenGL ES 2.0";
constexpr char kVersionES32[] = "OpenGL ES 3.2";

// Accepts null because GL_String may return it. It matches any substring, so a longer name that
// contains `part` also counts; GL_HasExtension is the whole-name test.
bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

void SetCapability(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Sends the complete set after one factor has changed. Without shader support the two alpha
// factors are left out and the colour factors apply to alpha as well. With it, changing a colour
// factor leaves the alpha pair as it was.
void ApplyBlendFactors()
{
    const GLAppliedState& a = g_GLApplied;
    if (Gfx_ShadersSupported())
        g_GL.BlendFuncSeparate(a.blendSrc, a.blendDest, a.blendSrcAlpha, a.blendDestAlpha);
    else
        glBlendFunc(a.blendSrc, a.blendDest);
}

// Culling as last sent to GL, for the context it was sent to. The cull mode
// is applied again with every projection, mostly unchanged; only what GL
// does not hold is sent.
struct SentCull
{
    GLXContext context; // none: nothing is known
    // Kept apart from frontFaceKnown because the switch can be sent while the winding is not:
    // ApplyCull returns early when culling is off.
    bool switchKnown;
    bool on;
    bool frontFaceKnown;
    GLenum frontFace;
};
SentCull s_sentCull = {};

// The culled winding is picked by glFrontFace alone. glCullFace is not called here, so the result
// relies on GL still culling back faces, which is its default.
void ApplyCull(uint32_t mode)
{
    SentCull& sent = s_sentCull;
    const GLXContext context = glXGetCurrentContext();
    // Another context has its own GL state, so the record starts again with nothing known. With no
    // current context this happens on every call, and nothing is remembered from one call to the
    // next.
    if (context == nullptr || sent.context != context)
        sent = SentCull{context, false, false, false, GL_CCW};
    const bool on = mode == kCullModeA || mode == kCullModeB;
    if (!sent.switchKnown || sent.on != on)
        SetCapability(GL_CULL_FACE, on);
    sent.switchKnown = true;
    sent.on = on;
    // The winding record stays untouched here. It still says what GL holds and is compared again
    // once culling is switched on.
    if (!on)
        return;
    const bool window = RenderTarget_GetOrientation() == kRenderTargetOrientationWindow;
    // Mode 1 gives GL_CCW on the window and GL_CW on a texture; mode 2 gives the reverse. A change
    // of target therefore needs the cull mode applied again, even when the mode itself is the
    // same.
    const GLenum frontFace = (mode == kCullModeA) == window ? GL_CCW : GL_CW;
    if (!sent.frontFaceKnown || sent.frontFace != frontFace)
        glFrontFace(frontFace);
    sent.frontFaceKnown = true;
    sent.frontFace = frontFace;
}

// The rectangle last sent as viewport and scissor (GL coordinates) with the
// scissor test on, for the context it was sent to. Targets and views set the
// same rectangle several times a frame; only a different one is sent. The
// engine's clears switch the scissor test off and on again around a clear.
struct SentViewport
{
    GLXContext context; // none: nothing is known
    GLint x;
    GLint y;
    GLsizei w;
    GLsizei h;
};
SentViewport s_sentViewport = {};

// The context takes part, so the same rectangle is sent again after a switch to another context.
bool SameViewport(const SentViewport& a, const SentViewport& b)
{
    return a.context == b.context && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// g_GLApplied holds the stencil operations as state values, and they become GL enums only here.
// The caller must store its new value before calling, since all three are read back.
void ApplyStencilOp()
{
    const GLAppliedState& a = g_GLApplied;
    glStencilOp(MapValue(kStencilOpMap, a.stencilFail, kStencilOpMapOther),
                MapValue(kStencilOpMap, a.stencilZFail, kStencilOpMapOther),
                MapValue(kStencilOpMap, a.stencilPass, kStencilOpMapOther));
}

// Function, reference and read mask go to GL in one call, so a change to one of them sends the
// other two again from the stored copies.
void ApplyStencilFunc()
{
    const GLAppliedState& a = g_GLApplied;
    glStencilFunc(MapValue(kCompareMap, a.stencilFunc, kCompareMapOther), static_cast<GLint>(a.stencilRef),
                  a.stencilReadMask);
}

// One bit per channel: 15 writes everything, 7 writes colour and leaves the target's alpha alone,
// and 0 writes nothing. Bits above 3 are ignored.
void ApplyColourMask(uint32_t mask)
{
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// Embedded-GL version classes; a desktop version text matches none.
void DetectVersionClass(const char* version)
{
    GLCapabilities& caps = g_GLCaps;
    if (Contains(version, kVersionES11))
    {
        caps.esMajor = 1;
        caps.esMinor = 1;
    }
    else if (Contains(version, kVersionES20))
    {
        // A text that holds both the 2.0 and the 3.2 string counts as 3.2; one with 3.2 alone is
        // caught by the next branch.
        caps.esMajor = Contains(version, kVersionES32) ? 3 : 2;
        caps.esMinor = Contains(version, kVersionES32) ? 2 : 0;
    }
    else if (Contains(version, kVersionES32))
    {
        caps.esMajor = 3;
        caps.esMinor = 2;
    }
    else
        return;
    // Reached only for a recognised embedded text. Any other text, null included, has already
    // returned and leaves the version class and the flags as they were.
    caps.bufferObjects = true;
    g_pConsole->Output("OpenGL: VBOs supported\n");
    if (caps.esMajor >= 2)
    {
        // Detection has no branch that clears this flag; it can only confirm or raise it.
        g_NonPowerOfTwoTextures = true;
        g_pConsole->Output("OpenGL: Non-power-of-two textures supported\n");
    }
}

void DetectGLSLVersion()
{
    GLCapabilities& caps = g_GLCaps;
    // The fallback is written first, so both early returns below leave a valid, terminated text
    // behind.
    std::snprintf(caps.glslVersion, sizeof(caps.glslVersion), "%s", kNoGLSLVersion);
    if (!Gfx_ShadersSupported())
        return;
    const char* glsl = GL_String(GL_SHADING_LANGUAGE_VERSION);
    if (glsl == nullptr)
    {
        g_pConsole->Output("Error finding GLSL version, using 0\n");
        return;
    }
    // snprintf cuts a longer driver string to the size of the array and still terminates it.
    std::snprintf(caps.glslVersion, sizeof(caps.glslVersion), "%s", glsl);
    g_pConsole->Output("OpenGL GLSL: version string %s\n", glsl);
}

// A scratch texture takes an anisotropy of 1 without error when the extension
// really works.
void DetectAnisotropy()
{
    // Empties GL's error queue. An older error left there would be read after glTexParameterf and
    // taken for a failure of the extension.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint scratch = 0;
    glGenTextures(1, &scratch);
    glBindTexture(GL_TEXTURE_2D, scratch);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    if (glGetError() == GL_NO_ERROR)
    {
        // Stays 1 if the query writes nothing, so the recorded maximum is still usable.
        GLfloat maximum = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
        g_GLCaps.anisotropic = true;
        g_GLCaps.maxAnisotropy = static_cast<int>(maximum);
        g_pConsole->Output("Anisotropic filtering supported, max aniso %d\n", g_GLCaps.maxAnisotropy);
    }
    // Deleting a bound texture makes GL bind 0 in its place on the active unit.
    glDeleteTextures(1, &scratch);
    // The stage's recorded texture is no longer bound in GL.
    const int32_t stage = g_TextureStages.activeStage;
    if (stage >= 0 && stage < kGPUTextureStageCount)
        g_TextureStages.disturbed[stage] = 1;
}

// Works on one extension string; if GL returns null, every test fails and the flags set inside the
// branches keep their defaults.
void DetectExtensions()
{
    GLCapabilities& caps = g_GLCaps;
    const char* extensions = GL_String(GL_EXTENSIONS);
    if (Contains(extensions, "GL_OES_depth24"))
    {
        caps.depth24 = true;
        g_pConsole->Output("OpenGL: 24bit depth supported\n");
    }
    if (Contains(extensions, "GL_OES_packed_depth_stencil"))
    {
        caps.packedDepthStencil = true;
        g_pConsole->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    if (Contains(extensions, "GL_OES_stencil8"))
    {
        caps.separateStencil8 = true;
        g_pConsole->Output("OpenGL: seperate 8bit stencil supported\n");
    }
    if (Contains(extensions, "GL_EXT_texture_filter_anisotropic"))
        DetectAnisotropy();
    // Assigned either way, unlike the other flags, so a missing extension also clears it.
    caps.textureRG = GL_HasExtension(extensions, "GL_ARB_texture_rg");
    if (Contains(extensions, "GL_OES_texture_npot"))
    {
        g_NonPowerOfTwoTextures = true;
        g_pConsole->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
}

} // namespace

// Looks at each place where the name occurs and accepts only one bounded by spaces or by the ends
// of the string.
bool GL_HasExtension(const char* extensions, const char* name)
{
    // An empty name is refused because strstr finds it everywhere, even at the terminator, from
    // where `at + 1` would step past the string.
    if (extensions == nullptr || name == nullptr || name[0] == '\0')
        return false;
    const size_t length = std::strlen(name);
    // A partial hit does not end the search. Looking for "GL_a" in "GL_ab GL_a", the first hit is
    // followed by 'b' and rejected; the search goes on one character later and finds the second.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        // The test for the start of the string comes first, so at[-1] is never read in front of
        // it.
        const bool startsName = at == extensions || at[-1] == ' ';
        const bool endsName = at[length] == '\0' || at[length] == ' ';
        if (startsName && endsName)
            return true;
    }
    return false;
}

// The text belongs to GL and must not be freed by the caller.
const char* GL_String(uint32_t name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : nullptr;
}

namespace
{

// Fields not set here stay zero from the braces: depth test, alpha test, fog, lighting, cull mode
// and fog start. Only the copy is built and no GL call is made, so it also serves as a static
// initialiser.
constexpr GLAppliedState InitialApplied()
{
    GLAppliedState a{};
    // What a fresh GL context holds.
    a.blendSrc = GL_ONE;
    a.blendDest = GL_ZERO;
    a.blendSrcAlpha = GL_ONE;
    a.blendDestAlpha = GL_ZERO;
    a.alphaRef = kInitialAlphaRef;
    a.fogEnd = kInitialFogEnd;
    a.fogColour[3] = 1.0f;
    // From here on the fields take state values straight from the defaults table, whereas the
    // blend factors above are already GL enums.
    a.colourMask = g_RenderStateDefaults[kRSColourWriteEnable];
    a.stencilFunc = g_RenderStateDefaults[kRSStencilFunc];
    a.stencilRef = g_RenderStateDefaults[kRSStencilRef];
    a.stencilReadMask = g_RenderStateDefaults[kRSStencilReadMask];
    a.stencilFail = g_RenderStateDefaults[kRSStencilFail];
    a.stencilZFail = g_RenderStateDefaults[kRSStencilZFail];
    a.stencilPass = g_RenderStateDefaults[kRSStencilPass];
    return a;
}

constexpr GLSamplerStates InitialSamplers()
{
    GLSamplerStates s{};
    for (int stage = 0; stage < kGLSamplerStages; ++stage)
    {
        s.magFilter[stage] = g_SamplerStateDefaults[kSSMagFilter];
        s.minFilter[stage] = g_SamplerStateDefaults[kSSMinFilter];
        s.wrapU[stage] = g_SamplerStateDefaults[kSSAddressU];
        s.wrapV[stage] = g_SamplerStateDefaults[kSSAddressV];
        s.mipFilter[stage] = g_SamplerStateDefaults[kSSMipFilter];
        // The defaults table keeps floats as their 32-bit patterns, so 0x3F800000 stands for 1.0.
        // A plain conversion would give a huge number instead.
        s.minLod[stage] = std::bit_cast<float>(g_SamplerStateDefaults[kSSMinMip]);
        s.maxLod[stage] = std::bit_cast<float>(g_SamplerStateDefaults[kSSMaxMip]);
        s.lodBias[stage] = std::bit_cast<float>(g_SamplerStateDefaults[kSSMipBias]);
        s.maxAniso[stage] = g_SamplerStateDefaults[kSSMaxAniso];
    }
    return s;
}

// Detection turns most of these flags on but clears none except textureRG, so a flag that starts
// true stays true until code elsewhere changes it.
constexpr GLCapabilities InitialCapabilities()
{
    GLCapabilities caps{};
    caps.bufferObjects = true;
    caps.depth24 = true;
    caps.packedDepthStencil = true;
    caps.separateStencil8 = false;
    caps.depthStencilAttachment = true;
    caps.lodBias = true;
    caps.lodClamp = true;
    caps.anisotropic = false;
    caps.maxAnisotropy = 1;
    caps.textureRG = false;
    caps.esMajor = 1;
    caps.esMinor = 0;
    // The rest of the array is zero from the braces, so this one character makes the terminated
    // text "0".
    caps.glslVersion[0] = kNoGLSLVersion[0];
    return caps;
}

} // namespace

GLAppliedState g_GLApplied = InitialApplied();
GLSamplerStates g_GLSamplers = InitialSamplers();
GLCapabilities g_GLCaps = InitialCapabilities();
// All zero until the first Gfx_SetViewportRect; a restore before that sends an empty rectangle.
GfxViewportRect g_GfxViewport;
bool g_GfxVerticalSync = false;
int32_t g_GfxDisplayAntiAlias = 0;

// An empty record has a null context. ApplyCull and Gfx_SetViewportRect treat that as nothing
// known, so their next call sends everything.
void GLState_ForgetSent()
{
    s_sentCull = {};
    s_sentViewport = {};
}

// Resets memory only. GL keeps its own state until the values are applied again, and the
// remembered viewport rectangle and the vertical-sync flag are not touched.
void GLState_Reset()
{
    GLState_ForgetSent();
    g_GLApplied = InitialApplied();
    g_GLSamplers = InitialSamplers();
    g_GLCaps = InitialCapabilities();
    g_MaxTextureSize = kInitialMaxTextureSize;
    g_NonPowerOfTwoTextures = true;
}

// States fall into three groups. Alpha test, alpha reference, fog and lighting are only stored for
// other code to read. Depth write, depth function, the blend and stencil switches and the stencil
// write mask go straight to GL without a copy. The others do both, storing before sending.
void RenderState_ApplyOne(int id, uint32_t value)
{
    GLAppliedState& a = g_GLApplied;
    switch (id)
    {
    case kRSZTestEnable:
        a.depthTest = value != 0;
        SetCapability(GL_DEPTH_TEST, value != 0);
        break;
    case kRSZWriteEnable:
        glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
        break;
    case kRSAlphaTestEnable:
        a.alphaTest = value != 0;
        break;
    case kRSSrcBlend:
        // Stored as a GL enum, unlike the stencil fields, because ApplyBlendFactors passes it on
        // unmapped.
        a.blendSrc = MapValue(kBlendMap, value, kBlendMapOther);
        ApplyBlendFactors();
        break;
    case kRSDestBlend:
        a.blendDest = MapValue(kBlendMap, value, kBlendMapOther);
        ApplyBlendFactors();
        break;
    case kRSCullMode:
        a.cullMode = value;
        ApplyCull(value);
        break;
    case kRSZFunc:
        glDepthFunc(MapValue(kCompareMap, value, kCompareMapOther));
        break;
    case kRSAlphaRef:
        a.alphaRef = value;
        break;
    case kRSBlendEnable:
        SetCapability(GL_BLEND, value != 0);
        break;
    case kRSFogEnable:
        a.fog = value != 0;
        break;
    case kRSFogColour:
        // Red is the lowest byte. 0x00FF8000 gives red 0, green 128/255 (about 0.5) and blue 1.
        // The top byte is ignored and alpha is fixed at 1.
        a.fogColour[0] = static_cast<float>(value & 0xFF) * kChannelScale;
        a.fogColour[1] = static_cast<float>((value >> 8) & 0xFF) * kChannelScale;
        a.fogColour[2] = static_cast<float>((value >> 16) & 0xFF) * kChannelScale;
        a.fogColour[3] = 1.0f;
        break;
    case kRSFogStart:
        a.fogStart = RenderState_BitsFloat(value);
        break;
    case kRSFogEnd:
        a.fogEnd = RenderState_BitsFloat(value);
        break;
    case kRSLighting:
        a.lighting = value != 0;
        break;
    case kRSColourWriteEnable:
        a.colourMask = value;
        ApplyColourMask(value);
        break;
    case kRSStencilEnable:
        SetCapability(GL_STENCIL_TEST, value != 0);
        break;
    case kRSStencilFail:
        a.stencilFail = value;
        ApplyStencilOp();
        break;
    case kRSStencilZFail:
        a.stencilZFail = value;
        ApplyStencilOp();
        break;
    case kRSStencilPass:
        a.stencilPass = value;
        ApplyStencilOp();
        break;
    case kRSStencilFunc:
        a.stencilFunc = value;
        ApplyStencilFunc();
        break;
    case kRSStencilRef:
        a.stencilRef = value;
        ApplyStencilFunc();
        break;
    case kRSStencilReadMask:
        a.stencilReadMask = value;
        ApplyStencilFunc();
        break;
    case kRSStencilWriteMask:
        glStencilMask(value);
        break;
    case kRSSrcBlendAlpha:
        // Without shader support the value is not stored either, so the alpha factors keep their
        // earlier values.
        if (!Gfx_ShadersSupported())
            break;
        a.blendSrcAlpha = MapValue(kAlphaBlendMap, value, kBlendMapOther);
        ApplyBlendFactors();
        break;
    case kRSDestBlendAlpha:
        if (!Gfx_ShadersSupported())
            break;
        a.blendDestAlpha = MapValue(kAlphaBlendMap, value, kBlendMapOther);
        ApplyBlendFactors();
        break;
    default:
        break;
    }
}

// Makes no GL call itself: it stores the value, advances the sampler generation and hands the
// stage on to Gfx_ApplySamplerForStage.
void RenderState_ApplySampler(int stage, int id, uint32_t value)
{
    // Stops a stage outside 0..7 before it is used as an array index.
    if (stage < 0 || stage >= kGLSamplerStages)
        return;
    GLSamplerStates& s = g_GLSamplers;
    switch (id)
    {
    case kSSMagFilter:
        s.magFilter[stage] = value;
        break;
    case kSSMinFilter:
        s.minFilter[stage] = value;
        break;
    case kSSAddressU:
        s.wrapU[stage] = value;
        break;
    case kSSAddressV:
        s.wrapV[stage] = value;
        break;
    case kSSMipFilter:
        s.mipFilter[stage] = value;
        break;
    case kSSMinMip:
        s.minLod[stage] = RenderState_BitsFloat(value);
        break;
    case kSSMaxMip:
        s.maxLod[stage] = RenderState_BitsFloat(value);
        break;
    case kSSMipBias:
        s.lodBias[stage] = RenderState_BitsFloat(value);
        break;
    case kSSMaxAniso:
        s.maxAniso[stage] = value;
        break;
    default:
        break;
    }
    // Also reached for an id that has no copy here, so such a change still brings the stage up to
    // date. The value and the new generation must both be in place before the stage is applied.
    Gfx_NextSamplerGeneration();
    Gfx_ApplySamplerForStage(stage);
}

void Gfx_SetViewportRect(int x, int y, int w, int h)
{
    // Stored in the caller's coordinates before the early return below, so a restore always starts
    // from the latest request.
    g_GfxViewport = GfxViewportRect{x, y, w, h};
    int glY = y;
    // GL counts rows from the bottom of the window. With a height of 720, y = 100 and h = 200 give
    // 720 - 100 - 200 = 420. For a texture target y is passed on unchanged.
    if (RenderTarget_GetOrientation() == kRenderTargetOrientationWindow)
        glY = Gfx_GetDefaultTargetHeight() - y - h;
    const GLXContext context = glXGetCurrentContext();
    const SentViewport wanted{context, x, glY, w, h};
    // The comparison uses GL coordinates, so the same request is sent again after the orientation
    // or the window height has changed. Code that sets the viewport or scissor directly must call
    // Gfx_RestoreViewportRect, or this test would skip a needed call.
    if (context != nullptr && SameViewport(s_sentViewport, wanted))
        return;
    glEnable(GL_SCISSOR_TEST);
    glViewport(x, glY, w, h);
    glScissor(x, glY, w, h);
    s_sentViewport = wanted;
}

// Goes through Gfx_SetViewportRect again, so the flip is worked out for the target in use now and
// not for the one at the time of the first call.
void Gfx_RestoreViewportRect()
{
    // Callers set GL's viewport or scissor themselves before.
    s_sentViewport = {};
    const GfxViewportRect rect = g_GfxViewport;
    Gfx_SetViewportRect(rect.x, rect.y, rect.w, rect.h);
}

void Gfx_DetectCapabilities()
{
    const char* version = GL_String(GL_VERSION);
    const char* vendor = GL_String(GL_VENDOR);
    g_pConsole->Output("OpenGL: version string %s\n", version != nullptr ? version : "");
    g_pConsole->Output("OpenGL: vendor string %s\n", vendor != nullptr ? vendor : "");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A failed query leaves maxSize at 0, and the earlier limit is then kept.
    if (maxSize > 0)
        g_MaxTextureSize = maxSize;
    DetectGLSLVersion();
    DetectVersionClass(version);
    DetectExtensions();
}

void Gfx_ResetDisplay(int antialias, bool verticalSync)
{
    (void)antialias; // this back end has no multisampled window
    g_GfxVerticalSync = verticalSync;
    Display_ApplyVSync(verticalSync);
}

int32_t Gfx_GetDisplayAntiAlias()
{
    return g_GfxDisplayAntiAlias;
}
