// The CSprite collision operations: masks and bounding boxes kept on the
// sprite record, and the per-pixel tests run on the sprite's view.
#include "Files/Sprite/SpriteCollision.h"

#include "Files/Code/RValueCompare.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Option/Options.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cfloat>

namespace
{
// Keeps a sprite's bounding box and unpacked collision masks on its record and runs the overlap
// tests on them. Masks come from packed data through UnpackMasks, or from bitmaps through
// SetCollisionMask and BuildMasksFromAlpha; pointer, count and masksUnpacked are set together once
// an array is complete. A test first calls EnsureMasks, then takes a SpriteCollisionView and
// passes it to a CollisionMask function that does the pixel work. A view borrows the sprite's mask
// array, so it must not be kept past the next change of masks.
SpriteCollisionServices g_Services{};

// A frame's pixels when its bitmap matches the sprite's frame size.
const uint32_t* FramePixels(const CSprite* s, int32_t frame)
{
    // Callers walk the result with the sprite's width and height, so a bitmap of another size
    // counts as missing; a 32x32 bitmap on a 64x64 sprite would otherwise be read past its end.
    if (s->bitmaps == nullptr || frame < 0 || frame >= s->bitmapCount)
        return nullptr;
    const SpriteBitmap* b = s->bitmaps[frame];
    if (b == nullptr || b->pixels == nullptr || b->width != s->width || b->height != s->height)
        return nullptr;
    return reinterpret_cast<const uint32_t*>(b->pixels);
}

const uint32_t* BitmapPixels(const SpriteBitmap* bitmap)
{
    // No size check here: the caller either passes the bitmap's own size along or has already
    // compared it with the sprite's.
    return bitmap != nullptr ? reinterpret_cast<const uint32_t*>(bitmap->pixels) : nullptr;
}

// An array of `count` cleared masks of the sprite's frame size; null on
// failure (nothing left allocated).
SpriteMask* AllocateMasks(int32_t count, int32_t width, int32_t height)
{
    if (count <= 0)
        return nullptr;
    auto* masks = static_cast<SpriteMask*>(ZK_ALLOC_ZEROED(sizeof(SpriteMask) * size_t(count)));
    if (masks == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!CollisionMask_Allocate(&masks[i], width, height))
        {
            // Only masks 0 to i - 1 hold pixels at this point, so i is the count to free: a
            // failure at i = 2 releases masks 0 and 1 and then the array.
            CollisionMask_FreeArray(masks, i);
            return nullptr;
        }
    }
    return masks;
}

void StoreBox(CSprite* s, SpriteBox box)
{
    s->bboxLeft = box.left;
    s->bboxTop = box.top;
    s->bboxRight = box.right;
    s->bboxBottom = box.bottom;
}

SpriteBox BoxOf(const CSprite* s)
{
    return SpriteBox{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom};
}

SpriteBox FullBox(const CSprite* s)
{
    // Edges are inclusive, so a 32x16 sprite gives {0, 0, 31, 15}.
    return SpriteBox{0.0f, 0.0f, float(s->width - 1), float(s->height - 1)};
}

// Trims an owned frame entry to the frame's pixels with non-zero alpha. The
// page position is re-based on the untrimmed region so that trimming again
// does not move it further.
void TrimEntry(TexturePageEntry* entry, const uint32_t* pixels, int32_t width, int32_t height)
{
    SpriteBox opaque{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    // Tolerance 0 keeps every pixel that draws at all, even faint ones that the collision box
    // leaves out under a higher tolerance.
    const bool any = pixels != nullptr && CollisionMask_WidenByAlpha(pixels, width, height, 0, &opaque);
    // Taking the old offset off first undoes an earlier trim: x = 100 with xOffset = 4 gives base
    // 96, and trimming to left = 4 again puts x back at 100.
    const int16_t baseX = int16_t(entry->x - entry->xOffset);
    const int16_t baseY = int16_t(entry->y - entry->yOffset);
    const int16_t left = any ? int16_t(opaque.left) : int16_t(0);
    const int16_t top = any ? int16_t(opaque.top) : int16_t(0);
    // Both edges are inclusive, hence the + 1: left 4 and right 11 make a width of 8. A frame
    // without visible pixels becomes 1x1 at its base position, and the inverted start box is never
    // converted to int16_t.
    const int16_t w = any ? int16_t(opaque.right - opaque.left + 1.0f) : int16_t(1);
    const int16_t h = any ? int16_t(opaque.bottom - opaque.top + 1.0f) : int16_t(1);
    entry->xOffset = left;
    entry->yOffset = top;
    entry->x = int16_t(baseX + left);
    entry->y = int16_t(baseY + top);
    entry->width = w;
    entry->height = h;
    entry->drawnWidth = w;
    entry->drawnHeight = h;
}

SpriteBox AutomaticBox(CSprite* s, uint32_t tolerance)
{
    // The inverted start lets the first pixel found set all four edges; the same box then goes
    // through each frame, so it ends as the union of them all.
    SpriteBox box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (int32_t f = 0; f < s->frameCount; ++f)
    {
        const uint32_t* pixels = FramePixels(s, f);
        if (pixels != nullptr && CollisionMask_WidenByAlpha(pixels, s->width, s->height, tolerance, &box))
            any = true;
    }
    // Trimming is a side effect of asking for the automatic box. It is limited to entries the
    // sprite owns, because a data sprite's entries can be shared with its copies.
    if (s->framesOwned && s->frames != nullptr)
        for (int32_t f = 0; f < s->frameCount && f < s->ownedEntryCount; ++f)
            if (s->frames[f] != nullptr)
                TrimEntry(s->frames[f], FramePixels(s, f), s->width, s->height);
    return any ? box : SpriteBox{0.0f, 0.0f, 0.0f, 0.0f};
}

// Runs the sprite-against-sprite profiler block around a test.
class PreciseProfile
{
  public:
    PreciseProfile()
    {
        const SpriteServices& services = Sprite_Services();
        // The answer is remembered in m_open so that the destructor pops exactly when this
        // constructor pushed, even if the profiler is switched on or off during the test.
        m_open = services.profilerIsOn != nullptr && services.profilerPush != nullptr &&
                 services.profilerPop != nullptr && services.profilerIsOn();
        if (m_open)
            services.profilerPush(kProfilerKindPhase, kPhasePreciseCollision,
                                  Profiler_PhaseName(kPhasePreciseCollision));
    }
    ~PreciseProfile()
    {
        if (m_open)
            Sprite_Services().profilerPop();
    }
    // A copy would pop the same block a second time.
    PreciseProfile(const PreciseProfile&) = delete;
    PreciseProfile& operator=(const PreciseProfile&) = delete;

  private:
    bool m_open = false;
};

PlacedMask Place(const SpriteCollisionView& v, int32_t frame, const SpriteBox& box, int32_t x, float xScale,
                 float yScale, float angle, int32_t y)
{
    // The result points at v, so the view must outlive it; callers keep it in a local. Note the
    // argument order, with y last, which follows the Mask methods below.
    return PlacedMask{&v, frame, box, x, y, xScale, yScale, angle};
}
} // namespace

void SpriteCollision_SetServices(const SpriteCollisionServices* services)
{
    g_Services = services != nullptr ? *services : SpriteCollisionServices{};
}

const SpriteCollisionServices& SpriteCollision_Services()
{
    return g_Services;
}

SpriteCollisionView SpriteCollision_View(const CSprite* s)
{
    // Until masks are unpacked the view reports none, whatever the record's pointer and count
    // hold, and the tests then treat the sprite as solid. The initialiser is positional and must
    // follow the field order of SpriteCollisionView.
    return SpriteCollisionView{s->width,
                               s->height,
                               s->xOrigin,
                               s->yOrigin,
                               s->frameCount,
                               BoxOf(s),
                               s->precise,
                               s->masksUnpacked,
                               s->masksUnpacked ? s->unpackedMaskCount : 0,
                               s->masksUnpacked ? s->unpackedMasks : nullptr};
}

void CSprite::UnpackMasks()
{
    // Returning before the free matters: a sprite without packed data keeps the masks it built at
    // run time.
    if (packedMaskCount <= 0 || packedMasks == nullptr)
        return;
    FreeUnpackedMasks();
    // One packed mask for 8 frames makes this false, and every frame then uses mask 0 through the
    // modulo rule.
    separateMasks = packedMaskCount == frameCount;
    auto* masks = static_cast<SpriteMask*>(ZK_ALLOC_ZEROED(sizeof(SpriteMask) * size_t(packedMaskCount)));
    if (masks == nullptr)
        return;
    const uint64_t bytes = uint64_t(Sprite_PackedMaskSize(width, height)) * uint64_t(packedMaskCount);
    if (!CollisionMask_Unpack(packedMasks, bytes, packedMaskCount, width, height, masks))
    {
        // A failed unpack has already released its pixel blocks, so only the array itself is left
        // to free.
        ZK_FREE(masks);
        return;
    }
    unpackedMasks = masks;
    unpackedMaskCount = packedMaskCount;
    masksUnpacked = true;
}

void CSprite::EnsureMasks()
{
    if (!masksUnpacked)
        UnpackMasks();
}

void CSprite::BuildFrameMask(const SpriteMask* mergeFrom, SpriteMask* target, const SpriteBitmap* bitmap,
                             int32_t /*mode*/, int32_t kind, uint32_t tolerance)
{
    // A missing or wrongly sized bitmap is passed on as null pixels. The box is read from the
    // record, so it has to be stored before any mask is built.
    const bool fits = bitmap != nullptr && bitmap->width == width && bitmap->height == height;
    CollisionMask_BuildFrame(mergeFrom, target, fits ? BitmapPixels(bitmap) : nullptr, width, height, BoxOf(this), kind,
                             tolerance);
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, float left, float top, float right, float bottom,
                               int32_t kind, uint32_t tolerance)
{
    // These types leave before anything is freed or changed.
    if (spriteType == kSpriteTypeVector || spriteType == kSpriteTypeSkeleton)
        return;
    FreeUnpackedMasks();
    // A data sprite keeps its packed masks; they are unpacked again on the next test.
    if (frames != nullptr && !framesOwned)
        return;
    separateMasks = separate;
    SpriteMask* masks = AllocateMasks(frameCount, width, height);
    bboxMode = mode;

    // The box must be settled before the masks, since kinds 1 to 3 are drawn from it. A mode
    // outside these three leaves the box as it was.
    if (mode == kBBoxModeFullImage)
        StoreBox(this, FullBox(this));
    else if (mode == kBBoxModeManual)
        StoreBox(this, CollisionMask_ClampBox(SpriteBox{left, top, right, bottom}, width, height));
    else if (mode == kBBoxModeAutomatic)
        StoreBox(this, AutomaticBox(this, tolerance));

    // Checked only now so that the new mode and box still take effect when no masks could be
    // allocated.
    if (masks == nullptr)
        return;
    const auto bitmapOf = [this](int32_t f) { return f < bitmapCount && bitmaps != nullptr ? bitmaps[f] : nullptr; };
    const SpriteMask* shared = nullptr;
    if (!separate)
    {
        // Frame 0 has to be built first, because its mask is merged into each later frame's; with
        // separate masks the loop starts at 0 and merges nothing.
        BuildFrameMask(nullptr, &masks[0], bitmapOf(0), mode, kind, tolerance);
        shared = &masks[0];
    }
    for (int32_t f = separate ? 0 : 1; f < frameCount; ++f)
        BuildFrameMask(shared, &masks[f], bitmapOf(f), mode, kind, tolerance);
    // The sprite owns the array from here on. With one mask per frame, the modulo rule maps each
    // frame to its own mask.
    unpackedMasks = masks;
    unpackedMaskCount = frameCount;
    masksUnpacked = true;
}

void CSprite::BuildMasksFromAlpha()
{
    // Freed before the checks, so a sprite that has just stopped being precise also loses its
    // masks. For a data sprite the next test unpacks them again.
    FreeUnpackedMasks();
    if (!precise || !transparent || frameCount <= 0 || spriteType != kSpriteTypeBitmap)
        return;
    if (frames != nullptr && !framesOwned)
        return;
    SpriteMask* masks = AllocateMasks(frameCount, width, height);
    if (masks == nullptr)
        return;
    for (int32_t f = 0; f < frameCount; ++f)
    {
        const uint32_t* pixels = FramePixels(this, f);
        // A frame without usable pixels keeps its cleared mask and so is empty, unlike a sprite
        // with no masks at all, which counts as solid.
        if (pixels != nullptr)
            CollisionMask_BuildFromAlpha(&masks[f], pixels, width, height);
    }
    unpackedMasks = masks;
    unpackedMaskCount = frameCount;
    masksUnpacked = true;
}

void CSprite::SetPrecise(bool flag)
{
    // An unchanged flag must not rebuild: that would replace masks made by SetCollisionMask with
    // plain alpha masks.
    if (precise == flag)
        return;
    precise = flag;
    if (spriteType == kSpriteTypeBitmap)
        BuildMasksFromAlpha();
}

void CSprite::ComputeBounds()
{
    // Runs ahead of the mode checks so that manual sprites get their radius too.
    ComputeCullRadius();
    if (bboxMode == kBBoxModeManual)
        return;
    // Only a starting value in automatic mode: the pixel scan further down stores over it when
    // there are bitmaps to read.
    if (!transparent || bboxMode == kBBoxModeFullImage)
        StoreBox(this, FullBox(this));
    if (frameCount <= 0)
        StoreBox(this, SpriteBox{0.0f, 0.0f, 0.0f, 0.0f});
    if (spriteType == kSpriteTypeVector)
    {
        SpriteBox shape{};
        if (g_Services.vectorBounds != nullptr && g_Services.vectorBounds(this, &shape))
            StoreBox(this, SpriteBox{float(int32_t(shape.left)), float(int32_t(shape.top)), float(int32_t(shape.right)),
                                     float(int32_t(shape.bottom))});
        return;
    }
    if (bboxMode != kBBoxModeAutomatic)
        return;
    // The service may fill bitmaps and bitmapCount, which is why both are tested again right
    // after.
    if (bitmapCount <= 0 && g_Services.buildBitmapsFromFrames != nullptr)
        g_Services.buildBitmapsFromFrames(this);
    if (bitmapCount <= 0 || bitmaps == nullptr)
        return;
    // Starts at the value OpaqueBounds gives for an empty frame, so an empty frame of the sprite's
    // size cannot widen the box. At 16x16, {15, 15, 0, 0} joined with {3, 2, 9, 12} gives {3, 2,
    // 9, 12}.
    SpriteBox box{float(width - 1), float(height - 1), 0.0f, 0.0f};
    for (int32_t i = 0; i < bitmapCount; ++i)
    {
        const SpriteBitmap* b = bitmaps[i];
        if (b == nullptr || b->pixels == nullptr)
            continue;
        const SpriteBox opaque = CollisionMask_OpaqueBounds(BitmapPixels(b), b->width, b->height);
        box = SpriteBox{std::min(box.left, opaque.left), std::min(box.top, opaque.top),
                        std::max(box.right, opaque.right), std::max(box.bottom, opaque.bottom)};
    }
    StoreBox(this, box);
}

void CSprite::SetBBoxMode(int32_t mode)
{
    if (mode > kBBoxModeLast || mode == bboxMode)
        return;
    bboxMode = mode;
    // For manual mode this leaves the box alone, so the sprite keeps its previous box until
    // SetManualBBox is called.
    ComputeBounds();
}

void CSprite::SetManualBBox(float left, float top, float right, float bottom)
{
    // Ignored in the other modes, so the mode has to be set first.
    if (bboxMode == kBBoxModeManual)
        StoreBox(this, SpriteBox{left, top, right, bottom});
}

SpriteBox CSprite::GetNineSliceBBox(float xScale, float yScale) const
{
    NineSliceBoxInput in{BoxOf(this), width, height, xOrigin, yOrigin, NineSliceBorders{false, 0, 0, 0, 0}};
    // The borders are read only when nine-slicing is enabled; otherwise they stay zero and
    // disabled.
    if (NineSliceEnabled())
        in.nineSlice = NineSliceBorders{true, nineSlice->left, nineSlice->top, nineSlice->right, nineSlice->bottom};
    return CollisionMask_NineSliceBBox(in, xScale, yScale, Options_UsesOlderRounding());
}

bool PreciseCollision(CSprite* spriteA, int32_t frameA, const SpriteBox& boxA, CSprite* spriteB, float xA, float yA,
                      float xScaleA, float yScaleA, float angleA, float xB, float yB, float xScaleB, float yScaleB,
                      float angleB, int32_t frameB, const SpriteBox& boxB)
{
    PreciseProfile profile;
    if (spriteA == nullptr || spriteB == nullptr)
        return false;
    // Both sprites are unpacked before either view is taken, because a view copies the mask
    // pointer and count and would not see masks that arrive later.
    spriteA->EnsureMasks();
    spriteB->EnsureMasks();
    const SpriteCollisionView va = SpriteCollision_View(spriteA);
    const SpriteCollisionView vb = SpriteCollision_View(spriteB);
    return CollisionMask_Precise(PlacedSprite{&va, frameA, boxA, xA, yA, xScaleA, yScaleA, angleA},
                                 PlacedSprite{&vb, frameB, boxB, xB, yB, xScaleB, yScaleB, angleB},
                                 float(Math_GetEpsilon()));
}

bool CSprite::PreciseCollisionCentred(int32_t frameA, const SpriteBox& boxA, CSprite* spriteB, float xA, float yA,
                                      float xScaleA, float yScaleA, float angleA, float xB, float yB, float xScaleB,
                                      float yScaleB, float angleB, int32_t frameB, const SpriteBox& boxB)
{
    PreciseProfile profile;
    // Only the second sprite can be missing here, as the first is this one.
    if (spriteB == nullptr)
        return false;
    EnsureMasks();
    spriteB->EnsureMasks();
    const SpriteCollisionView va = SpriteCollision_View(this);
    const SpriteCollisionView vb = SpriteCollision_View(spriteB);
    return CollisionMask_PreciseCentred(PlacedSprite{&va, frameA, boxA, xA, yA, xScaleA, yScaleA, angleA},
                                        PlacedSprite{&vb, frameB, boxB, xB, yB, xScaleB, yScaleB, angleB},
                                        float(Math_GetEpsilon()));
}

int32_t CSprite::MaskContainsPoint(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale,
                                   float angle, int32_t y, int32_t px, int32_t py)
{
    // The one-sprite tests share this sequence: unpack, take the view, place it, ask. Unpacking
    // may change the sprite, so none of them is const.
    EnsureMasks();
    const SpriteCollisionView v = SpriteCollision_View(this);
    return CollisionMask_ContainsPoint(Place(v, frame, box, x, xScale, yScale, angle, y), px, py);
}

int32_t CSprite::MaskIntersectsRect(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale,
                                    float angle, int32_t y, const SpriteBox& rect)
{
    EnsureMasks();
    const SpriteCollisionView v = SpriteCollision_View(this);
    return CollisionMask_IntersectsRect(Place(v, frame, box, x, xScale, yScale, angle, y), rect);
}

int32_t CSprite::MaskIntersectsEllipse(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale,
                                       float angle, int32_t y, const SpriteBox& rect)
{
    EnsureMasks();
    const SpriteCollisionView v = SpriteCollision_View(this);
    return CollisionMask_IntersectsEllipse(Place(v, frame, box, x, xScale, yScale, angle, y), rect);
}

int32_t CSprite::MaskIntersectsLine(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale,
                                    float angle, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    EnsureMasks();
    const SpriteCollisionView v = SpriteCollision_View(this);
    // The end points are passed on unswapped, so the caller must order them by x: a line from (9,
    // 2) to (4, 7) goes in as 4, 7, 9, 2.
    return CollisionMask_IntersectsLine(Place(v, frame, box, x, xScale, yScale, angle, y), x1, y1, x2, y2);
}
