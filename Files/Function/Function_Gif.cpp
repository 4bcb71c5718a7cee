// The GIF built-ins and the table of open GIFs.
#include "Files/Function/Function_Gif.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Gif/GifEncoder.h"
#include "Files/Gif/GifFrame.h"
#include "Files/Gif/GifQuantiser.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Platform/MemoryManager.h"

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace
{

// Each handler stores this in its result first, so every early return reports failure without
// further work.
constexpr double kNoGif = -1.0;
constexpr int kBufferAlignment = 1;

// gif_open (width, height [, background colour])
constexpr int kArgWidth = 0;
constexpr int kArgHeight = 1;
constexpr int kArgBackground = 2;
constexpr int kOpenMinArgs = 2;
// gif_add_surface (gif, surface, delay [, x, y [, quality]])
constexpr int kArgGif = 0;
constexpr int kArgSurface = 1;
constexpr int kArgDelay = 2;
constexpr int kArgX = 3;
constexpr int kArgY = 4;
constexpr int kArgQuality = 5;
// The highest index used plus one: 5 arguments bring in the offset and 6 the quality. An x without
// a y is ignored.
constexpr int kAddArgsWithOffset = kArgY + 1;
constexpr int kAddArgsWithQuality = kArgQuality + 1;
// Quality 0 selects the fixed palette; anything else the quantiser.
constexpr int32_t kQualityFixedPalette = 0;
// gif_save (gif, file name)
constexpr int kArgFileName = 1;

// Open GIFs by handle; null entries are free. The table starts empty, takes
// one entry at the first open and doubles when full.
std::vector<GifFileType*> s_Gifs;

// Returns the lowest free index, growing the table if none is free: a full table of 2 becomes 4
// and the answer is 2. Existing handles keep their index. The slot is not reserved; it counts as
// free until the caller stores a GIF in it.
int32_t FreeSlot()
{
    for (size_t i = 0; i < s_Gifs.size(); ++i)
    {
        if (s_Gifs[i] == nullptr)
            return int32_t(i);
    }
    const size_t first = s_Gifs.size();
    s_Gifs.resize(first == 0 ? 1 : first * 2, nullptr);
    return int32_t(first);
}

// Negative handles, handles past the table and freed entries all give null, so callers need one
// test only.
GifFileType* GifAt(int32_t handle)
{
    return handle >= 0 && size_t(handle) < s_Gifs.size() ? s_Gifs[size_t(handle)] : nullptr;
}

void DeleteBuffer(int32_t index)
{
    if (Buffer_Get(index) != nullptr)
        Buffer_Delete(index);
}

// Changes the buffer's in-use count, which never drops below zero here: 0 with a change of -1
// stays 0. F_GifOpen adds the hold; Encode and Gif_FreeAll take it back.
void HoldBuffer(int32_t index, int change)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer != nullptr)
        buffer->m_InUse = buffer->m_InUse + change > 0 ? buffer->m_InUse + change : 0;
}

// Encodes the GIF into its buffer and frees its entry; the buffer is let go
// by the GIF. On a giflib error (or an exception from the buffer's growth)
// the buffer is deleted and the result is -1.
int32_t Encode(int32_t handle)
{
    // There is no range check here; callers must have passed the handle through GifAt first.
    GifFileType* gif = s_Gifs[size_t(handle)];
    // The entry is cleared before encoding starts, so the handle is spent however the encoding
    // ends, even by an exception.
    s_Gifs[size_t(handle)] = nullptr;
    const int32_t buffer = GifEncoder_BufferIndex(gif);
    bool written = false;
    try
    {
        written = GifEncoder_Finish(gif);
    }
    catch (...)
    {
        // Without this clean-up the buffer would stay held with no table entry left that leads to
        // it. The exception then carries on to the caller.
        HoldBuffer(buffer, -1);
        DeleteBuffer(buffer);
        throw;
    }
    // The hold must go before the buffer is deleted or handed on, because a held buffer resists
    // deletion.
    HoldBuffer(buffer, -1);
    if (!written)
    {
        DeleteBuffer(buffer);
        return -1;
    }
    return buffer;
}

// The surface's pixels as RGBA rows; null when it has none to read. Freed
// with ZK_FREE.
uint8_t* ReadSurface(int32_t id, GifSurfacePixels* pixels)
{
    const Surface* surface = Surface_Find(id);
    GPUTexture* texture = surface != nullptr ? Texture_GetObject(surface->texture) : nullptr;
    // A missing surface leaves `texture` null, so the first test also guards the reads of
    // `surface` after it. On this return `*pixels` is left untouched.
    if (texture == nullptr || surface->width <= 0 || surface->height <= 0)
        return nullptr;
    uint8_t* rgba = Surface_ReadPixels(texture, 0, 0, surface->width, surface->height);
    *pixels = {rgba, surface->width, surface->height};
    return rgba;
}

// Lets a unique_ptr release a ZK_FREE block, so AddFrame frees the pixels on each of its return
// paths.
struct EngineFree
{
    void operator()(uint8_t* block) const { ZK_FREE(block); }
};

bool AddFrame(GifFileType* gif, int32_t surfaceId, const GifFrameArea& area, int delay, bool quantise)
{
    GifSurfacePixels pixels{};
    const std::unique_ptr<uint8_t, EngineFree> rgba(ReadSurface(surfaceId, &pixels));
    if (rgba == nullptr)
        return false;
    uint8_t map[kGifPaletteSize][3];
    uint8_t* raster = quantise ? GifFrame_QuantisedRaster(pixels, area, map)
                               : GifFrame_FixedRaster(pixels, area, uint8_t(gif->SBackGroundColor));
    if (raster == nullptr)
        return false;
    // Only the quantised path fills `map`; the fixed path passes null rather than an unset table.
    // The raster is handed over to the encoder and is not freed here.
    return GifEncoder_AddFrame(gif, raster, quantise ? map : nullptr, delay);
}

bool ValidSide(int32_t side)
{
    return side >= 1 && side <= kGifMaxSide;
}

} // namespace

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoGif);
    if (argc < kOpenMinArgs)
    {
        RaiseRuntimeError("%s", kGifOpenNoSize);
        return;
    }
    const BuiltinArgs<kArgBackground + 1> a(argc, args);
    const int32_t width = ZkGI32(a, kArgWidth);
    const int32_t height = ZkGI32(a, kArgHeight);
    uint8_t background = 0;
    if (argc > kArgBackground)
    {
        const uint32_t colour = ZkGU32(a, kArgBackground);
        // The lowest byte goes first: 0xFF8040 is passed as 0x40, 0x80, 0xFF. Bits above the low
        // 24 are ignored.
        background = GifFixedIndex(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
    }
    // Tested before a slot or buffer is taken, so a bad size leaves nothing to undo.
    if (!ValidSide(width) || !ValidSide(height))
        return;
    const int32_t slot = FreeSlot();
    const int32_t buffer = Buffer_Create(kGifBufferStartSize, kBufferGrow, kBufferAlignment);
    if (buffer < 0)
        return;
    GifFileType* gif = GifEncoder_Open(buffer, width, height, background);
    if (gif == nullptr)
    {
        DeleteBuffer(buffer);
        return;
    }
    // The hold is added only once the encoder exists, so the failure path above can delete the
    // buffer directly. The slot is filled last, which keeps it free on every earlier return.
    HoldBuffer(buffer, 1);
    s_Gifs[size_t(slot)] = gif;
    result = RValue_MakeReal(slot);
}

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoGif);
    const BuiltinArgs<kAddArgsWithQuality> a(argc, args);
    GifFileType* gif = GifAt(ZkGI32(a, kArgGif));
    const int32_t surface = ZkGI32(a, kArgSurface);
    const int32_t delay = ZkGI32(a, kArgDelay);
    GifFrameArea area{0, 0, 0, 0};
    if (argc >= kAddArgsWithOffset)
    {
        area.x = ZkGI32(a, kArgX);
        area.y = ZkGI32(a, kArgY);
    }
    // Quantising is the default. With fewer than six arguments the quality is not read; when
    // given, 0 turns quantising off and any other value, negative ones included, keeps it on.
    const bool quantise = argc < kAddArgsWithQuality || ZkGI32(a, kArgQuality) != kQualityFixedPalette;
    if (gif == nullptr || !Surface_Exists(surface))
        return;
    // The frame area takes the GIF's size, not the surface's; only the offset comes from the
    // script.
    area.width = gif->SWidth;
    area.height = gif->SHeight;
    // The minimum applies to quantised frames alone, so a tiny GIF can still take frames with
    // quality 0. The product is formed in 64 bits so that it cannot wrap.
    if (quantise && int64_t(area.width) * area.height < kGifQuantiserMinPixels)
    {
        RaiseRuntimeError("%s", kGifTooSmall);
        return;
    }
    if (AddFrame(gif, surface, area, delay, quantise))
        result = RValue_MakeReal(0.0);
}

void F_GifSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoGif);
    const BuiltinArgs<kArgFileName + 1> a(argc, args);
    const int32_t handle = ZkGI32(a, kArgGif);
    const char* name = ZkGS(a, kArgFileName);
    if (GifAt(handle) == nullptr)
        return;
    // From here on the handle is spent, whether or not the encoding works out.
    const int32_t buffer = Encode(handle);
    if (buffer < 0)
        return;
    // The save area's mapping refuses names that climb out of it; a refused
    // or failed write is the buffer's own to report.
    IBuffer* written = Buffer_Get(buffer);
    if (written != nullptr && name != nullptr)
        written->Save(name, 0, -1);
    // The buffer was only a stage on the way to the file, so it goes in either case.
    // F_GifSaveBuffer keeps it and returns its index instead.
    DeleteBuffer(buffer);
    result = RValue_MakeReal(0.0);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoGif);
    const BuiltinArgs<kArgGif + 1> a(argc, args);
    const int32_t handle = ZkGI32(a, kArgGif);
    if (GifAt(handle) == nullptr)
        return;
    // Encode has already dropped the hold, so the script can delete the buffer it receives.
    const int32_t buffer = Encode(handle);
    if (buffer >= 0)
        result = RValue_MakeReal(buffer);
}

void Gif_FreeAll()
{
    // Taken by reference, so that setting `gif` to null clears the table entry itself.
    for (GifFileType*& gif : s_Gifs)
    {
        if (gif == nullptr)
            continue;
        // The index is read while the encoder still exists, and the encoder is discarded before
        // the buffer it writes into is deleted.
        const int32_t buffer = GifEncoder_BufferIndex(gif);
        GifEncoder_Discard(gif);
        gif = nullptr;
        HoldBuffer(buffer, -1);
        DeleteBuffer(buffer);
    }
    // With the table empty, the next gif_open grows it from one entry again and hands out handle
    // 0.
    s_Gifs.clear();
    s_Gifs.shrink_to_fit();
}
