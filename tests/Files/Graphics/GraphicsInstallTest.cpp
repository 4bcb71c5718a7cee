#include <gtest/gtest.h>

#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Step.h"
#include "Files/Runner/GameDataServices.h"

namespace
{

// Puts every record the install touches back afterwards.
class GraphicsInstallTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_runner = Runner_Services();
        m_rooms = RoomTransition_Services();
        m_step = Step_Services();
        m_prepare = g_GamePrepareServices;
        m_textures = g_GameDataTextureServices;
        RenderState_Construct();
    }
    void TearDown() override
    {
        Runner_Services() = m_runner;
        RoomTransition_SetServices(&m_rooms);
        Step_SetServices(&m_step);
        g_GamePrepareServices = m_prepare;
        g_GameDataTextureServices = m_textures;
        RenderState_Construct();
    }

    RunnerServices m_runner = {};
    RoomTransitionServices m_rooms = {};
    StepServices m_step = {};
    GamePrepareServices m_prepare = {};
    GameDataTextureServices m_textures = {};
};

TEST_F(GraphicsInstallTest, FillsTheHooksOfStartUpShutdownAndTheGameLoop)
{
    Graphics_InstallServices();
    const RunnerServices& runner = Runner_Services();
    EXPECT_NE(runner.graphicsStart, nullptr);
    EXPECT_EQ(runner.initViewPorts, &ViewPort_InitAll);
    EXPECT_NE(runner.release[kReleaseGraphicsBackEnd], nullptr);
    EXPECT_NE(runner.release[kReleaseGraphicsLayer], nullptr);
    EXPECT_NE(runner.release[kReleaseTextures], nullptr);
    EXPECT_NE(g_GameDataTextureServices.createTexture, nullptr);
    EXPECT_EQ(g_GamePrepareServices.renderStatePush, &RenderState_Push);
    EXPECT_NE(g_GamePrepareServices.applyTextureFiltering, nullptr);
    EXPECT_EQ(Step_Services().renderStateApplyAll, &RenderState_ApplyAll);
    EXPECT_EQ(RoomTransition_Services().renderStateInit, &RenderState_Init);
    // What the install adds keeps what the game loop put there before.
    EXPECT_EQ(Step_Services().roomSize, m_step.roomSize);
    EXPECT_EQ(RoomTransition_Services().audioStopAll, m_rooms.audioStopAll);
}

// A game start, restart or room switch returns the requested states to the
// base state pushed when the game was prepared, and keeps that base.
TEST_F(GraphicsInstallTest, RenderStateRestartReturnsToThePreparedBase)
{
    Graphics_InstallServices();
    RenderState_Set(kRSBlendEnable, 0);
    g_GamePrepareServices.renderStatePush();
    RenderState_Set(kRSBlendEnable, 1);
    RenderState_Set(kRSZTestEnable, 1);
    for (int round = 0; round < 2; ++round)
    {
        RoomTransition_Services().renderStateRestart();
        EXPECT_EQ(RenderState_Get(kRSBlendEnable), 0u);
        EXPECT_EQ(RenderState_Get(kRSZTestEnable), 0u);
        EXPECT_EQ(g_RenderState.depth, 1);
        RenderState_Set(kRSZTestEnable, 1);
    }
}

} // namespace
