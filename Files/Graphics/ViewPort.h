// View ports and the window-to-room mapping.
//
// A room is shown through up to eight views: a rectangle of the room (the
// view) drawn into a rectangle of the application surface (the port). The
// room drawer copies the visible views into the view-port table whenever it
// sets a room up (ViewPort_Set); this module keeps the table and answers
// what input needs: which port lies under a window point, where a window
// point falls in the room, and the reverse. It also says where the
// application surface is shown inside the window (letter-boxed when the
// aspect ratio is kept).
//
// Window positions are window pixels with y down; room positions are room
// pixels. Newer data (header major version above 1) maps through the views'
// cameras; older data through the view rectangles and angles.
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kViewPortCount = 32;
// Room views fill entries 0..kViewPortRoomViews-1; nothing fills the rest.
constexpr int32_t kViewPortRoomViews = 8;
constexpr int32_t kViewPortScreenTarget = -1;
// Below these |angle|s (degrees) a mapping ignores the rotation.
constexpr float kViewPortWindowToRoomAngleEpsilon = 0.0001f;
constexpr float kViewPortRoomToWindowAngleEpsilon = 0.01f;
constexpr int32_t kViewPortNone = -1;

struct ViewPortEntry
{
    uint8_t active;
    float viewX; // the room rectangle the view shows
    float viewY;
    float viewWidth;
    float viewHeight;
    float portX; // where it is drawn on the application surface
    float portY;
    float portWidth;
    float portHeight;
    float angle;           // view rotation in degrees
    int32_t targetSurface; // -1: the screen
    int32_t camera;        // the view's camera id
};

struct ViewPortTable
{
    ViewPortEntry entries[kViewPortCount];
    int32_t count; // active entries
};
extern ViewPortTable g_ViewPorts;

// ---- The table ------------------------------------------------------------------------

// Runner initialisation: the application-surface flags on (through the
// services), every entry inactive, count 0.
void ViewPort_InitAll();
// Ignored for an index outside 0..31; counts an entry that was inactive.
void ViewPort_Set(int32_t index, int32_t targetSurface, int32_t camera, float portX, float portY, float portWidth,
                  float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle);
// Ignored outside 0..31; uncounts an active entry (its fields stay).
void ViewPort_Remove(int32_t index);
void ViewPort_RemoveAll();

// ---- Mapping ---------------------------------------------------------------------------

// The window rectangle in which the application surface is shown.
void AppSurface_GetDisplayRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// Window point -> room point through one port (index 0..31; others map
// nothing and leave the outputs untouched).
void ViewPort_MapWindowToRoom(int32_t index, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// The same, only for an active entry with a non-zero port size; otherwise
// the outputs are untouched.
void ViewPort_WindowToRoomForView(int32_t index, int32_t windowX, int32_t windowY, int32_t* x, int32_t* y);
// The port under a window point (the highest index wins), or -1.
int32_t ViewPort_FindAtWindowPoint(int32_t windowX, int32_t windowY);
// Window point -> room point through the port under it (see ViewPort.cpp
// for the cases without a room or without a screen view).
void ViewPort_WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// Room point -> window point through one port.
void ViewPort_RoomToWindow(int32_t index, int32_t* windowX, int32_t* windowY, float roomX, float roomY);

// ---- Mouse -----------------------------------------------------------------------------

// A device's (0..9) mouse position in room coordinates; 0 for another device.
int32_t Mouse_GetRoomX(int32_t device);
int32_t Mouse_GetRoomY(int32_t device);
void Mouse_GetRoomXY(int32_t* x, int32_t* y, int32_t device);
// Device 0's window position (window_mouse_get_x / _y).
int32_t Mouse_GetWindowX();
int32_t Mouse_GetWindowY();
// Device 0's position through a port (window_view_mouse_get_x / _y); 0 for
// an inactive entry or a zero port size.
int32_t Mouse_GetViewX(int32_t index);
int32_t Mouse_GetViewY(int32_t index);
// Moves the pointer to the window point of a room point, through one port or
// through the lowest active port.
void ViewPort_WarpMouseInView(int32_t index, float roomX, float roomY);
void ViewPort_WarpMouse(float roomX, float roomY);
// Window point -> GUI point (integer arithmetic).
void Window_ToGUI(int32_t windowX, int32_t windowY, int32_t* guiX, int32_t* guiY);

// ---- Services of other subsystems (filled by Wire_ViewPortServices, Files/Run/Wiring.h) ----

// What the application surface shows.
struct AppSurfaceInfo
{
    bool enabled;  // application_surface_enable
    float width;   // the surface's size
    float height;
    float drawScaleX; // its draw scale on the window
    float drawScaleY;
};

// The room drawer, the application surface, the display options and the
// view cameras, filled by Wire_ViewPortServices (Files/Run/Wiring.h). A null
// member takes the stated default.
struct ViewPortServices
{
    // The application surface; false or null: there is none and drawing goes
    // straight to the window (size = the window, scale 1, not enabled).
    bool (*appSurface)(AppSurfaceInfo* out);
    // ViewPort_InitAll sets the application-surface-enabled and -drawn flags.
    // Null: nothing to set.
    void (*setAppSurfaceFlags)(bool enabled, bool drawn);
    // The keep-aspect-ratio option. Null: the back end's, as recorded at
    // its start (Gfx_GetKeepAspectRatio).
    bool (*keepAspectRatio)();
    // A camera's inverse view-projection and view-projection matrices (row
    // vectors, translation in 12..14), rebuilt first when dirty; false when
    // no camera has the id. Null: there are no cameras.
    bool (*cameraInvViewProj)(int32_t camera, float out[16]);
    bool (*cameraViewProj)(int32_t camera, float out[16]);
    // The GUI size (a negative width or height: unset) and offset. Null: unset, 0.
    void (*guiSize)(int32_t* width, int32_t* height);
    void (*guiOffset)(int32_t* x, int32_t* y);
};
// Copies the table; null restores the defaults.
void ViewPort_SetServices(const ViewPortServices* services);
const ViewPortServices& ViewPort_Services();

// interface settled
