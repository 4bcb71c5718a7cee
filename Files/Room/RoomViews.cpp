// The view, application-surface and GUI state, its reset, the Outside View
// facts of a room's views, and what the view ports and the surface stack
// read of them.
#include "Files/Room/RoomViews.h"

#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Room/Room.h"
#include "Files/Run/Step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr Matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
constexpr RoomPortScale kPortScaleStart = {1.0f, 1.0f};
// Negative sizes make GUISide fall back to the application surface or the window, and unset
// offsets make MaximiseOffset centre the GUI.
constexpr GUISettings kGUIStart = {-1, -1, false, kGUIOffsetUnset, kGUIOffsetUnset, 1.0f, 1.0f, 0, 0, 0};
// Below this |angle| (degrees) a legacy view counts as unrotated.
constexpr float kViewUnrotatedAngle = 0.0001f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kCorners = 4;
// Clip-space corners in the order the view-event tests take them:
// top-left, top-right, bottom-right, bottom-left.
constexpr float kClipCorners[kCorners][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
// The rectangle's corners as (x, y) factors of its width and height.
constexpr float kRectCorners[kCorners][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

// float -> int32 as a C cast truncates, defined for every input.
int32_t Truncate(double value)
{
    // std::clamp would pass a NaN through, since its comparisons are false, and casting one to int
    // is undefined.
    if (std::isnan(value))
        return 0;
    // A double holds both int32 limits exactly, so the cast below stays in range: 3e9 becomes
    // 2147483647.
    value = std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                       static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(value);
}

int32_t Round(double value)
{
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    return Truncate(std::nearbyint(value));
}

// Integer bounds: the truncated extremes of the corners.
void BoundCorners(StepViewArea* out)
{
    float left = out->cornerX[0], right = left, top = out->cornerY[0], bottom = top;
    for (int i = 1; i < kCorners; ++i)
    {
        left = std::min(left, out->cornerX[i]);
        right = std::max(right, out->cornerX[i]);
        top = std::min(top, out->cornerY[i]);
        bottom = std::max(bottom, out->cornerY[i]);
    }
    // Truncation moves towards zero, so a left of -3.7 becomes -3 and a right of 10.9 becomes 10.
    out->left = Truncate(left);
    out->top = Truncate(top);
    out->right = Truncate(right);
    out->bottom = Truncate(bottom);
}

// Maps the clip-space corners back into the room through the inverse view-projection matrix. The
// camera must not be null.
void CameraArea(CViewCamera* camera, StepViewArea* out)
{
    // Pending changes are taken in before the inverse matrix is read.
    if (camera->IsDirty())
        camera->Update();
    Matrix m;
    camera->GetInvViewProjMatrix(&m);
    for (int i = 0; i < kCorners; ++i)
    {
        const float cx = kClipCorners[i][0];
        const float cy = kClipCorners[i][1];
        // Row vector times matrix with clip z = 0, which is why m[8] to m[11] do not appear; w is
        // the perspective divisor.
        float w = cx * m.m[3] + cy * m.m[7] + m.m[15];
        // A zero w cannot be divided by; 1 keeps the undivided coordinates.
        if (w == 0.0f)
            w = 1.0f;
        out->cornerX[i] = (cx * m.m[0] + cy * m.m[4] + m.m[12]) / w;
        out->cornerY[i] = (cx * m.m[1] + cy * m.m[5] + m.m[13]) / w;
    }
    out->quad = true;
    BoundCorners(out);
}

void LegacyArea(const RoomView* view, StepViewArea* out)
{
    // Only angles near 0 take this path; 360 goes through the rotation below. Here edges are
    // rounded, not truncated: x 10.6 with width 100 gives 11 and 111. The corners keep the zeros
    // the caller set, and quad = false marks that.
    if (std::fabs(view->angle) <= kViewUnrotatedAngle)
    {
        out->left = Round(view->viewX);
        out->top = Round(view->viewY);
        out->right = Round(view->viewX + view->viewWidth);
        out->bottom = Round(view->viewY + view->viewHeight);
        out->quad = false;
        return;
    }
    const float centreX = view->viewX + view->viewWidth / 2.0f;
    const float centreY = view->viewY + view->viewHeight / 2.0f;
    // The angle is negated because room y grows downwards. A 200 x 100 view at (0, 0) turned by 90
    // degrees has its centre at (100, 50), and its top-left corner lands at about (50, 150).
    const float radians = -view->angle * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    for (int i = 0; i < kCorners; ++i)
    {
        const float dx = view->viewX + kRectCorners[i][0] * view->viewWidth - centreX;
        const float dy = view->viewY + kRectCorners[i][1] * view->viewHeight - centreY;
        out->cornerX[i] = centreX + dx * c - dy * s;
        out->cornerY[i] = centreY + dx * s + dy * c;
    }
    out->quad = true;
    BoundCorners(out);
}

} // namespace

AppSurfaceSettings g_AppSurfaceSettings = {true, false, true, 0, 0, 0, 0};
RoomPortScale g_RoomPortScale = kPortScaleStart;
GUISettings g_GUISettings = kGUIStart;
// Until the first GUI set-up, window and GUI coordinates are the same.
GUITransform g_GUITransform = {kIdentity, kIdentity, kIdentity, 1.0f, 1.0f, 0.0f, 0.0f, {}};
int32_t g_RoomCurrentView = 0;
bool g_RoomDrawingGUI = false;

// Leaves the application surface settings and g_GUITransform alone; the transform keeps its last
// values until GUI_SetupTransform runs again.
void RoomViews_ResetSettings()
{
    g_RoomPortScale = kPortScaleStart;
    g_GUISettings = kGUIStart;
    g_RoomCurrentView = 0;
    // The first call also builds the cache, so the value model must exist by then.
    ViewCameraCache_Clear();
}

bool RoomViews_Enabled(CRoom* handle)
{
    const CRoomRecord* room = Room_FromHandle(handle);
    return room != nullptr && room->enableViews != 0;
}

// On false, `out` is left untouched; on true it is cleared before being filled.
bool RoomViews_ViewArea(CRoom* handle, int32_t index, StepViewArea* out)
{
    const CRoomRecord* room = Room_FromHandle(handle);
    if (room == nullptr || index < 0 || index >= kRoomViewCount)
        return false;
    const RoomView* view = room->views[index];
    if (view == nullptr || view->visible == 0)
        return false;
    *out = {};
    // Without layers, or when the id finds no camera, the view's own rectangle is used.
    CViewCamera* camera = Room_LayersOn() ? Camera_Get(view->cameraId) : nullptr;
    if (camera != nullptr)
        CameraArea(camera, out);
    else
        LegacyArea(view, out);
    return true;
}

void RoomViews_ScrollBackgrounds()
{
    CRoomRecord* room = Room_Current();
    if (room != nullptr)
        room->ScrollBackgrounds();
}

bool RoomViews_OverlayClickSpace(int* width, int* height)
{
    const CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return false;
    const RoomView* first = room->views[0];
    // Only view 0 counts: if it is hidden, the room size is used even when another view is
    // visible.
    if (room->enableViews != 0 && first != nullptr && first->visible != 0)
    {
        *width = first->portWidth;
        *height = first->portHeight;
        return true;
    }
    *width = room->width;
    *height = room->height;
    return true;
}

bool AppSurface_PortInfo(AppSurfaceInfo* out)
{
    // While the surface is not in use, `out` stays as the caller left it.
    if (!AppSurface_InUse())
        return false;
    out->enabled = true;
    out->width = static_cast<float>(Surface_GetWidth(g_ApplicationSurface.id));
    out->height = static_cast<float>(Surface_GetHeight(g_ApplicationSurface.id));
    out->drawScaleX = 1.0f;
    out->drawScaleY = 1.0f;
    return true;
}

// Writes the flags alone; unlike AppSurface_SetEnabled, it does not record the size for a later
// enabling.
void AppSurface_SetFlags(bool enabled, bool drawn)
{
    g_AppSurfaceSettings.enabled = enabled;
    g_AppSurfaceSettings.drawEnabled = drawn;
}

void GUI_GetSize(int32_t* width, int32_t* height)
{
    *width = g_GUISettings.width;
    *height = g_GUISettings.height;
}

void GUI_GetWindowOffset(int32_t* x, int32_t* y)
{
    *x = g_GUISettings.windowOffsetX;
    *y = g_GUISettings.windowOffsetY;
}

bool GUI_IsDrawing()
{
    return g_RoomDrawingGUI;
}

void Camera_RestoreActive(const float view[5], const float viewMatrix[16], const float projMatrix[16])
{
    CViewCamera* camera = g_CameraManager.GetActiveCamera();
    // `view` holds x, y, width, height and angle. This must come first, as it sets matrices
    // computed from the rectangle, which the saved ones then replace. It accepts a null camera.
    Camera_SetViewAreaChecked(camera, view[0], view[1], view[2], view[3], view[4]);
    if (camera == nullptr)
        return;
    Matrix matrix;
    // The size comes from matrix.m because the array parameters are really pointers.
    std::memcpy(matrix.m, viewMatrix, sizeof(matrix.m));
    camera->SetViewMatrix(&matrix);
    std::memcpy(matrix.m, projMatrix, sizeof(matrix.m));
    camera->SetProjMatrix(&matrix);
    // Camera_SetViewArea has already applied the computed matrices, so a second Apply is needed
    // for the restored ones.
    camera->Apply();
}
