// The start of the game and the installation of the game loop's hooks.
#include "Files/Run/RoomTransition.h"

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/IO/Async.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Event.h"
#include "Files/Run/Frame.h"
#include "Files/Run/GameState.h"
#include "Files/Run/RoomTransitionInternal.h"
#include "Files/Run/Runner.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Step.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace
{

bool s_started = false;

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// Asynchronous results reach the objects through their Other events; the
// pass has set async_load already. A script exception ends in the
// unhandled-exception path.
void RaiseAsyncEvent(int eventKind, int32_t)
{
    Exception_CatchPoint([eventKind] { PerformAsyncEvent(eventKind); });
}

int32_t CarriedCount()
{
    return Run_PersistentInstanceCount();
}

CInstance* CarriedAt(int32_t position)
{
    return Run_PersistentInstanceAt(position);
}

bool CurrentRoomIsPersistent()
{
    const CRoomRecord* room = Room_Current();
    return room != nullptr && room->persistent != 0;
}

void ApplyActivationChanges(CRoom* room)
{
    Room_FromHandle(room)->ApplyActivationChanges();
}

void DeleteMarkedInstances(CRoom* room)
{
    Room_FromHandle(room)->DeleteMarkedInstances();
}

bool RoomSize(CRoom* room, int32_t* width, int32_t* height)
{
    const CRoomRecord* record = Room_FromHandle(room);
    *width = record->width;
    *height = record->height;
    return true;
}

int64_t DeltaTime()
{
    return Step_DeltaTime();
}

void ReleasePersistentInstances()
{
    PersistentList_Free();
}

} // namespace

bool Run_IsStarted()
{
    return s_started;
}

void Run_Start()
{
    const RoomTransitionServices& services = RoomTransition_Services();
    if (!GameRunning)
    {
        GameRunning = true;
        Call(services.effectsManagerInit);
        Call(services.renderStateRestart);
        Object_BuildEventLists();
        if (services.extensionRunInit == nullptr || services.extensionRunInit())
            Run_StartFirstRoom();
    }
    g_GameState.debuggerPaused = false;
    Run_EnterMainLoop();
    if (GameHeader_DebugByte() == 0 && services.profilerStart != nullptr)
    {
        const char* file = g_RunnerOptions.profileDumpFile;
        services.profilerStart(file, file != nullptr ? g_RunnerOptions.profileDumpInterval : 0);
    }
    if (services.debuggerWaitForConnection != nullptr && services.debuggerWaitForConnection())
    {
        g_GameState.debuggerPaused = true;
        g_pConsole->Output("%s", kWaitingForDebuggerText);
    }
}

void Run_MarkStarted(bool started)
{
    s_started = started;
}

void RoomTransition_Install()
{
    RunnerServices& runner = Runner_Services();
    runner.runStart = Run_Start;
    runner.runEndGame = Run_EndGameRooms;
    runner.release[kReleasePersistentInstances] = ReleasePersistentInstances;

    Async_SetEventHook(RaiseAsyncEvent);

    RoomServices rooms = Room_Services();
    rooms.carriedCount = CarriedCount;
    rooms.carriedAt = CarriedAt;
    Room_SetServices(&rooms);

    EventRoomServices events = {CurrentRoomIsPersistent};
    Event_SetRoomServices(&events);

    StepServices step = Step_Services();
    step.applyActivationChanges = ApplyActivationChanges;
    step.deleteMarkedInstances = DeleteMarkedInstances;
    step.roomSize = RoomSize;
    Step_SetServices(&step);

    InstanceVariableServices variables = InstanceVariables_Services();
    variables.deltaTime = DeltaTime;
    InstanceVariables_SetServices(&variables);

    // The allocator's report once the first room has started (and again
    // after each restart).
    RoomTransitionServices transitions = RoomTransition_Services();
    transitions.allocatorMemoryReport = [] { MemoryManager_DumpMemory(nullptr, nullptr); };
    RoomTransition_SetServices(&transitions);
}
