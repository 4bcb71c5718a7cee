// Room drawing, once per step: the current room into the application surface
// (or straight into the window) through each visible view or once for the
// whole room, the Draw-type events of the instances in layer or depth order,
// the layer walk with its layer scripts, shaders and effect hooks, the legacy
// depth-merged drawing of rooms without layers, then the copy of the
// application surface to the window, the GUI events and the cursor sprite.
//
// The view set-up (ports, port scale, cameras), the application surface and
// the GUI transform are Files/Room/RoomViews.h's; how each kind of layer
// element is drawn is Files/Room/LayerDraw.h's. The current view index and
// the drawing-GUI flag live there too (g_RoomCurrentView, g_RoomDrawingGUI).
//
// "View bounds" are the room rectangle the view sees (Gfx_GetViewBounds()).
// Main thread only.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Graphics/GraphicsStart.h"

#include <cstdint>

class CInstance;
class ZkObjectBase;
struct CLayerRecord;

// ---- Event numbers and limits ---------------------------------------------------------

constexpr int32_t kRoomDrawEventType = 8;
constexpr int32_t kRoomDrawEventDraw = 0;
constexpr int32_t kRoomDrawEventGUI = 64;
constexpr int32_t kRoomDrawEventBegin = 72;
constexpr int32_t kRoomDrawEventEnd = 73;
constexpr int32_t kRoomDrawEventGUIBegin = 74;
constexpr int32_t kRoomDrawEventGUIEnd = 75;
constexpr int32_t kRoomDrawEventPreDraw = 76;
constexpr int32_t kRoomDrawEventPostDraw = 77;

// An instance receives Draw-type events when (flags AND this) is the visible
// bit alone: visible, not marked for deletion, not deactivated.
constexpr uint32_t kRoomDrawEventMask = 0x13u;
constexpr uint32_t kRoomDrawEventVisible = 0x10u;

// Legacy drawing depths: background slots, foreground slots and after them;
// an instance, tile or particle depth is capped at kRoomLegacyItemDepthMax.
constexpr float kRoomLegacyBackgroundDepth = 12000.0f;
constexpr float kRoomLegacyForegroundDepth = -12000.0f;
constexpr float kRoomLegacyAfterForegroundDepth = -13000.0f;
constexpr float kRoomLegacyItemDepthMax = 11000.0f;
// The cursor sprite is drawn at this z in view space.
constexpr float kRoomCursorDepth = 16000.0f;

// Particle depths: RoomDrawServices answers kRoomParticleDepthNone when there
// is no particle system; a depth at or below kRoomParticleDepthExhausted means
// that none remains.
constexpr float kRoomParticleDepthNone = -1000000000.0f;
constexpr float kRoomParticleDepthExhausted = -100000000.0f;

// Room clears: colour, depth and stencil / depth and stencil only.
constexpr uint32_t kRoomClearAll = 7u;
constexpr uint32_t kRoomClearDepthStencil = 6u;
constexpr uint32_t kRoomClearColourOpaque = 0xFF000000u;

// The names of the effect members called around a layer.
constexpr const char* kLayerEffectBeginMember = "layer_begin";
constexpr const char* kLayerEffectEndMember = "layer_end";

constexpr const char* kUnbalancedSurfaceStackText =
    "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

// ---- Drawing state ------------------------------------------------------------------------

// Microseconds spent in surface resets and clears this frame; the debug
// overlay clears it at every frame end (Room_ClearGPUWaitTime).
extern int64_t g_RoomGPUWaitTime;
void Room_ClearGPUWaitTime();
// The texture id of the surface a view draws into; kRoomViewSurfaceNone while
// the view draws to the frame (texture ids start at 0, so 0 cannot mean none).
constexpr int32_t kRoomViewSurfaceNone = -1;
extern int32_t g_RoomViewSurfaceTexture;

// layer_force_draw_depth: while enabled, every layer is drawn at `depth`
// instead of its own. Both start at zero and live for the whole run.
struct ForcedDrawDepthSetting
{
    uint8_t enabled;
    float depth;
};
extern ForcedDrawDepthSetting ForcedDrawDepth;

// The current default drawing depth: the depth the room drawing has set for
// what it draws now (the forced depth or the depth of the layer being drawn,
// the legacy slot and item depths, 0 once the room is drawn). Whatever is
// drawn without an instance of its own lands there: draw_tile and
// draw_tilemap for a `self` that is no instance.
float RoomDraw_CurrentDepth();

// The frame of the cursor sprite (cursor_sprite is g_GameState.cursorSprite).
extern float g_RoomCursorImageIndex;

// ---- Drawing -------------------------------------------------------------------------------

// The frame of the current room; nothing without one.
void DrawRoom();
// The room into the current target for one view.
void DrawTheRoom(const GfxRect& bounds);
// The current room's layers, from the greatest depth to the smallest.
void RoomLayers_DrawAll(const GfxRect& bounds);

// One Draw-type event over the current room (by layer, or by depth in a room
// without layers).
void Room_PerformDrawEvent(const GfxRect& bounds, int32_t type, int32_t number);
// The same without setting drawing depths; with `clear`, the window is
// cleared with the window colour just before the first event runs. True when
// that clear happened.
bool Room_PerformPreDrawEvent(const GfxRect& bounds, int32_t type, int32_t number, bool clear);
// Whether running a Draw-type event over the current room would run nothing
// at all: a room of layers where no layer has had a script and no object
// with the event has a live instance (no room: true). A room without layers
// answers false.
bool Room_DrawEventRunsNothing(int32_t type, int32_t number);

// A layer's begin or end script: a method (run as the camera table's script
// instance unless bound to its own) or a script index (-1 none; run as
// LayerScriptInstance, made here when missing, which carries the on-layer
// flag and the layer id while it runs). The event context names the layer.
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t number);
// shader_set / shader_reset unless the shader is -1.
void Layer_SetShaderIfAny(int32_t shader);
void Layer_ResetShaderIfAny(int32_t shader);
// When the layer's effect is enabled and its value is an effect, calls the
// effect's member `member` with the layer id, the event context naming the
// layer for the call.
void Layer_CallEffectHook(CLayerRecord* layer, const char* member, int32_t type, int32_t number);

// Rooms without layers: instances, visible live tiles and particle systems
// merged by depth; instances and particle systems; instances only. Each
// walks the active list from the greatest depth.
void Room_DrawLegacy(const GfxRect& bounds);
void Room_DrawInstancesAndParticles(const GfxRect& bounds);
void Room_DrawInstances(const GfxRect& bounds);
// One instance of the legacy drawing: its Draw event when its object has
// one (the instance being drawn set meanwhile), else its sprite.
void Room_DrawInstance(CInstance* instance);

// ---- Services of other subsystems ----------------------------------------------------------

// Every member may be null: there are no particle systems (nothing drawn,
// kRoomParticleDepthNone) and no value is an effect.
// The instance layer scripts run as (what copying a room whose layers have
// scripts makes): id 0, of the internal object, in no object list, kept as
// a collector root for the rest of the run; null when it cannot be made.
CInstance* RoomDraw_NewScriptInstance();

// Filled by Wire_RoomDrawServices (Files/Run/Wiring.h).
struct RoomDrawServices
{
    // The greatest drawing depth of a particle system, the next one below a
    // depth, and the drawing of every system at a depth.
    float (*particleMaxDrawDepth)();
    float (*particleNextDrawDepthBelow)(float depth);
    void (*particleDrawAtDepth)(float depth);
    // The effect's script struct when the value references an effect, else
    // null.
    ZkObjectBase* (*effectStruct)(const RValue* value);
};
// Copies the table; null restores "nothing available".
void RoomDraw_SetServices(const RoomDrawServices* services);
const RoomDrawServices& RoomDraw_Services();

// interface settled
