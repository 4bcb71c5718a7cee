// One step of the game: the event phases of every instance in their fixed
// order, motion, the automatic Other events, asynchronous results, collisions,
// particles, drawing and view scrolling. After every phase the pending
// instance lists are flushed (UpdateActiveLists) and the step ends as soon as
// a room change is pending. Main thread, under the frame mutex.
#pragma once

#include "Files/Room/RoomData.h"
#include "Files/Run/EventNames.h"

#include <cstdint>

class CInstance;
struct CRoom; // the live room (Files/Room)

// Other event numbers raised by the step (event type 7); the Step numbers
// and the room and game Other events are in Files/Run/EventNames.h.
constexpr int32_t kOtherOutsideRoom = 0;
constexpr int32_t kOtherIntersectBoundary = 1;
constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int32_t kOtherOutsideViewFirst = 40;
constexpr int32_t kOtherBoundaryViewFirst = 50;

// Instance flag: the instance is outside the room (Outside Room raised once).
constexpr uint32_t kInstanceFlagOutsideRoom = 0x2000u;

// ---- Step state ------------------------------------------------------------------------------

struct StepClock
{
    int64_t previousStart; // µs (Timing_Time) of the previous step's start
    int64_t delta;         // µs between the last two steps; delta_time reads it
};
extern StepClock g_StepClock;

// Sets the previous step start to now (the main loop's start).
void Step_ResetClock();
// The time between the last two steps, in µs.
int64_t Step_DeltaTime();

// ---- The step ---------------------------------------------------------------------------------

void DoAStep();
// Flushes the pending instance lists: activation changes, object changes,
// depth changes, particle-system depth changes, then the audio layer's
// per-phase service.
void UpdateActiveLists();
// Called by the event dispatcher after every outermost event: while the
// step's event phases run, in builds with assertions, the instance check
// (Files/Run/InstanceCheck.h) of a small room. Nothing elsewhere.
void Step_CheckAfterEvent();
// Step events (3, kind): 1 begin, 0 normal, 2 end.
void HandleStep(int32_t kind);
// Alarm countdown and Alarm events.
void HandleAlarm();
// Outside Room, Intersect Boundary, Outside View n, Boundary View n.
void HandleOther();
// Instance timelines.
void HandleTimeLines();
// HTTP polling and the asynchronous events.
void HandleAsyncEvents();
// Motion (or the physics world step); true when a physics world moved the
// instances.
bool HandleInstanceMovement(bool anyPath);
// Advances the instance's image index by its speed, wrapping it into the
// frame count with Animation End.
void Instance_AdvanceAnimation(CInstance* instance);

// ---- What the step uses of other subsystems ---------------------------------------------------
// Filled by Wire_StepServices (Files/Run/Wiring.h). A null member means that
// subsystem has nothing to do in this step (tests leave members null); it
// never pretends work was done.

// A view's world area for the Outside View and Boundary View events: integer
// bounds and, for a rotated view or a camera, the four corners (top-left,
// top-right, bottom-right, bottom-left).
struct StepViewArea
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool quad; // corners decide beyond the bounds
    float cornerX[4];
    float cornerY[4];
};

struct StepServices
{
    // Phase 1: a pending saved-game load.
    void (*performPendingLoad)();
    // Re-applies all render states.
    void (*renderStateApplyAll)();
    // The pause-event latch after the input update.
    void (*pauseEventLatch)();
    // Timing-overlay markers: open (colour, name; the name must outlive the
    // frame) and close.
    void (*markerOpen)(uint32_t colour, const char* name);
    void (*markerClose)();
    // Layers' scrolling offsets and animated elements.
    void (*advanceLayers)(CRoom* room);
    // Sequence events (3, number) of the room's sequences.
    void (*sequenceEvents)(int32_t number);
    void (*networkUpdate)();
    void (*keyboardEvents)();
    void (*mouseEvents)();
    void (*effectsStep)();
    void (*sequencesStep)();
    void (*deliverBroadcasts)();
    // The room's physics world steps at `speed` (steps per second, whole);
    // false when the room has none (the instances then move themselves).
    bool (*physicsWorldStep)(CRoom* room, double speed, bool anyPath);
    // Friction, gravity and path advance of one instance; true when its
    // path ended in this step. Null: no paths, friction and gravity only.
    bool (*advancePath)(CInstance* instance);
    void (*collisionEvents)();
    void (*particlesUpdate)();
    void (*particlesApplyDepthChanges)();
    void (*drawRoom)();
    void (*scrollViews)();
    void (*audioPhaseService)();
    // Room facts of the Other phase: size, whether views are on, and the
    // area of visible view n (false: not visible).
    bool (*roomSize)(CRoom* room, int32_t* width, int32_t* height);
    // The room's speed (the physics world's steps are measured against it
    // with older data).
    int32_t (*roomSpeed)(CRoom* room);
    bool (*roomViewsEnabled)(CRoom* room);
    bool (*viewArea)(CRoom* room, int32_t view, StepViewArea* out);
    // The room's activation changes and marked-instance deletion.
    void (*applyActivationChanges)(CRoom* room);
    void (*deleteMarkedInstances)(CRoom* room);
    // Timelines: the number of moments and the time of moment i (moments
    // are ordered by time); the moments run through TimeLine_PerformMoment.
    int32_t (*timelineMomentCount)(int32_t timeline);
    int32_t (*timelineMomentTime)(int32_t timeline, int32_t moment);
    // A sprite's playback speed and its type (0 frames per second, 1 frames
    // per game frame); false when `sprite` names none. The frame count comes
    // from the instance (CInstance::GetImageNumber).
    bool (*spritePlaybackSpeed)(int32_t sprite, float* speed, int32_t* speedType);
};

// Copies the table; null restores "nothing available".
void Step_SetServices(const StepServices* services);
const StepServices& Step_Services();

// interface settled
