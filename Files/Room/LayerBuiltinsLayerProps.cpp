// Layer built-ins over one layer's values (offset, speed, visibility,
// shader, begin and end scripts), the target room and the forced depth.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Camera.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerInternal.h"
#include "Files/Room/LayerTypes.h"
#include "Files/Room/RoomDraw.h"

#include <algorithm>

namespace
{

// Reads and writes single values of a layer record on behalf of scripts. The simple handlers pass
// a pointer to the record's member to a shared setter or getter, which stores the default result,
// checks the count and finds the layer through CheckedLayer, then touches the field.
// LayerTargetRoom, set further down, steers that room lookup, so setting it redirects later layer
// calls until it is reset. ForcedDrawDepth and LayerScriptInstance are shared state too, kept
// outside the layer records. The setters of layer values leave -1 as the result even on success,
// so a script cannot tell from it whether the write happened.
constexpr double kNoResult = -1.0;
constexpr float kForcedDepthLimit = 16000.0f;

// The layer of argument 0 in the room acted on, after the count check; null
// (result untouched) when the count is wrong or the layer is missing.
CLayerRecord* CheckedLayer(int argc, int need, RValue* args, const char* countMessage)
{
    // The count is checked before args[0] is read, since a call without arguments has no args[0].
    if (!LayerArgs_Check(argc, need, countMessage))
        return nullptr;
    return LayerArgs_Layer(LayerArgs_Room(), args[0]);
}

// Writes argument 1 into whichever float `member` points at. With layer_x(layer, 12.5), xOffset
// becomes 12.5 and the result stays -1; a missing layer gives the same -1 and writes nothing.
void SetFloat(RValue& result, int argc, RValue* args, float CLayerRecord::*member, const char* countMessage)
{
    result = RValue_MakeReal(kNoResult);
    CLayerRecord* layer = CheckedLayer(argc, 2, args, countMessage);
    if (layer != nullptr)
        layer->*member = ZkGF(args, 1);
}

// Reads the float `member` points at and widens it to a real. The default is 0, so a missing layer
// reads the same as a layer whose value is 0; layer_exists() tells them apart.
void GetFloat(RValue& result, int argc, RValue* args, float CLayerRecord::*member, const char* countMessage)
{
    result = RValue_MakeReal(0.0);
    CLayerRecord* layer = CheckedLayer(argc, 1, args, countMessage);
    if (layer != nullptr)
        result = RValue_MakeReal(double(layer->*member));
}

// Hands back the stored script value itself through RValue_Assign instead of turning it into a
// number, so the result keeps the kind that was stored.
void GetScript(RValue& result, int argc, RValue* args, RValue CLayerRecord::*member, const char* countMessage)
{
    result = RValue_MakeReal(kNoResult);
    CLayerRecord* layer = CheckedLayer(argc, 1, args, countMessage);
    if (layer != nullptr)
        RValue_Assign(&result, &(layer->*member));
}

// Stores a begin or end script and, when one is needed, creates the shared instance for layer
// scripts. `name` is the built-in's name, passed to the validation.
void SetScript(RValue& result, int argc, RValue* args, RValue CLayerRecord::*member, const char* name,
               const char* countMessage)
{
    result = RValue_MakeReal(kNoResult);
    CLayerRecord* layer = CheckedLayer(argc, 2, args, countMessage);
    // Validation comes before the store, so a rejected script reference leaves the layer's
    // previous script in place.
    if (layer == nullptr || !ScriptRef_Validate(&args[1], name))
        return;
    // The member holds an RValue, not a plain number, so it is written through the room code's
    // store function, which also gets the owning layer.
    RoomLayers_StoreLayerValue(layer, &(layer->*member), &args[1]);
    // One script instance serves all layers: it is made at the first stored script that wants one,
    // and later calls stop here because it exists.
    if (LayerScriptInstance != nullptr || !Layer_WantsScriptInstance(&(layer->*member)))
        return;
    const LayerServices& services = RoomLayers_Services();
    // The creation hook is optional. Without it the script stays stored and LayerScriptInstance
    // stays null, so the next call that wants an instance tries again.
    if (services.createScriptInstance != nullptr)
        LayerScriptInstance = services.createScriptInstance();
}

} // namespace

void F_LayerX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFloat(result, argc, args, &CLayerRecord::xOffset, "layer_x() - wrong number of arguments");
}

void F_LayerY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFloat(result, argc, args, &CLayerRecord::yOffset, "layer_y() - wrong number of arguments");
}

void F_LayerHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFloat(result, argc, args, &CLayerRecord::hSpeed, "layer_hspeed() - wrong number of arguments");
}

void F_LayerVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetFloat(result, argc, args, &CLayerRecord::vSpeed, "layer_vspeed() - wrong number of arguments");
}

void F_LayerGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat(result, argc, args, &CLayerRecord::xOffset, "layer_get_x() - wrong number of arguments");
}

void F_LayerGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat(result, argc, args, &CLayerRecord::yOffset, "layer_get_y() - wrong number of arguments");
}

void F_LayerGetHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat(result, argc, args, &CLayerRecord::hSpeed, "layer_get_hspeed() - wrong number of arguments");
}

void F_LayerGetVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetFloat(result, argc, args, &CLayerRecord::vSpeed, "layer_get_vspeed() - wrong number of arguments");
}

// Stores the shader as a plain integer; this handler does not look the shader up.
void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    CLayerRecord* layer = CheckedLayer(argc, 2, args, "layer_shader() - wrong number of arguments");
    if (layer != nullptr)
        layer->shader = ZkGI32(args, 1);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    CLayerRecord* layer = CheckedLayer(argc, 1, args, "layer_get_shader() - wrong number of arguments");
    if (layer != nullptr)
        result = RValue_MakeReal(double(layer->shader));
}

// Works for a name or an id, because the lookup is the one the other handlers use. The answer
// concerns the room acted on, so it can change when the target room does.
void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(0.0);
    if (CheckedLayer(argc, 1, args, "layer_exists() - wrong number of arguments") != nullptr)
        result = RValue_MakeReal(1.0);
}

// Does its count check and lookup itself instead of using CheckedLayer, because it logs a missing
// layer but not a wrong count, and CheckedLayer returns null for both.
void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 2, "layer_set_visible() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    if (layer == nullptr)
        LayerArgs_Log("layer_set_visible() - could not find specified layer in current room\n");
    else
        layer->visible = ZkGB(args, 1) ? 1 : 0;
}

// A hidden layer and a missing one both give 0; only the missing one is logged.
void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(0.0);
    if (!LayerArgs_Check(argc, 1, "layer_get_visible() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    if (layer == nullptr)
        LayerArgs_Log("layer_get_visible() - could not find specified layer in current room\n");
    else
        result = RValue_MakeReal(layer->visible != 0 ? 1.0 : 0.0);
}

// The default of -1 is also a possible depth, so the log line is what marks a missing layer.
void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!LayerArgs_Check(argc, 1, "layer_get_depth() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    if (layer == nullptr)
        LayerArgs_Log("layer_get_depth() - layer not found in current room\n");
    else
        result = RValue_MakeReal(double(layer->depth));
}

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript(result, argc, args, &CLayerRecord::beginScript, "layer_script_begin",
              "layer_script_begin() - wrong number of arguments");
}

void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript(result, argc, args, &CLayerRecord::endScript, "layer_script_end",
              "layer_script_end() - wrong number of arguments");
}

void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript(result, argc, args, &CLayerRecord::beginScript, "layer_get_script_begin() - wrong number of arguments");
}

void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript(result, argc, args, &CLayerRecord::endScript, "layer_get_script_end() - wrong number of arguments");
}

// The target room and forced-depth functions take no count check; a call
// without the argument it reads changes nothing.
void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The room id is stored without a lookup here; it is resolved at each later call that asks for
    // the room acted on.
    if (argc >= 1)
        LayerTargetRoom = ZkGI32(args, 0);
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(double(LayerTargetRoom));
}

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // -1 stands for no target, which sends later calls back to the live room.
    LayerTargetRoom = -1;
}

// Sets the switch and the depth together, so turning the forcing off still replaces the stored
// depth.
void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!LayerArgs_Check(argc, 2, "layer_force_draw_depth() - takes two parameters"))
        return;
    ForcedDrawDepth.enabled = ZkGB(args, 0) ? 1 : 0;
    // Limits the depth to -16000..16000: a request for 20000 is stored as 16000, one for -300
    // stays -300.
    ForcedDrawDepth.depth = std::clamp(float(ZkGI32(args, 1)), -kForcedDepthLimit, kForcedDepthLimit);
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(ForcedDrawDepth.enabled != 0 ? 1.0 : 0.0);
}

// Gives the stored depth after clamping, whether or not forcing is on;
// layer_is_draw_depth_forced() reports the switch.
void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(double(ForcedDrawDepth.depth));
}
