// Render-target framebuffers and the target stack.
//
// A render-target texture gets its own framebuffer (with an optional depth or
// packed depth-stencil render buffer) when it is made. The stack below holds
// the framebuffers that are the current render target: entry 0 is the window
// (framebuffer 0); surface code pushes an entry when a surface becomes the
// target and pops it on reset. Each entry may carry up to three extra colour
// targets for multiple render targets. Drawing code reads the current target's
// size and orientation from here. Main thread only.
#pragma once

#include <cstdint>

struct GPUTexture;

// Highest stack depth; a push at this depth fails (entries 0..100).
constexpr int32_t kRenderTargetMaxDepth = 100;
// Colour attachments usable at most (attachment 0 plus three extra targets).
constexpr int32_t kRenderTargetMaxColourAttachments = 4;
constexpr int32_t kRenderTargetExtraTargets = kRenderTargetMaxColourAttachments - 1;
// Orientation: +1 while the window is the target, -1 while a texture is (the
// texture's rows run bottom-up, so projections and the front face flip).
constexpr int32_t kRenderTargetOrientationWindow = 1;
constexpr int32_t kRenderTargetOrientationTexture = -1;
// A framebuffer name that names nothing (never bound; logged when it is).
constexpr int32_t kRenderTargetNoFramebuffer = -1;

struct RenderTargetEntry
{
    int32_t framebuffer;                              // 0 = the window
    int32_t extraTextures[kRenderTargetExtraTargets]; // GL texture names of colour targets 1..3; 0 = none
    int32_t width;
    int32_t height;
};

// Depth 0, entry 0 the window at the window's size (the viewport's size at the
// time), reads the attachment limit and the window's draw buffer. Every other
// operation initialises first when needed; calling it again starts afresh
// (graphics start and reset).
void RenderTarget_Init();
// Forgets the stack; the next use initialises again.
void RenderTarget_Shutdown();

// False at depth 100 or more; otherwise the new top is a copy of the entry
// below.
bool RenderTarget_Push();
// Slot 0 binds the texture's framebuffer; slots 1..3 attach the texture as an
// extra colour target of a framebuffer target. False for a slot outside the
// attachment limit.
bool RenderTarget_SetColourTarget(int32_t slot, GPUTexture* texture);
// Back to the entry below (the window at depth 0). Always true.
bool RenderTarget_Pop();
// Makes `framebuffer` of width x height the top entry's target.
void RenderTarget_Bind(int32_t framebuffer, int32_t width, int32_t height);
void RenderTarget_ApplyDrawBuffers();
// glBindFramebuffer; a name of -1 is reported with the caller's file and line
// (the defaults take the caller's; both compilers fill them at the call).
void RenderTarget_BindFramebuffer(int32_t framebuffer, const char* file = __builtin_FILE(),
                                  int32_t line = __builtin_LINE());

// Makes the framebuffer of a render-target texture (the texture is bound on
// the active stage): its colour attachment, the depth/stencil render buffers
// its flags ask for, cleared to transparent black. The previous framebuffer
// is bound again afterwards.
void GPUTexture_CreateFramebuffer(GPUTexture* texture, int32_t width, int32_t height);

// ---- Queries --------------------------------------------------------------------------

// +1 while the window is the target, -1 while a texture is.
int32_t RenderTarget_GetOrientation();
// Pixel transfers that draw into a texture set -1 for the call and restore.
void RenderTarget_SetOrientation(int32_t orientation);
// The current target's size (-1 x -1 before start).
int32_t RenderTarget_GetWidth();
int32_t RenderTarget_GetHeight();
// The back end's set-up makes the window's size the current target size (and,
// while the window is the target, the window entry's size).
void RenderTarget_SetSize(int32_t width, int32_t height);
// The window's framebuffer is now width x height (the screen was made again
// for a resized window): the window entry takes the size, and the current
// size too while the window is the target. Before the stack is initialised
// nothing changes (initialising reads the screen's size).
void RenderTarget_SetWindowSize(int32_t width, int32_t height);
// The framebuffer currently bound through this module (0 = the window).
int32_t RenderTarget_GetCurrentFramebuffer();
int32_t RenderTarget_GetDepth();
// The top entry (after initialising when needed).
const RenderTargetEntry& RenderTarget_GetTop();
// The colour attachments usable (1..4).
int32_t RenderTarget_GetAttachmentLimit();
// True when the texture is part of the target on top of the stack: its
// framebuffer is the top entry's framebuffer, or its GL texture is attached
// there as an extra colour target. Such a texture must not be sampled.
bool RenderTarget_IsTextureBound(const GPUTexture* texture);

// interface settled
