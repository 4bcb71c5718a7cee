// Layout: reads Files/Function, which the layout places above Files/Room.
// The layer built-in registrar. Built-in ids are registry positions that
// compiled game code calls by, so the rows go in one fixed order; a row whose
// handler is not built yet stays a comment at its place.
#include "Files/Room/LayerBuiltins.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Function/Function_GraphicsTexture.h"
#include "Files/Function/Function_ResourceInternal.h"
#include "Files/Room/LayerBuiltinsInternal.h"

#include <iterator>

namespace
{

// The registry's flag argument; it is accepted and ignored.
constexpr int32_t kRegisterFlag = 0;

struct LayerRow
{
    const char* name;
    BuiltinHandler handler;
    int32_t argumentCount;
};

constexpr LayerRow kLayerRows[] = {
    // ---- layers
    // layer_get_id
    // layer_get_id_at_depth
    // layer_get_depth
    // layer_create
    // layer_destroy
    // ---- instances on layers
    // layer_destroy_instances
    // layer_add_instance
    // layer_has_instance
    // ---- layers
    // layer_set_visible
    // layer_get_visible
    // layer_exists
    // layer_x
    // layer_y
    // layer_get_x
    // layer_get_y
    // layer_hspeed
    // layer_vspeed
    // layer_get_hspeed
    // layer_get_vspeed
    // layer_script_begin
    // layer_script_end
    // layer_shader
    // layer_get_script_begin
    // layer_get_script_end
    // layer_get_shader
    // layer_set_target_room
    // layer_get_target_room
    // layer_reset_target_room
    // layer_get_all
    // layer_get_all_elements
    // layer_get_name
    // layer_depth
    // layer_get_element_layer
    // layer_get_element_type
    // layer_element_move
    // layer_force_draw_depth
    // layer_is_draw_depth_forced
    // layer_get_forced_depth
    // ---- background and sprite elements
    // layer_background_get_id
    // layer_background_exists
    // layer_background_create
    // layer_background_destroy
    // layer_background_visible
    // layer_background_htiled
    // layer_background_vtiled
    // layer_background_xscale
    // layer_background_yscale
    // layer_background_stretch
    // layer_background_blend
    // layer_background_alpha
    // layer_background_index
    // layer_background_speed
    // layer_background_sprite
    // layer_background_change
    // layer_background_get_visible
    // layer_background_get_sprite
    // layer_background_get_htiled
    // layer_background_get_vtiled
    // layer_background_get_xscale
    // layer_background_get_yscale
    // layer_background_get_stretch
    // layer_background_get_blend
    // layer_background_get_alpha
    // layer_background_get_index
    // layer_background_get_speed
    // layer_sprite_get_id
    // layer_sprite_exists
    // layer_sprite_create
    // layer_sprite_destroy
    // layer_sprite_change
    // layer_sprite_index
    // layer_sprite_speed
    // layer_sprite_xscale
    // layer_sprite_yscale
    // layer_sprite_angle
    // layer_sprite_blend
    // layer_sprite_alpha
    // layer_sprite_x
    // layer_sprite_y
    // layer_sprite_get_sprite
    // layer_sprite_get_index
    // layer_sprite_get_speed
    // layer_sprite_get_xscale
    // layer_sprite_get_yscale
    // layer_sprite_get_angle
    // layer_sprite_get_blend
    // layer_sprite_get_alpha
    // layer_sprite_get_x
    // layer_sprite_get_y
    // ---- instances on layers
    // instance_activate_layer
    // instance_deactivate_layer
    // ---- tilemaps and tiles
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetUVs, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 1},
    {"tilemap_set_height", F_TilemapSetHeight, 1},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    // ---- tile elements
    // layer_tile_exists
    // layer_tile_create
    // layer_tile_destroy
    // layer_tile_change
    // layer_tile_xscale
    // layer_tile_yscale
    // layer_tile_blend
    // layer_tile_alpha
    // layer_tile_x
    // layer_tile_y
    // layer_tile_region
    // layer_tile_visible
    // layer_tile_get_sprite
    // layer_tile_get_xscale
    // layer_tile_get_yscale
    // layer_tile_get_blend
    // layer_tile_get_alpha
    // layer_tile_get_x
    // layer_tile_get_y
    // layer_tile_get_region
    // layer_tile_get_visible
    // ---- instances on layers
    // layer_instance_get_instance
    // ---- sequence elements
    // layer_sequence_create
    // layer_sequence_destroy
    // layer_sequence_exists
    // layer_sequence_x
    // layer_sequence_y
    // layer_sequence_angle
    // layer_sequence_xscale
    // layer_sequence_yscale
    // layer_sequence_headpos
    // layer_sequence_headdir
    // layer_sequence_pause
    // layer_sequence_play
    // layer_sequence_speedscale
    // layer_sequence_get_x
    // layer_sequence_get_y
    // layer_sequence_get_angle
    // layer_sequence_get_xscale
    // layer_sequence_get_yscale
    // layer_sequence_get_headpos
    // layer_sequence_get_headdir
    // layer_sequence_get_sequence
    // layer_sequence_get_instance
    // layer_sequence_is_paused
    // layer_sequence_is_finished
    // layer_sequence_get_speedscale
    // layer_sequence_get_length
    // sequence_instance_exists
};

} // namespace

void Layer_RegisterBuiltins()
{
    for (const LayerRow& row : kLayerRows)
        Builtin_Register(row.name, row.handler, row.argumentCount, kRegisterFlag);
}
