// The texture table: ids, slots, creation and deletion.
//
// Slots are separate zero-filled records behind an array of pointers; a
// deleted id keeps its record (not in use) and is handed out again, lowest
// first, so ids stay stable while the array grows.
#include "Files/Graphics/TextureTable.h"

#include <cstring>

#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Platform/Assert.h"
#include "Platform/MemoryManager.h"

// Gives GPU textures small integer ids and keeps each one's image size and texel scale. The
// creation functions build a GPUTexture from encoded data, raw pixels, coverage or nothing, then
// pass through Store, which fills a slot taken from Texture_AllocSlot. Lookups by id go through
// ValidSlot, so a negative, out-of-range or deleted id is answered with null, or with a scale of
// 1, and never indexes the array. All of it works on one static table without locking.
int32_t g_TextureBindStage = 0;
// Read when Texture_CreateEmpty makes a render target, so a change affects only targets created
// afterwards.
bool g_SurfacesHaveDepth = true;

namespace
{

constexpr int64_t kBytesPerPixel = 4;
constexpr uint32_t kCoverageWhite = 0x00FFFFFFu;
constexpr int32_t kCoverageShift = 24;
constexpr uint32_t kFileDataScalableMask = 0x1;

struct TextureTable
{
    TextureSlot** slots;
    int32_t count;
};
TextureTable s_Table = {};

// A size of 0 gives 0 instead of a division by zero; StoreTexture relies on this when there is no
// texture object.
float Reciprocal(int32_t size)
{
    return size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
}

// The range test must come before the array access. Records below count are never null, because
// Texture_AllocSlot raises count only after storing one.
TextureSlot* ValidSlot(int32_t id)
{
    if (id < 0 || id >= s_Table.count || s_Table.slots[id]->inUse == 0)
        return nullptr;
    return s_Table.slots[id];
}

// Fills a freshly allocated slot: the texture, the image size and the
// reciprocal of the texture's real size; the texture learns its id.
int32_t Store(int32_t id, GPUTexture* texture, int32_t width, int32_t height, int32_t texelWidthOf,
              int32_t texelHeightOf)
{
    // A failed allocation arrives here as a negative id and is handed straight back to the
    // creator's caller.
    if (id < 0)
        return id;
    ZK_ASSERT(id < s_Table.count && s_Table.slots[id]->inUse != 0);
    TextureSlot* slot = s_Table.slots[id];
    slot->texture = texture;
    slot->width = static_cast<int16_t>(width);
    slot->height = static_cast<int16_t>(height);
    slot->texelWidth = Reciprocal(texelWidthOf);
    slot->texelHeight = Reciprocal(texelHeightOf);
    if (texture != nullptr)
        texture->textureId = id;
    return id;
}

// The image size comes from the caller, but the texel size comes from the GPU texture, which may
// be larger. With a null texture the id is still taken and in use; its texel sizes are 0, so its U
// and V scales are 0 too.
int32_t StoreTexture(GPUTexture* texture, int32_t width, int32_t height)
{
    const int32_t id = Texture_AllocSlot();
    const int32_t realWidth = texture != nullptr ? texture->width : 0;
    const int32_t realHeight = texture != nullptr ? texture->height : 0;
    return Store(id, texture, width, height, realWidth, realHeight);
}

int32_t CreateFromEncoded(const uint8_t* data, uint32_t size, int32_t scalable)
{
    TextureInfo info = {};
    GPUTexture* texture = GPUTexture_Create(data, static_cast<int32_t>(size), &info, kGPUTextureFormatRGBA8, scalable);
    return StoreTexture(texture, info.width, info.height);
}

} // namespace

int32_t Texture_CreateForPage(const uint8_t* data, uint32_t size, uint32_t flags)
{
    return Texture_CreateFromFileDataExt(data, size, 0, flags);
}

// Does nothing when the id is not in use or its slot holds no texture object.
void Texture_SetPageValue(int32_t textureId, uint32_t value)
{
    GPUTexture* texture = Texture_GetObject(textureId);
    if (texture == nullptr)
        return;
    texture->creatorValue = static_cast<int32_t>(value);
    texture->flags |= kGPUTextureFlagWantsMipmaps;
}

// Scans from id 0, so the lowest free id wins: with ids 0 to 3 and 1 deleted, the next call
// returns 1. Only when no record is free does the array grow by one. Growth moves the pointer
// array but not the records, so a TextureSlot pointer obtained earlier stays valid.
int32_t Texture_AllocSlot()
{
    for (int32_t id = 0; id < s_Table.count; ++id)
    {
        if (s_Table.slots[id]->inUse == 0)
        {
            *s_Table.slots[id] = {};
            s_Table.slots[id]->inUse = 1;
            return id;
        }
    }
    auto* slot = static_cast<TextureSlot*>(ZK_ALLOC_ZEROED(sizeof(TextureSlot)));
    auto* slots =
        static_cast<TextureSlot**>(ZK_REALLOC(s_Table.slots, sizeof(TextureSlot*) * size_t(s_Table.count + 1)));
    // Either allocation can fail alone. If the array was resized, the old pointer is dead, so the
    // new one must be kept even though count stays the same.
    if (slot == nullptr || slots == nullptr)
    {
        ZK_FREE(slot);
        if (slots != nullptr)
            s_Table.slots = slots;
        return kNoTextureId;
    }
    s_Table.slots = slots;
    slot->inUse = 1;
    s_Table.slots[s_Table.count] = slot;
    return s_Table.count++;
}

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool extended, int32_t format)
{
    uint32_t flags = 0;
    if (renderTarget)
    {
        flags = kGPUTextureCreateRenderTarget;
        if (g_SurfacesHaveDepth)
            flags |= kGPUTextureCreateDepth;
        if (extended)
            flags |= kGPUTextureCreateExtended;
    }
    // Any format other than the two surface formats falls back to RGBA8.
    int32_t pixelFormat = kGPUTextureFormatRGBA8;
    if (format == kTextureTableFormatSurface1)
        pixelFormat = kGPUTextureFormatSurface1;
    else if (format == kTextureTableFormatSurface2)
        pixelFormat = kGPUTextureFormatSurface2;
    GPUTexture* texture = GPUTexture_CreateEmpty(width, height, 0, flags, pixelFormat);
    return StoreTexture(texture, width, height);
}

int32_t Texture_CreateFromFileData(const uint8_t* data, uint32_t size)
{
    return CreateFromEncoded(data, size, kGPUTextureFullResolution);
}

// The unnamed third argument is ignored and only bit 0 of flags counts: flags 3 passes 1 on, flags
// 2 passes 0.
int32_t Texture_CreateFromFileDataExt(const uint8_t* data, uint32_t size, int32_t, uint32_t flags)
{
    return CreateFromEncoded(data, size, static_cast<int32_t>(flags & kFileDataScalableMask));
}

int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const uint8_t* data, uint32_t size)
{
    // Data counts as raw pixels only when its size is exactly width x height x 4, so 16 x 16 needs
    // 1024 bytes; any other size is decoded as an encoded image. The product is taken in 64 bits
    // so large dimensions cannot overflow.
    const bool raw = width > 0 && height > 0 && int64_t(width) * int64_t(height) * kBytesPerPixel == int64_t(size);
    TextureInfo info = {};
    GPUTexture* texture = raw ? GPUTexture_CreateFromPixels(data, width, height, &info)
                              : GPUTexture_Create(data, static_cast<int32_t>(size), &info, kGPUTextureFormatRGBA8,
                                                  kGPUTextureFullResolution);
    return StoreTexture(texture, width, height);
}

int32_t Texture_AddGPUTexture(GPUTexture* texture, int32_t width, int32_t height)
{
    // The given size serves as both image and texel size, so both scales come out as about 1
    // whatever the texture's real size.
    return Store(Texture_AllocSlot(), texture, width, height, width, height);
}

int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* coverage)
{
    if (width <= 0 || height <= 0 || coverage == nullptr)
        return kNoTextureId;
    const size_t count = size_t(width) * size_t(height);
    auto* pixels = static_cast<uint32_t*>(ZK_ALLOC(count * sizeof(uint32_t)));
    if (pixels == nullptr)
        return kNoTextureId;
    // Coverage becomes the top byte over white: 0x80 gives 0x80FFFFFF.
    for (size_t i = 0; i < count; ++i)
        pixels[i] = kCoverageWhite | (uint32_t(coverage[i]) << kCoverageShift);
    const int32_t id = Texture_CreateEmpty(width, height, false, false, 0);
    const bool filled = GPUTexture_SetPixels(Texture_GetObject(id), width, height, pixels);
    ZK_FREE(pixels);
    if (!filled)
    {
        // Frees the id again, so a failed fill does not leave a slot in use.
        Texture_Delete(id);
        return kNoTextureId;
    }
    return id;
}

bool Texture_Exists(int32_t id)
{
    return ValidSlot(id) != nullptr;
}

TextureSlot* Texture_GetSlot(int32_t id)
{
    return ValidSlot(id);
}

GPUTexture* Texture_GetObject(int32_t id)
{
    TextureSlot* slot = ValidSlot(id);
    return slot != nullptr ? slot->texture : nullptr;
}

// The part of the texture's width that the image covers: an image 100 wide in a texture 128 wide
// gives 100 x 1/128 = 0.78125.
float Texture_GetUScale(int32_t id)
{
    TextureSlot* slot = ValidSlot(id);
    return slot != nullptr ? static_cast<float>(slot->width) * slot->texelWidth : 1.0f;
}

float Texture_GetVScale(int32_t id)
{
    TextureSlot* slot = ValidSlot(id);
    return slot != nullptr ? static_cast<float>(slot->height) * slot->texelHeight : 1.0f;
}

// Counts deleted slots as well, so it is the upper bound for ids and not the number of live
// textures.
int32_t Texture_Count()
{
    return s_Table.count;
}

void Texture_Preload(int32_t id)
{
    GPUTexture_Prefetch(Texture_GetObject(id));
}

void Texture_SetPriority(int32_t id, int32_t priority)
{
    GPUTexture_SetPriority(Texture_GetObject(id), priority);
}

void Texture_Bind(int32_t id)
{
    Gfx_SetTexture(g_TextureBindStage, Texture_GetObject(id));
}

// The record stays allocated with inUse at 0, which is what lets Texture_AllocSlot reuse the id.
// Deleting an id twice does nothing.
void Texture_Delete(int32_t id)
{
    TextureSlot* slot = ValidSlot(id);
    if (slot == nullptr)
        return;
    GPUTexture_Destroy(slot->texture);
    slot->texture = nullptr;
    slot->inUse = 0;
}

// Frees the records without destroying their GPU textures; Texture_DeleteAll destroys those first.
// Slot pointers held elsewhere become invalid, and ids start from 0 again.
void Texture_ResetTable()
{
    for (int32_t id = 0; id < s_Table.count; ++id)
        ZK_FREE(s_Table.slots[id]);
    ZK_FREE(s_Table.slots);
    s_Table = {};
}

void Texture_DeleteAll()
{
    for (int32_t id = 0; id < s_Table.count; ++id)
    {
        if (s_Table.slots[id]->inUse != 0)
            GPUTexture_Destroy(s_Table.slots[id]->texture);
    }
    Texture_ResetTable();
    Surface_ForgetAll();
}

void Texture_DeleteAllAtExit()
{
    Texture_DeleteAll();
}
