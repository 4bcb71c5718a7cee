// The game loop's entry points that `main` drives, and the run state shared
// with the platform layer. Until the running game starts rooms (see
// RunnerServices.h) every frame is a cleared one.
#pragma once

#include <cstddef>
#include <cstdint>

struct Mutex;

// The joined command line of the first pass, and the one a restart builds.
constexpr size_t kCommandLineSize = 8192;
constexpr size_t kRestartCommandLineSize = 4096;
// The tail appended to every first-pass command line.
constexpr const char* kCommandLineTail = "-game game.unx";

// The room-change codes of RoomChangeCode.
constexpr int kRoomChangeNone = -1;
constexpr int kRoomChangeEndGame = -100;
constexpr int kRoomChangeRestart = -200;
constexpr int kRoomChangeLoadGame = -300;
constexpr int kRoomChangeAbort = -400;

// RoomChangeCode for the layers below (the runtime-error path's abort sets
// kRoomChangeAbort; the global initialisation codes stop once the game ends).
int32_t Runner_RoomChangeCode();
void Runner_SetRoomChangeCode(int32_t code);

// The state of the restart loop, which outlives each pass.
struct RestartState
{
    // Set before the first pass and by Runner_PrepareRestart when another
    // pass is wanted; cleared once the pass has parsed its command line.
    bool RestartRequested = false;
    // The current command line (engine allocator); main builds the first
    // one, Runner_PrepareRestart replaces it.
    char* CommandLine = nullptr;
    // The data file named by "-exit", and the data file of the next pass
    // (engine allocator, null when none).
    char* ExitGameFile = nullptr;
    char* NextGameFile = nullptr;
};
extern RestartState g_restart;

// Held by the frame for its whole length.
extern Mutex* g_pBufferMutex;

// The display name and window caption of a game that names none.
constexpr const char* kDefaultDisplayName = "Made with Vorlune: Kestio";

// Game settings read by the platform layer. The game-data loader fills them;
// null texts mean "not given".
struct GameSettings
{
    char* pGameFile = nullptr;       // "-game": the data file of this pass
    char* pIniDisplayName = nullptr; // "DisplayName" of section [Linux] in options.ini
    char* pDisplayName = nullptr;    // the game data's display name
    int windowWidth = 0;             // the game's configured window size
    int windowHeight = 0;
    bool showCursor = true;
};

// The state of one pass. Runner_ResetRunState frees the settings' texts and
// puts every member back to the value given here.
struct RunState
{
    // Set while the game runs; the event loop runs while it is set.
    bool GameRunning = false;
    // The game's option word (see the kOption* bits of Linux/X11Window.h).
    int GameOptionFlags = 0;
    // The pending room change, kRoomChangeNone when none.
    int RoomChangeCode = kRoomChangeNone;
    GameSettings Settings;
};
extern RunState g_run;

// Reads the runner's options from the joined command line.
void ParseCommandLine(const char* commandLine);
// Runner initialisation for one pass; false ends the program.
bool Runner_Initialise();
// The start-up sequence of a pass: reads the game data, opens the window,
// loads and prepares the game and sets GameRunning. False when the game could
// not be read, loaded or prepared (the reason has been reported); the program
// then ends with status 1.
bool Runner_StartUp();
// Registers every family of built-in functions, in their fixed order; the
// header's first pass calls it.
void InitVLSFunctions();
// Loads, prepares and starts the game; false when it cannot.
bool DoTheWork();
// One frame.
void Runner_Frame();
void Run_EndGame();
void Runner_EndIO();
void Runner_FreeAll();
void Runner_PrepareRestart();
void Runner_ResetRunState();

// The allocator's failure callback: raises a runtime error with the text.
void OnAllocationFailure(const char* text, int code);
