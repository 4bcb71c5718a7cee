// The window and display sizes the X11 window keeps, shared with the graphics
// layer and the built-ins, and the window's frame flags. Kept apart from
// X11Window.h so that code without the X11 headers can read them.
#pragma once

struct X11DisplayState
{
    int DisplayWidth = 0; // first output of the screen (XRandR)
    int DisplayHeight = 0;
    float DisplayDpiX = 0.0f; // screen 0 pixels per inch
    float DisplayDpiY = 0.0f;
    int RealDeviceWidth = 0; // the size the window was created with
    int RealDeviceHeight = 0;
    int DeviceWidth = 0; // the drawing size (drawing, GUI, splash)
    int DeviceHeight = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    int WindowWidth = 0;
    int WindowHeight = 0;
    int NewWindowWidth = -1;  // a size waiting for the next graphics reset;
    int NewWindowHeight = -1; // -1 when none
    // Set while the next frame should be presented (no room change pending).
    bool PresentFrame = true;
    // Set by a full-screen switch, cleared when the window reports its new
    // size.
    bool FullscreenChangePending = false;
};
extern X11DisplayState g_display;
