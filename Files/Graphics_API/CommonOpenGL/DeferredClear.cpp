// Held depth/stencil clears: a small table of framebuffers and their stencil
// values, and the GL clear done when a draw needs it.
#include "Files/Graphics_API/CommonOpenGL/DeferredClear.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"

namespace
{

// glClear always clears depth to the far plane.
constexpr double kFarDepth = 1.0;
// A clear obeys the stencil write mask, so all its bits must be on for every stencil bit to be
// reset.
constexpr GLuint kAllStencilBits = 0xFFFFFFFFu;

// One table slot. `used` alone says whether it is live: framebuffer 0 is the window, so a zero
// name cannot mark a free slot.
struct HeldClear
{
    uint32_t framebuffer;
    int32_t stencil;
    bool used;
};

HeldClear s_held[kDeferredClearSlots] = {};
// Equals the number of slots with `used` set. Hold, Forget and Reset keep it in step, and the draw
// path trusts it to skip all GL queries.
int s_heldCount = 0;

HeldClear* Find(uint32_t framebuffer)
{
    for (HeldClear& slot : s_held)
    {
        if (slot.used && slot.framebuffer == framebuffer)
            return &slot;
    }
    return nullptr;
}

HeldClear* FreeSlot()
{
    for (HeldClear& slot : s_held)
    {
        if (!slot.used)
            return &slot;
    }
    return nullptr;
}

// glClear is limited by the write masks and the scissor box, so both are opened up for the clear
// and put back afterwards. The caller's clear values are restored too.
void ClearDepthStencilNow(int32_t stencil)
{
    GLint savedStencil = 0;
    GLdouble savedDepth = kFarDepth;
    GLboolean savedDepthMask = GL_TRUE;
    GLint savedStencilMask = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &savedStencil);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &savedDepth);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &savedDepthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &savedStencilMask);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;

    glClearDepth(kFarDepth);
    glClearStencil(stencil);
    glDepthMask(GL_TRUE);
    glStencilMask(kAllStencilBits);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glStencilMask(static_cast<GLuint>(savedStencilMask));
    glDepthMask(savedDepthMask);
    glClearStencil(savedStencil);
    glClearDepth(savedDepth);
}

} // namespace

bool DeferredClear_Hold(uint32_t framebuffer, int32_t stencil)
{
    HeldClear* slot = Find(framebuffer);
    if (slot == nullptr)
    {
        slot = FreeSlot();
        if (slot == nullptr)
            return false;
        // Counted only when a free slot is taken. Replacing a clear already held for this
        // framebuffer leaves the count alone.
        ++s_heldCount;
    }
    *slot = HeldClear{framebuffer, stencil, true};
    return true;
}

bool DeferredClear_IsHeld(uint32_t framebuffer, int32_t* stencil)
{
    const HeldClear* slot = Find(framebuffer);
    if (slot == nullptr)
        return false;
    if (stencil != nullptr)
        *stencil = slot->stencil;
    return true;
}

void DeferredClear_Forget(uint32_t framebuffer)
{
    HeldClear* slot = Find(framebuffer);
    if (slot == nullptr)
        return;
    slot->used = false;
    --s_heldCount;
}

void DeferredClear_Reset()
{
    for (HeldClear& slot : s_held)
        slot.used = false;
    s_heldCount = 0;
}

int DeferredClear_HeldCount()
{
    return s_heldCount;
}

uint32_t DeferredClear_BoundFramebuffer()
{
    // Without framebuffer objects the window is the only target, and the binding query below would
    // not be a valid one.
    if (!g_GL.haveFramebuffers)
        return 0;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return static_cast<uint32_t>(bound);
}

void DeferredClear_DoBound()
{
    if (s_heldCount == 0)
        return;
    const uint32_t framebuffer = DeferredClear_BoundFramebuffer();
    int32_t stencil = 0;
    if (!DeferredClear_IsHeld(framebuffer, &stencil))
        return;
    // The stencil value was copied out above, so the slot can be freed before the clear is done.
    DeferredClear_Forget(framebuffer);
    ClearDepthStencilNow(stencil);
}

void DeferredClear_BeforeDraw()
{
    // This runs before draws, so the common case of nothing held costs one integer test and no GL
    // query.
    if (s_heldCount == 0)
        return;
    if (glIsEnabled(GL_DEPTH_TEST) == GL_TRUE || glIsEnabled(GL_STENCIL_TEST) == GL_TRUE)
        DeferredClear_DoBound();
}
