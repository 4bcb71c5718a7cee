// The per-frame view update (legacy following, view cameras, the view ports
// and the port scale) and the window size a room asks for.
#include "Files/Room/RoomViews.h"

#include "Files/Code/Instance.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Linux/X11Window.h"

#include <algorithm>
#include <cmath>

namespace
{

// Either flag alone rules an instance out, because Followable wants both bits clear.
constexpr uint32_t kNotFollowable = kInstanceFlagDestroyed | kInstanceFlagDeactivated;

bool Followable(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & kNotFollowable) == 0;
}

// A room may have empty view slots, so a null view counts as one that is not shown.
bool IsVisible(const RoomView* view)
{
    return view != nullptr && view->visible != 0;
}

// The instance a legacy view follows: an object's first active instance,
// or an instance by id.
CInstance* FollowedInstance(int32_t target)
{
    // A negative target means the view follows nothing, and FollowLegacy then leaves its position
    // alone.
    if (target < 0)
        return nullptr;
    // Targets from kViewFollowInstanceBase up are instance ids and the rest object indices. The id
    // test has to come first, since an id must not be looked up as an object.
    if (target >= kViewFollowInstanceBase)
    {
        CInstance* instance = g_InstanceIdMap.Find(target);
        return Followable(instance) ? instance : nullptr;
    }
    const CObjectDefinition* object = Object_Get(target);
    if (object == nullptr)
        return nullptr;
    // This is the object's `instances` list, not the `instancesWithDescendants` list that the
    // collision queries walk. Destroyed or deactivated nodes are passed over, so the view moves on
    // to the next usable instance.
    for (const ObjectInstanceNode* node = object->instances.head; node != nullptr; node = node->next)
    {
        if (Followable(node->instance))
            return node->instance;
    }
    return nullptr;
}

// One axis of following: the target `t` kept `border` inside the view,
// clamped to the room, moved at most `speed` (a negative speed: no limit).
float FollowAxis(float t, float position, float size, float border, float speed, float roomSize)
{
    float next = position;
    // When the two borders meet or overlap there is no free zone between them, so the target is
    // centred. Otherwise the view moves just far enough: with position 100, size 320, border 32
    // and a target at 400, 432 is past the edge at 420, so the view goes to 112.
    if (size <= 2.0f * border)
        next = t - size / 2.0f;
    else if (t - border < position)
        next = t - border;
    else if (t + border > position + size)
        next = t + border - size;
    // The far edge is checked after the near one, so it wins when the view is larger than the
    // room: a size of 800 in a room of 640 gives -160.
    next = std::max(0.0f, next);
    if (next + size > roomSize)
        next = roomSize - size;
    // The speed limit comes last and is measured from the old position, so it can hold the view
    // short of the clamped place for several frames. With speed 5 a move from 100 to 112 stops at
    // 105, and speed 0 freezes the axis.
    if (speed >= 0.0f)
        next = std::clamp(next, position - speed, position + speed);
    return next;
}

void FollowLegacy(RoomView* view, const CRoomRecord* room)
{
    CInstance* instance = FollowedInstance(view->followedObject);
    if (instance == nullptr)
        return;
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(instance, true);
    // Whole coordinates keep the view from shifting by fractions as the target moves: 100.7 is
    // followed as 100, and -0.5 as -1.
    const float ix = std::floor(instance->x);
    const float iy = std::floor(instance->y);
    view->viewX = FollowAxis(ix, view->viewX, view->viewWidth, static_cast<float>(view->borderH),
                             static_cast<float>(view->speedH), static_cast<float>(room->width));
    view->viewY = FollowAxis(iy, view->viewY, view->viewHeight, static_cast<float>(view->borderV),
                             static_cast<float>(view->speedV), static_cast<float>(room->height));
}

// A view without a camera, or whose id finds none, is skipped.
void UpdateCamera(const RoomView* view, int32_t index)
{
    if (view->cameraId == kCameraNone)
        return;
    CViewCamera* camera = Camera_Get(view->cameraId);
    if (camera == nullptr)
        return;
    // The view index is process-wide state, set so that whatever Update runs finds this view as
    // the current one. The earlier value is put back afterwards, so a caller already working in a
    // view keeps its own.
    const int32_t previous = g_RoomCurrentView;
    g_RoomCurrentView = index;
    camera->Update();
    g_RoomCurrentView = previous;
}

// The union of the visible ports. `any` stays false until the first port is taken, and a box still
// empty has an extent of 0, which PortScaleOf turns into a scale of 1.
struct PortBox
{
    float left;
    float top;
    float right;
    float bottom;
    bool any;
};

void Grow(PortBox* box, const RoomView* view)
{
    const float left = static_cast<float>(view->portX);
    const float top = static_cast<float>(view->portY);
    const float right = left + static_cast<float>(view->portWidth);
    const float bottom = top + static_cast<float>(view->portHeight);
    // The first port replaces the box instead of being merged with its zeros, otherwise ports
    // starting at 100 would stretch the box back to 0.
    if (!box->any)
    {
        *box = {left, top, right, bottom, true};
        return;
    }
    box->left = std::min(box->left, left);
    box->top = std::min(box->top, top);
    box->right = std::max(box->right, right);
    box->bottom = std::max(box->bottom, bottom);
}

// Requested size over an extent; an empty extent (no visible port, or only
// ports of no size) leaves the scale at 1 rather than dividing by zero.
float PortScaleOf(int32_t requested, float extent)
{
    return extent > 0.0f ? static_cast<float>(requested) / extent : 1.0f;
}

} // namespace

// Works in two passes: the views move first, then the ports are set up. Legacy following writes
// viewX and viewY, which the second pass hands to ViewPort_Set, so swapping the passes would show
// positions one update old.
void Room_UpdateViews()
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    const bool cameras = Room_LayersOn();
    for (int32_t i = 0; i < kRoomViewCount; ++i)
    {
        RoomView* view = room->views[i];
        if (!IsVisible(view))
            continue;
        if (cameras)
            UpdateCamera(view, i);
        else
            FollowLegacy(view, room);
    }

    PortBox box = {};
    for (int32_t i = 0; i < kRoomViewCount; ++i)
    {
        // Each slot is cleared before the visibility test, so a view that has just been hidden
        // does not keep its old port.
        ViewPort_Remove(i);
        const RoomView* view = room->views[i];
        if (!IsVisible(view))
            continue;
        ViewPort_Set(i, view->surface, view->cameraId, static_cast<float>(view->portX), static_cast<float>(view->portY),
                     static_cast<float>(view->portWidth), static_cast<float>(view->portHeight), view->viewX,
                     view->viewY, view->viewWidth, view->viewHeight, view->angle);
        Grow(&box, view);
    }
    // Ports at 0 to 320 and 320 to 640 make a box 640 wide, and a requested width of 1280 then
    // gives a scale of 2.
    g_RoomPortScale.x = PortScaleOf(g_AppSurfaceSettings.requestedWidth, box.right - box.left);
    g_RoomPortScale.y = PortScaleOf(g_AppSurfaceSettings.requestedHeight, box.bottom - box.top);
}

void Room_UpdateViewsChecked()
{
    const CRoomRecord* room = Room_Current();
    if (room != nullptr && room->enableViews != 0)
    {
        Room_UpdateViews();
        return;
    }
    // Reached with no room as well as with views switched off, so no port outlives the views it
    // came from.
    for (int32_t i = 0; i < kViewPortRoomViews; ++i)
        ViewPort_Remove(i);
}

void Room_ApplyWindowSize()
{
    const CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    // The edges are summed in 64 bits: a script may set any int port.
    int64_t width = room->width;
    int64_t height = room->height;
    if (room->enableViews != 0)
    {
        // With views on, the room's own size no longer counts. The window reaches from 0 to the
        // furthest visible port edge, so a port at 100 with width 640 asks for 740, and the
        // minimum size stands when no view is visible.
        width = kRoomWindowMinSize;
        height = kRoomWindowMinSize;
        for (const RoomView* view : room->views)
        {
            if (!IsVisible(view))
                continue;
            width = std::max(width, int64_t(view->portX) + view->portWidth);
            height = std::max(height, int64_t(view->portY) + view->portHeight);
        }
    }
    const int32_t displayWidth = Display_GetWidth();
    const int32_t displayHeight = Display_GetHeight();
    // A display size of zero or less sets no cap, rather than shrinking the window to nothing.
    if (displayWidth > 0)
        width = std::min<int64_t>(width, displayWidth);
    if (displayHeight > 0)
        height = std::min<int64_t>(height, displayHeight);
    // Without a display cap the 64-bit sum may not fit an int32: an edge of 2147483647 + 640 is
    // held at INT32_MAX before the cast.
    const int32_t fitWidth = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
    const int32_t fitHeight = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
    int currentWidth = 0;
    int currentHeight = 0;
    Gfx_GetScreenSize(&currentWidth, &currentHeight);
    // The screen size is set only when it differs, so repeated calls with unchanged views do
    // nothing.
    if (fitWidth != currentWidth || fitHeight != currentHeight)
        Gfx_SetScreenSize(fitWidth, fitHeight);
}
