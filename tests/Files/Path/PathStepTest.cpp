// Path following inside the step's movement phase: the installed path
// advance moves the instance once per step (the phase's own move by hspeed
// and vspeed adds nothing), and End of Path runs once, in the step that
// reaches the end.
#include "tests/Files/Run/EventTestSupport.h"

#include "Files/Path/Path.h"
#include "Files/Run/Step.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace eventtest;

class PathStep : public EventTest
{
  protected:
    void SetUp() override
    {
        EventTest::SetUp();
        m_savedStep = Step_Services();
        StepServices step = {};
        step.advancePath = Path_AdvanceInstance;
        Step_SetServices(&step);
        Path_FreeAll();
    }
    void TearDown() override
    {
        Path_FreeAll();
        Step_SetServices(&m_savedStep);
        EventTest::TearDown();
    }

    StepServices m_savedStep = {};
};

TEST_F(PathStep, TheMovementPhaseAdvancesAlongThePathAndRaisesEndOfPathOnce)
{
    GameDataObject follower = Obj("obj_follower");
    follower.events[kEventOther] = {On(kOtherEndOfPath, 0)};
    LoadObjects({follower});
    CInstance* instance = AddInstance(0);
    const int32_t path = Path_Add();
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(20, 30, 100);
    Path_Get(path)->AddPoint(120, 30, 100);
    instance->StartPath(path, false, 0, 40.0f, 1.0f, 0.0f);
    ASSERT_EQ(instance->x, 20.0f);

    const float expectedX[] = {60, 100, 120, 120};
    const size_t expectedRuns[] = {0, 0, 1, 1};
    for (size_t step = 0; step < 4; step++)
    {
        EXPECT_FALSE(HandleInstanceMovement(true));
        EXPECT_EQ(instance->x, expectedX[step]) << "step " << step;
        EXPECT_EQ(instance->y, 30.0f) << "step " << step;
        EXPECT_EQ(Runs().size(), expectedRuns[step]) << "step " << step;
    }
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].self, instance);
    EXPECT_EQ(Runs()[0].context.type, kEventOther);
    EXPECT_EQ(Runs()[0].context.number, kOtherEndOfPath);
}

} // namespace
