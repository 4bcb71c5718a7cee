// Instance commands: what event code does to the population of the running
// room. Creating puts the new instance into the room's lists at once;
// destroying, moving between the active and deactivated lists and changing
// an object only mark the instance (flags and the instance loop's pending
// lists), and room changes only store the pending code. The step's list
// update and the frame carry the rest out.
//
// The script-facing built-ins read their arguments and call these commands;
// compiled game code calls the Direct_* forms itself.
//
// Main thread only, inside event code; the state here is process-wide.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;

// ---- Flag bits of CInstance::instanceFlags used here ------------------------------

// Creation, with its PreCreate and Create events, has finished.
constexpr uint32_t kInstanceFlagCreated = 0x4u;
// Created for a sequence instance (set together with kInstanceFlagInSequence).
constexpr uint32_t kInstanceFlagSequenceCreated = 0x10000u;

// ---- Texts -----------------------------------------------------------------------------

constexpr const char* kCommandErrorNoObjectCreate = "Creating instance for non-existing object: ";
constexpr const char* kCommandErrorNoObjectChange = "Asking to change into non-existing object: ";
constexpr const char* kCommandErrorNotInstance = "not an instance";
constexpr const char* kCommandNoLayer = "Specified layer does not exist\n";
constexpr const char* kCommandErrorNoLayerName = "instance_create_layer :: specified layer \"%s\" does not exist";
constexpr const char* kCommandRoomChangeWhileExiting = "Unable to change room when exiting the game\n";
constexpr const char* kCommandErrorBeforeFirstRoom = "Moving to previous room before the first room.";
constexpr const char* kCommandErrorAfterLastRoom = "Moving to next room after the last room.";
constexpr const char* kCommandErrorNoRoom = "Unexisting room number: ";
constexpr const char* kCommandGameEndLine = "###game_end###%d\n";
constexpr const char* kCommandDebuggerRestartText = "Game restarted";

// Results.
constexpr int32_t kCommandNoInstance = -4; // "noone"
constexpr int32_t kCommandFailed = -1;
// The debugger message queued by a game restart.
constexpr int32_t kDebuggerMessageGameRestarted = 2;

// ---- Create, copy, change, destroy ------------------------------------------------------

// A new instance of the object at the depth, with its PreCreate and Create
// events run and flag 0x4 set; null without a room, or (after the runtime
// error) for an object that does not exist. A sequence instance, when given,
// owns the new instance (flags 0x10000 and 0x20000).
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, ZkObjectBase* sequenceInstance, float x,
                                       float y);
// The same on the layer with that id, at the layer's depth; a missing layer
// prints kCommandNoLayer on the main console and gives null without an error.
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, int32_t layerId, ZkObjectBase* sequenceInstance, float x,
                                       float y);
// The same on the first layer in depth order named so (ignoring case); a
// missing one raises kCommandErrorNoLayerName.
CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, const char* layerName, ZkObjectBase* sequenceInstance,
                                             float x, float y);
// The legacy form: at the object's own depth, no sequence instance.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);

// instance_copy: a copy of `self` with a new id, put into the room; with
// `performEvents` its PreCreate and Create events run and flag 0x4 is set.
// The copy's id; -1 without a room or without an instance `self`.
int32_t Command_InstanceCopy(CInstance* self, bool performEvents);

// Changes the instance's object (fields now, lists at the next list update);
// with `performEvents`, Destroy and Clean-up before (unless they ran) and
// PreCreate and Create after. Into its own object: nothing.
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);

// Runs Destroy and Clean-up once (flag 0x80), marks the instance for
// deletion (flag 0x1) and counts it in the pending-deletion counter.
void CInstance_Destroy(CInstance* instance);
// instance_destroy over every instance the target names that is live when
// reached; without `runDestroyEvent` only Clean-up runs before the mark.
void Command_InstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent);
// Destroys (CInstance_Destroy) every active instance whose precise point test
// holds at (x, y).
void Command_PositionDestroy(float x, float y);
// Command_InstanceChange on every active instance whose precise point test
// holds at (x, y).
void Command_PositionChange(int32_t objectIndex, bool performEvents, float x, float y);

// ---- Counting and finding ----------------------------------------------------------------

// instance_exists: the target names at least one live instance.
bool Command_InstanceExists(CInstance* self, CInstance* other, int32_t target);
// instance_number: self and other count 1 when live, else Command_InstanceNumber.
int32_t Command_InstanceCount(CInstance* self, CInstance* other, int32_t target);
// All: the live instances of the room's active cache; an id: 1 or 0; an
// object: its live instances, those of the pending object changes that now
// have exactly that object, and re-activated ones still in the deactivated
// list. 0 without a room.
int32_t Command_InstanceNumber(int32_t target);
// instance_find: the id of the n-th live instance in iteration order, or -4.
int32_t Command_InstanceFind(CInstance* self, CInstance* other, int32_t target, int32_t n);
// The count of the room's active list; -1 without a room.
int32_t Command_ActiveInstanceCount();
// instance_id_get: the id of the n-th instance of the room's active list (no
// liveness test), or -4 when n is negative, too large or there is no room.
int32_t Command_InstanceIdGet(int32_t n);

// ---- Activation ---------------------------------------------------------------------------

void Command_InstanceDeactivateAll(CInstance* self, bool notMe);
void Command_InstanceDeactivateObject(CInstance* self, CInstance* other, int32_t target);
// inside true deactivates what touches or overlaps the region, false what
// lies wholly outside it.
void Command_InstanceDeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                                      bool notMe);
void Command_InstanceActivateAll();
void Command_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target);
void Command_InstanceActivateRegion(float left, float top, float width, float height, bool inside);

// The cached lists of live active and of deactivated instances; rebuilt when
// stale. Any change of a deactivated bit marks both stale (this is the
// instance loop's markCachedListsStale); a destroy, with or without its
// Destroy event, marks the cache of its side.
CInstance** InstanceCache_Active(int32_t* count);
CInstance** InstanceCache_Deactivated(int32_t* count);
void InstanceCache_MarkStale();

// ---- Rooms and the game -----------------------------------------------------------------

// Each stores the pending room-change code and sets the transition kind to
// 0; a missing room (or moving past either end of the room order) raises its
// runtime error and, when errors are suppressed, leaves the code -400. While
// the game is ending they print kCommandRoomChangeWhileExiting and change
// nothing.
void Command_RoomGoto(int32_t room);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_RoomRestart();
// room_previous / room_next: the neighbour in the room order, -1 when `room`
// is not a valid room or is the first (last) one.
int32_t Command_RoomPrevious(int32_t room);
int32_t Command_RoomNext(int32_t room);

// The game_end handler: the exit code from argument 0 when given, the
// "###game_end###<code>" line, then Command_GameEnd. Nothing while the
// game-end code units run.
void Command_GameEndRequest(int32_t argumentCount, const RValue* arguments);
// Runs the game's game-end code units once per run (global object as self
// and other), then the pending code becomes -100.
void Command_GameEnd();
// The pending code becomes -200 (and the debugger hears of it).
void Command_GameRestart();

// The exit code game_end stored (0 at start); also set by the runtime-error
// path for a run that an error ends.
int32_t GameEnd_GetExitCode();
void GameEnd_SetExitCode(int32_t code);

// Back to the start of a run: exit code 0, the game-end list not run yet,
// both caches empty and stale. (The pending-deletion counter is the room's
// g_RoomPendingDeletions.)
void InstanceCommands_Reset();
// Frees the caches (end of the run).
void InstanceCommands_Free();

// ---- Direct forms for compiled game code ------------------------------------------------

bool Direct_InstanceExists(CInstance* self, CInstance* other, int32_t target);
int32_t Direct_InstanceNumber(CInstance* self, CInstance* other, int32_t target);
// The new instance's id, or -1.
int32_t Direct_InstanceCreate(int32_t objectIndex, float x, float y);
// Destroys one instance when it is live, as Command_InstanceDestroy does.
void Direct_InstanceDestroyOne(CInstance* instance, bool runDestroyEvent);
// instance_destroy with values: target from argument 0 (int32, default -1),
// the flag from argument 1 (bool, default true).
void Direct_InstanceDestroy(CInstance* self, CInstance* other, int32_t argumentCount, const RValue* arguments);
void Direct_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);
void Direct_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target);
void Direct_RoomGotoNext();
void Direct_RoomGotoPrevious();
void Direct_RoomRestart();
void Direct_GameEnd(int32_t argumentCount, const RValue* arguments);
void Direct_GameRestart();

// ---- Services of other subsystems -------------------------------------------------------

// Filled by Wire_InstanceCommandServices (Files/Run/Wiring.h).

struct InstanceCommandServices
{
    // Collisions: the precise point test of an instance. Null: no instance
    // is found at any point.
    bool (*collidePoint)(CInstance* instance, float x, float y);
    // Remote debugger: whether a restart it asked for is in progress. Null:
    // no debugger. (Its message queue is the frame's debuggerMessage.)
    bool (*debuggerRestartInProgress)();
};

// Copies the table; null restores "nothing available".
void InstanceCommands_SetServices(const InstanceCommandServices* services);
const InstanceCommandServices& InstanceCommands_Services();

// The layer system's destroy of an instance element's instance, with its
// Destroy and Clean-up events; nothing when no instance has the id.
void InstanceCommands_DestroyById(int32_t instanceId);

// interface settled
