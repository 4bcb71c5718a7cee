// The platform unit beside `main`: command line, platform hooks, splash, the
// X11 event loop and the event pump that modal dialogs wait in.
#include "Linux/VorluneM.h"

#include "Files/IO/Http.h"

#include <GL/glx.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Runner.h"
#include "Linux/X11Dialog.h"
#include "Linux/X11Window.h"
#include "Platform/MemoryManager.h"

PlatformState g_PlatformState = {};
bool WindowHasFocus = true;
bool PauseEventPending = false;

namespace
{

// The splash quad: two triangles over the window, corners as fractions of
// the window size, equal to their texture coordinates.
struct SplashCorner
{
    float s;
    float t;
};
constexpr SplashCorner kSplashCorners[] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
constexpr int kSplashVertexCount = sizeof(kSplashCorners) / sizeof(kSplashCorners[0]);
constexpr float kSplashDepth = 1.0f;

bool ArgumentNeedsQuotes(const char* argument)
{
    return strchr(argument, ' ') != nullptr || strchr(argument, '\t') != nullptr;
}

bool IsDialogEvent(const XEvent* event)
{
    return g_X11Window.pDialog != nullptr && g_X11Window.dialogWindow != 0 &&
           event->xany.window == g_X11Window.dialogWindow;
}

bool IsDeleteWindowMessage(const XEvent* event)
{
    return event->type == ClientMessage && g_X11Window.wmDeleteWindow != 0 &&
           static_cast<Atom>(event->xclient.data.l[0]) == g_X11Window.wmDeleteWindow;
}

void OnWindowClosed()
{
    g_pConsole->Output("Window closed\n");
    g_run.GameRunning = false;
}

bool DialogVisible()
{
    return X11Dialog_IsVisible(g_X11Window.pDialog);
}

void SwapBuffersIfDoubleBuffered()
{
    if (g_X11Window.doubleBuffered && g_X11Window.pDisplay != nullptr && g_X11Window.window != 0)
        glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
}

// The pointer's position in the game window becomes the live mouse position.
void QueryPointerIntoInput()
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(g_X11Window.pDisplay, g_X11Window.window, &root, &child, &rootX, &rootY, &x, &y, &mask))
        IO_SetMousePosition(x, y);
}

// The keysym and first character of a key event.
void LookupKey(XKeyEvent* event, KeySym* keysym, int* character)
{
    char buffer[1] = {0};
    const int count = XLookupString(event, buffer, sizeof(buffer), keysym, nullptr);
    *character = count > 0 ? static_cast<unsigned char>(buffer[0]) : 0;
}

// The key each X key code's press gave, 0 when none is held: the release
// ends that key even when the modifiers changed in between (Shift let go
// before "1" would otherwise release "1" and leave "!" down for good).
int s_keyOfKeycode[256];

void HandleKeyPress(XEvent* event)
{
    // A press of a key that is still held is the server's auto-repeat (with
    // detectable auto-repeat it sends presses alone): dropped like the
    // release-press pairs below, so the key stays the one its first press
    // made even when the modifiers changed since.
    int& heldKey = s_keyOfKeycode[event->xkey.keycode & 0xFF];
    if (heldKey != 0)
        return;
    KeySym keysym = 0;
    int character = 0;
    LookupKey(&event->xkey, &keysym, &character);
    heldKey = IO_KeysymToKey(keysym, character);
    IO_KeyDown(keysym, character);
    IO_CharInput(keysym, character);
    if (keysym == XK_F11 && (g_run.GameOptionFlags & kOptionF11Fullscreen) != 0)
        Window_SetFullscreen(!Window_GetFullscreen());
}

// Auto-repeat sends a release and a press with the same time and key code:
// both are dropped, so a held key stays down without a new press.
void HandleKeyRelease(XEvent* event)
{
    Display* display = g_X11Window.pDisplay;
    if (XEventsQueued(display, QueuedAfterReading) > 0)
    {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == KeyPress && next.xkey.time == event->xkey.time && next.xkey.keycode == event->xkey.keycode)
        {
            XNextEvent(display, &next);
            return;
        }
    }
    int& pressedKey = s_keyOfKeycode[event->xkey.keycode & 0xFF];
    if (pressedKey != 0)
    {
        IO_KeyRelease(pressedKey);
        pressedKey = 0;
        return;
    }
    KeySym keysym = 0;
    int character = 0;
    LookupKey(&event->xkey, &keysym, &character);
    IO_KeyUp(keysym, character);
}

void HandleButton(XEvent* event, bool down)
{
    IO_SetMousePosition(event->xbutton.x, event->xbutton.y);
    const int button = X11_MapMouseButton(event->xbutton.button);
    if (button == 0)
        return;
    if (down)
        IO_MouseDown(button);
    else
        IO_MouseUp(button);
}

void HandleFocusOut()
{
    WindowHasFocus = false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(g_X11Window.pDisplay, &focus, &revert);
    if (focus != g_X11Window.window)
        PauseEventPending = true;
}

void HandleExpose(XEvent* event)
{
    if (event->xexpose.count != 0)
        return;
    QueryPointerIntoInput();
    Runner_Frame();
    SwapBuffersIfDoubleBuffered();
}

// Only a new size counts: moves arrive with the last configured size.
void HandleConfigure(XEvent* event)
{
    const XConfigureEvent& configure = event->xconfigure;
    if (configure.window != g_X11Window.window)
        return;
    if (configure.width == static_cast<int>(g_X11Window.width) &&
        configure.height == static_cast<int>(g_X11Window.height))
        return;
    g_X11Window.width = static_cast<unsigned int>(configure.width);
    g_X11Window.height = static_cast<unsigned int>(configure.height);
    g_display.DeviceWidth = g_display.ClientWidth = g_display.RealDeviceWidth = configure.width;
    g_display.DeviceHeight = g_display.ClientHeight = g_display.RealDeviceHeight = configure.height;
    Window_Resized(configure.width, configure.height);
    g_pConsole->Output("Window Size w=%d h=%d\n", configure.width, configure.height);
    g_display.FullscreenChangePending = false;
}

// Reads the splash file and makes its texture. An unreadable file stops the
// program; a texture that cannot be made leaves the splash undrawn.
void Splash_Load()
{
    g_PlatformState.pSplashBytes = LoadSave_ReadBundleFile(kSplashFileName, &g_PlatformState.splashLength);
    if (g_PlatformState.pSplashBytes == nullptr)
    {
        fprintf(stderr, "Unable to load the splash file\n");
        exit(1);
    }
    g_PlatformState.splashLoaded = true;
    TextureInfo info = {};
    g_PlatformState.pSplashTexture = GPUTexture_Create(g_PlatformState.pSplashBytes, g_PlatformState.splashLength,
                                                       &info, kGPUTextureFormatUnknown, kGPUTextureScalable);
    // A file whose header names no image size is no image: it is not drawn.
    if (g_PlatformState.pSplashTexture != nullptr && (info.width <= 0 || info.height <= 0))
    {
        GPUTexture_Destroy(g_PlatformState.pSplashTexture);
        g_PlatformState.pSplashTexture = nullptr;
    }
    if (g_PlatformState.pSplashTexture == nullptr)
        g_pConsole->Output("Splash: no texture could be made from %s; the splash image is not drawn\n",
                           kSplashFileName);
}

void Splash_FreeBytes()
{
    ZK_FREE(g_PlatformState.pSplashBytes);
    g_PlatformState.pSplashBytes = nullptr;
    g_PlatformState.splashLength = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Command line

size_t Platform_CommandLineLength(int argc, char** argv)
{
    size_t length = 0;
    for (int i = 1; i < argc; i++)
    {
        const char* argument = argv[i] != nullptr ? argv[i] : "";
        length += strlen(argument) + 1;
        if (ArgumentNeedsQuotes(argument))
            length += 2;
    }
    return length + strlen(kCommandLineTail) + 1;
}

char* Platform_JoinCommandLine(int argc, char** argv)
{
    if (Platform_CommandLineLength(argc, argv) > kCommandLineSize)
        return nullptr;
    auto* line = static_cast<char*>(ZK_ALLOC(kCommandLineSize));
    size_t used = 0;
    auto append = [&](const char* text)
    {
        const size_t length = strlen(text);
        memcpy(line + used, text, length);
        used += length;
    };
    for (int i = 1; i < argc; i++)
    {
        const char* argument = argv[i] != nullptr ? argv[i] : "";
        const bool quote = ArgumentNeedsQuotes(argument);
        if (quote)
            append("\"");
        append(argument);
        if (quote)
            append("\"");
        append(" ");
    }
    append(kCommandLineTail);
    line[used] = '\0';
    return line;
}

// ---------------------------------------------------------------------------
// Event loop

int X11_MapMouseButton(unsigned int button)
{
    if (button < 1 || button > static_cast<unsigned int>(kXButtonCount))
        return 0;
    return kXButtonMap[button - 1];
}

void X11_HandleEvent(XEvent* event)
{
    if (IsDialogEvent(event))
    {
        X11Dialog_HandleEvent(g_X11Window.pDialog, event);
        return;
    }
    switch (event->type)
    {
    case KeyPress:
        HandleKeyPress(event);
        break;
    case KeyRelease:
        HandleKeyRelease(event);
        break;
    case ButtonPress:
        HandleButton(event, true);
        break;
    case ButtonRelease:
        HandleButton(event, false);
        break;
    case MotionNotify:
        IO_SetMousePosition(event->xmotion.x, event->xmotion.y);
        break;
    case FocusIn:
        WindowHasFocus = true;
        break;
    case FocusOut:
        HandleFocusOut();
        break;
    case Expose:
        HandleExpose(event);
        break;
    case ConfigureNotify:
        HandleConfigure(event);
        break;
    case ClientMessage:
        if (IsDeleteWindowMessage(event))
            OnWindowClosed();
        break;
    default:
        break;
    }
}

void X11_EventLoopTurn()
{
    Display* display = g_X11Window.pDisplay;
    if (display == nullptr)
    {
        // Nothing can close a window that is not there.
        g_run.GameRunning = false;
        return;
    }
    while (XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        X11_HandleEvent(&event);
    }
    if (DialogVisible())
        X11Dialog_BlinkCaret(g_X11Window.pDialog);
    Runner_Frame();
    if (g_display.PresentFrame)
        SwapBuffersIfDoubleBuffered();
}

void X11_RunEventLoop()
{
    while (g_run.GameRunning)
        X11_EventLoopTurn();
}

void X11_PumpEvents()
{
    for (;;)
    {
        if (!g_run.GameRunning && !g_PlatformState.splashActive)
            return;
        if (ErrorAbortInProgress)
            return;
        Display* display = g_X11Window.pDisplay;
        if (display == nullptr)
            return;
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (IsDialogEvent(&event))
                X11Dialog_HandleEvent(g_X11Window.pDialog, &event);
            else if (event.type == Expose && event.xexpose.count == 0)
            {
                QueryPointerIntoInput();
                SwapBuffersIfDoubleBuffered();
            }
            else if (IsDeleteWindowMessage(&event))
                OnWindowClosed();
        }
        const bool dialogVisible = DialogVisible();
        if (dialogVisible)
            X11Dialog_BlinkCaret(g_X11Window.pDialog);
        SwapBuffersIfDoubleBuffered();
        if (!dialogVisible)
            return;
    }
}

void X11_ForgetHeldKeys()
{
    std::fill(std::begin(s_keyOfKeycode), std::end(s_keyOfKeycode), 0);
}

// ---------------------------------------------------------------------------
// Splash

void Splash_Draw()
{
    const int width = g_display.DeviceWidth;
    const int height = g_display.DeviceHeight;
    Draw_Clear(kSplashClearColour);
    Gfx_SetViewport(0, 0, width, height);
    Gfx_SetViewMatrices2D(0, 0, width, height, 0.0f);
    if (g_PlatformState.pSplashTexture == nullptr)
        return;
    auto* vertices = static_cast<TexturedVertex*>(VertexBatch_Reserve(
        kPrimitiveTriangleList, g_PlatformState.pSplashTexture, kVertexStrideTextured, kSplashVertexCount));
    if (vertices == nullptr)
        return;
    for (int i = 0; i < kSplashVertexCount; i++)
    {
        const SplashCorner& corner = kSplashCorners[i];
        vertices[i] = {corner.s,
                       corner.t,
                       kSplashVertexColour,
                       corner.s * static_cast<float>(width),
                       corner.t * static_cast<float>(height),
                       kSplashDepth};
    }
}

void Splash_Run()
{
    g_PlatformState.splashActive = true;
    for (int frame = 0; frame < kSplashFrameCount; frame++)
    {
        Start_Frame();
        if (!g_PlatformState.splashLoaded)
            Splash_Load();
        Splash_Draw();
        End_Frame(true);
        X11_PumpEvents();
    }
    Splash_FreeBytes();
    g_PlatformState.splashActive = false;
}

void Splash_Frame(int frame)
{
    if (frame < 0)
    {
        Splash_FreeBytes();
        return;
    }
    if (!g_PlatformState.splashLoaded)
        Splash_Load();
    Splash_Draw();
}

void Splash_Release()
{
    // The splash texture belongs to this pass's GL context, which ends with
    // the pass; a later pass loads the splash again.
    GPUTexture_Destroy(g_PlatformState.pSplashTexture);
    g_PlatformState.pSplashTexture = nullptr;
    g_PlatformState.splashLoaded = false;
    Splash_FreeBytes();
}

// ---------------------------------------------------------------------------
// Platform hooks

const char* GetExecutablePath()
{
    if (g_PlatformState.pExecutablePath != nullptr)
        return g_PlatformState.pExecutablePath;
    char buffer[kExecutablePathSize];
    // One byte stays free for the terminator; a path that fills the rest of
    // the buffer may have been cut, so it counts as a failure.
    const ssize_t length = readlink(kExecutableLink, buffer, sizeof(buffer) - 1);
    const bool whole = length > 0 && static_cast<size_t>(length) < sizeof(buffer) - 1;
    const size_t kept = whole ? static_cast<size_t>(length) : 0;
    buffer[kept] = '\0';
    g_pConsole->Output("ExeName= %s\n", buffer);
    auto* path = static_cast<char*>(ZK_ALLOC(kept + 1));
    memcpy(path, buffer, kept + 1);
    g_PlatformState.pExecutablePath = path;
    return path;
}

const char* GetBundlePrefix()
{
    return kBundlePrefix;
}

int Platform_ShowStartupSplash()
{
    return 0;
}

int Platform_ProcessMessages(int value)
{
    return value;
}

void Platform_GameAborted(int) {}

void Platform_GameDataLoaded(const uint8_t*, int) {}

const char* Platform_DefaultGamePath()
{
    return nullptr;
}

void Platform_Shutdown()
{
    Http_Shutdown();
}
