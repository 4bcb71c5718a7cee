// The order in which the built-in families are registered fixes every
// built-in's id.
#include <gtest/gtest.h>

#include "Files/Code/FunctionRegistry.h"
#include "Files/Run/Runner.h"

namespace
{

int32_t IdOf(const char* name)
{
    int32_t id = kFunctionIdNone;
    Function_FindByName(name, &id);
    return id;
}

TEST(InitVLSFunctions, RegistersTheBuiltFamiliesInTheirFixedOrder)
{
    Builtin_FreeAll();
    InitVLSFunctions();
    // The game family (instances, motion, collisions), math, particles, misc
    // (events, the call stack, alarms), data structures, buffers, the platform family's
    // language specials, then the layer family.
    const char* inOrder[] = {"move_random", "rectangle_in_circle", "part_type_create", "effect_clear", "event_inherited", "debug_get_callstack", "alarm_get", "ds_list_create", "buffer_create",
                             "@@NewVLSObject@@", "tileset_get_texture", "tileset_get_uvs"};
    int32_t previous = -1;
    for (const char* name : inOrder)
    {
        const int32_t id = IdOf(name);
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
    EXPECT_EQ(IdOf("move_random"), 0) << "the game family registers first";
    Builtin_FreeAll();
}

} // namespace
