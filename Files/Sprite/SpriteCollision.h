// Collision masks, sprite bounding boxes and the per-pixel collision tests.
//
// The mask and box work is done on plain views (pixel arrays, a sprite's
// shape and masks) so that it does not depend on where the pixels come from:
// a data sprite's packed masks, a run-time sprite's bitmaps, or a test's
// hand-made frames. The CSprite operations of the same names are thin
// wrappers that fill these views from the sprite record.
//
// An unpacked mask is width x height bytes, row-major, 1 solid and 0 empty.
// With fewer masks than frames, frame f uses mask f modulo the mask count.
// A sprite with no mask data at all counts as solid everywhere.
//
// Main thread only.
#pragma once

#include <cstdint>

struct InstanceBox;         // Files/Code/InstanceLoopServices.h
struct InstanceSpriteShape; // Files/Code/InstanceLoopServices.h

// ---- Numbers scripts and data files see ------------------------------------------------

// Bounding-box modes.
constexpr int32_t kBBoxModeAutomatic = 0; // from the pixels whose alpha exceeds the tolerance
constexpr int32_t kBBoxModeFullImage = 1;
constexpr int32_t kBBoxModeManual = 2;
constexpr int32_t kBBoxModeLast = kBBoxModeManual;

// Mask kinds.
constexpr int32_t kMaskKindPrecise = 0; // per pixel alpha
constexpr int32_t kMaskKindRectangle = 1;
constexpr int32_t kMaskKindEllipse = 2;
constexpr int32_t kMaskKindDiamond = 3;

// Below this angle (degrees) the one-sprite tests take the unrotated mapping.
constexpr float kMaskAngleEpsilon = 0.0001f;

// Packed masks: rows of (width + 7) / 8 bytes, bit 7 the leftmost pixel.
constexpr int32_t kPackedMaskBitsPerByte = 8;
constexpr uint32_t kPackedMaskLeftBit = 0x80u;

// Alpha lives in the top byte of a 32-bit pixel.
constexpr int32_t kPixelAlphaShift = 24;

// ---- Plain data ------------------------------------------------------------------------

// One unpacked mask (the sprite record's unpacked-mask entry).
struct SpriteMask
{
    uint32_t size;   // bytes, width x height
    uint8_t* pixels; // engine allocator
};

// A box {left, top, right, bottom}; for a sprite, inclusive frame pixels.
struct SpriteBox
{
    float left;
    float top;
    float right;
    float bottom;
};

// What the per-pixel tests read of one sprite. `masks` may be null (no mask
// data); `maskCount` is then 0.
struct SpriteCollisionView
{
    int32_t width;
    int32_t height;
    int32_t xOrigin;
    int32_t yOrigin;
    int32_t frameCount;
    SpriteBox bbox;
    bool precise;       // the sprite asks for precise collision
    bool masksUnpacked; // `masks` holds `maskCount` valid masks
    int32_t maskCount;
    const SpriteMask* masks;
};

// One placed sprite of a sprite-against-sprite test.
struct PlacedSprite
{
    const SpriteCollisionView* sprite;
    int32_t frame;
    SpriteBox instanceBox; // the instance's box in room space
    float x;
    float y;
    float xScale;
    float yScale;
    float angle; // degrees
};

// A sprite placed for the one-sprite tests: integer position.
struct PlacedMask
{
    const SpriteCollisionView* sprite;
    int32_t frame;
    SpriteBox instanceBox;
    int32_t x;
    int32_t y;
    float xScale;
    float yScale;
    float angle;
};

// The nine-slice settings the bounding box reads.
struct NineSliceBorders
{
    bool enabled;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What GetNineSliceBBox reads of the sprite.
struct NineSliceBoxInput
{
    SpriteBox bbox;
    int32_t width;
    int32_t height;
    int32_t xOrigin;
    int32_t yOrigin;
    NineSliceBorders nineSlice;
};

// ---- Masks from pixels -----------------------------------------------------------------

// Expands `count` packed masks into `out` (each width x height bytes, engine
// allocator). `packedBytes` bounds the packed data; false (nothing left
// allocated) when it holds fewer bytes than the masks need or a size is bad.
bool CollisionMask_Unpack(const uint8_t* packed, uint64_t packedBytes, int32_t count, int32_t width, int32_t height,
                          SpriteMask* out);
// Allocates one cleared mask of width x height bytes; false on a bad size.
bool CollisionMask_Allocate(SpriteMask* mask, int32_t width, int32_t height);
void CollisionMask_Free(SpriteMask* mask);
// Frees `count` masks and the array (engine allocator) itself.
void CollisionMask_FreeArray(SpriteMask* masks, int32_t count);

// The bounding box of mode 2: each edge clamped into the frame.
SpriteBox CollisionMask_ClampBox(SpriteBox box, int32_t width, int32_t height);
// Widens `box` over the pixels of a frame whose alpha exceeds `tolerance`
// (a value already shifted into the top byte); true when one was found.
bool CollisionMask_WidenByAlpha(const uint32_t* pixels, int32_t width, int32_t height, uint32_t tolerance,
                                SpriteBox* box);
// The box of the pixels with non-zero alpha, {width - 1, height - 1, 0, 0}
// when there is none.
SpriteBox CollisionMask_OpaqueBounds(const uint32_t* pixels, int32_t width, int32_t height);
// Builds one frame's mask of the given kind from the frame's pixels (kind 0)
// or the bounding box (kinds 1 to 3), then merges `mergeFrom` when given.
void CollisionMask_BuildFrame(const SpriteMask* mergeFrom, SpriteMask* target, const uint32_t* pixels, int32_t width,
                              int32_t height, SpriteBox bbox, int32_t kind, uint32_t tolerance);
// Mask pixel = (alpha != 0).
void CollisionMask_BuildFromAlpha(SpriteMask* target, const uint32_t* pixels, int32_t width, int32_t height);

// ---- Boxes ------------------------------------------------------------------------------

// The instance-space box of a sprite for the given scales, relative to its
// origin (nine-slice sprites stretch only their middle band). `wholePixels`
// is the integer-collision option.
SpriteBox CollisionMask_NineSliceBBox(const NineSliceBoxInput& in, float xScale, float yScale, bool wholePixels);

// ---- Tests ------------------------------------------------------------------------------

// Sprite against sprite, integer-collision option on.
bool CollisionMask_Precise(const PlacedSprite& a, const PlacedSprite& b, float epsilon);
// Sprite against sprite sampled at pixel centres, integer-collision option off.
bool CollisionMask_PreciseCentred(const PlacedSprite& a, const PlacedSprite& b, float epsilon);

// One sprite: 1 on a solid pixel, 0 otherwise; 1 when the sprite has no mask
// data, 0 when it has no frames.
int32_t CollisionMask_ContainsPoint(const PlacedMask& s, int32_t px, int32_t py);
int32_t CollisionMask_IntersectsRect(const PlacedMask& s, SpriteBox rect);
int32_t CollisionMask_IntersectsEllipse(const PlacedMask& s, SpriteBox rect);
// x1 <= x2 as the caller passes them.
int32_t CollisionMask_IntersectsLine(const PlacedMask& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// ---- On sprites ---------------------------------------------------------------------------

class CSprite;

// Sprite against sprite, integer-collision option on; false when sprite B is
// missing. Opens the profiler block while the profiler runs.
bool PreciseCollision(CSprite* spriteA, int32_t frameA, const SpriteBox& boxA, CSprite* spriteB, float xA, float yA,
                      float xScaleA, float yScaleA, float angleA, float xB, float yB, float xScaleB, float yScaleB,
                      float angleB, int32_t frameB, const SpriteBox& boxB);

// The sprite's view for the tests above (masks as they stand: unpack first).
SpriteCollisionView SpriteCollision_View(const CSprite* sprite);

// Services of other subsystems, filled by Wire_SpriteCollisionServices
// (Files/Run/Wiring.h); each null means not available.
struct SpriteCollisionServices
{
    // Vector sprites: the shape bounds {left, top, right, bottom}; false
    // when the sprite has none.
    bool (*vectorBounds)(CSprite* sprite, SpriteBox* out);
    // Run-time sprites: reads a data sprite's frames back from the texture
    // pages into bitmaps.
    void (*buildBitmapsFromFrames)(CSprite* sprite);
};
// Copies the table; null restores "nothing available".
void SpriteCollision_SetServices(const SpriteCollisionServices* services);
const SpriteCollisionServices& SpriteCollision_Services();

// ---- Instance bounding-box hooks ---------------------------------------------------------

// What the instance loop asks of a sprite: its collision shape, and its
// nine-slice box for the given scales relative to the origin; false when
// `index` names no sprite.
bool Sprite_CollisionShape(int32_t index, InstanceSpriteShape* out);
bool Sprite_NineSliceBox(int32_t index, float xScale, float yScale, InstanceBox* out);

// interface settled
