// Ready-made effects: twelve kinds in three sizes made from ordinary
// particles in two engine-kept systems (one below everything, one above)
// and 35 engine-kept types made on first use. Main thread only.
#pragma once

#include <cstdint>

// Fires effect `kind` (0..11; others do nothing) of size 0 small, 2 large,
// anything else medium, at (x, y) in the colour, into the below or the
// above system. Makes the systems and the types first when needed.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Removes every particle of the two effect systems; the room start runs it.
void Effect_Clear();
