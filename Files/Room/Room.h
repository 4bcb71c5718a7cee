// Rooms: the room table (the templates the ROOM chunk describes, their names,
// the play order and the two id counters), CRoomRecord (one class for a
// template and for the live room made from it), the live-room table with the
// current room, and the room's instance lists.
//
// Instance lists: the active list is linked through CInstance::roomPrev /
// roomNext in ascending depth order (an instance goes after every instance
// whose linked depth is at or below its depth); the deactivated list keeps
// the order of deactivation. Every instance of either list is in
// g_InstanceIdMap. Layers and their elements (Files/Room/Layer*.h) hang off
// the record's layer members.
//
// Main thread only.
#pragma once

#include "Files/Room/LayerTypes.h"
#include "Files/Room/RoomData.h"

#include <cstdint>
#include <initializer_list>

class CCode;
class CInstance;
class IBuffer;
class CPhysicsWorld;
struct GameDataChunk;
struct InstanceRoomList;
struct GameDataReader;

// The opaque room handle of the instance code (Files/Code/Instance.h and
// InstanceLoopServices.h declare it): every CRoomRecord is one, so a CRoom*
// from those services converts back with Room_FromHandle.
struct CRoom
{
};

// ---- Limits and defaults -------------------------------------------------------------

constexpr int32_t kRoomDefaultSpeed = 30;
constexpr uint32_t kRoomDefaultColour = 0xC0C0C0u;
constexpr int32_t kRoomDefaultWidth = 640;
constexpr int32_t kRoomDefaultHeight = 480;
constexpr int32_t kRoomNoTile = -1;
constexpr int32_t kRoomTileGrowth = 10;
constexpr int32_t kRoomListOwnsMembers = 1;
// Marked deletions above this drop the spatial index and rebuild it once.
constexpr int32_t kRoomDeletionRebuildThreshold = 250;
constexpr int32_t kRoomDumpLimit = 1000;
constexpr const char* kRoomUndefinedName = "<undefined>";
constexpr const char* kRoomNewNameFormat = "__newroom%d";
// The runtime errors of a counter whose ids have run out, and the id it
// gives then while errors are suppressed.
constexpr const char* kRoomErrorNoInstanceIds = "Cannot allocate any more instance ids";
constexpr const char* kRoomErrorNoTileIds = "Cannot allocate any more tile ids";
constexpr int32_t kRoomNoId = -1;
// The runtime error of a saved game asked of a room with a physics world.
constexpr const char* kRoomErrorSavePhysics = "ERROR: game_save unavailable for rooms using physics";
// The run-time data record of a room made by room_add / room_duplicate: a
// room record whose two list words are non-zero (they hold the byte positions
// below) with the native pointers to the two placement lists stored there.
constexpr uint32_t kRoomRuntimeInstancesAt = 88;
constexpr uint32_t kRoomRuntimeTilesAt = kRoomRuntimeInstancesAt + sizeof(void*);
constexpr uint32_t kRoomRuntimeRecordSize = kRoomRuntimeTilesAt + sizeof(void*);

// ---- Companion records --------------------------------------------------------------

// A legacy background slot.
struct RoomBackground
{
    uint8_t visible;
    uint8_t foreground;
    int32_t backgroundIndex;
    float x;
    float y;
    uint8_t tileH;
    uint8_t tileV;
    float speedH;
    float speedV;
    float xScale;
    float yScale;
    int32_t blend;
    float alpha;
};

struct RoomView
{
    uint8_t visible;
    float viewX;
    float viewY;
    float viewWidth;
    float viewHeight;
    int32_t portX;
    int32_t portY;
    int32_t portWidth;
    int32_t portHeight;
    float angle;
    int32_t borderH;
    int32_t borderV;
    int32_t speedH;
    int32_t speedV;
    int32_t followedObject;
    int32_t surface;  // -1
    int32_t cameraId; // -1
};

// A view port read from a file has each of its x, y, width and height in
// [-kRoomViewPortLimit, kRoomViewPortLimit]: x + width and y + height, and
// what the window size and the drawing work out from them, stay inside int
// and exact as floats.
constexpr int32_t kRoomViewPortLimit = int32_t(1) << 24;
constexpr bool RoomView_PortFits(const RoomView& view)
{
    for (const int32_t value : {view.portX, view.portY, view.portWidth, view.portHeight})
        if (value < -kRoomViewPortLimit || value > kRoomViewPortLimit)
            return false;
    return true;
}

// One allocation: the 64-bit count, then `count` pointers to 48-byte
// placement records (null: an empty entry). A list made at run time holds
// copies of its records behind the pointer array; a loaded list points into
// the game-data image.
struct RoomPlacementList
{
    int64_t count;
};
uint8_t** RoomPlacementList_Entries(RoomPlacementList* list);
const uint8_t* const* RoomPlacementList_Entries(const RoomPlacementList* list);
// A list of `count` entries with room for `copies` owned records after the
// pointers (entries null); null when memory runs out.
RoomPlacementList* RoomPlacementList_New(int64_t count, int64_t copies);
// A list holding copies of every record of `source` (null entries stay null)
// plus `extra` owned, zeroed records at its end; null on no memory.
RoomPlacementList* RoomPlacementList_CopyWith(const RoomPlacementList* source, int64_t extra);
void RoomPlacementList_Free(RoomPlacementList* list);
// The highest tile (`tiles`) or instance id the list's placements hold, or
// `floor` when that is higher or the list is null (RoomIds.cpp).
int32_t RoomPlacementList_HighestId(const RoomPlacementList* list, bool tiles, int32_t floor);

// A live legacy tile.
struct RoomTile
{
    float x;
    float y;
    int32_t backgroundIndex;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    float depth;
    int32_t id;
    float xScale;
    float yScale;
    int32_t blend;
    float alpha;
    uint8_t visible;
};

// ---- The room record ----------------------------------------------------------------

class CRoomRecord : public CRoom
{
  public:
    // Empty lists, the layer state with its maps, eight zeroed backgrounds
    // and views (surface and camera -1), then Reset.
    CRoomRecord();
    // Clear (which frees everything the record holds).
    ~CRoomRecord();
    CRoomRecord(const CRoomRecord&) = delete;
    CRoomRecord& operator=(const CRoomRecord&) = delete;

    // Back to the defaults: settings, backgrounds and views; every instance
    // of both lists removed; placed ids, live tiles, layers and maps freed.
    void Reset();
    // Fills the record from its ROOM record at file offset `record` (read
    // through `reader`, patching the placement code fields in the image).
    // False (reader failed) on bad data.
    bool LoadFromData(GameDataReader* reader, uint32_t record, const GameDataChunk* chunk);
    // The 96-byte run-time data record with empty placement lists.
    bool CreateEmptyData();
    // room_instance_add: a placement of `object` at (x, y); its id from the
    // instance id counter. Placements keep their own creation codes; the new
    // one has none. Result: the id (-1 when memory or the ids run out).
    int32_t AddPlacement(int32_t object, float x, float y);
    // room_instance_clear: changes nothing.
    void ClearPlacements();
    int32_t AddTilePlacement(int32_t background, float x, float y, int32_t sourceX, int32_t sourceY, int32_t width,
                             int32_t height, int32_t depth, float xScale, float yScale, uint32_t colour);
    void ClearTilePlacements();

    // ---- The live room ----
    // Fills this room from `source` (see RoomLive.cpp).
    void CopyFrom(CRoomRecord* source, bool resetFirst, bool instantiate);
    // The three make an instance under the next instance id; null (and
    // nothing made) once the ids have run out.
    CInstance* CreateInstance(int32_t object, float x, float y);
    CInstance* CreateInstanceAtDepth(int32_t depth, int32_t object, float x, float y);
    // Null (and nothing made) when the layer is null.
    CInstance* CreateInstanceOnLayer(CLayerRecord* layer, int32_t object, float x, float y);
    // Enters an instance made elsewhere (a copy) as a created one: a body of
    // its own where it stands in a physics room, the lists, its own or a
    // managed layer.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void UnlinkInstance(CInstance* instance);
    void DeleteMarkedInstances();
    void ApplyActivationChanges();
    void DestroyActiveInstances();
    void DestroyDeactivatedInstances();
    void CleanUpPersistentInstances();
    // Teardown: CleanUp events (layer system on), carried instances taken
    // out, everything freed, every field zero. The owner deletes it after.
    void Clear();
    void ScrollBackgrounds();
    void DumpActiveList();
    // The instance, one of this room's, takes the next instance id; the
    // instance-id map (when it holds the instance) and the room's layer
    // element of the instance follow it. False, the id unchanged, once the
    // ids have run out (RoomIds.cpp).
    bool GiveInstanceNewId(CInstance* instance);
    // Depth insertion into the active list.
    void InsertActiveByDepth(CInstance* instance);
    // Appends to the deactivated list.
    void AppendDeactivated(CInstance* instance);

    // ---- Live tiles ----
    // The new tile's index, under the next tile id; -1 when memory or the
    // ids run out.
    int32_t AddTile(const RoomTile& tile);
    void ClearTiles();
    int32_t FindTile(int32_t id);
    void DeleteTileAt(int32_t index);
    void SortTiles();
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void DeleteTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    int32_t FindTileInLayer(float depth, float x, float y);
    void DeleteTileLayerAt(float depth, float x, float y);
    void ChangeTileLayerDepth(float depth, float newDepth);

    // ---- Saved games (RoomStateSave.cpp, RoomStateLoad.cpp) ----
    // Writes the room's state record. A room with physics raises
    // kRoomErrorSavePhysics before anything is written (false when errors are
    // suppressed and the raise returns).
    bool SaveState(IBuffer* buffer);
    // Writes one layer record: its settings, then its background, tilemap,
    // sprite and tile elements, each kind counted and in list order.
    static void SaveLayer(CLayerRecord* layer, IBuffer* buffer);
    // Reads a state record into this freshly constructed room. The whole
    // record is read and checked first (every count against the bytes left,
    // every value inside the written content); a damaged or truncated record
    // gives false, leaves the room as constructed, registers nothing, prints
    // nothing and puts the buffer's position back. With `registerInstances`
    // the instances join their objects' lists, the instance-id map and their
    // layers (the current room's slot), only once everything was read.
    bool LoadState(IBuffer* buffer, bool registerInstances);

    // Fields, in this order.
    int32_t lastTileIndex;
    char* caption;
    int32_t speed;
    int32_t width;
    int32_t height;
    uint8_t persistent;
    uint32_t colour;
    uint8_t showColour;
    RoomBackground* backgrounds[kRoomBackgroundCount];
    uint8_t enableViews;
    uint8_t clearViewBackground;
    uint8_t clearDisplayBuffer;
    RoomView* views[kRoomViewCount];
    char* creationCodeText;
    CCode* creationCode; // shared, never freed by the room
    uint8_t physics;
    int32_t gravityX;
    int32_t gravityY;
    float pixelsToMetres;
    CInstance* activeFirst;
    CInstance* activeLast;
    int32_t activeCount;
    CInstance* deactivatedFirst;
    CInstance* deactivatedLast;
    int32_t deactivatedCount;
    int32_t deactivatedOwnership;
    int32_t* placedIds;
    int32_t placedIdCount;
    uint8_t* dataRecord;  // the ROOM record in the image, or the run-time record
    uint8_t* dataRecord2; // beside it
    CPhysicsWorld* physicsWorld;
    int32_t tileCount;
    int32_t tileCapacity;
    RoomTile* tiles;
    RoomPlacementList* tilePlacements;
    RoomPlacementList* instancePlacements;
    char* name;
    uint8_t runtimeData;
    // Layers, the three id maps, sequence elements and effect layers
    // (Files/Room/Layer.h operates on them).
    CRoomLayers layers;
    // What this record frees: its placement lists (a live room made from a
    // template shares the template's) and its run-time data record.
    uint8_t ownsInstancePlacements;
    uint8_t ownsTilePlacements;
    uint8_t ownsDataRecord;

  private:
    void InstantiatePlacements(const RoomPlacementList* list);
    void TilesFromPlacements(const RoomPlacementList* list);
    void CopyTiles(const CRoomRecord* source);
    // Steps 3 to 6 of instance creation (layer null: its own or a managed one).
    void EnterCreated(CInstance* instance, CLayerRecord* layer);
    void UnlinkFromItsList(CInstance* instance);
    void ReleaseOwnedData();
    // Replaces a placement list by `list` (owned from now on), retiring an
    // owned old one.
    void ReplacePlacements(bool tiles, RoomPlacementList* list);
    void RemoveFromList(CInstance* instance);
    void DestroyList(bool deactivated);
};

inline CRoomRecord* Room_FromHandle(CRoom* room)
{
    return static_cast<CRoomRecord*>(room);
}

// ---- The room table -----------------------------------------------------------------------

// Empties the table, the order and the names and resets the view settings
// (before the chunks are read).
void Room_InitGlobals();
// The ROOM chunk's loader (the dispatcher's row).
bool Room_LoadAll(const GameDataChunk& chunk);
// The room step of game preparation: the id counters are raised to the ids
// the rooms place (placements above the header's last ids).
void Room_Prepare();
int32_t Room_Count();
int32_t Room_CountUsed();
bool Room_IsValid(int32_t index);
CRoomRecord* Room_Get(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Lookup(const char* name);
int32_t Room_IndexOf(const CRoomRecord* room);
void Room_SetOrder(const int32_t* rooms, int32_t count);
int32_t Room_OrderCount();
// -1 on an empty order.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
void Room_SetInstanceIdCounter(int32_t id);
int32_t Room_GetInstanceIdCounter();
void Room_SetTileIdCounter(int32_t id);
int32_t Room_GetTileIdCounter();
// The counter plus one; the counter takes it. A counter that holds
// kIdCounterLast (Files/Code/IdCounters.h) hands out no more ids: the
// runtime error kRoomErrorNoInstanceIds or kRoomErrorNoTileIds, and
// kRoomNoId while errors are suppressed; the counter stays.
int32_t Room_NextInstanceId();
int32_t Room_NextTileId();
// The highest instance (tile) id any room resource places, or `floor` when
// that is higher (RoomIds.cpp).
int32_t Room_HighestPlacedInstanceId(int32_t floor);
int32_t Room_HighestPlacedTileId(int32_t floor);
// Raises each counter to at least the given id and every id the room
// resources place, so that the next id made is one no room holds.
void Room_RaiseIdCounters(int32_t instanceId, int32_t tileId);
// -1 when memory runs out.
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
int32_t Room_Assign(int32_t index, int32_t source);
// Shutdown: live rooms, templates, order and names; the current room cleared.
void Room_FreeAll();
// The same without touching the current room.
void Room_FreeTables();

// ---- The live-room table and the current room -------------------------------------------

// The live record of a room index, or null.
CRoomRecord* RoomLive_Get(int32_t index);
// Stores a record for the index (the table grows as needed; false on no
// memory). The table owns its records: RoomLive_Delete clears and deletes.
bool RoomLive_Set(int32_t index, CRoomRecord* room);
int32_t RoomLive_Count();
// Clear, delete, and null the entry.
void RoomLive_Delete(int32_t index);
// Clears and deletes every live record.
void RoomLive_FreeAll();

// The room being played (null before the first room starts) and its index.
CRoomRecord* Room_Current();
int32_t Room_CurrentIndex();
void Room_SetCurrent(CRoomRecord* room, int32_t index);

// Instances marked for deletion still in a list; the destroy path adds one
// per marked instance, DeleteMarkedInstances brings it back to 0.
extern int32_t g_RoomPendingDeletions;

// The layer system is on (newer data).
bool Room_LayersOn();

// ---- Services of other subsystems -------------------------------------------------------

// Filled by Wire_RoomServices (Files/Run/Wiring.h). Every member may be
// null: nothing is indexed, there is no physics world,
// views get no cameras, backgrounds are unknown, no instance is carried
// between rooms.
struct RoomServices
{
    // The instance spatial index.
    void (*spatialAddInstance)(CInstance* instance);
    void (*spatialRebuild)();
    void (*spatialDelete)();
    // Physics worlds; the "a room has a physics world" flag.
    CPhysicsWorld* (*physicsCreateWorld)(int32_t updateRate, float pixelsToMetres, int32_t gravityX, int32_t gravityY);
    CPhysicsWorld* (*physicsCopyWorld)(const CPhysicsWorld* source);
    void (*physicsDestroyWorld)(CPhysicsWorld* world);
    void (*physicsClearRoomFlag)();
    // Cameras: one made from a view (its id, -1 none), a clone (-1 on
    // failure), and the first dynamic slot set after the load.
    int32_t (*cameraFromView)(const RoomView* view);
    int32_t (*cameraClone)(int32_t cameraId);
    void (*cameraSetFirstDynamicSlot)();
    // The view and GUI settings back to their start values.
    void (*resetViewSettings)();
    // Backgrounds: the size of a valid background; false when invalid.
    bool (*backgroundSize)(int32_t index, int32_t* width, int32_t* height);
    // Sequences: the "Sequence" layer of a room with an element per valid
    // sequence index.
    void (*addSequenceLayer)(CRoomRecord* room, const int32_t* sequences, int32_t count);
    // The persistent instances carried into the next room.
    int32_t (*carriedCount)();
    CInstance* (*carriedAt)(int32_t position);
    // The game's frames-per-second setting (the physics update rate).
    int32_t (*gameSpeed)();
};
// Copies the table; null restores "nothing available".
void Room_SetServices(const RoomServices* services);
const RoomServices& Room_Services();

// ---- What other subsystems ask of the rooms --------------------------------------------------

// The object iteration's view of the current room (ObjectRoomServices):
// whether there is one, and the heads of its active and deactivated lists
// (null without a room).
bool Room_CurrentExists();
CInstance* Room_CurrentActiveHead();
CInstance* Room_CurrentDeactivatedHead();

// What the instance code, the instance loop, the event dispatch and the layer
// system ask of the rooms: the current room (null when none) and its active
// list, an instance's removal from the current room's lists, whether the
// current room is persistent, and the layers of the current room or of a
// room table slot (null when none).
CRoom* Room_CurrentHandle();
bool Room_ActiveList(CRoom* room, InstanceRoomList* out);
void Room_RemoveInstanceFromLists(CInstance* instance);
bool Room_CurrentIsPersistent();
CRoomLayers* Room_CurrentLayers();
CRoomLayers* Room_LayersAt(int32_t roomIndex);

// What the step asks of a room: its activation changes, the deletion of its
// marked instances, and its size (always known).
void RoomStep_ApplyActivationChanges(CRoom* room);
void RoomStep_DeleteMarkedInstances(CRoom* room);
bool RoomStep_Size(CRoom* room, int32_t* width, int32_t* height);
int32_t RoomStep_Speed(CRoom* room);

// interface settled
