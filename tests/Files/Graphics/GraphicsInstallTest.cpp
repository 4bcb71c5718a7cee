/*
 * Checks that the wiring puts the graphics functions into the service records used for game
 * preparation, textures and room transitions, and that a render-state restart comes back to its
 * base. The fixture copies the three global records before each test and sets them back
 * afterwards, so the wiring does not leak into other tests. The render state has no saved copy and
 * is constructed afresh on both sides. The restart test wires the prepare services first, since it
 * pushes its base through that record.
 */
#include <gtest/gtest.h>

#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Run/RoomTransition.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameDataServices.h"

namespace
{

// Puts every record the wiring touches back afterwards.
class GraphicsInstallTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_rooms = RoomTransition_Services();
        m_prepare = GameData_PrepareServices();
        m_textures = GameData_TextureServices();
        RenderState_Construct();
    }
    void TearDown() override
    {
        RoomTransition_SetServices(&m_rooms);
        GameData_SetPrepareServices(&m_prepare);
        GameData_SetTextureServices(&m_textures);
        RenderState_Construct();
    }

    RoomTransitionServices m_rooms = {};
    GamePrepareServices m_prepare = {};
    GameDataTextureServices m_textures = {};
};

TEST_F(GraphicsInstallTest, TheWiringNamesTheTextureCreatorAndTheRenderStateSteps)
{
    Wire_GameDataTextureServices();
    Wire_GamePrepareServices();
    EXPECT_EQ(GameData_TextureServices().createTexture, &Texture_CreateForPage);
    EXPECT_EQ(GameData_PrepareServices().renderStatePush, &RenderState_Push);
    EXPECT_EQ(GameData_PrepareServices().applyTextureFiltering, &Graphics_ApplyTextureFiltering);
    Wire_RoomTransitionServices();
    EXPECT_EQ(RoomTransition_Services().renderStateInit, &RenderState_Init);
    EXPECT_EQ(RoomTransition_Services().renderStateRestart, &Graphics_RestartRenderState);
}

// A game start, restart or room switch returns the requested states to the
// base state pushed when the game was prepared, and keeps that base.
TEST_F(GraphicsInstallTest, RenderStateRestartReturnsToThePreparedBase)
{
    Wire_GamePrepareServices();
    RenderState_Set(kRSBlendEnable, 0);
    GameData_PrepareServices().renderStatePush();
    RenderState_Set(kRSBlendEnable, 1);
    RenderState_Set(kRSZTestEnable, 1);
    // The second round shows that the base stays on the stack and is not used up by the first
    // restart; the state changed at the end gives it something to undo.
    for (int round = 0; round < 2; ++round)
    {
        Graphics_RestartRenderState();
        EXPECT_EQ(RenderState_Get(kRSBlendEnable), 0u);
        EXPECT_EQ(RenderState_Get(kRSZTestEnable), 0u);
        EXPECT_EQ(g_RenderState.depth, 1);
        RenderState_Set(kRSZTestEnable, 1);
    }
}

} // namespace
