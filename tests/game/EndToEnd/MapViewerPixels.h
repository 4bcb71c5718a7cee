// Pixels of an X image (ZPixmap, as XGetImage returns them) as 0xRRGGBB
// values: each channel's place in a pixel value is read once from the
// image's masks, each channel widened to 0..255.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

// The image's pixels, row by row.
std::vector<uint32_t> MapViewer_ImageRgb(XImage& image);
