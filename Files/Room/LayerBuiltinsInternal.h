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

// ---- Layers (LayerBuiltinsLayers.cpp) ----------------------------------------------------

// ---- Instances on layers (LayerBuiltinsInstances.cpp) -------------------------------------

// ---- Background and sprite elements (LayerBuiltinsBackgrounds.cpp, LayerBuiltinsSprites.cpp)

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

// ---- Sequence elements (LayerBuiltinsSequences.cpp) --------------------------------------

#undef ZK_LAYER_HANDLER
