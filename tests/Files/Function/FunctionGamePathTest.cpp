// The game rows that work on a path: following one (path_start, path_end)
// and the route writers' check of the path before any work.
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/Run/InstanceCommandTestFixture.h"

#include "Files/Path/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace commandtest;
using namespace gamebuiltins;

// Checks how commands that take a path index treat a valid and a missing one. The fixture clears
// the path store and adds a single two-point path, so the index and the path count are known.
// Following is checked through the instance's pathTimeline and its position. For the route
// writers, this shared message shows that the path check is what failed, and the last test shows
// that the same commands get past that check with an existing path.
constexpr const char* kNoPathMessage = "Trying to assign to a non-existing path.";

class GamePathRows : public CommandTest
{
  protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        LoadStandard();
        // Starts from an empty store, so that after Path_Add the count is m_path + 1, which the
        // missing-path test compares against.
        Path_FreeAll();
        m_path = Path_Add();
        ASSERT_GE(m_path, 0);
        // Two points make a straight horizontal line from (10, 20) to (110, 20), so a start on the
        // path is easy to tell from the instance's own position.
        Path_Get(m_path)->AddPoint(10.0f, 20.0f, 100.0f);
        Path_Get(m_path)->AddPoint(110.0f, 20.0f, 100.0f);
    }

    // Paths are held outside the fixture, so they are freed here to keep them out of the next
    // test.
    void TearDown() override
    {
        Path_FreeAll();
        CommandTest::TearDown();
    }

    GameRegistry m_registry;
    // Stays -1, which names no path, until SetUp has added one.
    int32_t m_path = -1;
};

TEST_F(GamePathRows, StartFollowsWithScaleOneAndEndStops)
{
    CInstance* self = Make(kObjA, 0.0f, 0.0f);
    // Absolute: the instance moves onto the path's start.
    GameCall("path_start", self, Args{R(m_path), R(2.5), R(1.7), R(1)});
    ASSERT_NE(self->pathTimeline, nullptr);
    EXPECT_EQ(self->pathTimeline->pathIndex, m_path);
    EXPECT_EQ(self->pathTimeline->pathSpeed, 2.5f);
    EXPECT_EQ(self->pathTimeline->pathEndAction, 1);
    // The command has no argument for scale or orientation, so they must be set to 1 and 0.
    EXPECT_EQ(self->pathTimeline->pathScale, 1.0f);
    EXPECT_EQ(self->pathTimeline->pathOrientation, 0.0f);
    EXPECT_EQ(self->x, 10.0f);
    EXPECT_EQ(self->y, 20.0f);

    GameCall("path_end", self, Args{});
    // Ending the path sets the index to -1 but leaves the pathTimeline object in place, so a
    // non-null pathTimeline does not mean that a path is being followed.
    EXPECT_EQ(self->pathTimeline->pathIndex, -1);

    // Relative (absolute false): the instance stays and the path starts there.
    CInstance* other = Make(kObjA, 50.0f, 60.0f);
    // 0.2 reads as false, which makes the start relative: the instance keeps its place and (50,
    // 60) becomes the origin of the path.
    GameCall("path_start", other, Args{R(m_path), R(1), R(0), R(0.2)});
    ASSERT_NE(other->pathTimeline, nullptr);
    EXPECT_EQ(other->pathTimeline->pathIndex, m_path);
    EXPECT_EQ(other->x, 50.0f);
    EXPECT_EQ(other->pathTimeline->pathOriginX, 50.0f);
    EXPECT_EQ(other->pathTimeline->pathOriginY, 60.0f);
}

TEST_F(GamePathRows, RouteWritersRaiseForAMissingPathBeforeAnyWork)
{
    CInstance* self = Make(kObjA, 0.0f, 0.0f);
    // Well past the single path in the store, so the lookup has to fail.
    const int32_t missing = m_path + 5;
    const int32_t grid = 0; // names no grid
    // The path is the first argument except for mp_grid_path, where the grid comes first. That row
    // has both a missing grid and a missing path, so getting the path message shows that the path
    // is checked before the grid can fail the call.
    const struct
    {
        const char* name;
        std::vector<double> args;
    } rows[] = {
        {"mp_linear_path", {double(missing), 50, 50, 4, 1}},
        {"mp_linear_path_object", {double(missing), 50, 50, 4, kObjB}},
        {"mp_potential_path", {double(missing), 50, 50, 4, 2, 1}},
        {"mp_potential_path_object", {double(missing), 50, 50, 4, 2, kObjB}},
        {"mp_grid_path", {double(grid), double(missing), 0, 0, 50, 50, 1}},
    };
    for (const auto& row : rows)
    {
        std::vector<RValue> args;
        for (double v : row.args)
            args.push_back(R(v));
        // The previous round of the loop left suppression on, and without this reset nothing would
        // be thrown for the second row onward.
        Error_SetSuppressed(false);
        EXPECT_EQ(ThrownMessage([&] { GameCall(row.name, self, Args(args)); }), kNoPathMessage) << row.name;

        // Suppressed: false, and the instance has not moved.
        Error_SetSuppressed(true);
        EXPECT_EQ(RealOf(GameCall(row.name, self, Args(args))), 0.0) << row.name;
        EXPECT_EQ(self->x, 0.0f) << row.name;
        // An unchanged count shows that no path is created to stand in for the missing one.
        EXPECT_EQ(Path_Count(), m_path + 1) << row.name;
    }
}

TEST_F(GamePathRows, AnExistingPathPassesTheCheck)
{
    CInstance* self = Make(kObjA, 0.0f, 0.0f);
    // A step of 0 makes the planners fail without moving; the grid is missing.
    const struct
    {
        const char* name;
        std::vector<double> args;
    } rows[] = {
        {"mp_linear_path", {double(m_path), 50, 50, 0, 1}},
        {"mp_potential_path", {double(m_path), 50, 50, 0, 2, 1}},
        {"mp_grid_path", {-1, double(m_path), 0, 0, 50, 50, 1}},
    };
    for (const auto& row : rows)
    {
        std::vector<RValue> args;
        for (double v : row.args)
            args.push_back(R(v));
        // An empty message means nothing was thrown. Only exceptions are compared, because these
        // calls are still expected to fail for their other arguments.
        EXPECT_EQ(ThrownMessage([&] { GameCall(row.name, self, Args(args)); }), "") << row.name;
    }
    // The path keeps its points.
    EXPECT_EQ(Path_Get(m_path)->GetPointCount(), 2);
}

} // namespace
