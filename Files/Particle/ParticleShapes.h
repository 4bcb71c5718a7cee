// The two tables the particle shapes are drawn from: the game data's
// embedded image for each shape (filled by ParticleShapes_FindEmbeddedImages)
// and the built-in texture of each shape (ParticleShapes_CreateTextures).
// Main thread only.
#pragma once

#include <cstdint>

struct GPUTexture;
struct TexturePageEntry;

// The shape's embedded image, null when the game data has none or the shape
// is outside 0..13.
TexturePageEntry* ParticleShapes_Image(int32_t shape);
// The shape's built-in texture, null before the textures are made, after
// they are destroyed, or for a shape outside 0..13.
GPUTexture* ParticleShapes_Texture(int32_t shape);
