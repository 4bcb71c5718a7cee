// The effects manager: the effect-type map, the effects' dummy instance, the
// effect frame counter and the pool of temporary surfaces; binding effects to
// room layers, the layer hooks at room start and end, the per-frame step,
// clearing and shutdown. Main thread only.
//
// "Room" here is a room's layer state (CRoomLayers); null means the live
// room (RoomLayers_Services().currentRoom()).
#pragma once

#include <cstdint>

struct EffectType;
struct GameDataChunk;
struct CRoomLayers;
struct CLayerRecord;
struct RValue;
class CInstance;
class ZkObjectBase;
class EffectInstance;

// ---- Limits ----------------------------------------------------------------

// Initial size of the effect-type map.
constexpr int32_t kEffectTypeMapInitialSize = 128;

// ---- Effect types ------------------------------------------------------------

// The FEDS chunk loader (the chunk dispatcher's loader). Every offset and
// count is checked against the chunk and the image; false ("bad game data")
// when one does not fit (the entries read before the fault stay entered).
bool EffectsManager_LoadChunk(const GameDataChunk& chunk);
// Parses `json` and enters the type under `name` (replacing one of that name).
void EffectsManager_AddType(const char* name, const char* json);
// The type of that name, made (from a "<name>_info" global or the name
// alone) and entered when missing. Null for a null name.
EffectType* EffectsManager_FindOrAddType(const char* name);
// The entered type of that name, null when none (no type is made).
EffectType* EffectsManager_FindType(const char* name);
// Entered types (tests).
int32_t EffectsManager_TypeCount();
// Frees every entered type (process exit, tests).
void EffectsManager_FreeTypes();

// ---- Instances ------------------------------------------------------------------

// A new EffectInstance over a new FilterHost or script-effect struct with the
// type's defaults; null when the type makes nothing or its shader/script is
// missing.
EffectInstance* EffectsManager_CreateInstance(const char* typeName);

// ---- Lifecycle ----------------------------------------------------------------------

void EffectsManager_Init();
void EffectsManager_Step(CRoomLayers* room);
// The step's effect phase: EffectsManager_Step on the current room.
void EffectsManager_StepCurrentRoom();
void Effects_CallLayerHook(const char* hook, CRoomLayers* room, bool visibleOnly);
void EffectsManager_Shutdown();
// The room transitions' "room_start" / "room_end" layer hooks on the current
// room.
void EffectsManager_RoomStart();
void EffectsManager_RoomEnd();
bool EffectsManager_Initialised();
// The effects' dummy instance (null before EffectsManager_Init).
CInstance* EffectsManager_DummyInstance();

void EffectsManager_BindRoomLayers(CRoomLayers* room);
void EffectsManager_BindLayerEffect(CRoomLayers* room, CLayerRecord* layer);
void EffectsManager_ClearAllLayerEffects();
void EffectsManager_ClearRoomLayerEffects(CRoomLayers* room);
void EffectsManager_ClearLayerEffect(CLayerRecord* layer);
// The layer's effect value becomes a copy of `value`, stored with the layer's
// collector proxy (made for an object value when missing) pushed as a root.
void EffectsManager_SetLayerEffect(CLayerRecord* layer, const RValue* value);

// ---- Temporary surfaces and the frame counter ----------------------------------------

// Thin wrappers over the manager's TempSurfacePool (Files/Shader/TempSurfaces.h)
// with the manager's frame counter.
int32_t EffectsManager_AcquireTempSurface(int32_t width, int32_t height);
void EffectsManager_ReleaseTempSurface(int32_t surfaceId);
void EffectsManager_CollectTempSurfaces();
// Effect steps run so far (signed 32-bit, grows by one per EffectsManager_Step).
int32_t EffectsManager_FrameCounter();

// ---- Values ------------------------------------------------------------------------

// An object value whose object is an EffectInstance (kind 22).
bool RValue_IsEffect(const RValue* value);
// That instance's implementation (FilterHost or script struct), else null.
ZkObjectBase* RValue_GetEffect(const RValue* value);
// The struct's member `name` read as variable_struct_exists/_get do, with the
// dummy instance as self; undefined when absent.
void Effect_GetStructMember(RValue* out, const RValue* structValue, const char* name);

// interface settled
