// The frame of the current room: the application surface, the Pre-Draw
// events, each visible view (or the whole room) drawn with its camera, the
// Post-Draw events, the copy into the window, the GUI events and the cursor.
#include "Files/Room/RoomDrawInternal.h"

#include "Files/Background/Background.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceLoopServices.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/GameState.h"
#include "Files/Run/Step.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Linux/X11Window.h"

#include <cmath>
#include <limits>

// A running total that GPUWaitTimer adds to and Room_ClearGPUWaitTime sets back to zero.
int64_t g_RoomGPUWaitTime = 0;
// Differs from kRoomViewSurfaceNone while a view's surface is the pushed target; DrawView relies
// on it to know that a reset is due.
int32_t g_RoomViewSurfaceTexture = kRoomViewSurfaceNone;
ForcedDrawDepthSetting ForcedDrawDepth = {0, 0.0f};
float g_RoomCursorImageIndex = 0.0f;

namespace
{

// Starts with null entries, so a user must test a service before calling it, as DrawLegacyRoom
// does.
RoomDrawServices s_services = {};

constexpr uint32_t kCursorColour = 0xFFFFFFu;
constexpr float kCursorAlpha = 1.0f;
constexpr float kHalf = 0.5f;
constexpr float kClearDepth = 1.0f;
constexpr int32_t kClearStencil = 0;

// Adds the time spent in a scope to the GPU wait time.
class GPUWaitTimer
{
  public:
    GPUWaitTimer() : m_start(Timing_Time()) {}
    // Runs on every way out of the scope. Nested timers would count the inner span twice.
    ~GPUWaitTimer() { g_RoomGPUWaitTime += Timing_Time() - m_start; }
    // A copy would add the same span again when destroyed, so copying is ruled out.
    GPUWaitTimer(const GPUWaitTimer&) = delete;
    GPUWaitTimer& operator=(const GPUWaitTimer&) = delete;

  private:
    int64_t m_start;
};

// float -> int as a C cast truncates, defined for every input.
int32_t Truncate(float value)
{
    // NaN compares false with both limits and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<float>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // The largest int32_t becomes 2147483648 as a float, one more than fits, so the test must
    // include equality. The next float below, 2147483520, casts without overflow.
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

bool SurfaceExists(int32_t id)
{
    // Negative ids are turned away before the surface lookup.
    return id >= 0 && Surface_Exists(id);
}

GfxRect WindowRect()
{
    return GfxRect{0.0f, 0.0f, static_cast<float>(Window_GetWidth()), static_cast<float>(Window_GetHeight())};
}

// Sets the viewport and the matrices together, so that one drawing unit is one window pixel with
// the origin at 0, 0.
void SetWindowView()
{
    Gfx_SetViewport(0, 0, Window_GetWidth(), Window_GetHeight());
    Gfx_SetViewMatrices2D(0.0f, 0.0f, static_cast<float>(Window_GetWidth()), static_cast<float>(Window_GetHeight()),
                          0.0f);
}

// The legacy background slots of one kind (backgrounds or foregrounds), in
// slot order.
void DrawBackgroundSlots(const CRoomRecord* room, bool foreground, const GfxRect& bounds)
{
    for (const RoomBackground* slot : room->backgrounds)
    {
        // Any nonzero foreground value counts as foreground, hence the conversion to bool before
        // comparing.
        if (slot == nullptr || slot->visible == 0 || (slot->foreground != 0) != foreground)
            continue;
        CBackgroundImage* background = Background_Get(slot->backgroundIndex);
        if (background == nullptr)
            continue;
        // The bounds are edges, but the call takes a position and a size: left 100 and right 740
        // pass a width of 640.
        background->DrawTiled(slot->tileH != 0, slot->tileV != 0, static_cast<uint32_t>(slot->blend), slot->x, slot->y,
                              slot->xScale, slot->yScale, bounds.left, bounds.top, bounds.right - bounds.left,
                              bounds.bottom - bounds.top, slot->alpha);
    }
}

// Draws back to front: background slots, then the room's contents, then foreground slots, with the
// depth set anew around each group of slots.
void DrawLegacyRoom(CRoomRecord* room, const GfxRect& bounds)
{
    Gfx_SetDepth(kRoomLegacyBackgroundDepth);
    DrawBackgroundSlots(room, false, bounds);
    const RoomDrawServices& services = RoomDraw_Services();
    // Without the particle service the depth stays at the "none" value, which leads to the plain
    // instance drawing below.
    const float particles =
        services.particleMaxDrawDepth != nullptr ? services.particleMaxDrawDepth() : kRoomParticleDepthNone;
    // Tiles or an empty active list choose the legacy path whatever the particles are; the
    // particle depth matters only for a room with instances and no tiles.
    if (room->tileCount > 0 || room->activeFirst == nullptr)
        Room_DrawLegacy(bounds);
    else if (particles > kRoomParticleDepthNone)
        Room_DrawInstancesAndParticles(bounds);
    else
        Room_DrawInstances(bounds);
    Gfx_SetDepth(kRoomLegacyForegroundDepth);
    DrawBackgroundSlots(room, true, bounds);
    Gfx_SetDepth(kRoomLegacyAfterForegroundDepth);
}

// A view with a surface draws into it (the target is pushed and the marker
// set); any other view into its port, scaled by the port scale.
void BeginViewTarget(const RoomView* view, bool layersOn)
{
    if (!SurfaceExists(view->surface))
    {
        // Scaled ports are cut toward zero: a portX of 101 at a scale of 1.5 gives 151.
        Gfx_SetViewport(Truncate(static_cast<float>(view->portX) * g_RoomPortScale.x),
                        Truncate(static_cast<float>(view->portY) * g_RoomPortScale.y),
                        Truncate(static_cast<float>(view->portWidth) * g_RoomPortScale.x),
                        Truncate(static_cast<float>(view->portHeight) * g_RoomPortScale.y));
        return;
    }
    // Vertices still batched belong to the target in force so far, so they go out before it is
    // changed.
    VertexBatch_Flush();
    if (layersOn)
        g_CameraManager.SetActiveCamera(view->cameraId);
    Surface_SetTarget(0, view->surface);
    // Marks the push made just above; DrawView undoes it after the room is drawn.
    g_RoomViewSurfaceTexture = Surface_GetTexture(view->surface);
    Gfx_SetViewport(0, 0, Surface_GetWidth(view->surface), Surface_GetHeight(view->surface));
}

void DrawView(CRoomRecord* room, int32_t slot, bool layersOn)
{
    const RoomView* view = room->views[slot];
    // Set before the visibility test, so the current view moves on for hidden and empty slots too.
    g_RoomCurrentView = slot;
    if (view == nullptr || view->visible == 0)
        return;
    // Put back at the end, so that the next view's port is scaled the same way even if the drawing
    // changed the scale.
    const RoomPortScale portScale = g_RoomPortScale;
    BeginViewTarget(view, layersOn);
    if (layersOn)
    {
        g_CameraManager.SetActiveCamera(view->cameraId);
        CViewCamera* camera = g_CameraManager.GetActiveCamera();
        // With no camera found, no script runs and the matrices stay as they were.
        if (camera != nullptr)
        {
            camera->RunBeginScript();
            camera->Apply();
        }
    }
    else
        Gfx_SetViewMatrices2D(view->viewX, view->viewY, view->viewWidth, view->viewHeight, view->angle);
    // The bounds are asked for only now, after the camera or the 2D matrices have set the view
    // they describe.
    DrawTheRoom(Gfx_GetViewBounds());
    if (layersOn)
    {
        // The room's views may have changed under the Draw events.
        const RoomView* after = room->views[slot];
        g_CameraManager.SetActiveCamera(after != nullptr ? after->cameraId : kCameraNone);
        CViewCamera* camera = g_CameraManager.GetActiveCamera();
        if (camera != nullptr)
            camera->RunEndScript();
        // Leaves no view's camera active once the view is done.
        g_CameraManager.SetActiveCamera(kCameraNone);
    }
    // The marker decides, not the view's surface field, which the Draw events may have changed
    // since the target was pushed.
    if (g_RoomViewSurfaceTexture != kRoomViewSurfaceNone)
    {
        g_RoomViewSurfaceTexture = kRoomViewSurfaceNone;
        Surface_ResetTarget();
    }
    g_RoomPortScale = portScale;
}

void DrawViews(CRoomRecord* room, bool layersOn)
{
    // Cleared once ahead of the loop; a clear inside it would wipe the views already drawn.
    if (room->clearViewBackground != 0)
        Draw_Clear(Window_GetColour());
    for (int32_t slot = 0; slot < kRoomViewCount; ++slot)
        DrawView(room, slot, layersOn);
    // Sends out the last view's batched vertices before DrawRoom goes on to change the target.
    VertexBatch_Flush();
}

void DrawWholeRoom(CRoomRecord* room, bool layersOn)
{
    g_RoomCurrentView = 0;
    VertexBatch_Flush();
    // The viewport takes the requested size of the application surface, not the window's, while
    // the view spans the whole room: a 1920 wide room on a 960 wide request is drawn at half size.
    Gfx_SetViewport(0, 0, g_AppSurfaceSettings.requestedWidth, g_AppSurfaceSettings.requestedHeight);
    const float width = static_cast<float>(room->width);
    const float height = static_cast<float>(room->height);
    if (layersOn)
        Camera_SetDefaultViewArea(0.0f, 0.0f, width, height, 0.0f);
    else
        Gfx_SetViewMatrices2D(0.0f, 0.0f, width, height, 0.0f);
    DrawTheRoom(Gfx_GetViewBounds());
}

void DrawGUI()
{
    g_RoomDrawingGUI = true;
    GUI_BeginDraw();
    // Taken after GUI_BeginDraw, and copied so that the three events get the same bounds even if
    // one of them alters the transform.
    const GfxRect bounds = g_GUITransform.bounds;
    Room_PerformDrawEvent(bounds, kRoomDrawEventType, kRoomDrawEventGUIBegin);
    Room_PerformDrawEvent(bounds, kRoomDrawEventType, kRoomDrawEventGUI);
    Room_PerformDrawEvent(bounds, kRoomDrawEventType, kRoomDrawEventGUIEnd);
    g_RoomDrawingGUI = false;
}

void DrawCursor()
{
    // Without a cursor sprite the function returns before it touches the view matrix.
    CSprite* sprite = Sprite_Get(g_GameState.cursorSprite);
    if (sprite == nullptr)
        return;
    Matrix view;
    Matrix_BuildIdentity(&view);
    // Shifts the view by half the window, so that window coordinates, which count from a corner,
    // are centred: in a 1280 by 720 window the shift is -640, -360, and a mouse at 640, 360 lands
    // on the origin.
    view.m[12] = -static_cast<float>(Window_GetWidth()) * kHalf;
    view.m[13] = -static_cast<float>(Window_GetHeight()) * kHalf;
    view.m[14] = kRoomCursorDepth;
    Gfx_SetMatrix(kMatrixView, &view);
    // Culling is switched off for this one sprite, and the former setting is restored after it.
    const uint8_t noCull = g_SpriteNoCull;
    g_SpriteNoCull = 1;
    SpriteDraw(sprite, kCursorColour, g_RoomCursorImageIndex, static_cast<float>(Mouse_GetWindowX()),
               static_cast<float>(Mouse_GetWindowY()), 1.0f, 1.0f, 0.0f, kCursorAlpha);
    g_SpriteNoCull = noCull;
}

// The application surface made, resized or freed; true when the room is
// drawn into it this frame.
bool PrepareTarget(CRoomRecord* room, bool cleared, bool* lateClear)
{
    // A clear already done around the Pre-Draw event is not repeated.
    const bool clear = room->clearDisplayBuffer != 0 && !cleared;
    *lateClear = false;
    if (AppSurface_InUse())
    {
        // From here on drawing goes to the surface, so the window's clear is put off through
        // lateClear until the surface is no longer the target. The caller must reset the target
        // when the result is true.
        Surface_SetTarget(0, g_ApplicationSurface.id);
        *lateClear = clear;
        return true;
    }
    // Here the room is drawn straight to the window, so the clear has to come before it.
    if (clear)
        Draw_Clear(Window_GetColour());
    return false;
}

// The window's clear under the application surface. Its colour is left out
// when nothing draws between it and the copy (no Post-Draw event runs and no
// surface is left as the target, which would end the frame before the copy)
// and the copy writes every pixel of the window at the depth of layers;
// depth and stencil are cleared either way.
void LateClear(bool layersOn)
{
    const bool copyHidesColour = layersOn && Surface_GetStackDepth() == 0 &&
                                 Room_DrawEventRunsNothing(kRoomDrawEventType, kRoomDrawEventPostDraw) &&
                                 AppSurface_CopyCoversWindow(Gfx_GetKeepAspectRatio());
    if (copyHidesColour)
        Gfx_Clear(0, kClearStencil, kClearDepthStencil, kClearDepth);
    else
        Draw_Clear(Window_GetColour());
}

} // namespace

void Room_ClearGPUWaitTime()
{
    g_RoomGPUWaitTime = 0;
}

void RoomDraw_SetServices(const RoomDrawServices* services)
{
    // The struct is copied, so the caller's own need not outlive the call; null puts back the
    // empty set.
    s_services = services != nullptr ? *services : RoomDrawServices{};
}

// Refers to the stored set itself, so a later RoomDraw_SetServices shows through a reference
// already held.
const RoomDrawServices& RoomDraw_Services()
{
    return s_services;
}

// Runs once for each visible view, or once for the whole room, so the clear and the Draw Begin and
// Draw End events are repeated per view.
void DrawTheRoom(const GfxRect& bounds)
{
    CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return;
    ProfilerPhaseScope node(kPhaseDrawTheRoom);
    Gfx_InvalidateCullRect();
    // A shown colour takes precedence and clears everything to it. With only clearDisplayBuffer
    // set, depth and stencil are cleared and the colours already in the target stay.
    if (room->showColour != 0 || room->clearDisplayBuffer != 0)
    {
        // The braces limit the timer to the clear; the drawing below is not counted.
        GPUWaitTimer timer;
        if (room->showColour != 0)
            Gfx_Clear(room->colour | kRoomClearColourOpaque, kClearStencil, kRoomClearAll, kClearDepth);
        else
            Gfx_Clear(0, kClearStencil, kRoomClearDepthStencil, kClearDepth);
    }
    Room_PerformDrawEvent(bounds, kRoomDrawEventType, kRoomDrawEventBegin);
    // A single layer is enough to leave the legacy path, and with it the background slots, unused.
    if (room->layers.first != nullptr)
        RoomLayers_DrawAll(bounds);
    else
        DrawLegacyRoom(room, bounds);
    Room_PerformDrawEvent(bounds, kRoomDrawEventType, kRoomDrawEventEnd);
}

// The steps depend on which target is in force: Pre-Draw runs on the window, the views on the
// application surface when it is in use, and everything from Post-Draw on the window again.
void DrawRoom()
{
    CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return;
    ProfilerPhaseScope node(kPhaseDrawRoom);
    const bool layersOn = RoomLayers_LayerSystemOn();
    AppSurface_Prepare();

    Gfx_SetViewport(0, 0, Window_GetWidth(), Window_GetHeight());
    if (layersOn)
        Camera_SetDefaultViewArea(0.0f, 0.0f, static_cast<float>(Window_GetWidth()),
                                  static_cast<float>(Window_GetHeight()), 0.0f);
    else
        Gfx_SetViewMatrices2D(0.0f, 0.0f, static_cast<float>(Window_GetWidth()), static_cast<float>(Window_GetHeight()),
                              0.0f);
    // Pre-Draw runs at a port scale of one; Post-Draw gets the same further down.
    g_RoomPortScale = RoomPortScale{1.0f, 1.0f};

    const bool cleared = Room_PerformPreDrawEvent(WindowRect(), kRoomDrawEventType, kRoomDrawEventPreDraw,
                                                  room->clearDisplayBuffer != 0);
    bool lateClear = false;
    // Comes after the Pre-Draw event, so that what the event draws goes to the window and not to
    // the application surface.
    const bool toSurface = PrepareTarget(room, cleared, &lateClear);

    Room_UpdateViewsChecked();
    // Only a room without layers has its tiles sorted here, ahead of the views that draw them.
    if (room->layers.first == nullptr)
        room->SortTiles();
    // A marker left over from before would make the first visible view without a surface reset a
    // target it never pushed.
    g_RoomViewSurfaceTexture = kRoomViewSurfaceNone;

    if (room->enableViews != 0)
        DrawViews(room, layersOn);
    else
        DrawWholeRoom(room, layersOn);

    // Uses the answer kept from PrepareTarget, so the reset matches the push even if the events
    // have changed the surface settings meanwhile.
    if (toSurface)
    {
        GPUWaitTimer timer;
        Surface_ResetTarget();
    }
    SetWindowView();
    // The scale the views used is kept aside while Post-Draw runs at one, then put back for the
    // rest of the frame.
    const RoomPortScale portScale = g_RoomPortScale;
    g_RoomPortScale = RoomPortScale{1.0f, 1.0f};
    // Must follow the reset, or it would clear the room just drawn instead of the window, and must
    // precede Post-Draw, whose drawing it would wipe.
    if (lateClear)
        LateClear(layersOn);

    Room_PerformDrawEvent(WindowRect(), kRoomDrawEventType, kRoomDrawEventPostDraw);
    // The frame's own pushes are undone by now, so a target still on the stack means that a set
    // was not matched by a reset.
    if (Surface_GetStackDepth() != 0)
    {
        // The error returns only while errors are suppressed; the frame's
        // drawing stops here either way.
        RaiseRuntimeError("%s", kUnbalancedSurfaceStackText);
        return;
    }

    g_RoomPortScale = portScale;
    if (layersOn)
        Gfx_SetDepth(0.0f);
    // Asked again here, after the events: if drawing of the surface is disabled the copy is
    // skipped, but the GUI and the cursor are still drawn.
    if (g_AppSurfaceSettings.drawEnabled && AppSurface_InUse())
        AppSurface_Draw(g_ApplicationSurface.id, 0.0f, 0.0f, static_cast<float>(Window_GetWidth()),
                        static_cast<float>(Window_GetHeight()), Gfx_GetKeepAspectRatio(), true);
    // Follows the copy, which would otherwise cover the GUI; the cursor comes last and lies over
    // both.
    DrawGUI();
    DrawCursor();
    g_RoomCurrentView = 0;
}

// May return null when no instance could be made, so the caller has to test the result. Each
// successful call adds another root.
CInstance* RoomDraw_NewScriptInstance()
{
    CInstance* instance = CInstance_New(kRoomScriptInstanceId, Object_InternalIndex(), false, 0.0f, 0.0f);
    // Kept for the rest of the run: nothing else refers to it, so the
    // collector would otherwise free it between steps.
    if (instance != nullptr)
        GC_AddRoot(instance);
    return instance;
}
