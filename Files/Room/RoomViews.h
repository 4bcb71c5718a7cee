// Views, the application surface and the GUI transform: what the room drawer
// sets up before it draws the room through a view, and what it does after.
//
// - The per-frame view update: legacy views follow their instance, newer
//   data updates the view cameras; the visible views become the view ports
//   and the port scale is derived from them.
// - Pointing a camera at a room rectangle, with a small least-recently-used
//   cache of computed 2D camera states so that a view that keeps its
//   rectangle does not rebuild its matrices every frame.
// - The size of the default render target a room asks for.
// - The application surface: its settings, its creation, resizing and
//   freeing each frame, and its copy into the window.
// - The GUI transform: the projection and view matrix the GUI events draw
//   with, the GUI-space bounds, and the window-to-GUI mapping.
//
// Main thread only.
#pragma once

#include "Files/Graphics/GraphicsStart.h"
#include "Files/Support/Matrix.h"

#include <cstdint>

class CViewCamera;
struct AppSurfaceInfo;
struct CRoom;
struct StepViewArea;

// ---- Limits and defaults -------------------------------------------------------------------

constexpr int32_t kViewCameraCacheSize = 16;
// The stamp of a free cache entry.
constexpr int64_t kViewCameraCacheFree = -1;
// A cached state matches a request when each of its five values lies within
// this of the requested one (compared in double precision).
constexpr double kViewCameraCacheTolerance = 0.00001;
// A legacy view's follow target from this value up is an instance id.
constexpr int32_t kViewFollowInstanceBase = 100000;
// Room_ApplyWindowSize never asks for less than this in either direction.
constexpr int32_t kRoomWindowMinSize = 8;
// The GUI maximise offsets hold this while no offset was given.
constexpr float kGUIOffsetUnset = 2147483648.0f;
// The GUI draws at this z in view space; its projection spans near to far.
constexpr float kGUIDepth = 16000.0f;
constexpr float kGUINear = 1.0f;
constexpr float kGUIFar = 32000.0f;
// Perspective views: near and far of Camera_SetViewArea's projection.
constexpr float kViewPerspectiveNear = 1.0f;
constexpr float kViewPerspectiveFar = 32000.0f;
// The application surface is copied white and opaque.
constexpr uint32_t kAppSurfaceDrawColour = 0xFFFFFFu;
constexpr float kAppSurfaceDrawAlpha = 1.0f;
// The surface id an application surface takes once it was freed.
constexpr int32_t kAppSurfaceFreedId = static_cast<int32_t>(0xFEEEDEADu);

// ---- State ---------------------------------------------------------------------------------

// The application surface's settings. Its id and its size live in the
// surface table (g_ApplicationSurface, Files/Graphics/Surface.h), as does a
// pending surface_resize of it (g_ApplicationSurfacePendingResize).
struct AppSurfaceSettings
{
    bool enabled;          // application_surface_enable
    bool enabledLastFrame; // `enabled` as the last frame used it
    bool drawEnabled;      // application_surface_draw_enable
    // The size the surface is made with; the window's size while disabled.
    int32_t requestedWidth;
    int32_t requestedHeight;
    // The size recorded when the surface is disabled, restored when it is
    // enabled again; 0 or less: the window's size.
    int32_t savedWidth;
    int32_t savedHeight;
};
extern AppSurfaceSettings g_AppSurfaceSettings;

// The application surface's requested size over the bounding box of the
// visible view ports (Room_UpdateViews); 1.0 outside views. The room drawer
// saves, sets and restores it around its passes.
struct RoomPortScale
{
    float x;
    float y;
};
extern RoomPortScale g_RoomPortScale;

// The GUI settings (display_set_gui_size / display_set_gui_maximise write
// them, then call GUI_SetupTransform).
struct GUISettings
{
    int32_t width; // negative: follow the application surface (the window without one)
    int32_t height;
    bool maximise;
    float offsetX; // kGUIOffsetUnset: not given
    float offsetY;
    float scaleX; // 1.0
    float scaleY;
    // Where the application surface's picture starts in the window (its
    // letterbox offset) and the window height, as the last copy into the
    // window left them; the window-to-GUI mapping reads them.
    int32_t windowOffsetX;
    int32_t windowOffsetY;
    int32_t windowHeight;
};
extern GUISettings g_GUISettings;

// What GUI_SetupTransform computed last.
struct GUITransform
{
    Matrix view;        // scale (scale x, scale y, 1), translation (offset x, offset y, 16000)
    Matrix inverse;     // its inverse
    Matrix windowToGUI; // window pixels (row vectors) to GUI coordinates
    float scaleX;
    float scaleY;
    float offsetX;
    float offsetY;
    GfxRect bounds; // the GUI-space rectangle the window shows
};
extern GUITransform g_GUITransform;

// The view being drawn or updated (0 outside views); view_current reads it.
// Room_UpdateViews sets it while a view's camera updates; the room drawer
// sets it for each view it draws.
extern int32_t g_RoomCurrentView;
// Set by the room drawer while the GUI events run: a surface target reset
// back to the window then restores the GUI set-up (GUI_BeginDraw).
extern bool g_RoomDrawingGUI;

// ---- Views ----------------------------------------------------------------------------------

// Moves legacy views after their followed instance (newer data: updates the
// visible views' cameras), registers the view ports of the current room and
// sets the port scale. Nothing without a current room.
void Room_UpdateViews();
// Room_UpdateViews when the current room has views enabled; otherwise the
// room view ports 0..7 are removed.
void Room_UpdateViewsChecked();

// Points a camera at a room rectangle (angle in degrees) and applies it.
// A simple-2D camera takes its state from the cache when one matches.
void Camera_SetViewArea(CViewCamera* camera, float x, float y, float width, float height, float angle);
// The same; nothing for a null camera.
void Camera_SetViewAreaChecked(CViewCamera* camera, float x, float y, float width, float height, float angle);
// The same on the default camera, which then becomes the active camera;
// without a default camera no camera is active.
void Camera_SetDefaultViewArea(float x, float y, float width, float height, float angle);

// The cache entry in use whose rectangle and angle match the request, or
// null.
CViewCamera* ViewCameraCache_Find(float x, float y, float width, float height, float angle);
// Copies a camera's state into the first free entry, else into the least
// recently used one (lowest index among equal stamps), stamped with the
// current frame number.
void ViewCameraCache_Store(const CViewCamera* camera);
// Every entry free again (a new game-data load).
void ViewCameraCache_Clear();
// Entries in use (for the diagnostics and the tests).
int32_t ViewCameraCache_CountUsed();

// Sizes the default render target for the current room: the largest port
// edges of the visible views (at least 8 each) with views enabled, else the
// room size; limited to the display.
void Room_ApplyWindowSize();

// ---- Application surface -------------------------------------------------------------------

// The room drawer's first step each frame: when enabled, the requested size
// is restored on re-enabling, the surface made when it does not exist (its
// size then the default render target size) and a pending resize taken;
// when disabled, the requested size is the window's and the surface freed.
void AppSurface_Prepare();
// The surface exists and is enabled: the room is drawn into it.
bool AppSurface_InUse();
// application_surface_enable: a surface now enabled keeps its size for the
// next time it is enabled; then the flag becomes `enabled`.
void AppSurface_SetEnabled(bool enabled);
// Copies a surface into the window rectangle (x, y, width, height), letter-
// boxed when `keepAspect` says so. With `setStates` the copy is drawn with
// culling, depth test, lighting, fog, blending, alpha test and stencil off,
// and the requested render states are applied again afterwards. Only
// flushes the batch when the surface has no texture.
void AppSurface_Draw(int32_t surface, float x, float y, float width, float height, bool keepAspect, bool setStates);
// Whether the frame's copy of the application surface, were it drawn now
// over the whole window with its states set, would write every pixel of the
// window's colour: the copy is drawn (enabled, the surface has a texture),
// its rectangle is the window's (stretched, or kept in aspect with the same
// aspect), all colour channels are written, no game shader is current and
// the world matrix is the identity. The drawing depth is the caller's to
// check.
bool AppSurface_CopyCoversWindow(bool keepAspect);

// ---- GUI --------------------------------------------------------------------------------------

// Viewport over the whole window, the GUI projection, then GUI_SetupTransform.
void GUI_BeginDraw();
// Computes the GUI transform (g_GUITransform), sets its view matrix, makes
// its bounds the culling rectangle.
void GUI_SetupTransform();
// The computation of GUI_SetupTransform into caller storage, setting
// nothing: the view matrix, its inverse, the scales and the offsets (x, y).
void GUI_ComputeMatrices(Matrix* matrix, Matrix* inverse, float scales[2], float offsets[2]);

// ---- Settings and wiring -------------------------------------------------------------------

// The view and GUI settings back to their start values and the cache
// emptied (the room table's reset before a game-data load).
void RoomViews_ResetSettings();

// The Outside View events' facts of a room: whether it uses views, and the
// world area of view n (false: not visible).
bool RoomViews_Enabled(CRoom* room);
bool RoomViews_ViewArea(CRoom* room, int32_t view, StepViewArea* out);
// The step's view phase: the current room's backgrounds scroll.
void RoomViews_ScrollBackgrounds();
// The space the debug overlay matches its clicks in: view 0's port size when
// the current room uses views and view 0 is visible, else the room's size;
// false with no current room.
bool RoomViews_OverlayClickSpace(int* width, int* height);

// What the view ports read (ViewPortServices): the application surface's size
// while it is in use (false: the window is drawn to), the enabled and drawn
// flags ViewPort_InitAll sets, the GUI size (negative: unset) and the
// application surface's offset in the window.
bool AppSurface_PortInfo(AppSurfaceInfo* out);
void AppSurface_SetFlags(bool enabled, bool drawn);
void GUI_GetSize(int32_t* width, int32_t* height);
void GUI_GetWindowOffset(int32_t* x, int32_t* y);
// What the surface stack reads (SurfaceCameraServices): the room drawer is
// drawing the GUI (g_RoomDrawingGUI), and a surface target reset giving the
// active camera back its saved view area and matrices.
bool GUI_IsDrawing();
void Camera_RestoreActive(const float view[5], const float viewMatrix[16], const float projMatrix[16]);

// interface settled
