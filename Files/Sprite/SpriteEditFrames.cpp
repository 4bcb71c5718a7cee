// Frames of run-time sprites as CBitmap32 images and back, and the copy of
// nine-slice settings that travels with a copied sprite.
#include <climits>
#include <cstring>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteEditInternal.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int64_t kBytesPerTexel = 4;

// Bytes of a width x height frame; 0 for an empty size or one that does not
// fit what CBitmap32 can hold.
size_t FrameBytes(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    const int64_t bytes = int64_t(width) * int64_t(height) * kBytesPerTexel;
    return bytes > int64_t(INT32_MAX) ? 0 : size_t(bytes);
}

} // namespace

SpriteBitmap* SpriteBitmap_NewCleared(int32_t width, int32_t height)
{
    const size_t bytes = FrameBytes(width, height);
    if (bytes == 0)
        return nullptr;
    auto* frame = static_cast<SpriteBitmap*>(ZK_ALLOC_ZEROED(sizeof(SpriteBitmap)));
    if (frame == nullptr)
        return nullptr;
    frame->pixels = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(bytes));
    if (frame->pixels == nullptr)
    {
        ZK_FREE(frame);
        return nullptr;
    }
    frame->width = width;
    frame->height = height;
    return frame;
}

SpriteBitmap* SpriteBitmap_FromBitmap32(const CBitmap32& bitmap)
{
    if (!bitmap.IsValid())
        return nullptr;
    SpriteBitmap* frame = SpriteBitmap_NewCleared(bitmap.GetWidth(), bitmap.GetHeight());
    if (frame != nullptr)
        std::memcpy(frame->pixels, bitmap.GetBuffer(), FrameBytes(frame->width, frame->height));
    return frame;
}

SpriteBitmap* SpriteBitmap_Copy(const SpriteBitmap* frame)
{
    if (frame == nullptr || frame->pixels == nullptr)
        return nullptr;
    SpriteBitmap* copy = SpriteBitmap_NewCleared(frame->width, frame->height);
    if (copy != nullptr)
        std::memcpy(copy->pixels, frame->pixels, FrameBytes(frame->width, frame->height));
    return copy;
}

bool SpriteBitmap_ToBitmap32(const SpriteBitmap* frame, CBitmap32* out)
{
    out->FreePixels();
    if (frame == nullptr || frame->pixels == nullptr || FrameBytes(frame->width, frame->height) == 0)
        return false;
    // The colour constructor allocates the size; the texels are then replaced.
    *out = CBitmap32(frame->width, frame->height, 0);
    if (!out->IsValid())
        return false;
    std::memcpy(out->GetBuffer(), frame->pixels, FrameBytes(frame->width, frame->height));
    return true;
}

void SpriteBitmap_Free(SpriteBitmap* frame)
{
    if (frame == nullptr)
        return;
    ZK_FREE(frame->pixels);
    ZK_FREE(frame);
}
