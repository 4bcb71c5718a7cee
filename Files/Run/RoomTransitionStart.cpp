// The start of the game and the installation of the game loop's hooks.
#include "Files/Run/RoomTransition.h"

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/IO/Async.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Event.h"
#include "Files/Run/Frame.h"
#include "Files/Run/GameState.h"
#include "Files/Run/RoomTransitionInternal.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Step.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace
{

// Separate from g_run.GameRunning: Run_Start sets that one and leaves this flag alone, which
// changes through Run_MarkStarted.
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

} // namespace

void Run_ReleasePersistentInstances()
{
    PersistentList_Free();
}

bool Run_IsStarted()
{
    return s_started;
}

void Run_Start()
{
    const RoomTransitionServices& services = RoomTransition_Services();
    // GameRunning guards the one-time work, so a call made while the game already runs goes
    // straight on to the main-loop entry below. The flag is raised, and the event lists are built,
    // before the first room starts.
    if (!g_run.GameRunning)
    {
        g_run.GameRunning = true;
        Call(services.effectsManagerInit);
        Call(services.renderStateRestart);
        Object_BuildEventLists();
        // A missing extension hook counts as success. A hook that returns false keeps the first
        // room from starting, while the steps after this block still run.
        if (services.extensionRunInit == nullptr || services.extensionRunInit())
            Run_StartFirstRoom();
    }
    g_GameState.debuggerPaused = false;
    Run_EnterMainLoop();
    if (GameHeader_DebugByte() == 0 && services.profilerStart != nullptr)
    {
        const char* file = g_RunnerOptions.profileDumpFile;
        // Without a dump file the interval passed is 0, whatever the option holds.
        services.profilerStart(file, file != nullptr ? g_RunnerOptions.profileDumpInterval : 0);
    }
    if (services.debuggerWaitForConnection != nullptr && services.debuggerWaitForConnection())
    {
        g_GameState.debuggerPaused = true;
        g_pConsole->Output("%s", kWaitingForDebuggerText);
    }
}

void Run_ReportMemory()
{
    MemoryManager_DumpMemory(nullptr, nullptr);
}

void Run_MarkStarted(bool started)
{
    s_started = started;
}

void RoomTransition_Install()
{
    // Runner_Initialise calls this after Async_Init and before any game data is read.
    Async_SetEventHook(RaiseAsyncEvent);
}
