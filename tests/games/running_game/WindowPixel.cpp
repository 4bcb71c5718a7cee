// Reads one pixel of the game window back from the X server, on the runner's
// own connection, so that it comes after every buffer swap the runner made.
#include "games/running_game/WindowPixel.h"

#include "Linux/X11Window.h"

#include <X11/Xutil.h>

namespace
{

constexpr unsigned long kRgbMask = 0xFFFFFF;

} // namespace

bool WindowPixel_Centre(uint32_t* rgb)
{
    Display* display = g_X11Window.pDisplay;
    const Window window = g_X11Window.window;
    XWindowAttributes attributes;
    if (display == nullptr || window == 0 || XGetWindowAttributes(display, window, &attributes) == 0)
        return false;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    // The server's TrueColor visual: red, green and blue from the top byte down.
    *rgb = static_cast<uint32_t>(XGetPixel(image, 0, 0) & kRgbMask);
    XDestroyImage(image);
    return true;
}
