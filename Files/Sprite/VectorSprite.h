// Vector sprites: artwork converted from vector movies at build time, already
// cut into triangles. A vector body holds the items (shapes with fill styles,
// line geometry and anti-aliasing fringes; bitmaps), then a timeline of
// frames whose display entries place items with a transform and a colour
// transform, some of them clip layers, then run-length collision masks.
//
// Loading checks every count, offset, length and index against the body: a
// body that does not hold what it claims fails the whole load and leaves the
// sprite without vector data. Shape coordinates are in twentieths of a pixel.
//
// The sprite owns what loading builds (CSprite::vectorItems, vectorFrames)
// until VectorSprite_Free. Main thread only; drawing shares static scratch
// arrays and is not re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

class CSprite;
struct GameDataReader;
struct GPUTexture;
struct SpriteBox; // Files/Sprite/SpriteCollision.h

// ---- Limits and texts -----------------------------------------------------------------

constexpr float kVectorUnitScale = 0.05f; // shape units to pixels
constexpr uint32_t kVectorHeadExtendedBit = 0x80000000u;
constexpr uint32_t kVectorDefaultVersion = 4; // a head without bit 31
constexpr uint32_t kVectorFillFringeVersion = 5;
constexpr uint32_t kVectorLineFringeVersion = 6;
constexpr uint32_t kVectorTexturePageVersion = 8;
constexpr int32_t kVectorMaxDrawVertices = 65536;
constexpr int32_t kVectorEntryWords = 25;
constexpr int32_t kVectorSubshapeValues = 12;
constexpr int32_t kVectorMatrixFloats = 6;
// A run-length byte covers at most this many pixels.
constexpr int64_t kVectorRunMax = 128;
// Bitmap images, in pixels a side.
constexpr int32_t kVectorMaxBitmapSide = 16384;
constexpr int32_t kVectorLinearTextureWidth = 256;
constexpr int32_t kVectorRadialTextureSide = 64;
constexpr const char* kVectorTooManyVerts = "SWF subshape has too many verts!!\n";
constexpr const char* kVectorTooManyAAVerts = "SWF subshape has too many aa verts!!\n";

enum VectorItemKind : int32_t
{
    kVectorItemShape = 1,
    kVectorItemBitmap = 2,
};

enum VectorFillKind : int32_t
{
    kVectorFillSolid = 1,
    kVectorFillGradient = 2,
    kVectorFillBitmap = 3,
};

enum VectorGradientType : int32_t
{
    kVectorGradientLinear = 0,
    kVectorGradientRadial = 1,
};

// Image types of a bitmap item stored in the body.
enum VectorImageType : int32_t
{
    kVectorImageJPEGShared = 0,
    kVectorImageJPEG = 1,
    kVectorImageJPEGAlpha = 2,
    kVectorImagePNG = 3,
    kVectorImageGIF = 4,
    kVectorImagePalette = 5,
    kVectorImageRaw = 6,
    kVectorImageRaw2 = 7,
    kVectorImagePalette2 = 8,
    kVectorImageRaw3 = 9,
};

// ---- Records --------------------------------------------------------------------------

struct VectorGradientEntry
{
    int32_t ratio; // 0..255
    uint32_t colour;
};

// 2 x 3 affine map: u = m[0] x + m[1] y + m[2], v = m[3] x + m[4] y + m[5].
struct VectorAffine
{
    float m[kVectorMatrixFloats];
};

struct VectorFillStyle
{
    int32_t kind; // VectorFillKind
    uint32_t colour;
    int32_t gradientType;
    int32_t bitmapType; // 0 and 2 repeat, 1 and 3 clamp
    int32_t entryIndex; // texture-page entry; -1 none
    int32_t bitmapId;
    int32_t bitmapItem; // item index of the bitmap; -1 none
    VectorAffine matrix;
    int32_t gradientCount;
    VectorGradientEntry* gradient;
    int32_t textureId; // generated gradient texture; -1 none
};

// Twelve values and nine arrays; index arrays are 16-bit and every index is
// below the count of what it names.
struct VectorSubshape
{
    int32_t fillStyle; // -1 none
    int32_t lineStyle; // -1 none
    int32_t vertexCount;
    int32_t edgeCount;
    int32_t triangleCount;
    int32_t lineVertexCount;
    int32_t lineTriangleCount;
    int32_t fillFringeEdgeCount;
    int32_t fillFringeOffsetCount;
    int32_t lineFringeEdgeCount;
    int32_t lineFringeOffsetCount;
    float* vertices; // pairs
    uint16_t* edges;
    uint16_t* triangles; // triples
    float* lineVertices;
    uint16_t* lineTriangles;
    uint16_t* fillFringeEdges; // pairs
    float* fillFringeOffsets;
    uint16_t* lineFringeEdges;
    float* lineFringeOffsets;
};

struct VectorStyleGroup
{
    int32_t fillCount;
    int32_t lineCount;
    int32_t subshapeCount;
    VectorFillStyle** fills; // null entries: unknown kinds
    uint32_t* lineColours;
    VectorSubshape* subshapes;
};

// A shape (kind 1), a bitmap (kind 2) or an empty record (kind and id 0).
struct VectorItem
{
    int32_t kind;
    int32_t id;
    float bounds[4];
    int32_t groupCount;
    VectorStyleGroup* groups;
    int32_t textureId;  // bitmap: -1 until made
    int32_t entryIndex; // bitmap in a texture-page entry; -1 none
    int32_t width;
    int32_t height;
};

struct VectorDisplayEntry
{
    int32_t shown;
    int32_t item;
    int32_t depth;
    int32_t clipDepth;   // above 0: a clip layer up to that depth
    int32_t multiply[4]; // red, green, blue, alpha in 1/256
    int32_t offset[4];
    int32_t outerOffset[4]; // the offsets with red 0, for outer fringe vertices
    float bounds[4];
    float matrix[16];
};

struct VectorFrame
{
    int32_t entryCount;
    VectorDisplayEntry* entries;
    float bounds[4];
};

struct VectorTimeline
{
    int32_t header;
    int32_t frameCount;
    float left;
    float right;
    float top;
    float bottom;
    VectorFrame* frames;
};

// ---- Loading --------------------------------------------------------------------------

// Builds the sprite's vector data from `length` bytes of a body. `fromFile`:
// a ".zks" file rather than a SPRT record (the file decides the box, the
// origin and precise collision). False, with nothing kept, for a body that
// does not hold what it claims.
bool VectorSprite_Load(CSprite* sprite, const uint8_t* body, size_t length, int32_t xOrigin, int32_t yOrigin,
                       bool fromFile);
// The SPRT hook (SpriteServices::loadVectorData): the body at file offset
// `at` runs at most to the end of the image; a bad body fails the reader.
bool VectorSprite_LoadData(CSprite* sprite, GameDataReader* reader, uint32_t at);
// A ".zks" file from the save area, else the bundle area; on success the
// sprite is a vector sprite.
bool VectorSprite_LoadFile(CSprite* sprite, const char* name, int32_t xOrigin, int32_t yOrigin);
// SpriteServices::freeVectorData: frees items, textures and the timeline.
void VectorSprite_Free(CSprite* sprite);

// The colour at ratio 0..255 of sorted entries (0 without entries).
uint32_t VectorGradient_ColourAt(const VectorGradientEntry* entries, int32_t count, int32_t ratio);
// The texels of a gradient's texture: 256 x 1 (linear) or 64 x 64 (radial);
// false for other types. `out` holds 64 x 64 texels.
bool VectorGradient_Texels(const VectorFillStyle& style, uint32_t* out, int32_t* width, int32_t* height);
// Unpacks one run-length mask into width x height bytes; runs past the end
// are cut. False when the runs cannot cover the mask.
bool VectorMask_Unpack(const uint8_t* runs, size_t count, uint8_t* out, size_t size);

// ---- Drawing and hit tests ------------------------------------------------------------

// SpriteServices::drawVector.
bool VectorSprite_Draw(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin, float x, float y,
                       float xScale, float yScale, float angleDegrees, float alpha);
// Whether (px, py) lies in a filled triangle of the shape item with that id,
// placed as VectorSprite_Draw places it at (0, 0); false when the id names
// no shape.
bool VectorSprite_HitTest(const CSprite* sprite, int32_t shapeId, float xOrigin, float yOrigin, float angleDegrees,
                          float xScale, float yScale, float px, float py);

// SpriteCollisionServices::vectorBounds: the timeline's bounds in pixels
// {left, top, right, bottom}; false without vector data.
bool VectorSprite_Bounds(CSprite* sprite, SpriteBox* out);

// Pixels of a JPEG or GIF image (the engine allocator, freed by the caller),
// or null: the one way vector loading reaches those decoders.
uint8_t* VectorBitmap_DecodeCompressed(int32_t imageType, const uint8_t* bytes, int32_t length, int32_t* width,
                                       int32_t* height);
