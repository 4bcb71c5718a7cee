// What the platform layer needs from the graphics layer: frame begin and end,
// clearing, viewport and 2D view, texture creation, the shared vertex batch,
// PNG decoding, the window caption, the window-size record, the reset request
// and the screen target.
//
// GraphicsStandIn.cpp, StandInTextures.cpp and StandInBatch.cpp hold the
// forms these take until the graphics layer is built: the GL calls a cleared
// frame needs are made directly; everything that needs textures or the batch
// reports that it is not available (a null result) rather than pretending to
// work.
#pragma once

#include <cstdint>

#include "Files/Graphics/StandInBatch.h"
#include "Files/Graphics/StandInTextures.h"

// The graphics layer's copy of the window size: the game's configured size
// and the size the window was created (or last reset) with.
struct GraphicsWindowSize
{
    int configuredWidth;
    int configuredHeight;
    int width;
    int height;
};
extern GraphicsWindowSize g_GraphicsWindowSize;

// Frames still to run before the graphics reset that Window_SetSize asked for;
// 0 when none is pending. The frame counts it down and then runs the reset.
extern int g_GraphicsResetCountdown;
void Graphics_RequestReset();

void Start_Frame();
void End_Frame(bool present);
// Clears the current target; `colour` is 0xAARRGGBB.
void Draw_Clear(uint32_t colour);
void Gfx_SetViewport(int x, int y, int width, int height);
void Gfx_SetViewMatrices2D(int x, int y, int width, int height, float angle);

// RGBA pixels of the shared decoder, or null; release them with PNG_Free.
// Defined with the texture decoders (TextureDecode.h).
uint8_t* PNG_Decode(const void* bytes, int size, int* outWidth, int* outHeight, bool halve);
void PNG_Free(uint8_t* pixels);

// The screen's render target of width x height; false when it cannot be made.
bool ScreenTarget_Create(int width, int height);
void ScreenTarget_Destroy();

// Keeps a copy of the caption and names the window with it.
void Window_SetCaption(const char* caption, bool flag);
// The kept caption ("" before the first).
const char* Window_GetCaption();
