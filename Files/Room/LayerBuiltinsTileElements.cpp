// The tile element built-ins: single tiles cut from a tileset, placed on a
// layer. Creating one on a missing layer is only logged. An element of
// another kind is left alone and the call keeps its default result. Most
// argument-count messages start with a double quote around the name.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"

#include <cmath>

// Handlers that deal with one field go through SetTile or GetTile, which store the default result,
// check the argument count, resolve the element with TileOf and then run a lambda on it. Creation,
// the region pair and the existence test take or return several values, so they do the same steps
// by hand. Blend values get an extra step through ColourOf, which turns a float into a 32-bit
// colour without an out-of-range conversion.
#define LAYER_HANDLER(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

namespace
{

constexpr int kArgElement = 0;
constexpr int kArgValue = 1;
// This is the largest 32-bit unsigned value. It is a double because a float cannot hold it
// exactly: the nearest float is 4294967296.
constexpr double kColourMax = 4294967295.0;

// The cast relies on the kind test made by LayerArgs_ElementOfKind; an unknown id or another kind
// comes back as null.
TileElement* TileOf(const RValue& value)
{
    return static_cast<TileElement*>(LayerArgs_ElementOfKind(LayerArgs_Room(), value, kLayerElementTile));
}

// Default -1, two arguments (element, value); `set` changes a found tile.
template <typename Set> void SetTile(RValue& result, int argc, RValue* args, const char* message, Set set)
{
    // This stays the result even after a successful change, so scripts cannot use it to see
    // whether the tile was found.
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 2, message))
        return;
    if (TileElement* tile = TileOf(args[kArgElement]))
        set(*tile, args);
}

// Default `fallback`, one argument (element); `get` reads a found tile.
template <typename Get>
void GetTile(RValue& result, int argc, RValue* args, double fallback, const char* message, Get get)
{
    // The fallback differs by setting: 1 for scales, -1 for the tileset, 0 for the rest.
    result = RValue_MakeReal(fallback);
    if (!LayerArgs_Check(argc, 1, message))
        return;
    if (const TileElement* tile = TileOf(args[kArgElement]))
        result = RValue_MakeReal(get(*tile));
}

// A number as a colour: towards zero, held to 0..4294967295 (NaN gives 0).
uint32_t ColourOf(float value)
{
    // Widening first lets the comparison with kColourMax be exact. For example 255.9 becomes 255,
    // and -5.7 becomes -5 and then 0.
    const double v = std::trunc(static_cast<double>(value));
    // Written as a negated test so that NaN, which fails every comparison, also lands here; v <=
    // 0.0 would let it through to the cast.
    if (!(v > 0.0))
        return 0;
    // The bound is tested before the cast because converting a double outside the range of
    // uint32_t is undefined. A script value of 4294967295 arrives as the float 4294967296, passes
    // the bound and gives 0xFFFFFFFF.
    return v >= kColourMax ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

} // namespace

// One argument: any element of that id; two: the layer's element of that id
// is a tile.
LAYER_HANDLER(F_LayerTileExists)
{
    result = RValue_MakeReal(0.0);
    if (argc != 1 && argc != 2)
    {
        // The count is known to be neither 1 nor 2 here, so this check cannot succeed and serves
        // to raise the message.
        LayerArgs_Check(argc, 1, "layer_tile_exists() - takes one or two parameters");
        return;
    }
    CRoomLayers* room = LayerArgs_Room();
    if (argc == 1)
        result = RValue_MakeReal(LayerArgs_Element(room, args[0]) != nullptr ? 1.0 : 0.0);
    else
        result = RValue_MakeReal(LayerArgs_ElementExists(room, args[0], args[1], kLayerElementTile));
}

// Arguments are layer, x, y, tileset, then left, top, width and height of the region. The lines
// below read them out of order, so keep the indices when moving one.
LAYER_HANDLER(F_LayerTileCreate)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 8, "layer_tile_create() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        // No element has been made yet at this point, so there is nothing to release; the result
        // stays -1.
        LayerArgs_Log("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    TileElement* tile = RoomLayers_NewTileElement();
    tile->visible = 1;
    tile->tileset = ZkGI32(args, 3);
    tile->regionX = ZkGI32(args, 4);
    tile->regionY = ZkGI32(args, 5);
    tile->width = ZkGI32(args, 6);
    tile->height = ZkGI32(args, 7);
    tile->x = ZkGF(args, 1);
    tile->y = ZkGF(args, 2);
    // The tile is complete before it is added, and the result becomes the id that
    // LayerArgs_AddElement returns.
    result = RValue_MakeReal(LayerArgs_AddElement(room, layer, tile));
}

LAYER_HANDLER(F_LayerTileDestroy)
{
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 1, "layer_tile_destroy() - wrong number of arguments"))
        return;
    // An unknown id changes nothing, and the result is -1 in either case. The layer may go with
    // its last element if it is a managed one.
    LayerArgs_DestroyElement(LayerArgs_Room(), args[0]);
}

// ---- Setters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerTileChange)
{
    // Swaps the tileset and keeps the region, so the same rectangle is then taken from the new
    // image.
    SetTile(result, argc, args, "\"layer_tile_change\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.tileset = ZkGI32(a, kArgValue); });
}

LAYER_HANDLER(F_LayerTileXScale)
{
    SetTile(result, argc, args, "\"layer_tile_xscale\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.xScale = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerTileYScale)
{
    SetTile(result, argc, args, "\"layer_tile_yscale\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.yScale = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerTileBlend)
{
    // The value is read as a float and not as an integer as in layer_sprite_blend, so a negative
    // number becomes 0 here instead of wrapping to a large colour.
    SetTile(result, argc, args, "\"layer_tile_blend\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.colour = ColourOf(ZkGF(a, kArgValue)); });
}

LAYER_HANDLER(F_LayerTileAlpha)
{
    SetTile(result, argc, args, "\"layer_tile_alpha\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.alpha = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerTileX)
{
    SetTile(result, argc, args, "\"layer_tile_x\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.x = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerTileY)
{
    SetTile(result, argc, args, "\"layer_tile_y\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.y = ZkGF(a, kArgValue); });
}

LAYER_HANDLER(F_LayerTileVisible)
{
    // Any number other than 0 shows the tile, so 0.25 and -1 both store 1.
    SetTile(result, argc, args, "\"layer_tile_visible\"() - wrong number of arguments",
            [](TileElement& t, RValue* a) { t.visible = ZkGF(a, kArgValue) != 0.0f ? 1 : 0; });
}

LAYER_HANDLER(F_LayerTileRegion)
{
    result = RValue_MakeReal(-1.0);
    // Five arguments are needed, the element and four region values, so the two-argument SetTile
    // cannot be used.
    if (!LayerArgs_Check(argc, 5, "layer_tile_region() - wrong number of arguments"))
        return;
    if (TileElement* tile = TileOf(args[kArgElement]))
    {
        // The four values are stored together as read. Their order matches the array that
        // layer_tile_get_region returns, so its entries can be passed back in the same order.
        tile->regionX = ZkGI32(args, 1);
        tile->regionY = ZkGI32(args, 2);
        tile->width = ZkGI32(args, 3);
        tile->height = ZkGI32(args, 4);
    }
}

// ---- Getters --------------------------------------------------------------------------

LAYER_HANDLER(F_LayerTileGetSprite)
{
    // Despite the name in the message, the number returned is the tileset index that
    // layer_tile_create and layer_tile_change store.
    GetTile(result, argc, args, -1.0, "\"layer_tile_get_sprite\"() - wrong number of arguments",
            [](const TileElement& t) { return double(t.tileset); });
}

LAYER_HANDLER(F_LayerTileGetXScale)
{
    GetTile(result, argc, args, 1.0, "\"layer_tile_get_xscale\"() - wrong number of arguments",
            [](const TileElement& t) { return double(t.xScale); });
}

LAYER_HANDLER(F_LayerTileGetYScale)
{
    GetTile(result, argc, args, 1.0, "\"layer_tile_get_yscale\"() - wrong number of arguments",
            [](const TileElement& t) { return double(t.yScale); });
}

LAYER_HANDLER(F_LayerTileGetBlend)
{
    // The colour is unsigned, so the top value reads back as 4294967295 and never as a negative
    // number.
    GetTile(result, argc, args, 0.0, "\"layer_tile_get_blend\"() - wrong number of arguments",
            [](const TileElement& t) { return double(t.colour); });
}

LAYER_HANDLER(F_LayerTileGetAlpha)
{
    GetTile(result, argc, args, 0.0, "\"layer_tile_get_alpha\"() - wrong number of arguments",
            [](const TileElement& t) { return double(t.alpha); });
}

LAYER_HANDLER(F_LayerTileGetX)
{
    GetTile(result, argc, args, 0.0, "\"layer_tile_get_x\"() - wrong number of arguments",
            [](const TileElement& t) { return double(t.x); });
}

LAYER_HANDLER(F_LayerTileGetY)
{
    GetTile(result, argc, args, 0.0, "\"layer_tile_get_y\"() - wrong number of arguments",
            [](const TileElement& t) { return double(t.y); });
}

LAYER_HANDLER(F_LayerTileGetVisible)
{
    // Folded to exactly 1 or 0, so scripts can compare the result with either. A missing tile also
    // gives 0 and looks the same as a hidden one.
    GetTile(result, argc, args, 0.0, "\"layer_tile_get_visible\"() - wrong number of arguments",
            [](const TileElement& t) { return t.visible != 0 ? 1.0 : 0.0; });
}

// A new array [left, top, width, height]; -1 for an id that is no tile.
LAYER_HANDLER(F_LayerTileGetRegion)
{
    // The plain -1 is replaced by the array when a tile is found, so a script has to test for an
    // array before it indexes the result.
    result = RValue_MakeReal(-1.0);
    if (!LayerArgs_Check(argc, 1, "layer_tile_get_region() - wrong number of arguments"))
        return;
    if (const TileElement* tile = TileOf(args[kArgElement]))
        RValue_MakeRealArray(&result, 4, double(tile->regionX), double(tile->regionY), double(tile->width),
                             double(tile->height));
}
