// The step planners (linear and potential field), their routes laid into
// paths, the potential-field settings, and the grid's instance marking in a
// room with solid blocks.
#include "tests/Files/Motion/MotionTestFixture.h"

#include "Files/Motion/MotionGrid.h"

#include <utility>
#include <vector>

namespace
{
using namespace motiontest;

// Drives the step planners one call at a time, then has them lay whole routes into paths, and
// finally marks instances in grids and reads the cells back. The routes are built from the same
// kind of steps, but the instance must end where and as it began, so the tests check its position
// and direction besides the path's points. A step's return value says whether the goal counts as
// reached, which is not the same as having moved. Blocking follows from 16-unit boxes, and grids
// are freed after each test.
constexpr float kEps = 1e-3f;

using Points = std::vector<std::pair<float, float>>;

class MotionPlanning : public MotionTest
{
  protected:
    void TearDown() override
    {
        MotionGrid_FreeAll();
        MotionTest::TearDown();
    }

    static Points PathPoints(int32_t path)
    {
        Points points;
        const CPathData* data = Path_Get(path);
        for (int32_t i = 0; i < data->GetPointCount(); ++i)
            points.emplace_back(data->GetPoint(i).x, data->GetPoint(i).y);
        return points;
    }

    // The size check must stay fatal and come first, because the loop indexes `got` by the size of
    // `want`. It only leaves this helper, so the calling test goes on after a mismatch.
    static void ExpectPoints(int32_t path, const Points& want)
    {
        const Points got = PathPoints(path);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_NEAR(got[i].first, want[i].first, kEps) << "point " << i;
            EXPECT_NEAR(got[i].second, want[i].second, kEps) << "point " << i;
        }
    }

    // A ring of solid blocks around the 16x16 cell at (x, y).
    void Surround(float x, float y)
    {
        // Eight blocks touch the edges of the middle cell, so a 16-unit box in it overlaps one of
        // them as soon as it moves.
        for (int dx = -1; dx <= 1; ++dx)
        {
            for (int dy = -1; dy <= 1; ++dy)
            {
                if (dx != 0 || dy != 0)
                    Solid(x + dx * kSize, y + dy * kSize);
            }
        }
    }
};

// ---- Linear --------------------------------------------------------------------------

TEST_F(MotionPlanning, LinearStepsWalkTheStraightLine)
{
    CInstance* self = Place(kObjA, 0, 0);
    // The goal is 50 away, so each step of 10 covers a fifth of it: 6 across and 8 down. Only the
    // fifth call, which lands on the goal, returns true.
    const Points expected = {{6, 8}, {12, 16}, {18, 24}, {24, 32}, {30, 40}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const bool reached = MotionPlan_LinearStep(self, kTargetAll, false, 30, 40, 10);
        EXPECT_EQ(reached, i + 1 == expected.size()) << i;
        EXPECT_NEAR(self->x, expected[i].first, kEps) << i;
        EXPECT_NEAR(self->y, expected[i].second, kEps) << i;
        EXPECT_NEAR(self->direction, 306.8699f, kEps);
    }
    // At the goal: true, nothing changes.
    self->SetDirection(12);
    // The direction of 12 is a marker: a step that still aimed at something would overwrite it.
    EXPECT_TRUE(MotionPlan_LinearStep(self, kTargetAll, false, 30, 40, 10));
    EXPECT_EQ(self->direction, 12.0f);
    EXPECT_EQ(self->x, 30.0f);
}

TEST_F(MotionPlanning, BlockedStepsDoNotMove)
{
    Solid(50, 0);
    using Step = bool (*)(CInstance*, int32_t, bool, float, float, float);
    // The instance is 10 from the goal. A step of 20 could reach it, so the result is true
    // although the blocked goal keeps the instance at 30. A step of 8 falls short, and its box of
    // 38 to 54 meets the block at 50, so the result is false.
    const struct
    {
        const char* name;
        Step step;
        float stepSize;
        bool result;
    } cases[] = {
        // The goal (40, 0) is blocked by the solid at 50.
        {"linear, goal within reach", MotionPlan_LinearStep, 20, true},
        {"potential, goal within reach", MotionPlan_PotentialStep, 20, true},
        {"linear, blocked part way", MotionPlan_LinearStep, 8, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstance* self = Place(kObjA, 30, 0);
        EXPECT_EQ(c.step(self, kTargetAll, false, 40, 0, c.stepSize), c.result);
        EXPECT_EQ(self->x, 30.0f);
        EXPECT_EQ(self->y, 0.0f);
        EXPECT_EQ(self->direction, 0.0f);
        CInstance_Destroy(self);
    }
}

TEST_F(MotionPlanning, FreeTestFollowsTargetAndCheckAll)
{
    // A non-solid obj_a instance sits at the goal.
    Place(kObjA, 40, 0);
    // checkAll matters only with kTargetAll, where it widens the test from solids to all
    // instances. A given object is tested whether solid or not, so kObjA blocks with checkAll off,
    // and kObjSolid lets the step through with it on.
    const struct
    {
        const char* name;
        int32_t target;
        bool checkAll;
        bool moves;
    } cases[] = {
        {"solids only", kTargetAll, false, true},
        {"all instances", kTargetAll, true, false},
        {"that object", kObjA, false, false},
        {"another object", kObjSolid, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mover is not an obj_a, so that target means only the instance at the goal. It has no
        // sprite of its own and needs the mask to have a box.
        CInstance* self = Place(kObjBare, 30, 0);
        self->SetMaskIndex(m_sprite);
        // The goal is 10 away and the step 20, so the result is true in each case. Only x tells
        // whether the way was free.
        EXPECT_TRUE(MotionPlan_LinearStep(self, c.target, c.checkAll, 40, 0, 20));
        EXPECT_EQ(self->x, c.moves ? 40.0f : 30.0f);
        CInstance_Destroy(self);
    }
}

TEST_F(MotionPlanning, LinearRouteIsLaidIntoThePathAndTheInstanceStays)
{
    const int32_t path = Path_Add();
    CInstance* self = Place(kObjA, 0, 0);
    self->SetDirection(45);
    ASSERT_TRUE(MotionPlan_LinearPath(self, path, kTargetAll, false, 30, 40, 10));
    // The route holds the start as well as the five steps, so a distance of 50 in steps of 10
    // gives six points.
    ExpectPoints(path, {{0, 0}, {6, 8}, {12, 16}, {18, 24}, {24, 32}, {30, 40}});
    const CPathData* data = Path_Get(path);
    EXPECT_EQ(data->GetKind(), kPathKindStraight);
    EXPECT_FALSE(data->GetClosed());
    EXPECT_EQ(data->GetPoint(2).speed, kMotionPathPointSpeed);
    EXPECT_EQ(self->x, 0.0f);
    EXPECT_EQ(self->y, 0.0f);
    EXPECT_NEAR(self->direction, 45.0f, kEps);
}

TEST_F(MotionPlanning, LinearRouteStopsWhereItIsBlocked)
{
    Solid(50, 0);
    const int32_t path = Path_Add();
    CInstance* self = Place(kObjA, 0, 0);
    // Blocked on the way: the points so far stay in the path.
    EXPECT_FALSE(MotionPlan_LinearPath(self, path, kTargetAll, false, 100, 0, 10));
    // The next point, 40, would put the box at 40 to 56, into the block at 50, so the route ends
    // at 30.
    ExpectPoints(path, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    EXPECT_EQ(self->x, 0.0f);
    // A blocked goal within the last step still counts as reached.
    EXPECT_TRUE(MotionPlan_LinearPath(self, path, kTargetAll, false, 40, 0, 15));
    // After 30 the goal is 10 away, within the step of 15, so it is added even though it is
    // blocked. The points of the first route are gone: a new route replaces the path's contents.
    ExpectPoints(path, {{0, 0}, {15, 0}, {30, 0}, {40, 0}});
    EXPECT_EQ(self->x, 0.0f);
}

TEST_F(MotionPlanning, RoutesRejectMissingPathsAndBadSteps)
{
    const int32_t path = Path_Add();
    // This point must survive all the calls below, which shows that a route is rejected before the
    // path is emptied. A length factor under 1 is refused too, as no route can be shorter than the
    // straight line.
    Path_Get(path)->AddPoint(7, 7, 50);
    CInstance* self = Place(kObjA, 0, 0);
    EXPECT_FALSE(MotionPlan_LinearPath(self, path + 1, kTargetAll, false, 30, 0, 10));
    EXPECT_FALSE(MotionPlan_LinearPath(self, path, kTargetAll, false, 30, 0, 0));
    EXPECT_FALSE(MotionPlan_LinearPath(self, path, kTargetAll, false, 30, 0, -2));
    EXPECT_FALSE(MotionPlan_LinearPath(self, path, kTargetAll, false, NAN, 0, 2));
    EXPECT_FALSE(MotionPlan_PotentialPath(self, path + 1, kTargetAll, false, 30, 0, 10, 2));
    EXPECT_FALSE(MotionPlan_PotentialPath(self, path, kTargetAll, false, 30, 0, 0, 2));
    EXPECT_FALSE(MotionPlan_PotentialPath(self, path, kTargetAll, false, 30, 0, 10, 0.5f));
    EXPECT_FALSE(MotionPlan_PotentialPath(self, path, kTargetAll, false, 30, INFINITY, 10, 2));
    ExpectPoints(path, {{7, 7}});
    EXPECT_EQ(self->x, 0.0f);
}

// ---- Potential field -----------------------------------------------------------------

TEST_F(MotionPlanning, PotentialSettingsAreRaisedToOne)
{
    // The reference stays tied to the live settings, so the later checks see each change without
    // fetching them again.
    const MotionPotentialSettings& settings = MotionPlan_GetSettings();
    EXPECT_EQ(settings.maxRotation, 30.0f);
    EXPECT_EQ(settings.rotationStep, 10.0f);
    EXPECT_EQ(settings.ahead, 3.0f);
    EXPECT_TRUE(settings.rotateOnSpot);
    MotionPlan_Settings(false, 0, 0, 0);
    EXPECT_EQ(settings.maxRotation, 1.0f);
    EXPECT_EQ(settings.rotationStep, 1.0f);
    EXPECT_EQ(settings.ahead, 1.0f);
    EXPECT_FALSE(settings.rotateOnSpot);
    // NaN compares false with any number, yet it has to end up as 1 like the values that are too
    // small.
    MotionPlan_Settings(true, 45, NAN, 2.5f);
    EXPECT_EQ(settings.maxRotation, 45.0f);
    EXPECT_EQ(settings.rotationStep, 1.0f);
    EXPECT_EQ(settings.ahead, 2.5f);
    EXPECT_TRUE(settings.rotateOnSpot);
}

TEST_F(MotionPlanning, PotentialStepHeadsForTheGoalInTheOpen)
{
    CInstance* self = Place(kObjA, 0, 100);
    EXPECT_FALSE(MotionPlan_PotentialStep(self, kTargetAll, false, 200, 100, 4));
    EXPECT_NEAR(self->x, 4.0f, kEps);
    EXPECT_NEAR(self->y, 100.0f, kEps);
    EXPECT_NEAR(self->direction, 0.0f, kEps);
    // Within reach: onto the goal, true.
    EXPECT_TRUE(MotionPlan_PotentialStep(self, kTargetAll, false, 7, 100, 4));
    EXPECT_EQ(self->x, 7.0f);
}

TEST_F(MotionPlanning, PotentialStepTurnsAwayFromWhatLiesAhead)
{
    // A block just below the straight line: the look-ahead point straight on
    // and turned down are blocked, 10 degrees up is free.
    Solid(24, 114);
    // The look-ahead is 3 steps of 4, so 12 units. Straight on, the box covers x 12 to 28 and y
    // 100 to 116 and meets the block at 24, 114. Turned 10 degrees up it rises by 2.08, so its
    // bottom is at 113.92 and clears it. The step itself is still 4 long: 3.9392 across and 0.6946
    // up.
    CInstance* self = Place(kObjA, 0, 100);
    EXPECT_FALSE(MotionPlan_PotentialStep(self, kTargetAll, false, 200, 100, 4));
    EXPECT_NEAR(self->direction, 10.0f, kEps);
    EXPECT_NEAR(self->x, 3.9392f, kEps);
    EXPECT_NEAR(self->y, 99.3054f, kEps);
}

TEST_F(MotionPlanning, PotentialStepRotatesOnTheSpotWhenStuck)
{
    Solid(24, 100);
    CInstance* self = Place(kObjA, 0, 100);
    // Even at the full turn of 30 degrees the look-ahead box has its right edge at 10.4 + 16 =
    // 26.4, past the block's left edge at 24. With no free heading the instance stays and turns by
    // maxRotation.
    EXPECT_FALSE(MotionPlan_PotentialStep(self, kTargetAll, false, 200, 100, 4));
    EXPECT_EQ(self->x, 0.0f);
    EXPECT_NEAR(self->direction, 30.0f, kEps);

    MotionPlan_Settings(false, 30, 10, 3);
    self->SetDirection(0);
    EXPECT_FALSE(MotionPlan_PotentialStep(self, kTargetAll, false, 200, 100, 4));
    EXPECT_EQ(self->x, 0.0f);
    EXPECT_EQ(self->direction, 0.0f);
}

TEST_F(MotionPlanning, PotentialRouteReachesAnOpenGoal)
{
    const int32_t path = Path_Add();
    CInstance* self = Place(kObjA, 0, 100);
    self->SetDirection(0);
    ASSERT_TRUE(MotionPlan_PotentialPath(self, path, kTargetAll, false, 20, 100, 8, 2));
    ExpectPoints(path, {{0, 100}, {8, 100}, {16, 100}, {20, 100}});
    EXPECT_EQ(self->x, 0.0f);
    EXPECT_EQ(self->direction, 0.0f);
}

TEST_F(MotionPlanning, PotentialRouteFailsWhenTrappedOrTooLong)
{
    const int32_t path = Path_Add();
    // Trapped in a ring of solids: it turns on the spot, the length stalls.
    Surround(100, 100);
    CInstance* trapped = Place(kObjA, 100, 100);
    // The factor of 10 allows a length of 2000 for a distance of 200, so the length limit cannot
    // end this route; the count of steps without progress does. Each such step still adds a point
    // at the same place, hence many points and a length of 0.
    EXPECT_FALSE(MotionPlan_PotentialPath(trapped, path, kTargetAll, false, 300, 100, 4, 10));
    EXPECT_EQ(trapped->x, 100.0f);
    EXPECT_EQ(trapped->y, 100.0f);
    EXPECT_EQ(trapped->direction, 0.0f);
    EXPECT_GT(Path_Get(path)->GetPointCount(), kMotionPotentialMaxStalls + 1);
    EXPECT_EQ(Path_Get(path)->GetLength(), 0.0f);

    // A wall between start and goal: any detour is longer than the straight
    // distance, which a factor of 1 forbids.
    Solid(60, 0, 1, 15);
    // The wall is 15 blocks of 16, as tall as the room. The route is given up only after the point
    // that exceeds the limit has been laid, so the length left in the path is over 120.
    CInstance* walled = Place(kObjA, 0, 40);
    EXPECT_FALSE(MotionPlan_PotentialPath(walled, path, kTargetAll, false, 120, 40, 4, 1));
    EXPECT_EQ(walled->x, 0.0f);
    EXPECT_EQ(walled->y, 40.0f);
    EXPECT_GT(Path_Get(path)->GetLength(), 120.0f);
}

// ---- Grid cells of instances ---------------------------------------------------------

TEST_F(MotionPlanning, GridMarksTheCellsAnInstanceCovers)
{
    // 10-unit cells; the instance's box is (12, 5) - (28, 21).
    const int32_t grid = MotionGrid_Create(0, 0, 6, 6, 10, 10);
    // Columns run from 12 / 10 = 1 to 28 / 10 = 2 and rows from 5 / 10 = 0 to 21 / 10 = 2, both
    // rounded down. The scan below goes column by column, which gives the order of the expected
    // list.
    CInstance* self = Place(kObjA, 12, 5);
    MotionGrid_AddInstance(grid, self, false);
    std::vector<std::pair<int32_t, int32_t>> blocked;
    for (int32_t c = 0; c < 6; ++c)
        for (int32_t r = 0; r < 6; ++r)
            if (MotionGrid_GetCell(grid, c, r) == kGridCellBlocked)
                blocked.emplace_back(c, r);
    EXPECT_EQ(blocked, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}));

    // Partly off the grid: clamped.
    MotionGrid_ClearAll(grid);
    // The box covers x 55 to 71 and y -8 to 8. Columns past 5 and the row above 0 are cut off,
    // which leaves only cell 5, 0.
    CInstance* edge = Place(kObjA, 55, -8);
    MotionGrid_AddInstance(grid, edge, false);
    EXPECT_EQ(MotionGrid_GetCell(grid, 5, 0), kGridCellBlocked);
    EXPECT_EQ(MotionGrid_GetCell(grid, 5, 1), kGridCellFree);
    EXPECT_EQ(MotionGrid_GetCell(grid, 4, 0), kGridCellFree);
}

TEST_F(MotionPlanning, PreciseGridMarkingTestsEachCellAgainstTheMask)
{
    // A 20x20 precise sprite whose only solid pixels are its top-left 4x4.
    MaskRows rows(20, std::string(20, '.'));
    for (int32_t y = 0; y < 4; ++y)
        rows[size_t(y)].replace(0, 4, "####");
    const int32_t masked = AddMaskSprite({rows});
    const int32_t grid = MotionGrid_Create(0, 0, 4, 4, 10, 10);
    CInstance* self = Place(kObjBare, 0, 0);
    self->SetSpriteIndex(masked);
    MotionGrid_AddInstance(grid, self, true);
    EXPECT_EQ(MotionGrid_GetCell(grid, 0, 0), kGridCellBlocked);
    EXPECT_EQ(MotionGrid_GetCell(grid, 1, 0), kGridCellFree);
    EXPECT_EQ(MotionGrid_GetCell(grid, 1, 1), kGridCellFree);
    EXPECT_EQ(MotionGrid_GetCell(grid, 0, 1), kGridCellFree);
    // Without the precise flag every cell of the box's range is blocked.
    MotionGrid_AddInstance(grid, self, false);
    // The grid was not cleared in between: the second call adds to the marks of the first.
    EXPECT_EQ(MotionGrid_GetCell(grid, 1, 1), kGridCellBlocked);
}

TEST_F(MotionPlanning, GridAddsTheLiveInstancesOfATarget)
{
    // The instances stand 32 apart on 16-unit cells, so each has an even column of its own, x /
    // 16, and a blocked cell can be traced to one of them.
    const int32_t grid = MotionGrid_Create(0, 0, 10, 10, 16, 16);
    CInstance* a = Place(kObjA, 0, 0);
    CInstance* child = Place(kObjChild, 32, 0);
    Solid(64, 0);
    CInstance* gone = Place(kObjA, 96, 0);
    CInstance* asleep = Place(kObjA, 128, 0);
    CInstance_Destroy(gone);
    asleep->SetDeactivated(true);
    MotionGrid_AddInstances(grid, a, a, kObjA, false);
    EXPECT_EQ(MotionGrid_GetCell(grid, 0, 0), kGridCellBlocked);
    EXPECT_EQ(MotionGrid_GetCell(grid, 2, 0), kGridCellBlocked) << "descendant";
    EXPECT_EQ(MotionGrid_GetCell(grid, 4, 0), kGridCellFree) << "other object";
    EXPECT_EQ(MotionGrid_GetCell(grid, 6, 0), kGridCellFree) << "destroyed";
    EXPECT_EQ(MotionGrid_GetCell(grid, 8, 0), kGridCellFree) << "deactivated";
    (void)child;
    MotionGrid_AddInstances(grid, a, a, kTargetAll, false);
    EXPECT_EQ(MotionGrid_GetCell(grid, 4, 0), kGridCellBlocked);
}

} // namespace
