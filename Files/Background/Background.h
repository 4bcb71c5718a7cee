// Backgrounds and tilesets: the background table (one slot per background
// index, each with its name), the record CBackgroundImage, the BGND loader,
// texture creation once the graphics have started, and the thin drawing
// operations of a background.
//
// A background of the game data has no image and no texture of its own; it
// draws through a texture-page entry that lies inside the loaded image (read
// in place, never owned) and keeps it for the whole run. Its tileset layout
// (newer data only) and its tile-id table are read in place too.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Runner/GameData.h"

// The 32-bit bitmap of run-time images (owned by the module that makes
// them); only a pointer is held here.
class CBitmap32;
class IBitmap;

// ---- BGND layout ------------------------------------------------------------------------

constexpr uint32_t kBackgroundChunkCount = 0;
constexpr uint32_t kBackgroundChunkOffsets = 4;
constexpr uint32_t kBackgroundOffsetSize = 4;

constexpr uint32_t kBackgroundRecordName = 0;
constexpr uint32_t kBackgroundRecordTransparent = 4;
constexpr uint32_t kBackgroundRecordSmooth = 8;
constexpr uint32_t kBackgroundRecordPreload = 12;
constexpr uint32_t kBackgroundRecordEntry = 16;
constexpr uint32_t kBackgroundRecordTilesetVersion = 20;
constexpr uint32_t kBackgroundRecordTileWidth = 24;
constexpr uint32_t kBackgroundRecordTileHeight = 28;
constexpr uint32_t kBackgroundRecordBorderX = 32;
constexpr uint32_t kBackgroundRecordBorderY = 36;
constexpr uint32_t kBackgroundRecordColumns = 40;
constexpr uint32_t kBackgroundRecordFramesPerTile = 44;
constexpr uint32_t kBackgroundRecordTileCount = 48;
constexpr uint32_t kBackgroundRecordFrameTime = 56; // s64
constexpr uint32_t kBackgroundRecordTileIds = 64;   // s32 x tile count x frames per tile
// The record without tileset data, and with it up to the tile-id table.
constexpr uint32_t kBackgroundRecordPlainSize = 24;
constexpr uint32_t kBackgroundRecordTilesetSize = kBackgroundRecordTileIds;
// The tileset members are read only above this tileset version (and with
// the header's version field above 1).
constexpr uint32_t kBackgroundTilesetVersionOld = 1;
constexpr uint32_t kBackgroundTileIdSize = 4;

// Degrees to radians for the drawing operations, in single precision.
constexpr float kBackgroundPi = 3.1415927f;
constexpr float kBackgroundDegreesPerHalfTurn = 180.0f;

// Background_GetName's answer for an index that names no background.
constexpr const char* kBackgroundUndefinedName = "<undefined>";

// ---- The record ---------------------------------------------------------------------------

class CBackgroundImage
{
  public:
    CBackgroundImage();
    ~CBackgroundImage();
    CBackgroundImage(const CBackgroundImage&) = delete;
    CBackgroundImage& operator=(const CBackgroundImage&) = delete;

    // Fills the record from a BGND record at file offset `record`; false
    // (the reader failed, with its message) when the record, its page entry
    // or its tile-id table does not lie inside the image, or a tile count or
    // frames-per-tile is negative.
    bool LoadFromData(GameDataReader* reader, uint32_t record);

    // Frees the old texture, makes one from the image (-1 without an image)
    // and uploads it at once when preload is set.
    void CreateTexture();
    // Frees the texture when there is one; texture becomes -1.
    void FreeTexture();
    // A page entry for the background's own image (a data entry is kept).
    void MakeTexturePageEntry();
    // The texture value callers hand on: the page entry's handle when there
    // is an entry, else the texture id (-1 for none). Never an address.
    int64_t GetTexture();

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool GetTransparent() const { return transparent; }
    bool GetSmooth() const { return smooth; }
    bool GetPreload() const { return preload; }
    // Entry `index` of the tile-id table (tile x frames per tile + frame);
    // -1 outside the table (or without one).
    int32_t GetTileId(int32_t index) const;
    // Entries in the tile-id table: tile count x frames per tile (0 without).
    int64_t TileIdCount() const;

    // Frees the image, an owned page entry and the texture; size, flags and
    // the tile members up to the column count become 0; texture -1.
    void Clear();

    // ---- Images made at run time (BackgroundCreate.cpp, BackgroundDecode.cpp) ----
    // A background's image keeps its pixels in the order textures take them
    // (bytes red, green, blue, alpha; as the decoders give them): colours
    // given as 0xBBGGRR are put into that order before the CBitmap32 is made.
    // Keep format: the 32-bit image is taken as it is (its alpha kept);
    // otherwise it is converted, every pixel opaque. Each returns whether the
    // background now holds an image.

    // Reads the file (save area first, then bundle area) and decodes it.
    // False when it was not read or not decoded: the background then keeps
    // what it held.
    bool LoadFromFile(const char* name, bool removeBackground, bool smooth, bool preload, bool keepFormat);
    // Decodes JPEG, GIF or PNG by their first bytes; false (with a console
    // line naming `path`) when nothing decoded.
    bool LoadFromMemory(const char* path, const uint8_t* data, int length, bool removeBackground, bool smooth,
                        bool preload, bool keepFormat);
    // The same without the console line.
    bool DecodeImage(const uint8_t* data, int length, bool removeBackground, bool smooth, bool preload,
                     bool keepFormat);
    bool LoadPNG(const uint8_t* data, int length, bool removeBackground, bool smooth, bool preload, bool keepFormat);
    bool LoadJPEG(const uint8_t* data, int length, bool removeBackground, bool smooth, bool preload, bool keepFormat);
    bool LoadGIF(const uint8_t* data, int length, bool removeBackground, bool smooth, bool preload, bool keepFormat);
    // `pixels`: width x height 32-bit pixels, top row first.
    bool CreateFromPixels(const void* pixels, int pixelWidth, int pixelHeight, bool removeBackground, bool smooth,
                          bool preload, bool keepFormat);
    // Releases what the background held and makes its image, texture and page
    // entry from `loaded`. An image larger than the largest texture side
    // becomes a placeholder of the clamped size.
    bool CreateFromBitmap(IBitmap* loaded, bool removeBackground, bool smooth, bool preload, bool keepFormat);
    // A width x height image of one colour (0xBBGGRR, opaque).
    bool CreateFromColour(int imageWidth, int imageHeight, uint32_t colour, bool preloadTexture);
    // A gradient between two colours of one of the kGradient* kinds of CBitmap32.
    bool CreateGradient(int imageWidth, int imageHeight, uint32_t colour1, uint32_t colour2, int kind,
                        bool preloadTexture);
    // Makes this background a copy of `source`: its own copy of the image,
    // the data's page entry shared (never owned twice); the tile members are
    // not copied.
    void CopyFrom(const CBackgroundImage& source);
    // Gives a background that has only a page entry an image of its own, read
    // back from its texture page; false when it already has an image, has no
    // entry, or the read fails.
    bool ExtractBitmap();
    // Each pixel's alpha becomes the lower of its alpha and the source's grey
    // level; false (with a console line) when either has no image.
    bool SetAlphaFrom(const CBackgroundImage& source);

    // Drawing: through the page entry when there is one, else the texture.
    // Angles in degrees; alpha 0 to 1; colours 0xBBGGRR. Each answers
    // whether something was drawn.
    bool Draw(float x, float y);
    bool DrawExt(uint32_t colour, float x, float y, float xScale, float yScale, float angle, float alpha);
    bool DrawStretched(uint32_t colour, float x, float y, float drawWidth, float drawHeight, float alpha);
    bool DrawPart(uint32_t colour, float left, float top, float partWidth, float partHeight, float x, float y,
                  float xScale, float yScale, float alpha);
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    bool DrawPartGeneral(float left, float top, float partWidth, float partHeight, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                         uint32_t colour4, float alpha);
    // Repeats the image from (x, y) across the area. The texture form tiles
    // over the given area; the page-entry form tiles over the current view
    // bounds (the room renderer passes the view as the area).
    bool DrawTiled(bool horizontal, bool vertical, uint32_t colour, float x, float y, float xScale, float yScale,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha);

    int32_t width;
    int32_t height;
    bool transparent;
    bool smooth;
    bool preload;
    int32_t texture;  // texture id made from the image; -1 for none
    CBitmap32* image; // owned; null for backgrounds of the game data
    TexturePageEntry* pageEntry;
    bool ownsPageEntry;
    int32_t tileWidth;
    int32_t tileHeight;
    int32_t tileBorderX;
    int32_t tileBorderY;
    int32_t tileColumns;
    int32_t framesPerTile;
    int32_t tileCount;
    int64_t frameTime; // microseconds per animation frame
    // The tile-id table inside the loaded image: little-endian s32 entries,
    // read through GetTileId (the image gives no alignment guarantee).
    const uint8_t* tileIds;

  private:
    void FreePageEntry();
};

// ---- The table ------------------------------------------------------------------------------

// The BGND chunk loader of the main pass: builds the table; false (a load
// error) when an offset or count of the chunk does not fit the image.
bool Background_LoadAll(const GameDataChunk& chunk);
// Makes the textures and page entries of every background (graphics start).
void Background_InitTextures();
// Destroys every background, frees every name and both arrays.
void Background_Clear();
void Background_Shutdown();
// Destroys every background and frees the item array; the names stay.
void Background_DeleteAll();
// Frees the texture of every background.
void Background_FreeTextures();
int32_t Background_Count();
bool Background_IsValid(int32_t index);
// Null outside 0..count-1 and for an empty slot.
CBackgroundImage* Background_Get(int32_t index);
// The slot's name, or "<undefined>" when the index is not valid.
const char* Background_GetName(int32_t index);
// The first slot holding a background with exactly this name; -1 when none.
int32_t Background_Find(const char* name);

// ---- Services of the graphics layer ------------------------------------------------------------

// The run-time bitmap and its texture maker (Texture_CreateFromBitmap), filled
// by Wire_BackgroundBitmapServices (Files/Run/Wiring.h). Only run-time
// backgrounds hold an image; while a member is null a background's image
// makes no texture (-1), has size 0 and cannot be destroyed here.
struct BackgroundBitmapServices
{
    int32_t (*createTexture)(const CBitmap32* image);
    int32_t (*width)(const CBitmap32* image);
    int32_t (*height)(const CBitmap32* image);
    void (*destroy)(CBitmap32* image);
};
// Copies the table; null restores "not available".
void Background_SetBitmapServices(const BackgroundBitmapServices* services);
const BackgroundBitmapServices& Background_BitmapServices();

// What the rooms ask: the size of a valid background; false when `index`
// names none.
bool Background_Size(int32_t index, int32_t* width, int32_t* height);

// interface settled
