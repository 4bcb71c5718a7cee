// The X11 window, its GLX context, the companion dialog window and the window
// operations. Main thread only.
#include "Linux/X11Window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Graphics/GraphicsServices.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Runner.h"
#include "Linux/GLDriver.h"
#include "Linux/VorluneM.h"
#include "Linux/X11Dialog.h"
#include "Platform/MemoryManager.h"

// Opens the X display, builds the window with its GL context and hidden companion dialog, and
// carries out later requests on size, position, full screen, vsync and cursor. Window_OpenDisplay
// must run first: it stores the display and screen that Window_Create relies on, and
// Window_Destroy undoes both. Handles live in g_X11Window, sizes in g_display, and the full-screen
// flag and cursors in s_window. A size change takes two steps: Window_SetSize records the new size
// and asks for a graphics reset, and Window_GraphicsReset later adopts it and rebuilds the screen
// target. Most operations return early until HaveWindow is true.
X11Window g_X11Window = {};

// Starts with no pending size and PresentFrame set. Window_OpenDisplay fills the window and client
// sizes, Display_QueryScreenSize the display size, and Window_SetScreenSize the drawing size.
X11DisplayState g_display;

namespace
{

// One inch is 25.4 mm, so this is 1 / 25.4. Window_OpenDisplay multiplies the screen's millimetres
// by it to get inches.
constexpr double kInchesPerMillimetre = 0.03937008;
constexpr const char* kIconFileName = "icon.png";
// An icon larger than this many pixels is not set (the property would be
// absurdly large for a window manager).
constexpr long kMaxIconPixels = 1024 * 1024;
// X sizes are 16-bit; a request outside 1..kMaxWindowDimension is ignored.
constexpr int kMaxWindowDimension = 32767;
// In pixels, both ways. A bitmap row of 8 pixels is one byte, so the whole shape takes 8 * 8 / 8 =
// 8 bytes.
constexpr int kBlankCursorSize = 8;
constexpr const char* kVidModeExtensionName = "XFree86-VidModeExtension";

// Attribute list for glXChooseVisual, ended by None. GLX_RGBA and GLX_DOUBLEBUFFER stand alone,
// while each size name is followed by the least number of bits accepted, so inserting an entry in
// the wrong place shifts the meaning of what follows.
constexpr int kDoubleBufferedVisual[] = {GLX_RGBA,
                                         GLX_DOUBLEBUFFER,
                                         GLX_RED_SIZE,
                                         4,
                                         GLX_GREEN_SIZE,
                                         4,
                                         GLX_BLUE_SIZE,
                                         4,
                                         GLX_DEPTH_SIZE,
                                         24,
                                         GLX_STENCIL_SIZE,
                                         8,
                                         None};
// The fallback when no double-buffered visual fits. It also settles for a 16-bit depth buffer and
// asks for no stencil, so a context made from it may have no stencil bits.
constexpr int kSingleBufferedVisual[] = {GLX_RGBA,       GLX_RED_SIZE, 4,   GLX_GREEN_SIZE, 4, GLX_BLUE_SIZE, 4,
                                         GLX_DEPTH_SIZE, 16,           None};

// Cursor constants 0 down to -22, indexed by the constant's negation; -1 is
// the blank cursor, which has no font shape.
constexpr int kMinCursorConstant = -22;
// Shares the value -1 with kNoFontShape, but this one is a cursor constant and the other a table
// entry. Window_SetCursor handles this constant before it looks in the table, so the entry is not
// passed to XCreateFontCursor.
constexpr int kBlankCursorConstant = -1;
constexpr int kNoFontShape = -1;
// Order matters, because the position is the constant negated: constant -12 reads entry 12,
// XC_hand1. Constants without a matching X shape of their own repeat a neighbouring or general
// one.
constexpr int kCursorShapes[] = {
    XC_left_ptr,          // 0
    kNoFontShape,         // -1 blank
    XC_left_ptr,          // -2
    XC_cross,             // -3
    XC_xterm,             // -4
    XC_left_ptr,          // -5
    XC_sizing,            // -6
    XC_sb_v_double_arrow, // -7
    XC_sizing,            // -8
    XC_sb_h_double_arrow, // -9
    XC_sb_up_arrow,       // -10
    XC_watch,             // -11
    XC_hand1,             // -12
    XC_X_cursor,          // -13
    XC_X_cursor,          // -14
    XC_X_cursor,          // -15
    XC_X_cursor,          // -16
    XC_X_cursor,          // -17
    XC_X_cursor,          // -18
    XC_watch,             // -19
    XC_question_arrow,    // -20
    XC_hand1,             // -21
    XC_sizing,            // -22
};
// With a lowest constant of -22 the table needs 1 - (-22) = 23 entries, 0 to 22. A shorter table
// would let Window_SetCursor read past its end.
static_assert(sizeof(kCursorShapes) / sizeof(kCursorShapes[0]) == 1 - kMinCursorConstant);

using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalInt = int (*)(int);

// The pointer's cursor: the constant last set and the cursors made for it,
// which die with the display.
struct CursorState
{
    // 0 is also the state of a window on which no cursor was defined, so asking for 0 first does
    // nothing and the default pointer stays.
    int constant = 0;
    Pixmap blankPixmap = 0;
    Cursor blankCursor = 0;
    Cursor fontCursor = 0;
};

// What only this file keeps of the window; Window_Destroy clears it whole.
struct WindowPrivateState
{
    // The state last asked for, set when the request is sent. It does not wait for the window
    // manager to agree.
    bool fullscreen = false;
    CursorState cursor;
};
WindowPrivateState s_window;

// Turns true late in Window_Create, once the window is mapped and mainWindow and pMainDisplay are
// stored. Before that, and after Window_Destroy, the operations guarded by it do nothing.
bool HaveWindow()
{
    return g_X11Window.mainWindow != 0 && g_X11Window.pMainDisplay != nullptr;
}

// Read from the game options at each call. When false, the size is pinned through the window
// manager's hints, and code that changes the size has to move those hints too.
bool Resizable()
{
    return (g_run.GameOptionFlags & kOptionResizable) != 0;
}

// Window-manager size hints: the given minimum and/or maximum.
void SetSizeHints(long flags, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    // Tells the window manager which of the fields below count. A caller that passes PMaxSize
    // alone can therefore give zeros for the minimum.
    hints->flags = flags;
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    hints->max_width = maxWidth;
    hints->max_height = maxHeight;
    XSetWMNormalHints(g_X11Window.pDisplay, g_X11Window.window, hints);
    XFree(hints);
}

// Equal minimum and maximum leave the user nothing to drag: 1280 x 720 as both means the window
// manager keeps exactly that size.
void SetFixedSize(int width, int height)
{
    SetSizeHints(PMinSize | PMaxSize, width, height, width, height);
}

// The first output's rectangle through XRandR; false when the server has no
// RandR or the screen no output.
bool FirstCrtc(int* x, int* y, int* width, int* height)
{
    Display* display = g_X11Window.pDisplay;
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return false;
    // The resource list and the CRTC record below are Xlib allocations with their own free
    // functions. Both are released before the return, and the wanted numbers are copied out first.
    XRRScreenResources* resources = XRRGetScreenResources(display, g_X11Window.window);
    if (resources == nullptr)
        return false;
    bool found = false;
    if (resources->ncrtc > 0)
    {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[0]);
        if (crtc != nullptr)
        {
            *x = crtc->x;
            *y = crtc->y;
            *width = static_cast<int>(crtc->width);
            *height = static_cast<int>(crtc->height);
            // A CRTC that is switched off reports a size of 0 x 0 and counts as no output. The
            // results have been written by then, so a caller must not use them after false.
            found = *width > 0 && *height > 0;
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeScreenResources(resources);
    return found;
}

// Records the server's first video mode in g_X11Window. Everything here is optional: without the
// extension or a mode, haveVideoMode keeps its value and window creation goes on.
void QueryVideoMode()
{
    Display* display = g_X11Window.pDisplay;
    // Asking a server without the extension makes Xlib complain on the
    // console, so its presence is checked quietly first.
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(display, kVidModeExtensionName, &opcode, &eventBase, &errorBase))
        return;
    int major = 0;
    int minor = 0;
    if (!XF86VidModeQueryVersion(display, &major, &minor))
        return;
    g_pConsole->Output("XF86VidModeExtension-Version %d.%d\n", major, minor);
    int count = 0;
    XF86VidModeModeInfo** modes = nullptr;
    if (XF86VidModeGetAllModeLines(display, g_X11Window.screen, &count, &modes) && modes != nullptr)
    {
        if (count > 0)
        {
            // Copied by value because the list is freed just below. The private pointer is cleared
            // in the copy so that it cannot refer to memory that went with the list.
            g_X11Window.videoMode = *modes[0];
            g_X11Window.videoMode.c_private = nullptr;
            g_X11Window.haveVideoMode = true;
        }
        // The list belongs to the caller even when it holds no modes, so it is freed outside the
        // count test.
        XFree(modes);
    }
}

// The icon as _NET_WM_ICON wants it: width, height, then 0xAARRGGBB pixels,
// one per long. Null when there is no icon file or it cannot be decoded.
unsigned long* LoadIcon(int* outCount)
{
    // The caller owns the returned block and releases it with ZK_FREE. outCount is written only
    // when a block is returned.
    int length = 0;
    char* bytes = LoadSave_ReadBundleFile(kIconFileName, &length);
    if (bytes == nullptr)
        return nullptr;
    int width = 0;
    int height = 0;
    uint8_t* pixels = PNG_Decode(bytes, length, &width, &height, false);
    ZK_FREE(bytes);
    if (pixels == nullptr)
        return nullptr;
    g_pConsole->Output("Icon: w=%d h=%d\n", width, height);
    unsigned long* data = nullptr;
    // Widened before multiplying, so that the size test below sees the product and not an int that
    // has wrapped.
    const long pixelCount = static_cast<long>(width) * height;
    if (width > 0 && height > 0 && pixelCount <= kMaxIconPixels)
    {
        // Two longs for the width and height come before the pixels: a 32 x 32 icon gives 2 + 1024
        // = 1026.
        const int count = 2 + static_cast<int>(pixelCount);
        data = static_cast<unsigned long*>(ZK_ALLOC(sizeof(unsigned long) * static_cast<size_t>(count)));
        data[0] = static_cast<unsigned long>(width);
        data[1] = static_cast<unsigned long>(height);
        for (long i = 0; i < pixelCount; i++)
        {
            // Four bytes per decoded pixel, reordered so that the fourth byte leads. Bytes 11 22
            // 33 FF (hex) become 0xFF112233. The casts to unsigned long come before the shifts,
            // since shifting a byte value of 0x80 or more left by 24 would overflow int.
            const uint8_t* p = pixels + i * 4;
            data[2 + i] = (static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                          (static_cast<unsigned long>(p[1]) << 8) | p[2];
        }
        *outCount = count;
    }
    PNG_Free(pixels);
    return data;
}

// For failures that leave nothing to run with. It does not return, so callers use the display,
// visual or context afterwards without another test.
[[noreturn]] void StartupFailure(const char* text)
{
    fprintf(stderr, "%s", text);
    exit(1);
}

// Prefers double buffering and records the outcome in g_X11Window.doubleBuffered. The result is
// never null, and it is the caller's to XFree. Window_Create keeps it until the dialog window has
// been made from it as well.
XVisualInfo* ChooseVisual()
{
    Display* display = g_X11Window.pDisplay;
    // glXChooseVisual takes a non-const list although it only reads it, hence the cast.
    XVisualInfo* visual = glXChooseVisual(display, g_X11Window.screen, const_cast<int*>(kDoubleBufferedVisual));
    if (visual != nullptr)
    {
        g_X11Window.doubleBuffered = true;
        g_pConsole->Output("Got Doublebuffered Visual!\n");
        return visual;
    }
    visual = glXChooseVisual(display, g_X11Window.screen, const_cast<int*>(kSingleBufferedVisual));
    if (visual == nullptr)
        StartupFailure("Cannot find a GLX visual\n");
    g_X11Window.doubleBuffered = false;
    g_pConsole->Output("Only Singlebuffered Visual!\n");
    return visual;
}

// Sets the title and the icon name to the same caption. The icon pixmap, command line and size
// hints are left out; sizes go through SetSizeHints.
void SetWindowNames(Window window, const char* caption)
{
    XSetStandardProperties(g_X11Window.pDisplay, window, caption, caption, None, nullptr, 0, nullptr);
}

// Both windows share g_X11Window.attributes, which must be filled first. When the visual differs
// from the root's, X refuses the window with a BadMatch error unless it is given its own colormap
// and border pixel.
Window CreateWindowOn(XVisualInfo* visual, int x, int y, int width, int height)
{
    return XCreateWindow(g_X11Window.pDisplay, RootWindow(g_X11Window.pDisplay, visual->screen), x, y,
                         static_cast<unsigned int>(width), static_cast<unsigned int>(height), 0, visual->depth,
                         InputOutput, visual->visual, g_X11Window.attributeMask, &g_X11Window.attributes);
}

// Needs the main window and the wmDeleteWindow atom, so it runs after both exist. The window is
// created but not mapped here.
void CreateDialogWindow(XVisualInfo* visual, const char* caption, int width, int height)
{
    Display* display = g_X11Window.pDisplay;
    // Centres the dialog over the main window's size, measured from the root's corner. The result
    // is negative when the game window is smaller than the dialog.
    const Window dialog = CreateWindowOn(visual, (width - kDialogWindowWidth) / 2, (height - kDialogWindowHeight) / 2,
                                         kDialogWindowWidth, kDialogWindowHeight);
    g_X11Window.dialogWindow = dialog;
    SetWindowNames(dialog, caption);
    // With this protocol set, the close button sends a message that the event loop can answer.
    // Without it the window manager may cut the whole connection.
    XSetWMProtocols(display, dialog, &g_X11Window.wmDeleteWindow, 1);
    // Ties the dialog to the game window, so that window managers keep it above and treat the two
    // as a pair.
    XSetTransientForHint(display, dialog, g_X11Window.window);
    // Zeroed because X11Dialog expects a zeroed record. Window_Destroy shuts it down and then
    // frees it.
    g_X11Window.pDialog = static_cast<X11Dialog*>(ZK_ALLOC_ZEROED(sizeof(X11Dialog)));
    X11Dialog_Init(g_X11Window.pDialog, display, dialog, kDialogWindowWidth, kDialogWindowHeight);
}

void DefineCursor(Cursor cursor)
{
    XDefineCursor(g_X11Window.pDisplay, g_X11Window.window, cursor);
}

} // namespace

// ---------------------------------------------------------------------------
// Opening and closing

void Window_OpenDisplay(int width, int height)
{
    Display* display = XOpenDisplay(nullptr);
    // A null name means the DISPLAY environment variable decides. Failing here is final, as
    // nothing below can work without a connection.
    if (display == nullptr)
        StartupFailure("Cannot open X Display\n");
    g_pConsole->Output("display=%p\n", static_cast<void*>(display));
    g_X11Window.pDisplay = display;
    g_X11Window.screen = DefaultScreen(display);
    // A held key then repeats as presses alone, with no release between
    // them; the event loop's pairing of a release with the next press stays
    // for servers that cannot do this.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);

    const int pixelsWide = DisplayWidth(display, 0);
    const int pixelsHigh = DisplayHeight(display, 0);
    const int millimetresWide = DisplayWidthMM(display, 0);
    const int millimetresHigh = DisplayHeightMM(display, 0);
    g_pConsole->Output("Display Size(Pixels): %d,%d\n", pixelsWide, pixelsHigh);
    // For 1920 pixels over 344 mm: 344 * 0.03937008 is about 13.54 inches, which gives about 141.8
    // pixels per inch. A server that does not know its physical size may report 0 mm, and the test
    // then gives 0 instead of a division by zero.
    g_display.DisplayDpiX =
        millimetresWide > 0 ? static_cast<float>(pixelsWide / (millimetresWide * kInchesPerMillimetre)) : 0;
    g_display.DisplayDpiY =
        millimetresHigh > 0 ? static_cast<float>(pixelsHigh / (millimetresHigh * kInchesPerMillimetre)) : 0;

    // Each side is clipped on its own, so the aspect ratio can change: 2560 x 900 on a 1920 x 1080
    // screen becomes 1920 x 900.
    const int clippedWidth = std::min(width, pixelsWide);
    const int clippedHeight = std::min(height, pixelsHigh);
    g_display.ClientWidth = g_display.WindowWidth = g_display.RealDeviceWidth = clippedWidth;
    g_display.ClientHeight = g_display.WindowHeight = g_display.RealDeviceHeight = clippedHeight;
    // Keeps the requested size beside the clipped one.
    g_GraphicsWindowSize = {width, height, clippedWidth, clippedHeight};

    g_pConsole->Output("CreateDesktopWindow %d,%d\n", clippedWidth, clippedHeight);
    const char* caption = kDefaultWindowCaption;
    // The ini file's display name wins over the game's own. An empty name counts as missing, and
    // the default caption stays when both are.
    if (g_run.Settings.pIniDisplayName != nullptr && g_run.Settings.pIniDisplayName[0] != '\0')
        caption = g_run.Settings.pIniDisplayName;
    else if (g_run.Settings.pDisplayName != nullptr && g_run.Settings.pDisplayName[0] != '\0')
        caption = g_run.Settings.pDisplayName;
    Window_Create(caption, clippedWidth, clippedHeight);
}

// The order is strict: visual, context and colormap come before the window, the window before its
// properties and mapping, and the current context before vsync. Failures without a remedy end the
// process, so the return value is 1 whenever it returns.
int Window_Create(const char* caption, int width, int height)
{
    Display* display = g_X11Window.pDisplay;
    g_pConsole->Output("Win #1\n");
    Window_SetCaption(caption, false);
    QueryVideoMode();

    XVisualInfo* visual = ChooseVisual();
    int glxMajor = 0;
    int glxMinor = 0;
    glXQueryVersion(display, &glxMajor, &glxMinor);
    g_pConsole->Output("glX-Version %d.%d\n", glxMajor, glxMinor);
    // Makes a context that shares nothing with another and asks for direct rendering. The server
    // may still give an indirect one, which the log line further down reports.
    g_X11Window.context = glXCreateContext(display, visual, nullptr, True);
    if (g_X11Window.context == nullptr)
        StartupFailure("Cannot create a GL context\n");
    // The colormap must match the chosen visual, not the screen's default one. Window_Destroy
    // frees it after both windows.
    g_X11Window.attributes.colormap =
        XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    g_X11Window.attributes.border_pixel = 0;
    g_X11Window.attributes.event_mask = kWindowEventMask;
    g_X11Window.attributeMask = CWBorderPixel | CWEventMask | CWColormap;

    int iconCount = 0;
    unsigned long* icon = LoadIcon(&iconCount);

    const Window window = CreateWindowOn(visual, 0, 0, width, height);
    g_X11Window.window = window;
    // Waits until the server has handled the requests so far, so an error from creating the window
    // shows up here and not at some later call.
    XSync(display, False);
    g_X11Window.wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &g_X11Window.wmDeleteWindow, 1);
    g_pConsole->Output("Creating window of width %d, height %d\n", width, height);
    SetWindowNames(window, caption);
    XSync(display, False);
    if (icon != nullptr)
    {
        const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
        // Format 32 means an array of C longs to Xlib, even where a long has 64 bits. That is why
        // the icon is built from longs and iconCount counts longs, not bytes.
        XChangeProperty(display, window, iconAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(icon), iconCount);
        XSync(display, False);
    }
    XMapRaised(display, window);
    XSync(display, False);

    // From here HaveWindow is true. The two calls below depend on that and would return without
    // doing anything if they came earlier.
    g_X11Window.mainWindow = window;
    g_X11Window.pMainDisplay = display;
    Display_QueryScreenSize();
    WindowCentre();
    ZK_FREE(icon);

    // Must come before Window_SetVSync, since the SGI and MESA swap calls act on the current
    // context.
    glXMakeCurrent(display, window, g_X11Window.context);
    // The context has loaded the GL driver. Left to itself, the GLX library
    // unloads it when the context goes at exit, and the leak check of a
    // sanitizer build then reports the driver's caches with stacks it has to
    // symbolize from a module that is gone; kept loaded, they stay reachable.
    GLDriver_KeepLoaded();
    Window root = 0;
    unsigned int border = 0;
    XGetGeometry(display, window, &root, &g_X11Window.x, &g_X11Window.y, &g_X11Window.width, &g_X11Window.height,
                 &border, &g_X11Window.depth);
    g_pConsole->Output("Depth %d\n", g_X11Window.depth);
    g_pConsole->Output(glXIsDirect(display, g_X11Window.context) ? "Congrats, you have Direct Rendering!\n"
                                                                 : "Sorry, no Direct Rendering possible!\n");

    const bool startFullscreen = (g_run.GameOptionFlags & kOptionStartFullscreen) != 0;
    // Starting in full screen takes the display's size as the drawing size and skips the
    // fixed-size hints, which would hold the window at its small size. The switch itself waits
    // until the end of the function.
    if (startFullscreen)
    {
        g_pConsole->Output("Setting dimensions to %d by %d\n", g_display.DisplayWidth, g_display.DisplayHeight);
        g_display.DeviceWidth = g_display.DisplayWidth;
        g_display.DeviceHeight = g_display.DisplayHeight;
    }
    else if (!Resizable())
        SetFixedSize(width, height);

    Window_SetVSync((g_run.GameOptionFlags & kOptionVSync) != 0);
    if (g_X11Window.doubleBuffered)
        g_pConsole->Output("DOUBLE BUFFERED\n");

    CreateDialogWindow(visual, caption, width, height);
    // Both windows have been created from the visual, so it is no longer needed.
    XFree(visual);

    if (startFullscreen)
    {
        Window_SetFullscreen(true);
        g_pConsole->Output("DeviceWidth/h %d by %d\n", g_display.DeviceWidth, g_display.DeviceHeight);
        g_pConsole->Output("ClientWidth/h %d by %d\n", g_display.ClientWidth, g_display.ClientHeight);
        g_pConsole->Output("RealDeviceWidth/h %d by %d\n", g_display.RealDeviceWidth, g_display.RealDeviceHeight);
        g_pConsole->Output("WindowWidth/h %d by %d\n", g_display.WindowWidth, g_display.WindowHeight);
    }
    return 1;
}

// Tears down in reverse order of dependence: the context, then the dialog's resources and the
// cursors, then the windows, their colormap and last the connection. It copes with a partly built
// state, because each handle is tested before it is used.
void Window_Destroy()
{
    Display* display = g_X11Window.pDisplay;
    if (g_X11Window.context != nullptr && display != nullptr)
    {
        // A context that is still current is only marked for deletion, so it is released first.
        if (!glXMakeCurrent(display, None, nullptr))
            g_pConsole->Output("Could not release drawing context.\n");
        glXDestroyContext(display, g_X11Window.context);
    }
    if (display != nullptr)
    {
        // True throws away the events still queued, as their windows are about to go.
        XSync(display, True);
        // Has to come before the display closes, because it releases a graphics context and a
        // font. It also stops the show operations from using the record, which is freed further
        // down.
        if (g_X11Window.pDialog != nullptr)
            X11Dialog_Shutdown(g_X11Window.pDialog);
        // Runs while the window still exists, since it also undefines the window's cursor.
        Window_FreeCursors();
        if (g_X11Window.dialogWindow != 0)
            XDestroyWindow(display, g_X11Window.dialogWindow);
        if (g_X11Window.window != 0)
            XDestroyWindow(display, g_X11Window.window);
        if (g_X11Window.attributes.colormap != 0)
            XFreeColormap(display, g_X11Window.attributes.colormap);
        XCloseDisplay(display);
    }
    ZK_FREE(g_X11Window.pDialog);
    // Clearing both states makes HaveWindow false and forgets the full-screen flag, so later calls
    // return early and a new Window_OpenDisplay starts afresh.
    g_X11Window = {};
    s_window = {};
    X11_ForgetHeldKeys();
}

// ---------------------------------------------------------------------------
// Vertical sync

void Window_SetVSync(bool on)
{
    // Tries the EXT, SGI and MESA extensions in that order and stops at the first usable one.
    // Without any of them the driver's own setting stays.
    Display* display = g_X11Window.pDisplay;
    if (display == nullptr || g_X11Window.window == 0)
        return;
    g_pConsole->Output("sync = %d\n", on ? 1 : 0);
    const char* extensions = glXQueryExtensionsString(display, g_X11Window.screen);
    if (extensions == nullptr)
        extensions = "";
    g_pConsole->Output("**** GLX Extensions ***\n%s\n", extensions);

    g_pConsole->Output("Checking for GLX_EXT_swap_control\n");
    auto ext =
        reinterpret_cast<SwapIntervalEXT>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    // Both tests are needed: GLX may return a non-null address for a function that the driver does
    // not support, so the extension list has to confirm it.
    if (strstr(extensions, "GLX_EXT_swap_control") != nullptr && ext != nullptr)
    {
        g_pConsole->Output("Vsync: GLX_EXT\n");
        // This variant names the drawable, while the two below apply to the current context.
        ext(display, g_X11Window.window, on ? 1 : 0);
        return;
    }
    g_pConsole->Output("Checking for GLX_SGI_swap_control\n");
    auto sgi =
        reinterpret_cast<SwapIntervalInt>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
    if (strstr(extensions, "GLX_SGI_swap_control") != nullptr && sgi != nullptr)
    {
        g_pConsole->Output("Vsync: GLX_SGI\n");
        // This extension cannot switch the interval off.
        if (on)
            sgi(1);
        return;
    }
    g_pConsole->Output("Checking for GLX_MESA_swap_control\n");
    auto mesa = reinterpret_cast<SwapIntervalInt>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    if (strstr(extensions, "GLX_MESA_swap_control") != nullptr && mesa != nullptr)
    {
        g_pConsole->Output("Vsync: GLX_MESA\n");
        mesa(on ? 1 : 0);
        return;
    }
    g_pConsole->Output("Sync to vblank: Unable to switch on\n");
}

void Window_ApplyVSync(bool on)
{
    if (g_X11Window.pDisplay != nullptr && g_X11Window.window != 0)
        Window_SetVSync(on);
}

void Display_ApplyVSync(bool on)
{
    Window_ApplyVSync(on);
}

// ---------------------------------------------------------------------------
// Full screen, size and position

void Window_SetFullscreen(bool on)
{
    // Asking for the state already held sends nothing, so FullscreenChangePending is not set for a
    // change that will not come.
    if (on == s_window.fullscreen || !HaveWindow())
        return;
    g_pConsole->Output("Set Fullscreen %d\n", on ? 1 : 0);
    s_window.fullscreen = on;
    g_display.FullscreenChangePending = true;
    Display* display = g_X11Window.pDisplay;
    const int screen = g_X11Window.screen;
    // Replaces the fixed-size hints before the request, or the window manager could refuse to
    // enlarge the window. The minimum is dropped and the maximum becomes the whole screen.
    if (on && !Resizable())
        SetSizeHints(PMaxSize, 0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));

    // A mapped window changes its state by asking the window manager, not by writing the property
    // itself. In the message, l[0] is 1 to add and 0 to remove, l[1] names the state, and l[2] is
    // 0 because there is no second state to change.
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = g_X11Window.window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[2] = 0;
    // Sent to the root window with the substructure masks, because that is where the window
    // manager listens for such requests.
    XSendEvent(display, RootWindow(display, screen), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);

    // Pins the window again at its windowed size, which is what g_display.WindowWidth and
    // WindowHeight hold.
    if (!on && !Resizable())
        SetFixedSize(g_display.WindowWidth, g_display.WindowHeight);
}

bool Window_GetFullscreen()
{
    return s_window.fullscreen;
}

void Window_SetSize(int width, int height)
{
    if (s_window.fullscreen)
        return;
    // X cannot make a window of no pixels (the request would be a protocol
    // error that ends the process), nor one past its 16-bit sizes.
    if (width < 1 || height < 1 || width > kMaxWindowDimension || height > kMaxWindowDimension)
        return;
    // Only a real change costs a reset. From 640 x 480, asking for 800 x 600 stores 800 and 600 as
    // pending, while WindowWidth stays 640 until Window_GraphicsReset. This is done even without a
    // window, so the size is not lost.
    if (width != g_display.WindowWidth || height != g_display.WindowHeight)
    {
        g_display.NewWindowWidth = width;
        g_display.NewWindowHeight = height;
        Graphics_RequestReset();
    }
    if (!HaveWindow())
        return;
    // The hints move first; otherwise a window manager that enforces the old minimum and maximum
    // would turn down the new size.
    if (!Resizable())
        SetFixedSize(width, height);
    XWindowChanges changes = {};
    changes.width = width;
    changes.height = height;
    // The mask limits the request to the size, so the zero x and y in the structure are not
    // applied.
    XConfigureWindow(g_X11Window.pDisplay, g_X11Window.window, CWWidth | CWHeight, &changes);
}

void Window_SetPosition(int x, int y)
{
    if (s_window.fullscreen || !HaveWindow())
        return;
    XMoveWindow(g_X11Window.pDisplay, g_X11Window.window, x, y);
}

void Window_SetTitle(const char* caption)
{
    if (!HaveWindow() || caption == nullptr)
        return;
    char* list[1] = {const_cast<char*>(caption)};
    XTextProperty property;
    // The conversion returns zero on failure, and there is then no property to set or free.
    if (!XStringListToTextProperty(list, 1, &property))
        return;
    XSetWMName(g_X11Window.pDisplay, g_X11Window.window, &property);
    // The property's text was allocated by Xlib; the window has received its own copy through the
    // server.
    XFree(property.value);
}

int Window_GetX()
{
    if (!HaveWindow())
        return 0;
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translates the window's own corner to root coordinates. Window managers often put the window
    // inside a frame, and its plain x and y would then be relative to that frame.
    XTranslateCoordinates(g_X11Window.pDisplay, g_X11Window.window,
                          RootWindow(g_X11Window.pDisplay, g_X11Window.screen), 0, 0, &x, &y, &child);
    return x;
}

int Window_GetY()
{
    if (!HaveWindow())
        return 0;
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(g_X11Window.pDisplay, g_X11Window.window,
                          RootWindow(g_X11Window.pDisplay, g_X11Window.screen), 0, 0, &x, &y, &child);
    return y;
}

void Window_WarpPointer(int x, int y)
{
    // Without the focus the pointer belongs to another program, so it is left where it is.
    if (!HaveWindow() || !WindowHasFocus)
        return;
    XWarpPointer(g_X11Window.pDisplay, None, g_X11Window.window, 0, 0, 0, 0, x, y);
}

int Window_GetWidth()
{
    return g_display.DeviceWidth;
}

int Window_GetHeight()
{
    return g_display.DeviceHeight;
}

int Window_GetVisibleRects()
{
    return 0;
}

// Centres on the first output and not on the whole X screen, which may span several monitors.
// Without a usable output the window stays where it is.
void WindowCentre()
{
    if (!HaveWindow())
        return;
    int crtcX = 0;
    int crtcY = 0;
    int crtcWidth = 0;
    int crtcHeight = 0;
    if (!FirstCrtc(&crtcX, &crtcY, &crtcWidth, &crtcHeight))
        return;
    // For an output at x 1920, 1920 wide, and a window 1280 wide: 1920 + (640 >> 1) = 2240. A
    // window wider than the output gets a negative offset, so it overhangs both sides about
    // equally.
    const int x = crtcX + ((crtcWidth - g_display.WindowWidth) >> 1);
    const int y = crtcY + ((crtcHeight - g_display.WindowHeight) >> 1);
    g_pConsole->Output("WindowCentre: %d,%d\n", x, y);
    XMoveWindow(g_X11Window.pDisplay, g_X11Window.window, x, y);
}

void Window_ReapplyAndCentre()
{
    Window_SetFullscreen(s_window.fullscreen);
    if (s_window.fullscreen || !HaveWindow())
        return;
    WindowCentre();
    // A size of zero would be a protocol error, as in Window_SetSize.
    if (g_display.WindowWidth >= 1 && g_display.WindowHeight >= 1)
        XResizeWindow(g_X11Window.pDisplay, g_X11Window.window, static_cast<unsigned int>(g_display.WindowWidth),
                      static_cast<unsigned int>(g_display.WindowHeight));
}

void Window_SetScreenSize(int width, int height)
{
    // Makes the blank cursor again if Window_GraphicsEnd freed it; otherwise this returns at once.
    Window_CreateBlankCursor();
    // In full screen the drawing size follows the display, while the screen target below keeps the
    // requested size. On a 1920 x 1080 display, a request for 1280 x 720 gives a device size of
    // 1920 x 1080 and a target of 1280 x 720.
    g_display.DeviceWidth = s_window.fullscreen ? g_display.DisplayWidth : width;
    g_display.DeviceHeight = s_window.fullscreen ? g_display.DisplayHeight : height;
    g_pConsole->Output("This is where it would have set them fullscreen= %d, they are %d,%d    displaywidth/h %d,%d\n",
                       s_window.fullscreen ? 1 : 0, g_display.DeviceWidth, g_display.DeviceHeight,
                       g_display.DisplayWidth, g_display.DisplayHeight);
    g_display.ClientWidth = g_display.DeviceWidth;
    g_display.ClientHeight = g_display.DeviceHeight;
    // The old target goes before the new one is made, so the two do not hold memory at once. If
    // creation fails there is nothing to draw on, and the process ends.
    ScreenTarget_Destroy();
    if (!ScreenTarget_Create(width, height))
    {
        fprintf(stderr, "Unable to create a screen that is %d x %d - please ensure settings are correct", width,
                height);
        exit(-1);
    }
}

void Window_GraphicsReset()
{
    g_pConsole->Output(
        "GraphicsResetM called with g_display.NewWindowWidth=%d g_display.NewWindowHeight=%d g_display.WindowWidth=%d "
        "g_WindowHeight=%d g_display.ClientWidth=%d g_display.ClientHeight=%d\n",
        g_display.NewWindowWidth, g_display.NewWindowHeight, g_display.WindowWidth, g_display.WindowHeight,
        g_display.ClientWidth, g_display.ClientHeight);
    // Adopts the size left by Window_SetSize; -1 in either field means none is waiting. With 800 x
    // 600 pending, the window and client sizes become 800 x 600 and both fields return to -1, so
    // the next reset does not apply it again.
    if (g_display.NewWindowWidth != -1 && g_display.NewWindowHeight != -1)
    {
        const int width = g_display.NewWindowWidth;
        const int height = g_display.NewWindowHeight;
        g_display.WindowWidth = g_display.ClientWidth = width;
        g_display.WindowHeight = g_display.ClientHeight = height;
        g_GraphicsWindowSize.width = width;
        g_GraphicsWindowSize.height = height;
        g_display.NewWindowWidth = -1;
        g_display.NewWindowHeight = -1;
        Window_SetScreenSize(width, height);
    }
    // Runs with or without a pending size, and after the block above because it centres and
    // resizes by the window size set there.
    Window_ReapplyAndCentre();
}

// Releases what a later Window_SetScreenSize can build again: the screen target and the blank
// cursor. The window and the context stay.
void Window_GraphicsEnd()
{
    ScreenTarget_Destroy();
    Window_FreeCursors();
}

void Window_UpdatePresentFlag()
{
    // A negative code means that no room change is pending. Otherwise the coming frame is held
    // back.
    g_display.PresentFrame = g_run.RoomChangeCode < 0;
}

// ---------------------------------------------------------------------------
// Display queries

void Display_QueryScreenSize()
{
    // Called from Window_Create after mainWindow is set. Start-up in full screen takes its drawing
    // size from the result.
    if (!HaveWindow())
        return;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!FirstCrtc(&x, &y, &width, &height))
    {
        // A server without RandR outputs: the screen stands for the display.
        width = DisplayWidth(g_X11Window.pDisplay, g_X11Window.screen);
        height = DisplayHeight(g_X11Window.pDisplay, g_X11Window.screen);
    }
    g_display.DisplayWidth = width;
    g_display.DisplayHeight = height;
    g_pConsole->Output("sw=%d wh=%d\n", width, height);
}

int Display_GetWidth()
{
    return g_display.DisplayWidth;
}

int Display_GetHeight()
{
    return g_display.DisplayHeight;
}

namespace
{

bool QueryRootPointer(int* x, int* y)
{
    if (!HaveWindow())
        return false;
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // Takes the root coordinates and ignores the window ones. XQueryPointer returns False when the
    // pointer is on another X screen, and the two getters below then answer 0.
    return XQueryPointer(g_X11Window.pDisplay, g_X11Window.window, &root, &child, x, y, &windowX, &windowY, &mask) != 0;
}

} // namespace

int Display_MouseGetX()
{
    int x = 0;
    int y = 0;
    return QueryRootPointer(&x, &y) ? x : 0;
}

int Display_MouseGetY()
{
    int x = 0;
    int y = 0;
    return QueryRootPointer(&x, &y) ? y : 0;
}

void Display_MouseSet(int x, int y)
{
    if (!HaveWindow() || !WindowHasFocus)
        return;
    // With the root window as the target, x and y are screen coordinates, unlike in
    // Window_WarpPointer, where they count from the game window's corner.
    XWarpPointer(g_X11Window.pDisplay, None, RootWindow(g_X11Window.pDisplay, g_X11Window.screen), 0, 0, 0, 0, x, y);
}

// ---------------------------------------------------------------------------
// Cursors

void Window_SetCursor(int constant)
{
    // A game that hides the cursor gets the blank one whatever is asked for. This comes before the
    // range and equality tests, so repeated calls stop there.
    if (!g_run.Settings.showCursor)
        constant = kBlankCursorConstant;
    // Keeps -constant within 0 to 22, the valid positions in kCursorShapes. Other values leave the
    // cursor unchanged.
    if (constant < kMinCursorConstant || constant > 0)
        return;
    if (constant == s_window.cursor.constant || !HaveWindow())
        return;
    if (s_window.cursor.fontCursor != 0)
    {
        // The window may still be showing this cursor. The server keeps it until the window gets
        // another, which happens below.
        XFreeCursor(g_X11Window.pDisplay, s_window.cursor.fontCursor);
        s_window.cursor.fontCursor = 0;
    }
    if (constant == kBlankCursorConstant)
    {
        // Does nothing when the blank cursor exists. It is kept between uses, while font cursors
        // are made anew at each change.
        Window_CreateBlankCursor();
        DefineCursor(s_window.cursor.blankCursor);
    }
    else
    {
        s_window.cursor.fontCursor =
            XCreateFontCursor(g_X11Window.pDisplay, static_cast<unsigned int>(kCursorShapes[-constant]));
        DefineCursor(s_window.cursor.fontCursor);
    }
    s_window.cursor.constant = constant;
}

int Window_GetCursor()
{
    return s_window.cursor.constant;
}

void Window_CreateBlankCursor()
{
    // Creates the cursor once; a second call would otherwise leak the first pixmap and cursor.
    if (!HaveWindow() || s_window.cursor.blankCursor != 0)
        return;
    static const char kZeroBits[kBlankCursorSize * kBlankCursorSize / 8] = {};
    s_window.cursor.blankPixmap =
        XCreateBitmapFromData(g_X11Window.pDisplay, g_X11Window.window, kZeroBits, kBlankCursorSize, kBlankCursorSize);
    XColor black = {};
    // The same empty bitmap serves as shape and mask. A mask without set bits draws no pixel, so
    // the colours do not matter.
    s_window.cursor.blankCursor = XCreatePixmapCursor(g_X11Window.pDisplay, s_window.cursor.blankPixmap,
                                                      s_window.cursor.blankPixmap, &black, &black, 0, 0);
}

void Window_FreeCursors()
{
    // Tests the display rather than HaveWindow, so Window_Destroy can use it on a window that was
    // not completely set up. Each handle is tested because a cursor exists only once it has been
    // asked for.
    if (g_X11Window.pDisplay == nullptr)
        return;
    Display* display = g_X11Window.pDisplay;
    if (s_window.cursor.blankPixmap != 0)
        XFreePixmap(display, s_window.cursor.blankPixmap);
    if (s_window.cursor.blankCursor != 0)
        XFreeCursor(display, s_window.cursor.blankCursor);
    if (s_window.cursor.fontCursor != 0)
        XFreeCursor(display, s_window.cursor.fontCursor);
    // The window shows the server's default pointer again.
    s_window.cursor = {};
    // After the reset above the stored constant is 0, which matches the default pointer. A later
    // Window_SetCursor with another constant is then seen as a change and builds its cursor again.
    if (g_X11Window.window != 0)
        XUndefineCursor(display, g_X11Window.window);
}

// ---------------------------------------------------------------------------
// Hooks that do nothing on this platform

void Window_Resized(int, int) {}

void Window_Shutdown() {}

void Window_OnSetMinWidth(int) {}

void Window_OnSetMaxWidth(int) {}

void Window_OnSetMinHeight(int) {}

void Window_OnSetMaxHeight(int) {}
