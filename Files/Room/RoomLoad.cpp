// The ROOM chunk: room records read through the checked reader, and the
// placement lists that room_add / room_instance_add make at run time.
#include "Files/Room/Room.h"
#include "Files/Room/RoomInternal.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/IdCounters.h"
#include "Files/Room/Layer.h"
#include "Files/Room/RoomData.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <unordered_set>

namespace
{

constexpr uint32_t kWord = 4;
constexpr int32_t kNoCode = -1;
// ApplyColour splits this into blend 0xFFFFFF and alpha 255 / 255 = 1, so a new placement is drawn
// untinted and opaque.
constexpr uint32_t kNewPlacementColour = 0xFFFFFFFFu;
// Sequence lists longer than this are corrupt.
constexpr uint32_t kRoomSequenceLimit = 0x100000;

// Takes a word index, not a byte offset: word 3 is read at record + 12. The background and view
// constants are such indexes, while the kRoomRecord constants are byte offsets and are added
// directly.
int32_t Word(GameDataReader* reader, uint32_t record, uint32_t word)
{
    return GameDataReader_I32At(reader, record + word * kWord);
}

// The pointer list at the offset stored at `record + field`: its count, with
// the offsets checked inside the image; the list's file offset in `*list`.
// A list offset of 0, or more than `limit` entries, is malformed.
bool ReadPointerList(GameDataReader* reader, uint32_t record, uint32_t field, uint32_t limit, const char* what,
                     uint32_t* list, uint32_t* count)
{
    *list = GameDataReader_U32At(reader, record + field);
    if (reader->failed)
        return false;
    if (*list == 0)
    {
        GameDataReader_Fail(reader, what);
        return false;
    }
    *count = GameDataReader_U32At(reader, *list);
    if (reader->failed)
        return false;
    if (*count > limit)
    {
        GameDataReader_Fail(reader, what);
        return false;
    }
    // The count word is followed by one offset per entry: a list at 0x100 with 3 entries has them
    // at 0x104, 0x108 and 0x10C. The product is taken in 64 bits because a count of 0x40000000
    // times 4 would wrap to 0 in 32 bits and pass the check.
    return GameDataReader_CheckAt(reader, *list + kWord, uint64_t(*count) * kWord);
}

// Skips the count word, so entry 0 is at list + 4 and entry 2 at list + 12. The index must lie
// below the count ReadPointerList checked.
uint32_t EntryAt(GameDataReader* reader, uint32_t list, uint32_t i)
{
    return GameDataReader_U32At(reader, list + kWord + i * kWord);
}

// Stretching divides by the room's size, so width and height must be loaded before the
// backgrounds.
void LoadBackground(CRoomRecord* room, RoomBackground* background, GameDataReader* reader, uint32_t at)
{
    background->visible = Word(reader, at, kRoomBackgroundVisible) != 0;
    background->foreground = Word(reader, at, kRoomBackgroundForeground) != 0;
    background->backgroundIndex = Word(reader, at, kRoomBackgroundIndex);
    background->x = float(Word(reader, at, kRoomBackgroundX));
    background->y = float(Word(reader, at, kRoomBackgroundY));
    background->tileH = Word(reader, at, kRoomBackgroundTileH) != 0;
    background->tileV = Word(reader, at, kRoomBackgroundTileV) != 0;
    background->speedH = float(Word(reader, at, kRoomBackgroundSpeedH));
    background->speedV = float(Word(reader, at, kRoomBackgroundSpeedV));
    background->blend = 0xFFFFFF;
    background->alpha = 1.0f;
    int32_t width = 0;
    int32_t height = 0;
    const auto size = Room_Services().backgroundSize;
    // A room 1024 wide with an image 256 wide gets xScale 4. Without the stretch mark, the size
    // service or a positive image size, the scale keeps its earlier value.
    if (Word(reader, at, kRoomBackgroundStretch) != 0 && size != nullptr &&
        size(background->backgroundIndex, &width, &height))
    {
        if (width > 0)
            background->xScale = float(room->width) / float(width);
        if (height > 0)
            background->yScale = float(room->height) / float(height);
    }
}

void LoadView(RoomView* view, GameDataReader* reader, uint32_t at)
{
    view->visible = Word(reader, at, kRoomViewVisible) != 0;
    view->viewX = float(Word(reader, at, kRoomViewX));
    view->viewY = float(Word(reader, at, kRoomViewY));
    view->viewWidth = float(Word(reader, at, kRoomViewWidth));
    view->viewHeight = float(Word(reader, at, kRoomViewHeight));
    view->portX = Word(reader, at, kRoomViewPortX);
    view->portY = Word(reader, at, kRoomViewPortY);
    view->portWidth = Word(reader, at, kRoomViewPortWidth);
    view->portHeight = Word(reader, at, kRoomViewPortHeight);
    // After a failed read the port values mean nothing, so they are checked only while the reader
    // is still good.
    if (!reader->failed && !RoomView_PortFits(*view))
    {
        GameDataReader_Fail(reader, "view port out of range");
        return;
    }
    view->angle = 0.0f;
    view->borderH = Word(reader, at, kRoomViewBorderH);
    view->borderV = Word(reader, at, kRoomViewBorderV);
    view->speedH = Word(reader, at, kRoomViewSpeedH);
    view->speedV = Word(reader, at, kRoomViewSpeedV);
    view->followedObject = Word(reader, at, kRoomViewFollow);
    // Made last, because the camera is built from the view's fields.
    const auto fromView = Room_Services().cameraFromView;
    if (Room_LayersOn() && fromView != nullptr)
        view->cameraId = fromView(view);
}

// A code id of a placement, in the image, becomes the code-table index made
// for it (a null entry for -1).
bool PatchCodeField(GameDataReader* reader, uint32_t field)
{
    // Overwrites the id inside the image, so that InstantiatePlacements can pass the field
    // straight to Code_GetByIndex. It must run once per field: a second run would take the table
    // index for a code id.
    const int32_t codeId = GameDataReader_I32At(reader, field);
    if (reader->failed || !GameData_CheckCodeId(reader, codeId))
        return false;
    uint8_t* at = GameDataReader_Patch(reader, field, kWord);
    if (at == nullptr)
        return false;
    GameData_StoreI32(at, Code_Add(codeId));
    return true;
}

// A pointer list of 48-byte records; 0 entries stay null.
RoomPlacementList* LoadPlacements(GameDataReader* reader, uint32_t list, uint32_t count, bool patchCodes)
{
    // The list block is new, but its entries point into the image, so the image has to outlive the
    // list. Null is returned only when the block can't be made; after a bad entry the partly
    // filled list still comes back, with the failure left in the reader.
    RoomPlacementList* placements = RoomPlacementList_New(count, 0);
    if (placements == nullptr)
    {
        GameDataReader_Fail(reader, "placement list too large");
        return nullptr;
    }
    uint8_t** entries = RoomPlacementList_Entries(placements);
    for (uint32_t i = 0; i < count && !reader->failed; ++i)
    {
        const uint32_t at = EntryAt(reader, list, i);
        if (at == 0)
            continue;
        entries[i] = GameDataReader_Patch(reader, at, kRoomPlacementRecordSize);
        if (entries[i] != nullptr && patchCodes)
        {
            PatchCodeField(reader, at + kRoomPlacementCreationCode);
            PatchCodeField(reader, at + kRoomPlacementPreCreateCode);
        }
    }
    return placements;
}

// The counters are raised to the ids the rooms place (Room_Prepare), which
// must leave them ids to hand out: a placed id past the ceiling fails the
// load.
void CheckPlacedIds(GameDataReader* reader, const RoomPlacementList* list, bool tiles)
{
    // The ceiling is passed as the starting value, so the result is the ceiling itself unless some
    // id lies above it. A null list gives the ceiling back too and passes.
    if (RoomPlacementList_HighestId(list, tiles, kIdCounterFileCeiling) > kIdCounterFileCeiling)
        GameDataReader_Fail(reader, tiles ? "tile id out of range" : "instance id out of range");
}

// A placement's id: an instance's or a tile's.
int32_t PlacedId(const uint8_t* entry, bool tiles)
{
    return tiles ? RoomPlacement_ReadTile(entry).id : RoomPlacement_ReadInstance(entry).id;
}

// A room's placed instances are instances of the game, each named by its id
// alone (the id map, saved games): an id below the instance range names an
// object or a special target, and a second placement of one id in a room
// could never be told apart from the first. A room's tiles are named by
// their id alone too, and a tile id lies above the tile counter's start, 0,
// as every id the counter hands out does (a saved room holding another is
// refused). Such data fails the load.
void CheckPlacedIdsOnce(GameDataReader* reader, const RoomPlacementList* list, bool tiles)
{
    // A room without placed instances has no list.
    if (list == nullptr)
        return;
    const int32_t floor = tiles ? kTileIdCounterFloor : kInstanceIdCounterFloor;
    // Starts empty for each list, so the same id in two different rooms is accepted.
    std::unordered_set<int32_t> seen;
    const uint8_t* const* entries = RoomPlacementList_Entries(list);
    for (int64_t i = 0; i < list->count; ++i)
    {
        if (entries[i] == nullptr)
            continue;
        const int32_t id = PlacedId(entries[i], tiles);
        // The floor itself is refused as well: with a tile floor of 0, id 0 fails and id 1 passes.
        if (id <= floor)
        {
            GameDataReader_Fail(reader, tiles ? "tile id out of range" : "instance id out of range");
            return;
        }
        if (!seen.insert(id).second)
        {
            GameDataReader_Fail(reader, tiles ? "tile id twice in one room" : "instance id twice in one room");
            return;
        }
    }
}

// Sequences are optional: an offset of 0, an empty or overlong list or a missing service leaves
// the room without them and raises no failure here.
void LoadSequences(CRoomRecord* room, GameDataReader* reader, uint32_t list)
{
    const auto addLayer = Room_Services().addSequenceLayer;
    if (list == 0)
        return;
    const uint32_t count = GameDataReader_U32At(reader, list);
    if (reader->failed || count == 0 || count > kRoomSequenceLimit ||
        !GameDataReader_CheckAt(reader, list + kWord, uint64_t(count) * kWord) || addLayer == nullptr)
        return;
    auto* sequences = static_cast<int32_t*>(ZK_ALLOC(size_t(count) * sizeof(int32_t)));
    if (sequences == nullptr)
        return;
    // The range check above covered the whole list, so the reads need no test of their own.
    for (uint32_t i = 0; i < count; ++i)
        sequences[i] = GameDataReader_I32At(reader, list + kWord + i * kWord);
    // The array is freed straight afterwards, so the service has to copy whatever it keeps.
    addLayer(room, sequences, int32_t(count));
    ZK_FREE(sequences);
}

// Gravity is kept in whole numbers. A value that is not a number, or lies
// outside the int range, is corrupt data: the load fails with a message.
bool ReadGravity(GameDataReader* reader, uint32_t at, int32_t* gravity)
{
    constexpr float kIntRangeEnd = 2147483648.0f; // 2^31: the first float past INT32_MAX
    const float value = GameDataReader_F32At(reader, at);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. 2147483648.0 fails and -2147483648.0 passes. The test must precede the conversion,
    // which is undefined outside the int range; 9.8 becomes 9.
    if (!(value >= -kIntRangeEnd && value < kIntRangeEnd))
    {
        GameDataReader_Fail(reader, "room gravity out of range");
        return false;
    }
    *gravity = int32_t(value);
    return true;
}

// Copies the pointer itself into the record, not the list it points to; memcpy works whatever the
// alignment of the position.
void StorePointer(uint8_t* record, uint32_t at, const RoomPlacementList* list)
{
    if (record != nullptr)
        memcpy(record + at, &list, sizeof(list));
}

} // namespace

// The chunk starts with the room count, followed by one offset per room. Loading stops at the
// first bad room, and the rooms stored before it stay in the table.
bool Room_LoadAll(const GameDataChunk& chunk)
{
    GameDataReader reader = GameDataReader_ForChunk(chunk);
    const uint32_t count = GameDataReader_U32(&reader, 0);
    if (reader.failed || !GameDataReader_CheckCount(&reader, kWord, count, kWord))
        return false;
    if (!RoomTable_ResetSlots(int32_t(count)))
    {
        GameDataReader_Fail(&reader, "room table too large");
        return false;
    }
    for (uint32_t i = 0; i < count && !reader.failed; ++i)
    {
        const uint32_t at = GameDataReader_U32(&reader, kWord + i * kWord);
        // An offset of 0 leaves the slot empty, so code that walks the rooms has to expect null.
        if (at == 0)
            continue;
        auto* room = new CRoomRecord();
        if (!room->LoadFromData(&reader, at, &chunk))
        {
            delete room;
            break;
        }
        // From here the table holds the room; only a room that failed to load is deleted in this
        // loop.
        RoomTable_Store(int32_t(i), room, room->name);
    }
    // Called when LoadView has made the cameras for the rooms' views, and also when the loop
    // stopped on a failure.
    if (Room_Services().cameraSetFirstDynamicSlot != nullptr)
        Room_Services().cameraSetFirstDynamicSlot();
    return !reader.failed;
}

// Reads the fixed fields first, then physics, backgrounds, views, placements, layers and
// sequences. The order matters: stretched backgrounds need the room's size, and the physics world
// may need its speed. On false the room is left partly filled, and Room_LoadAll deletes it.
bool CRoomRecord::LoadFromData(GameDataReader* reader, uint32_t record, const GameDataChunk* chunk)
{
    (void)chunk;
    Reset();
    // Covers only the fields before the layer offset. The layer and sequence offsets are read
    // further down, and only for record versions that have them.
    if (!GameDataReader_CheckAt(reader, record, kRoomRecordLayers))
        return false;
    // Both point into the image, which this room doesn't own.
    dataRecord = reader->image + record;
    dataRecord2 = reader->image;

    const char* nameText = GameDataReader_String(reader, GameDataReader_U32At(reader, record + kRoomRecordName));
    const char* captionText = GameDataReader_String(reader, GameDataReader_U32At(reader, record + kRoomRecordCaption));
    if (reader->failed)
        return false;
    ZK_FREE(name);
    name = MemoryManager_CopyText(nameText);
    caption = MemoryManager_CopyText(captionText);
    width = GameDataReader_I32At(reader, record + kRoomRecordWidth);
    height = GameDataReader_I32At(reader, record + kRoomRecordHeight);
    speed = GameDataReader_I32At(reader, record + kRoomRecordSpeed);
    persistent = GameDataReader_I32At(reader, record + kRoomRecordPersistent) != 0;
    showColour = GameDataReader_I32At(reader, record + kRoomRecordShowColour) != 0;
    colour = GameDataReader_U32At(reader, record + kRoomRecordColour);

    const int32_t codeId = GameDataReader_I32At(reader, record + kRoomRecordCreationCode);
    if (!GameData_CheckCodeId(reader, codeId))
        return false;
    if (CodeData_HasCode())
    {
        creationCodeText = MemoryManager_CopyText("");
        // Kept in the code table, which owns it; rooms only share it.
        creationCode = codeId == kNoCode ? nullptr : Code_GetByIndex(Code_Add(codeId));
    }

    const uint32_t flags = GameDataReader_U32At(reader, record + kRoomRecordFlags);
    enableViews = (flags & kRoomFlagEnableViews) != 0;
    clearViewBackground = (flags & kRoomFlagClearViewBackground) != 0;
    // The stored bit means keep, so it is turned round here: a clear bit switches clearing on.
    clearDisplayBuffer = (flags & kRoomFlagKeepDisplayBuffer) == 0;
    physics = 0;
    // The version shares the flags word, above the flag bits, and decides which of the record's
    // last fields are read.
    const int32_t version = int32_t(flags) >> kRoomFlagsVersionShift;

    if (GameData_FormatVersion() > kRoomDataVersionPhysics)
    {
        physics = GameDataReader_I32At(reader, record + kRoomRecordPhysicsWorld) != 0;
        if (!ReadGravity(reader, record + kRoomRecordGravityX, &gravityX) ||
            !ReadGravity(reader, record + kRoomRecordGravityY, &gravityY))
            return false;
        pixelsToMetres = GameDataReader_F32At(reader, record + kRoomRecordPixelsToMetres);
        const RoomServices& services = Room_Services();
        if (physics != 0 && services.physicsCreateWorld != nullptr)
        {
            // With layers on, the world runs at the game's speed where that service exists,
            // otherwise at the room's own speed read above.
            const int32_t rate = Room_LayersOn() && services.gameSpeed != nullptr ? services.gameSpeed() : speed;
            physicsWorld = services.physicsCreateWorld(rate, pixelsToMetres, gravityX, gravityY);
        }
    }

    uint32_t list = 0;
    uint32_t entries = 0;
    if (!ReadPointerList(reader, record, kRoomRecordBackgrounds, kRoomBackgroundCount, "room background list", &list,
                         &entries))
        return false;
    // ReadPointerList has limited the count to kRoomBackgroundCount, so `i` stays inside the
    // backgrounds array. An entry outside the image is skipped here, and its failure ends the load
    // at the next ReadPointerList.
    for (uint32_t i = 0; i < entries; ++i)
    {
        const uint32_t at = EntryAt(reader, list, i);
        if (GameDataReader_CheckAt(reader, at, kRoomBackgroundRecordSize))
            LoadBackground(this, backgrounds[i], reader, at);
    }
    if (!ReadPointerList(reader, record, kRoomRecordViews, kRoomViewCount, "room view list", &list, &entries))
        return false;
    for (uint32_t i = 0; i < entries; ++i)
    {
        const uint32_t at = EntryAt(reader, list, i);
        if (GameDataReader_CheckAt(reader, at, kRoomViewRecordSize))
            LoadView(views[i], reader, at);
    }

    if (!ReadPointerList(reader, record, kRoomRecordInstances, UINT32_MAX, "room instance list", &list, &entries))
        return false;
    // An empty instance list gets no list block, and its offset in the image becomes 0. Tiles
    // differ: they get a list even with 0 entries.
    if (entries == 0)
    {
        uint8_t* at = GameDataReader_Patch(reader, record + kRoomRecordInstances, kWord);
        if (at != nullptr)
            GameData_StoreU32(at, 0);
    }
    else
    {
        instancePlacements = LoadPlacements(reader, list, entries, true);
        // Ownership covers the list block; the records its entries point to belong to the image.
        ownsInstancePlacements = 1;
    }
    if (!ReadPointerList(reader, record, kRoomRecordTiles, UINT32_MAX, "room tile list", &list, &entries))
        return false;
    tilePlacements = LoadPlacements(reader, list, entries, false);
    ownsTilePlacements = 1;
    CheckPlacedIds(reader, instancePlacements, false);
    CheckPlacedIds(reader, tilePlacements, true);
    if (!reader->failed)
        CheckPlacedIdsOnce(reader, instancePlacements, false);
    if (!reader->failed)
        CheckPlacedIdsOnce(reader, tilePlacements, true);
    if (reader->failed)
        return false;

    if (version >= kRoomRecordVersionLayers)
    {
        const uint32_t layerList = GameDataReader_U32At(reader, record + kRoomRecordLayers);
        // A layer offset of 0 means no layers and is accepted, unlike in ReadPointerList, where 0
        // is malformed.
        if (reader->failed || (layerList != 0 && !RoomLayers_BuildFromData(&layers, *reader, layerList)))
            return false;
    }
    if (version >= kRoomRecordVersionSequences)
        LoadSequences(this, reader, GameDataReader_U32At(reader, record + kRoomRecordSequences));
    return !reader->failed;
}

// Gives the room an owned record laid out like one from the image. All three blocks are made
// before the old data is released, so running out of memory returns false and leaves the room as
// it was.
bool CRoomRecord::CreateEmptyData()
{
    auto* record = static_cast<uint8_t*>(ZK_ALLOC_ZEROED(kRoomRuntimeRecordSize));
    RoomPlacementList* instances = RoomPlacementList_New(0, 0);
    RoomPlacementList* tiles = RoomPlacementList_New(0, 0);
    if (record == nullptr || instances == nullptr || tiles == nullptr)
    {
        ZK_FREE(record);
        RoomPlacementList_Free(instances);
        RoomPlacementList_Free(tiles);
        return false;
    }
    ReleaseOwnedData();
    // These fields hold positions counted from dataRecord2, which is the record itself here, and
    // the list pointers are stored at those positions.
    GameData_StoreU32(record + kRoomRecordInstances, kRoomRuntimeInstancesAt);
    GameData_StoreU32(record + kRoomRecordTiles, kRoomRuntimeTilesAt);
    GameData_StoreI32(record + kRoomRecordSpeed, kRoomDefaultSpeed);
    StorePointer(record, kRoomRuntimeInstancesAt, instances);
    StorePointer(record, kRoomRuntimeTilesAt, tiles);
    dataRecord = record;
    dataRecord2 = record;
    ownsDataRecord = 1;
    instancePlacements = instances;
    tilePlacements = tiles;
    ownsInstancePlacements = 1;
    ownsTilePlacements = 1;
    return true;
}

// Takes ownership of the list, so callers must not free it afterwards. The new list must not be
// the one already in the field, which would then be retired while still in use.
void CRoomRecord::ReplacePlacements(bool tiles, RoomPlacementList* list)
{
    RoomPlacementList*& field = tiles ? tilePlacements : instancePlacements;
    uint8_t& owned = tiles ? ownsTilePlacements : ownsInstancePlacements;
    // A live room made from this record may share the old list.
    if (owned != 0)
        RoomRetired_AddList(field);
    field = list;
    owned = 1;
    // Only a record made by CreateEmptyData has places for list pointers; a record in the image is
    // left alone.
    if (ownsDataRecord != 0)
        StorePointer(dataRecord, tiles ? kRoomRuntimeTilesAt : kRoomRuntimeInstancesAt, list);
}

// Returns the new placement's id, or -1 when ids or memory run out. The list is never extended in
// place: a copy with one more entry replaces it, so a live room sharing the old list isn't
// disturbed. An id taken before a failed copy is not given back.
int32_t CRoomRecord::AddPlacement(int32_t object, float x, float y)
{
    const int32_t id = Room_NextInstanceId();
    if (id == kRoomNoId)
        return -1;
    RoomPlacementList* list = RoomPlacementList_CopyWith(instancePlacements, 1);
    if (list == nullptr)
        return -1;
    RoomInstancePlacement placement = {};
    // Placements hold whole numbers, so the fraction is cut towards zero: 12.9 becomes 12 and -0.5
    // becomes 0.
    placement.x = int32_t(x);
    placement.y = int32_t(y);
    placement.objectIndex = object;
    placement.id = id;
    // No creation code of its own: index -1 finds no code (index 0 would be
    // another placement's).
    placement.creationCode = kNoCode;
    placement.xScale = 1.0f;
    placement.yScale = 1.0f;
    placement.imageSpeed = 1.0f;
    placement.colour = kNewPlacementColour;
    placement.preCreateCode = kNoCode;
    // The entry added by RoomPlacementList_CopyWith is the last one, so count - 1 is valid even
    // when the old list was empty.
    RoomPlacement_WriteInstance(RoomPlacementList_Entries(list)[list->count - 1], placement);
    ReplacePlacements(false, list);
    return placement.id;
}

void CRoomRecord::ClearPlacements() {}

// Works like AddPlacement but draws from the tile counter, so tile ids and instance ids are
// separate sequences. The position is cut to whole numbers, while the scales stay fractional.
int32_t CRoomRecord::AddTilePlacement(int32_t background, float x, float y, int32_t sourceX, int32_t sourceY,
                                      int32_t tileWidth, int32_t tileHeight, int32_t depth, float xScale, float yScale,
                                      uint32_t tileColour)
{
    const int32_t id = Room_NextTileId();
    if (id == kRoomNoId)
        return -1;
    RoomPlacementList* list = RoomPlacementList_CopyWith(tilePlacements, 1);
    if (list == nullptr)
        return -1;
    RoomTilePlacement tile = {};
    tile.x = int32_t(x);
    tile.y = int32_t(y);
    tile.backgroundIndex = background;
    tile.sourceX = sourceX;
    tile.sourceY = sourceY;
    tile.width = tileWidth;
    tile.height = tileHeight;
    tile.depth = depth;
    tile.id = id;
    tile.xScale = xScale;
    tile.yScale = yScale;
    tile.colour = tileColour;
    RoomPlacement_WriteTile(RoomPlacementList_Entries(list)[list->count - 1], tile);
    ReplacePlacements(true, list);
    return tile.id;
}

// Swaps in an empty list instead of emptying the old one, which a live room may still share.
// Without memory the tiles stay as they are.
void CRoomRecord::ClearTilePlacements()
{
    RoomPlacementList* list = RoomPlacementList_New(0, 0);
    if (list != nullptr)
        ReplacePlacements(true, list);
}
