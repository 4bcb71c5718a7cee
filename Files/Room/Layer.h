// The layer system: pools, layer ids, the depth-ordered layer list of a room,
// the elements on layers, building a template's layers from the room data,
// copying them into the live room, and instances on layers.
//
// Every operation takes the room's layer state (CRoomLayers, the layer members
// of a room record) as "the room". A null room, layer or element makes an
// operation do nothing and return null, -1 or 0; nothing here prints except
// the messages named with the instance operations. Main thread only.
#pragma once

#include "Files/Room/LayerTypes.h"

#include <cstdint>

class CInstance;
class IBuffer;
struct CRoom;
struct GameDataReader;

// ---- Limits ----------------------------------------------------------------

// Initial records (and first growth step) of each pool.
constexpr int32_t kLayerPoolLayers = 32;
constexpr int32_t kLayerPoolBackgrounds = 32;
constexpr int32_t kLayerPoolInstances = 256;
constexpr int32_t kLayerPoolTileBatches = 32;
constexpr int32_t kLayerPoolSprites = 64;
constexpr int32_t kLayerPoolTilemaps = 32;
constexpr int32_t kLayerPoolParticles = 32;
constexpr int32_t kLayerPoolTiles = 1024;
constexpr int32_t kLayerPoolSequences = 32;
constexpr int32_t kLayerPoolTileBlocks = 32;

// An instance depth change below this distance moves the instance's own
// managed layer rather than the instance.
constexpr float kLayerDepthMoveLimit = 20.0f;

// The runtime error once the layer ids have run out, and the id given then
// while errors are suppressed.
constexpr const char* kLayerErrorNoIds = "Cannot allocate any more layer ids";
constexpr int32_t kLayerNoId = -1;
constexpr int32_t kLayerFirstElementId = 0;

// ---- Services of other subsystems ----------------------------------------------

// What the layer system asks of the live room, the instance commands, the
// sequences and the effects, filled by Wire_LayerServices (Files/Run/
// Wiring.h). Every member may be null: no room is known, no
// instance is destroyed, no sequence instance can be made, no value is an
// effect, no layer-script instance exists.
struct LayerServices
{
    // The live room's layer state (null when none), its index in the room
    // table (-1 when none) and a room table slot's.
    CRoomLayers* (*currentRoom)();
    int32_t (*currentRoomIndex)();
    CRoomLayers* (*roomAt)(int32_t roomIndex);
    // Destroys the instance of that id with its Destroy and Clean-up events.
    void (*destroyInstance)(int32_t instanceId);
    // Sequences: a new sequence instance for the element (its id, -1 when
    // none can be made; the service sets its sequence, head and speed); its
    // Create event, sent once the element and the room hold its id; its
    // Clean-up event and destruction.
    int32_t (*createSequenceInstance)(SequenceElement* element);
    void (*sequenceCreateEvent)(int32_t sequenceInstanceId);
    void (*destroySequenceInstance)(int32_t sequenceInstanceId);
    // Sends the sequence instance of that id its Destroy event (nothing
    // when there is no such instance).
    void (*sequenceDestroyEvent)(int32_t sequenceInstanceId);
    // Effects: whether a value is an effect reference.
    bool (*isEffect)(const RValue* value);
    // The instance layer scripts run as, made as the engine's dummy
    // instances are; null when it cannot be made.
    CInstance* (*createScriptInstance)();
    // A sprite timed by a sequence: the number of keyframes of its
    // sprite-frames track (0 when it is not so timed) and, for a key in
    // range, that keyframe's time and length.
    int32_t (*spriteFrameKeys)(int32_t sprite, int32_t key, float* time, float* length);
};
void RoomLayers_SetServices(const LayerServices* services);
// What the instance loop asks: the instance whose depth changed moves to the
// layer of its new depth in the room. What the `layer` variable asks, in the
// current room: whether a layer id names a layer (and whether it is a managed
// one), taking an instance off its layer and putting it on one.
void RoomLayers_MoveToDepthLayer(CRoom* room, CInstance* instance);
bool RoomLayers_FindCurrentLayer(int32_t layerId, bool* managed);
void RoomLayers_DetachFromCurrent(CInstance* instance);
void RoomLayers_AttachInCurrent(CInstance* instance, int32_t layerId);
const LayerServices& RoomLayers_Services();

// Whether the game's layer system is on (newer data).
bool RoomLayers_LayerSystemOn();
// Tests and tools: forces the answer (-1 restores the header's).
void RoomLayers_ForceLayerSystem(int32_t on);

// ---- Room layer state ------------------------------------------------------------

// An empty state with its three maps of kRoomLayerMapBuckets buckets; false
// when memory runs out.
bool RoomLayers_InitState(CRoomLayers* room);
// RoomLayers_FreeAll, then frees the id arrays.
void RoomLayers_TermState(CRoomLayers* room);

void RoomLayers_AddSequenceElement(CRoomLayers* room, int32_t elementId);
void RoomLayers_RemoveSequenceElement(CRoomLayers* room, int32_t elementId);
void RoomLayers_AddFxLayer(CRoomLayers* room, int32_t layerId);
void RoomLayers_RemoveFxLayer(CRoomLayers* room, int32_t layerId);
void RoomLayers_ClearFxLayers(CRoomLayers* room);

// ---- Pools and global state ----------------------------------------------------

void RoomLayers_InitPools();
void RoomLayers_FreePools();
bool RoomLayers_PoolsInitialised();

CLayerRecord* RoomLayers_NewLayerRecord();
BackgroundElement* RoomLayers_NewBackgroundElement();
InstanceElement* RoomLayers_NewInstanceElement();
TileBatchElement* RoomLayers_NewTileBatchElement();
SpriteElement* RoomLayers_NewSpriteElement();
TilemapElement* RoomLayers_NewTilemapElement();
ParticleElement* RoomLayers_NewParticleElement();
TileElement* RoomLayers_NewTileElement();
SequenceElement* RoomLayers_NewSequenceElement();
TileBlock* RoomLayers_NewTileBlock();
// Back to its pool in the fresh state (by kind for elements).
void RoomLayers_FreeLayerRecord(CLayerRecord* layer);
void RoomLayers_FreeElementRecord(LayerElement* element);
void RoomLayers_FreeTileBlock(TileBlock* block);
// Free records waiting in a pool (tests): 0 layers, then kinds 1..8, then 9
// tile blocks.
int32_t RoomLayers_PoolFreeCount(int32_t pool);

void RoomLayers_SetLoadedLayerIdMax(int32_t id);
int32_t RoomLayers_GetLoadedLayerIdMax();
// max(highest loaded, last assigned) + 1; becomes the last assigned. Once
// that maximum is kIdCounterLast (Files/Code/IdCounters.h): the runtime
// error kLayerErrorNoIds, and kLayerNoId while errors are suppressed.
int32_t RoomLayers_NewLayerId();
// The highest layer id handed out or loaded: every layer id a room holds
// lies at or below it, and the next layer made takes an id above it.
int32_t RoomLayers_LastLayerId();
// Layers made from now on take ids above `id` (layers a saved game brought
// back hold ids up to it).
void RoomLayers_RaiseLastLayerId(int32_t id);
// No layer made yet, as when the process started (tests).
void RoomLayers_ResetLastLayerId();
// The next element id for an element of `room` (the counter then moves on).
// Element ids name elements within their room (a room started from its
// template keeps the template's ids). They count up from
// kLayerFirstElementId; past kIdCounterLast they start again from there,
// skipping the ids that `room` holds, so an id never names two elements of
// one room.
int32_t RoomLayers_NewElementId(const CRoomLayers* room);
// The id the counter hands out next (tests).
void RoomLayers_SetNextElementId(int32_t id);

extern int32_t LayerTargetRoom;    // -1 = the current room
extern uint32_t TilemapGlobalMask; // 0x7FFFFFFF after RoomLayers_InitPools
extern CInstance* LayerScriptInstance;

// The layers the layer built-ins edit: the live room's when no target room is
// set or the target is the current room, else the target room's own (its
// template: an instance element there is a placement, not a live instance).
CRoomLayers* RoomLayers_GetTargetRoom();

// ---- Layers ----------------------------------------------------------------------

// A new layer under a new layer id; null (and nothing made) once the layer
// ids have run out.
CLayerRecord* RoomLayers_CreateLayer(CRoomLayers* room, int32_t depth, const char* name);
CLayerRecord* RoomLayers_CreateManagedLayer(CRoomLayers* room, int32_t depth);
void RoomLayers_InsertLayer(CRoomLayers* room, CLayerRecord* layer);
CLayerRecord* RoomLayers_FindLayer(CRoomLayers* room, int32_t layerId);
CLayerRecord* RoomLayers_FindLayerByName(CRoomLayers* room, const char* name);
CLayerRecord* RoomLayers_FindLayerAtDepth(CRoomLayers* room, int32_t depth, bool managedOnly);
int32_t RoomLayers_GetLayerDepth(CRoomLayers* room, int32_t layerId);
int32_t RoomLayers_GetLayerCount(CRoomLayers* room);
CLayerRecord* RoomLayers_GetLayerByIndex(CRoomLayers* room, int32_t index);
void RoomLayers_SetLayerName(CLayerRecord* layer, const char* name);
void RoomLayers_SetLayerDepth(CRoomLayers* room, CLayerRecord* layer, int32_t depth, bool merge);
void RoomLayers_SetLayerDepthById(CRoomLayers* room, int32_t layerId, int32_t depth, bool merge);
void RoomLayers_DestroyLayer(CRoomLayers* room, int32_t layerId);
int32_t RoomLayers_CheckDepthOrder(CRoomLayers* room);
int32_t RoomLayers_ElementListHasCycle(LayerElement* first);

// ---- Elements --------------------------------------------------------------------

int32_t RoomLayers_AddElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element, bool init);
int32_t RoomLayers_AddElementAtDepth(CRoomLayers* room, int32_t depth, LayerElement* element, bool init,
                                     bool managedOnly);
void RoomLayers_InsertElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element);
void RoomLayers_LinkElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element, bool append);
void RoomLayers_MoveElement(CRoomLayers* room, LayerElement* element, CLayerRecord* layer);
LayerElement* RoomLayers_FindElement(CRoomLayers* room, int32_t elementId, CLayerRecord** outLayer);
LayerElement* RoomLayers_FindElementByName(CRoomLayers* room, const char* name, CLayerRecord** outLayer);
LayerElement* CLayerRecord_FindElement(CLayerRecord* layer, int32_t elementId);
LayerElement* CLayerRecord_FindElementByName(CLayerRecord* layer, const char* name);
// With `destroyInstance`, an instance element of the live room (one bound to
// its instance) destroys that instance; one of another room names a
// placement and destroys nothing.
void RoomLayers_RemoveElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element, bool destroyInstance);
void RoomLayers_RemoveElementById(CRoomLayers* room, int32_t elementId, bool destroyEmptyLayer, bool destroyInstance);
void RoomLayers_InitElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element);
void RoomLayers_CleanupElement(CRoomLayers* room, LayerElement* element);
int32_t RoomLayers_GetInstanceLayerId(CRoomLayers* room, int32_t instanceId);
// Sets the image index; for a sprite timed by a sequence, wrapped into its
// keyframes, with the head position following.
void SpriteElement_SetFrame(SpriteElement* element, float frame);

// ---- Room-wide -------------------------------------------------------------------

// Every layer and element back to the pools (no instance destroyed); the
// three maps' entries are freed and the maps left empty (recreate them with
// RoomLayers_ResetMaps).
void RoomLayers_FreeAll(CRoomLayers* room);
// The three maps made again, empty, each at its previous capacity.
bool RoomLayers_ResetMaps(CRoomLayers* room);
void RoomLayers_CleanupRoom(CRoomLayers* room);

// ---- Tilemaps and legacy tile batches ----------------------------------------------

// A zero-filled cell array for a width x height grid, owned by the caller.
// Null for a grid with a side of 0 or below, and, after a console line, for
// one whose cell count passes kTilemapMaxCells (computed in 64 bits).
uint32_t* TilemapCells_Allocate(int32_t width, int32_t height);
// Changes the grid size keeping the common cells; sides below 1 become 1. A
// size TilemapCells_Allocate refuses leaves the tilemap 0 x 0 without cells.
void TilemapElement_Resize(TilemapElement* tilemap, int32_t width, int32_t height);
void TileBlockList_Allocate(TileBlockList* list, int32_t tileCount);
void RoomLayers_BuildTileBatch(CRoomLayers* room, CLayerRecord* layer, TileBatchElement* element);
// A source list of `count` zeroed tiles in one allocation (ZK_FREE frees it);
// a copy of one.
TileSourceList* TileSourceList_Create(int32_t count);
TileSourceList* TileSourceList_Copy(const TileSourceList* source);

// ---- From room data ----------------------------------------------------------------

// Builds a template's layers from the room record's layer list, read through
// the checked reader at `layerListOffset` (an offset into the image). False
// when the list lies outside the image (nothing half-built stays: the layers
// read so far remain, consistent).
bool RoomLayers_BuildFromData(CRoomLayers* room, GameDataReader& reader, uint32_t layerListOffset);
// Reads one saved layer record (see CRoomRecord::SaveLayer) and, when `room`
// is given, inserts the layer by depth with its elements in saved order, each
// with a new element id (initialised when `room` is the current room). False
// (nothing added, nothing kept) when the record is damaged or runs past the
// written content.
bool RoomLayers_LoadLayer(CRoomLayers* room, IBuffer* buffer);
// Replaces the live room's layers by copies of the template's.
void RoomLayers_CopyFrom(CRoomLayers* live, CRoomLayers* templ);
void LayerEffectInfo_Copy(LayerEffectInfo* destination, const LayerEffectInfo* source);
void LayerEffectInfo_Free(LayerEffectInfo* info);
int32_t LayerEffectParam_TypeInfo(int32_t propertyType, int32_t* elementSize, int32_t* valuesPerProperty);
// "#AABBGGRR" -> red, green, blue, alpha in 0..1; false (and zeros) when the
// text does not start with "#".
bool LayerEffect_ParseColour(const char* text, float out[4]);

// ---- Instances on layers -------------------------------------------------------------

void RoomLayers_AttachInstance(CRoomLayers* room, CInstance* instance);
void RoomLayers_AttachInstanceTo(CRoomLayers* room, CLayerRecord* layer, CInstance* instance);
void RoomLayers_AddInstanceToLayer(CRoomLayers* room, CLayerRecord* layer, CInstance* instance);
void RoomLayers_DetachInstance(CRoomLayers* room, CInstance* instance);
// The element that holds the instance takes `newId` as its instance id
// (the instance's own id is the caller's to change); nothing when the room
// holds no element bound to the instance.
void RoomLayers_RenameInstance(CRoomLayers* room, const CInstance* instance, int32_t newId);
void RoomLayers_RemoveInstance(CRoomLayers* room, CLayerRecord* layer, CInstance* instance);
void RoomLayers_RemoveInstanceById(CRoomLayers* room, CLayerRecord* layer, int32_t instanceId);
void RoomLayers_BindInstanceElement(CRoomLayers* room, CLayerRecord* layer, InstanceElement* element);
void RoomLayers_RepositionInstanceElement(CRoomLayers* room, CInstance* instance);
void RoomLayers_OnActivationChanged(CRoomLayers* room, CInstance* instance);
void RoomLayers_MoveDeactivatedToEnd(CLayerRecord* layer);
void RoomLayers_UpdateInstanceDepth(CRoomLayers* room, CInstance* instance);
void RoomLayers_RoomStart(CRoomLayers* room);

// interface settled
