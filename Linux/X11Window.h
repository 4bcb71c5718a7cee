// The X11 window and its GLX context: opening the display, creating the game
// window, its icon and the companion dialog window, vertical sync, and the
// window operations the window and display built-ins and the graphics layer
// use (full screen, size, position, centring, pointer warping, cursors,
// display queries).
//
// Main thread only: Xlib is used without XInitThreads. Every operation other
// than Window_OpenDisplay and Window_Destroy does nothing (and returns 0) while
// the window or the display is absent.
#pragma once

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdint>

#include "Files/Run/Runner.h"
#include "Linux/X11DisplayState.h"

struct X11Dialog;

// Events both windows ask for: keys, buttons, pointer motion, exposure,
// structure changes and focus (0x22804F).
constexpr long kWindowEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                  PointerMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
// The companion dialog window's size.
constexpr int kDialogWindowWidth = 480;
constexpr int kDialogWindowHeight = 240;
// The caption used when neither the options file nor the game data names one.
constexpr const char* kDefaultWindowCaption = kDefaultDisplayName;

// GameOptionFlags bits read by the window.
constexpr int kOptionStartFullscreen = 0x01;
constexpr int kOptionVSync = 0x02;
constexpr int kOptionResizable = 0x40;
constexpr int kOptionF11Fullscreen = 0x80;

// The single window record; Window_Destroy clears it whole.
struct X11Window
{
    Display* pDisplay; // the open display, null while closed
    int screen;        // the display's default screen
    Window window;     // the game window; also the GLX drawable
    GLXContext context;
    // Attributes used for both windows: colormap for the visual, border
    // pixel 0, kWindowEventMask; attributeMask names those three.
    XSetWindowAttributes attributes;
    unsigned long attributeMask;
    bool doubleBuffered; // the event loop swaps buffers only when set
    bool haveVideoMode;
    XF86VidModeModeInfo videoMode; // the display's current mode
    // Position, last configured size and depth: from XGetGeometry after
    // creation; width and height then follow ConfigureNotify.
    int x;
    int y;
    unsigned int width;
    unsigned int height;
    unsigned int depth;
    Window dialogWindow;
    // Copies of the main window and the display: what most operations test.
    Window mainWindow;
    Display* pMainDisplay;
    Atom wmDeleteWindow;
    X11Dialog* pDialog; // the companion dialog, created with the window
};

extern X11Window g_X11Window;

// Opens the display (or ends the process with "Cannot open X Display" and
// status 1), clips the requested size to the display, and creates the window
// with the game's caption.
void Window_OpenDisplay(int width, int height);
// Creates both windows, the GL context and the dialog record; returns 1.
int Window_Create(const char* caption, int width, int height);
// Releases the context, destroys both windows, closes the display and clears
// the record.
void Window_Destroy();

void Window_SetVSync(bool on);
void Window_ApplyVSync(bool on);
void Display_ApplyVSync(bool on);

void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
void Window_SetSize(int width, int height);
void Window_SetPosition(int x, int y);
// Names the game window with `caption` (the text Window_SetCaption keeps).
void Window_SetTitle(const char* caption);
int Window_GetX();
int Window_GetY();
void Window_WarpPointer(int x, int y);
int Window_GetWidth();
int Window_GetHeight();
int Window_GetVisibleRects();
void WindowCentre();
void Window_ReapplyAndCentre();
void Window_SetScreenSize(int width, int height);
void Window_GraphicsReset();
void Window_GraphicsEnd();
void Window_UpdatePresentFlag();

void Display_QueryScreenSize();
int Display_GetWidth();
int Display_GetHeight();
int Display_MouseGetX();
int Display_MouseGetY();
void Display_MouseSet(int x, int y);

// Cursor constants run from -22 to 0; -1 is the blank cursor.
void Window_SetCursor(int constant);
int Window_GetCursor();
void Window_CreateBlankCursor();
void Window_FreeCursors();

// Platform hooks that do nothing on this platform.
void Window_Resized(int width, int height);
void Window_Shutdown();
void Window_OnSetMinWidth(int value);
void Window_OnSetMaxWidth(int value);
void Window_OnSetMinHeight(int value);
void Window_OnSetMaxHeight(int value);

// interface settled
