// Vertex formats as the running game has them wired: the batch finds them by
// id through its hook, and the runner's release at shutdown frees them all.
#include "Files/Buffer/VertexFormat.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Wiring.h"

#include <gtest/gtest.h>

namespace
{

TEST(WiredVertexFormats, TheBatchFindsThemAndShutdownFreesThem)
{
    const VertexFormatFindFn savedHook = g_VertexFormat_FindHook;
    const RunnerServices savedRunner = Runner_Services();
    Wire_VertexFormatHooks();
    Wire_RunnerServices();

    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_BuildElement(kVertexElementFloat3, kVertexUsagePosition);
    const int32_t id = VertexFormat_End();
    ASSERT_NE(g_VertexFormat_FindHook, nullptr);
    const VertexFormat* format = g_VertexFormat_FindHook(id);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->stride, 12);

    ASSERT_TRUE(VertexFormat_Begin()) << "a format left under construction";
    Runner_Services().release[kReleaseVertexFormats]();
    EXPECT_EQ(VertexFormat_Count(), 0);
    EXPECT_EQ(g_VertexFormat_FindHook(id), nullptr);
    EXPECT_EQ(VertexFormat_Builder().pFormat, nullptr);

    Runner_Services() = savedRunner;
    g_VertexFormat_FindHook = savedHook;
}

} // namespace
