// Room transitions: the start of the game, the start and end of rooms with
// the persistent instances carried between them, and the end of the game.
// Exactly one room is live at a time; it is made from its template on the
// first visit and kept for later visits when the room is persistent. The
// frame (Files/Run/Frame.h) calls these when RoomChangeCode asks for a
// switch, a restart or the end. Main thread.
#pragma once

#include "Files/Run/EventNames.h"

#include <cstdint>

class CInstance;
struct CRoom;

// Initial capacity of the persistent-instance list.
constexpr int32_t kPersistentListInitialCapacity = 10;
constexpr const char* kWaitingForDebuggerText = "...Waiting for debugger to connect...\n";

// The room and game Other events are in Files/Run/EventNames.h.

// The live rooms and the current room are the room table's (RoomLive_*,
// Room_Current, Files/Room/Room.h).

// Instance flag: creation already done (a carried instance, or one whose
// creation events must not run).
constexpr uint32_t kInstanceFlagCreationDone = 0x100u;

// ---- Persistent instances ------------------------------------------------------------------

// Instances leaving the room being ended because they are persistent, each
// with a copy of its layer's name (null: no layer, or a managed one), until
// the next room has taken them. The room code skips placements with their
// ids and leaves them out of a room it clears (RoomServices carriedCount /
// carriedAt).
int32_t Run_PersistentInstanceCount();
CInstance* Run_PersistentInstanceAt(int32_t index);
const char* Run_PersistentLayerNameAt(int32_t index);

// ---- Transitions ----------------------------------------------------------------------------

// Starts the game: the first room and the main loop. The runner's start-up
// calls it through RunnerServices::runStart.
void Run_Start();
// Empties the live-room table and starts the first room (also on restart),
// holding the saves asked for meanwhile until it has started.
void Run_StartFirstRoom();
void Run_StartRoom(int32_t roomIndex, bool gameStart);
void Run_EndRoom(bool gameEnd);
// The frame's room move: ends the current room (when there is one) and
// starts `roomIndex`, holding the saves asked for meanwhile until the new
// room has started (SavedGameMoveHold, Files/Run/SavedGame.h).
void Run_MoveToRoom(int32_t roomIndex);
// Ends the current room with the game-end flag, frees every stored room,
// runs the extensions' final functions and resets the running state. Script
// exceptions are handed to Exception_Unhandled. RunnerServices::runEndGame.
void Run_EndGameRooms();
// The shutdown's release of instances still carried between rooms.
void Run_ReleasePersistentInstances();
// Game start or restart happened (the frame runs steps only then).
bool Run_IsStarted();

// The allocator's report, written once the first room has started (and again
// after each restart).
void Run_ReportMemory();

// ---- What the transitions use of other subsystems ------------------------------------------
// Filled by Wire_RoomTransitionServices (Files/Run/Wiring.h). A null member
// is skipped: that subsystem has nothing to do.
struct RoomTransitionServices
{
    void (*effectsManagerInit)();
    // Pops and pushes the render state, so drawing starts from the initial
    // GPU state.
    void (*renderStateRestart)();
    // Runs the extensions' initialisation functions; false stops the start.
    // Null: there are no extensions, which succeeds.
    bool (*extensionRunInit)();
    // Runs their final functions; false when one cannot be found.
    bool (*extensionRunFinal)();
    // The profiler's start with the dump file (or null) and the dump
    // interval in seconds (0: only at game end).
    void (*profilerStart)(const char* file, int32_t intervalSeconds);
    // The remote debugger asks to wait for its connection.
    bool (*debuggerWaitForConnection)();
    void (*allocatorMemoryReport)();
    // Layer effects' "room_start" / "room_end" hooks and their clearing.
    void (*layerEffectsRoomStart)();
    void (*layerEffectsRoomEnd)();
    void (*layerEffectsClear)();
    // Cameras: the room's views take the persistent flag at room end, the
    // room's own non-persistent cameras go; set up at room start.
    void (*camerasRoomEnd)(CRoom* room);
    void (*camerasRoomStart)(CRoom* room);
    // Particles: the effect systems' particles cleared, systems leaving and
    // rejoining their layers.
    void (*particlesClearEffects)();
    void (*particlesRoomEnd)();
    void (*particlesRoomStart)();
    void (*virtualKeysClear)();
    // Spatial index of instances.
    void (*spatialIndexReset)();
    void (*spatialIndexRebuild)(bool full);
    bool (*spatialIndexExists)();
    void (*spatialIndexAdd)(CInstance* instance);
    void (*applyWindowSize)();
    void (*audioStopAll)();
    void (*renderStateInit)();
};

void RoomTransition_SetServices(const RoomTransitionServices* services);
const RoomTransitionServices& RoomTransition_Services();

// Installs the asynchronous-event hook. The runner calls it once at start-up.
void RoomTransition_Install();

// interface settled
