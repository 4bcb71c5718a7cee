// Sub-command 18: the pixels of textures and surfaces. A surface (which 0)
// is read through its framebuffer, any other which reads the texture with
// that id; the pending sprite batch is flushed first. Nothing is read, and
// -1 is sent, when the graphics are not started, the id names nothing or the
// pixels cannot be read.
#include "Files/Debug/DebugCommandsInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr uint32_t kTextureItemBytes = 8;
constexpr uint32_t kReadSurface = 0;
constexpr int32_t kNoSurface = -1;
constexpr int32_t kNothingRead = -1;
constexpr int32_t kBytesPerPixel = 4;

struct PixelRead
{
    int32_t texture = kNothingRead;
    int32_t surface = kNoSurface;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr; // engine block
};

void ReadSurface(int32_t id, PixelRead* read)
{
    if (!Surface_Exists(id))
        return;
    const int32_t texture = Surface_GetTexture(id);
    GPUTexture* object = Texture_GetObject(texture);
    const int32_t width = Surface_GetWidth(id);
    const int32_t height = Surface_GetHeight(id);
    if (object == nullptr || width <= 0 || height <= 0)
        return;
    *read = {texture, id, width, height, Surface_ReadPixels(object, 0, 0, width, height)};
}

void ReadTexture(int32_t id, PixelRead* read)
{
    const TextureSlot* slot = Texture_Exists(id) ? Texture_GetSlot(id) : nullptr;
    if (slot == nullptr || slot->texture == nullptr || slot->width <= 0 || slot->height <= 0)
        return;
    *read = {id, kNoSurface, slot->width, slot->height,
             Texture_ReadPixels(slot->texture, 0, 0, slot->width, slot->height)};
}

void WriteTexture(IBuffer* reply, int32_t id, uint32_t which)
{
    PixelRead read;
    if (Gfx_IsReady())
    {
        RenderState_FlushBatch();
        if (which == kReadSurface)
            ReadSurface(id, &read);
        else
            ReadTexture(id, &read);
    }
    const int64_t bytes = int64_t(read.width) * read.height * kBytesPerPixel;
    if (read.pixels == nullptr || bytes > INT32_MAX)
    {
        ZK_FREE(read.pixels);
        DebugWire_S32(reply, kNothingRead);
        return;
    }
    DebugWire_S32(reply, read.texture);
    DebugWire_S32(reply, read.surface);
    DebugWire_U32(reply, uint32_t(read.width));
    DebugWire_U32(reply, uint32_t(read.height));
    DebugWire_U32(reply, uint32_t(bytes));
    DebugWire_Bytes(reply, read.pixels, int(bytes));
    ZK_FREE(read.pixels);
}

} // namespace

void Debug_ReadTextures(IBuffer* reply, DebugRequest* request)
{
    int32_t count = 0;
    if (!Debug_ReadSignedCount(request, kTextureItemBytes, &count))
        return;
    DebugWire_U32(reply, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t id = 0;
        uint32_t which = 0;
        request->ReadS32(&id);
        request->ReadU32(&which);
        WriteTexture(reply, id, which);
    }
}
