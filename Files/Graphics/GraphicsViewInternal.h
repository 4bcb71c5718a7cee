// The screen state start-up sets, shared between GraphicsStart.cpp and
// GraphicsView.cpp.
//
// Main thread only.
#pragma once

#include <cstdint>

// Stores the screen size clamped to the display (when its size is known) and
// gives the clamped size back.
void GraphicsView_StoreScreenSize(int* width, int* height);
// Flushes the batch, records the viewport and sets it in GL.
void GraphicsView_StoreAndSetViewport(int x, int y, int width, int height);
// Clears colour, depth and stencil of the current target.
void GraphicsView_ClearAll(uint32_t colour);
