// What the wiring puts behind the built-in instance variables: display_aa
// reads the graphics layer's anti-aliasing value.
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

namespace
{

TEST(WiringInstanceTest, DisplayAntiAliasReadsTheGraphicsLayersValue)
{
    const InstanceVariableServices saved = InstanceVariables_Services();
    const int32_t savedValue = g_GfxDisplayAntiAlias;
    Wire_InstanceVariableServices();
    const InstanceVariableServices& services = InstanceVariables_Services();
    ASSERT_NE(services.displayAntiAlias, nullptr);
    EXPECT_EQ(services.displayAntiAlias(), 0) << "nothing sets it on this back end";
    g_GfxDisplayAntiAlias = 4;
    EXPECT_EQ(services.displayAntiAlias(), 4);
    g_GfxDisplayAntiAlias = savedValue;
    InstanceVariables_SetServices(&saved);
}

} // namespace
