// The order in which the built-in families are registered fixes every
// built-in's id.
#include <gtest/gtest.h>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Run/Runner.h"

namespace
{

// The id starts as kFunctionIdNone so that it has a defined value even if the lookup writes
// nothing. The lookup's own result is ignored, so a missing name shows up only through the id
// comparisons.
int32_t IdOf(const char* name)
{
    int32_t id = kFunctionIdNone;
    Function_FindByName(name, &id);
    return id;
}

// Checks relative order only: ids must rise from one sampled name to the next, but gaps are
// allowed, so adding a built-in inside a family does not break this test. The adjacency tests
// below are stricter.
TEST(InitVLSFunctions, RegistersTheBuiltFamiliesInTheirFixedOrder)
{
    // Empties the registry first, so that ids left by earlier registrations cannot shift the ones
    // checked here.
    Builtin_FreeAll();
    InitVLSFunctions();
    // The game family (instances, motion, collisions), math, particles, misc
    // (events, the call stack, alarms), data structures, buffers, the platform family's
    // language specials, then the layer family.
    const char* inOrder[] = {"move_random", "rectangle_in_circle", "part_type_create", "effect_clear", "event_inherited", "debug_get_callstack", "alarm_get", "ds_list_create", "buffer_create",
                             "@@NewVLSObject@@", "tileset_get_texture", "tileset_get_uvs"};
    // One below the lowest id expected, so move_random with id 0 passes the first comparison as 0
    // > -1.
    int32_t previous = -1;
    for (const char* name : inOrder)
    {
        const int32_t id = IdOf(name);
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
    // Rising ids alone would still pass if the whole sequence were shifted; this pins its start to
    // zero.
    EXPECT_EQ(IdOf("move_random"), 0) << "the game family registers first";
    Builtin_FreeAll();
}

// The vertex format family follows the shader family's last built-in and
// comes before the push stubs, in its own fixed order.
TEST(InitVLSFunctions, RegistersVertexFormatsBetweenTheShadersAndThePushStubs)
{
    Builtin_FreeAll();
    InitVLSFunctions();
    // The first and last names belong to the neighbouring families and pin both ends of the block.
    // The colour/color and textcoord/texcoord spellings are separate registrations, each taking
    // its own id.
    const char* inOrder[] = {"texture_get_texel_height",    "vertex_format_begin",         "vertex_format_delete",
                             "vertex_format_end",           "vertex_format_add_position",  "vertex_format_add_position_3d",
                             "vertex_format_add_colour",    "vertex_format_add_color",     "vertex_format_add_normal",
                             "vertex_format_add_textcoord", "vertex_format_add_texcoord",  "vertex_format_add_custom",
                             "push_local_notification"};
    // Starts at 1 because each name is compared with the one before it. Requiring exactly +1 makes
    // an inserted, dropped or swapped built-in fail at the point where the sequence breaks, and
    // the streamed name shows where.
    for (size_t i = 1; i < sizeof(inOrder) / sizeof(inOrder[0]); ++i)
        EXPECT_EQ(IdOf(inOrder[i]), IdOf(inOrder[i - 1]) + 1) << inOrder[i];
    Builtin_FreeAll();
}

// The vertex buffer family follows the buffer family's last built-in, in its
// own fixed order.
TEST(InitVLSFunctions, RegistersVertexBuffersAfterTheBuffers)
{
    Builtin_FreeAll();
    InitVLSFunctions();
    // Only the front is tied to another family, through buffer_decompress; what follows the last
    // vertex name is checked by the networking test, which begins with that same name.
    const char* inOrder[] = {"buffer_decompress", "vertex_create_buffer", "vertex_create_buffer_ext",
                             "vertex_delete_buffer", "vertex_begin", "vertex_end", "vertex_position",
                             "vertex_position_3d", "vertex_colour", "vertex_color", "vertex_argb",
                             "vertex_texcoord", "vertex_normal", "vertex_float1", "vertex_float2",
                             "vertex_float3", "vertex_float4", "vertex_ubyte4", "vertex_submit", "vertex_freeze",
                             "vertex_get_number", "vertex_get_buffer_size", "vertex_create_buffer_from_buffer",
                             "vertex_create_buffer_from_buffer_ext"};
    for (size_t i = 1; i < sizeof(inOrder) / sizeof(inOrder[0]); ++i)
        EXPECT_EQ(IdOf(inOrder[i]), IdOf(inOrder[i - 1]) + 1) << inOrder[i];
    Builtin_FreeAll();
}

// The networking family sits between the buffer families and the shaders:
// its seventeen ids follow the last vertex buffer built-in, in their order.
TEST(InitVLSFunctions, RegistersTheNetworkingFamilyBetweenTheBuffersAndTheShaders)
{
    Builtin_FreeAll();
    InitVLSFunctions();
    // The seventeen names are enclosed by one neighbour on each side, giving eighteen steps: if
    // the last vertex buffer built-in has id n, network_create_socket must be n + 1 and shader_set
    // n + 18.
    const char* inOrder[] = {"vertex_create_buffer_from_buffer_ext",
                             "network_create_socket",
                             "network_create_socket_ext",
                             "network_create_server",
                             "network_create_server_raw",
                             "network_connect",
                             "network_connect_raw",
                             "network_connect_async",
                             "network_connect_raw_async",
                             "network_send_packet",
                             "network_send_raw",
                             "network_send_broadcast",
                             "network_send_udp",
                             "network_send_udp_raw",
                             "network_resolve",
                             "network_destroy",
                             "network_set_timeout",
                             "network_set_config",
                             "shader_set"};
    for (size_t i = 1; i < sizeof(inOrder) / sizeof(inOrder[0]); ++i)
        EXPECT_EQ(IdOf(inOrder[i]), IdOf(inOrder[i - 1]) + 1) << inOrder[i];
    Builtin_FreeAll();
}

// The gamepad family follows the sound family and comes before the buffers:
// its twenty-nine ids in their order.
TEST(InitVLSFunctions, RegistersTheGamepadFamilyBetweenTheSoundAndTheBuffers)
{
    Builtin_FreeAll();
    InitVLSFunctions();
    // Ends with buffer_create, so the block is tied to the family after it: with
    // gamepad_is_supported at id n, the twenty-nine names end at n + 28 and buffer_create must be
    // n + 29.
    const char* inOrder[] = {"gamepad_is_supported",
                             "gamepad_get_device_count",
                             "gamepad_is_connected",
                             "gamepad_get_description",
                             "gamepad_get_button_threshold",
                             "gamepad_set_button_threshold",
                             "gamepad_get_axis_deadzone",
                             "gamepad_set_axis_deadzone",
                             "gamepad_button_count",
                             "gamepad_button_check",
                             "gamepad_button_check_pressed",
                             "gamepad_button_check_released",
                             "gamepad_button_value",
                             "gamepad_axis_count",
                             "gamepad_axis_value",
                             "gamepad_hat_count",
                             "gamepad_hat_value",
                             "gamepad_remove_mapping",
                             "gamepad_test_mapping",
                             "gamepad_get_mapping",
                             "gamepad_get_guid",
                             "gamepad_set_vibration",
                             "gamepad_add_hardware_mapping_from_string",
                             "gamepad_add_hardware_mapping_from_file",
                             "gamepad_get_hardware_mappings",
                             "gamepad_set_color",
                             "gamepad_set_colour",
                             "gamepad_set_option",
                             "gamepad_get_option",
                             "buffer_create"};
    // On this side only the order is required, not adjacency, so other built-ins may lie between
    // audio_debug and the first gamepad id.
    EXPECT_GT(IdOf(inOrder[0]), IdOf("audio_debug"));
    for (size_t i = 1; i < sizeof(inOrder) / sizeof(inOrder[0]); ++i)
        EXPECT_EQ(IdOf(inOrder[i]), IdOf(inOrder[i - 1]) + 1) << inOrder[i];
    // Leaves the registry empty, so the built-ins registered here do not carry over into whichever
    // test runs next.
    Builtin_FreeAll();
}

} // namespace
