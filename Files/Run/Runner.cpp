// One pass of the runner: initialisation, the start-up sequence that reads,
// loads and prepares the game, and the run state shared with the platform
// layer.
#include "Files/Run/Runner.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInGame.h"
#include "Files/Code/Variable_BuiltInPhysics.h"
#include "Files/Code/Variable_BuiltInRoomView.h"
#include "Files/Code/Variables.h"
#include "Files/Font/Font.h"
#include "Files/Function/Zekko_Functions.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/IO/Async.h"
#include "Files/IO/IO_Input.h"
#include "Files/Object/Collision.h"
#include "Files/Object/InstanceLoop.h"
#include "Files/Object/Object.h"
#include "Files/Object/SpatialIndex.h"
#include "Files/Path/Path.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Event.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/RunnerFrame.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/AsyncMaps.h"
#include "Files/Support/Checksum.h"
#include "Files/Support/DsTables.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/EmbeddedImages.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

RunState g_run;
RestartState g_restart;
Mutex* g_pBufferMutex = nullptr;

int32_t Runner_RoomChangeCode()
{
    return g_run.RoomChangeCode;
}

void Runner_SetRoomChangeCode(int32_t code)
{
    g_run.RoomChangeCode = code;
}

namespace
{

// The object-changed and depth-changed lists start empty.
void ClearChangeLists()
{
    InstancePendingList_Clear(InstanceLoop_ObjectChangeList());
    InstancePendingList_Clear(InstanceLoop_DepthList());
}

// The version the banner shows.
constexpr int kRunnerVersionMajor = 1;
constexpr int kRunnerVersionMinor = 0;
constexpr int kRunnerVersionBuild = 999;
constexpr int kRunnerVersionRevision = 32908;
constexpr const char* kBannerRule = "***************************************";

// The user-global flag table's size in bytes.

constexpr int32_t kSystemEventEntries = 2;
constexpr const char* kSystemEventType = "audio_system_status";
constexpr const char* kSystemEventStatus = "available";

// Hooks are optional: one that is not installed is skipped without a message, and the result of
// one that runs is dropped.
template <typename Hook, typename... Arguments> void CallHook(Hook hook, Arguments... arguments)
{
    if (hook != nullptr)
        hook(arguments...);
}

void PrintBanner()
{
    g_pStartupConsole->Output("%s\n", kBannerRule);
    // With the constants above, the line shows v1.0(999)[r32908].
    g_pStartupConsole->Output("*     Zekko Games Runner v%d.%d(%d)[r%d]    *\n", kRunnerVersionMajor,
                              kRunnerVersionMinor, kRunnerVersionBuild, kRunnerVersionRevision);
    g_pStartupConsole->Output("%s\t \n", kBannerRule);
}

// Without a graphics layer the drawing size simply follows the window.
bool StartGraphics()
{
    const RunnerServices& services = Runner_Services();
    // The size and the option word come from the game data, so this must follow
    // GameData_FirstPass. The hook's own result decides whether the start-up goes on.
    if (services.graphicsStart != nullptr)
        return services.graphicsStart(g_run.Settings.windowWidth, g_run.Settings.windowHeight, g_run.GameOptionFlags);
    Window_SetScreenSize(g_display.WindowWidth, g_display.WindowHeight);
    return true;
}

void RaiseSkeletonErrors()
{
    const RunnerServices& services = Runner_Services();
    if (services.skeletonErrorCount == nullptr)
        return;
    const char* lastError = nullptr;
    const int32_t count = services.skeletonErrorCount(&lastError);
    // One error is raised for the whole load, with the total and just the last message. The empty
    // text stands in for a null message, which %s must not be given.
    if (count > 0)
        RaiseRuntimeError("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for "
                          "further errors",
                          count, lastError != nullptr ? lastError : "");
}

void PostAudioSystemStatus()
{
    // Each entry takes three arguments: the key, a number and a text. kSystemEventEntries has to
    // match the number of such groups, here two.
    const int32_t map = DsMap_CreateWithValues(kSystemEventEntries, "event_type", 0.0, kSystemEventType, "status", 0.0,
                                               kSystemEventStatus);
    Async_PostEvent(map, kAsyncEventSystem);
}

// The start-up sequence; false when the game data could not be read or
// loaded, the graphics could not start or the game could not be prepared.
bool StartUpSequence()
{
    // The order follows the data: the image is read first, its first pass yields the settings, the
    // window and graphics use those, and the full load runs last. A step that fails returns at
    // once, so none of the later ones run.
    g_pStartupConsole->Output("Create Error Form\n");
    PrintBanner();
    // Taking the shared-string mutex once creates it.
    SharedString_Lock();
    SharedString_Unlock();

    if (!RunnerLoadGame())
        return false;
    CommandLine_ApplyDebugOverlay();
    g_pStartupConsole->Output("Get Resolution\n");
    // Works on the image that RunnerLoadGame has put in g_GameDataImage. This pass also calls
    // InitVLSFunctions, so the built-in functions are registered, and the high-score file read,
    // before the window opens.
    if (!GameData_FirstPass(g_GameDataImage.base, g_GameDataImage.size))
    {
        g_pConsole->Output("Failed to load the game\n");
        return false;
    }

    g_pStartupConsole->Output("Create Window\n");
    Window_OpenDisplay(g_run.Settings.windowWidth, g_run.Settings.windowHeight);
    g_pStartupConsole->Output("Init Graphics\n");
    if (!StartGraphics())
        return false;
    g_pStartupConsole->Output("IO Init\n");
    IO_Init();
    g_pStartupConsole->Output("Process Messages\n");
    Platform_ProcessMessages(0);
    // This platform shows no start-up splash.
    g_pStartupConsole->Output("Splash!\n");
    g_pStartupConsole->Output("Start Frame\n");
    Start_Frame();
    g_pStartupConsole->Output("Part Create Textures\n");
    // The progress line is printed even when the hook is absent, so the log shows the steps
    // reached, not the modules present. The same holds for the two hooks below.
    CallHook(Runner_Services().createParticleTextures);
    g_pStartupConsole->Output("Debug Init Remote Interface\n");
    CallHook(Runner_Services().startRemoteDebugger);
    g_pStartupConsole->Output("VM Init\n");
    CallHook(Runner_Services().clearBreakpoints);
    g_pStartupConsole->Output("Create Load Form\n");
    g_pStartupConsole->Output("Do The Work\n");
    if (!DoTheWork())
        return false;
    // Checked after DoTheWork, so errors counted while the game was loaded and prepared are
    // included.
    RaiseSkeletonErrors();
    return true;
}

} // namespace

void OnAllocationFailure(const char* text, int)
{
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    RaiseRuntimeError("%s", text);
}

bool Runner_Initialise()
{
    Exception_CatchPoint(
        []
        {
            // Set before the other set-up steps, so an allocation that fails in one of them is
            // already reported through OnAllocationFailure.
            MemoryManager_SetFailureCallback(OnAllocationFailure);
            EmbeddedImages_Register(EmbeddedImageBlock_Get());
            Timing_Init();
            // Tables other threads reach: the CRC table (event maps hash
            // their keys), then "DsMutex" before "HttpMutex" is ever taken
            // around it.
            Crc32_InitTable();
            DsMutex_Init();
            Async_Init();
            InstanceIdMap_Init();
            // The language run-time's releases of its permanent roots.
            CompiledCode_InstallServices();
            Properties_InstallServices();
            FunctionObjects_InstallServices();
            Script_InstallServices();
            // The room transitions.
            RoomTransition_Install();
            // The graphics layer; the render state starts from its defaults
            // with an empty stack.
            RenderState_Construct();
            // The fonts' switch for corner ids in their quads.
            DrawPrimitives_InstallServices();
            // The services tables, each filled in one place.
            Wiring_Install();

            // Wiring_Install must have run by now. CallHook skips a null hook silently, so with
            // unfilled tables the initialisers below would be passed over without any sign.
            const RunnerServices& services = Runner_Services();
            Draw_SetCirclePrecision(kCirclePrecisionDefault);
            CallHook(services.initExtensions);
            CallHook(services.initViewPorts);
            CallHook(services.initParticles);
            GameState_Init();
            BuiltinVariables_Init();
            GameVariables_Install();
            RoomVariables_Install();
            PhysicsVariables_Install();
            Platform_RegisterVariables();
            CallHook(services.initPaths);
            // Runs before the start-up sequence, where InitVLSFunctions calls HighScore_Load.
            // Loading keeps the entries that the file does not supply, so whatever this hook puts
            // in the table has to be there first.
            CallHook(services.initHighScores);
            ClearChangeLists();
            CallHook(services.registerCameraBuiltins);
            Platform_ProcessMessages(0);
        });
    return true;
}

bool Runner_StartUp()
{
    // Starts as false, so a script exception that cuts the sequence short counts as a failed
    // start; only a sequence that runs to its end can set it to true.
    bool started = false;
    Exception_CatchPoint([&started] { started = StartUpSequence(); });
    return started;
}

bool DoTheWork()
{
    // The seed counts whole seconds, so two starts within the same second give rand the same
    // sequence.
    srand(static_cast<unsigned>(time(nullptr)));
    Crc32_InitTable();
    // The first pass in StartUpSequence took only what the window and the built-ins needed; this
    // is the full load, and PrepareGame depends on it.
    if (!LoadGameData_Entry())
    {
        g_pConsole->Output("Failed to load the game\n");
        return false;
    }
    GlobalVariableFlags_Init();
    g_pStartupConsole->Output("PrepareGame()\n");
    if (!PrepareGame())
        return false;
    g_pStartupConsole->Output("Run_Start\n");
    // Reset before the start and not after it, so a code left over from the preparation is dropped
    // while a room change requested during runStart is kept.
    g_run.RoomChangeCode = kRoomChangeNone;
    // Without a runStart hook the cleared frames take over. Runner_StartClearedFrames sets
    // GameRunning as well, so the event loop runs and the window stays responsive in either case.
    if (Runner_Services().runStart != nullptr)
        Runner_Services().runStart();
    else
        Runner_StartClearedFrames();
    // Posted once the game has been started, and also when only cleared frames run.
    PostAudioSystemStatus();
    return true;
}
