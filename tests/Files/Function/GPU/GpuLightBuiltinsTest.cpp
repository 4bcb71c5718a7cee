// Lighting built-ins: the script-side light tables as draw_light_get reads
// them back, the ambient colour and the lighting switch.
#include "tests/Files/Function/GPU/GpuBuiltinTestSupport.h"

#include <string>

namespace
{

using namespace gputest;

using GpuLightTest = GpuBuiltinTest;

// Calls the lighting built-ins by name and reads the light tables back through draw_light_get,
// whose seven numbers begin with the enabled flag and the point-light flag, then three vector
// components, and end with the colour. The fixture resets the tables before each test, so a light
// starts as seven zeros and the ambient colour as white. Light colours come back with alpha forced
// to 0xFF.
constexpr double kRedOpaque = 4278190335.0; // 0xFF0000FF
constexpr double kWhite = 4294967295.0;

TEST_F(GpuLightTest, DirectionalLightStoresTheNegatedUnitDirection)
{
    // The direction (0, 0, 2) has length 2, so it is stored as (0, 0, -1). The exact comparison
    // holds even if negating gives -0.0, which equals 0.
    CallReal("draw_light_define_direction", Args{R(0), R(0), R(0), R(2), R(255)});
    EXPECT_EQ(CallArray("draw_light_get", Args{R(0)}), (std::vector<double>{0, 0, 0, 0, -1, 1, kRedOpaque}));
    CallReal("draw_light_enable", Args{R(0), R(1)});
    EXPECT_EQ(CallArray("draw_light_get", Args{R(0)})[0], 1.0);
}

TEST_F(GpuLightTest, PointLightStoresPositionAndRange)
{
    CallReal("draw_light_define_point", Args{R(7), R(10), R(20), R(30), R(100), R(0xFFFFFF)});
    EXPECT_EQ(CallArray("draw_light_get", Args{R(7)}), (std::vector<double>{0, 1, 10, 20, 30, 100, kWhite}));
    // Redefining it as directional clears the position.
    CallReal("draw_light_define_direction", Args{R(7), R(3), R(0), R(4), R(0x00FF00)});
    const std::vector<double> light = CallArray("draw_light_get", Args{R(7)});
    // Stops here on a short result, as the indexing below would run past its end.
    ASSERT_EQ(light.size(), 7u);
    EXPECT_EQ(light[1], 0.0);
    // (3, 0, 4) has length 5: 3/5 and 4/5, negated.
    EXPECT_NEAR(light[2], -0.6, 1e-6);
    EXPECT_NEAR(light[4], -0.8, 1e-6);
    EXPECT_EQ(light[6], double(0xFF00FF00u));
}

TEST_F(GpuLightTest, IndexOutsideTheEightIsRefusedAndChangesNothing)
{
    const char* range = "Light index out of range - must be between 0 and 7 (inclusive)";
    EXPECT_EQ(ErrorOf("draw_light_define_direction", Args{R(8), R(0), R(0), R(1), R(255)}), range);
    EXPECT_EQ(ErrorOf("draw_light_define_point", Args{R(-1), R(0), R(0), R(1), R(1), R(255)}), range);
    EXPECT_EQ(ErrorOf("draw_light_enable", Args{R(8), R(1)}), range);
    EXPECT_EQ(ErrorOf("draw_light_get", Args{R(8)}), "draw_light_get() - light index out of range");
    EXPECT_EQ(ErrorOf("draw_light_get", Args{}),
              "draw_light_get() - wrong number of arguments - should take light index");
    // The refused calls must not have written to a neighbouring light either.
    for (int index = 0; index < kScriptLightCount; ++index)
        EXPECT_EQ(CallArray("draw_light_get", Args{R(index)}), (std::vector<double>(7, 0.0))) << index;
}

TEST_F(GpuLightTest, AmbientAndLightingSwitch)
{
    EXPECT_EQ(CallReal("draw_light_get_ambient"), kWhite);
    // Unlike a light's colour, the ambient colour keeps the alpha it is given, here 0x80.
    CallReal("draw_light_define_ambient", Args{R(0x80402010)});
    EXPECT_EQ(CallReal("draw_light_get_ambient"), double(0x80402010u));

    EXPECT_EQ(CallReal("draw_get_lighting"), 0.0);
    CallReal("draw_set_lighting", Args{R(1)});
    EXPECT_EQ(CallReal("draw_get_lighting"), 1.0);
    EXPECT_EQ(RenderState_Get(kRSLighting), 1u);
    // Missing arguments fail on their type rather than being read.
    EXPECT_NE(ErrorOf("draw_light_define_point", Args{R(1), R(2)}).find("argument 3 incorrect type"),
              std::string::npos);
}

} // namespace
