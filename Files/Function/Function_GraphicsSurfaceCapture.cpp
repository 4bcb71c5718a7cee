// Surface copies, pixel reads and PNG saves of surfaces and of the window.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_GraphicsSurfaceInternal.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace
{

// Copies surfaces onto each other, reads single pixels and writes surfaces or the window to PNG
// for script calls. The surface handlers check that their surfaces exist, then hand plain integers
// to the helpers above them. Pixels travel as RGBA blocks: a helper reads one, may patch it, gives
// it to the PNG writer and frees it with ZK_FREE. Surface saves keep the requested size and fill
// the outside with zeros, while screen_save_part shrinks its rectangle to the window. When a read
// yields no block, the save ends without writing.
constexpr size_t kBytesPerPixel = 4;
constexpr uint8_t kOpaqueAlphaByte = 0xFF;
// Largest pixel block a save reads (and the PNG writer's row table covers).
constexpr int64_t kMaxBlockBytes = INT32_MAX;

// The surface's record when it exists and has a texture; raises the
// missing-surface error otherwise.
const Surface* RequireDrawable(int32_t id)
{
    const Surface* surface = Surface_Find(id);
    if (surface == nullptr)
    {
        // The null after the raise is part of the contract: ReadSurfacePixel and both surface save
        // handlers test for it before they touch the surface.
        RaiseRuntimeError("%s", kSurfaceErrorMissing);
        return nullptr;
    }
    return surface;
}

// Turns a null surface into a null texture, so ReadSurfaceBlock covers both cases with one test.
GPUTexture* TextureOf(const Surface* surface)
{
    return surface != nullptr ? Texture_GetObject(surface->texture) : nullptr;
}

// Draws (sx, sy, w, h) of the source into the destination at (x, y) with
// blending and the depth test off; the GPU state in force before is back
// afterwards.
void CopySurface(int32_t destinationId, int32_t x, int32_t y, int32_t sourceId, int32_t sx, int32_t sy, int32_t w,
                 int32_t h)
{
    Surface_SetTarget(0, destinationId);
    // The push must come before the two settings, or the pop would not bring back the earlier
    // values. With blending off, source pixels replace those of the destination instead of mixing
    // with them.
    RenderState_Push();
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_Set(kRSZTestEnable, 0);
    // Both settings must be in force before the copy draws, so they are applied here and not left
    // pending.
    RenderState_ApplyPending();
    Surface_CopyTexture(TextureOf(Surface_Find(destinationId)), x, y, TextureOf(Surface_Find(sourceId)), sx, sy, w,
                        h);
    // Undoes the setup in reverse order: the state first, then the target. Without the reset,
    // later drawing would still land on the destination surface.
    RenderState_Pop();
    Surface_ResetTarget();
}

// A w x h RGBA block of the surface at (x, y), top row first; what lies
// outside the surface reads as zero. Null when nothing could be read.
uint8_t* ReadSurfaceBlock(const Surface* surface, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GPUTexture* texture = TextureOf(surface);
    // At 4 bytes a pixel, 23170 x 23170 needs 2147395600 bytes and just fits the limit; 23171 x
    // 23171 is refused.
    if (texture == nullptr || w <= 0 || h <= 0 || int64_t(w) * int64_t(h) * int64_t(kBytesPerPixel) > kMaxBlockBytes)
        return nullptr;
    const int64_t left = x < 0 ? 0 : x;
    const int64_t top = y < 0 ? 0 : y;
    // The edges are summed in 64 bits because x + w can pass the 32-bit range when a script gives
    // large values.
    const int64_t right = std::min<int64_t>(int64_t(x) + w, surface->width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + h, surface->height);
    // If clipping moved no edge, the whole rectangle lies inside and the read's own buffer is
    // returned, with no second block.
    if (left == x && top == y && right == int64_t(x) + w && bottom == int64_t(y) + h)
        return Surface_ReadPixels(texture, x, y, w, h);
    auto* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(w) * size_t(h) * kBytesPerPixel));
    // A rectangle wholly outside still gives a block of zeros. With x = 200 on a surface 100 wide,
    // left is 200 and right is 100, so a blank image of the requested size is saved.
    if (block == nullptr || right <= left || bottom <= top)
        return block;
    const int insideW = int(right - left);
    const int insideH = int(bottom - top);
    uint8_t* inside = Surface_ReadPixels(texture, int(left), int(top), insideW, insideH);
    if (inside == nullptr)
    {
        ZK_FREE(block);
        return nullptr;
    }
    const size_t rowBytes = size_t(insideW) * kBytesPerPixel;
    // Shifts each row to its place in the larger block. For x = -2, y = -3 and a 10 x 10 request,
    // inside row 0 goes to row 3, column 2, which is byte (3 * 10 + 2) * 4 = 128.
    for (int row = 0; row < insideH; ++row)
        std::memcpy(block + (size_t(top - y + row) * size_t(w) + size_t(left - x)) * kBytesPerPixel,
                    inside + size_t(row) * rowBytes, rowBytes);
    ZK_FREE(inside);
    return block;
}

// The pixel at (x, y) as the little-endian word of its RGBA bytes
// (0xAABBGGRR); false when the surface has no pixel there or the read fails.
bool ReadSurfacePixel(const RValue* a, uint32_t* out)
{
    const Surface* surface = RequireDrawable(ZkGI32(a, 0));
    const int32_t x = ZkGI32(a, 1);
    const int32_t y = ZkGI32(a, 2);
    // The bounds are tested before the read, so valid coordinates run from 0 to width - 1 and
    // height - 1.
    if (surface == nullptr || x < 0 || y < 0 || x >= surface->width || y >= surface->height)
        return false;
    uint8_t* pixel = Surface_ReadPixels(TextureOf(surface), x, y, 1, 1);
    if (pixel == nullptr)
        return false;
    *out = uint32_t(pixel[0]) | (uint32_t(pixel[1]) << 8) | (uint32_t(pixel[2]) << 16) | (uint32_t(pixel[3]) << 24);
    ZK_FREE(pixel);
    return true;
}

void SaveSurfaceRect(const Surface* surface, const char* name, int32_t x, int32_t y, int32_t w, int32_t h)
{
    uint8_t* pixels = ReadSurfaceBlock(surface, x, y, w, h);
    if (pixels == nullptr)
        return;
    write_png_file(name, pixels, w, h);
    ZK_FREE(pixels);
}

// Reads the window rectangle, makes it opaque and writes it.
void SaveWindowRect(const char* name, int x, int y, int w, int h)
{
    uint8_t* pixels = Screen_ReadPixels(x, y, &w, &h);
    if (pixels == nullptr)
        return;
    // Counted only after the read, which gets w and h by address and may change them; the loop and
    // the PNG writer must use the resulting size.
    const size_t count = size_t(w) * size_t(h);
    for (size_t i = 0; i < count; ++i)
        pixels[i * kBytesPerPixel + 3] = kOpaqueAlphaByte;
    write_png_file(name, pixels, w, h);
    ZK_FREE(pixels);
}

} // namespace

ZK_SURFACE_HANDLER(F_SurfaceCopy)
{
    const BuiltinArgs<4> a(argc, args);
    const int32_t destination = ZkGI32(a, 0);
    const int32_t source = ZkGI32(a, 3);
    // Both surfaces are checked before CopySurface switches the target, so a missing one leaves
    // the drawing state untouched.
    if (!Surface_Exists(destination) || !Surface_Exists(source))
    {
        RaiseRuntimeError("%s", kSurfaceErrorMissing);
        return;
    }
    const Surface* from = Surface_Find(source);
    const auto arg1 = ZkGI32(a, 1);
    const auto arg2 = ZkGI32(a, 2);
    CopySurface(destination, arg1, arg2, source, 0, 0, from->width, from->height);
}

ZK_SURFACE_HANDLER(F_SurfaceCopyPart)
{
    const BuiltinArgs<8> a(argc, args);
    const int32_t destination = ZkGI32(a, 0);
    const int32_t source = ZkGI32(a, 3);
    if (!Surface_Exists(destination) || !Surface_Exists(source))
    {
        RaiseRuntimeError("%s", kSurfaceErrorMissing);
        return;
    }
    // Reading into locals fixes the order from left to right; C++ does not fix the order in which
    // call arguments are evaluated.
    const auto arg1 = ZkGI32(a, 1);
    const auto arg2 = ZkGI32(a, 2);
    const auto arg4 = ZkGI32(a, 4);
    const auto arg5 = ZkGI32(a, 5);
    const auto arg6 = ZkGI32(a, 6);
    const auto arg7 = ZkGI32(a, 7);
    CopySurface(destination, arg1, arg2, source, arg4, arg5, arg6, arg7);
}

ZK_SURFACE_HANDLER(F_SurfaceGetPixel)
{
    const BuiltinArgs<3> a(argc, args);
    // Zero is the answer for a missing surface, a position outside it or a failed read, so a
    // script cannot tell these from a black pixel.
    result = RValue_MakeReal(0.0);
    uint32_t pixel = 0;
    // Drops the alpha byte: the bytes 10 20 30 FF (hex) form 0xFF302010, and the script gets
    // 0x302010.
    if (ReadSurfacePixel(a, &pixel))
        result = RValue_MakeReal(double(pixel & 0xFFFFFFu));
}

ZK_SURFACE_HANDLER(F_SurfaceGetPixelExt)
{
    const BuiltinArgs<3> a(argc, args);
    result = RValue_MakeReal(0.0);
    uint32_t pixel = 0;
    // Keeps alpha in the top byte; a double holds each 32-bit value exactly.
    if (ReadSurfacePixel(a, &pixel))
        result = RValue_MakeReal(double(pixel));
}

ZK_SURFACE_HANDLER(F_SurfaceSave)
{
    const BuiltinArgs<2> a(argc, args);
    const Surface* surface = RequireDrawable(ZkGI32(a, 0));
    const char* name = ZkGS(a, 1);
    if (surface != nullptr)
        SaveSurfaceRect(surface, name, 0, 0, surface->width, surface->height);
}

ZK_SURFACE_HANDLER(F_SurfaceSavePart)
{
    const BuiltinArgs<6> a(argc, args);
    const Surface* surface = RequireDrawable(ZkGI32(a, 0));
    const char* name = ZkGS(a, 1);
    if (surface == nullptr)
        return;
    const int32_t x = ZkGI32(a, 2);
    const int32_t y = ZkGI32(a, 3);
    const int32_t width = ZkGI32(a, 4);
    const int32_t height = ZkGI32(a, 5);
    SaveSurfaceRect(surface, name, x, y, width, height);
}

ZK_SURFACE_HANDLER(F_ScreenSave)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = ZkGS(a, 0);
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    AppSurface_GetDisplayRect(&left, &top, &right, &bottom);
    SaveWindowRect(name, left, top, right - left, bottom - top);
}

ZK_SURFACE_HANDLER(F_ScreenSavePart)
{
    const BuiltinArgs<5> a(argc, args);
    const char* name = ZkGS(a, 0);
    // Held in 64 bits so that the clipping sums below cannot overflow.
    int64_t x = ZkGI32(a, 1);
    int64_t y = ZkGI32(a, 2);
    int64_t w = ZkGI32(a, 3);
    int64_t h = ZkGI32(a, 4);
    // A negative start is cut off the size as well, so the far edge stays put: x = -10 with w = 50
    // becomes x = 0 with w = 40.
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    // Cuts the far edge: with a target 800 wide, x = 780 and w = 40 leave 20 columns. A start
    // beyond the edge makes the size negative, which the next test rejects.
    w = std::min<int64_t>(w, Gfx_GetDefaultTargetWidth() - x);
    h = std::min<int64_t>(h, Gfx_GetDefaultTargetHeight() - y);
    if (w <= 0 || h <= 0)
        return;
    SaveWindowRect(name, int(x), int(y), int(w), int(h));
}
