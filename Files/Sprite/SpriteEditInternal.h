// What the run-time editing files share: moving frames between the sprite's
// own bitmaps (SpriteBitmap) and CBitmap32, whose pixel operations they use.
// Both hold the same 4-byte texels in the same order (the order the texture
// upload takes), so a frame passes between them byte for byte.
#pragma once

#include <cstdint>

class CBitmap32;
struct SpriteBitmap;

// A new frame (engine allocator) holding the bitmap's pixels; null when the
// bitmap is invalid or memory runs out.
SpriteBitmap* SpriteBitmap_FromBitmap32(const CBitmap32& bitmap);
// A new frame of width x height transparent black texels, or null.
SpriteBitmap* SpriteBitmap_NewCleared(int32_t width, int32_t height);
// A deep copy of a frame; null for null.
SpriteBitmap* SpriteBitmap_Copy(const SpriteBitmap* frame);
// `out` becomes a copy of the frame; false (out invalid) for a missing or
// empty frame.
bool SpriteBitmap_ToBitmap32(const SpriteBitmap* frame, CBitmap32* out);
void SpriteBitmap_Free(SpriteBitmap* frame);

