// What the X server shows in the running game's window.
#pragma once

#include <cstdint>

// The colour (0xRRGGBB) at the centre of the game window as the server holds
// it, that is, the last frame presented; false without a window.
bool WindowPixel_Centre(uint32_t* rgb);
