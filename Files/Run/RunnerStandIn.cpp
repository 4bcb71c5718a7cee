// The game loop's entry points in the least form that lets the platform layer
// run for real while the game loop itself does not exist. Each function below
// is the minimal form of the one the game-loop subsystem replaces: no game
// data is read, so the runner says it has no game; the window opens with the
// default caption and every frame is a cleared one. The run ends when the
// window is closed.
#include "Files/Run/Runner.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Script.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/StackTrace.h"
#include "Files/Code/Variables.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/IO/Http.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/InputRecord.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Checksum.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/EmbeddedImages.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

bool GameRunning = false;
bool RestartRequested = false;
int GameOptionFlags = 0;
int RoomChangeCode = kRoomChangeNone;
char* CommandLine = nullptr;
char* ExitGameFile = nullptr;
char* NextGameFile = nullptr;
GameSettings g_GameSettings = {nullptr, nullptr, nullptr, 0, 0, true};
Mutex* g_pBufferMutex = nullptr;

namespace
{

// Without game data there is no configured window size; this one stands in.
constexpr int kNoGameWindowWidth = 1024;
constexpr int kNoGameWindowHeight = 768;
// Frames without a game run at this rate.
constexpr int kNoGameFrameRate = 60;
constexpr const char* kFrameMutexName = "g_pBufferMutex";
constexpr const char* kBundleWorkingDirectory = "assets/";

int64_t s_LastFrameEnd = 0;

char* CopyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void ReplaceText(char** slot, char* text)
{
    ZK_FREE(*slot);
    *slot = text;
}

// The next blank-separated word of the command line; a word in double quotes
// runs to the closing quote (or the end). Returns false at the end.
bool NextWord(const char** cursor, const char** start, size_t* length)
{
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '\0')
        return false;
    if (*p == '"')
    {
        p++;
        const char* end = strchr(p, '"');
        if (end == nullptr)
            end = p + strlen(p);
        *start = p;
        *length = static_cast<size_t>(end - p);
        *cursor = *end == '"' ? end + 1 : end;
        return true;
    }
    const char* end = p;
    while (*end != '\0' && *end != ' ' && *end != '\t')
        end++;
    *start = p;
    *length = static_cast<size_t>(end - p);
    *cursor = end;
    return true;
}

// The frame waits out the rest of its share of a second.
void WaitForFrameTime()
{
    constexpr int64_t kFrameTime = kMicrosecondsPerSecond / kNoGameFrameRate;
    const int64_t spent = Timing_Time() - s_LastFrameEnd;
    if (spent >= 0 && spent < kFrameTime)
        Timing_Sleep(kFrameTime - spent, true);
    s_LastFrameEnd = Timing_Time();
}

} // namespace

void OnAllocationFailure(const char* text, int)
{
    RaiseRuntimeError("%s", text);
}

// Reads only the options the platform layer and the error path act on:
// "-game", "-exit", "-record" and "-playback", each followed by a file name,
// and the switches "-headless" and "-noerrors". Every parse starts from clear
// options.
void ParseCommandLine(const char* commandLine)
{
    InputRecord_ClearOptions();
    Error_SetHeadless(false);
    Error_SetDialogEnabled(true);
    ReplaceText(&g_GameSettings.pGameFile, nullptr);
    ReplaceText(&ExitGameFile, nullptr);
    if (commandLine == nullptr)
        return;
    const char* cursor = commandLine;
    const char* word = nullptr;
    size_t length = 0;
    while (NextWord(&cursor, &word, &length))
    {
        auto is = [&](const char* option) { return length == strlen(option) && memcmp(word, option, length) == 0; };
        if (is("-headless"))
        {
            Error_SetHeadless(true);
            continue;
        }
        if (is("-noerrors"))
        {
            Error_SetDialogEnabled(false);
            continue;
        }
        const bool game = is("-game");
        const bool exitFile = is("-exit");
        const bool record = is("-record");
        const bool playback = is("-playback");
        if (!game && !exitFile && !record && !playback)
            continue;
        const char* name = nullptr;
        size_t nameLength = 0;
        if (!NextWord(&cursor, &name, &nameLength))
            break;
        char* value = CopyText(name, nameLength);
        if (game)
            ReplaceText(&g_GameSettings.pGameFile, value);
        else if (exitFile)
            ReplaceText(&ExitGameFile, value);
        else
        {
            if (record)
                InputRecord_SetRecordFile(value);
            else
                InputRecord_SetPlaybackFile(value);
            ZK_FREE(value);
        }
    }
}

bool Runner_Initialise()
{
    Exception_CatchPoint(
        []
        {
            MemoryManager_SetFailureCallback(OnAllocationFailure);
            Timing_Init();
            InstanceIdMap_Init();
            // Tables other threads reach: the CRC table (event maps hash
            // their keys), then "DsMutex" before "HttpMutex" is ever taken
            // around it.
            Crc32_InitTable();
            DsMutex_Init();
            Async_Init();
            // The language run-time's services for the object model and
            // the error path.
            Variables_InstallServices();
            CompiledCode_InstallServices();
            Properties_InstallServices();
            FunctionObjects_InstallServices();
            Script_InstallServices();
            SpecialBuiltins_InstallServices();
            EmbeddedImages_Register(EmbeddedImageBlock_Get());
            Platform_Init();
            Platform_ProcessMessages(0);
        });
    return true;
}

// Opens the window as the start-up sequence would, with no game loaded, and
// lets the run start.
bool Runner_StartUp()
{
    Exception_CatchPoint(
        []
        {
            LoadSave_SetWorkingDirectory(kBundleWorkingDirectory);
            // The built-in families that exist so far, registered by name.
            Special_RegisterBuiltins();
            Builtin_Register("debug_get_callstack", debug_get_callstack, kDebugCallstackArgCount, 0);
            DataStructures_RegisterBuiltins();
            Buffer_RegisterBuiltins();
            g_pConsole->Output("No game loaded: this runner cannot load game data yet (asked for %s)\n",
                               g_GameSettings.pGameFile != nullptr ? g_GameSettings.pGameFile : "no file");
            if (g_GameSettings.windowWidth <= 0 || g_GameSettings.windowHeight <= 0)
            {
                g_GameSettings.windowWidth = kNoGameWindowWidth;
                g_GameSettings.windowHeight = kNoGameWindowHeight;
            }
            Window_OpenDisplay(g_GameSettings.windowWidth, g_GameSettings.windowHeight);
            // The graphics start: the drawing size follows the window.
            Window_SetScreenSize(g_WindowWidth, g_WindowHeight);
            IO_Init();
            g_pConsole->Output("Process Messages\n");
            Platform_ProcessMessages(0);
            RoomChangeCode = kRoomChangeNone;
            s_LastFrameEnd = Timing_Time();
            GameRunning = true;
        });
    return true;
}

// One frame with no game: the input step, a cleared picture, and the graphics
// reset a size request asked for.
void Runner_Frame()
{
    Exception_CatchPoint(
        []
        {
            WaitForFrameTime();
            MutexLock lock(&g_pBufferMutex, kFrameMutexName);
            IO_Update();
            // The asynchronous phase: HTTP transfers, then finished requests.
            Http_Poll();
            Async_ProcessRequests();
            Start_Frame();
            Draw_Clear(kSplashClearColour);
            End_Frame(true);
            Window_UpdatePresentFlag();
            if (g_GraphicsResetCountdown > 0 && --g_GraphicsResetCountdown == 0)
                Window_GraphicsReset();
        });
}

void Run_EndGame()
{
    Exception_CatchPoint(
        []
        {
            GameRunning = false;
            Window_SetCursor(0);
        });
}

void Runner_EndIO()
{
    Exception_CatchPoint([] { IO_End(); });
}

void Runner_FreeAll()
{
    Exception_CatchPoint(
        []
        {
            Ds_FreeAll();
            Buffer_DeleteAll();
            InstanceIdMap_DeleteAll();
            Builtin_FreeAll();
            Platform_Shutdown();
            Window_GraphicsEnd();
            Window_Shutdown();
        });
}

void Runner_PrepareRestart()
{
    if (NextGameFile != nullptr)
    {
        auto* line = static_cast<char*>(ZK_ALLOC(kRestartCommandLineSize));
        int written = 0;
        if (ExitGameFile != nullptr)
            written = snprintf(line, kRestartCommandLineSize, "-game \"%s\" -exit \"%s\"", NextGameFile, ExitGameFile);
        else
            written = snprintf(line, kRestartCommandLineSize, "-game \"%s\"", NextGameFile);
        ReplaceText(&NextGameFile, nullptr);
        ReplaceText(&ExitGameFile, nullptr);
        if (written < 0 || static_cast<size_t>(written) >= kRestartCommandLineSize)
        {
            // A name that does not fit would run some other, cut file.
            g_pConsole->Output("Restart refused: the next game's file name is too long\n");
            ZK_FREE(line);
            return;
        }
        g_pConsole->Output("%s\n", line);
        ReplaceText(&CommandLine, line);
        RestartRequested = true;
    }
    else if (ExitGameFile != nullptr)
    {
        NextGameFile = ExitGameFile;
        ExitGameFile = nullptr;
        ErrorAbortInProgress = false;
        Runner_PrepareRestart();
    }
}

void Runner_ResetRunState()
{
    ReplaceText(&g_GameSettings.pGameFile, nullptr);
    ReplaceText(&g_GameSettings.pIniDisplayName, nullptr);
    ReplaceText(&g_GameSettings.pDisplayName, nullptr);
    g_GameSettings.windowWidth = 0;
    g_GameSettings.windowHeight = 0;
    g_GameSettings.showCursor = true;
    GameOptionFlags = 0;
    RoomChangeCode = kRoomChangeNone;
}
