// The game family's registration: its rows, in their fixed order (the order
// gives the ids), with their argument counts.
#include "tests/Files/Function/GameBuiltinCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using namespace gamebuiltins;

// Compares the registered game commands with a table written out by hand. One test walks the ids
// from 0 upward and expects name, argument count and a handler at each, then checks that no rows
// are left over. The other looks each name up and expects success exactly for the rows marked
// present. Both build a GameRegistry before the first lookup, and the table is the one place to
// edit when a command is added, moved or given another count.
struct Row
{
    const char* name;
    int32_t argumentCount;
};

// Every row the family lists, in order; `present` false for the rows this
// runner leaves out.
struct ListedRow
{
    Row row;
    // A row with false here takes no id, so the rows after it move down by one, and looking up its
    // name must fail.
    bool present;
};

// The position in this table matters: a row's id is the number of present rows before it.
// place_snapped has four rows ahead of it and so has id 4. Moving an entry changes the expected id
// of every entry between its old and new place. A count of -1 stands for a variable number of
// arguments, as with instance_destroy and game_end, which the other tests call both with and
// without arguments.
constexpr ListedRow kListed[] = {
    {{"move_random", 2}, true},
    {{"place_free", 2}, true},
    {{"place_empty", 2}, true},
    {{"place_meeting", 3}, true},
    {{"place_snapped", 2}, true},
    {{"move_snap", 2}, true},
    {{"move_towards_point", 3}, true},
    {{"move_contact_solid", 2}, true},
    {{"move_contact_all", 2}, true},
    {{"move_outside_solid", 2}, true},
    {{"move_outside_all", 2}, true},
    {{"move_bounce_solid", 1}, true},
    {{"move_bounce_all", 1}, true},
    {{"move_wrap", 3}, true},
    {{"motion_set", 2}, true},
    {{"motion_add", 2}, true},
    {{"distance_to_point", 2}, true},
    {{"distance_to_object", 1}, true},
    {{"path_start", 4}, true},
    {{"path_end", 0}, true},
    {{"mp_linear_step", 4}, true},
    {{"mp_linear_path", 5}, true},
    {{"mp_linear_step_object", 4}, true},
    {{"mp_linear_path_object", 5}, true},
    {{"mp_potential_settings", 4}, true},
    {{"mp_potential_step", 4}, true},
    {{"mp_potential_path", 6}, true},
    {{"mp_potential_step_object", 4}, true},
    {{"mp_potential_path_object", 6}, true},
    {{"mp_grid_create", 6}, true},
    {{"mp_grid_destroy", 1}, true},
    {{"mp_grid_clear_all", 1}, true},
    {{"mp_grid_clear_cell", 3}, true},
    {{"mp_grid_clear_rectangle", 5}, true},
    {{"mp_grid_add_cell", 3}, true},
    {{"mp_grid_get_cell", 3}, true},
    {{"mp_grid_add_rectangle", 5}, true},
    {{"mp_grid_add_instances", 3}, true},
    {{"mp_grid_path", 7}, true},
    {{"mp_grid_draw", 1}, true},
    {{"mp_grid_to_ds_grid", 2}, true},
    {{"collision_point", 5}, true},
    {{"collision_point_list", 7}, true},
    {{"collision_rectangle", 7}, true},
    {{"collision_rectangle_list", 9}, true},
    {{"collision_circle", 6}, true},
    {{"collision_circle_list", 8}, true},
    {{"collision_ellipse", 7}, true},
    {{"collision_ellipse_list", 9}, true},
    {{"collision_line", 7}, true},
    {{"collision_line_list", 9}, true},
    {{"instance_find", 2}, true},
    {{"instance_exists", 1}, true},
    {{"instance_number", 1}, true},
    {{"instance_position", 3}, true},
    {{"instance_position_list", 5}, true},
    {{"instance_nearest", 3}, true},
    {{"instance_furthest", 3}, true},
    {{"instance_place", 3}, true},
    {{"instance_place_list", 5}, true},
    {{"instance_create_depth", 4}, true},
    {{"instance_create_layer", 4}, true},
    {{"instance_copy", 1}, true},
    {{"instance_change", 2}, true},
    {{"instance_destroy", -1}, true},
    {{"position_empty", 2}, true},
    {{"position_meeting", 3}, true},
    {{"position_destroy", 2}, true},
    {{"position_change", 4}, true},
    {{"instance_id_get", 1}, true},
    {{"instance_deactivate_all", 1}, true},
    {{"instance_deactivate_object", 1}, true},
    {{"instance_deactivate_region", 6}, true},
    {{"instance_activate_all", 0}, true},
    {{"instance_activate_object", 1}, true},
    {{"instance_activate_region", 5}, true},
    {{"room_goto", 1}, true},
    {{"room_goto_previous", 0}, true},
    {{"room_goto_next", 0}, true},
    {{"room_previous", 1}, true},
    {{"room_next", 1}, true},
    {{"room_restart", 0}, true},
    {{"game_end", -1}, true},
    {{"game_restart", 0}, true},
    {{"game_load", 1}, true},
    {{"game_save", 1}, true},
    {{"game_save_buffer", 1}, true},
    {{"game_load_buffer", 1}, true},
    {{"transition_define", 2}, true},
    {{"transition_exists", 1}, true},
    {{"sleep", 1}, true},
    {{"scheduler_resolution_set", 1}, true},
    {{"scheduler_resolution_get", 0}, true},
    {{"point_in_rectangle", 6}, true},
    {{"point_in_triangle", 8}, true},
    {{"point_in_circle", 5}, true},
    {{"rectangle_in_rectangle", 8}, true},
    {{"rectangle_in_triangle", 10}, true},
    {{"rectangle_in_circle", 7}, true},
};

constexpr int kListedRows = 99;
// Stops the build when an entry is added to or dropped from the table without changing the number
// above, so a slip in the list shows before any test runs.
static_assert(sizeof(kListed) / sizeof(kListed[0]) == kListedRows);

TEST(GameRegistration, RowsFollowTheFixedOrderWithTheirCountsAndHandlers)
{
    GameRegistry registry;
    // Advances for present rows only, so it follows the registered ids and not the position in the
    // table.
    int32_t id = 0;
    for (const ListedRow& listed : kListed)
    {
        if (!listed.present)
            continue;
        BuiltinRecord* entry = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        // This has to be an assertion that ends the test, because on failure entry may still be
        // null and the next line reads its name.
        ASSERT_TRUE(Builtin_Get(id, &entry, &handler, &count)) << listed.row.name;
        // Compares the text of the names, not the pointers. A mismatch reports the id, which shows
        // where the order first goes wrong.
        EXPECT_STREQ(entry->name, listed.row.name) << "id " << id;
        EXPECT_EQ(count, listed.row.argumentCount) << listed.row.name;
        EXPECT_NE(handler, nullptr) << listed.row.name;
        ++id;
    }
    // After the loop id equals the number of present rows. A registered row beyond the end of the
    // table would pass every check in the loop and is caught here.
    EXPECT_EQ(Builtin_Count(), id);
}

TEST(GameRegistration, ListedRowsAreFoundByNameExactlyWhenPresent)
{
    GameRegistry registry;
    for (const ListedRow& listed : kListed)
    {
        int32_t id = kFunctionIdNone;
        // The comparison works in both directions: a present row that is not found fails, and so
        // does an absent row that is found. The id that was filled in is not checked, since the
        // other test covers the order.
        EXPECT_EQ(Function_FindByName(listed.row.name, &id), listed.present) << listed.row.name;
    }
}

} // namespace
