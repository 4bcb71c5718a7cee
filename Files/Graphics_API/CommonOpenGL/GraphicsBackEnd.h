// Start and end of the GL back end and the frame bracket: what happens to the
// GL state at start, to the batch and the texture stages at frame begin and
// end, and the per-frame counters the debug overlay shows.
//
// Main thread only. "Ready" means the back end has started: matrix, clear and
// texture work is gated on it.
#pragma once

#include <cstdint>

// Start flags the back end records (the game option word's bits).
constexpr int32_t kGfxStartFlagPixelInterpolation = 0x08;
constexpr int32_t kGfxStartFlagKeepAspectRatio = 0x10;

// Whether Gfx_Start has run (and Gfx_Shutdown not since).
bool Gfx_IsReady();
// Whether a frame is open between Gfx_BeginFrame and Gfx_EndFrame.
bool Gfx_IsFrameActive();
// The display options recorded by Gfx_Start.
bool Gfx_GetPixelInterpolation();
bool Gfx_GetKeepAspectRatio();
// Whether Gfx_Present ran since the last frame begin.
bool Gfx_WasPresented();
// Frames drawn: goes up by one at the end of every frame (Gfx_EndFrame).
// The glyph cache stamps its cells with it.
uint32_t Graphics_FrameCounter();

// Starts the back end on the current GL context: loads the GL entry points,
// sets the fixed GL state, detects the capabilities, has the window layer
// make its screen of width x height and, with shaders, makes the default
// texture and the programs. `window` is the platform's window record (unused
// on this platform beyond the screen it names). Non-zero on success.
int Gfx_Start(void* window, int width, int height, int flags);
// Releases what Gfx_Start made: the screen, the default texture, the
// programs and every texture's GL objects. The back end is not ready after.
void Gfx_Shutdown();
// Hands a window reset (the new window size) to the window layer; true.
bool Gfx_Reset();
// Overlay set-up at graphics start: bar stack, bar scale, font texture, and
// the current target size becomes the window size.
void Gfx_InitOverlay();

void Gfx_BeginFrame();
void Gfx_EndFrame();
// Records that the frame is to be shown; the window loop swaps the buffers.
void Gfx_Present();

// The frame counters (g_TextureBindCount of GPUTexture.h, g_VertexBatchFlushCount
// and g_GfxDrawCallCount of VertexBatch.h) are cleared at frame begin.

// interface settled
