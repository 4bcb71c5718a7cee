// The layer family's registrar: its rows in their fixed order (a built-in's
// id is its position), the registered counts that differ from what the
// handlers need, and the one handler shared by two names.
#include <gtest/gtest.h>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Room/LayerBuiltins.h"

#include <cstdint>
#include <iterator>

namespace
{

// Every row, in order.
const char* const kRowsInOrder[] = {
    "layer_get_id",
    "layer_get_id_at_depth",
    "layer_get_depth",
    "layer_create",
    "layer_destroy",
    "layer_destroy_instances",
    "layer_add_instance",
    "layer_has_instance",
    "layer_set_visible",
    "layer_get_visible",
    "layer_exists",
    "layer_x",
    "layer_y",
    "layer_get_x",
    "layer_get_y",
    "layer_hspeed",
    "layer_vspeed",
    "layer_get_hspeed",
    "layer_get_vspeed",
    "layer_script_begin",
    "layer_script_end",
    "layer_shader",
    "layer_get_script_begin",
    "layer_get_script_end",
    "layer_get_shader",
    "layer_set_target_room",
    "layer_get_target_room",
    "layer_reset_target_room",
    "layer_get_all",
    "layer_get_all_elements",
    "layer_get_name",
    "layer_depth",
    "layer_get_element_layer",
    "layer_get_element_type",
    "layer_element_move",
    "layer_force_draw_depth",
    "layer_is_draw_depth_forced",
    "layer_get_forced_depth",
    "layer_background_get_id",
    "layer_background_exists",
    "layer_background_create",
    "layer_background_destroy",
    "layer_background_visible",
    "layer_background_htiled",
    "layer_background_vtiled",
    "layer_background_xscale",
    "layer_background_yscale",
    "layer_background_stretch",
    "layer_background_blend",
    "layer_background_alpha",
    "layer_background_index",
    "layer_background_speed",
    "layer_background_sprite",
    "layer_background_change",
    "layer_background_get_visible",
    "layer_background_get_sprite",
    "layer_background_get_htiled",
    "layer_background_get_vtiled",
    "layer_background_get_xscale",
    "layer_background_get_yscale",
    "layer_background_get_stretch",
    "layer_background_get_blend",
    "layer_background_get_alpha",
    "layer_background_get_index",
    "layer_background_get_speed",
    "layer_sprite_get_id",
    "layer_sprite_exists",
    "layer_sprite_create",
    "layer_sprite_destroy",
    "layer_sprite_change",
    "layer_sprite_index",
    "layer_sprite_speed",
    "layer_sprite_xscale",
    "layer_sprite_yscale",
    "layer_sprite_angle",
    "layer_sprite_blend",
    "layer_sprite_alpha",
    "layer_sprite_x",
    "layer_sprite_y",
    "layer_sprite_get_sprite",
    "layer_sprite_get_index",
    "layer_sprite_get_speed",
    "layer_sprite_get_xscale",
    "layer_sprite_get_yscale",
    "layer_sprite_get_angle",
    "layer_sprite_get_blend",
    "layer_sprite_get_alpha",
    "layer_sprite_get_x",
    "layer_sprite_get_y",
    "instance_activate_layer",
    "instance_deactivate_layer",
    "layer_tilemap_get_id",
    "layer_tilemap_exists",
    "layer_tilemap_create",
    "layer_tilemap_destroy",
    "tilemap_tileset",
    "tilemap_x",
    "tilemap_y",
    "tilemap_set",
    "tilemap_set_at_pixel",
    "tileset_get_texture",
    "tileset_get_uvs",
    "tileset_get_name",
    "tilemap_get_tileset",
    "tilemap_get_tile_width",
    "tilemap_get_tile_height",
    "tilemap_get_width",
    "tilemap_get_height",
    "tilemap_set_width",
    "tilemap_set_height",
    "tilemap_get_x",
    "tilemap_get_y",
    "tilemap_get",
    "tilemap_get_at_pixel",
    "tilemap_get_cell_x_at_pixel",
    "tilemap_get_cell_y_at_pixel",
    "tilemap_clear",
    "draw_tilemap",
    "draw_tile",
    "tilemap_set_global_mask",
    "tilemap_get_global_mask",
    "tilemap_set_mask",
    "tilemap_get_mask",
    "tilemap_get_frame",
    "tile_set_empty",
    "tile_set_index",
    "tile_set_flip",
    "tile_set_mirror",
    "tile_set_rotate",
    "tile_get_empty",
    "tile_get_index",
    "tile_get_flip",
    "tile_get_mirror",
    "tile_get_rotate",
    "layer_tile_exists",
    "layer_tile_create",
    "layer_tile_destroy",
    "layer_tile_change",
    "layer_tile_xscale",
    "layer_tile_yscale",
    "layer_tile_blend",
    "layer_tile_alpha",
    "layer_tile_x",
    "layer_tile_y",
    "layer_tile_region",
    "layer_tile_visible",
    "layer_tile_get_sprite",
    "layer_tile_get_xscale",
    "layer_tile_get_yscale",
    "layer_tile_get_blend",
    "layer_tile_get_alpha",
    "layer_tile_get_x",
    "layer_tile_get_y",
    "layer_tile_get_region",
    "layer_tile_get_visible",
    "layer_instance_get_instance",
    "layer_sequence_create",
    "layer_sequence_destroy",
    "layer_sequence_exists",
    "layer_sequence_x",
    "layer_sequence_y",
    "layer_sequence_angle",
    "layer_sequence_xscale",
    "layer_sequence_yscale",
    "layer_sequence_headpos",
    "layer_sequence_headdir",
    "layer_sequence_pause",
    "layer_sequence_play",
    "layer_sequence_speedscale",
    "layer_sequence_get_x",
    "layer_sequence_get_y",
    "layer_sequence_get_angle",
    "layer_sequence_get_xscale",
    "layer_sequence_get_yscale",
    "layer_sequence_get_headpos",
    "layer_sequence_get_headdir",
    "layer_sequence_get_sequence",
    "layer_sequence_get_instance",
    "layer_sequence_is_paused",
    "layer_sequence_is_finished",
    "layer_sequence_get_speedscale",
    "layer_sequence_get_length",
    "sequence_instance_exists",
};

// Turns a built-in's name into its id, which the tests below compare with a position in
// kRowsInOrder or hand on to Builtin_GetArgCount and Builtin_Get.
int32_t IdOf(const char* name)
{
    // The result of the lookup is ignored, so the id starts from a known value: if the lookup
    // writes nothing, the caller gets kFunctionIdNone and not an uninitialised number.
    int32_t id = kFunctionIdNone;
    Function_FindByName(name, &id);
    return id;
}

// Gives each test a function table that holds the layer family and nothing else, so that a row's
// id and its place in kRowsInOrder can be compared directly.
class LayerRegistration : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Emptying the table must come before registering. The tests expect the first layer row at
        // id 0, and rows left behind by another test in the same process would push every layer id
        // up by their number.
        Builtin_FreeAll();
        Layer_RegisterBuiltins();
    }
    // The table belongs to the whole process, so the rows are taken out again for whichever test
    // runs next.
    void TearDown() override { Builtin_FreeAll(); }
};

// Checks the total and then each position; the two checks catch different mistakes, so both are
// needed when a row is added.
TEST_F(LayerRegistration, RowsFollowTheFixedOrderOneAfterAnother)
{
    // The loop below looks up just the names in the list and would miss a row registered after the
    // last of them. The total shows it: one extra row at the end leaves the listed ids right but
    // makes the count one too high.
    EXPECT_EQ(Builtin_Count(), int32_t(std::size(kRowsInOrder)));
    // The expected id is the index itself: layer_get_id is 0, layer_get_id_at_depth is 1,
    // layer_get_depth is 2. A row put in or taken out in the middle shifts the ids after it, and
    // the first name printed on failure shows where the order breaks.
    for (size_t i = 0; i < std::size(kRowsInOrder); ++i)
        EXPECT_EQ(IdOf(kRowsInOrder[i]), int32_t(i)) << kRowsInOrder[i];
}

// Compares the counts stored in the table and the handler pointers. No handler is called, so a
// change in what a handler does with its arguments does not show here.
TEST_F(LayerRegistration, FourCountsDifferFromTheTablesAndTwoNamesShareAHandler)
{
    struct Count
    {
        const char* name;
        int32_t registered;
    };
    // These numbers are what registration stores, and they are spelled out by hand so that a
    // change to a registered count has to be made in both places.
    const Count counts[] = {
        {"layer_create", 2}, {"tilemap_set_width", 1}, {"tilemap_set_height", 1}, {"layer_tile_exists", 2},
        {"layer_get_id", 1}, {"layer_tile_create", 8}, {"tileset_get_name", 1},   {"draw_tilemap", 3},
    };
    // The name goes through IdOf first, so a wrong position and a wrong count are told apart by
    // the order test above, which checks positions alone.
    for (const Count& count : counts)
        EXPECT_EQ(Builtin_GetArgCount(IdOf(count.name)), count.registered) << count.name;

    // Both pointers start null, and two nulls would compare equal below; the asserted lookups keep
    // that from passing as a shared handler.
    BuiltinHandler sprite = nullptr;
    BuiltinHandler change = nullptr;
    // ASSERT ends the test when the row cannot be fetched, since the comparison after it would
    // then mean nothing. The handler is the one output asked for here.
    ASSERT_TRUE(Builtin_Get(IdOf("layer_background_sprite"), nullptr, &sprite, nullptr));
    ASSERT_TRUE(Builtin_Get(IdOf("layer_background_change"), nullptr, &change, nullptr));
    EXPECT_EQ(sprite, change);
    // Sharing a handler does not merge the rows: each name keeps its own id, 52 for
    // layer_background_sprite and 53 for layer_background_change when counted from 0 in the list.
    EXPECT_EQ(IdOf("layer_background_change"), IdOf("layer_background_sprite") + 1);
}

} // namespace
