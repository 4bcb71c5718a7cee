// The target stack and render-target framebuffers. Every framebuffer call goes
// through g_GL and is skipped when the driver offers no framebuffer objects:
// render targets then never get a framebuffer and drawing stays on the window.
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"

#include <GL/gl.h>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

namespace
{

constexpr int32_t kSizeUnknown = -1;
// Texture flags that ask for a depth/stencil attachment.
constexpr uint32_t kDepthStencilFlags = kGPUTextureFlagDepth | kGPUTextureFlagStencil;
// The mip mode a colour target is uploaded with when it has no GL texture.
constexpr int32_t kColourTargetMipMode = kMipModeOn;

// Everything the module remembers between calls. The stack holds what each level targets, while
// currentFramebuffer, width and height mirror what is in force now, so the queries need no
// read-back from GL.
struct RenderTargetModule
{
    // One more than the highest depth, because depth is itself an index: 0 is the window and 100
    // the last valid entry.
    RenderTargetEntry stack[kRenderTargetMaxDepth + 1];
    int32_t depth;
    // Framebuffer 0 is the window. Temporary binds such as the one in GPUTexture_CreateFramebuffer
    // leave this alone, which is how they know what to bind again.
    int32_t currentFramebuffer;
    int32_t width;
    int32_t height;
    int32_t attachmentLimit;
    GLenum windowDrawBuffer;
    bool initialised;
    int32_t orientation;
    const char* bindFile;
    int32_t bindLine;
};

// With initialised false, the next operation that calls EnsureInitialised runs RenderTarget_Init,
// so assigning this value is a complete reset.
constexpr RenderTargetModule kInitialModule = {
    {}, 0, 0, kSizeUnknown, kSizeUnknown, 1, GL_BACK, false, kRenderTargetOrientationWindow, "", 0};

RenderTargetModule s_RT = kInitialModule;

void EnsureInitialised()
{
    if (!s_RT.initialised)
        RenderTarget_Init();
}

RenderTargetEntry& Top()
{
    return s_RT.stack[s_RT.depth];
}

// Extra colour targets the attachment limit allows (0..3).
int32_t ExtraTargetLimit()
{
    return s_RT.attachmentLimit - 1;
}

// Acts on whichever framebuffer is bound at the moment, so the intended one must be bound first.
// Slot 0 is the framebuffer's own texture, 1..3 the extra targets; texture name 0 detaches.
void AttachColour(int32_t slot, int32_t glTexture)
{
    if (!g_GL.haveFramebuffers)
        return;
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + slot, GL_TEXTURE_2D,
                              static_cast<GLuint>(glTexture), 0);
}

// Detaches and forgets the extra colour targets of the top entry.
void DetachExtraTargets()
{
    RenderTargetEntry& top = Top();
    for (int32_t i = 0; i < ExtraTargetLimit(); ++i)
    {
        if (top.extraTextures[i] == 0)
            continue;
        AttachColour(i + 1, 0);
        top.extraTextures[i] = 0;
    }
}

GLuint NewRenderbuffer(GLenum storage, int32_t width, int32_t height)
{
    GLuint name = 0;
    g_GL.GenRenderbuffers(1, &name);
    g_GL.BindRenderbuffer(GL_RENDERBUFFER, name);
    g_GL.RenderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    return name;
}

void AttachRenderbuffer(GLenum attachment, GLuint name)
{
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, name);
}

// Either flag brings both buffers where the driver allows it. The names go into the texture's
// depthBuffer and stencilBuffer; with packed storage the single name sits in depthBuffer and
// stencilBuffer is not touched.
void CreateDepthStencil(GPUTexture* texture, int32_t width, int32_t height)
{
    if (g_GLCaps.packedDepthStencil)
    {
        const GLuint name = NewRenderbuffer(GL_DEPTH24_STENCIL8, width, height);
        texture->depthBuffer = static_cast<int32_t>(name);
        if (g_GLCaps.depthStencilAttachment)
        {
            AttachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, name);
        }
        else
        {
            // Without the combined attachment point the same renderbuffer is attached twice, once
            // for each half.
            AttachRenderbuffer(GL_DEPTH_ATTACHMENT, name);
            AttachRenderbuffer(GL_STENCIL_ATTACHMENT, name);
        }
        return;
    }
    const GLenum depthStorage = g_GLCaps.depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
    const GLuint depth = NewRenderbuffer(depthStorage, width, height);
    texture->depthBuffer = static_cast<int32_t>(depth);
    AttachRenderbuffer(GL_DEPTH_ATTACHMENT, depth);
    // Without a separate 8-bit stencil format the target ends up with depth alone.
    if (g_GLCaps.separateStencil8)
    {
        const GLuint stencil = NewRenderbuffer(GL_STENCIL_INDEX8, width, height);
        texture->stencilBuffer = static_cast<int32_t>(stencil);
        AttachRenderbuffer(GL_STENCIL_ATTACHMENT, stencil);
        g_pConsole->Output("StencilID: %d\n", static_cast<int>(stencil));
    }
}

// The new target starts transparent black with depth 1 and stencil 0; the
// remembered viewport and scissor are put back afterwards.
void ClearNewTarget(int32_t width, int32_t height)
{
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    // glClear obeys the scissor test, so the test is off during the clear. It is on afterwards,
    // whatever its state was before.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    Gfx_RestoreViewportRect();
}

} // namespace

void RenderTarget_Init()
{
    s_RT = kInitialModule;
    s_RT.width = Gfx_GetDefaultTargetWidth();
    s_RT.height = Gfx_GetDefaultTargetHeight();
    RenderTargetEntry& window = s_RT.stack[0];
    window = {};
    window.width = s_RT.width;
    window.height = s_RT.height;

    GLint limit = 1;
    if (g_GL.haveFramebuffers)
        glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &limit);
    // A driver that reports 8 gives 4 here, hence three extra targets; without framebuffer objects
    // the limit stays 1 and there are none.
    if (limit > kRenderTargetMaxColourAttachments)
        limit = kRenderTargetMaxColourAttachments;
    s_RT.attachmentLimit = limit < 1 ? 1 : limit;

    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // RenderTarget_ApplyDrawBuffers hands this value to glDrawBuffer for the window, so GL_NONE,
    // which would discard all colour, is replaced by the back buffer.
    s_RT.windowDrawBuffer = drawBuffer == GL_NONE ? GL_BACK : static_cast<GLenum>(drawBuffer);
    s_RT.initialised = true;
}

void RenderTarget_Shutdown()
{
    s_RT = kInitialModule;
}

bool RenderTarget_Push()
{
    EnsureInitialised();
    if (s_RT.depth >= kRenderTargetMaxDepth)
        return false;
    // No GL call is made: the copy names the same target until RenderTarget_Bind rewrites it, and
    // the entry below is what RenderTarget_Pop goes back to.
    s_RT.stack[s_RT.depth + 1] = s_RT.stack[s_RT.depth];
    ++s_RT.depth;
    return true;
}

bool RenderTarget_SetColourTarget(int32_t slot, GPUTexture* texture)
{
    EnsureInitialised();
    if (slot < 0 || slot >= s_RT.attachmentLimit || texture == nullptr)
        return false;
    // Vertices still queued belong to the old target and must be drawn before the binding changes.
    VertexBatch_Flush();
    if (texture->glTexture == kGPUTextureNoName)
    {
        GPUTexture_Release(texture);
        GPUTexture_Upload(texture, true, kColourTargetMipMode);
    }
    if (slot == 0)
    {
        // A texture without a framebuffer of its own, as when the driver has no framebuffer
        // objects, leaves the target and the orientation unchanged, and the call still returns
        // true.
        if (texture->framebuffer > 0)
        {
            RenderTarget_Bind(texture->framebuffer, texture->width, texture->height);
            s_RT.orientation = kRenderTargetOrientationTexture;
        }
        return true;
    }
    RenderTargetEntry& top = Top();
    if (top.framebuffer != 0)
    {
        AttachColour(slot, texture->glTexture);
        top.extraTextures[slot - 1] = texture->glTexture;
        RenderTarget_ApplyDrawBuffers();
    }
    return true;
}

bool RenderTarget_Pop()
{
    EnsureInitialised();
    VertexBatch_Flush();
    // Has to come before the bind below, while the framebuffer that carries the extra targets is
    // still bound.
    DetachExtraTargets();
    RenderTargetEntry below = {};
    below.width = kSizeUnknown;
    below.height = kSizeUnknown;
    if (s_RT.depth > 0)
        below = s_RT.stack[s_RT.depth - 1];
    RenderTarget_BindFramebuffer(below.framebuffer);
    s_RT.currentFramebuffer = below.framebuffer;
    s_RT.width = below.width;
    s_RT.height = below.height;
    if (s_RT.depth > 0)
        --s_RT.depth;
    // Back at depth 0 the window orientation applies again; at greater depths the orientation
    // stays as it was.
    if (s_RT.depth < 1)
        s_RT.orientation = kRenderTargetOrientationWindow;
    return true;
}

// Rewrites the top entry in place, so without a RenderTarget_Push before it the old target is not
// remembered. The orientation is left to the caller; RenderTarget_SetColourTarget sets it after
// this returns.
void RenderTarget_Bind(int32_t framebuffer, int32_t width, int32_t height)
{
    EnsureInitialised();
    // The old framebuffer is still bound here; after the bind the detach would hit the new one.
    DetachExtraTargets();
    RenderTarget_BindFramebuffer(framebuffer);
    s_RT.currentFramebuffer = framebuffer;
    s_RT.width = width;
    s_RT.height = height;
    RenderTargetEntry& top = Top();
    top.framebuffer = framebuffer;
    top.width = width;
    top.height = height;
    RenderTarget_ApplyDrawBuffers();
}

void RenderTarget_ApplyDrawBuffers()
{
    EnsureInitialised();
    const RenderTargetEntry& top = Top();
    if (top.framebuffer == 0)
    {
        glDrawBuffer(s_RT.windowDrawBuffer);
        return;
    }
    // Attachment 0 is in the list from the start and empty slots are skipped: extra targets 1 and
    // 3 alone give attachments 0, 1 and 3 with count 3.
    GLenum buffers[kRenderTargetMaxColourAttachments] = {GL_COLOR_ATTACHMENT0};
    GLsizei count = 1;
    for (int32_t i = 0; i < ExtraTargetLimit(); ++i)
    {
        if (top.extraTextures[i] != 0)
            buffers[count++] = GL_COLOR_ATTACHMENT1 + i;
    }
    g_GL.DrawBuffers(count, buffers);
}

// Changes the GL binding without touching currentFramebuffer or the stack. Callers that move the
// target for good record it themselves; temporary binds do not.
void RenderTarget_BindFramebuffer(int32_t framebuffer, const char* file, int32_t line)
{
    s_RT.bindFile = file;
    s_RT.bindLine = line;
    if (framebuffer == kRenderTargetNoFramebuffer)
        g_pConsole->Output("File: %s\n, Line: %d\n\n", s_RT.bindFile, static_cast<int>(s_RT.bindLine));
    if (g_GL.haveFramebuffers)
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
}

void GPUTexture_CreateFramebuffer(GPUTexture* texture, int32_t width, int32_t height)
{
    if (texture == nullptr || !g_GL.haveFramebuffers)
        return;
    EnsureInitialised();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLuint framebuffer = 0;
    g_GL.GenFramebuffers(1, &framebuffer);
    texture->framebuffer = static_cast<int32_t>(framebuffer);
    texture->flags &= ~kGPUTextureFlagOpaque;
    RenderTarget_BindFramebuffer(texture->framebuffer);
    AttachColour(0, texture->glTexture);
    if ((texture->flags & kDepthStencilFlags) != 0)
        CreateDepthStencil(texture, width, height);

    ClearNewTarget(width, height);

    const GLenum status = g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        g_pConsole->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", static_cast<unsigned>(status),
                           static_cast<int>(status));
    // currentFramebuffer was not changed above, so this puts back the target that was in force.
    RenderTarget_BindFramebuffer(s_RT.currentFramebuffer);
}

int32_t RenderTarget_GetOrientation()
{
    return s_RT.orientation;
}

void RenderTarget_SetOrientation(int32_t orientation)
{
    s_RT.orientation = orientation;
}

int32_t RenderTarget_GetWidth()
{
    return s_RT.width;
}

int32_t RenderTarget_GetHeight()
{
    return s_RT.height;
}

void RenderTarget_SetSize(int32_t width, int32_t height)
{
    s_RT.width = width;
    s_RT.height = height;
    // While the window is the target its entry follows, so a pop back to the
    // window after a resize restores the new size.
    if (s_RT.initialised && s_RT.depth == 0)
    {
        s_RT.stack[0].width = width;
        s_RT.stack[0].height = height;
    }
}

void RenderTarget_SetWindowSize(int32_t width, int32_t height)
{
    if (!s_RT.initialised)
        return;
    s_RT.stack[0].width = width;
    s_RT.stack[0].height = height;
    // At greater depths the current size belongs to the entry on top; the new window size is
    // picked up by the pop that reaches entry 0.
    if (s_RT.depth == 0)
    {
        s_RT.width = width;
        s_RT.height = height;
    }
}

int32_t RenderTarget_GetCurrentFramebuffer()
{
    return s_RT.currentFramebuffer;
}

int32_t RenderTarget_GetDepth()
{
    return s_RT.depth;
}

const RenderTargetEntry& RenderTarget_GetTop()
{
    EnsureInitialised();
    return Top();
}

int32_t RenderTarget_GetAttachmentLimit()
{
    EnsureInitialised();
    return s_RT.attachmentLimit;
}

// Checked without initialising the stack, since before that no texture can be a target.
bool RenderTarget_IsTextureBound(const GPUTexture* texture)
{
    if (texture == nullptr || !s_RT.initialised)
        return false;
    const RenderTargetEntry& top = Top();
    // The test for above 0 keeps a texture with no framebuffer from matching the window, which is
    // 0 as well.
    if (top.framebuffer > 0 && texture->framebuffer == top.framebuffer)
        return true;
    // Unused slots hold 0, so a texture without a GL name must not reach the comparison below.
    if (texture->glTexture <= 0)
        return false;
    for (int32_t i = 0; i < kRenderTargetExtraTargets; ++i)
    {
        if (top.extraTextures[i] == texture->glTexture)
            return true;
    }
    return false;
}
