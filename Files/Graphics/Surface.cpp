// The surface table: creation, resizing, freeing, drawing and grabbing.
//
// Ids come from a counter that only grows, so a freed id is not handed out
// again by a plain creation; a creation that names an existing id remakes
// that surface's texture in place (resizing uses this).
#include "Files/Graphics/Surface.h"

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Platform/Bitmap.h"
#include "Platform/Assert.h"
#include "Platform/ChainedHash.h"
#include "Platform/MemoryManager.h"

// Both sizes read -1 until Surface_SetApplicationSurfaceSize or a creation under the application
// surface's id writes them.
ApplicationSurface g_ApplicationSurface = {kApplicationSurfaceNone, -1, -1};
ApplicationSurfacePendingResize g_ApplicationSurfacePendingResize = {false, 0, 0};

namespace
{

constexpr int32_t kSurfaceTableBuckets = 64;
constexpr int32_t kNoTexture = -1;
// The size the application surface reports while it has no texture.
constexpr int32_t kAppSurfaceLostSize = 1;
constexpr int32_t kBytesPerPixel = 4;
constexpr float kDegreesToRadians = 0.017453292f;

constexpr const char* kErrorNoSurface = "Trying to use non-existing surface.";
constexpr const char* kErrorResizeInUse =
    "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
    "stack.";

// Null buckets mean the table has not been set up. Table() sets it up on first use by a creation;
// the lookups and the clean-up functions test for null instead, so they never allocate it.
CChainedHash<Surface> s_Table = {};
// Advanced only by NewRecord. Emptying or destroying the table leaves it alone, so ids given out
// before are not reused afterwards.
int32_t s_NextId = 0;

CChainedHash<Surface>& Table()
{
    if (s_Table.buckets == nullptr)
        s_Table.Init(kSurfaceTableBuckets);
    return s_Table;
}

bool IsAppSurface(int32_t id)
{
    return id == g_ApplicationSurface.id;
}

// Does nothing for other ids, so callers can pass whichever surface has just lost its texture.
void MarkAppSurfaceLost(int32_t id)
{
    if (!IsAppSurface(id))
        return;
    g_ApplicationSurface.width = kAppSurfaceLostSize;
    g_ApplicationSurface.height = kAppSurfaceLostSize;
}

// The lowest id at or above the counter that is free; the counter moves past
// it.
Surface* NewRecord()
{
    int32_t id = s_NextId;
    while (Table().Find(id) != nullptr)
        ++id;
    // Moved on before the insertion, so an id is spent even when adding the record fails.
    s_NextId = id + 1;
    Surface* surface = new Surface{id, kNoTexture, 0, 0};
    if (Table().Add(id, surface) == nullptr)
    {
        delete surface;
        return nullptr;
    }
    return surface;
}

// Looks only at the targets bound now, not at those saved further down the stack.
bool IsTargetSlot(int32_t id)
{
    for (int32_t slot = 0; slot < kSurfaceTargetSlots; ++slot)
    {
        if (Surface_GetTargetExt(slot) == id)
            return true;
    }
    return false;
}

// Takes a bound surface off the target with one reset; with nothing saved to
// pop (an extra slot set over the window) there is nothing to reset.
void UnbindIfTarget(int32_t id)
{
    if (!IsTargetSlot(id))
        return;
    if (Surface_GetStackDepth() > 0)
        Surface_ResetTarget();
}

// Clears the id along with the texture, because the texture table may give the same id to another
// texture and a stale one would then draw or delete that.
void DropTexture(Surface* surface)
{
    Texture_Delete(surface->texture);
    surface->texture = kNoTexture;
}

// Shared body of the creation functions. A negative requestedId makes a new record; any other
// value must name an existing one, whose texture id and size are overwritten. Returns the surface
// id, or -1.
int32_t CreateSurface(int32_t width, int32_t height, int32_t requestedId, bool extended, int32_t format)
{
    Surface* surface = requestedId < 0 ? NewRecord() : Table().Find(requestedId);
    // Reached for an unknown requestedId as well as for a failed insertion: asking for a specific
    // id does not create it.
    if (surface == nullptr)
        return -1;
    const int32_t id = surface->id;
    const int32_t texture = Texture_CreateEmpty(width, height, true, extended, format);
    // An id alone is not enough: the texture object behind it must exist too, or the creation
    // counts as failed.
    if (texture >= 0 && Texture_GetObject(texture) != nullptr)
    {
        surface->texture = texture;
        surface->width = width;
        surface->height = height;
        // Keeps the separately stored size in step, since Surface_GetWidth and Surface_GetHeight
        // answer from it for this id.
        if (IsAppSurface(id))
        {
            g_ApplicationSurface.width = width;
            g_ApplicationSurface.height = height;
        }
        return id;
    }
    // Failure removes the record even when it existed before the call, so a failed resize makes
    // the id invalid. For a new surface the counter stays advanced: if id 5 fails here, the next
    // new surface gets 6.
    Texture_Delete(texture);
    MarkAppSurfaceLost(id);
    Table().Remove(id);
    return -1;
}

// Null for a missing id and also for a record whose texture was dropped, which lets the drawing
// functions treat both as nothing to draw.
const Surface* DrawableSurface(int32_t id)
{
    const Surface* surface = Surface_Find(id);
    return surface != nullptr && surface->texture >= 0 ? surface : nullptr;
}

} // namespace

int32_t Surface_Create(int32_t width, int32_t height, int32_t requestedId)
{
    return CreateSurface(width, height, requestedId, false, kSurfaceDefaultFormat);
}

int32_t Surface_CreateExt(int32_t width, int32_t height, int32_t requestedId, int32_t format)
{
    return CreateSurface(width, height, requestedId, true, format);
}

int32_t Surface_CreateWithFormat(int32_t width, int32_t height, int32_t requestedId, int32_t format)
{
    return Surface_CreateExt(width, height, requestedId, format);
}

bool Surface_Exists(int32_t id)
{
    return Surface_Find(id) != nullptr;
}

// The pointer is to the table's own record, so it must not be kept across a call that may remove
// the surface.
Surface* Surface_Find(int32_t id)
{
    if (s_Table.buckets == nullptr)
        return nullptr;
    Surface* surface = s_Table.Find(id);
    ZK_ASSERT(surface == nullptr || surface->id == id);
    return surface;
}

int32_t Surface_GetWidth(int32_t id)
{
    // Answered without looking in the table, so the size set by Surface_SetApplicationSurfaceSize
    // is available before the surface exists, even under the kApplicationSurfaceNone marker.
    if (IsAppSurface(id))
        return g_ApplicationSurface.width;
    const Surface* surface = Surface_Find(id);
    return surface != nullptr ? surface->width : -1;
}

int32_t Surface_GetHeight(int32_t id)
{
    if (IsAppSurface(id))
        return g_ApplicationSurface.height;
    const Surface* surface = Surface_Find(id);
    return surface != nullptr ? surface->height : -1;
}

// Returns -1 both for a missing surface and for one without a texture; Surface_Exists tells them
// apart.
int32_t Surface_GetTexture(int32_t id)
{
    const Surface* surface = Surface_Find(id);
    return surface != nullptr ? surface->texture : kNoTexture;
}

// Without force the application surface is left untouched. Freeing it with force does not reset
// g_ApplicationSurface.id; Surface_FreeAll does that.
void Surface_Free(int32_t id, bool force)
{
    if (!force && IsAppSurface(id))
        return;
    // Comes before the target and the texture change, so vertices already batched are drawn with
    // the state they were queued for.
    VertexBatch_Flush();
    UnbindIfTarget(id);
    Surface* surface = Surface_Find(id);
    if (surface == nullptr)
        return;
    DropTexture(surface);
    s_Table.Remove(id);
}

// Replaces the texture under the same id; the old contents are not copied. Returns false when the
// surface is in use, missing, or its new texture cannot be made.
bool Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    // Tested first, so a refused resize leaves the surface as it was.
    if (Surface_IsInUse(id))
    {
        RaiseRuntimeError("%s", kErrorResizeInUse);
        return false;
    }
    VertexBatch_Flush();
    Surface* surface = Surface_Find(id);
    if (surface == nullptr)
        return false;
    // The old texture must go before Surface_Create, which simply overwrites the id held in the
    // record.
    DropTexture(surface);
    surface->width = 0;
    surface->height = 0;
    // The application surface reads 1 x 1 from here until CreateSurface stores the new size, and
    // stays so if that fails.
    MarkAppSurfaceLost(id);
    return Surface_Create(width, height, id) >= 0;
}

// Keeps the record and its width and height, so the id still exists but DrawableSurface turns it
// away. Surface_Invalidate also zeroes the size.
void Surface_FreeTexture(int32_t id)
{
    Surface* surface = Surface_Find(id);
    if (surface == nullptr)
        return;
    UnbindIfTarget(id);
    // The texture id goes with the texture: the table hands it out again.
    DropTexture(surface);
}

// Drops the contents but keeps the record, so the id stays valid and a later Surface_Resize can
// give it a texture again. False only for a missing id.
bool Surface_Invalidate(int32_t id)
{
    Surface* surface = Surface_Find(id);
    if (surface == nullptr)
        return false;
    VertexBatch_Flush();
    UnbindIfTarget(id);
    DropTexture(surface);
    surface->width = 0;
    surface->height = 0;
    MarkAppSurfaceLost(id);
    return true;
}

void Surface_SetApplicationSurfaceSize(int32_t width, int32_t height)
{
    g_ApplicationSurface.width = width;
    g_ApplicationSurface.height = height;
}

int32_t Surface_CountLive()
{
    return s_Table.buckets != nullptr ? s_Table.count : 0;
}

// The context pointer is handed to each visit unchanged, so a plain function can gather results
// through it. The visitor must not add or remove surfaces while the walk is under way.
void Surface_ForEach(void (*visit)(const Surface* surface, void* context), void* context)
{
    if (s_Table.buckets == nullptr)
        return;
    s_Table.ForEach(
        [visit, context](CChainedHash<Surface>::Node* node)
        {
            if (node->value != nullptr)
                visit(node->value, context);
        });
}

void Surface_FreeAll()
{
    if (s_Table.buckets != nullptr)
    {
        s_Table.ForEach(
            [](CChainedHash<Surface>::Node* node)
            {
                // Taken off the target before its texture is deleted, so the texture does not go
                // while still bound.
                UnbindIfTarget(node->key);
                DropTexture(node->value);
            });
        // Emptied after the walk rather than during it, since the walk still needs its nodes.
        s_Table.DeleteAll();
    }
    // Only the id returns to the marker; the stored width and height stay.
    g_ApplicationSurface.id = kApplicationSurfaceNone;
}

void Surface_ForgetAll()
{
    if (s_Table.buckets != nullptr)
        s_Table.DeleteAll();
}

void Surface_Shutdown()
{
    if (s_Table.buckets != nullptr)
        s_Table.Destroy();
    // Leaves buckets null, so later lookups find nothing instead of reading freed memory.
    s_Table = {};
}

// ---- Drawing --------------------------------------------------------------------------

bool Surface_Draw(int32_t id, float x, float y)
{
    const Surface* surface = DrawableSurface(id);
    return surface != nullptr && Texture_Draw(surface->texture, x, y);
}

bool Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                     float alpha)
{
    const Surface* surface = DrawableSurface(id);
    // The two zeros are the origin, so scaling and rotation work from the surface's top-left
    // corner. The angle arrives in degrees and is passed on in radians: 90 becomes about 1.5708.
    return surface != nullptr && Texture_DrawExt(surface->texture, colour, 0.0f, 0.0f, x, y, xscale, yscale,
                                                 angle * kDegreesToRadians, alpha);
}

bool Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha)
{
    const Surface* surface = DrawableSurface(id);
    // The surface's size is a divisor below, so zero must be turned away here.
    if (surface == nullptr || width <= 0.0f || height <= 0.0f || surface->width <= 0 || surface->height <= 0)
        return false;
    // Turns the wanted size into scale factors: a 50 x 40 surface drawn at 200 x 20 gets 4.0 and
    // 0.5.
    return Texture_DrawExt(surface->texture, colour, 0.0f, 0.0f, x, y, width / static_cast<float>(surface->width),
                           height / static_cast<float>(surface->height), 0.0f, alpha);
}

bool Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float alpha)
{
    // Uses Surface_Find rather than DrawableSurface because a missing id must raise an error here,
    // where the other drawing functions just return false.
    const Surface* surface = Surface_Find(id);
    if (surface == nullptr)
    {
        RaiseRuntimeError("%s", kErrorNoSurface);
        return false;
    }
    return Texture_DrawPart(surface->texture, colour, left, top, width, height, x, y, xscale, yscale, 0.0f, alpha);
}

bool Surface_DrawGeneral(int32_t id, uint32_t colour1, uint32_t colour2, uint32_t colour3, float left, float top,
                         float width, float height, float x, float y, float xscale, float yscale, float angle,
                         float alpha, uint32_t colour4)
{
    const Surface* surface = DrawableSurface(id);
    return surface != nullptr &&
           Texture_DrawGeneral(surface->texture, colour1, colour2, colour3, left, top, width, height, x, y, xscale,
                               yscale, angle * kDegreesToRadians, alpha, colour4);
}

bool Surface_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float xorigin, float yorigin,
                       float x, float y, float xscale, float yscale, float viewX, float viewY, float viewWidth,
                       float viewHeight, float alpha)
{
    const Surface* surface = DrawableSurface(id);
    return surface != nullptr && Texture_DrawTiled(surface->texture, horizontal, vertical, colour, xorigin, yorigin, x,
                                                   y, xscale, yscale, viewX, viewY, viewWidth, viewHeight, alpha);
}

// ---- Grabbing ---------------------------------------------------------------------------

namespace
{

// The w x h block at (x, y) with what lies outside the texture left zero.
uint8_t* ReadClipped(GPUTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Logged on each call, not just the first.
    g_pConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w, h);
    const size_t rowBytes = static_cast<size_t>(w) * kBytesPerPixel;
    // Zeroed because only the overlap is copied in; the rest stays transparent black. The caller
    // frees the block with ZK_FREE.
    uint8_t* block = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(rowBytes * static_cast<size_t>(h)));
    if (block == nullptr)
        return nullptr;
    // Example: x = -10, y = 95, w = 30, h = 20 on a 100 x 100 texture. The source starts at (0,
    // 95) and the destination at (10, 0); copyW becomes 20, and copyH is cut from 20 to 5 at the
    // bottom edge.
    const int32_t sourceX = x < 0 ? 0 : x;
    const int32_t sourceY = y < 0 ? 0 : y;
    const int32_t destX = sourceX - x;
    const int32_t destY = sourceY - y;
    int32_t copyW = w - destX;
    int32_t copyH = h - destY;
    if (sourceX + copyW > texture->width)
        copyW = texture->width - sourceX;
    if (sourceY + copyH > texture->height)
        copyH = texture->height - sourceY;
    // No overlap at all: x = 120 with w = 30 on a texture 100 wide gives copyW = -20. The zeroed
    // block is still a valid result.
    if (copyW <= 0 || copyH <= 0)
        return block;
    // Holds just the overlap, with rows packed to copyW pixels, so its row length differs from the
    // block's. A failed read yields the blank block, not null.
    uint8_t* inside = Surface_ReadPixels(texture, sourceX, sourceY, copyW, copyH);
    if (inside == nullptr)
        return block;
    const size_t insideRow = static_cast<size_t>(copyW) * kBytesPerPixel;
    for (int32_t row = 0; row < copyH; ++row)
    {
        // In the example above rows are 120 bytes in the block and 80 in the source, and the first
        // copy lands at byte 40.
        std::memcpy(block + static_cast<size_t>(destY + row) * rowBytes + static_cast<size_t>(destX) * kBytesPerPixel,
                    inside + static_cast<size_t>(row) * insideRow, insideRow);
    }
    ZK_FREE(inside);
    return block;
}

// Copies the block, which stays the caller's to free. The returned bitmap is the caller's to
// delete.
TBitmap* BitmapFromBlock(const uint8_t* block, int32_t w, int32_t h)
{
    TBitmap* bitmap = TBitmap_Create();
    if (bitmap == nullptr)
        return nullptr;
    bitmap->SetFormat(kBitmapFormat32);
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    uint8_t* firstRow = nullptr;
    int stride = 0;
    if (bitmap->LockBits(0, &firstRow, &stride) == nullptr || firstRow == nullptr)
    {
        delete bitmap;
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(w) * kBytesPerPixel;
    // Copied row by row because the bitmap's stride need not equal rowBytes. The offset is
    // computed in a signed type, so a negative stride, with rows stored bottom up, also works.
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(firstRow + static_cast<ptrdiff_t>(row) * stride, block + static_cast<size_t>(row) * rowBytes,
                    rowBytes);
    bitmap->UnlockBits();
    return bitmap;
}

} // namespace

TBitmap* Surface_GrabBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // A non-positive size would make an empty or wrapped block.
    if (!Gfx_IsReady() || width <= 0 || height <= 0)
        return nullptr;
    // Pending draws may target this surface, so they must be carried out before its pixels are
    // read.
    VertexBatch_Flush();
    const Surface* surface = Surface_Find(id);
    GPUTexture* texture = surface != nullptr ? Texture_GetObject(surface->texture) : nullptr;
    if (texture == nullptr)
        return nullptr;
    // Summed in 64 bits: x = 2147483647 with width 1 would overflow 32 bits, whereas here it
    // correctly counts as outside.
    const bool inside = x >= 0 && y >= 0 && static_cast<int64_t>(x) + width <= texture->width &&
                        static_cast<int64_t>(y) + height <= texture->height;
    uint8_t* block =
        inside ? Surface_ReadPixels(texture, x, y, width, height) : ReadClipped(texture, x, y, width, height);
    if (block == nullptr)
        return nullptr;
    // The block is only an intermediate copy, freed below whether or not a bitmap came of it.
    TBitmap* bitmap = BitmapFromBlock(block, width, height);
    ZK_FREE(block);
    return bitmap;
}
