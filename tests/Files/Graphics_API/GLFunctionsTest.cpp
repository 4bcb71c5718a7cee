/*
 * Checks the shared table g_GL around a GL context: loading without one fails and leaves the
 * entries null, a started test context fills the table, and stopping that context clears the
 * loaded flag again.
 */
#include <gtest/gtest.h>

#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "support/GLTestContext.h"

TEST(GLFunctions, LoadWithoutContextFailsAndLeavesTableEmpty)
{
    EXPECT_FALSE(GLFunctions_Load());
    EXPECT_FALSE(g_GL.loaded);
    EXPECT_EQ(g_GL.CreateShader, nullptr);
}

TEST(GLFunctions, LoadUnderSoftwareGLFindsEverything)
{
    TestGLContext gl;
    ASSERT_TRUE(gl.Start(32, 32)) << gl.Error();
    EXPECT_TRUE(g_GL.loaded);
    EXPECT_TRUE(g_GL.haveFramebuffers);
    EXPECT_NE(g_GL.UniformMatrix4fv, nullptr);
    EXPECT_NE(g_GL.CheckFramebufferStatus, nullptr);
    const GLuint shader = g_GL.CreateShader(GL_VERTEX_SHADER);
    EXPECT_NE(shader, 0u);
    g_GL.DeleteShader(shader);
    gl.Stop();
    EXPECT_FALSE(g_GL.loaded);
}
