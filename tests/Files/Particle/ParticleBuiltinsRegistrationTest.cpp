// The particle family's registrar: its rows in their fixed order with their
// argument counts (a built-in's id is its position), the three layer rows
// only with the layer system on, and the handlers shared by two spellings.
#include "Files/Code/FunctionRegistry.h"
#include "Files/Particle/ParticleBuiltins.h"
#include "Files/Room/Layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// One expected registration. The position in the table below matters as much as the fields,
// because it gives the id.
struct Row
{
    const char* name;
    int32_t argumentCount;
    // Marks rows that are missing when the layer system is off. The rows after them then move up:
    // part_particles_create has id 45 with layers and 42 without.
    bool layersOnly;
};

// Every row, in order.
const Row kRowsInOrder[] = {
    {"part_type_create", 0, false},
    {"part_type_destroy", 1, false},
    {"part_type_exists", 1, false},
    {"part_type_clear", 1, false},
    {"part_type_shape", 2, false},
    {"part_type_sprite", 5, false},
    {"part_type_size", 5, false},
    {"part_type_scale", 3, false},
    {"part_type_life", 3, false},
    {"part_type_step", 3, false},
    {"part_type_death", 3, false},
    {"part_type_speed", 5, false},
    {"part_type_direction", 5, false},
    {"part_type_orientation", 6, false},
    {"part_type_gravity", 3, false},
    {"part_type_color_mix", 3, false},
    {"part_type_color_rgb", 7, false},
    {"part_type_color_hsv", 7, false},
    {"part_type_color1", 2, false},
    {"part_type_color2", 3, false},
    {"part_type_color3", 4, false},
    {"part_type_colour_mix", 3, false},
    {"part_type_colour_rgb", 7, false},
    {"part_type_colour_hsv", 7, false},
    {"part_type_colour1", 2, false},
    {"part_type_colour2", 3, false},
    {"part_type_colour3", 4, false},
    {"part_type_alpha1", 2, false},
    {"part_type_alpha2", 3, false},
    {"part_type_alpha3", 4, false},
    {"part_type_blend", 2, false},
    {"part_system_create", 0, false},
    {"part_system_destroy", 1, false},
    {"part_system_exists", 1, false},
    {"part_system_clear", 1, false},
    {"part_system_draw_order", 2, false},
    {"part_system_depth", 2, false},
    {"part_system_position", 3, false},
    {"part_system_automatic_update", 2, false},
    {"part_system_automatic_draw", 2, false},
    {"part_system_update", 1, false},
    {"part_system_drawit", 1, false},
    {"part_system_create_layer", 2, true},
    {"part_system_get_layer", 1, true},
    {"part_system_layer", 2, true},
    {"part_particles_create", 5, false},
    {"part_particles_create_color", 6, false},
    {"part_particles_create_colour", 6, false},
    {"part_particles_clear", 1, false},
    {"part_particles_count", 1, false},
    {"part_emitter_create", 1, false},
    {"part_emitter_destroy", 2, false},
    {"part_emitter_destroy_all", 1, false},
    {"part_emitter_exists", 2, false},
    {"part_emitter_clear", 2, false},
    {"part_emitter_region", 8, false},
    {"part_emitter_burst", 4, false},
    {"part_emitter_stream", 4, false},
    {"effect_create_below", 5, false},
    {"effect_create_above", 5, false},
    {"effect_clear", 0, false},
};

// Works on the process-wide registry, so tests call Register to start from a known state and
// TearDown empties it again.
class ParticleRegistration : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        Builtin_FreeAll();
        // The layer setting is global too. It goes to -1, neither on nor off, so that a test's
        // forced 1 or 0 does not stay behind.
        RoomLayers_ForceLayerSystem(-1);
    }

    // Registers the family alone with the layer system on or off.
    static void Register(bool layers)
    {
        // Emptying first makes the ids start at 0 again, which lets one test register several
        // times.
        Builtin_FreeAll();
        // Has to come before the registration, whose set of rows depends on this setting.
        RoomLayers_ForceLayerSystem(layers ? 1 : 0);
        Particles_RegisterBuiltins();
    }

    // Looks the name up to get an id, then asks for the handler alone by passing null for the
    // other outputs. An unknown name gives null, so a caller comparing two results must rule out
    // null first.
    static BuiltinHandler HandlerOf(const char* name)
    {
        int32_t id = kFunctionIdNone;
        BuiltinHandler handler = nullptr;
        if (Function_FindByName(name, &id))
            Builtin_Get(id, nullptr, &handler, nullptr);
        return handler;
    }
};

TEST_F(ParticleRegistration, RowsFollowTheFixedOrderWithTheirCounts)
{
    struct Case
    {
        bool layers;
        int32_t expected;
    };
    // The totals are written out rather than taken from the table, so a row lost from both the
    // table and the registrar is still noticed. The difference of 3 is the layer rows.
    for (const Case& c : {Case{true, 61}, Case{false, 58}})
    {
        SCOPED_TRACE(c.layers ? "layer system on" : "layer system off");
        Register(c.layers);
        // Holds the rows expected in this case, so that index and id agree. The pointers stay
        // valid because the table is a constant at file level.
        std::vector<const Row*> rows;
        for (const Row& row : kRowsInOrder)
            if (!row.layersOnly || c.layers)
                rows.push_back(&row);
        // Both sizes are asserted before the loop, since rows is indexed with ids up to
        // Builtin_Count() - 1 and a mismatch would read past its end.
        ASSERT_EQ(Builtin_Count(), c.expected);
        ASSERT_EQ(int32_t(rows.size()), c.expected);
        for (int32_t id = 0; id < Builtin_Count(); ++id)
        {
            BuiltinRecord* entry = nullptr;
            int32_t count = 0;
            ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, &count));
            // Turning the name into a std::string compares the text; two char pointers would
            // compare addresses.
            EXPECT_EQ(std::string(entry->name), rows[size_t(id)]->name) << "id " << id;
            EXPECT_EQ(count, rows[size_t(id)]->argumentCount) << rows[size_t(id)]->name;
            EXPECT_NE(entry->handler, nullptr) << rows[size_t(id)]->name;
        }
    }
}

TEST_F(ParticleRegistration, TwoSpellingsShareOneHandler)
{
    Register(true);
    const char* const pairs[][2] = {
        {"part_type_color_mix", "part_type_colour_mix"}, {"part_type_color_rgb", "part_type_colour_rgb"},
        {"part_type_color_hsv", "part_type_colour_hsv"}, {"part_type_color1", "part_type_colour1"},
        {"part_type_color2", "part_type_colour2"},       {"part_type_color3", "part_type_colour3"},
        {"part_particles_create_color", "part_particles_create_colour"},
    };
    for (const auto& pair : pairs)
    {
        // Without this check two unregistered names would both give null and pass as equal. With
        // it, the equality below means one real handler under both spellings.
        EXPECT_NE(HandlerOf(pair[0]), nullptr) << pair[0];
        EXPECT_EQ(HandlerOf(pair[0]), HandlerOf(pair[1])) << pair[1];
    }
}
