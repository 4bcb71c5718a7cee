// What the platform layer needs from the graphics layer: frame begin and end,
// clearing, viewport and 2D view, texture creation, the shared vertex batch,
// PNG decoding, the window caption, the window-size record, the reset request
// and the screen target.
//
// GraphicsStandIn.cpp holds the forms these take until the graphics layer is
// built: the GL calls a cleared frame needs are made directly; everything that
// needs textures or the batch reports that it is not
// available (a null result) rather than pretending to work.
#pragma once

#include <cstdint>

// Primitive kinds of VertexBatch_Claim.
constexpr int kPrimitiveTriangleList = 4;
// The textured vertex {u, v, colour, x, y, z}: 24 bytes.
constexpr int kVertexStrideTextured = 24;
// Pixel format and flags the splash and the built-in images pass to
// GPUTexture_Create.
constexpr int kTexturePixelFormatDefault = 0;
constexpr int kTextureFlagsDefault = 1;

struct TexturedVertex
{
    float u;
    float v;
    uint32_t colour;
    float x;
    float y;
    float z;
};
static_assert(sizeof(TexturedVertex) == kVertexStrideTextured);

struct GPUTexture;

// What GPUTexture_Create reports about the image it made.
struct TextureInfo
{
    int width;
    int height;
};

// The graphics layer's copy of the window size: the game's configured size
// and the size the window was created (or last reset) with.
struct GraphicsWindowSize
{
    int configuredWidth;
    int configuredHeight;
    int width;
    int height;
};
extern GraphicsWindowSize g_GraphicsWindowSize;

// Frames still to run before the graphics reset that Window_SetSize asked for;
// 0 when none is pending. The frame counts it down and then runs the reset.
extern int g_GraphicsResetCountdown;
void Graphics_RequestReset();

void Start_Frame();
void End_Frame(bool present);
// Clears the current target; `colour` is 0xAARRGGBB.
void Draw_Clear(uint32_t colour);
void Gfx_SetViewport(int x, int y, int width, int height);
void Gfx_SetViewMatrices2D(int x, int y, int width, int height, float angle);

// Makes a texture from raw ("RAW "), PNG or compressed image bytes; null when
// it cannot.
GPUTexture* GPUTexture_Create(const void* bytes, int length, TextureInfo* info, int pixelFormat, int flags);
void GPUTexture_Destroy(GPUTexture* texture);
// Room for `count` vertices of `stride` bytes in the shared batch, or null.
void* VertexBatch_Claim(int primitive, GPUTexture* texture, int stride, int count);

// RGBA pixels of the shared decoder, or null; release them with PNG_Free.
// Defined with the texture decoders (TextureDecode.h).
uint8_t* PNG_Decode(const void* bytes, int size, int* outWidth, int* outHeight, bool halve);
void PNG_Free(uint8_t* pixels);

// The screen's render target of width x height; false when it cannot be made.
bool ScreenTarget_Create(int width, int height);
void ScreenTarget_Destroy();

// Keeps a copy of the caption and names the window with it.
void Window_SetCaption(const char* caption, bool flag);
// The kept caption ("" before the first).
const char* Window_GetCaption();
