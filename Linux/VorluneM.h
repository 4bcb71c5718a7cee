// The platform unit beside `main`: the joined command line, the platform
// hooks the runner calls (executable path, bundle prefix, start-up splash,
// message pump), the X11 event loop and X11_PumpEvents, through which modal
// dialogs wait. Main thread only.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

struct GPUTexture;

// Frames the splash image is shown for.
constexpr int kSplashFrameCount = 180;
constexpr const char* kSplashFileName = "splash.png";
// readlink of the executable's path reads into a buffer of this size.
constexpr size_t kExecutablePathSize = 4096;
constexpr const char* kExecutableLink = "/proc/self/exe";
// The splash is cleared to this colour before the image is drawn.
constexpr uint32_t kSplashClearColour = 0xFF000000u;
constexpr uint32_t kSplashVertexColour = 0xFFFFFFFFu;

// X buttons 1..9 and the engine buttons they stand for (0: no input): left,
// middle, right, wheel up, wheel down, two horizontal wheel directions,
// back, forward.
constexpr int kXButtonCount = 9;
constexpr int kXButtonMap[kXButtonCount] = {1, 3, 2, 4, 5, 0, 0, 8, 9};

// The platform unit's single record.
struct PlatformState
{
    GPUTexture* pSplashTexture; // made from the splash image, null when none
    char* pExecutablePath;      // cached on first use
    char* pSplashBytes;         // the splash file while the splash runs
    int splashLength;
    bool splashLoaded; // the file was read (and a texture attempted)
    bool splashActive; // set while the splash frames run
};
extern PlatformState g_PlatformState;

// Set by the unhandled-error path while it aborts (defined there):
// X11_PumpEvents then returns at once.
extern bool ErrorAbortInProgress;
// Follows the game window's focus (initially set).
extern bool WindowHasFocus;
// Raised when the focus leaves for another window; read and cleared by the
// pause-event handling.
extern bool PauseEventPending;

// Joins the arguments after the program name into one command line: each
// argument (in double quotes when it holds a blank or a tab) followed by a
// blank, then kCommandLineTail. Returns a new kCommandLineSize block of the
// engine allocator, or null when the line would not fit.
char* Platform_JoinCommandLine(int argc, char** argv);
// Bytes (terminator included) the joined line of these arguments needs.
size_t Platform_CommandLineLength(int argc, char** argv);

// The engine button of X button `button` (1..9), else 0.
int X11_MapMouseButton(unsigned int button);

// Handles one event of the game's event loop.
void X11_HandleEvent(XEvent* event);
// One turn of the event loop: drains pending events, then runs one frame and
// presents it.
void X11_EventLoopTurn();
// Runs turns while GameRunning is set.
void X11_RunEventLoop();
// Drains pending events outside the event loop (splash, modal dialogs);
// while the dialog is visible it keeps pumping until it is hidden.
void X11_PumpEvents();
// Forgets which keys are held: a display closed with keys down sends no
// releases for them, and the next display's first presses are new presses.
// Window_Destroy calls it.
void X11_ForgetHeldKeys();

// The 180-frame splash sequence.
void Splash_Run();
void Splash_Draw();
// The runner's splash hook: a negative frame frees the image bytes.
void Splash_Frame(int frame);
// The shutdown's release of the splash image: its texture (while the GL
// context still exists) and bytes; a later pass loads it again.
void Splash_Release();

// Platform hooks.
const char* GetExecutablePath();
const char* GetBundlePrefix();
int Platform_ShowStartupSplash();
int Platform_ProcessMessages(int value);
void Platform_GameAborted(int roomChangeCode);
// The data-file loader's hooks: a data file is in memory; the path to use when
// none was given (none on this platform). Neither does anything here.
void Platform_GameDataLoaded(const uint8_t* image, int size);
const char* Platform_DefaultGamePath();
// Shuts the HTTP layer down (the runner's release of its tables).
void Platform_Shutdown();
