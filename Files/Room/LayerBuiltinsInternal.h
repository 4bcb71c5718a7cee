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
// Whether `room` is the live room (the one being played), not a stored record.
bool LayerArgs_IsLiveRoom(CRoomLayers* room);
// Gives a new `element` the next element id and links it into `layer`; its
// start-up runs at once only when `room` is the live room (a stored room
// starts it when it is next entered). The element's id.
int32_t LayerArgs_AddElement(CRoomLayers* room, CLayerRecord* layer, LayerElement* element);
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

ZK_LAYER_HANDLER(F_LayerBackgroundGetId);
ZK_LAYER_HANDLER(F_LayerBackgroundExists);
ZK_LAYER_HANDLER(F_LayerBackgroundCreate);
ZK_LAYER_HANDLER(F_LayerBackgroundDestroy);
ZK_LAYER_HANDLER(F_LayerBackgroundVisible);
ZK_LAYER_HANDLER(F_LayerBackgroundHTiled);
ZK_LAYER_HANDLER(F_LayerBackgroundVTiled);
ZK_LAYER_HANDLER(F_LayerBackgroundXScale);
ZK_LAYER_HANDLER(F_LayerBackgroundYScale);
ZK_LAYER_HANDLER(F_LayerBackgroundStretch);
ZK_LAYER_HANDLER(F_LayerBackgroundBlend);
ZK_LAYER_HANDLER(F_LayerBackgroundAlpha);
ZK_LAYER_HANDLER(F_LayerBackgroundIndex);
ZK_LAYER_HANDLER(F_LayerBackgroundSpeed);
ZK_LAYER_HANDLER(F_LayerBackgroundSprite);
ZK_LAYER_HANDLER(F_LayerBackgroundGetVisible);
ZK_LAYER_HANDLER(F_LayerBackgroundGetSprite);
ZK_LAYER_HANDLER(F_LayerBackgroundGetHTiled);
ZK_LAYER_HANDLER(F_LayerBackgroundGetVTiled);
ZK_LAYER_HANDLER(F_LayerBackgroundGetXScale);
ZK_LAYER_HANDLER(F_LayerBackgroundGetYScale);
ZK_LAYER_HANDLER(F_LayerBackgroundGetStretch);
ZK_LAYER_HANDLER(F_LayerBackgroundGetBlend);
ZK_LAYER_HANDLER(F_LayerBackgroundGetAlpha);
ZK_LAYER_HANDLER(F_LayerBackgroundGetIndex);
ZK_LAYER_HANDLER(F_LayerBackgroundGetSpeed);
ZK_LAYER_HANDLER(F_LayerSpriteGetId);
ZK_LAYER_HANDLER(F_LayerSpriteExists);
ZK_LAYER_HANDLER(F_LayerSpriteCreate);
ZK_LAYER_HANDLER(F_LayerSpriteDestroy);
ZK_LAYER_HANDLER(F_LayerSpriteChange);
ZK_LAYER_HANDLER(F_LayerSpriteIndex);
ZK_LAYER_HANDLER(F_LayerSpriteSpeed);
ZK_LAYER_HANDLER(F_LayerSpriteXScale);
ZK_LAYER_HANDLER(F_LayerSpriteYScale);
ZK_LAYER_HANDLER(F_LayerSpriteAngle);
ZK_LAYER_HANDLER(F_LayerSpriteBlend);
ZK_LAYER_HANDLER(F_LayerSpriteAlpha);
ZK_LAYER_HANDLER(F_LayerSpriteX);
ZK_LAYER_HANDLER(F_LayerSpriteY);
ZK_LAYER_HANDLER(F_LayerSpriteGetSprite);
ZK_LAYER_HANDLER(F_LayerSpriteGetIndex);
ZK_LAYER_HANDLER(F_LayerSpriteGetSpeed);
ZK_LAYER_HANDLER(F_LayerSpriteGetXScale);
ZK_LAYER_HANDLER(F_LayerSpriteGetYScale);
ZK_LAYER_HANDLER(F_LayerSpriteGetAngle);
ZK_LAYER_HANDLER(F_LayerSpriteGetBlend);
ZK_LAYER_HANDLER(F_LayerSpriteGetAlpha);
ZK_LAYER_HANDLER(F_LayerSpriteGetX);
ZK_LAYER_HANDLER(F_LayerSpriteGetY);

// ---- Tilemaps and tiles (LayerBuiltinsTilemaps.cpp, LayerBuiltinsTiles.cpp) --------------

// The tilemap element an argument names; null when missing or of another kind.
TilemapElement* LayerArgs_Tilemap(CRoomLayers* room, const RValue& value);
// Tilemap elements (LayerBuiltinsTilemaps.cpp).
ZK_LAYER_HANDLER(F_LayerTilemapGetId);
ZK_LAYER_HANDLER(F_LayerTilemapExists);
ZK_LAYER_HANDLER(F_LayerTilemapCreate);
ZK_LAYER_HANDLER(F_LayerTilemapDestroy);
ZK_LAYER_HANDLER(F_TilemapTileset);
ZK_LAYER_HANDLER(F_TilemapX);
ZK_LAYER_HANDLER(F_TilemapY);
ZK_LAYER_HANDLER(F_TilemapGetTileset);
ZK_LAYER_HANDLER(F_TilemapGetTileWidth);
ZK_LAYER_HANDLER(F_TilemapGetTileHeight);
ZK_LAYER_HANDLER(F_TilemapGetWidth);
ZK_LAYER_HANDLER(F_TilemapGetHeight);
ZK_LAYER_HANDLER(F_TilemapSetWidth);
ZK_LAYER_HANDLER(F_TilemapSetHeight);
ZK_LAYER_HANDLER(F_TilemapGetX);
ZK_LAYER_HANDLER(F_TilemapGetY);
ZK_LAYER_HANDLER(F_TilemapSetGlobalMask);
ZK_LAYER_HANDLER(F_TilemapGetGlobalMask);
ZK_LAYER_HANDLER(F_TilemapSetMask);
ZK_LAYER_HANDLER(F_TilemapGetMask);
ZK_LAYER_HANDLER(F_TilemapGetFrame);
// Cells, positions and drawing (LayerBuiltinsTilemapCells.cpp).
ZK_LAYER_HANDLER(F_TilemapSet);
ZK_LAYER_HANDLER(F_TilemapSetAtPixel);
ZK_LAYER_HANDLER(F_TilemapGet);
ZK_LAYER_HANDLER(F_TilemapGetAtPixel);
ZK_LAYER_HANDLER(F_TilemapGetCellXAtPixel);
ZK_LAYER_HANDLER(F_TilemapGetCellYAtPixel);
ZK_LAYER_HANDLER(F_TilemapClear);
ZK_LAYER_HANDLER(F_DrawTilemap);
ZK_LAYER_HANDLER(F_DrawTile);
// Tile values (LayerBuiltinsTiles.cpp).
ZK_LAYER_HANDLER(F_TileSetEmpty);
ZK_LAYER_HANDLER(F_TileSetIndex);
ZK_LAYER_HANDLER(F_TileSetFlip);
ZK_LAYER_HANDLER(F_TileSetMirror);
ZK_LAYER_HANDLER(F_TileSetRotate);
ZK_LAYER_HANDLER(F_TileGetEmpty);
ZK_LAYER_HANDLER(F_TileGetIndex);
ZK_LAYER_HANDLER(F_TileGetFlip);
ZK_LAYER_HANDLER(F_TileGetMirror);
ZK_LAYER_HANDLER(F_TileGetRotate);

// ---- Tile elements (LayerBuiltinsTileElements.cpp) ---------------------------------------

ZK_LAYER_HANDLER(F_LayerTileExists);
ZK_LAYER_HANDLER(F_LayerTileCreate);
ZK_LAYER_HANDLER(F_LayerTileDestroy);
ZK_LAYER_HANDLER(F_LayerTileChange);
ZK_LAYER_HANDLER(F_LayerTileXScale);
ZK_LAYER_HANDLER(F_LayerTileYScale);
ZK_LAYER_HANDLER(F_LayerTileBlend);
ZK_LAYER_HANDLER(F_LayerTileAlpha);
ZK_LAYER_HANDLER(F_LayerTileX);
ZK_LAYER_HANDLER(F_LayerTileY);
ZK_LAYER_HANDLER(F_LayerTileRegion);
ZK_LAYER_HANDLER(F_LayerTileVisible);
ZK_LAYER_HANDLER(F_LayerTileGetSprite);
ZK_LAYER_HANDLER(F_LayerTileGetXScale);
ZK_LAYER_HANDLER(F_LayerTileGetYScale);
ZK_LAYER_HANDLER(F_LayerTileGetBlend);
ZK_LAYER_HANDLER(F_LayerTileGetAlpha);
ZK_LAYER_HANDLER(F_LayerTileGetX);
ZK_LAYER_HANDLER(F_LayerTileGetY);
ZK_LAYER_HANDLER(F_LayerTileGetRegion);
ZK_LAYER_HANDLER(F_LayerTileGetVisible);

// ---- Sequence elements (LayerBuiltinsSequences.cpp) --------------------------------------

ZK_LAYER_HANDLER(F_LayerSequenceCreate);
ZK_LAYER_HANDLER(F_LayerSequenceDestroy);
ZK_LAYER_HANDLER(F_LayerSequenceExists);
ZK_LAYER_HANDLER(F_LayerSequenceX);
ZK_LAYER_HANDLER(F_LayerSequenceY);
ZK_LAYER_HANDLER(F_LayerSequenceAngle);
ZK_LAYER_HANDLER(F_LayerSequenceXScale);
ZK_LAYER_HANDLER(F_LayerSequenceYScale);
ZK_LAYER_HANDLER(F_LayerSequenceGetX);
ZK_LAYER_HANDLER(F_LayerSequenceGetY);
ZK_LAYER_HANDLER(F_LayerSequenceGetAngle);
ZK_LAYER_HANDLER(F_LayerSequenceGetXScale);
ZK_LAYER_HANDLER(F_LayerSequenceGetYScale);

// ---- Sequence instances (LayerBuiltinsSequencePlay.cpp) -----------------------------------

ZK_LAYER_HANDLER(F_LayerSequenceHeadPos);
ZK_LAYER_HANDLER(F_LayerSequenceHeadDir);
ZK_LAYER_HANDLER(F_LayerSequencePause);
ZK_LAYER_HANDLER(F_LayerSequencePlay);
ZK_LAYER_HANDLER(F_LayerSequenceSpeedScale);
ZK_LAYER_HANDLER(F_LayerSequenceGetHeadPos);
ZK_LAYER_HANDLER(F_LayerSequenceGetHeadDir);
ZK_LAYER_HANDLER(F_LayerSequenceGetSpeedScale);
ZK_LAYER_HANDLER(F_LayerSequenceGetSequence);
ZK_LAYER_HANDLER(F_LayerSequenceGetInstance);
ZK_LAYER_HANDLER(F_LayerSequenceIsPaused);
ZK_LAYER_HANDLER(F_LayerSequenceIsFinished);
ZK_LAYER_HANDLER(F_LayerSequenceGetLength);
ZK_LAYER_HANDLER(F_SequenceInstanceExists);

#undef ZK_LAYER_HANDLER
