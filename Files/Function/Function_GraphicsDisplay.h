// The display, window and drawing-switch built-ins of the graphics family:
// display size and pointer, the game window's size, position, caption,
// colour, cursor and full-screen state, the mouse in window and view
// coordinates, and a few global drawing switches. Several window built-ins
// have no meaning for the single X11 window and answer as fixed stubs so that
// games written for other platforms run unchanged.
//
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"

#include <cstdint>

class CInstance;

// ---- Globals these built-ins own -------------------------------------------------------

// display_get_frequency's answer; never changes.
constexpr double kDisplayFrequency = 60.0;
// draw_set_swf_aa_level's stored level starts here and stays within 0..1.
constexpr float kSwfAALevelInitial = 1.0f;
constexpr float kSwfAALevelMin = 0.0f;
constexpr float kSwfAALevelMax = 1.0f;
// display_reset hands only the low byte of its antialiasing level on.
constexpr int32_t kDisplayResetAALevelMask = 0xFF;
// window_views_mouse_get_x / _y answer for this mouse device.
constexpr int32_t kViewsMouseDevice = 0;
// window_get_visible_rects reads four reals.
constexpr int kVisibleRectsArgCount = 4;

// The display's orientation as the platform reports it; this platform's one
// window is always landscape.
constexpr int32_t kDisplayOrientationLandscape = 0;
int32_t GetDisplayOrientation();

// The switches. Initial values: timing flag 0 (the method reads 1), vector
// antialiasing off at level 1, corner ids off, window visible.
struct DisplaySwitches
{
    uint8_t timingMethodFlag; // set by method 0, cleared by method 1
    uint8_t swfAA;            // draw_enable_swf_aa, stored only
    float swfAALevel;         // 0..1; the vector sprite renderer scales edges by it
    uint8_t cornerIds;        // shader_enable_corner_id
    uint8_t windowVisible;    // window_get_visible; nothing here changes it
};
extern DisplaySwitches g_DisplaySwitches;

// Puts every switch back to its initial value.
void DisplaySwitches_Reset();
// The corner-id switch: quad and text corner colours carry the corner number
// in the low bits of red and blue while it is on.
bool DrawSwitch_CornerIdsEnabled();
// The vector antialiasing level (0..1).
float DrawSwitch_SwfAALevel();
// The window-visible switch (window_get_visible); the mouse phase does
// nothing while it is clear.
bool Display_WindowVisible();

// ---- Handlers (registry form) ----------------------------------------------------------

#define ZK_DISPLAY_HANDLER(name) ZK_GRAPHICS_HANDLER(name)

// Display
ZK_DISPLAY_HANDLER(F_DisplayGetWidth);
ZK_DISPLAY_HANDLER(F_DisplayGetHeight);
ZK_DISPLAY_HANDLER(F_DisplayGetFrequency);
ZK_DISPLAY_HANDLER(F_DisplayGetOrientation);
ZK_DISPLAY_HANDLER(F_DisplayReset);
ZK_DISPLAY_HANDLER(F_DisplayMouseGetX);
ZK_DISPLAY_HANDLER(F_DisplayMouseGetY);
ZK_DISPLAY_HANDLER(F_DisplayMouseSet);
ZK_DISPLAY_HANDLER(F_DisplaySetTimingMethod);
ZK_DISPLAY_HANDLER(F_DisplayGetTimingMethod);
ZK_DISPLAY_HANDLER(F_DisplaySetSleepMargin);
ZK_DISPLAY_HANDLER(F_DisplayGetSleepMargin);
ZK_DISPLAY_HANDLER(F_DisplaySetUIVisibility);
ZK_DISPLAY_HANDLER(F_DisplaySetWindowsAlternateSync);

// Window
ZK_DISPLAY_HANDLER(F_WindowSetFullscreen);
ZK_DISPLAY_HANDLER(F_WindowGetFullscreen);
ZK_DISPLAY_HANDLER(F_WindowSetCaption);
ZK_DISPLAY_HANDLER(F_WindowGetCaption);
ZK_DISPLAY_HANDLER(F_WindowSetMinWidth);
ZK_DISPLAY_HANDLER(F_WindowSetMaxWidth);
ZK_DISPLAY_HANDLER(F_WindowSetMinHeight);
ZK_DISPLAY_HANDLER(F_WindowSetMaxHeight);
ZK_DISPLAY_HANDLER(F_WindowSetCursor);
ZK_DISPLAY_HANDLER(F_WindowGetCursor);
ZK_DISPLAY_HANDLER(F_WindowSetColour);
ZK_DISPLAY_HANDLER(F_WindowGetColour);
ZK_DISPLAY_HANDLER(F_WindowSetPosition);
ZK_DISPLAY_HANDLER(F_WindowSetSize);
ZK_DISPLAY_HANDLER(F_WindowSetRectangle);
ZK_DISPLAY_HANDLER(F_WindowCenter);
ZK_DISPLAY_HANDLER(F_WindowGetX);
ZK_DISPLAY_HANDLER(F_WindowGetY);
ZK_DISPLAY_HANDLER(F_WindowGetWidth);
ZK_DISPLAY_HANDLER(F_WindowGetHeight);
ZK_DISPLAY_HANDLER(F_WindowGetVisibleRects);
ZK_DISPLAY_HANDLER(F_WindowMouseGetX);
ZK_DISPLAY_HANDLER(F_WindowMouseGetY);
ZK_DISPLAY_HANDLER(F_WindowMouseSet);
ZK_DISPLAY_HANDLER(F_WindowViewMouseGetX);
ZK_DISPLAY_HANDLER(F_WindowViewMouseGetY);
ZK_DISPLAY_HANDLER(F_WindowViewsMouseGetX);
ZK_DISPLAY_HANDLER(F_WindowViewsMouseGetY);
ZK_DISPLAY_HANDLER(F_WindowGetVisible);

// Fixed stubs: they read no arguments. The setters leave the result as the
// caller handed it in; the getters answer 0.
ZK_DISPLAY_HANDLER(F_WindowStubSet);
ZK_DISPLAY_HANDLER(F_WindowStubGetZero);

// Drawing switches
ZK_DISPLAY_HANDLER(F_DrawEnableDrawevent);
ZK_DISPLAY_HANDLER(F_DrawEnableSwfAA);
ZK_DISPLAY_HANDLER(F_DrawSetSwfAALevel);
ZK_DISPLAY_HANDLER(F_DrawGetSwfAALevel);
ZK_DISPLAY_HANDLER(F_ShaderEnableCornerId);

#undef ZK_DISPLAY_HANDLER

// ---- Registration ----------------------------------------------------------------------

// Adds this group's rows (display, window, drawing switches, in that order;
// every colour/color spelling is its own row with the same handler). Called
// by the graphics family registrar at this group's place in its order.
void GraphicsDisplay_RegisterBuiltins();

// interface settled
