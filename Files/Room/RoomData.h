// The ROOM chunk's record layouts, shared by the room loader and the
// game-data writer. Every value is a little-endian 32-bit word; an offset
// counts from the start of the game-data image and 0 means absent.
//
// Body: count, then count room-record offsets (0 leaves the slot empty).
// Every list inside a room record is a pointer list: a count followed by
// count record offsets.
#pragma once

#include <cstdint>

// ---- The room record -------------------------------------------------------------------

constexpr uint32_t kRoomRecordSize = 96;
constexpr uint32_t kRoomRecordName = 0;
constexpr uint32_t kRoomRecordCaption = 4;
constexpr uint32_t kRoomRecordWidth = 8;
constexpr uint32_t kRoomRecordHeight = 12;
constexpr uint32_t kRoomRecordSpeed = 16;
constexpr uint32_t kRoomRecordPersistent = 20;
constexpr uint32_t kRoomRecordColour = 24;
constexpr uint32_t kRoomRecordShowColour = 28;
constexpr uint32_t kRoomRecordCreationCode = 32;
constexpr uint32_t kRoomRecordFlags = 36;
constexpr uint32_t kRoomRecordBackgrounds = 40;
constexpr uint32_t kRoomRecordViews = 44;
constexpr uint32_t kRoomRecordInstances = 48;
constexpr uint32_t kRoomRecordTiles = 52;
constexpr uint32_t kRoomRecordPhysicsWorld = 56;
constexpr uint32_t kRoomRecordGravityX = 76;
constexpr uint32_t kRoomRecordGravityY = 80;
constexpr uint32_t kRoomRecordPixelsToMetres = 84;
constexpr uint32_t kRoomRecordLayers = 88;
constexpr uint32_t kRoomRecordSequences = 92;

// Flag bits of the record's flags word; its top 16 bits (arithmetic shift)
// are the record version.
constexpr uint32_t kRoomFlagEnableViews = 0x1u;
constexpr uint32_t kRoomFlagClearViewBackground = 0x2u;
constexpr uint32_t kRoomFlagKeepDisplayBuffer = 0x4u;
constexpr int32_t kRoomFlagsVersionShift = 16;
// Record versions from which the layer list and the sequence list are read.
constexpr int32_t kRoomRecordVersionLayers = 2;
constexpr int32_t kRoomRecordVersionSequences = 3;
// The physics fields are read above this data version.
constexpr int32_t kRoomDataVersionPhysics = 5;

// Legacy background slots and views of a room; a list holds at most this many.
constexpr int32_t kRoomBackgroundCount = 8;
constexpr int32_t kRoomViewCount = 8;

// ---- Records of the lists ----------------------------------------------------------------

// Background record: ten words.
constexpr uint32_t kRoomBackgroundRecordSize = 40;
enum RoomBackgroundWord : uint32_t
{
    kRoomBackgroundVisible,
    kRoomBackgroundForeground,
    kRoomBackgroundIndex,
    kRoomBackgroundX,
    kRoomBackgroundY,
    kRoomBackgroundTileH,
    kRoomBackgroundTileV,
    kRoomBackgroundSpeedH,
    kRoomBackgroundSpeedV,
    kRoomBackgroundStretch,
    kRoomBackgroundWordCount,
};

// View record: fourteen words.
constexpr uint32_t kRoomViewRecordSize = 56;
enum RoomViewWord : uint32_t
{
    kRoomViewVisible,
    kRoomViewX,
    kRoomViewY,
    kRoomViewWidth,
    kRoomViewHeight,
    kRoomViewPortX,
    kRoomViewPortY,
    kRoomViewPortWidth,
    kRoomViewPortHeight,
    kRoomViewBorderH,
    kRoomViewBorderV,
    kRoomViewSpeedH,
    kRoomViewSpeedV,
    kRoomViewFollow,
    kRoomViewWordCount,
};

// Instance and tile placement records: 48 bytes each. In memory a placement
// is kept in this very form (in the image, or in a copy the room owns) and
// read through RoomPlacement_ReadInstance / RoomPlacement_ReadTile.
constexpr uint32_t kRoomPlacementRecordSize = 48;

struct RoomInstancePlacement
{
    int32_t x;
    int32_t y;
    int32_t objectIndex;
    int32_t id;
    int32_t creationCode; // in the file a code id; after the load a code-table index (-1 none)
    float xScale;
    float yScale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour; // blend in the low 24 bits, alpha 0-255 in the top 8
    float rotation;  // degrees
    int32_t preCreateCode;
};
static_assert(sizeof(RoomInstancePlacement) == kRoomPlacementRecordSize);

struct RoomTilePlacement
{
    int32_t x;
    int32_t y;
    int32_t backgroundIndex;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t id;
    float xScale;
    float yScale;
    uint32_t colour; // blend in the low 24 bits, alpha 0-255 in the top 8
};
static_assert(sizeof(RoomTilePlacement) == kRoomPlacementRecordSize);

// Byte offsets of the two code fields of an instance placement.
constexpr uint32_t kRoomPlacementCreationCode = 16;
constexpr uint32_t kRoomPlacementPreCreateCode = 44;

// Decoding and encoding of the 48-byte form (little-endian words).
RoomInstancePlacement RoomPlacement_ReadInstance(const uint8_t* record);
RoomTilePlacement RoomPlacement_ReadTile(const uint8_t* record);
void RoomPlacement_WriteInstance(uint8_t* record, const RoomInstancePlacement& placement);
void RoomPlacement_WriteTile(uint8_t* record, const RoomTilePlacement& placement);

// interface settled
