// The game-data writer: builds a "game.unx" image (a FORM container of tagged
// chunks) from plain descriptions. It depends on nothing of the runner; it
// only produces bytes, with the layouts the runner's loaders read:
// little-endian words, every offset counted from the start of the file (0 =
// none), NUL-terminated strings, every chunk's data and every record starting
// on a 4-byte boundary, FORM length = file size - 8.
//
// Strings go into one deduplicated pool, stored as the STRG chunk in the form
// {u32 length, bytes, NUL}. STRG's table points at the length words; every
// other string reference points 4 bytes further, at the first character.
//
// Chunks are emitted in one fixed order (GEN8 first, the big blobs of TXTR and
// AUDO last) whatever the order of the calls; only tags of the runner's
// dispatcher table are ever written.
//
// Code ids in the data are positions in the compiled-code table. Give the
// writer that table's unit names (SetCodeUnits) and refer to code by unit name;
// an unknown name, or a numeric id outside the table, fails the build.
//
// Every builder mistake is collected and Build() throws GameDataWriterError
// with all of them, one per line, each naming the asset concerned.
#pragma once

#include "tools/bytecode/BytecodeUnit.h"
#include "tools/gamedata/GameDataBlock.h"
#include "tools/gamedata/GameDataSequence.h"
#include "tools/gamedata/GameDataSkeletonBody.h"
#include "tools/gamedata/GameDataVectorBody.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// GameDataText, a nullable string field written as offset 0 when nullopt, comes
// with the sequence descriptions (GameDataSequence.h).

class GameDataWriterError : public std::runtime_error
{
  public:
    explicit GameDataWriterError(const std::string& message) : std::runtime_error(message) {}
};

// ---- Code references ------------------------------------------------------------

// A code id: a unit name of the compiled-code table (turned into its position),
// a plain number, or none (-1).
struct GameDataCodeRef
{
    std::string unit; // used when byName
    int32_t id = -1;  // used otherwise
    bool byName = false;

    static GameDataCodeRef Unit(const std::string& name) { return {name, -1, true}; }
    static GameDataCodeRef Id(int32_t value) { return {"", value, false}; }
    static GameDataCodeRef None() { return {"", -1, false}; }
};

// ---- Chunk descriptions -----------------------------------------------------------

constexpr uint8_t kGameDataWriterFormatVersion = 17;
constexpr uint32_t kGameDataWriterMajorVersion = 2;
constexpr uint32_t kGameDataWriterDefaultPort = 6502;

// The header (GEN8; "GEN7"/"GENL" through `tag`). The layout follows
// formatVersion: window fields from format 8, display name from 10, the value
// at 104 from 11, the feature mask from 12, the value at 120 from 13, the
// debugger port and game speed from 14; fields the format does not hold are
// not written. The room order goes where the format puts it (36, 100, 104,
// 112, 120, 124 or 128); in formats below 8 it covers the fields from 36 on,
// and covering one that was given a value fails the build. Header length:
// 176 + 4n for format 14 and up, the end of the room order (at least the end
// of the fixed fields) below.
//
// The loader forms each 64-bit value as sign-extend(low word) | (high << 32),
// so a value whose low word has bit 31 set reads back as written only when its
// high word is all ones; any other such value fails the build.
struct GameDataHeader
{
    std::string tag = "GEN8";
    uint8_t debugByte = 1; // 0: built for debugging
    uint8_t formatVersion = kGameDataWriterFormatVersion;
    uint16_t unused2 = 0;
    GameDataText gameName = std::string("game");
    GameDataText configurationName; // none: the runner takes "Default"
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    std::array<uint32_t, 4> identifier = {0, 0, 0, 0};
    GameDataText projectName = std::string("game");
    uint32_t majorVersion = kGameDataWriterMajorVersion;
    int32_t windowWidth = 800;
    int32_t windowHeight = 480;
    uint32_t windowFlags = 2;
    GameDataText displayName;
    uint64_t value104 = 0;
    uint64_t featureMask = 0;
    uint32_t value120 = 0;
    uint32_t debuggerPort = kGameDataWriterDefaultPort;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;
};

// The header's data length for a format and a room-order count.
uint32_t GameDataHeader_Length(uint8_t formatVersion, uint32_t roomCount);
// The offset of the room-order count for a format.
uint32_t GameDataHeader_RoomOrderOffset(uint8_t formatVersion);

// OPTN option flag bits (new layout).
constexpr uint32_t kGameDataOptionFullScreen = 1u << 0;
constexpr uint32_t kGameDataOptionNewAudio = 1u << 2;
constexpr uint32_t kGameDataOptionCursor = 1u << 4;
constexpr uint32_t kGameDataOptionErrorsEndGame = 1u << 21;
constexpr uint32_t kGameDataOptionFlag23 = 1u << 23;
constexpr uint32_t kGameDataOptionOldRounding = 1u << 27;
constexpr uint32_t kGameDataOptionSandboxOff = 1u << 28;
constexpr uint32_t kGameDataOptionCopyOnWrite = 1u << 29;

struct GameDataConstant
{
    GameDataText name;
    GameDataText value;
};

// OPTN. New layout (default): {0x80000000, layoutVersion, flags, 0, value16,
// windowColour, 0 x3, value36, value40, 0 x2, text52, flag56, count, pairs}.
// Old layout (oldLayout): 32-bit words, each flag a word of 0 or 1: 0 full
// screen (bit 0), 8 new audio (bit 2), 16 cursor (bit 4), 20 value16, 32
// window colour, 104 text52, 112 flag56, 128 errors end the game (bit 21), 136
// bit 23; every other word 0; count at 140, pairs from 144.
struct GameDataOptions
{
    bool oldLayout = false;
    int32_t layoutVersion = 2; // new layout only; other values are ignored by the runner
    uint32_t flags = kGameDataOptionCursor;
    uint32_t value16 = 100;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t value36 = 0;
    uint32_t value40 = 0;
    GameDataText text52;
    uint32_t flag56 = 0;
    std::vector<GameDataConstant> constants;
};

constexpr uint32_t kGameDataOptionsNewHead = 64;
constexpr uint32_t kGameDataOptionsOldHead = 144;

// LANG: {word0, L, K, K key names, L x {name, region, K strings}}. Every
// language must hold exactly K strings.
struct GameDataLanguage
{
    GameDataText name;
    GameDataText region;
    std::vector<GameDataText> strings;
};
struct GameDataLanguages
{
    uint32_t word0 = 0;
    std::vector<GameDataText> keys;
    std::vector<GameDataLanguage> languages;
};

// VARI. Format above 14: {globalCount, instanceCount, maxLocals} then 20-byte
// records {name, unused1, unused2, useCount, firstUse} and, when
// `terminator`, one all-zero record. Format 14 or less: 12-byte records
// {name, useCount, firstUse} and no head. firstUse is a file offset (into
// byte code; 0 with no uses).
struct GameDataVariable
{
    GameDataText name;
    uint32_t unused1 = 0;
    uint32_t unused2 = 0;
    uint32_t useCount = 0;
    uint32_t firstUse = 0;
    // When set, firstUse is the file offset of this label instead.
    std::string firstUseLabel = {};
};
struct GameDataVariables
{
    uint32_t globalCount = 0;
    uint32_t instanceCount = 0;
    uint32_t maxLocals = 0;
    std::vector<GameDataVariable> records;
    bool terminator = true;

    // The form for a compiled game: the link record's two counts, no
    // variables (32 bytes).
    static GameDataVariables Compiled(uint32_t globals, uint32_t users)
    {
        GameDataVariables form;
        form.globalCount = globals;
        form.instanceCount = users;
        return form;
    }
};

// FUNC. Format above 14: {count, count x {name, useCount, firstUse}} then the
// code-locals table {count, per entry {local count, code-unit name, locals x
// {index, name}}}. Format 14 or less: the 12-byte records only. The default
// (empty) description is the compiled-game form {0, 0}.
struct GameDataFunction
{
    GameDataText name;
    uint32_t useCount = 0;
    uint32_t firstUse = 0;
    // When set, firstUse is the file offset of this label instead.
    std::string firstUseLabel = {};
};
struct GameDataLocal
{
    uint32_t index = 0;
    GameDataText name;
};
struct GameDataCodeLocals
{
    GameDataText unitName;
    std::vector<GameDataLocal> locals;
};
struct GameDataFunctions
{
    std::vector<GameDataFunction> functions;
    std::vector<GameDataCodeLocals> codeLocals;
};

// CODE: {count, count entry offsets}, then the entries. Format above 14: a
// 20-byte entry {name, byteCode length, locals u16, argument word u16, offset
// of the byte code relative to the entry's +12, start}; the byte code blobs
// follow the entries. Format 14 or less: {name, length} with the byte code
// directly after. `length` is byteCode.size() unless lengthOverride is set.
// A label at a byte position of an entry's byte code.
struct GameDataCodeLabel
{
    uint32_t at;
    std::string name;
};
struct GameDataCodeEntry
{
    GameDataText name;
    std::vector<uint8_t> byteCode;
    std::vector<GameDataCodeLabel> labels = {}; // in position order
    std::optional<uint32_t> lengthOverride;
    uint16_t localCount = 0;
    uint16_t argumentWord = 0;
    uint32_t start = 0;
};
struct GameDataCode
{
    std::vector<GameDataCodeEntry> entries;
};

// SCPT: {count, offsets}; a nullopt slot is written as offset 0. Record:
// {name, code id | (flag31 ? 0x80000000 : 0)}.
struct GameDataScript
{
    GameDataText name;
    GameDataCodeRef code;
    bool flag31 = false;
};
using GameDataScripts = std::vector<std::optional<GameDataScript>>;

// A unit of assembled byte code (tools/bytecode) for CODE, with its source
// text for the debug companion (nullopt: none).
struct GameDataByteCodeUnit
{
    std::string name;
    BytecodeUnit unit;
    std::optional<std::string> source;
};

// TXTR page: {flags, value, blob size, blob offset (0 for an empty blob)}.
struct GameDataTexturePage
{
    uint32_t flags = 0;
    uint32_t value = 0;
    std::vector<uint8_t> blob;
};

// TPAG entry (11 s16, padded to 24 bytes), named so that records can refer to
// it. `page` is the index of a page added with AddTexturePage.
struct GameDataTexturePageEntry
{
    std::string name;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t drawnWidth = 0;
    int16_t drawnHeight = 0;
    int16_t frameWidth = 0;
    int16_t frameHeight = 0;
    int16_t page = 0;
};

constexpr uint32_t kGameDataTexturePageEntrySize = 22;
constexpr uint32_t kGameDataTexturePageEntryStride = 24;
constexpr uint32_t kGameDataTexturePageRecordSize = 16;

// OBJT: {count, count record offsets (0 for a nullopt slot)}, then per
// object its record {name, sprite word, visible, solid, depth, persistent,
// parent, mask}; for format above 5 the physics block {enabled, sensor, shape,
// density, restitution, group, linear damping, angular damping, point count},
// for format above 8 also {friction, awake, kinematic}, then the points (x,
// y floats); then the event-list block {type count, one list offset per type}
// right after. A list is {entry count, entry offsets}; an entry {event number,
// code id (-1 none)}. `events[t]` lists the entries of event type t.
struct GameDataObjectEvent
{
    int32_t number = 0;
    GameDataCodeRef code;
};
struct GameDataObject
{
    GameDataText name;
    int32_t sprite = -1; // written as the raw sprite word
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool physicsEnabled = false;
    bool sensor = false;
    int32_t shape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;  // format above 8
    bool awake = true;      // format above 8
    bool kinematic = false; // format above 8
    std::vector<std::pair<float, float>> points;
    std::vector<std::vector<GameDataObjectEvent>> events;
};
using GameDataObjects = std::vector<std::optional<GameDataObject>>;

// ROOM: {count, count record offsets (0 for a nullopt slot)}, then per room
// its 96-byte record {name, caption, width, height, speed, persistent,
// colour, show colour, creation code, flags (bits 0-2 and the record version
// in bits 16-31), then the offsets of the background, view, instance and tile
// pointer lists, physics world, four zero words, gravity x, gravity y, pixels
// to metres (floats), the layer list (record version 2 and up) and the
// sequence list (version 3 and up; 0 otherwise)}, and after it the lists and
// their records. A pointer list is {count, record offsets}. Background records
// are ten words, views fourteen, placements and tiles 48 bytes.
struct GameDataRoomBackground
{
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool tileH = true;
    bool tileV = true;
    int32_t speedH = 0;
    int32_t speedV = 0;
    bool stretch = false;
};
struct GameDataRoomView
{
    bool visible = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 640;
    int32_t height = 480;
    int32_t portX = 0;
    int32_t portY = 0;
    int32_t portWidth = 640;
    int32_t portHeight = 480;
    int32_t borderH = 32;
    int32_t borderV = 32;
    int32_t speedH = -1;
    int32_t speedV = -1;
    int32_t follow = -1;
};
struct GameDataRoomInstance
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = 0;
    int32_t id = 0;
    GameDataCodeRef creationCode;
    float xScale = 1.0f;
    float yScale = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float rotation = 0.0f;
    GameDataCodeRef preCreateCode;
};
struct GameDataRoomTile
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t background = -1;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xScale = 1.0f;
    float yScale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

// Layer records (record version 2 and up): {name, id, type, depth, x offset,
// y offset, h speed, v speed (floats), visible, effect enabled, effect type,
// property count, properties {type, name, value}}, then the content of the
// type: 1 background (ten words), 2 instances {count, ids}, 3 assets {tile,
// sprite and sequence list offsets, 0 = none}, 4 tilemap {tileset, width,
// height, cells}; other types have none.
constexpr int32_t kGameDataLayerBackground = 1;
constexpr int32_t kGameDataLayerInstances = 2;
constexpr int32_t kGameDataLayerAssets = 3;
constexpr int32_t kGameDataLayerTilemap = 4;
constexpr int32_t kGameDataLayerEmpty = 5;
constexpr int32_t kGameDataLayerEffect = 6;

struct GameDataLayerEffectProperty
{
    int32_t type = 0; // 0 number, 1 colour, 2 text
    GameDataText name;
    GameDataText value;
};
struct GameDataLayerBackground
{
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool tileH = false;
    bool tileV = false;
    bool stretch = false;
    uint32_t blend = 0xFFFFFFFF;
    float firstFrame = 0.0f;
    float animationSpeed = 1.0f;
    int32_t speedType = 0;
};
// Tile record of an asset layer: twelve words.
struct GameDataLayerTile
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t tileset = -1;
    int32_t regionX = 0;
    int32_t regionY = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xScale = 1.0f;
    float yScale = 1.0f;
    uint32_t blend = 0xFFFFFFFF;
};
// Sprite and sequence records of an asset layer: eleven words; `asset` is
// the sprite or the sequence index.
struct GameDataLayerAsset
{
    GameDataText name;
    int32_t asset = -1;
    int32_t x = 0;
    int32_t y = 0;
    float xScale = 1.0f;
    float yScale = 1.0f;
    uint32_t blend = 0xFFFFFFFF;
    float animationSpeed = 1.0f;
    int32_t speedType = 0;
    float frame = 0.0f;
    float rotation = 0.0f;
};
struct GameDataRoomLayer
{
    GameDataText name;
    int32_t id = 0;
    int32_t type = kGameDataLayerEmpty;
    int32_t depth = 0;
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    float speedH = 0.0f;
    float speedV = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    GameDataText effectType;
    std::vector<GameDataLayerEffectProperty> properties;
    GameDataLayerBackground background;                       // type 1
    std::vector<int32_t> instances;                           // type 2
    std::optional<std::vector<GameDataLayerTile>> tiles;      // type 3; nullopt: offset 0
    std::optional<std::vector<GameDataLayerAsset>> sprites;   // type 3
    std::optional<std::vector<GameDataLayerAsset>> sequences; // type 3
    int32_t tileset = -1;                                     // type 4
    int32_t tilemapWidth = 0;
    int32_t tilemapHeight = 0;
    std::vector<uint32_t> cells; // width x height, row by row
};

struct GameDataRoom
{
    GameDataText name;
    GameDataText caption;
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    GameDataCodeRef creationCode;
    bool enableViews = false;
    bool clearViewBackground = false;
    bool keepDisplayBuffer = false;
    int32_t recordVersion = 2;
    std::vector<GameDataRoomBackground> backgrounds; // at most 8
    std::vector<GameDataRoomView> views;             // at most 8
    std::vector<GameDataRoomInstance> instances;
    std::vector<GameDataRoomTile> tiles;
    bool physicsWorld = false;
    float gravityX = 0.0f;
    float gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    std::vector<GameDataRoomLayer> layers; // record version 2 and up
    std::vector<int32_t> sequences;        // record version 3 and up
};
using GameDataRooms = std::vector<std::optional<GameDataRoom>>;

// SHDR: {count, entry offsets (0 for a nullopt slot)}, then per shader
// {name, type word (bit 31 set when `extension`), eight source texts (3 the
// vertex and 4 the fragment shader the runner compiles), attribute count,
// attribute names}, then, with `extension`, the block {version; for version 1
// and up four (blob offset, size) pairs; for version 2 and up blob 5's offset
// and size and blob 6's offset}; the blobs follow all entries. An empty blob
// is written as offset 0.
constexpr uint32_t kGameDataShaderExtensionBit = 0x80000000u;
constexpr size_t kGameDataShaderSources = 8;
constexpr size_t kGameDataShaderBlobs = 6;
constexpr size_t kGameDataShaderSizedBlobs = 4;
struct GameDataShader
{
    GameDataText name;
    uint32_t type = 1;
    std::array<GameDataText, kGameDataShaderSources> sources;
    std::vector<GameDataText> attributes;
    bool extension = false;
    int32_t extensionVersion = 2;
    std::array<std::vector<uint8_t>, kGameDataShaderBlobs> blobs;
};
using GameDataShaders = std::vector<std::optional<GameDataShader>>;

// FONT: {count, record offsets (0 for a nullopt slot)}, then per font its
// record {name, family, size, bold, italic, packed range (first character in
// bits 0-15, charset in 16-23, antialias level + 1 in 24-31; 0 = not given),
// last character, atlas entry offset, x scale, y scale, ascender offset,
// ascender, glyph count, glyph offsets} and its glyph records {code, x, y,
// width, height, shift, offset, pair count, pairs (code, amount)}. For header
// format 16 and below the record has no ascender fields and the size is an
// integer; a fractional size or a non-zero ascender value then fails the
// build. Glyphs must ascend by code, and each glyph's pairs too. `atlas`
// names an entry added with AddTexturePageEntry; "" is written as offset 0.
struct GameDataFontKerning
{
    uint16_t code = 0;
    int16_t amount = 0;
};
struct GameDataFontGlyph
{
    uint16_t code = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t shift = 0;
    int16_t offset = 0;
    std::vector<GameDataFontKerning> kerning;
};
struct GameDataFont
{
    GameDataText name;
    GameDataText family;
    float size = 12.0f;
    bool bold = false;
    bool italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;
    std::optional<uint8_t> antialias; // level; at most 254
    int32_t last = 128;
    std::string atlas;
    float xScale = 1.0f;
    float yScale = 1.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    std::vector<GameDataFontGlyph> glyphs;
};
using GameDataFonts = std::vector<std::optional<GameDataFont>>;

// EMBI: {version, count, count x {name, texture-page entry offset}}. `entry`
// names an entry added with AddTexturePageEntry; "" is written as offset 0.
struct GameDataEmbeddedImage
{
    GameDataText name;
    std::string entry;
};
struct GameDataEmbeddedImages
{
    uint32_t version = 1;
    std::vector<GameDataEmbeddedImage> images;
};

// TGIN: {version, count, group offsets (0 for a nullopt slot)}, then per
// group its record {name, offsets of the page, sprite, skeleton-sprite, font
// and tileset lists}, each list {count, numbers}; a nullopt list is written as
// offset 0.
using GameDataNumberList = std::optional<std::vector<int32_t>>;
struct GameDataTextureGroup
{
    GameDataText name;
    GameDataNumberList pages = std::vector<int32_t>();
    GameDataNumberList sprites = std::vector<int32_t>();
    GameDataNumberList skeletons = std::vector<int32_t>();
    GameDataNumberList fonts = std::vector<int32_t>();
    GameDataNumberList tilesets = std::vector<int32_t>();
};
struct GameDataTextureGroups
{
    uint32_t version = 1;
    std::vector<std::optional<GameDataTextureGroup>> groups;
};

// BGND: {count, record offsets (0 for a nullopt slot)}, then per background
// its record {name, transparent, smooth, preload, texture-page entry offset
// ("" is written as 0), tileset version} and, with `tileset`, the tileset
// block {tile width, tile height, border x, border y, columns, frames per
// tile, tile count, reserved, frame time (s64), tile ids (s32 x tile count x
// frames per tile)}. The runner reads the block only for a tileset version
// above 1 in data whose header major version is above 1. Negative counts, or
// a tile-id list of another length, fail the build.
struct GameDataTileset
{
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t borderX = 0;
    int32_t borderY = 0;
    int32_t columns = 0;
    int32_t framesPerTile = 1;
    int32_t tileCount = 0;
    uint32_t reserved = 0;
    int64_t frameTime = 0;
    std::vector<int32_t> tileIds;
};
struct GameDataBackground
{
    GameDataText name;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    std::string entry; // an entry added with AddTexturePageEntry
    // nullopt: 2 with a tileset block, 0 without one.
    std::optional<uint32_t> tilesetVersion;
    std::optional<GameDataTileset> tileset;
};
using GameDataBackgrounds = std::vector<std::optional<GameDataBackground>>;

// SPRT: {count, record offsets (0 for a nullopt slot)}, then per sprite its
// record {name, width, height, bbox left, right, bottom, top, transparent,
// smooth, preload, bbox mode, collision kind, origin x, origin y, word 14}
// and its body. Short form (not `extended`): word 14 is the frame count; with
// header major version above 1 and no frames, a 0 there is followed by the
// count 0. Extended form (major version above 1 only): word 14 is -1, then
// {record version, type, playback speed, speed type, sequence block offset
// (version 2 and up), nine-slice block offset (version 3 and up)}. Bitmap
// body: {(extended) frame count, entry offsets, mask count, masks}; each mask
// is ((width + 7) / 8) * height bytes (a different size fails the build).
// Vector and skeleton bodies are `typeBody`, written as given. The sequence
// block is {a skipped word (0), the sequence record of `sequence`, laid out as
// in SEQN (GameDataSequence.h)}; the nine-slice block ten words.
struct GameDataSprite
{
    GameDataText name;
    int32_t width = 16;
    int32_t height = 16;
    int32_t bboxLeft = 0;
    int32_t bboxRight = 15;
    int32_t bboxBottom = 15;
    int32_t bboxTop = 0;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    int32_t bboxMode = 0;
    int32_t collisionKind = 0;
    int32_t xOrigin = 0;
    int32_t yOrigin = 0;
    bool extended = false;
    int32_t recordVersion = 1;
    int32_t type = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    std::vector<std::string> frames; // entries added with AddTexturePageEntry; "" is written as offset 0
    std::vector<std::vector<uint8_t>> masks;
    std::vector<uint8_t> typeBody; // vector and skeleton sprites
    // A vector sprite's body, written in place of typeBody: the data version,
    // above 7 the entry list (`frames`), then the shape data.
    std::optional<GameDataVectorBody> vector;
    uint32_t vectorDataVersion = 8;
    // A skeleton sprite's body, written in place of typeBody.
    std::optional<GameDataSkeletonBody> skeleton;
    std::optional<GameDataSequence> sequence;         // record version 2 and up
    std::optional<std::array<int32_t, 10>> nineSlice; // record version 3 and up
};
using GameDataSprites = std::vector<std::optional<GameDataSprite>>;

// PATH: {count, record offsets (0 for a nullopt slot)}, then per path its
// record {name, kind, closed, precision, point count, points {x, y, speed}
// (floats)}. Kind and precision are written as given.
struct GameDataPathPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};
struct GameDataPath
{
    GameDataText name;
    int32_t kind = 0; // 0 straight, 1 smooth
    bool closed = false;
    int32_t precision = 4;
    std::vector<GameDataPathPoint> points;
};
using GameDataPaths = std::vector<std::optional<GameDataPath>>;

// TMLN: {count, record offsets (0 for a nullopt slot)}, then per timeline its
// record {name, moment count, moments {step, offset of the moment's code
// record}} and right after it the code records, each one word: the code id,
// as in an object's event entry. A moment whose code is none gets offset 0.
// Steps are written in the order given.
struct GameDataTimelineMoment
{
    int32_t step = 0;
    GameDataCodeRef code;
};
struct GameDataTimeline
{
    GameDataText name;
    std::vector<GameDataTimelineMoment> moments;
};
using GameDataTimelines = std::vector<std::optional<GameDataTimeline>>;

// TAGS: {version, name count, name offsets, asset count, asset record
// offsets}, then the records {asset key, tag count, tag-name offsets}. Tag
// names are strings of the pool; a nullopt tag is written as offset 0.
struct GameDataAssetTags
{
    int32_t type = 0;
    int32_t index = 0;
    std::vector<GameDataText> tags;
};
struct GameDataTags
{
    uint32_t version = 1;
    std::vector<GameDataText> names;
    std::vector<GameDataAssetTags> assets;
};

// EXTN: {package count, package offsets (0 for a nullopt slot)}, then each
// package {name, second text, third text, file count, file offsets}, its
// files {file name, finalisation name, initialisation name, kind, function
// count, function offsets} and their functions {name, id, kind, return type,
// external name, argument count, argument types}. The argument count is the
// number of types unless one is given (a count of -1 with no types means any
// number of arguments).
struct GameDataExtensionFunction
{
    GameDataText name;
    int32_t id = 0;
    int32_t kind = 12;
    int32_t returnType = 2; // 1 string, 2 number
    GameDataText externalName;
    std::optional<int32_t> argCount;
    std::vector<int32_t> argTypes; // 1 string, 2 number
};
struct GameDataExtensionFile
{
    GameDataText fileName;
    GameDataText finalFunction;
    GameDataText initFunction;
    int32_t kind = 1;
    std::vector<GameDataExtensionFunction> functions;
};
struct GameDataExtensionPackage
{
    GameDataText name;
    GameDataText secondText;
    GameDataText thirdText;
    std::vector<std::optional<GameDataExtensionFile>> files;
};
using GameDataExtensions = std::vector<std::optional<GameDataExtensionPackage>>;

// FEDS: {word 0, count, entry offsets}, then the entries {name, JSON
// description}, both strings of the pool (a nullopt text is written as
// offset 0).
struct GameDataEffect
{
    GameDataText name;
    GameDataText json;
};
struct GameDataEffects
{
    uint32_t word0 = 0; // not read by the runner
    std::vector<GameDataEffect> entries;
};

// SOND: {count, entry offsets (0 for a nullopt slot)}, then per sound its
// 36-byte entry {name, kind, word 8, file name, word 16, volume (float),
// pitch (float), audio group, audio-data index}. The runner reads the kind
// (1..100 streamed, 101 plain WAV, 102 compressed, 103 decompressed on load),
// the names, the volume, the group and the index; words 8, 16 and the pitch
// are written as given.
struct GameDataSound
{
    GameDataText name;
    int32_t kind = 101;
    uint32_t word8 = 0;
    GameDataText fileName;
    uint32_t word16 = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    int32_t audioGroup = 0;
    int32_t audioIndex = -1; // position in the AUDO table
};
using GameDataSounds = std::vector<std::optional<GameDataSound>>;

// AGRP: {count, entry offsets}, then the entries {name}.
struct GameDataAudioGroup
{
    GameDataText name;
};
using GameDataAudioGroups = std::vector<GameDataAudioGroup>;

// AUDO: {count, entry offsets (0 for a nullopt slot)}, then each entry
// {byte length, bytes (a RIFF/WAVE image or an Ogg Vorbis stream)}, padded to
// a 4-byte boundary.
using GameDataAudioEntries = std::vector<std::optional<std::vector<uint8_t>>>;

// An "audiogroup<n>.dat" file: a FORM container holding one AUDO chunk
// (at offset 8) laid out as above, its offsets counted from the start of the
// file. Entries of other groups are left empty (nullopt).
std::vector<uint8_t> GameDataWriter_BuildAudioGroupFile(const GameDataAudioEntries& entries);

// ---- The chunk table ----------------------------------------------------------------

// True for the tags of the runner's dispatcher table (the only tags written).
bool GameDataWriter_IsKnownTag(const std::string& tag);
// The writer's emission order: index of the tag in that order, -1 for a tag
// outside the table.
int GameDataWriter_TagRank(const std::string& tag);

// ---- The writer -------------------------------------------------------------------------

class CGameDataWriter
{
  public:
    CGameDataWriter();

    // The compiled-code table's unit names, in table order.
    void SetCodeUnits(const std::vector<std::string>& unitNames);
    const std::vector<std::string>& CodeUnits() const { return m_codeUnits; }

    void SetHeader(const GameDataHeader& header);
    void SetOptions(const GameDataOptions& options);
    void SetLanguages(const GameDataLanguages& languages);
    void SetVariables(const GameDataVariables& variables);
    void SetFunctions(const GameDataFunctions& functions);
    void SetCode(const GameDataCode& code);
    // One entry per unit of SetCodeUnits, name only, byte-code length 0, in
    // table order.
    void SetCodeFromUnits();
    void SetScripts(const GameDataScripts& scripts);
    // CODE, VARI and FUNC from assembled units, which become the code units
    // (SetCodeUnits) in order: each variable and function named by the byte
    // code gets a record whose use chain runs through its uses in file
    // order, string operands become STRG indexes (the texts join the
    // explicit strings), and each entry takes its unit's locals count and
    // argument word. Needs the layout of format version 15 and later.
    void SetByteCode(const std::vector<GameDataByteCodeUnit>& units);
    // The debug companion of the units given to SetByteCode, a FORM
    // container of two tables indexed by code id, every offset counted from
    // the companion's start (0 = none): SCPT {count, offsets of the source
    // texts (NUL-terminated)} and DBGI {count, offsets of the line tables}, a
    // line table being {word count n, n / 2 pairs {code position, character
    // offset of the line's start in the source}}.
    std::vector<uint8_t> BuildDebugCompanion() const;
    // Writes it as "<data path without extension>.zkdebug"; returns the path.
    std::string WriteDebugCompanion(const std::string& dataPath) const;
    void SetGlobalInit(const std::vector<GameDataCodeRef>& codes); // GLOB
    void SetGameEnd(const std::vector<GameDataCodeRef>& codes);    // VLEN
    // OBJT, laid out for the header's format version (the writer's default
    // without a header).
    void SetObjects(const GameDataObjects& objects);
    // ROOM; a room with more than 8 backgrounds or views fails the build.
    void SetRooms(const GameDataRooms& rooms);
    // EMBI; an image naming an entry that was not added fails the build.
    void SetEmbeddedImages(const GameDataEmbeddedImages& images);
    // TGIN.
    void SetTextureGroups(const GameDataTextureGroups& groups);
    // SHDR; a type using bit 31, or blobs the extension block cannot carry,
    // fail the build.
    void SetShaders(const GameDataShaders& shaders);
    // FONT, laid out for the header's format version (the writer's default
    // without a header).
    void SetFonts(const GameDataFonts& fonts);
    // BGND; an entry that was not added fails the build.
    void SetBackgrounds(const GameDataBackgrounds& backgrounds);
    // SPRT, laid out for the header's major version (the writer's default
    // without a header); entries that were not added and bad masks fail the build.
    void SetSprites(const GameDataSprites& sprites);
    // PATH.
    void SetPaths(const GameDataPaths& paths);
    // TMLN; an unknown code unit fails the build.
    void SetTimelines(const GameDataTimelines& timelines);
    // ACRV: animation curves (GameDataSequence.h); written before SPRT and SEQN.
    void SetCurves(const GameDataCurves& curves);
    // SEQN: sequences (GameDataSequence.h); a key in a track of another type,
    // keyframes on a track type without a list, or a resource whose kind and
    // curve disagree fail the build.
    void SetSequences(const GameDataSequences& sequences);
    // TAGS.
    void SetTags(const GameDataTags& tags);
    // EXTN.
    void SetExtensions(const GameDataExtensions& extensions);
    // FEDS.
    void SetEffects(const GameDataEffects& effects);
    // SOND, AGRP and AUDO.
    void SetSounds(const GameDataSounds& sounds);
    void SetAudioGroups(const GameDataAudioGroups& groups);
    void SetAudio(const GameDataAudioEntries& entries);

    // A string that goes into STRG even when no record refers to it.
    void AddString(const std::string& text);
    // When set, STRG is written even with an empty pool (count 0).
    void SetWriteEmptyStrings(bool write) { m_writeEmptyStrings = write; }

    // Texture pages and their entries. TPAG is written whenever there are
    // entries or pages (so that it precedes TXTR), TXTR whenever there are
    // pages. TPAG lists every entry in the order added, unless
    // ListTexturePageEntries gives the list; then an entry a record refers to
    // but the list leaves out, or an entry listed twice, fails the build.
    int AddTexturePage(const GameDataTexturePage& page);
    void AddTexturePageEntry(const GameDataTexturePageEntry& entry);
    void ListTexturePageEntries(const std::vector<std::string>& names);

    // A chunk of any tag of the dispatcher table with the given data (padded
    // with zeros to a multiple of 4; empty stays length 0). The block form may
    // refer to strings, texture-page entries and labels. Raw chunks go at their
    // tag's place in the order, after a described chunk of the same tag.
    void AddRawChunk(const std::string& tag, const std::vector<uint8_t>& data);
    void AddRawChunk(const std::string& tag, const CGameDataBlock& block);

    // The code id of a unit name (its position); -1 and an error recorded
    // when the name is unknown.
    int32_t CodeId(const std::string& unitName);

    // Lays out and returns the image; throws GameDataWriterError listing every
    // mistake.
    std::vector<uint8_t> Build();
    // Builds and writes the image; throws GameDataWriterError when the build
    // fails or the file cannot be written.
    void WriteFile(const std::string& path);

    // ---- Where things landed (valid after Build) -------------------------------------
    // File offset of the n-th chunk with this tag (its tag word; data at + 8);
    // 0 when there is none.
    uint32_t ChunkOffset(const std::string& tag, int occurrence = 0) const;
    // File offset of a string's first character (its length word is 4 before).
    uint32_t StringOffset(const std::string& text) const;
    // File offset of a texture-page entry.
    uint32_t TexturePageEntryOffset(const std::string& name) const;
    // File offset of a label set in a raw block.
    uint32_t LabelOffset(const std::string& label) const;

  private:
    struct RawChunk
    {
        std::string tag;
        CGameDataBlock block;
    };

    void Fail(const std::string& message);
    std::vector<std::pair<std::string, CGameDataBlock>> EncodeChunks(std::vector<std::string>& errors);
    void CheckTexturePageEntries(const std::vector<std::pair<std::string, CGameDataBlock>>& chunks,
                                 std::vector<std::string>& errors) const;

    std::vector<std::string> m_codeUnits;
    std::map<std::string, int32_t> m_codeIndex;
    std::optional<GameDataHeader> m_header;
    std::optional<GameDataOptions> m_options;
    std::optional<GameDataLanguages> m_languages;
    std::optional<GameDataVariables> m_variables;
    std::optional<GameDataFunctions> m_functions;
    std::optional<GameDataCode> m_code;
    std::optional<GameDataScripts> m_scripts;
    std::optional<std::vector<GameDataCodeRef>> m_globalInit;
    std::optional<std::vector<GameDataCodeRef>> m_gameEnd;
    std::optional<GameDataObjects> m_objects;
    std::optional<GameDataRooms> m_rooms;
    std::optional<GameDataEmbeddedImages> m_embeddedImages;
    std::optional<GameDataTextureGroups> m_textureGroups;
    std::optional<GameDataShaders> m_shaders;
    std::optional<GameDataFonts> m_fonts;
    std::optional<GameDataBackgrounds> m_backgrounds;
    std::optional<GameDataSprites> m_sprites;
    std::optional<GameDataPaths> m_paths;
    std::optional<GameDataTimelines> m_timelines;
    std::optional<GameDataCurves> m_curves;
    std::optional<GameDataSequences> m_sequences;
    std::optional<GameDataTags> m_tags;
    std::optional<GameDataEffects> m_effects;
    std::optional<GameDataExtensions> m_extensions;
    std::optional<GameDataSounds> m_sounds;
    std::optional<GameDataAudioGroups> m_audioGroups;
    std::optional<GameDataAudioEntries> m_audio;
    std::vector<std::string> m_extraStrings;
    std::vector<GameDataByteCodeUnit> m_byteCodeUnits;
    bool m_writeEmptyStrings = false;
    std::vector<GameDataTexturePage> m_pages;
    std::vector<GameDataTexturePageEntry> m_entries;
    std::optional<std::vector<std::string>> m_entryListing;
    std::vector<RawChunk> m_raw;
    std::vector<std::string> m_errors;

    // Layout results.
    std::map<std::string, uint32_t> m_stringPositions; // length words inside STRG's data
    std::map<std::string, std::vector<uint32_t>> m_chunkOffsets;
    std::map<std::string, uint32_t> m_stringOffsets;
    std::map<std::string, uint32_t> m_labelOffsets;
};

// interface settled
