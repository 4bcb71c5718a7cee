// Pixel moves between GL and memory: reading the window, a texture or a
// surface, writing a block into a texture, and copying part of one texture
// onto a surface. Every read flushes the batch first so that what is read is
// what was drawn.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>

#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int kBytesPerTexel = 4;
// The largest block a read hands out; anything bigger is refused.
constexpr int64_t kMaxPixelBlockBytes = 0x7FFFFFFF;
// Rows of four-byte texels are always a multiple of 4 bytes, so this alignment adds no padding and
// the blocks stay tightly packed.
constexpr GLint kPackAlignment = 4;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

bool HasGLTexture(const GPUTexture* texture)
{
    return texture->glTexture > 0;
}

bool HasFramebuffer(const GPUTexture* texture)
{
    return texture->framebuffer > 0;
}

// The product is taken in 64 bits so that it cannot wrap before the test. A 23170 x 23170 block
// (2147395600 bytes) passes; 23171 x 23171 (2147580964 bytes) is refused.
bool ValidBlockSize(int w, int h)
{
    return w > 0 && h > 0 && static_cast<int64_t>(w) * h * kBytesPerTexel <= kMaxPixelBlockBytes;
}

// A new block of w x h texels, or null for an empty or oversized rectangle.
uint8_t* NewBlock(int w, int h)
{
    if (!ValidBlockSize(w, h))
        return nullptr;
    return static_cast<uint8_t*>(ZK_ALLOC(static_cast<size_t>(w) * h * kBytesPerTexel));
}

// glReadPixels of the bound framebuffer into a new block, rows in GL order.
uint8_t* ReadBound(int x, int y, int w, int h)
{
    uint8_t* block = NewBlock(w, h);
    if (block == nullptr)
        return nullptr;
    glFlush();
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block);
    return block;
}

// The largest power of two not above `value`: 5 gives 4, 8 gives 8. Anything below 2 gives 1.
int FloorPowerOfTwo(int value)
{
    int result = 1;
    while (result * 2 <= value)
        result *= 2;
    return result;
}

// The rows of the source image: the texture's height, or, for an image kept
// at full size while GL holds it scaled down, the texture's height times the
// scale (never more rows than the source has).
int SourceHeight(const GPUTexture* texture, int sourceWidth)
{
    if (texture->width <= 0 || sourceWidth <= texture->width)
        return texture->height;
    // A 512 x 256 texture with a source 2048 wide has scale 4, so 1024 rows. A source 1536 wide
    // has ratio 3, which is rounded down to 2 and gives 512 rows.
    return texture->height * FloorPowerOfTwo(sourceWidth / texture->width);
}

uint8_t* CopySourceRect(const uint8_t* source, int sourceWidth, int sourceHeight, int x, int y, int w, int h)
{
    // The sums are widened to 64 bits so that a large x + w cannot overflow and slip past the
    // test. The rectangle is refused, not clipped.
    if (x < 0 || y < 0 || x + static_cast<int64_t>(w) > sourceWidth || y + static_cast<int64_t>(h) > sourceHeight)
        return nullptr;
    uint8_t* block = NewBlock(w, h);
    if (block == nullptr)
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(w) * kBytesPerTexel;
    for (int row = 0; row < h; ++row)
    {
        // Steps by the full source width, while the block's rows are only w texels long.
        const size_t from = (static_cast<size_t>(y + row) * sourceWidth + x) * kBytesPerTexel;
        std::memcpy(block + static_cast<size_t>(row) * rowBytes, source + from, rowBytes);
    }
    return block;
}

// Null when the source gives no pixels (or the rectangle is not inside it);
// *gotSource says whether it gave any.
uint8_t* ReadFromSource(GPUTexture* texture, int x, int y, int w, int h, bool* gotSource)
{
    bool decodedPNG = false;
    bool decodedPage = false;
    int32_t sourceWidth = texture->width;
    uint8_t* pixels = GPUTexture_GetPixels(texture, &decodedPNG, &decodedPage, &sourceWidth);
    *gotSource = pixels != nullptr;
    if (pixels == nullptr)
        return nullptr;
    uint8_t* block = CopySourceRect(pixels, sourceWidth, SourceHeight(texture, sourceWidth), x, y, w, h);
    // The wanted part has been copied by now. The two flags from GPUTexture_GetPixels are handed
    // back with the pixels so that they are released to match how they were obtained.
    GPUTexture_FreeSourcePixels(pixels, decodedPNG, decodedPage);
    return block;
}

// Attaches the texture to a temporary framebuffer, because glReadPixels reads from framebuffers
// and not from textures. The caller owns the returned block, whose rows are in GL order.
uint8_t* ReadThroughFramebuffer(GPUTexture* texture, int x, int y, int w, int h)
{
    if (!g_GL.haveFramebuffers)
        return nullptr;
    VertexBatch_Flush();
    glPixelStorei(GL_PACK_ALIGNMENT, kPackAlignment);
    glFlush();
    GLuint scratch = 0;
    g_GL.GenFramebuffers(1, &scratch);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, scratch);
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              static_cast<GLuint>(texture->glTexture), 0);
    uint8_t* block = ReadBound(x, y, w, h);
    g_GL.DeleteFramebuffers(1, &scratch);
    // The scratch framebuffer was bound directly through g_GL, and deleting a bound framebuffer
    // leaves the window bound, so the current target has to be bound again.
    RenderTarget_BindFramebuffer(RenderTarget_GetCurrentFramebuffer());
    return block;
}

// Clips (x, y, w, h) to 0..limitW x 0..limitH; false when nothing is left.
bool ClipToArea(int* x, int* y, int* w, int* h, int limitW, int limitH)
{
    // A negative start is cut off the size: x = -10 with w = 50 becomes x = 0 with w = 40.
    if (*x < 0)
    {
        *w += *x;
        *x = 0;
    }
    if (*y < 0)
    {
        *h += *y;
        *y = 0;
    }
    // When the start lies beyond the limit this turns negative, which the final test reports as
    // nothing left.
    if (*w > limitW - *x)
        *w = limitW - *x;
    if (*h > limitH - *y)
        *h = limitH - *y;
    return *w > 0 && *h > 0;
}

} // namespace

// Reads the window with (x, y) counted from the top left. *w and *h go in as the wanted size and
// come back as the clipped size, or 0 when nothing is left. The caller frees the block.
uint8_t* Screen_ReadPixels(int x, int y, int* w, int* h)
{
    if (w == nullptr || h == nullptr)
        return nullptr;
    VertexBatch_Flush();
    const int windowHeight = Gfx_GetDefaultTargetHeight();
    if (!ClipToArea(&x, &y, w, h, Gfx_GetDefaultTargetWidth(), windowHeight))
    {
        *w = 0;
        *h = 0;
        return nullptr;
    }
    uint8_t* result = NewBlock(*w, *h);
    if (result == nullptr)
        return nullptr;
    // The window, even while a surface is the target.
    const int32_t current = RenderTarget_GetCurrentFramebuffer();
    if (current != 0)
        RenderTarget_BindFramebuffer(0);
    glPixelStorei(GL_PACK_ALIGNMENT, kPackAlignment);
    // GL counts y from the bottom: in a window 600 high, y = 10 with a height of 100 starts at GL
    // row 490.
    uint8_t* scratch = ReadBound(x, windowHeight - y - *h, *w, *h);
    if (current != 0)
        RenderTarget_BindFramebuffer(current);
    if (scratch == nullptr)
    {
        ZK_FREE(result);
        return nullptr;
    }
    // GL's rows run bottom-up; the result's first row is the top.
    const size_t rowBytes = static_cast<size_t>(*w) * kBytesPerTexel;
    for (int row = 0; row < *h; ++row)
        std::memcpy(result + static_cast<size_t>(row) * rowBytes,
                    scratch + static_cast<size_t>(*h - 1 - row) * rowBytes, rowBytes);
    ZK_FREE(scratch);
    return result;
}

uint8_t* Texture_ReadPixels(GPUTexture* texture, int x, int y, int w, int h)
{
    if (texture == nullptr)
        return nullptr;
    if (HasFramebuffer(texture) && !HasGLTexture(texture))
        return nullptr;
    // With a texture scale other than 1 the GL image may be smaller than the source, so the source
    // pixels are tried first.
    if (!HasFramebuffer(texture) && (g_TextureScale != 1 || !HasGLTexture(texture)))
    {
        bool gotSource = false;
        uint8_t* block = ReadFromSource(texture, x, y, w, h, &gotSource);
        // Once the source gave pixels, its answer stands even if null: the rectangle was then
        // outside the image or too large, and a GL read would use other dimensions.
        if (gotSource || !HasGLTexture(texture))
            return block;
    }
    return ReadThroughFramebuffer(texture, x, y, w, h);
}

// Unlike Screen_ReadPixels, this neither clips the rectangle nor flips the rows.
uint8_t* Surface_ReadPixels(GPUTexture* texture, int x, int y, int w, int h)
{
    if (texture == nullptr || !HasFramebuffer(texture) || !ValidBlockSize(w, h))
        return nullptr;
    VertexBatch_Flush();
    glPixelStorei(GL_PACK_ALIGNMENT, kPackAlignment);
    glFlush();
    RenderTarget_BindFramebuffer(texture->framebuffer);
    uint8_t* block = ReadBound(x, y, w, h);
    RenderTarget_BindFramebuffer(RenderTarget_GetCurrentFramebuffer());
    return block;
}

void Texture_WritePixels(const uint8_t* pixels, GPUTexture* texture, int x, int y, int w, int h)
{
    if (pixels == nullptr || texture == nullptr || w <= 0 || h <= 0)
        return;
    VertexBatch_Flush();
    // Texels cut off at the left and top must also be skipped in `pixels`: x = -3 with w = 10
    // skips 3 columns and writes 7 at column 0.
    const int skipColumns = x < 0 ? -x : 0;
    const int skipRows = y < 0 ? -y : 0;
    int destX = x < 0 ? 0 : x;
    int destY = y < 0 ? 0 : y;
    int width = w - skipColumns;
    int height = h - skipRows;
    if (!ClipToArea(&destX, &destY, &width, &height, texture->width, texture->height))
        return;
    if (!Gfx_BindForUpdate(texture))
        return;
    // Dropped without looking at the alpha of the new pixels, since any of them may be
    // see-through.
    texture->flags &= ~kGPUTextureFlagOpaque;
    if (width == w && height == h)
    {
        glTexSubImage2D(GL_TEXTURE_2D, 0, destX, destY, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    // A clipped block is narrower than the rows in `pixels`, so each row is sent alone. With w =
    // 10, 3 columns and 2 rows skipped, the first starts at byte (2 * 10 + 3) * 4 = 92.
    for (int row = 0; row < height; ++row)
    {
        const size_t from = (static_cast<size_t>(skipRows + row) * w + skipColumns) * kBytesPerTexel;
        glTexSubImage2D(GL_TEXTURE_2D, 0, destX, destY + row, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels + from);
    }
}

void Surface_CopyTexture(GPUTexture* destination, int x, int y, GPUTexture* source, int sx, int sy, int w, int h)
{
    if (destination == nullptr || source == nullptr || !HasFramebuffer(destination) || source->width <= 0 ||
        source->height <= 0)
        return;
    // Quads already batched belong to the old target and matrices, so they must go out before
    // either changes.
    VertexBatch_Flush();
    Matrix view;
    Matrix projection;
    Matrix world;
    Gfx_GetMatrix(kMatrixView, &view);
    Gfx_GetMatrix(kMatrixProjection, &projection);
    Gfx_GetMatrix(kMatrixWorld, &world);

    RenderTarget_BindFramebuffer(destination->framebuffer);
    const int32_t orientation = RenderTarget_GetOrientation();
    // The texture orientation is needed only while the projection is built; the previous one is
    // put back straight after.
    RenderTarget_SetOrientation(kRenderTargetOrientationTexture);
    const bool ortho2D = Gfx_IsOrtho2D();
    Gfx_SetViewOrtho2D(0.0f, 0.0f, static_cast<float>(destination->width), static_cast<float>(destination->height),
                       0.0f);
    RenderTarget_SetOrientation(orientation);
    glViewport(0, 0, destination->width, destination->height);
    glScissor(0, 0, destination->width, destination->height);

    const float sourceW = static_cast<float>(source->width);
    const float sourceH = static_cast<float>(source->height);
    const float left = static_cast<float>(x);
    const float top = static_cast<float>(y);
    const float right = static_cast<float>(x + w);
    const float bottom = static_cast<float>(y + h);
    // The corners run clockwise from the top left, and the source rectangle is scaled to 0..1: sx
    // = 64 with w = 128 in a texture 256 wide gives u from 0.25 to 0.75.
    Texture_DrawCornersUV(source, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, left, top, right, top, right, bottom, left,
                          bottom, static_cast<float>(sx) / sourceW, static_cast<float>(sy) / sourceH,
                          static_cast<float>(sx + w) / sourceW, static_cast<float>(sy + h) / sourceH, kOpaqueWhite);
    // The quad has to be drawn before the matrices, viewport and framebuffer are restored, or it
    // would land in the wrong target.
    VertexBatch_Flush();

    Gfx_SetMatrix(kMatrixWorld, &world);
    Gfx_SetMatrix(kMatrixView, &view);
    Gfx_SetMatrix(kMatrixProjection, &projection);
    Gfx_SetOrtho2D(ortho2D);
    Gfx_RestoreViewportRect();
    RenderTarget_BindFramebuffer(RenderTarget_GetCurrentFramebuffer());
}
