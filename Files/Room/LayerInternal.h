// Shared helpers of the layer system's source files (not for other modules).
#pragma once

#include "Files/Room/Layer.h"

// A layer script of none; a layer without a shader.
constexpr double kLayerNoScript = -1.0;
constexpr int32_t kLayerNoShader = -1;
// RoomLayers_PoolFreeCount's index of the tile-block pool.
constexpr int32_t kLayerPoolIndexTileBlocks = 9;

// Element list links (count kept).
void LayerList_Unlink(CLayerRecord* layer, LayerElement* element);
void LayerList_PushFront(CLayerRecord* layer, LayerElement* element);
void LayerList_PushBack(CLayerRecord* layer, LayerElement* element);
void LayerList_InsertAfter(CLayerRecord* layer, LayerElement* after, LayerElement* element);

// Room layer list links (count kept; the layer map is the caller's).
void RoomLayerList_Unlink(CRoomLayers* room, CLayerRecord* layer);
void RoomLayerList_InsertBefore(CRoomLayers* room, CLayerRecord* before, CLayerRecord* layer);
void RoomLayerList_PushBack(CRoomLayers* room, CLayerRecord* layer);

// Visits the elements of the room in list order, each found again by its id
// just before its visit, for walks whose visits run scripts (a sequence
// element's start-up and clean-up send events): elements the scripts remove
// are skipped, and elements they add are not visited.
void RoomLayers_VisitElementsById(CRoomLayers* room, void (*visit)(CRoomLayers*, CLayerRecord*, LayerElement*));

// Destroys the layer of that id when it still exists, is managed and holds
// no element (after a removal whose scripts may have destroyed it already).
void RoomLayers_DestroyLayerIfEmptyManaged(CRoomLayers* room, int32_t layerId);

// The element map entry removed (and the cache cleared when it held it).
void RoomLayers_ForgetElement(CRoomLayers* room, LayerElement* element);
// Releases what a layer owns (name unless in the image, scripts, effect,
// effect description, proxy) and returns it to its pool.
void RoomLayers_ReleaseLayer(CLayerRecord* layer);
// Releases what an element's kind owns (background data, source list,
// owned cells) and returns it to its pool; the instance-element map entry of
// an instance element is removed when `room` is given.
void RoomLayers_ReleaseElement(CRoomLayers* room, LayerElement* element);
// Ends an instance element's link to its instance (layer id -1, flag off).
void RoomLayers_UnbindInstanceElement(InstanceElement* element);
// Layer values (scripts, effect) stored with the layer's proxy made when an
// object value needs one.
void RoomLayers_StoreLayerValue(CLayerRecord* layer, RValue* slot, const RValue* value);
// Whether a stored layer script needs the layer-script instance: a script
// function object, or a number that reads as a non-negative index.
bool Layer_WantsScriptInstance(const RValue* value);
// ASCII case-insensitive equality; false when either is null.
bool Layer_NameEquals(const char* a, const char* b);
