// Moving pixels between buffers and surfaces: a surface's whole area read as
// RGBA rows into a buffer, and RGBA bytes of a buffer sent into a surface.
#include "Files/Buffer/IBuffer.h"

#include <cstdint>

#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int64_t kBytesPerPixel = 4;

} // namespace

void IBuffer::GetSurface(int surface)
{
    if (!Surface_Exists(surface))
        return;
    const int32_t width = Surface_GetWidth(surface);
    const int32_t height = Surface_GetHeight(surface);
    GPUTexture* texture = Texture_GetObject(Surface_GetTexture(surface));
    if (texture == nullptr || width <= 0 || height <= 0)
        return;
    uint8_t* pixels = Surface_ReadPixels(texture, 0, 0, width, height);
    if (pixels == nullptr)
        return;
    const int64_t rowBytes = int64_t(width) * kBytesPerPixel;
    // Each row goes in with the byte-write rules: a grow buffer grows, any
    // other skips a row that does not fit and keeps its position.
    for (int32_t row = 0; row < height; ++row)
        WriteBytes(kBufferU8, pixels + row * rowBytes, int(rowBytes));
    ZK_FREE(pixels);
}

void IBuffer::SetSurface(int surface, int offset)
{
    if (!Surface_Exists(surface))
        return;
    const int32_t width = Surface_GetWidth(surface);
    const int32_t height = Surface_GetHeight(surface);
    GPUTexture* texture = Texture_GetObject(Surface_GetTexture(surface));
    // A negative offset would read before the buffer's first byte.
    if (texture == nullptr || width <= 0 || height <= 0 || offset < 0 || m_pData == nullptr)
        return;
    if (int64_t(offset) + int64_t(width) * height * kBytesPerPixel > m_Size)
        return;
    Texture_WritePixels(m_pData + offset, texture, 0, 0, width, height);
}
