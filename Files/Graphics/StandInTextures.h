// Texture creation as the platform layer uses it, in its stand-in form
// (StandInTextures.cpp) until the GPU textures exist.
#pragma once

// Pixel format and flags the splash and the built-in images pass to
// GPUTexture_Create.
constexpr int kTexturePixelFormatDefault = 0;
constexpr int kTextureFlagsDefault = 1;

struct GPUTexture;

// What GPUTexture_Create reports about the image it made.
struct TextureInfo
{
    int width;
    int height;
};

// Makes a texture from raw ("RAW "), PNG or compressed image bytes; null when
// it cannot.
GPUTexture* GPUTexture_Create(const void* bytes, int length, TextureInfo* info, int pixelFormat, int flags);
void GPUTexture_Destroy(GPUTexture* texture);
