// The layer built-ins' handlers and the rules they share.
//
// Every handler stores its default result first; a wrong argument count
// raises the handler's own message; the room acted on is the target room's
// stored record when one is set, else the live room; a layer argument is a
// name (any letter case) or an id; an element argument is an id, and a
// handler serving one element kind ignores elements of other kinds. Missing
// rooms, layers, elements and instances are logged (or silent) and give the
// default result; only the messages the handlers call errors are raised.
#pragma once

#include "Files/Code/FunctionRegistry.h"
#include "Files/Room/Layer.h"

// Checks the argument count: false, after raising `message` as a runtime
// error (which ends the call), when `argc` is not `need`.
bool LayerArgs_Check(int argc, int need, const char* message);
// The room a call acts on: the target room's stored record when a target is
// set and the room exists, else the live room; null when there is none.
CRoomLayers* LayerArgs_Room();
// A layer argument in `room`: a string is a name (first layer in depth order
// whose name matches, letter case ignored), anything else an id. Null when
// not found or `room` is null.
CLayerRecord* LayerArgs_Layer(CRoomLayers* room, const RValue& value);
// An element argument (an id) in `room`, through the room's cached element;
// null when not found or `room` is null.
LayerElement* LayerArgs_Element(CRoomLayers* room, const RValue& value);
// The element when it is of `kind`, else null.
LayerElement* LayerArgs_ElementOfKind(CRoomLayers* room, const RValue& value, int32_t kind);
// Removes the element with the id `value` from its layer, whatever its kind;
// a managed layer left empty goes too. Unknown ids and elements on no layer
// are left alone.
void LayerArgs_DestroyElement(CRoomLayers* room, const RValue& value);
// 1 when the first element of the layer with id `elementValue` is of `kind`,
// else 0; a missing layer gives 0.
double LayerArgs_ElementExists(CRoomLayers* room, const RValue& layerValue, const RValue& elementValue, int32_t kind);
// Writes a logged message to the main console as it stands.
void LayerArgs_Log(const char* text);

#define ZK_LAYER_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---- Layers (LayerBuiltinsLayers.cpp, LayerBuiltinsLayerProps.cpp) -------------------------

ZK_LAYER_HANDLER(F_LayerGetId);
ZK_LAYER_HANDLER(F_LayerGetIdAtDepth);
ZK_LAYER_HANDLER(F_LayerGetDepth);
ZK_LAYER_HANDLER(F_LayerCreate);
ZK_LAYER_HANDLER(F_LayerDestroy);
ZK_LAYER_HANDLER(F_LayerSetVisible);
ZK_LAYER_HANDLER(F_LayerGetVisible);
ZK_LAYER_HANDLER(F_LayerExists);
ZK_LAYER_HANDLER(F_LayerX);
ZK_LAYER_HANDLER(F_LayerY);
ZK_LAYER_HANDLER(F_LayerGetX);
ZK_LAYER_HANDLER(F_LayerGetY);
ZK_LAYER_HANDLER(F_LayerHSpeed);
ZK_LAYER_HANDLER(F_LayerVSpeed);
ZK_LAYER_HANDLER(F_LayerGetHSpeed);
ZK_LAYER_HANDLER(F_LayerGetVSpeed);
ZK_LAYER_HANDLER(F_LayerScriptBegin);
ZK_LAYER_HANDLER(F_LayerScriptEnd);
ZK_LAYER_HANDLER(F_LayerShader);
ZK_LAYER_HANDLER(F_LayerGetScriptBegin);
ZK_LAYER_HANDLER(F_LayerGetScriptEnd);
ZK_LAYER_HANDLER(F_LayerGetShader);
ZK_LAYER_HANDLER(F_LayerSetTargetRoom);
ZK_LAYER_HANDLER(F_LayerGetTargetRoom);
ZK_LAYER_HANDLER(F_LayerResetTargetRoom);
ZK_LAYER_HANDLER(F_LayerGetAll);
ZK_LAYER_HANDLER(F_LayerGetAllElements);
ZK_LAYER_HANDLER(F_LayerGetName);
ZK_LAYER_HANDLER(F_LayerDepth);
ZK_LAYER_HANDLER(F_LayerGetElementLayer);
ZK_LAYER_HANDLER(F_LayerGetElementType);
ZK_LAYER_HANDLER(F_LayerElementMove);
ZK_LAYER_HANDLER(F_LayerForceDrawDepth);
ZK_LAYER_HANDLER(F_LayerIsDrawDepthForced);
ZK_LAYER_HANDLER(F_LayerGetForcedDepth);

// ---- Instances on layers (LayerBuiltinsInstances.cpp) -------------------------------------

ZK_LAYER_HANDLER(F_LayerDestroyInstances);
ZK_LAYER_HANDLER(F_LayerAddInstance);
ZK_LAYER_HANDLER(F_LayerHasInstance);
ZK_LAYER_HANDLER(F_InstanceActivateLayer);
ZK_LAYER_HANDLER(F_InstanceDeactivateLayer);
ZK_LAYER_HANDLER(F_LayerInstanceGetInstance);

// ---- Background and sprite elements (LayerBuiltinsBackgrounds.cpp, LayerBuiltinsSprites.cpp)

// ---- Tilemaps and tiles (LayerBuiltinsTilemaps.cpp, LayerBuiltinsTiles.cpp) --------------

// ---- Tile elements (LayerBuiltinsTileElements.cpp) ---------------------------------------

// ---- Sequence elements (LayerBuiltinsSequences.cpp) --------------------------------------

#undef ZK_LAYER_HANDLER
