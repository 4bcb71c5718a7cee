// Nine-slice settings: four border widths that cut each frame of a bitmap
// sprite into a 3 x 3 grid. Drawn at another size, the corners keep their
// pixel size and the four edges and the centre fill the rest, each by
// stretching, repeating, mirrored repeating, one copy or not at all.
//
// The settings are a collected script object (kind 20, class "NineSlice")
// whose properties scripts read and write: left, top, right, bottom,
// enabled and tilemode. A sprite holding one keeps it alive through its
// collector proxy (Files/Sprite/SpriteProxy.h).
//
// The triangles for one drawn size, frame and sprite are cached in the
// object; every property write except `enabled` marks them for a rebuild.
// Settings whose five modes are all stretch skip the cache.
//
// Main thread only.
#pragma once

#include "Files/Code/ZkObjectBase.h"
#include "Files/Sprite/Sprite.h"

#include <cstdint>

constexpr const char* kNineSliceClassName = "NineSlice";
constexpr const char* kNineSlicePrototypeName = "NineSlicePrototype";

// How a region is filled. Stored modes outside 0..4 draw as stretch.
enum NineSliceTileMode : int32_t
{
    kNineSliceStretch = 0, // the source region stretched over the destination
    kNineSliceRepeat = 1,  // tiles at pixel size from the top-left, the last ones cut
    kNineSliceMirror = 2,  // as repeat, odd columns and rows flipped
    kNineSliceSingle = 3,  // one tile at the top-left, cut at the edges
    kNineSliceHidden = 4,  // not drawn
};
constexpr int32_t kNineSliceModeCount = 5;

// The tile-mode slots, in their order.
enum NineSliceRegion : int32_t
{
    kNineSliceLeftEdge = 0,
    kNineSliceTopEdge = 1,
    kNineSliceRightEdge = 2,
    kNineSliceBottomEdge = 3,
    kNineSliceCentre = 4,
};
static_assert(kSpriteNineSliceTileModes == kNineSliceModeCount);

// A region needing more tiles than this is stretched instead.
constexpr int64_t kNineSliceMaxTilesPerRegion = 16384;

struct NineSlicePoint
{
    float x;
    float y;
};

// Triangles for one drawn size, frame and sprite: positions relative to the
// drawn box's top-left (mirroring applied), texture coordinates per vertex.
struct NineSliceGeometry
{
    bool dirty;
    float width; // the drawn size it was built for
    float height;
    int32_t spriteIndex;
    int32_t frame;
    float xOrigin; // the sprite's origin scaled to the drawn size
    float yOrigin;
    int32_t capacity;
    int32_t count; // vertices in use
    NineSlicePoint* positions;
    NineSlicePoint* texCoords;

    // Appends one vertex, growing both arrays (1, then doubling).
    void AddVertex(NineSlicePoint position, NineSlicePoint texCoord);
    // Dirty, everything else 0 (the arrays are not freed).
    void Reset();
    // Frees both arrays.
    void Free();
};

class CNineSliceData : public ZkObjectBase
{
  public:
    // Registered, kind 20, class "NineSlice" with its six properties; every
    // width and mode 0, not enabled, geometry dirty and empty.
    CNineSliceData();
    ~CNineSliceData() override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    // Draws the sprite's frame as nine slices into a box of width x height
    // (negative sizes mirror). `topLeft`: (x, y) is the box's top-left
    // corner, else where the sprite's origin lands. Only bitmap sprites with
    // frames are drawn.
    void Draw(uint32_t colour, int32_t frame, CSprite* sprite, float x, float y, float width, float height,
              float angleDegrees, float alpha, bool topLeft);
    // Rebuilds the cache when it does not match, then DrawGeometry.
    void DrawCached(uint32_t colour, int32_t frame, CSprite* sprite, float x, float y, float width, float height,
                    float angleDegrees, float alpha, bool topLeft);
    // Fills the cache for a wrapped frame.
    void BuildGeometry(int32_t frame, const CSprite* sprite, float width, float height);
    // Sends the cached triangles to the vertex batch.
    void DrawGeometry(uint32_t colour, const CSprite* sprite, bool topLeft, float x, float y, float angleDegrees,
                      float alpha);
    // Whether the cache was built for this size, frame and sprite and is clean.
    bool CacheMatches(int32_t frame, const CSprite* sprite, float width, float height) const;
    bool AllStretch() const;

    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool enabled;
    int32_t tileModes[kNineSliceModeCount];
    NineSliceGeometry geometry;
};

// The nine-slice object `object` is, or null (not kind 20).
CNineSliceData* NineSlice_Cast(ZkObjectBase* object);
// A new object with `source`'s four widths, enabled flag and five modes,
// its geometry dirty.
CNineSliceData* NineSlice_CopySettings(const CNineSliceData* source);

// The sprite drawing hook (SpriteServices::drawNineSlice): the sprite's own
// nine-slice settings draw it; false when it has none.
bool NineSlice_DrawSprite(CSprite* sprite, uint32_t colour, int32_t frame, float x, float y, float width, float height,
                          float angleDegrees, float alpha, bool topLeft);
// The information hook (GraphicsInfoServices::nineSliceObject): `out`
// becomes the sprite's nine-slice object (undefined when it has none).
void NineSlice_InfoObject(CSprite* sprite, RValue* out);
