// The font text falls back on when no valid font is selected: the runner's
// built-in 256 x 128 glyph image (the one the debug overlay draws with),
// registered as a texture of its own, with the overlay's glyph rectangles for
// codes 32 to 136.
//
// Main thread only.
#pragma once

#include <cstdint>

// The texture id of the built-in glyph image, made and registered on first
// use; -1 when it cannot be made (no graphics).
int32_t DefaultFont_DebugGlyphTexture();
// Four bytes per code from 32 to 136: x, y, width and height in the image.
const uint8_t* DefaultFont_DebugGlyphRects();
// Drops the remembered id; the texture itself belongs to the texture table.
void DefaultFont_ForgetDebugGlyphTexture();
