// The end of a pass: the game's end, input and profiler, the release of every
// table in its fixed order, the next game's command line and the reset of the
// game-state globals.
#include "Files/Run/Runner.h"

#include <cstdio>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/VertexBuffer.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Object/CollisionEvents.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Option/Options.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Event.h"
#include "Files/Run/Frame.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Tags/Tags.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

namespace
{

void ReplaceText(char** slot, char* text)
{
    ZK_FREE(*slot);
    *slot = text;
}

void Release(RunnerRelease step)
{
    if (Runner_Services().release[step] != nullptr)
        Runner_Services().release[step]();
}

// The collector's pending work (its thread's last batch finished first), the
// queued dispose methods, then the global object is dropped.
void ReleaseCollectorRoots()
{
    GC_ProcessBackgroundResults();
    GC_RunDisposeQueue();
    GC_ResetGenerations();
    GC_ReleaseGlobalRoots();
}

void ReleaseTables()
{
    Release(kReleaseGestures);
    Release(kReleasePlatformBuiltins);
    Release(kReleaseSockets);
    Release(kReleaseSequences);
    Release(kReleaseHighScoresSave);
    Builtin_FreeAll();
    Release(kReleaseMotionGrids);
    // The carried persistent instances lose their roots while they are
    // alive: the instance-id map below deletes every instance, carried ones
    // included.
    Release(kReleasePersistentInstances);
    Room_FreeAll();
    PhysicsFixture_DeleteAll();
    RoomLayers_FreePools();
    InstanceCommands_Free();
    InstanceIdMap_DeleteAll();
    // The joint records left; their kit joints go with their worlds.
    PhysicsJoint_DeleteAll();
    // The instances are gone: the collision tree and the pair list go too.
    SpatialIndex_Delete();
    Collision_FreePairs();
    InstanceLoop_FreePendingLists();
    ObjectEventLists_Free();
    Object_FreeAll();
    Release(kReleaseParticles);
    Release(kReleaseSprites);
    Release(kReleaseVertexFormats);
    Release(kReleaseGraphicsBackEnd);
    Release(kReleaseBackgrounds);
    Release(kReleaseTextures);
    Release(kReleaseScripts);
    BuiltinVariable_FreeAll();
    Release(kReleaseFonts);
    Release(kReleaseText);
    Release(kReleaseOpenFiles);
    Release(kReleaseTimelines);
    Tags_Free();
    // The header, options and languages keep texts of the image.
    Language_Free();
    Options_Free();
    GameHeader_Reset();
    GameData_Free();
    Release(kReleaseRemoteDebugger);
    Release(kReleaseGraphicsLayer);
    Window_GraphicsEnd();
    Release(kReleaseDisplayMode);
    Window_Shutdown();
    Release(kReleaseSplashImage);
    // The HTTP layer.
    Platform_Shutdown();
    Release(kReleaseBufferSounds);
    Buffer_DeleteAll();
    VertexBuffer_DeleteAll();
    ReleaseCollectorRoots();
    Ds_FreeAll();
    GC_CollectAndDispose();
    GC_ProcessBackgroundResults();
}

} // namespace

void Run_EndGame()
{
    Exception_CatchPoint(
        []
        {
            if (Runner_Services().runEndGame != nullptr)
                Runner_Services().runEndGame();
            // Font, alignment and draw colour back to their start values.
            Text_ResetState();
            g_run.GameRunning = false;
            Window_SetCursor(0);
        });
}

void Runner_EndIO()
{
    Exception_CatchPoint(
        []
        {
            IO_End();
            if (g_RunnerOptions.profileDumpFile != nullptr && Runner_Services().profilerWriteDump != nullptr)
                Runner_Services().profilerWriteDump();
            if (Runner_Services().profilerShutdown != nullptr)
                Runner_Services().profilerShutdown();
        });
}

void Runner_FreeAll()
{
    Exception_CatchPoint(ReleaseTables);
}

void Runner_PrepareRestart()
{
    if (g_restart.NextGameFile != nullptr)
    {
        auto* line = static_cast<char*>(ZK_ALLOC(kRestartCommandLineSize));
        int written = 0;
        if (g_restart.ExitGameFile != nullptr)
            written = snprintf(line, kRestartCommandLineSize, "-game \"%s\" -exit \"%s\"", g_restart.NextGameFile,
                               g_restart.ExitGameFile);
        else
            written = snprintf(line, kRestartCommandLineSize, "-game \"%s\"", g_restart.NextGameFile);
        ReplaceText(&g_restart.NextGameFile, nullptr);
        ReplaceText(&g_restart.ExitGameFile, nullptr);
        if (written < 0 || static_cast<size_t>(written) >= kRestartCommandLineSize)
        {
            // A name that does not fit would run some other, cut file.
            g_pConsole->Output("Restart refused: the next game's file name is too long\n");
            ZK_FREE(line);
            return;
        }
        g_pConsole->Output("%s\n", line);
        ReplaceText(&g_restart.CommandLine, line);
        g_restart.RestartRequested = true;
    }
    else if (g_restart.ExitGameFile != nullptr)
    {
        g_restart.NextGameFile = g_restart.ExitGameFile;
        g_restart.ExitGameFile = nullptr;
        ErrorAbortInProgress = false;
        Runner_PrepareRestart();
    }
}

void Runner_ResetRunState()
{
    ReplaceText(&g_run.Settings.pGameFile, nullptr);
    ReplaceText(&g_run.Settings.pIniDisplayName, nullptr);
    ReplaceText(&g_run.Settings.pDisplayName, nullptr);
    g_run = {};
    Event_ResetState();
    Frame_ResetState();
    InstanceCommands_Reset();
    // The save-area name is taken from the next game's data.
    LoadSave_SetGameName(nullptr);
    ReplaceText(&g_RunnerOptions.profileDumpFile, nullptr);
    GameState_Release();
    CommandLine_FreeTokens();
    g_pGlobalObject = nullptr;
    g_pRootContainer = nullptr;
    GC_CollectAndDispose();
    GC_FreeRecycleLists();
}
