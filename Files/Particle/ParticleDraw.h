// Drawing particle systems: one pass over a system's particles in either
// order, on demand or by depth among instances for rooms without layers,
// and the 14 shape images and textures the shapes are drawn with. Main
// thread only; bad handles draw nothing.
#pragma once

#include <cstdint>

#include "Linux/EmbeddedImages.h"  // kParticleShapeCount: the built-in shapes 0..13

// Draws the particles from `first`, adding `step`, until the index equals
// `end`; the pass leaves the blend mode normal.
void ParticleSystem_Draw(int32_t system, int32_t first, int32_t end, int32_t step);
// An existing system in its draw order, whatever its automatic-draw flag.
void ParticleSystem_DrawIt(int32_t system);
// The same, only for a system whose automatic draw is set (layer elements).
void ParticleSystem_DrawByIndex(int32_t system);

// Rooms without layers. The greatest depth among existing systems with
// automatic draw, -1e9 when none; the greatest one below `depth`, -1e9 when
// none; every such system within 0.01 of `depth`, in table order.
float ParticleSystem_MaxDrawDepth();
float ParticleSystem_NextDrawDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// The game data's embedded images named after the shapes, looked up after
// each game-data load.
void ParticleShapes_FindEmbeddedImages();
// The built-in shape textures, made once at start-up; freed by
// ParticleShapes_DestroyTextures (which Particles_Shutdown runs).
void ParticleShapes_CreateTextures();
void ParticleShapes_DestroyTextures();
