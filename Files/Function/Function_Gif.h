// The GIF built-ins: gif_open starts an animation of a given size,
// gif_add_surface appends a surface's contents as one frame, gif_save and
// gif_save_buffer encode the animation into a file of the save area or into
// a buffer the script then owns. The misc family registers them.
//
// A GIF handle is an index into a table of open encoders; saving frees the
// entry and a new GIF takes the first free one. Each open GIF writes into a
// growing engine buffer whose in-use count it holds until it is saved, so
// buffer_delete cannot take the buffer from under the encoder.
//
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

// The output buffer a GIF starts with (it grows as needed).
constexpr int32_t kGifBufferStartSize = 16384;

constexpr const char* kGifOpenNoSize = "gif_open: must specify dimensions for gif";
constexpr const char* kGifTooSmall = "Gif too small";

#define ZK_GIF_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_GIF_HANDLER(F_GifOpen);
ZK_GIF_HANDLER(F_GifAddSurface);
ZK_GIF_HANDLER(F_GifSave);
ZK_GIF_HANDLER(F_GifSaveBuffer);

#undef ZK_GIF_HANDLER

// Every open GIF dropped unsaved, its buffer deleted; the table emptied.
void Gif_FreeAll();

// interface settled
