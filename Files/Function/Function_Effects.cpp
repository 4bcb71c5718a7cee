/*
 * Lets scripts create effect instances, read and change their parameters, and attach them to
 * layers of the target room. Each handler first stores a fallback result and checks the argument
 * count, then resolves its effect or layer argument and passes the work to the instance, the
 * effects manager or the room's layers. A wrong count or a value that is not an effect raises a
 * runtime error, while an unknown layer ends the call quietly with the fallback. Raising an error
 * may return, so every check is followed by its own return. Attaching and clearing change both the
 * layer and the room's record of effect layers, and the two have to stay in step.
 */
#include "Files/Function/Function_Effects.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Room/Layer.h"
#include "Files/Shader/EffectInstance.h"
#include "Files/Shader/EffectType.h"
#include "Files/Shader/EffectsManager.h"

namespace
{
// The registry's flag argument; it is accepted and ignored.
constexpr int32_t kVariableArguments = -1;
// The setters also leave this value when they succeed, so a script cannot tell success from
// failure by it.
constexpr double kNoResult = -1.0;

// Registry order: compiled game code calls built-ins by position.
constexpr BuiltinRow kEffectRows[] = {
    {"fx_create", F_FxCreate, 1},
    {"fx_get_name", F_FxGetName, 1},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1},
    {"fx_get_parameter", F_FxGetParameter, 2},
    {"fx_get_parameters", F_FxGetParameters, 1},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1},
    {"fx_set_parameter", F_FxSetParameter, kVariableArguments},
    {"fx_set_parameters", F_FxSetParameters, 2},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2},
    {"layer_set_fx", F_LayerSetFx, 2},
    {"layer_get_fx", F_LayerGetFx, 1},
    {"layer_clear_fx", F_LayerClearFx, 1},
    {"layer_enable_fx", F_LayerEnableFx, 2},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1},
};

// Raises `text` when the count is wrong; true when the handler may go on.
bool CountIs(bool ok, const char* text)
{
    // RaiseRuntimeError comes back when the error is suppressed, so callers must test the returned
    // flag and not count on being cut off here.
    if (!ok)
        RaiseRuntimeError("%s", text);
    return ok;
}

// The effect argument, or null after raising `text`.
EffectInstance* EffectArgument(const RValue* value, const char* text)
{
    // Null covers every value that is not an effect. The error is already raised by then, so
    // callers just return.
    EffectInstance* instance = EffectInstance_FromValue(value);
    if (instance == nullptr)
        RaiseRuntimeError("%s", text);
    return instance;
}

// A string names a layer, anything else is a layer id; both in the target
// room. Null when no layer matches.
CLayerRecord* LayerArgument(RValue* args, int index, CRoomLayers** outRoom)
{
    // The room is handed out before it is tested, so `outRoom` is written on every path, with null
    // when there is no target room.
    CRoomLayers* room = RoomLayers_GetTargetRoom();
    if (outRoom != nullptr)
        *outRoom = room;
    if (room == nullptr)
        return nullptr;
    // The kind of the value decides, not its content: the string "3" is looked up as a layer
    // called 3, the number 3 as the layer with id 3.
    if (RValue_Kind(&args[index]) == kRValueString)
        return RoomLayers_FindLayerByName(room, RValue_StringText(&args[index]));
    return RoomLayers_FindLayer(room, ZkGI32(args, index));
}

// Overwrites the result without releasing what it held. That is fine for the callers here, because
// they have just stored a plain real in it.
void SetObjectResult(RValue& result, ZkObjectBase* object)
{
    result = RValue_MakeKind(kRValueObject);
    result.ptr = object;
}
} // namespace

void Effects_RegisterBuiltins()
{
    Builtin_RegisterRows(kEffectRows);
}

void F_FxCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 1, "fx_create() - wrong number of arguments"))
        return;
    // A null instance leaves -1 as the result and raises no error here, so scripts have to check
    // what fx_create gave them.
    EffectInstance* instance = EffectsManager_CreateInstance(ZkGS(args, 0));
    if (instance != nullptr)
        SetObjectResult(result, instance);
}

void F_FxGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 1, "fx_get_name() - wrong number of arguments"))
        return;
    EffectInstance* instance = EffectArgument(&args[0], "fx_get_name() - parameter should be an FX object");
    // Two cases differ: an instance without a type leaves -1, while a type without a name gives an
    // empty string.
    if (instance != nullptr && instance->type != nullptr)
        RValue_InitString(&result, instance->type->name != nullptr ? instance->type->name : "");
}

void F_FxGetParameterNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 1, "fx_get_parameter_names() - wrong number of arguments"))
        return;
    EffectInstance* instance = EffectArgument(&args[0], "fx_get_parameter_names() - parameter should be an FX object");
    // An effect with no parameters gives -1 and not an empty array, so a script must test the
    // result before it uses it as an array.
    if (instance == nullptr || instance->implementation == nullptr || instance->type == nullptr ||
        instance->type->paramCount <= 0)
        return;
    instance->GetParamNames(&result);
}

void F_FxGetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 2, "fx_get_parameter() - wrong number of arguments"))
        return;
    EffectInstance* instance = EffectArgument(&args[0], "fx_get_parameter() - first parameter should be an FX object");
    if (instance == nullptr)
        return;
    // The name must pass two lookups: the effect's type has to declare it, and the instance has to
    // hold a value for it. A member that only the instance holds is therefore not readable here.
    const char* name = ZkGS(args, 1);
    if (instance->FindTypeParam(name) == nullptr)
        return;
    const RValue* value = instance->FindParam(name);
    if (value != nullptr)
        RValue_Assign(&result, value);
}

void F_FxGetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 1, "fx_get_parameters() - wrong number of arguments"))
        return;
    EffectInstance* instance = EffectArgument(&args[0], "fx_get_parameters() - parameter should be an FX object");
    if (instance == nullptr)
        return;
    // The instance builds or finds the object itself; a null one leaves -1 in the result.
    ZkObjectBase* params = instance->GetParams();
    if (params != nullptr)
        SetObjectResult(result, params);
}

void F_FxGetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fallback is 0 and not -1, so an effect that has never had the flag set reads as false.
    result = RValue_MakeReal(0.0);
    if (!CountIs(argc == 1, "fx_get_single_layer() - wrong number of arguments"))
        return;
    EffectInstance* instance = EffectArgument(&args[0], "fx_get_single_layer() - parameter should be an FX object");
    if (instance == nullptr)
        return;
    // Looks at the instance directly, without the type check of fx_get_parameter, because the flag
    // is a member of the instance that the type need not declare. ZkGB then reads it as element 0
    // of a one-element list.
    const RValue* member = instance->FindParam(kEffectSingleLayerMember);
    if (member != nullptr && ZkGB(member, 0))
        result = RValue_MakeReal(1.0);
}

// Accepts a value either as one argument or spread over several. With argc 3 the single value is
// passed on as it is, which may itself be an array; with more, the values are packed into an array
// first.
void F_FxSetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc >= 3, "fx_set_parameter() - wrong number of arguments"))
        return;
    EffectInstance* instance = EffectArgument(&args[0], "fx_set_parameter() - first parameter should be an FX object");
    if (instance == nullptr)
        return;
    const char* name = ZkGS(args, 1);
    if (argc == 3)
    {
        instance->SetParamValue(name, &args[2]);
        return;
    }
    HeldValue values;
    RefDynamicArrayOfRValue* array = Array_New();
    values.value = RValue_MakeKind(kRValueArray);
    values.value.ptr = array;
    // Starts after the effect and the name: with argc 5 the array gets args[2], args[3] and
    // args[4], three elements in their given order.
    for (int i = 2; i < argc; ++i)
        Array_PushValue(array, &args[i]);
    instance->SetParamValue(name, &values.value);
}

void F_FxSetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 2, "fx_set_parameters() - wrong number of arguments"))
        return;
    EffectInstance* instance = EffectArgument(&args[0], "fx_set_parameters() - first parameter should be an FX object");
    if (instance == nullptr)
        return;
    // The order of these tests matters, as the object's kind can only be read once the value is
    // known to be a non-null object. The object kind alone is not enough, since effect instances
    // are passed as objects too; only a struct is accepted.
    const RValue* params = &args[1];
    if (RValue_Kind(params) != kRValueObject || params->ptr == nullptr ||
        static_cast<ZkObjectBase*>(params->ptr)->kind != kObjectKindStruct)
    {
        RaiseRuntimeError("%s", "fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    instance->SetParams(params);
}

void F_FxSetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 2, "fx_set_single_layer() - wrong number of arguments"))
        return;
    EffectInstance* instance =
        EffectArgument(&args[0], "fx_set_single_layer() - first parameter should be an FX object");
    if (instance == nullptr)
        return;
    // Reduced to a byte of exactly 0 or 1, because SetParam takes raw data by address, here one
    // element of the bool type.
    const uint8_t flag = ZkGB(args, 1) ? 1 : 0;
    instance->SetParam(kEffectSingleLayerMember, kEffectParamBool, 1, &flag);
}

void F_LayerSetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 2, "layer_set_fx() - wrong number of arguments"))
        return;
    // The effect is checked before the layer is looked up, so a wrong effect raises its error even
    // when the layer does not exist. The pointer is not kept, because the manager takes the script
    // value itself.
    if (EffectArgument(&args[1], "layer_set_fx() - second parameter should be an FX object") == nullptr)
        return;
    CRoomLayers* room = nullptr;
    CLayerRecord* layer = LayerArgument(args, 0, &room);
    if (layer == nullptr)
        return;
    // The layer gets its effect first, then the room records the layer. The id comes from the
    // layer found and not from the argument, which may have been a name.
    EffectsManager_SetLayerEffect(layer, &args[1]);
    RoomLayers_AddFxLayer(room, layer->id);
}

void F_LayerGetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 1, "layer_get_fx() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgument(args, 0, nullptr);
    // A layer without an effect leaves -1, the same as a layer that was not found.
    if (layer != nullptr && RValue_IsEffect(&layer->effect))
        RValue_Assign(&result, &layer->effect);
}

void F_LayerClearFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 1, "layer_clear_fx() - wrong number of arguments"))
        return;
    CRoomLayers* room = nullptr;
    CLayerRecord* layer = LayerArgument(args, 0, &room);
    if (layer == nullptr)
        return;
    // Undoes both steps of layer_set_fx. Leaving out the second would keep the layer recorded in
    // the room as having an effect.
    EffectsManager_ClearLayerEffect(layer);
    RoomLayers_RemoveFxLayer(room, layer->id);
}

void F_LayerEnableFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNoResult);
    if (!CountIs(argc == 2, "layer_enable_fx() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgument(args, 0, nullptr);
    // Only the switch changes; the effect and its parameters stay on the layer, so it can be
    // turned on again without layer_set_fx.
    if (layer != nullptr)
        layer->effectEnabled = ZkGB(args, 1) ? 1 : 0;
}

void F_LayerFxIsEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fallback is 1, so an unknown layer reads as enabled. The answer is about the switch
    // alone: it does not say whether the layer has an effect, which layer_get_fx tells.
    result = RValue_MakeReal(1.0);
    if (!CountIs(argc == 1, "layer_fx_is_enabled() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgument(args, 0, nullptr);
    if (layer != nullptr)
        result = RValue_MakeReal(layer->effectEnabled != 0 ? 1.0 : 0.0);
}
