// Building masks and bounding boxes from frame pixels and packed mask data.
#include "Files/Sprite/CollisionMaskMath.h"
#include "Files/Sprite/SpriteCollision.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace
{
// Masks are indexed with 32-bit products; larger frames are refused.
constexpr uint64_t kMaskMaxBytes = 0x7FFFFFFFu;

uint32_t AlphaOf(uint32_t pixel)
{
    // No mask follows the shift, so alpha has to sit in the topmost bits of the pixel. Tolerances
    // pass through here too and carry their alpha in the same place.
    return pixel >> kPixelAlphaShift;
}

bool SizeIsSound(int32_t width, int32_t height)
{
    // Both factors are widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and
    // pass. 46340 x 46340 is accepted, 46341 x 46341 refused.
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= kMaskMaxBytes;
}

uint64_t PackedRowBytes(int32_t width)
{
    // Rounds up, since each row starts on a fresh byte: at 8 bits to a byte, a width of 10 takes
    // (10 + 7) / 8 = 2 bytes.
    return (uint64_t(width) + kPackedMaskBitsPerByte - 1) / kPackedMaskBitsPerByte;
}

void UnpackOne(const uint8_t* packed, int32_t width, int32_t height, uint8_t* out)
{
    const uint64_t rowBytes = PackedRowBytes(width);
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = packed + uint64_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x)
        {
            // The leftmost pixel of a byte is its highest mask bit, and the shift moves down as x
            // grows.
            const uint32_t bit = kPackedMaskLeftBit >> (x % kPackedMaskBitsPerByte);
            out[size_t(y) * size_t(width) + size_t(x)] = (row[x / kPackedMaskBitsPerByte] & bit) != 0 ? 1 : 0;
        }
    }
}

// The pixel range of a box inside the frame: columns [x0, x1], rows [y0, y1].
struct PixelRange
{
    int32_t x0, y0, x1, y1;
};
PixelRange RangeOf(SpriteBox box, int32_t width, int32_t height)
{
    // Truncation comes before clipping to the frame. A box wholly outside ends up with its low
    // bound above its high one, so the callers' inclusive loops do not run.
    PixelRange r{Mask_Trunc(box.left), Mask_Trunc(box.top), Mask_Trunc(box.right), Mask_Trunc(box.bottom)};
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, width - 1);
    r.y1 = std::min(r.y1, height - 1);
    return r;
}

// Does no bounds check; the fill functions pass coordinates already clipped by RangeOf.
void Set(SpriteMask* m, int32_t width, int32_t x, int32_t y)
{
    m->pixels[size_t(y) * size_t(width) + size_t(x)] = 1;
}

void FillRectangle(SpriteMask* m, int32_t width, int32_t height, SpriteBox box)
{
    const PixelRange r = RangeOf(box, width, height);
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x)
            Set(m, width, x, y);
}

// Ellipse (kind 2) or diamond (kind 3) inside the box.
void FillRound(SpriteMask* m, int32_t width, int32_t height, SpriteBox box, bool ellipse)
{
    const float cx = (box.left + box.right) / 2.0f;
    // Box edges are inclusive pixel positions, so the extra half pixel keeps a one-pixel box from
    // having a zero radius. For a box from 0 to 9 on both axes, centre 4.5 and radius 5, pixel (2,
    // 2) has dx = dy = -0.5: the ellipse sum 0.5 is inside, the diamond sum 1.0 is not.
    const float rx = cx - box.left + 0.5f;
    const float cy = (box.top + box.bottom) / 2.0f;
    const float ry = cy - box.top + 0.5f;
    // Written as a negated test so that NaN radii also leave, along with reversed boxes that would
    // divide by zero or less.
    if (!(rx > 0.0f && ry > 0.0f))
        return;
    const PixelRange r = RangeOf(box, width, height);
    for (int32_t y = r.y0; y <= r.y1; ++y)
    {
        for (int32_t x = r.x0; x <= r.x1; ++x)
        {
            const float dx = (float(x) - cx) / rx;
            const float dy = (float(y) - cy) / ry;
            const bool inside = ellipse ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
            if (inside)
                Set(m, width, x, y);
        }
    }
}
} // namespace

// Overwrites the mask without freeing pixels it already held, so pass a fresh or freed one. A
// refused size leaves it empty.
bool CollisionMask_Allocate(SpriteMask* mask, int32_t width, int32_t height)
{
    *mask = SpriteMask{0, nullptr};
    if (!SizeIsSound(width, height))
        return false;
    const uint64_t bytes = uint64_t(width) * uint64_t(height);
    mask->pixels = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(size_t(bytes)));
    mask->size = uint32_t(bytes);
    return mask->pixels != nullptr;
}

void CollisionMask_Free(SpriteMask* mask)
{
    if (mask->pixels != nullptr)
        ZK_FREE(mask->pixels);
    *mask = SpriteMask{0, nullptr};
}

// Frees the pixels of each mask before the array that holds them. The array pointer is passed by
// value, so the caller has to drop its own copy.
void CollisionMask_FreeArray(SpriteMask* masks, int32_t count)
{
    if (masks == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        CollisionMask_Free(&masks[i]);
    ZK_FREE(masks);
}

bool CollisionMask_Unpack(const uint8_t* packed, uint64_t packedBytes, int32_t count, int32_t width, int32_t height,
                          SpriteMask* out)
{
    if (packed == nullptr || count <= 0 || !SizeIsSound(width, height))
        return false;
    const uint64_t oneMask = PackedRowBytes(width) * uint64_t(height);
    // A packed row never takes more bytes than it has pixels, so both factors stay below 2^31 and
    // the product fits in 64 bits.
    if (oneMask * uint64_t(count) > packedBytes)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!CollisionMask_Allocate(&out[i], width, height))
        {
            // Undoes the masks already unpacked, so a failure leaves no pixels behind in entries 0
            // to i; later entries were not touched.
            for (int32_t j = 0; j < i; ++j)
                CollisionMask_Free(&out[j]);
            return false;
        }
        UnpackOne(packed + oneMask * uint64_t(i), width, height, out[i].pixels);
    }
    return true;
}

SpriteBox CollisionMask_ClampBox(SpriteBox box, int32_t width, int32_t height)
{
    const float maxX = float(width - 1);
    const float maxY = float(height - 1);
    // The inner max keeps the upper limit from falling below 0 for an empty frame, as std::clamp
    // requires low <= high.
    return SpriteBox{std::clamp(box.left, 0.0f, std::max(maxX, 0.0f)), std::clamp(box.top, 0.0f, std::max(maxY, 0.0f)),
                     std::clamp(box.right, 0.0f, std::max(maxX, 0.0f)),
                     std::clamp(box.bottom, 0.0f, std::max(maxY, 0.0f))};
}

// Grows the box and never shrinks it, so the caller has to initialise it and may pass the same box
// over several frames to get their union. A pixel whose alpha equals the tolerance does not count.
bool CollisionMask_WidenByAlpha(const uint32_t* pixels, int32_t width, int32_t height, uint32_t tolerance,
                                SpriteBox* box)
{
    bool found = false;
    const uint32_t limit = AlphaOf(tolerance);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            if (AlphaOf(pixels[size_t(y) * size_t(width) + size_t(x)]) <= limit)
                continue;
            found = true;
            box->left = std::min(box->left, float(x));
            box->top = std::min(box->top, float(y));
            box->right = std::max(box->right, float(x));
            box->bottom = std::max(box->bottom, float(y));
        }
    }
    return found;
}

SpriteBox CollisionMask_OpaqueBounds(const uint32_t* pixels, int32_t width, int32_t height)
{
    // Starts inside out, so the first opaque pixel sets all four edges.
    SpriteBox box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (!CollisionMask_WidenByAlpha(pixels, width, height, 0, &box))
        return SpriteBox{float(width - 1), float(height - 1), 0.0f, 0.0f};
    return box;
}

// Rewrites the target in full, then adds the other mask. The precise kind uses pixels and
// tolerance and ignores the box; the shapes do the reverse. An unknown kind, or the precise kind
// without pixels, gives an empty mask before merging.
void CollisionMask_BuildFrame(const SpriteMask* mergeFrom, SpriteMask* target, const uint32_t* pixels, int32_t width,
                              int32_t height, SpriteBox bbox, int32_t kind, uint32_t tolerance)
{
    if (target->pixels == nullptr || target->size < uint64_t(width) * uint64_t(height))
        return;
    const size_t count = size_t(width) * size_t(height);
    if (kind == kMaskKindPrecise)
    {
        const uint32_t limit = AlphaOf(tolerance);
        for (size_t i = 0; i < count; ++i)
            target->pixels[i] = (pixels != nullptr && AlphaOf(pixels[i]) > limit) ? 1 : 0;
    }
    else
    {
        std::memset(target->pixels, 0, count);
        if (kind == kMaskKindRectangle)
            FillRectangle(target, width, height, bbox);
        else if (kind == kMaskKindEllipse || kind == kMaskKindDiamond)
            FillRound(target, width, height, bbox, kind == kMaskKindEllipse);
    }
    // Merging is a union that can set pixels but not clear them; a source mask too small for the
    // frame is skipped.
    if (mergeFrom != nullptr && mergeFrom->pixels != nullptr && mergeFrom->size >= count)
        for (size_t i = 0; i < count; ++i)
            target->pixels[i] |= mergeFrom->pixels[i];
}

// Gives the same result as the precise kind with a zero tolerance and no merge, except that null
// pixels leave the target as it was.
void CollisionMask_BuildFromAlpha(SpriteMask* target, const uint32_t* pixels, int32_t width, int32_t height)
{
    if (target->pixels == nullptr || pixels == nullptr || target->size < uint64_t(width) * uint64_t(height))
        return;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
        target->pixels[i] = AlphaOf(pixels[i]) != 0 ? 1 : 0;
}
