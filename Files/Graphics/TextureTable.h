// The texture table: every texture the game can name has a texture id, an
// index into one table of TextureSlot records. A slot points at the back
// end's GPUTexture and keeps the size of the image it holds with the
// reciprocal of the GPU texture's real size, so texture coordinates need no
// question to the back end. Deleted ids keep their record and are given out
// again, lowest first.
//
// Main thread only.
#pragma once

#include <cstdint>

struct GPUTexture;

constexpr int32_t kNoTextureId = -1;

// Texture-table pixel formats of Texture_CreateEmpty (others are 8-bit RGBA).
constexpr int32_t kTextureTableFormatSurface1 = 1;
constexpr int32_t kTextureTableFormatSurface2 = 2;

struct TextureSlot
{
    GPUTexture* texture; // none after deletion
    int16_t width;       // of the image held, in pixels
    int16_t height;
    float texelWidth; // 1 / the GPU texture's width (may be larger than the image)
    float texelHeight;
    uint8_t inUse;
};

// The stage Texture_Bind uses; 0, and reset to 0 when the render state is
// applied again.
extern int32_t g_TextureBindStage;

// Whether surfaces get depth buffers (cleared by surface_depth_disable);
// true until then.
extern bool g_SurfacesHaveDepth;

// --- creation (each returns the new id) -------------------------------------

// The lowest id not in use; the table grows by one slot when all are.
int32_t Texture_AllocSlot();
int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool extended, int32_t format);
// An encoded image (PNG or texture page) kept at full resolution.
int32_t Texture_CreateFromFileData(const uint8_t* data, uint32_t size);
// The same with the creation flags: bit 0 lets the texture scale halve it.
int32_t Texture_CreateFromFileDataExt(const uint8_t* data, uint32_t size, int32_t ignored, uint32_t flags);
// Raw 32-bit pixels when size is exactly width x height x 4, else encoded
// image data.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const uint8_t* data, uint32_t size);
// An id for an existing GPU texture holding a width x height image.
int32_t Texture_AddGPUTexture(GPUTexture* texture, int32_t width, int32_t height);
// White texels with the 8-bit coverage as alpha; -1 when the texture cannot
// be filled.
int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage);

// --- queries and control -------------------------------------------------------

bool Texture_Exists(int32_t id);
TextureSlot* Texture_GetSlot(int32_t id);
GPUTexture* Texture_GetObject(int32_t id);
// The share of the GPU texture's width (height) that the image uses; 1 for
// an invalid id.
float Texture_GetUScale(int32_t id);
float Texture_GetVScale(int32_t id);
int32_t Texture_Count();
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, int32_t priority);
// Binds the slot's texture (no texture for an invalid id) on g_TextureBindStage.
void Texture_Bind(int32_t id);

// --- deletion ------------------------------------------------------------------

// Destroys the GPU texture and frees the id; invalid ids are ignored.
void Texture_Delete(int32_t id);
// Frees the table without touching GPU textures (graphics start-up).
void Texture_ResetTable();
// Destroys every GPU texture in use, frees the table and forgets the surfaces.
void Texture_DeleteAll();
void Texture_DeleteAllAtExit();

// The game data's texture pages: a texture from a page's encoded image (bit 0
// of `flags`: scalable), its id or -1; a page's non-zero value stored in its
// GPU texture, which then wants mipmaps (nothing for an unknown id).
int32_t Texture_CreateForPage(const uint8_t* data, uint32_t size, uint32_t flags);
void Texture_SetPageValue(int32_t textureId, uint32_t value);
// interface settled
