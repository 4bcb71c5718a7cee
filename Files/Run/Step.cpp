// DoAStep and the flush of the pending instance lists after every phase.
#include "Files/Run/Step.h"

#include "Files/Code/GC.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomCheck.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCheck.h"
#include "Files/Run/Runner.h"
#include "Files/Run/StepInternal.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/Assert.h"

StepClock g_StepClock = {0, 0};

namespace
{

StepServices s_services = {};

// Timing-overlay markers of the step.
constexpr const char* kMarkerGarbage = "Garbage Collector";
constexpr uint32_t kMarkerGarbageColour = 0xffff0000u;
constexpr const char* kMarkerInput = "IO&Zekko";
constexpr uint32_t kMarkerInputColour = 0xff00ff00u;
constexpr const char* kMarkerUpdate = "Update";
constexpr uint32_t kMarkerUpdateColour = 0xff0000ffu;
constexpr const char* kMarkerDraw = "Draw";
constexpr uint32_t kMarkerDrawColour = 0xff00ffffu;
constexpr const char* kMarkerScroll = "Scroll";
constexpr uint32_t kMarkerScrollColour = 0xff008080u;
// The collector pass of a step: over the generations last used.
constexpr int32_t kGCPassLastUsed = -1;

// The instance check walks every instance of the live rooms. A room of up
// to kPhaseCheckInstances instances is checked around every phase's flush; a
// bigger one only at the step's end, so that the sanitizer build's game
// tests stay quick.
constexpr int32_t kPhaseCheckInstances = 64;

// After every outermost event of the phases, a room of up to this many
// instances is checked too.
constexpr int32_t kEventCheckInstances = 16;
// The event phases are running (the events they dispatch are checked).
bool s_inEventPhases = false;

// Null when every instance rule holds at this point, or the room is too big
// to check here.
[[maybe_unused]] const char* CheckAtPhase(InstanceCheckPoint point)
{
    const CRoomRecord* room = Room_Current();
    if (room != nullptr && room->activeCount + room->deactivatedCount > kPhaseCheckInstances)
        return nullptr;
    return Run_CheckInstances(point);
}

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void MarkerOpen(const char* name, uint32_t colour)
{
    if (s_services.markerOpen != nullptr)
        s_services.markerOpen(colour, name);
}

void MarkerClose()
{
    Call(s_services.markerClose);
}

// UpdateActiveLists, then whether the step must end (a room change pends).
// The flush settles the lists, so every phase's end checks them.
bool Flush()
{
    ZK_VALIDATE(CheckAtPhase(InstanceCheckPoint::BetweenFlushes));
    UpdateActiveLists();
    ZK_VALIDATE(CheckAtPhase(InstanceCheckPoint::Flushed));
    return g_run.RoomChangeCode != kRoomChangeNone;
}

void DeleteMarked()
{
    CRoom* room = Step_CurrentRoom();
    if (room != nullptr && s_services.deleteMarkedInstances != nullptr)
        s_services.deleteMarkedInstances(room);
}

// Step 7: previous positions, animation; notes running timelines and paths.
void PrepareInstances(bool* anyTimeline, bool* anyPath)
{
    *anyTimeline = false;
    *anyPath = false;
    for (CInstance* instance = Step_ActiveHead(); instance != nullptr;)
    {
        CInstance* next = instance->roomNext;
        instance->xPrevious = instance->x;
        instance->yPrevious = instance->y;
        if (instance->pathTimeline != nullptr)
        {
            PathTimelineState* state = instance->pathTimeline;
            state->pathPositionPrevious = state->pathPosition;
            if (state->pathIndex >= 0)
                *anyPath = true;
        }
        if ((instance->instanceFlags & kInstanceFlagTimelineRunning) != 0)
            *anyTimeline = true;
        Instance_AdvanceAnimation(instance);
        instance = next;
    }
}

bool RunEventPhasesChecked();

// Steps 7 to 21; false when a room change ended the step.
bool RunEventPhases()
{
    s_inEventPhases = true;
    const bool completed = RunEventPhasesChecked();
    s_inEventPhases = false;
    return completed;
}

bool RunEventPhasesChecked()
{
    bool anyTimeline = false;
    bool anyPath = false;
    PrepareInstances(&anyTimeline, &anyPath);
    CRoom* room = Step_CurrentRoom();
    if (room != nullptr && s_services.advanceLayers != nullptr)
        s_services.advanceLayers(room);

    if (s_services.sequenceEvents != nullptr)
        s_services.sequenceEvents(kStepBegin);
    HandleStep(kStepBegin);
    if (Flush())
        return false;
    Call(s_services.networkUpdate);
    if (Flush())
        return false;
    if (anyTimeline)
        HandleTimeLines();
    if (Flush())
        return false;
    HandleAlarm();
    if (Flush())
        return false;
    Call(s_services.keyboardEvents);
    if (Flush())
        return false;
    // A phase without events, kept for its flush.
    if (Flush())
        return false;
    Call(s_services.mouseEvents);
    if (Flush())
        return false;
    Call(s_services.effectsStep);
    Call(s_services.sequencesStep);
    if (s_services.sequenceEvents != nullptr)
        s_services.sequenceEvents(kStepNormal);
    HandleStep(kStepNormal);
    if (Flush())
        return false;
    Call(s_services.deliverBroadcasts);
    const bool physicsMoved = HandleInstanceMovement(anyPath);
    if (Flush())
        return false;
    HandleOther();
    if (Flush())
        return false;
    HandleAsyncEvents();
    if (Flush())
        return false;
    if (!physicsMoved)
    {
        Call(s_services.collisionEvents);
        if (Flush())
            return false;
    }
    if (s_services.sequenceEvents != nullptr)
        s_services.sequenceEvents(kStepEnd);
    HandleStep(kStepEnd);
    return !Flush();
}

} // namespace

void Step_CheckAfterEvent()
{
    if (!kZkAssertions || !s_inEventPhases)
        return;
    const CRoomRecord* room = Room_Current();
    if (room != nullptr && room->activeCount + room->deactivatedCount > kEventCheckInstances)
        return;
    ZK_VALIDATE(Run_CheckInstances(InstanceCheckPoint::BetweenFlushes));
}

void Step_SetServices(const StepServices* services)
{
    s_services = services != nullptr ? *services : StepServices{};
}

const StepServices& Step_Services()
{
    return s_services;
}

void Step_ResetClock()
{
    g_StepClock.previousStart = Timing_Time();
    g_StepClock.delta = 0;
}

int64_t Step_DeltaTime()
{
    return g_StepClock.delta;
}

CRoom* Step_CurrentRoom()
{
    const InstanceLoopServices& loop = InstanceLoop_Services();
    return loop.currentRoom != nullptr ? loop.currentRoom() : nullptr;
}

CInstance* Step_ActiveHead()
{
    const ObjectRoomServices& rooms = Object_Rooms();
    if (rooms.roomExists == nullptr || !rooms.roomExists() || rooms.activeHead == nullptr)
        return nullptr;
    return rooms.activeHead();
}

bool Step_NewerData()
{
    return GameData_IsMajorVersion2();
}

void UpdateActiveLists()
{
    ProfilerPhaseScope node(kPhaseUpdateActiveLists);
    InstancePendingList* activation = InstanceLoop_ActivationList();
    if (activation->count > 0)
    {
        CRoom* room = Step_CurrentRoom();
        if (room != nullptr && s_services.applyActivationChanges != nullptr)
            s_services.applyActivationChanges(room);
        InstancePendingList_Clear(activation);
    }
    InstanceLoop_ApplyObjectChanges();
    InstanceLoop_ApplyDepthChanges();
    Call(s_services.particlesApplyDepthChanges);
    Call(s_services.audioPhaseService);
}

void DoAStep()
{
    const int64_t now = Timing_Time();
    g_StepClock.delta = now - g_StepClock.previousStart;
    g_StepClock.previousStart = now;

    MarkerOpen(kMarkerGarbage, kMarkerGarbageColour);
    MarkerClose();
    Call(s_services.renderStateApplyAll);
    Call(s_services.performPendingLoad);

    MarkerOpen(kMarkerInput, kMarkerInputColour);
    IO_Update();
    Call(s_services.pauseEventLatch);
    MarkerClose();

    MarkerOpen(kMarkerUpdate, kMarkerUpdateColour);
    const bool completed = RunEventPhases();
    if (completed && s_services.particlesUpdate != nullptr)
    {
        ProfilerPhaseScope node(kPhaseParticleSystemUpdateAll);
        s_services.particlesUpdate();
    }
    MarkerClose();
    if (!completed)
        return;

    MarkerOpen(kMarkerDraw, kMarkerDrawColour);
    DeleteMarked();
    if (g_GameState.automaticDraw)
    {
        Call(s_services.drawRoom);
        ZK_VALIDATE(CheckAtPhase(InstanceCheckPoint::BetweenFlushes));
        UpdateActiveLists();
        ZK_VALIDATE(CheckAtPhase(InstanceCheckPoint::Flushed));
    }
    MarkerClose();

    MarkerOpen(kMarkerScroll, kMarkerScrollColour);
    Call(s_services.scrollViews);
    UpdateActiveLists();
    // The step's last flush: the lists are settled until the next step (but
    // for instances the drawing marked, deleted by the next step).
    ZK_VALIDATE(Room_CheckInstanceLists(Room_Current()));
    ZK_VALIDATE(Run_CheckInstances(InstanceCheckPoint::Flushed));
    ++g_GameState.stepCount;
    MarkerClose();

    MarkerOpen(kMarkerGarbage, kMarkerGarbageColour);
    GC_Collect(kGCPassLastUsed);
    MarkerClose();
}
