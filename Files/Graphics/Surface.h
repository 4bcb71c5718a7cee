// Surfaces: off-screen images that scripts and the engine draw into and then
// draw from (the application surface, effect and filter surfaces, video
// frames, the game's own surfaces), and the render-target stack behind
// surface_set_target / surface_reset_target.
//
// A surface is a record {id, texture id, width, height} in a table keyed by
// id. Its texture is a render-target texture of the texture table. Switching
// the target on slot 0 saves the viewport, the view (2D view or camera), the
// orthographic-2D flag and the four target slots; resetting restores them.
// Main thread only.
#pragma once

#include <cstdint>

class TBitmap;

struct Surface
{
    int32_t id;
    int32_t texture; // texture id of its render-target texture, -1 when none
    int32_t width;
    int32_t height;
};

// Target slots, one per colour attachment.
constexpr int32_t kSurfaceTargetSlots = 4;
// Entries of the render-target stack.
constexpr int32_t kSurfaceStackSize = 17;
// The application surface id before the room drawer makes one; no surface
// ever has it.
constexpr int32_t kApplicationSurfaceNone = static_cast<int32_t>(0xFEEEDEADu);
// Texture-table format of Surface_Create (plain 8-bit RGBA).
constexpr int32_t kSurfaceDefaultFormat = 4;

struct SurfaceStackEntry
{
    int32_t viewport[4]; // x, y, width, height when the target was set
    float view[5];       // x, y, width, height, angle (degrees)
    float viewMatrix[16];
    float projMatrix[16];
    uint8_t ortho2D;
    int32_t targets[kSurfaceTargetSlots];
};

// The application surface: its id (kApplicationSurfaceNone until the room
// drawer sets one) and its size, which follows the surface with that id
// (1 x 1 while it has no texture).
struct ApplicationSurface
{
    int32_t id;
    int32_t width;
    int32_t height;
};
extern ApplicationSurface g_ApplicationSurface;
// The application surface's size before the surface is made (the game-data
// header's window size).
void Surface_SetApplicationSurfaceSize(int32_t width, int32_t height);

// A size asked for by surface_resize on the application surface; the room
// drawing applies it.
struct ApplicationSurfacePendingResize
{
    bool pending;
    int32_t width;
    int32_t height;
};
extern ApplicationSurfacePendingResize g_ApplicationSurfacePendingResize;

// ---- Services of the cameras and the room subsystem -------------------------------------------

// The cameras and the GUI drawing of the room subsystem, filled by
// Wire_SurfaceCameraServices (Files/Run/Wiring.h). Every member may be null:
// then there is no active camera (the 2D view is saved and set), and the room
// drawer is never drawing the GUI.
struct SurfaceCameraServices
{
    // True when a camera is active for drawing; its view area and matrices.
    bool (*getActiveCamera)(float view[5], float viewMatrix[16], float projMatrix[16]);
    // Points the default camera at (x, y, width, height, angle) and makes it
    // the active camera.
    void (*applyDefaultArea)(float x, float y, float width, float height, float angle);
    // Gives the active camera (when there is one) the view area and matrices
    // and applies it.
    void (*restoreActiveCamera)(const float view[5], const float viewMatrix[16], const float projMatrix[16]);
    // True while the room drawer draws the GUI layer.
    bool (*isDrawingGUI)();
    // Viewport and projection over the whole window for GUI drawing.
    void (*guiBeginDraw)();
};
// Copies the table; null restores "nothing available".
void Surface_SetCameraServices(const SurfaceCameraServices* services);
const SurfaceCameraServices& Surface_CameraServices();

// ---- The table --------------------------------------------------------------------------

int32_t Surface_Create(int32_t width, int32_t height, int32_t requestedId);
int32_t Surface_CreateExt(int32_t width, int32_t height, int32_t requestedId, int32_t format);
// Surface_CreateExt by the name video playback uses: format 0 the default
// colour format, 1 one 8-bit channel, 2 two (see GPUTexture.h); -1 when the
// texture cannot be made.
int32_t Surface_CreateWithFormat(int32_t width, int32_t height, int32_t requestedId, int32_t format);
bool Surface_Exists(int32_t id);
// The number of surfaces in the table (the application surface included).
int32_t Surface_CountLive();
// Calls `visit` on every surface of the table, in the table's hash order.
void Surface_ForEach(void (*visit)(const Surface* surface, void* context), void* context);
Surface* Surface_Find(int32_t id);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
void Surface_Free(int32_t id, bool force);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
void Surface_FreeTexture(int32_t id);
bool Surface_Invalidate(int32_t id);
// Every surface's texture deleted (targets reset first), the table emptied,
// the application surface id back to the marker.
void Surface_FreeAll();
// Empties the table without touching the surfaces' textures (the texture
// table has already destroyed them).
void Surface_ForgetAll();
// Frees the table itself at process exit.
void Surface_Shutdown();

// ---- The render-target stack ----------------------------------------------------------

bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t slot);
bool Surface_IsInUse(int32_t id);
int32_t Surface_GetStackDepth();

// ---- Drawing ----------------------------------------------------------------------------

// Each draws the surface's texture through the textured quads and answers
// whether it drew; a missing id draws nothing. Angles are in degrees.
bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                     float alpha);
// Scaled to width x height; nothing unless both and the surface's size are
// above 0.
bool Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha);
// Raises "Trying to use non-existing surface." for a missing id.
bool Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float alpha);
bool Surface_DrawGeneral(int32_t id, uint32_t colour1, uint32_t colour2, uint32_t colour3, float left, float top,
                         float width, float height, float x, float y, float xscale, float yscale, float angle,
                         float alpha, uint32_t colour4);
bool Surface_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float xorigin, float yorigin,
                       float x, float y, float xscale, float yscale, float viewX, float viewY, float viewWidth,
                       float viewHeight, float alpha);

// A new 32-bit bitmap of the region (parts outside the surface transparent
// black), or null.
TBitmap* Surface_GrabBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// interface settled
