// Depth/stencil clears of a whole target, held back until a draw can see
// them.
//
// Depth and stencil values of a framebuffer are seen only by draws made with
// the depth test or the stencil test on (GL writes neither buffer while its
// test is off, and no pixel read of this back end reads them). A clear of
// the whole target's depth and stencil is therefore recorded against the
// bound framebuffer instead of being done; the first draw with either test
// on does it then, with the write masks and the scissor a clear of the whole
// target has. A frame that never tests depth or stencil (the common 2D case)
// never fills those buffers. Colour clears are never held back.
//
// A held clear is done before any clear of part of the same target, and is
// forgotten when its framebuffer is deleted (its name may be given again).
// When every slot is in use the clear is done at once.
//
// Main thread only.
#pragma once

#include <cstdint>

// Framebuffers that can hold a clear at once (the window and a few surfaces).
constexpr int kDeferredClearSlots = 8;

// Records a clear of the whole depth and stencil of `framebuffer` (depth to
// the far plane, stencil to `stencil`), replacing one held for it; false
// when no slot was free (the caller clears at once).
bool DeferredClear_Hold(uint32_t framebuffer, int32_t stencil);
// Whether `framebuffer` holds a clear; its stencil value into *stencil when
// it does (stencil may be null).
bool DeferredClear_IsHeld(uint32_t framebuffer, int32_t* stencil);
// Drops what `framebuffer` holds (its framebuffer object is being deleted).
void DeferredClear_Forget(uint32_t framebuffer);
// Drops everything (graphics start and shutdown).
void DeferredClear_Reset();
// Framebuffers holding a clear.
int DeferredClear_HeldCount();

// The GL side. The framebuffer bound now (0 = the window).
uint32_t DeferredClear_BoundFramebuffer();
// Does the clear the bound framebuffer holds, if any: depth and stencil of
// the whole target, with full write masks and no scissor; the masks, the
// scissor switch and the clear values are as before afterwards.
void DeferredClear_DoBound();
// Before a draw: does the bound framebuffer's clear when the depth or the
// stencil test is on in GL.
void DeferredClear_BeforeDraw();
