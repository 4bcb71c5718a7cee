// The tilemap element built-ins: finding, making and destroying tilemaps,
// their tileset, position, size, frame and masks, and the global tile mask.
#include "Files/Background/Background.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/LayerTypes.h"

#include <strings.h>

namespace
{

// Gives scripts the calls that look up, create, change and destroy the tilemaps on a room's
// layers. Calls on an existing tilemap mostly share one path: TilemapCall stores the default,
// checks the argument count and turns the first argument into a TilemapElement, and the caller
// then reads or changes that record. Creation runs from the layer lookup through a new element and
// its cell grid to LayerArgs_AddElement, which supplies the returned value. The global mask
// belongs to no tilemap and lives in one shared variable.
constexpr double kNone = -1.0;

// Stores the default -1, checks the count and resolves the tilemap in the
// room acted on: null when the count was wrong or there is no such tilemap.
TilemapElement* TilemapCall(RValue& result, int argc, RValue* args, int need, const char* message)
{
    // Set before the checks, so that every early return of a caller already has a defined result;
    // a getter overwrites it only on success.
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, need, message))
        return nullptr;
    // args[0] is read only once the count has passed, so `need` must be at least 1.
    return LayerArgs_Tilemap(LayerArgs_Room(), args[0]);
}

// The tileset's tile width or height of the tilemap argument; a tilemap
// whose tileset is gone raises `noTileset`.
void TileSize(RValue& result, int argc, RValue* args, const char* countMessage, const char* noTileset, bool width)
{
    TilemapElement* tilemap = TilemapCall(result, argc, args, 1, countMessage);
    if (tilemap == nullptr)
        return;
    // The tilemap holds a tileset number, not a pointer, so the tileset is looked up afresh on
    // each call and may be missing.
    CBackgroundImage* tileset = Background_Get(tilemap->tileset);
    if (tileset == nullptr)
    {
        // The result is still -1 here. The text goes through "%s" so that a percent sign in it
        // could not be read as a format.
        RaiseRuntimeError("%s", noTileset);
        return;
    }
    result = RValue_MakeReal(width ? tileset->tileWidth : tileset->tileHeight);
}

} // namespace

TilemapElement* LayerArgs_Tilemap(CRoomLayers* room, const RValue& value)
{
    // The cast itself checks nothing and relies on the lookup being asked for tilemaps alone; a
    // null result stays null.
    return static_cast<TilemapElement*>(LayerArgs_ElementOfKind(room, value, kLayerElementTilemap));
}

// ---- Finding, making and destroying --------------------------------------------------

void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, 1, "layer_tilemap_get_id() - wrong number of arguments"))
        return;
    CLayerRecord* layer = LayerArgs_Layer(LayerArgs_Room(), args[0]);
    if (layer == nullptr)
    {
        LayerArgs_Log("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // strcasecmp must not be given a null pointer, so both the layer name here and each element
    // name below are tested first.
    if (layer->name == nullptr)
        return;
    // A tilemap layer's own tilemap carries the layer's name.
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
    {
        // Case is ignored, so an element "Ground" matches a layer "ground".
        if (element->name == nullptr || strcasecmp(element->name, layer->name) != 0)
            continue;
        if (element->kind == kLayerElementTilemap)
            result = RValue_MakeReal(element->id);
        // The first element with the layer's name ends the search whatever its kind; if it is not
        // a tilemap, the result stays -1.
        return;
    }
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The default here is 0 and not -1, so a failed call reads as "does not exist".
    result = RValue_MakeReal(0.0);
    if (!LayerArgs_Check(argc, 2, "layer_tilemap_exists() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    if (LayerArgs_Layer(room, args[0]) == nullptr)
    {
        LayerArgs_Log("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    // The lookup above only decides whether to log; the search takes the raw layer and element
    // arguments itself.
    result = RValue_MakeReal(LayerArgs_ElementExists(room, args[0], args[1], kLayerElementTilemap));
}

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNone);
    if (!LayerArgs_Check(argc, 6, "layer_tilemap_create() - wrong number of arguments"))
        return;
    CRoomLayers* room = LayerArgs_Room();
    CLayerRecord* layer = LayerArgs_Layer(room, args[0]);
    if (layer == nullptr)
    {
        // Raised before an element is made, so there is nothing to release on this way out.
        RaiseRuntimeError("%s", "layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    TilemapElement* tilemap = RoomLayers_NewTilemapElement();
    // The script passes layer, x, y, tileset, width, height, which is why the tileset comes from
    // index 3 and x from index 1.
    tilemap->tileset = ZkGI32(args, 3);
    tilemap->x = ZkGF(args, 1);
    tilemap->y = ZkGF(args, 2);
    tilemap->width = ZkGI32(args, 4);
    tilemap->height = ZkGI32(args, 5);
    tilemap->cells = TilemapCells_Allocate(tilemap->width, tilemap->height);
    // A refused grid (a negative side, or too many cells) is 0 x 0, so no
    // later walk over width x height meets the missing cells.
    const bool empty = tilemap->width == 0 || tilemap->height == 0;
    // A null grid is accepted only for a size that needs no cells: 0 x 5 keeps its sides, while -1
    // x 4 and 0 x -3 both become 0 x 0.
    if (tilemap->cells == nullptr && !(empty && tilemap->width >= 0 && tilemap->height >= 0))
        tilemap->width = tilemap->height = 0;
    // The element joins the layer last, with its fields and grid already filled in.
    result = RValue_MakeReal(LayerArgs_AddElement(room, layer, tilemap));
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(kNone);
    // The result stays -1 whether or not an element was destroyed.
    if (LayerArgs_Check(argc, 1, "layer_tilemap_destroy() - wrong number of arguments"))
        LayerArgs_DestroyElement(LayerArgs_Room(), args[0]);
}

// ---- Tileset, position and size ----------------------------------------------------------

void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The number is stored as given, without looking the tileset up; TileSize is where a missing
    // one raises an error.
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 2, "tilemap_tileset() - wrong number of arguments"))
        tilemap->tileset = ZkGI32(args, 1);
}

void F_TilemapX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A setter leaves -1 in the result even when it worked.
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 2, "tilemap_x() - wrong number of arguments"))
        tilemap->x = ZkGF(args, 1);
}

void F_TilemapY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 2, "tilemap_y() - wrong number of arguments"))
        tilemap->y = ZkGF(args, 1);
}

void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TilemapElement* tilemap =
            TilemapCall(result, argc, args, 1, "tilemap_get_tileset() - wrong number of arguments"))
        result = RValue_MakeReal(tilemap->tileset);
}

void F_TilemapGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A tilemap placed at x = -1 gives the same result as a failed call.
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 1, "tilemap_get_x() - wrong number of arguments"))
        result = RValue_MakeReal(tilemap->x);
}

void F_TilemapGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 1, "tilemap_get_y() - wrong number of arguments"))
        result = RValue_MakeReal(tilemap->y);
}

void F_TilemapGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 1, "tilemap_get_width() - wrong number of arguments"))
        result = RValue_MakeReal(tilemap->width);
}

void F_TilemapGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TilemapElement* tilemap =
            TilemapCall(result, argc, args, 1, "tilemap_get_height() - wrong number of arguments"))
        result = RValue_MakeReal(tilemap->height);
}

void F_TilemapSetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Goes through the resize call instead of writing the width, because the cell grid was
    // allocated for width x height and has to keep matching both.
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 2, "tilemap_set_width() - wrong number of arguments"))
        TilemapElement_Resize(tilemap, ZkGI32(args, 1), tilemap->height);
}

void F_TilemapSetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The width is passed on unchanged, so only the height of the grid is altered.
    if (TilemapElement* tilemap =
            TilemapCall(result, argc, args, 2, "tilemap_set_height() - wrong number of arguments"))
        TilemapElement_Resize(tilemap, tilemap->width, ZkGI32(args, 1));
}

void F_TilemapGetTileWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TileSize(result, argc, args, "tilemap_get_tile_width() - wrong number of arguments",
             "tilemap_get_tile_width() - could not find tileset for this map", true);
}

void F_TilemapGetTileHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TileSize(result, argc, args, "tilemap_get_tile_height() - wrong number of arguments",
             "tilemap_get_tile_height() - could not find tileset for this map", false);
}

// ---- Frame and masks -----------------------------------------------------------------------

void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapElement* tilemap = TilemapCall(result, argc, args, 1, "tilemap_get_frame() - wrong number of arguments");
    // Null means either a wrong count or no such tilemap; testing argc keeps the log line to the
    // second case.
    if (tilemap != nullptr)
        result = RValue_MakeReal(tilemap->frame);
    else if (argc == 1)
        LayerArgs_Log("tilemap_get_frame() - couldn't find specified tilemap\n");
}

void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TilemapElement* tilemap = TilemapCall(result, argc, args, 2, "tilemap_set_mask() - wrong number of arguments");
    // Same split as in F_TilemapGetFrame, but against 2, the count this call needs.
    if (tilemap != nullptr)
        tilemap->tileMask = ZkGU32(args, 1);
    else if (argc == 2)
        LayerArgs_Log("tilemap_set_mask() - couldn't find specified tilemap\n");
}

void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (TilemapElement* tilemap = TilemapCall(result, argc, args, 1, "tilemap_get_mask() - wrong number of arguments"))
        result = RValue_MakeReal(tilemap->tileMask);
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // There is no tilemap argument, so TilemapCall is not used and the mask is args[0].
    result = RValue_MakeReal(kNone);
    if (LayerArgs_Check(argc, 1, "tilemap_set_global_mask() - wrong number of arguments"))
        TilemapGlobalMask = ZkGU32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The argument count is not checked; anything passed is ignored.
    result = RValue_MakeReal(TilemapGlobalMask);
}
