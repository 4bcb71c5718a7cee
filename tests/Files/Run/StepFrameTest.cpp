// The frame's pacing: the wait for a speed and the time already spent, and
// the speed source of older data (the current room's speed, 0 or less kept
// as 1, 60 without a room).
#include "Files/Room/Room.h"
#include "Files/Run/Frame.h"

#include <gtest/gtest.h>

namespace
{

struct WaitCase
{
    int32_t speed;
    int64_t elapsed;
    int64_t expected;
};

class FrameWait : public ::testing::TestWithParam<WaitCase>
{
};

TEST_P(FrameWait, IsTheRestOfTheFramesShareNeverNegativeAndAtMostOneSecond)
{
    const WaitCase& c = GetParam();
    EXPECT_EQ(Frame_ComputeWait(c.speed, c.elapsed), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameWait,
                         ::testing::Values(WaitCase{60, 0, 16666}, WaitCase{60, 6666, 10000},
                                           // a frame over its budget does not wait
                                           WaitCase{60, 20000, 0}, WaitCase{30, 40000, 0},
                                           // speed 1: a whole second, capped there
                                           WaitCase{1, 0, 1000000}, WaitCase{1, -5000, 1000000},
                                           WaitCase{1, 250000, 750000}, WaitCase{1000, 0, 1000}));

class FrameSpeed : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        Room_SetCurrent(nullptr, -1);
        delete m_room;
    }

    CRoomRecord* m_room = nullptr;
};

TEST_F(FrameSpeed, IsSixtyWithoutARoom)
{
    Room_SetCurrent(nullptr, -1);
    bool paced = false;
    EXPECT_EQ(Frame_CurrentSpeed(&paced), kFrameDefaultSpeed);
    EXPECT_TRUE(paced);
}

TEST_F(FrameSpeed, IsTheRoomsSpeedWithARoomSpeedOfZeroKeptAsOne)
{
    m_room = new CRoomRecord();
    Room_SetCurrent(m_room, 0);
    bool paced = false;

    m_room->speed = 45;
    EXPECT_EQ(Frame_CurrentSpeed(&paced), 45);
    m_room->speed = 0;
    EXPECT_EQ(Frame_CurrentSpeed(&paced), 1);
    EXPECT_EQ(m_room->speed, 1);
    EXPECT_EQ(Frame_ComputeWait(Frame_CurrentSpeed(&paced), 0), kFrameMaxWaitUs);
    EXPECT_TRUE(paced);
}

} // namespace
