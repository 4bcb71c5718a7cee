// Sprites: the engine's image resources, and the sprite table through which
// every subsystem reaches them (a sprite's handle is its slot index).
//
// A data sprite (from the SPRT chunk) draws its frames straight from
// texture-page entries inside the loaded game-data image; those entries and
// its packed masks are never freed. A run-time sprite keeps its frames as
// bitmaps, uploads them to textures of its own and owns the entries it
// builds for them.
//
// Script-visible texture values are never addresses: a frame's entry is
// reported as its checked handle (Files/Graphics/TexturePageEntry.h), a
// texture id as itself, none as -1.
//
// Vector shapes, skeletons, attached sequences and nine-slice drawing belong
// to subsystems of their own; the sprite reaches them only through the
// SpriteServices hooks below, each null while that subsystem is not
// available.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Files/Graphics/TexturePageEntry.h"

class CInstance;
class CSequence;
class IBitmap; // Files/Platform/Bitmap.h
class IBitmapLoader;
class TBitmap;
class CSkeletonResource;
struct GameDataChunk;
struct SpriteMask; // Files/Sprite/SpriteCollision.h
struct SpriteBox;  // Files/Sprite/SpriteCollision.h
struct GameDataReader;
struct BuiltinSpriteInfo; // Files/Code/Variable_BuiltInInstanceOps.h
class CNineSliceData;     // Files/Sprite/NineSlice.h
class Sprite_GCProxy;     // Files/Sprite/SpriteProxy.h

// ---- Limits and texts -----------------------------------------------------------

constexpr float kSpriteDefaultPlaybackSpeed = 30.0f;
constexpr int32_t kSpriteSkeletonFrameCount = 0x7FFFFFFF;
constexpr int32_t kSpriteRecordWords = 15;    // the short record
constexpr int32_t kSpriteExtendedMarker = -1; // word 14 of the extended form
constexpr int32_t kSpriteNineSliceWords = 10;
constexpr int32_t kSpriteNineSliceTileModes = 5;
constexpr int32_t kSpriteNewNameSize = 256;
constexpr const char* kSpriteUndefinedName = "<undefined>";
constexpr const char* kSpriteNewNameFormat = "__newsprite%d";
// Vector data versions above this carry a texture-page-entry list.
constexpr uint32_t kSpriteVectorEntryListVersion = 7;

enum SpriteType : int32_t
{
    kSpriteTypeBitmap = 0,
    kSpriteTypeVector = 1,
    kSpriteTypeSkeleton = 2,
};

enum SpriteCollisionKind : int32_t
{
    kSpriteCollisionBox = 0,
    kSpriteCollisionPrecise = 1,
    kSpriteCollisionRotatedBox = 2,
};

enum SpriteBBoxMode : int32_t
{
    kSpriteBBoxAutomatic = 0,
    kSpriteBBoxFullImage = 1,
    kSpriteBBoxManual = 2,
};

// ---- Parts of a sprite -------------------------------------------------------------

// The pixels of one run-time frame: width x height 32-bit RGBA texels,
// engine-allocated and owned by the sprite.
struct SpriteBitmap
{
    int32_t width;
    int32_t height;
    uint8_t* pixels;
};

// ---- CSprite -------------------------------------------------------------------------

class CSprite
{
  public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Releases everything the sprite owns and leaves the reset state.
    void Clear();
    // Reads the record at `recordOffset` (a file offset) through the checked
    // reader; false (reader failed) when a field, an offset or a count does
    // not fit the image.
    bool LoadFromData(GameDataReader* reader, uint32_t recordOffset);

    // The frame's texture value: the entry's handle, or, without a frames
    // array, the frame's texture id; -1 for vector sprites, sprites without
    // frames and sprites with neither frames nor textures. The frame wraps
    // into [0, frame count).
    int64_t GetFrameTexture(int32_t frame) const;
    // The wrapped frame's entry (null without a frames array) and texture id
    // (-1 without one): what the drawing operations hand to the primitives.
    TexturePageEntry* GetFrameEntry(int32_t frame) const;
    int32_t GetFrameTextureId(int32_t frame) const;
    // Frame index wrapped into [0, frame count); 0 when there are no frames.
    int32_t WrapFrame(int32_t frame) const;

    void CreateTextures();
    void FreeTextures();
    void BuildFrameEntries();
    // After a run-time sprite's bitmaps changed: its textures and owned
    // entries are made again from them, then the bounding box and the masks.
    void RebuildFromBitmaps();
    // Attaches nine-slice settings (null detaches). With the collector on the
    // sprite keeps them alive through its proxy and drops the old ones to the
    // collector; with it off the sprite owns them and deletes the old ones.
    void SetNineSlice(CNineSliceData* data);
    bool NineSliceEnabled() const;

    // ---- Images loaded at run time (SpriteLoadImage.cpp) ---------------------------------
    // Every loader cuts the image into `imageCount` frames side by side (at
    // least one; each frame is the image width / count wide) and rebuilds;
    // only a bitmap loader that stores its frames separately gives one frame
    // per stored frame instead (LoadFromBitmapLoader).
    // `keepAsIs` keeps the image's own alpha; without it every pixel starts
    // opaque. `transparent` removes the background colour (the bottom-left
    // pixel's), `smooth` softens the edges. A sprite is changed only when its
    // image decoded; every loader answers 1 then, else 0.
    //
    // A ".json" name is tried as a skeleton first (SpriteServices::
    // loadSkeletonFile); otherwise the file, from the save area or else the
    // bundle area, is read by its content: JPEG, GIF or PNG.
    int32_t LoadFromFile(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth,
                         bool unusedPreload, int32_t xOrigin, int32_t yOrigin, bool keepAsIs);
    int32_t LoadPNGFromMemory(const uint8_t* data, int32_t length, int32_t imageCount, bool precise, bool transparent,
                              bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAsIs);
    int32_t LoadJPEGFromMemory(const uint8_t* data, int32_t length, int32_t imageCount, bool precise, bool transparent,
                               bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAsIs);
    int32_t LoadGIFFromMemory(const uint8_t* data, int32_t length, int32_t imageCount, bool precise, bool transparent,
                              bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAsIs);
    // `pixels`: width x height pixels, bytes red, green, blue, alpha.
    int32_t LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t imageCount, bool precise,
                           bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAsIs);
    // The frames of the loader (LoadFrames when it stores them separately,
    // else LoadStrip), then bbox mode automatic, the origin, precise and
    // preload on, and the rebuild; 1, or 0 (sprite untouched) when the
    // loader yields no frames.
    int32_t LoadFromBitmapLoader(IBitmapLoader* loader, int32_t imageCount, bool precise, bool transparent, bool smooth,
                                 int32_t xOrigin, int32_t yOrigin, bool keepAsIs);
    // Clears the sprite and cuts the loader's first frame into the strip of
    // frames; false (sprite untouched) when the loader yields no image or
    // the image is narrower than the frame count.
    bool LoadStrip(IBitmapLoader* loader, bool transparentFlag, bool smoothFlag, int32_t imageCount, bool keepAsIs);
    // Clears the sprite and makes one bitmap of each of the loader's frames,
    // every one converted opaque, then with the background removed and the
    // edges softened as the flags ask; the sprite's size is the first
    // frame's. False (sprite untouched) when the loader yields no first
    // frame; a later frame it cannot give stays an empty frame.
    bool LoadFrames(IBitmapLoader* loader, bool transparentFlag, bool smoothFlag);

    // ---- Drawing (bitmap sprites unless stated) ---------------------------------------
    void DrawPart(int32_t frame, uint32_t colour, float left, float top, float width, float height, float x, float y,
                  float xScale, float yScale, float alpha);
    void DrawGeneral(int32_t frame, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float left,
                     float top, float width, float height, float x, float y, float xScale, float yScale, float angle,
                     float alpha);
    // Bitmap and vector sprites.
    void DrawStretched(int32_t frame, uint32_t colour, float x, float y, float width, float height, float alpha);
    // Bitmap and vector sprites.
    void DrawTiled(int32_t frame, bool horizontal, bool vertical, uint32_t colour, float x, float y, float xScale,
                   float yScale, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha);
    void DrawPos(int32_t frame, uint32_t colour, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                 float y4, float alpha);

    // ---- Collision masks and bounding boxes (SpriteCollision.cpp) ------------------------
    void UnpackMasks();
    void EnsureMasks();
    // Rebuilds the box and masks of a run-time sprite; `tolerance` is an
    // alpha already shifted into the top byte.
    void SetCollisionMask(bool separate, int32_t mode, float left, float top, float right, float bottom, int32_t kind,
                          uint32_t tolerance);
    void BuildFrameMask(const SpriteMask* mergeFrom, SpriteMask* target, const SpriteBitmap* bitmap, int32_t mode,
                        int32_t kind, uint32_t tolerance);
    void BuildMasksFromAlpha();
    void SetPrecise(bool flag);
    void ComputeBounds();
    void SetBBoxMode(int32_t mode);
    void SetManualBBox(float left, float top, float right, float bottom);
    SpriteBox GetNineSliceBBox(float xScale, float yScale) const;
    // Sprite against sprite (this is sprite A), integer-collision option off.
    bool PreciseCollisionCentred(int32_t frameA, const SpriteBox& boxA, CSprite* spriteB, float xA, float yA,
                                 float xScaleA, float yScaleA, float angleA, float xB, float yB, float xScaleB,
                                 float yScaleB, float angleB, int32_t frameB, const SpriteBox& boxB);
    int32_t MaskContainsPoint(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale, float angle,
                              int32_t y, int32_t px, int32_t py);
    int32_t MaskIntersectsRect(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale, float angle,
                               int32_t y, const SpriteBox& rect);
    int32_t MaskIntersectsEllipse(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale,
                                  float angle, int32_t y, const SpriteBox& rect);
    int32_t MaskIntersectsLine(int32_t frame, const SpriteBox& box, int32_t x, float xScale, float yScale, float angle,
                               int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // skeleton_find_slot on the instance's pose: the names of the slots under
    // (px, py), topmost first, into the ds_list; 1, or 0 without an instance,
    // a skeleton or a list (Files/Animation/SkeletonSlotsAtPoint.cpp).
    int32_t SkeletonQuery(CInstance* instance, int32_t list, float px, float py);
    // Frees the unpacked masks and clears the flag (also run by Clear; SpriteTable.cpp).
    void FreeUnpackedMasks();

    // ---- Run-time editing (SpriteEdit.cpp, SpriteCopy.cpp, SpriteReadBack.cpp) -----------
    // The sprite becomes one frame made from the platform bitmap (keepAsIs:
    // its pixels as they are, else converted opaque), with the flags and
    // origin given; name and slot index are kept.
    void InitFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int32_t xOrigin,
                        int32_t yOrigin, bool keepAsIs);
    // Appends a frame made from the platform bitmap, resized to the sprite's
    // size (a sprite without frames takes the bitmap's size).
    void AddFrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAsIs);
    // Copies a bitmap sprite (frames, box, origin, flags, nine-slice
    // settings) into this one; other sprite types, and the sprite itself,
    // are not copied.
    void Assign(const CSprite* source);
    // Appends the source's frames, resized to this sprite's size; raises the
    // sprite_merge() script errors when either has no bitmaps.
    void Merge(const CSprite* source);
    // Each frame's alpha becomes at most the grey level of the source frame
    // of the same index (wrapping); raises the script errors for sprites
    // whose frames come from the game data.
    void SetAlphaFromSprite(const CSprite* source);
    // A new 32-bit platform bitmap of a frame held as a bitmap, or null.
    TBitmap* GetFrameImage(int32_t frame) const;
    // A new block (engine allocator, ZK_FREE) of four floats {left, top,
    // right, bottom}: the frame's content within its frame.
    float* GetFrameBounds(int32_t frame) const;
    // Reads a data sprite's frames back from its texture pages into bitmaps;
    // 1 on success, 0 (nothing changed) otherwise.
    int32_t BuildBitmapsFromFrames();
    // Frees owned entries, or drops a copied array of game-data entries, so
    // that the next rebuild makes entries for every bitmap.
    void DropFrameEntries();

    // ---- Fields -------------------------------------------------------------------------
    int32_t unpackedMaskCount;
    SpriteMask* unpackedMasks; // one byte per pixel, built on first use by the collision code
    int32_t bitmapCount;
    SpriteBitmap** bitmaps; // run-time frames, owned
    int32_t textureCount;
    int32_t* textures;         // texture ids made from the bitmaps, -1 for none
    TexturePageEntry** frames; // one per frame (null allowed); owned only when framesOwned
    CSkeletonResource* skeleton;
    const uint8_t* packedMasks; // one bit per pixel, inside the game-data image; or null
    char* name;                 // the table's copy
    void* vectorItems;          // owned by the vector-shape hooks
    void* vectorFrames;
    CSequence* sequence;
    CNineSliceData* nineSlice; // see SetNineSlice
    Sprite_GCProxy* proxy;     // while nine-slice settings are attached and the collector runs
    int32_t vectorItemCount;
    int32_t vectorEntryCount; // entries of a vector body's texture-page list (frames)
    int32_t bboxMode;
    float bboxLeft;
    float bboxTop;
    float bboxRight;
    float bboxBottom;
    int32_t frameCount;
    int32_t width;
    int32_t height;
    int32_t xOrigin;
    int32_t yOrigin;
    int32_t cullRadius;
    int32_t ownedEntryCount;
    int32_t index;
    int32_t packedMaskCount;
    float playbackSpeed;
    int32_t playbackSpeedType;
    int32_t spriteType;
    bool vector;
    bool precise;
    bool rotatedBox;
    bool masksUnpacked;
    bool transparent;
    bool smooth;
    bool preload;
    bool separateMasks;
    bool framesOwned;

  private:
    bool LoadBitmapBody(GameDataReader* reader, uint32_t at, bool frameCountInBody);
    bool LoadVectorBody(GameDataReader* reader, uint32_t at);
    bool LoadSkeletonBody(GameDataReader* reader, uint32_t at, const char* recordName);
    bool LoadNineSlice(GameDataReader* reader, uint32_t at);
    void ComputeCullRadius();
    void FreeOwnedEntries();
};

// Bytes of one packed mask: rows padded to whole bytes.
uint32_t Sprite_PackedMaskSize(int32_t width, int32_t height);

// ---- The sprite table ----------------------------------------------------------------

CSprite* Sprite_Get(int32_t index);
bool Sprite_IsValid(int32_t index);
// The sprite's own playback speed and its type (0 frames per second, 1 frames
// per game frame); false when `index` names no sprite.
bool Sprite_PlaybackSpeed(int32_t index, float* speed, int32_t* speedType);
const char* Sprite_GetName(int32_t index);
// The index stored under the name (the text is compared, not just its
// hash); -1 when none.
int32_t Sprite_Lookup(const char* name);
int32_t Sprite_Count();
int32_t Sprite_CountUsed();
int32_t Sprite_AddEmpty();
// 1 when a sprite was deleted, 0 when the index is invalid or the slot empty.
int32_t Sprite_Delete(int32_t index);
// A new slot holding a copy of the sprite (a data sprite's frames read back
// into bitmaps when the pages can be read); its index, or -1.
int32_t Sprite_Duplicate(int32_t index);
// Copies sprite `source` over slot `destination` (an empty slot gets a new
// sprite); 1, or 0 when either index is outside the table or the source slot
// is empty.
int32_t Sprite_Assign(int32_t destination, int32_t source);
// SpriteCollisionServices::buildBitmapsFromFrames: the sprite's
// BuildBitmapsFromFrames.
void Sprite_BuildBitmapsFromFrames(CSprite* sprite);

void Sprite_Init();
// ---- Sprites added while the game runs (SpriteRuntimeAdd.cpp) --------------------------
// Names starting "http://" or "https://" are downloaded; any other name is a
// file of the save area or, failing that, of the bundle area.

// A new slot loaded from the file (".zks": a vector sprite); -1, with the
// slot given back, when the file is missing or does not load. A URL gives
// the new slot at once, empty until its download completes (event 60).
int32_t Sprite_Add(const char* name, int32_t imageCount, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
// Loads into slot `index` (an empty slot gets a new sprite): the load's
// result for a file; 0 for a URL (loaded when its download completes), an
// index outside the table or a missing file.
int32_t Sprite_Replace(int32_t index, const char* name, int32_t imageCount, bool precise, bool removeBackground,
                       bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin);
// Transparent, not smoothed, the image's alpha kept: a new slot (-1 on
// failure), or slot `index` (its load's result; 0 outside the table).
int32_t Sprite_AddFromFile(const char* name, int32_t imageCount, bool precise, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_ReplaceFromFile(int32_t index, const char* name, int32_t imageCount, bool precise, int32_t xOrigin,
                               int32_t yOrigin);
// A new slot cut from RGBA pixels (background kept); -1 on failure.
int32_t Sprite_AddFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t imageCount, bool precise,
                             bool smooth, int32_t xOrigin, int32_t yOrigin);

// The SPRT chunk loader of the main pass.
bool Sprite_LoadAll(const GameDataChunk& chunk);
void Sprite_InitTextures();
void Sprite_FreeTextures();
void Sprite_Shutdown();
void Sprite_DeleteAll();

// What the instance loop and the built-in variables ask of a sprite: its name
// (null when `index` names none) and what sprite_width, image_number, the
// animation-end test and the others read (false when it names none).
const char* Sprite_NameOf(int32_t index);
bool Sprite_Describe(int32_t index, BuiltinSpriteInfo* out);

// The non-negative remainder: a unchanged for b <= 0, else
// fmod(fmod(a, b) + b, b) in 32-bit float.
float PositiveFmod(float a, float b);

// ---- Drawing ---------------------------------------------------------------------------

// While set, the drawing operations never cull.
extern uint8_t g_SpriteNoCull;

void SpriteDraw(CSprite* sprite, uint32_t colour, float frame, float x, float y, float xScale, float yScale,
                float angle, float alpha);
void SpriteDraw_Instance(CSprite* sprite, CInstance* instance);
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);
void SpriteDrawSimple_Instance(CSprite* sprite, CInstance* instance);

// (alpha << 24) | (colour & 0xFFFFFF).
uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha);
// Per low byte: b x amount + a x (1 - amount), rounded; top byte 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float amount);

// ---- Services of other subsystems ----------------------------------------------------

// Filled by Wire_SpriteServices (Files/Run/Wiring.h). Every member may be
// null: not available. Null loaders leave the part
// empty (the rest of the sprite still loads); null drawers draw nothing.
struct SpriteServices
{
    // Vector shapes: reads the shape data at `at` (file offset, after the
    // entry list) into the sprite; frees it.
    bool (*loadVectorData)(CSprite* sprite, GameDataReader* reader, uint32_t at);
    void (*freeVectorData)(CSprite* sprite);
    bool (*drawVector)(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin, float x, float y,
                       float xScale, float yScale, float angleDegrees, float alpha);
    // Skeletons: builds the resource from the body at `at` (the format
    // version word) of the record named `recordName`; frees it; draws it.
    CSkeletonResource* (*loadSkeleton)(CSprite* sprite, GameDataReader* reader, uint32_t at, const char* recordName);
    void (*freeSkeleton)(CSkeletonResource* skeleton);
    bool (*drawSkeleton)(CSprite* sprite, uint32_t colour, float frame, float x, float y, float xScale, float yScale,
                         float angleDegrees, float alpha);
    // A skeleton from a ".json" file (with its ".atlas"); null when it does
    // not make a valid one (nothing is kept then).
    CSkeletonResource* (*loadSkeletonFile)(const char* name);
    // The frame value of a skeleton draw: `instance` is the current skeleton
    // instance (null outside an instance draw). Null: the value unchanged.
    float (*skeletonFrameValue)(CSprite* sprite, CInstance* instance, float frame);
    void (*setCurrentSkeletonInstance)(CInstance* instance);
    // Sequences: loads the sequence record at `at` (file offset, after the
    // skipped word) and gives its origin; frees it.
    CSequence* (*loadSequence)(GameDataReader* reader, uint32_t at, float* xOrigin, float* yOrigin);
    void (*freeSequence)(CSequence* sequence);
    // Nine-slice drawing (topLeft: the position is the top-left corner).
    bool (*drawNineSlice)(CSprite* sprite, uint32_t colour, int32_t frame, float x, float y, float width, float height,
                          float angle, float alpha, bool topLeft);
    // Profiler: whether it runs; push a block (kind, id, name); pop it.
    bool (*profilerIsOn)();
    void (*profilerPush)(int32_t kind, int32_t id, const char* name);
    void (*profilerPop)();
};
// Copies the table; null restores "nothing available".
void Sprite_SetServices(const SpriteServices* services);
const SpriteServices& Sprite_Services();

// interface settled
