// Records of the layer system: layers, the element kinds that sit on them,
// effect descriptions, legacy tile storage, and the layer state every room
// record carries (its depth-ordered layer list and the three id maps).
//
// Every record comes from a pool (Files/Room/Layer.h) and goes back to it in
// the fresh state given beside each field. Pointer fields keep native width;
// every value scripts or files see keeps its 32-bit form.
#pragma once

#include "Files/Code/RValue.h"
#include "Platform/Hash.h"

#include <cstdint>

class CInstance;
class Layer_GCProxy;
struct CLayerRecord;

// ---- Element kinds -----------------------------------------------------------

enum LayerElementKind : int32_t
{
    kLayerElementBackground = 1,
    kLayerElementInstance = 2,
    kLayerElementTileBatch = 3,
    kLayerElementSprite = 4,
    kLayerElementTilemap = 5,
    kLayerElementParticle = 6,
    kLayerElementTile = 7,
    kLayerElementSequence = 8,
};
constexpr int32_t kLayerElementKindFirst = kLayerElementBackground;
constexpr int32_t kLayerElementKindLast = kLayerElementSequence;

// An instance element with this instance id never destroys an instance.
constexpr int32_t kLayerInstanceIdNoDestroy = -14;
// Id of a record that sits in its pool.
constexpr int32_t kLayerIdNone = -1;
// A list that frees its members / one that never does.
constexpr int32_t kLayerListOwning = 1;
constexpr int32_t kLayerListNotOwning = 0;

// Colours keep the blend in the low 24 bits.
constexpr uint32_t kLayerColourWhite = 0xFFFFFFFFu;
constexpr uint32_t kLayerBlendColourMask = 0x00FFFFFFu;
// Tilemaps: the tile mask of a new element, the index bits of a cell.
constexpr uint32_t kTilemapDefaultMask = 0x7FFFFFFFu;
constexpr uint32_t kTilemapIndexMask = 0x7FFFFu;
// The most cells one tilemap may hold (64 MiB of cells); a larger grid is
// refused and the tilemap keeps no cells.
constexpr int64_t kTilemapMaxCells = int64_t{1} << 24;
// Changed-flag bits of a sequence element.
constexpr uint32_t kSequenceChangedPosition = 0x4000u;
constexpr uint32_t kSequenceChangedScale = 0x8000u;
constexpr uint32_t kSequenceChangedAngle = 0x100u;

// ---- Effect descriptions ---------------------------------------------------------

enum LayerEffectValueType : int32_t
{
    kLayerEffectFloat = 1,
    kLayerEffectInt = 2,
    kLayerEffectByte = 3,
    kLayerEffectText = 4,
};

struct LayerEffectParam
{
    char* name;        // owned
    int32_t valueType; // LayerEffectValueType
    int32_t valueCount;
    // Owned; 4-byte entries for float, int and text (owned text pointers,
    // widened to native pointers), one byte each for bytes.
    void* values;
};

struct LayerEffectInfo
{
    char* typeName; // owned
    int32_t paramCount;
    LayerEffectParam* params; // owned
    uint8_t singleLayer;      // 1: applies to its layer only; 0: an effect layer
};

// ---- Layers --------------------------------------------------------------------

struct LayerElement;

// Doubly linked element list of a layer.
struct LayerElementList
{
    LayerElement* first;
    LayerElement* last;
    int32_t count;
    int32_t ownership; // kLayerListOwning
};

struct CLayerRecord
{
    int32_t id;    // -1 in the pool
    int32_t depth; // 0
    float xOffset;
    float yOffset;
    float hSpeed;
    float vSpeed;
    uint8_t visible;             // 1
    uint8_t beingDestroyed;      // 0
    uint8_t managed;             // 0
    const char* name;            // owned copy, a text in the game-data image, or null
    RValue beginScript;          // real -1 = none
    RValue endScript;            // real -1 = none
    uint8_t effectActive;        // 1
    uint8_t effectEnabled;       // 1
    RValue effect;               // undefined
    LayerEffectInfo* effectInfo; // owned, null
    int32_t shader;              // -1
    LayerElementList elements;
    CLayerRecord* next; // greater or equal depth
    CLayerRecord* prev;
    Layer_GCProxy* proxy; // null until an object value is stored
};

// ---- Elements ------------------------------------------------------------------

struct LayerElement
{
    int32_t kind; // LayerElementKind
    int32_t id;   // -1 in the pool
    uint8_t initialised;
    const char* name; // never freed by the layer system
    CLayerRecord* layer;
    LayerElement* next;
    LayerElement* prev;
};

struct BackgroundLayerData
{
    uint8_t visible;
    uint8_t foreground;
    int32_t sprite;
    uint8_t hTiled;
    uint8_t vTiled;
    float xScale;
    float yScale;
    uint8_t stretch;
    uint32_t colour;
    float alpha;
    float imageIndex;
    float imageSpeed;
    int32_t speedType;
};

struct BackgroundElement : LayerElement
{
    BackgroundLayerData* data; // owned
};

struct InstanceElement : LayerElement
{
    int32_t instanceId;  // -1
    CInstance* instance; // null until bound
};

// One legacy tile of a batch's source list (12 words, as in the data).
struct TileSourceRecord
{
    int32_t x;
    int32_t y;
    int32_t tileset;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t tileId;
    float xScale;
    float yScale;
    uint32_t colour; // alpha in the top byte
};
static_assert(sizeof(TileSourceRecord) == 48, "a source tile is 12 words");

// Source list: one allocation holding the count, `count` pointers, then the
// records they address.
struct TileSourceList
{
    int32_t count;
    TileSourceRecord** tiles;
};

constexpr int32_t kTileBlockSlots = 32;

struct TileSlot
{
    float x;
    float y;
    int32_t tileset;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    float depth;
    int32_t tileId;
    float xScale;
    float yScale;
    uint32_t colour; // low 24 bits
    float alpha;
    uint8_t visible;
};

struct TileBlock
{
    TileSlot slots[kTileBlockSlots];
    int32_t used;
    TileBlock* next;
    TileBlock* prev;
};

struct TileBlockList
{
    TileBlock* first;
    TileBlock* last;
    int32_t count;
    int32_t ownership; // kLayerListOwning for a fresh record
};

struct TileBatchElement : LayerElement
{
    TileSourceList* source; // owned
    int32_t tileCount;
    TileBlockList blocks;
};

struct SpriteElement : LayerElement
{
    int32_t sprite;      // -1
    float headPosition;  // 0
    float headDirection; // 1
    float imageIndex;    // 0
    float imageSpeed;    // 1
    int32_t speedType;   // 0
    float xScale;        // 1
    float yScale;        // 1
    float angle;         // 0
    uint32_t colour;     // 0xFFFFFFFF
    float alpha;         // 1
    float x;
    float y;
};

struct TilemapElement : LayerElement
{
    int32_t tileset; // -1
    float x;
    float y;
    int32_t width;  // cells
    int32_t height; // cells
    float frame;
    uint32_t* cells;   // width x height, or inside the game-data image
    uint32_t tileMask; // 0x7FFFFFFF
};

struct ParticleElement : LayerElement
{
    int32_t system; // -1
};

struct TileElement : LayerElement
{
    uint8_t visible; // 0
    int32_t tileset; // -1
    float x;
    float y;
    int32_t width;
    int32_t height;
    float xScale;    // 1
    float yScale;    // 1
    float angle;     // 0
    uint32_t colour; // 0xFFFFFFFF
    float alpha;     // 1
    int32_t regionX;
    int32_t regionY;
};

struct SequenceElement : LayerElement
{
    int32_t sequence;         // -1
    int32_t sequenceInstance; // -1
    float speedScale;         // 1
    int32_t speedType;        // 0
    float xScale;             // 1
    float yScale;             // 1
    float angle;              // 0
    uint32_t colour;          // 0xFFFFFFFF
    float alpha;              // 1
    float x;
    float y;
    float headPosition; // 0
    uint32_t changed;   // kSequenceChanged* bits
};

// ---- Layer state of a room -------------------------------------------------------

// Buckets each of a room's three maps starts with.
constexpr int32_t kRoomLayerMapBuckets = 128;

using LayerIdMap = HashMap<int32_t, CLayerRecord*, HashIntKey>;
using ElementIdMap = HashMap<int32_t, LayerElement*, HashIntKey>;
using InstanceElementMap = HashMap<int32_t, InstanceElement*, HashIntKey>;

// A growable id array (count, capacity; doubling from 1).
struct LayerIdArray
{
    int32_t* ids;
    int32_t count;
    int32_t capacity;
};

// The layer members of a room record (templates and the live room alike). A
// room record holds one; every layer operation takes it as "the room".
struct CRoomLayers
{
    CLayerRecord* first; // smallest depth
    CLayerRecord* last;
    int32_t count;
    int32_t ownership; // kLayerListOwning
    LayerIdMap layerMap;
    ElementIdMap elementMap;
    LayerElement* cachedElement; // last element found
    InstanceElementMap instanceElementMap;
    LayerIdArray sequenceElements; // ids of elements with live sequence instances
    LayerIdArray fxLayers;         // ids of layers whose effect is an effect
    int32_t mapCapacity[3];        // the maps' bucket counts when last freed
};

// interface settled
