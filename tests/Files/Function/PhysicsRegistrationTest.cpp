// The physics family's registration: its 98 rows, consecutive, in their
// fixed order with their argument counts, and their place among all the
// families.
#include <gtest/gtest.h>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Physics/Physics.h"
#include "Files/Run/Runner.h"

#include <cstdint>

namespace
{

// One expected row. The id is not stored, because a row's position in kRows stands for it.
struct Row
{
    const char* name;
    int32_t argumentCount;
};

// The order matters as much as the contents: an index here is the id in the first test and the
// distance from the family's first id in the second. A row added in the middle moves the ids of
// those after it, so table and registration have to change together.
constexpr Row kRows[] = {
    {"physics_world_create", 1},
    {"physics_world_gravity", 2},
    {"physics_world_update_speed", 1},
    {"physics_world_update_iterations", 1},
    {"physics_world_draw_debug", 1},
    {"physics_pause_enable", 1},
    {"physics_fixture_create", 0},
    {"physics_fixture_set_kinematic", 1},
    {"physics_fixture_set_awake", 2},
    {"physics_fixture_set_density", 2},
    {"physics_fixture_set_restitution", 2},
    {"physics_fixture_set_friction", 2},
    {"physics_fixture_set_collision_group", 2},
    {"physics_fixture_set_sensor", 2},
    {"physics_fixture_set_linear_damping", 2},
    {"physics_fixture_set_angular_damping", 2},
    {"physics_fixture_set_circle_shape", 2},
    {"physics_fixture_set_box_shape", 3},
    {"physics_fixture_set_edge_shape", 5},
    {"physics_fixture_set_polygon_shape", 1},
    {"physics_fixture_set_chain_shape", 2},
    {"physics_fixture_add_point", 3},
    {"physics_fixture_bind", 2},
    {"physics_fixture_bind_ext", 4},
    {"physics_fixture_delete", 1},
    {"physics_apply_force", 4},
    {"physics_apply_impulse", 4},
    {"physics_apply_angular_impulse", 1},
    {"physics_apply_local_force", 4},
    {"physics_apply_local_impulse", 4},
    {"physics_apply_torque", 1},
    {"physics_mass_properties", 4},
    {"physics_draw_debug", 0},
    {"physics_test_overlap", 4},
    {"physics_remove_fixture", 2},
    {"physics_get_friction", 1},
    {"physics_get_density", 1},
    {"physics_get_restitution", 1},
    {"physics_set_friction", 2},
    {"physics_set_density", 2},
    {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7},
    {"physics_joint_rope_create", 8},
    {"physics_joint_revolute_create", 11},
    {"physics_joint_prismatic_create", 13},
    {"physics_joint_pulley_create", 12},
    {"physics_joint_wheel_create", 12},
    {"physics_joint_gear_create", 5},
    {"physics_joint_weld_create", 8},
    {"physics_joint_friction_create", 7},
    {"physics_joint_enable_motor", 2},
    {"physics_joint_get_value", 2},
    {"physics_joint_set_value", 3},
    {"physics_joint_delete", 1},
    {"physics_particle_create", 8},
    {"physics_particle_delete", 1},
    {"physics_particle_delete_region_circle", 3},
    {"physics_particle_delete_region_box", 4},
    {"physics_particle_delete_region_poly", 1},
    {"physics_particle_set_flags", 2},
    {"physics_particle_set_category_flags", 2},
    {"physics_particle_draw", 4},
    {"physics_particle_draw_ext", 9},
    {"physics_particle_count", 0},
    {"physics_particle_get_data", 2},
    {"physics_particle_get_data_particle", 2},
    {"physics_particle_group_begin", 12},
    {"physics_particle_group_circle", 2},
    {"physics_particle_group_box", 3},
    {"physics_particle_group_polygon", 1},
    {"physics_particle_group_add_point", 3},
    {"physics_particle_group_end", 0},
    {"physics_particle_group_join", 2},
    {"physics_particle_group_delete", 1},
    {"physics_particle_group_count", 1},
    {"physics_particle_group_get_data", 3},
    {"physics_particle_group_get_mass", 1},
    {"physics_particle_group_get_inertia", 1},
    {"physics_particle_group_get_centre_x", 1},
    {"physics_particle_group_get_centre_y", 1},
    {"physics_particle_group_get_vel_x", 1},
    {"physics_particle_group_get_vel_y", 1},
    {"physics_particle_group_get_ang_vel", 1},
    {"physics_particle_group_get_x", 1},
    {"physics_particle_group_get_y", 1},
    {"physics_particle_group_get_angle", 1},
    {"physics_particle_set_group_flags", 2},
    {"physics_particle_get_group_flags", 1},
    {"physics_particle_get_max_count", 0},
    {"physics_particle_get_radius", 0},
    {"physics_particle_get_density", 0},
    {"physics_particle_get_damping", 0},
    {"physics_particle_get_gravity_scale", 0},
    {"physics_particle_set_max_count", 1},
    {"physics_particle_set_radius", 1},
    {"physics_particle_set_density", 1},
    {"physics_particle_set_damping", 1},
    {"physics_particle_set_gravity_scale", 1},
};
// Used as the loop bound in both tests and as the distance to the gamepad family.
constexpr int32_t kRowCount = 98;
// Stops the build when a row is added or removed without changing the count, so the loops can
// neither run past the table nor miss its end.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kRowCount);

// The family on its own in an empty registry: its rows from id 0, each with
// a handler.
TEST(PhysicsRegistration, RowsAreConsecutiveInTheirOrderWithTheirCountsAndHandlers)
{
    // The registry is global and may hold rows from another test. Emptying it makes the family's
    // first id 0, which lets the loop use one index for both registry and table.
    Builtin_FreeAll();
    Physics_RegisterBuiltins();
    // Checked before the loop, so a missing or extra row is reported as a wrong total first.
    ASSERT_EQ(Builtin_Count(), kRowCount);
    for (int32_t id = 0; id < kRowCount; ++id)
    {
        // The outputs start out empty in each round, so a value from the previous row cannot pass
        // for this one's.
        BuiltinRecord* entry = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        // A failed lookup ends the test, since entry would still be null when its name is read
        // below.
        ASSERT_TRUE(Builtin_Get(id, &entry, &handler, &count)) << kRows[id].name;
        // These checks do not stop the loop, so one run lists all the rows that differ.
        EXPECT_STREQ(entry->name, kRows[id].name) << "id " << id;
        EXPECT_EQ(count, kRows[id].argumentCount) << kRows[id].name;
        EXPECT_NE(handler, nullptr) << kRows[id].name;
    }
    // Leaves the global registry empty for whichever test runs next.
    Builtin_FreeAll();
}

// Among all the families, in the registration order, the rows stay
// consecutive and in their order, after the sound family and right before
// the gamepad family.
TEST(PhysicsRegistration, AmongAllFamiliesTheRowsAreConsecutiveBetweenSoundAndGamepads)
{
    Builtin_FreeAll();
    // Registers the families in the program's own order. The physics ids then depend on how many
    // rows come before, so the test looks up the first one instead of assuming a number.
    InitVLSFunctions();
    int32_t first = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName(kRows[0].name, &first));
    int32_t sound = kFunctionIdNone;
    // audio_debug stands for the sound family. It only has to come earlier, so other rows may lie
    // between it and the physics rows.
    ASSERT_TRUE(Function_FindByName("audio_debug", &sound));
    EXPECT_GT(first, sound);
    for (int32_t i = 0; i < kRowCount; ++i)
    {
        int32_t id = kFunctionIdNone;
        ASSERT_TRUE(Function_FindByName(kRows[i].name, &id)) << kRows[i].name;
        // Consecutive ids mean that physics_world_gravity is at first + 1 and the last row at
        // first + 97.
        EXPECT_EQ(id, first + i) << kRows[i].name;
    }
    int32_t next = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("gamepad_is_supported", &next));
    // The gamepad row takes the very next id, first + 98, so no row can slip in between the two
    // families.
    EXPECT_EQ(next, first + kRowCount);
    Builtin_FreeAll();
}

} // namespace
