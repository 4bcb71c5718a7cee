// The game's end puts the text state back (alignments, draw colour and
// alpha), so a restarted game draws its text as a new game does.
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/TextDraw.h"
#include "Files/Run/RoomTransition.h"

#include <gtest/gtest.h>

namespace
{

class RoomTransitionEndGameTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = RoomTransition_Services();
        RoomTransition_SetServices(nullptr);
        Text_ResetState();
    }

    void TearDown() override
    {
        RoomTransition_SetServices(&m_saved);
        Text_ResetState();
    }

    RoomTransitionServices m_saved = {};
};

TEST_F(RoomTransitionEndGameTest, TheGamesEndResetsTheTextState)
{
    const uint32_t defaultColour = Draw_GetColour();
    Text_SetHAlign(kTextAlignRight);
    Text_SetVAlign(kTextAlignCentre);
    Draw_SetColour(defaultColour ^ 0x00FFFFFFu);
    Draw_SetAlpha(0.25f);

    Run_EndGameRooms();
    EXPECT_EQ(Text_GetHAlign(), kTextAlignLeft);
    EXPECT_EQ(Text_GetVAlign(), kTextAlignLeft);
    EXPECT_EQ(Draw_GetColour(), defaultColour);
    EXPECT_FLOAT_EQ(Draw_GetAlpha(), 1.0f);
}

} // namespace
