// The layer walk of room drawing: each visible layer from the greatest depth
// with its effect hooks, shader and begin and end scripts around its
// elements; and the running of layer scripts.
#include "Files/Room/RoomDrawInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Conversions.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Room/Room.h"
#include "Files/Shader/Shader.h"

namespace
{

constexpr int32_t kNoScript = -1;
constexpr int32_t kNoShader = -1;

// The layer-script instance carries the on-layer flag and the layer's id
// while a script runs as it; both are taken back on every exit.
class ScriptInstanceOnLayer
{
  public:
    ScriptInstanceOnLayer(CInstance* instance, int32_t layerId) : m_instance(instance)
    {
        m_instance->instanceFlags |= kInstanceFlagOnLayer;
        m_instance->layerId = layerId;
    }
    ~ScriptInstanceOnLayer()
    {
        m_instance->instanceFlags &= ~kInstanceFlagOnLayer;
        m_instance->layerId = kLayerIdNone;
    }
    ScriptInstanceOnLayer(const ScriptInstanceOnLayer&) = delete;
    ScriptInstanceOnLayer& operator=(const ScriptInstanceOnLayer&) = delete;

  private:
    CInstance* m_instance;
};

// A returned value that holds a reference is released on every exit.
class ScriptResult
{
  public:
    ScriptResult() : value(RValue_MakeUndefined()) {}
    ~ScriptResult() { RValue_DropRef(&value); }
    ScriptResult(const ScriptResult&) = delete;
    ScriptResult& operator=(const ScriptResult&) = delete;

    RValue value;
};

} // namespace

// ---- Shared scopes ----------------------------------------------------------------------------

RoomDrawEventScope::RoomDrawEventScope(int32_t object, int32_t type, int32_t number) : m_saved(Event_GetContext())
{
    EventContext context;
    context.type = type;
    context.number = number;
    context.object = object;
    Event_SetContext(context);
}

RoomDrawEventScope::~RoomDrawEventScope()
{
    Event_SetContext(m_saved);
}

CRoomRecord* RoomDraw_Room()
{
    return Room_Current();
}

bool RoomDraw_InstanceReceives(const CInstance* instance)
{
    return instance != nullptr && (instance->instanceFlags & kRoomDrawEventMask) == kRoomDrawEventVisible;
}

// ---- Layer scripts, shaders and effects ----------------------------------------------------

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t number)
{
    if (script == nullptr)
        return;
    RoomDrawEventScope context(layerId, type, number);
    if (RValue_Kind(script) == kRValueObject)
    {
        if (!JS_IsCallable(script))
            return;
        ScriptResult result;
        JS_CallIfFunction(g_CameraManager.GetScriptInstance(), &result.value, script, 0, nullptr);
        return;
    }
    const int32_t index = RValue_ToInt32(script);
    if (index == kNoScript)
        return;
    if (LayerScriptInstance == nullptr)
        LayerScriptInstance = RoomDraw_NewScriptInstance();
    if (LayerScriptInstance == nullptr)
        return;
    ScriptInstanceOnLayer onLayer(LayerScriptInstance, layerId);
    ScriptResult result;
    Script_Run(index, LayerScriptInstance, LayerScriptInstance, 0, &result.value, nullptr);
}

void Layer_SetShaderIfAny(int32_t shader)
{
    if (shader != kNoShader)
        Shader_Set(shader);
}

void Layer_ResetShaderIfAny(int32_t shader)
{
    if (shader != kNoShader)
        Shader_Reset();
}

void Layer_CallEffectHook(CLayerRecord* layer, const char* member, int32_t type, int32_t number)
{
    const RoomDrawServices& services = RoomDraw_Services();
    if (layer == nullptr || layer->effectActive == 0 || services.effectStruct == nullptr)
        return;
    ZkObjectBase* effect = services.effectStruct(&layer->effect);
    if (effect == nullptr)
        return;
    RoomDrawEventScope context(layer->id, type, number);
    RValue argument = RValue_MakeReal(static_cast<double>(layer->id));
    Object_CallMethodByName(effect, member, 1, &argument);
}

// ---- One layer's pass -----------------------------------------------------------------------

void RoomDraw_OpenLayer(CLayerRecord* layer, int32_t type, int32_t number)
{
    Layer_CallEffectHook(layer, kLayerEffectBeginMember, type, number);
    Layer_SetShaderIfAny(layer->shader);
    Layer_RunScript(layer->id, &layer->beginScript, type, number);
}

void RoomDraw_CloseLayer(CLayerRecord* layer, int32_t type, int32_t number)
{
    Layer_RunScript(layer->id, &layer->endScript, type, number);
    Layer_ResetShaderIfAny(layer->shader);
    Layer_CallEffectHook(layer, kLayerEffectEndMember, type, number);
}

void RoomDraw_SetLayerDepth(const CLayerRecord* layer)
{
    // The forced depth was clamped to the drawable range when it was set.
    Gfx_SetDepth(ForcedDrawDepth.enabled != 0 ? ForcedDrawDepth.depth : static_cast<float>(layer->depth));
}

float RoomDraw_CurrentDepth()
{
    // Every depth the room drawing sets goes to the drawing depth of the
    // graphics, which therefore holds it.
    return Gfx_GetDepth();
}

void RoomLayers_DrawAll(const GfxRect& bounds)
{
    CRoomRecord* room = RoomDraw_Room();
    if (room == nullptr)
        return;
    // Layer and element records live in pools that never shrink, so a record
    // a script freed is still readable: it comes back with id -1, which ends
    // the walk instead of following its links.
    for (CLayerRecord* layer = room->layers.last; layer != nullptr && layer->id != kLayerIdNone;)
    {
        CLayerRecord* previous = layer->prev;
        if (layer->visible != 0)
        {
            RoomDraw_SetLayerDepth(layer);
            RoomDraw_OpenLayer(layer, kRoomDrawEventType, kRoomDrawEventDraw);
            for (LayerElement* element = layer->elements.first; element != nullptr;)
            {
                LayerElement* next = element->next;
                if (!LayerElement_Draw(bounds, layer, element))
                    break;
                element = next;
            }
            RoomDraw_CloseLayer(layer, kRoomDrawEventType, kRoomDrawEventDraw);
        }
        layer = previous;
    }
    VertexBatch_Flush();
}
