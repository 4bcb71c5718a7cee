// Program entry: joins the command line, moves to the executable's directory
// and runs the restart loop. Each pass initialises the runner, starts the game
// (a start-up that fails ends the program with status 1), shows the optional
// splash, runs the X11 event loop and shuts the run down again.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Files/Base/Console.h"
#include "Files/Code/CompiledCode.h"
#include "Files/IO/LoadSave.h"
#include "Files/Physics/Physics.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/Support.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

namespace
{

constexpr int kExitFailure = 1;

constexpr const char* kBanner = "\n***************************************\n"
                                "*     Zekko Games Linux Runner V1.3    *\n"
                                "***************************************\t \n";

void ChangeToExecutableDirectory()
{
    char* directory = Support_GetDirectory(GetExecutablePath(), false);
    // A failure is ignored: files are then looked for from the current
    // directory.
    const int ignored = chdir(directory);
    (void)ignored;
    ZK_FREE(directory);
}

void ShutDownPass()
{
    Run_EndGame();
    Runner_EndIO();
    Runner_FreeAll();
    Window_Destroy();
    g_X11Window.pMainDisplay = nullptr;
}

// Closes the audio engine and the output device once, on whichever way the
// process ends: a return from main, or exit() from a runtime error or a
// failed start-up. The device thread must be stopped before the system sound
// library's own exit-time clean-up runs under it.
bool s_audioClosed = false;

void CloseAudioOnce()
{
    if (s_audioClosed)
        return;
    s_audioClosed = true;
    Audio_CloseAtExit();
}

} // namespace

int main(int argc, char** argv)
{
    g_pConsole->Output("%s", kBanner);
    std::atexit(CloseAudioOnce);
    g_restart.CommandLine = Platform_JoinCommandLine(argc, argv);
    if (g_restart.CommandLine == nullptr)
    {
        fprintf(stderr, "The command line is too long: the arguments need %zu bytes and at most %zu fit\n",
                Platform_CommandLineLength(argc, argv), kCommandLineSize);
        return kExitFailure;
    }
    g_pConsole->Output("CommandLine: %s\n", g_restart.CommandLine);
    ChangeToExecutableDirectory();
    // The game's compiled code fills the link record when the data is read.
    CompiledCode_SetLinkSource(GameCode_FillLinkRecord);
    // "-debug" is read before the services are wired, and installs this.
    g_pInstallPhysicsErrorHandler = Physics_InitErrorHandler;

    g_restart.RestartRequested = true;
    while (g_restart.RestartRequested)
    {
        MemoryManager_Init();
        g_pConsole->Output("MemoryManager allocated: %d\n", MemoryManager_GetTotalAllocated());
        ParseCommandLine(g_restart.CommandLine);
        g_restart.RestartRequested = false;
        if (!Runner_Initialise())
            return kExitFailure;
        if (!Runner_StartUp())
        {
            // The reason has been reported; what was set up is released.
            ShutDownPass();
            Runner_ResetRunState();
            CloseAudioOnce();
            ZK_FREE(g_restart.CommandLine);
            g_restart.CommandLine = nullptr;
            return kExitFailure;
        }
        if (LoadSave_BundleFileExists(kSplashFileName))
            Splash_Run();
        if (g_run.GameRunning)
            X11_RunEventLoop();
        ShutDownPass();
        if (g_restart.ExitGameFile != nullptr)
        {
            ZK_FREE(g_restart.NextGameFile);
            g_restart.NextGameFile = g_restart.ExitGameFile;
            g_restart.ExitGameFile = nullptr;
        }
        Runner_PrepareRestart();
        Runner_ResetRunState();
    }
    CloseAudioOnce();
    ZK_FREE(g_restart.CommandLine);
    g_restart.CommandLine = nullptr;
    return 0;
}
