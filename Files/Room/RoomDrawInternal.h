// What the room drawer's files share: the event-context scope and the
// opening and closing of one layer's pass.
#pragma once

#include "Files/Room/RoomDraw.h"
#include "Files/Run/Event.h"

#include <cstdint>

struct CLayerRecord;
class CRoomRecord;

// Sets the event context for a scope (layer scripts and effect hooks name
// the layer as the event object) and restores it on every exit.
class RoomDrawEventScope
{
  public:
    RoomDrawEventScope(int32_t object, int32_t type, int32_t number);
    ~RoomDrawEventScope();
    RoomDrawEventScope(const RoomDrawEventScope&) = delete;
    RoomDrawEventScope& operator=(const RoomDrawEventScope&) = delete;

  private:
    EventContext m_saved;
};

// Effect "layer_begin", the layer's shader, its begin script.
void RoomDraw_OpenLayer(CLayerRecord* layer, int32_t type, int32_t number);
// Its end script, the shader reset, effect "layer_end".
void RoomDraw_CloseLayer(CLayerRecord* layer, int32_t type, int32_t number);
// The forced drawing depth when enabled, else the layer's own.
void RoomDraw_SetLayerDepth(const CLayerRecord* layer);
// Whether an instance receives Draw-type events (visible, not marked, not
// deactivated).
bool RoomDraw_InstanceReceives(const CInstance* instance);
// The id of the instance layer scripts run as (RoomDraw_NewScriptInstance).
constexpr int32_t kRoomScriptInstanceId = 0;
// The current room, or null.
CRoomRecord* RoomDraw_Room();
