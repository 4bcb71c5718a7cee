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

// Makes whichever of the two systems does not exist (persistent, on no
// layer of their own, at depth 50 / -15000 with the layer system on and
// 100000 / -100000 without), then the 35 types unless they are made.
void Effect_EnsureSystems();
// Makes the 35 types in their fixed order and marks them made.
void Effect_CreateTypes();
// Forgets the two systems and the types (they are being freed): the next
// effect makes new ones. Particles_Reset and Particles_Shutdown run it.
void Effect_Forget();

// The effects are designed for 30 steps per second; speeds, increments and
// gravity are multiplied by this factor, lifetimes divided by it. 1 at a
// game speed of 30 or less or with 30 or fewer frames counted in the last
// second; else 30 over the game speed while the game keeps within 1.2 times
// of it, 30 over the frames counted when it falls further behind.
double Effect_SpeedFactor();
