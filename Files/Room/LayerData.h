// The layer records of a ROOM record (newer data), shared by the layer reader
// and the game-data writer. Every value is a little-endian 32-bit word; an
// offset counts from the start of the game-data image, 0 = none.
//
// Layer list: count, then count layer-record offsets. A layer record: the
// head words below, then `property count` effect properties of three words,
// then the content of its type.
#pragma once

#include <cstdint>

constexpr uint32_t kLayerDataWordSize = 4;

enum LayerRecordWord : uint32_t
{
    kLayerRecordName,
    kLayerRecordId,
    kLayerRecordType,
    kLayerRecordDepth,
    kLayerRecordXOffset,
    kLayerRecordYOffset,
    kLayerRecordHSpeed,
    kLayerRecordVSpeed,
    kLayerRecordVisible,
    kLayerRecordEffectEnabled,
    kLayerRecordEffectType, // text offset; 0 = no effect description
    kLayerRecordPropertyCount,
    kLayerRecordHeadWords,
};

enum LayerDataType : int32_t
{
    kLayerTypeBackground = 1,
    kLayerTypeInstances = 2,
    kLayerTypeAssets = 3,
    kLayerTypeTilemap = 4,
    kLayerTypeNone = 5,
    kLayerTypeEffect = 6,
};

// Effect property: value type, name offset, value offset (0 = no value).
constexpr uint32_t kLayerPropertyWords = 3;
enum LayerPropertyType : int32_t
{
    kLayerPropertyNumber = 0,
    kLayerPropertyColour = 1,
    kLayerPropertyText = 2,
};
// A colour property gives four values: red, green, blue, alpha.
constexpr int32_t kLayerColourValues = 4;
// "0x" and the colour's hexadecimal digits, cut to fit.
constexpr int32_t kLayerColourTextSize = 16;

enum LayerBackgroundWord : uint32_t
{
    kLayerBackgroundVisible,
    kLayerBackgroundForeground,
    kLayerBackgroundSprite,
    kLayerBackgroundTileH,
    kLayerBackgroundTileV,
    kLayerBackgroundStretch,
    kLayerBackgroundBlend, // colour low 24 bits, alpha top byte
    kLayerBackgroundFrame,
    kLayerBackgroundSpeed,
    kLayerBackgroundSpeedType,
    kLayerBackgroundWords,
};

// Instance layer: count, then count instance ids.
// Asset layer: offsets of the tile, sprite and sequence lists (0 = none);
// each list is count, then count record offsets.
constexpr uint32_t kLayerAssetListWords = 3;

enum LayerTileWord : uint32_t
{
    kLayerTileX,
    kLayerTileY,
    kLayerTileTileset,
    kLayerTileRegionX,
    kLayerTileRegionY,
    kLayerTileWidth,
    kLayerTileHeight,
    kLayerTileDepth,
    kLayerTileId,
    kLayerTileXScale,
    kLayerTileYScale,
    kLayerTileBlend,
    kLayerTileWords,
};

// Sprite and sequence records (the index is the sprite or the sequence).
enum LayerAssetWord : uint32_t
{
    kLayerAssetName,
    kLayerAssetIndex,
    kLayerAssetX,
    kLayerAssetY,
    kLayerAssetXScale,
    kLayerAssetYScale,
    kLayerAssetBlend,
    kLayerAssetSpeed,
    kLayerAssetSpeedType,
    kLayerAssetFrame,
    kLayerAssetRotation,
    kLayerAssetWords,
};

// Tilemap layer: tileset (negative = no tilemap), width, height, then
// width x height cell words row by row.
constexpr uint32_t kLayerTilemapHeadWords = 3;

// interface settled
