// The view-port table, the application surface's place in the window, and
// the mappings between window, room and GUI positions.
#include "Files/Graphics/ViewPort.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameData.h"
#include "Linux/X11Window.h"

// Keeps a table of view and port rectangles and converts points between window, application
// surface, room and GUI. A window point first loses the letter-box bars and is scaled to surface
// pixels, is then made relative to a port, and goes to the room through a camera matrix or through
// the view rectangle and angle, depending on the data version. The mouse queries and the pointer
// warps are thin layers over these mappings. All of them read two shared tables, the ports and the
// services; ViewPort_InitAll empties the first, so ports have to be set after it.
ViewPortTable g_ViewPorts = {};

namespace
{

constexpr float kDegreesToRadians = 0.017453292f;
// Inverse view-projection and view-projection: x row, y row, w column.
constexpr int kM00 = 0, kM01 = 1, kM03 = 3, kM10 = 4, kM11 = 5, kM13 = 7, kM30 = 12, kM31 = 13, kM33 = 15;
constexpr int kMatrixFloats = 16;

// All members start null, and each use tests its member first, so the mappings work before
// ViewPort_SetServices has run.
ViewPortServices s_Services = {};

// float -> int as a C cast truncates, but defined for every input: NaN is 0
// and values outside the int range stop at its ends (a zero-sized port or
// window divides by zero).
int32_t TruncToInt(double value)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // Both int limits are exact as doubles, so the comparison itself loses nothing; 3e9 gives
    // 2147483647.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Nearest integer, halves to even.
int32_t Nearest(double value)
{
    if (std::isnan(value))
        return 0;
    // nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
    return TruncToInt(std::nearbyint(value));
}

bool IsNewerData()
{
    return GameData_IsMajorVersion2();
}

bool InRange(int32_t index)
{
    return index >= 0 && index < kViewPortCount;
}

// The application surface as the mappings see it: without one, drawing goes
// to the window at scale 1.
AppSurfaceInfo AppSurface()
{
    AppSurfaceInfo info = {};
    // A surface without a positive width and height counts as no surface, which keeps later
    // divisions by its size from being divisions by zero.
    if (s_Services.appSurface != nullptr && s_Services.appSurface(&info) && info.width > 0.0f && info.height > 0.0f)
        return info;
    // The service may have filled part of the structure before it was turned down, so every field
    // is set again.
    info.enabled = false;
    info.width = static_cast<float>(Window_GetWidth());
    info.height = static_cast<float>(Window_GetHeight());
    info.drawScaleX = 1.0f;
    info.drawScaleY = 1.0f;
    return info;
}

bool KeepAspectRatio()
{
    return s_Services.keepAspectRatio != nullptr ? s_Services.keepAspectRatio() : Gfx_GetKeepAspectRatio();
}

// A window point in application-surface pixels (before the port offset).
void WindowToSurface(int32_t windowX, int32_t windowY, int32_t* sx, int32_t* sy)
{
    // Removes the bar, then scales by surface size over shown size. For a 320x240 surface in a
    // 1280x720 window with the aspect kept and a draw scale of 1, left is 160 and the shown width
    // 960, so window x 640 becomes 480 / 3 = 160. A point on a bar gives a position outside the
    // surface.
    int32_t left, top, right, bottom;
    AppSurface_GetDisplayRect(&left, &top, &right, &bottom);
    const AppSurfaceInfo app = AppSurface();
    // The bars on both sides are equally wide, so twice the left one comes off. A window of no
    // size makes this 0; the division then gives infinity or NaN, which TruncToInt turns into a
    // defined int.
    const float shownWidth = static_cast<float>(Window_GetWidth() - 2 * left);
    const float shownHeight = static_cast<float>(Window_GetHeight() - 2 * top);
    *sx = TruncToInt(app.width / shownWidth / app.drawScaleX * static_cast<float>(windowX - left));
    *sy = TruncToInt(static_cast<float>(windowY - top) * (app.height / shownHeight / app.drawScaleY));
}

bool HasPortSize(const ViewPortEntry& entry)
{
    // Only an exact zero fails, because the port size is used as a divisor.
    return entry.portWidth != 0.0f && entry.portHeight != 0.0f;
}

// Entry i is a screen view of the current room that is shown.
bool IsScreenView(const CRoomRecord* room, int32_t index)
{
    // Needs a non-null room and an index within the room views. The room's visible flag is read at
    // each call, so a view hidden after ViewPort_Set drops out at once although its entry is still
    // active.
    const ViewPortEntry& entry = g_ViewPorts.entries[index];
    const RoomView* view = room->views[index];
    return entry.active != 0 && view != nullptr && view->visible != 0 && entry.targetSurface == kViewPortScreenTarget;
}

int32_t CountScreenViews(const CRoomRecord* room)
{
    int32_t count = 0;
    for (int32_t i = 0; i < kViewPortRoomViews; ++i)
    {
        if (IsScreenView(room, i))
            ++count;
    }
    return count;
}

// Whether a window point falls on entry i; `mappedX/Y` is the point mapped
// through it (older data tests the room point, newer data the surface point).
bool PortContains(int32_t index, int32_t windowX, int32_t windowY, int32_t mappedX, int32_t mappedY)
{
    // The ranges include the start and exclude the end, so ports side by side share no pixel: with
    // ports at 0 and 320, each 320 wide, surface x 320 belongs to the second.
    const ViewPortEntry& entry = g_ViewPorts.entries[index];
    if (IsNewerData())
    {
        int32_t sx, sy;
        WindowToSurface(windowX, windowY, &sx, &sy);
        return sx >= entry.portX && sx < entry.portX + entry.portWidth && sy >= entry.portY &&
               sy < entry.portY + entry.portHeight;
    }
    return mappedX >= entry.viewX && mappedX < entry.viewX + entry.viewWidth && mappedY >= entry.viewY &&
           mappedY < entry.viewY + entry.viewHeight;
}

// The search of FindAtWindowPoint and WindowToRoom, from index 7 down. The
// port that passes, or -1; `lastX/Y` receive each mapping made and `mapped`
// says whether there was one. Zero-sized ports are skipped: they map nothing.
int32_t SearchPorts(const CRoomRecord* room, int32_t windowX, int32_t windowY, int32_t* lastX, int32_t* lastY,
                    bool* mapped)
{
    *mapped = false;
    for (int32_t i = kViewPortRoomViews - 1; i >= 0; --i)
    {
        if (!IsScreenView(room, i) || !HasPortSize(g_ViewPorts.entries[i]))
            continue;
        // The outputs are written before the hit test. When no port contains the point they keep
        // the mapping of the last port tried, the lowest usable index, and ViewPort_WindowToRoom
        // relies on that.
        ViewPort_MapWindowToRoom(i, windowX, windowY, lastX, lastY);
        *mapped = true;
        if (PortContains(i, windowX, windowY, *lastX, *lastY))
            return i;
    }
    return kViewPortNone;
}

// The room point of a window point when no screen view shows the room: the
// room stretched over the shown area.
void MapByRoomSize(const CRoomRecord* room, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    // Goes straight from the shown area to the room without passing through surface pixels. With
    // left 160, a shown width of 960 and a room 640 wide, window x 640 gives 480 * 640 / 960 =
    // 320.
    int32_t left, top, right, bottom;
    AppSurface_GetDisplayRect(&left, &top, &right, &bottom);
    const double shownWidth = static_cast<double>(Window_GetWidth() - 2 * left);
    const double shownHeight = static_cast<double>(Window_GetHeight() - 2 * top);
    *roomX = TruncToInt(static_cast<double>(windowX - left) * room->width / shownWidth);
    *roomY = TruncToInt(static_cast<double>(windowY - top) * room->height / shownHeight);
}

void MapThroughCamera(const ViewPortEntry& entry, int64_t px, int64_t py, int32_t* roomX, int32_t* roomY)
{
    float m[kMatrixFloats];
    // Without a camera the offset into the port, in surface pixels, is itself the answer. The
    // matrix is read only after the service has reported success.
    if (s_Services.cameraInvViewProj == nullptr || !s_Services.cameraInvViewProj(entry.camera, m))
    {
        *roomX = TruncToInt(static_cast<double>(px));
        *roomY = TruncToInt(static_cast<double>(py));
        return;
    }
    // Takes the offset into the port to the range -1..1 that the inverse matrix expects: 160 into
    // a port 640 wide gives -0.5. The 0.5 added to the products below makes the truncation round,
    // so 99.6 becomes 100.
    const float nx = static_cast<float>(px) / entry.portWidth * 2.0f - 1.0f;
    const float ny = static_cast<float>(py) / entry.portHeight * 2.0f - 1.0f;
    *roomX = TruncToInt(nx * m[kM00] + ny * m[kM10] + m[kM30] + 0.5f);
    *roomY = TruncToInt(nx * m[kM01] + ny * m[kM11] + m[kM31] + 0.5f);
}

void MapThroughView(const ViewPortEntry& entry, int64_t px, int64_t py, int32_t* roomX, int32_t* roomY)
{
    // Scales from port size to view size: offset 100 in a port 640 wide showing a view 320 wide
    // gives 50. The result is still relative to the view's corner.
    const float v = static_cast<float>(px) * entry.viewWidth / entry.portWidth;
    const float u = static_cast<float>(py) * entry.viewHeight / entry.portHeight;
    if (std::fabs(entry.angle) < kViewPortWindowToRoomAngleEpsilon)
    {
        *roomX = Nearest(v + entry.viewX);
        *roomY = Nearest(u + entry.viewY);
        return;
    }
    // Rotates about the centre of the view, with the angle negated because ViewPort_RoomToWindow
    // turns the other way. At 90 degrees a point 10 right of the centre lands 10 below it.
    const float radians = -entry.angle * kDegreesToRadians;
    const float k = std::cos(radians);
    const float s = std::sin(radians);
    const float hw = entry.viewWidth / 2.0f;
    const float hh = entry.viewHeight / 2.0f;
    *roomX = Nearest(entry.viewX + hw + k * (v - hw) + s * (u - hh));
    *roomY = Nearest(entry.viewY + hh - s * (v - hw) + k * (u - hh));
}

} // namespace

// ---- The table ------------------------------------------------------------------------------

const ViewPortServices& ViewPort_Services()
{
    return s_Services;
}

void ViewPort_SetServices(const ViewPortServices* services)
{
    // The whole table is replaced, so a member left null here also drops the one set earlier.
    s_Services = services != nullptr ? *services : ViewPortServices{};
}

void ViewPort_InitAll()
{
    // The flags go out only at this moment, so the services have to be set before this call for
    // them to arrive.
    if (s_Services.setAppSurfaceFlags != nullptr)
        s_Services.setAppSurfaceFlags(true, true);
    g_ViewPorts = {};
}

void ViewPort_Set(int32_t index, int32_t targetSurface, int32_t camera, float portX, float portY, float portWidth,
                  float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle)
{
    if (!InRange(index))
        return;
    ViewPortEntry& entry = g_ViewPorts.entries[index];
    // Must be tested before the flag is set below; setting an active entry again then leaves the
    // count alone.
    if (entry.active == 0)
        ++g_ViewPorts.count;
    entry.active = 1;
    entry.viewX = viewX;
    entry.viewY = viewY;
    entry.viewWidth = viewWidth;
    entry.viewHeight = viewHeight;
    entry.portX = portX;
    entry.portY = portY;
    entry.portWidth = portWidth;
    entry.portHeight = portHeight;
    entry.angle = angle;
    entry.targetSurface = targetSurface;
    entry.camera = camera;
}

void ViewPort_Remove(int32_t index)
{
    // The active test keeps a second removal of the same index from lowering the count again.
    if (!InRange(index) || g_ViewPorts.entries[index].active == 0)
        return;
    g_ViewPorts.entries[index].active = 0;
    --g_ViewPorts.count;
}

void ViewPort_RemoveAll()
{
    for (ViewPortEntry& entry : g_ViewPorts.entries)
        entry.active = 0;
    g_ViewPorts.count = 0;
}

// ---- Mapping ----------------------------------------------------------------------------------

void AppSurface_GetDisplayRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    const int32_t windowWidth = Window_GetWidth();
    const int32_t windowHeight = Window_GetHeight();
    *left = 0;
    *top = 0;
    *right = windowWidth;
    *bottom = windowHeight;
    const AppSurfaceInfo app = AppSurface();
    // The full window is already in the outputs, so leaving here means the surface is stretched
    // over all of it.
    if (!KeepAspectRatio() || !app.enabled)
        return;
    const float w = static_cast<float>(windowWidth);
    const float h = static_cast<float>(windowHeight);
    const float aspect = app.width / app.height;
    // At full window width the picture is lower than the window, so the bars go above and below. A
    // surface of aspect 2 in an 800x600 window is 400 high: top 100, bottom 500, while left and
    // right stay at the window's edges.
    if (w / aspect < h)
    {
        const int32_t shownTop = TruncToInt((h - w / aspect) * 0.5f);
        *top = shownTop;
        *bottom = TruncToInt(static_cast<float>(shownTop) + w / aspect);
        return;
    }
    // Otherwise the full height is used and the bars go left and right: a 320x240 surface in a
    // 1280x720 window gets left 160 and right 1120.
    const int32_t shownLeft = TruncToInt((w - aspect * h) * 0.5f);
    *left = shownLeft;
    *right = TruncToInt(static_cast<float>(shownLeft) + aspect * h);
}

void ViewPort_MapWindowToRoom(int32_t index, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    // The outputs are not written in this case, so a caller that cannot vouch for the index has to
    // set them beforehand.
    if (!InRange(index))
        return;
    const ViewPortEntry& entry = g_ViewPorts.entries[index];
    int32_t sx, sy;
    WindowToSurface(windowX, windowY, &sx, &sy);
    // A script may set a port anywhere in the int range: the point's offset
    // into the port is taken in 64 bits.
    const int64_t px = int64_t{sx} - TruncToInt(entry.portX);
    const int64_t py = int64_t{sy} - TruncToInt(entry.portY);
    if (IsNewerData())
        MapThroughCamera(entry, px, py, roomX, roomY);
    else
        MapThroughView(entry, px, py, roomX, roomY);
}

void ViewPort_WindowToRoomForView(int32_t index, int32_t windowX, int32_t windowY, int32_t* x, int32_t* y)
{
    if (!InRange(index))
        return;
    const ViewPortEntry& entry = g_ViewPorts.entries[index];
    // Unlike the search over the ports, this asks neither for the room's visible flag nor for the
    // screen as target.
    if (entry.active != 0 && HasPortSize(entry))
        ViewPort_MapWindowToRoom(index, windowX, windowY, x, y);
}

int32_t ViewPort_FindAtWindowPoint(int32_t windowX, int32_t windowY)
{
    const CRoomRecord* room = Room_Current();
    // The null test has to come first, since counting reads the room's views.
    if (room == nullptr || CountScreenViews(room) == 0)
        return kViewPortNone;
    int32_t x = 0, y = 0;
    bool mapped = false;
    // Only the index matters here; the mapped point is dropped.
    return SearchPorts(room, windowX, windowY, &x, &y, &mapped);
}

void ViewPort_WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    const CRoomRecord* room = Room_Current();
    // Without a room there is nothing to scale to, so only the bars are taken off.
    if (room == nullptr)
    {
        int32_t left, top, right, bottom;
        AppSurface_GetDisplayRect(&left, &top, &right, &bottom);
        *roomX = windowX - left;
        *roomY = windowY - top;
        return;
    }
    if (CountScreenViews(room) == 0)
    {
        MapByRoomSize(room, windowX, windowY, roomX, roomY);
        return;
    }
    bool mapped = false;
    // The returned index is ignored on purpose: a point outside every port still gets a room
    // position from the last port mapped.
    SearchPorts(room, windowX, windowY, roomX, roomY, &mapped);
    // Every shown view has a zero-sized port: nothing was mapped, so the
    // room size over the shown area is the only mapping there is.
    if (!mapped)
        MapByRoomSize(room, windowX, windowY, roomX, roomY);
}

void ViewPort_RoomToWindow(int32_t index, int32_t* windowX, int32_t* windowY, float roomX, float roomY)
{
    *windowX = Nearest(roomX);
    *windowY = Nearest(roomY);
    // The rounded room point is already in the outputs, so each early return from here on leaves
    // it as the result.
    if (!InRange(index))
        return;
    const ViewPortEntry& entry = g_ViewPorts.entries[index];
    if (entry.active == 0 || entry.viewWidth == 0.0f || entry.viewHeight == 0.0f)
        return;
    if (IsNewerData())
    {
        float m[kMatrixFloats];
        if (s_Services.cameraViewProj == nullptr || !s_Services.cameraViewProj(entry.camera, m))
            return;
        // The products are divided by w to reach -1..1, then halved and shifted to a fraction of
        // the port: -0.5 gives 0.25, which is 160 in a port 640 wide at x 0.
        const float w = roomX * m[kM03] + roomY * m[kM13] + m[kM33];
        *windowX = TruncToInt(entry.portX + (0.5f + (roomX * m[kM00] + roomY * m[kM10] + m[kM30]) / w * 0.5f) *
                                                 entry.portWidth);
        *windowY = TruncToInt(entry.portY + (0.5f + (roomX * m[kM01] + roomY * m[kM11] + m[kM31]) / w * 0.5f) *
                                                 entry.portHeight);
        return;
    }
    const float a = (roomX - entry.viewX) * entry.portWidth / entry.viewWidth;
    const float b = (roomY - entry.viewY) * entry.portHeight / entry.viewHeight;
    // This threshold is coarser than the one for window to room: an angle of 0.005 is ignored here
    // but applied there.
    if (std::fabs(entry.angle) < kViewPortRoomToWindowAngleEpsilon)
    {
        *windowX = Nearest(entry.portX + a);
        *windowY = Nearest(b + entry.portY);
        return;
    }
    // The scaling to port size has been done, so the rotation is about the centre of the port, not
    // of the view.
    const float radians = entry.angle * kDegreesToRadians;
    const float k = std::cos(radians);
    const float s = std::sin(radians);
    const float hw = entry.portWidth / 2.0f;
    const float hh = entry.portHeight / 2.0f;
    *windowX = Nearest(entry.portX + hw + k * (a - hw) + s * (b - hh));
    *windowY = Nearest(entry.portY + hh - s * (a - hw) + k * (b - hh));
}

// ---- Mouse ------------------------------------------------------------------------------------

void Mouse_GetRoomXY(int32_t* x, int32_t* y, int32_t device)
{
    *x = 0;
    *y = 0;
    if (device < 0 || device >= kIOMouseDevices)
        return;
    const int32_t windowX = IO_GetMouseX(device);
    const int32_t windowY = IO_GetMouseY(device);
    // Without a room the raw window position is given, bars included, whereas
    // ViewPort_WindowToRoom would take them off.
    if (Room_Current() == nullptr)
    {
        *x = windowX;
        *y = windowY;
        return;
    }
    ViewPort_WindowToRoom(windowX, windowY, x, y);
}

int32_t Mouse_GetRoomX(int32_t device)
{
    // These may start unset because Mouse_GetRoomXY writes zeros before anything else.
    int32_t x, y;
    Mouse_GetRoomXY(&x, &y, device);
    return x;
}

int32_t Mouse_GetRoomY(int32_t device)
{
    int32_t x, y;
    Mouse_GetRoomXY(&x, &y, device);
    return y;
}

int32_t Mouse_GetWindowX()
{
    return IO_GetMouseX(0);
}

int32_t Mouse_GetWindowY()
{
    return IO_GetMouseY(0);
}

int32_t Mouse_GetViewX(int32_t index)
{
    // The zeros are the answer for a refused index, since the mapping then leaves its outputs
    // alone.
    int32_t x = 0, y = 0;
    ViewPort_WindowToRoomForView(index, Mouse_GetWindowX(), Mouse_GetWindowY(), &x, &y);
    return x;
}

int32_t Mouse_GetViewY(int32_t index)
{
    int32_t x = 0, y = 0;
    ViewPort_WindowToRoomForView(index, Mouse_GetWindowX(), Mouse_GetWindowY(), &x, &y);
    return y;
}

void ViewPort_WarpMouseInView(int32_t index, float roomX, float roomY)
{
    int32_t windowX, windowY;
    // Both outputs are written even for an index that cannot be mapped; the pointer then goes to
    // the rounded room point.
    ViewPort_RoomToWindow(index, &windowX, &windowY, roomX, roomY);
    Window_WarpPointer(windowX, windowY);
}

void ViewPort_WarpMouse(float roomX, float roomY)
{
    for (int32_t i = 0; i < kViewPortCount; ++i)
    {
        const ViewPortEntry& entry = g_ViewPorts.entries[i];
        if (entry.active == 0)
            continue;
        // Only the first active entry counts. If its view has no size the pointer stays where it
        // is, and later entries are not tried.
        if (entry.viewWidth == 0.0f || entry.viewHeight == 0.0f)
            return;
        ViewPort_WarpMouseInView(i, roomX, roomY);
        return;
    }
}

void Window_ToGUI(int32_t windowX, int32_t windowY, int32_t* guiX, int32_t* guiY)
{
    // Held in 64 bits because the size is multiplied by the position before dividing; 100000 *
    // 100000 would not fit in an int.
    const int64_t windowWidth = Window_GetWidth();
    const int64_t windowHeight = Window_GetHeight();
    int32_t guiWidth = -1, guiHeight = -1, offsetX = 0, offsetY = 0;
    if (s_Services.guiSize != nullptr)
        s_Services.guiSize(&guiWidth, &guiHeight);
    if (s_Services.guiOffset != nullptr)
        s_Services.guiOffset(&offsetX, &offsetY);
    // A negative size, also the starting value when there is no service, means the window's own
    // size and so a scale of 1. A size of 0 is taken as it is and maps every point to 0 in a
    // window that has a size.
    const int64_t sizeX = guiWidth < 0 ? windowWidth : guiWidth;
    const int64_t sizeY = guiHeight < 0 ? windowHeight : guiHeight;
    // The offset comes off before scaling, so it counts in window pixels. With window width 1280,
    // GUI width 320 and offset 40, window x 680 gives 320 * 640 / 1280 = 160.
    const int64_t dx = static_cast<int64_t>(windowX) - offsetX;
    const int64_t dy = static_cast<int64_t>(windowY) - offsetY;
    // A window of no size has no scale; the point is only moved by the offset.
    *guiX = static_cast<int32_t>(windowWidth > 0 ? sizeX * dx / windowWidth : dx);
    *guiY = static_cast<int32_t>(windowHeight > 0 ? sizeY * dy / windowHeight : dy);
}
