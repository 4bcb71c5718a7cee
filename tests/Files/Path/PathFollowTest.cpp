// Instances following paths: where StartPath puts the instance and its path
// state (relative, absolute, backwards, refusals), the advance per step with
// point speeds, scale and orientation, each end action, and the motion fields
// left after a step.
#include "Files/Path/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/Files/Code/InstanceLoopFixture.h"

namespace
{

using instance_loop_test::InstanceLoopTest;

// Puts instances on short paths with StartPath, moves them with AdvancePath and checks their
// place, their motion and the path state they carry. StartPath takes the path, whether to stay in
// place, the end action, the speed, the scale and the orientation. The state holds a position from
// 0 to 1 along the path and an origin in the room, and the instance's place follows from both.
// AdvancePath returns true when a step reaches an end that lies in the direction of travel.
// Several tests write into the state between steps to bring a follower close to an end without
// walking there.
constexpr int32_t kObject = 0;
constexpr int32_t kEndStop = 0;
constexpr int32_t kEndRestart = 1;
constexpr int32_t kEndContinue = 2;
constexpr int32_t kEndReverse = 3;

// Starts each test with an empty path table and one visible object to make instances of. The base
// fixture is set up first and torn down last, since the object and the instances depend on it.
class PathFollow : public InstanceLoopTest
{
  protected:
    void SetUp() override
    {
        InstanceLoopTest::SetUp();
        Path_FreeAll();
        AddObject(kObject, kObjectDefFlagVisible, -1, -1, 0);
    }
    void TearDown() override
    {
        Path_FreeAll();
        InstanceLoopTest::TearDown();
    }

    // An open straight path through the points; its index.
    int32_t AddPath(const std::vector<PathPoint>& points, bool closed = false)
    {
        const int32_t index = Path_Add();
        // Path_Add returns an index, and the path itself is fetched through it; the tests hand the
        // index to StartPath.
        CPathData* path = Path_Get(index);
        path->SetClosed(closed);
        for (const PathPoint& p : points)
            path->AddPoint(p.x, p.y, p.speed);
        return index;
    }

    // Uses one fixed id, so a test that needs a second instance makes it with an id of its own.
    CInstance* Follower(float x, float y) { return NewInstance(100001, kObject, x, y); }
};

TEST_F(PathFollow, RelativeStartKeepsTheInstanceWhereItIs)
{
    const int32_t path = AddPath({{10, 20, 100}, {110, 20, 100}});
    // The instance stands away from the path's first point (10, 20), so the checks can tell its
    // own place from the path's.
    CInstance* instance = Follower(50, 60);
    const PathTimelineState* state = instance->StartPath(path, true, kEndRestart, 4.0f, 1.5f, 30.0f);
    ASSERT_NE(state, nullptr);
    // StartPath returns the state stored in the instance, not a copy, which is why later tests can
    // change it through the returned pointer.
    EXPECT_EQ(state, instance->pathTimeline);
    EXPECT_EQ(state->pathIndex, path);
    EXPECT_EQ(state->pathPosition, 0.0f);
    EXPECT_EQ(state->pathPositionPrevious, 0.0f);
    EXPECT_EQ(state->pathSpeed, 4.0f);
    EXPECT_EQ(state->pathScale, 1.5f);
    EXPECT_EQ(state->pathOrientation, 30.0f);
    EXPECT_EQ(state->pathEndAction, kEndRestart);
    // In a relative start the origin is the instance's own place, so the path is followed as if
    // its first point lay there.
    EXPECT_EQ(state->pathOriginX, 50.0f);
    EXPECT_EQ(state->pathOriginY, 60.0f);
    EXPECT_EQ(instance->x, 50.0f);
    EXPECT_EQ(instance->y, 60.0f);
}

TEST_F(PathFollow, AbsoluteStartMovesTheInstanceOntoThePath)
{
    const int32_t path = AddPath({{10, 20, 100}, {110, 20, 100}});
    CInstance* forwards = Follower(0, 0);
    // Cleared first, so that finding the flag set afterwards shows that StartPath set it when it
    // moved the instance.
    forwards->instanceFlags &= ~kInstanceFlagBBoxDirty;
    const PathTimelineState* state = forwards->StartPath(path, false, kEndStop, 2.0f, 1.0f, 0.0f);
    EXPECT_EQ(forwards->x, 10.0f);
    EXPECT_EQ(forwards->y, 20.0f);
    EXPECT_NE(forwards->instanceFlags & kInstanceFlagBBoxDirty, 0u) << "the box is out of date";
    EXPECT_EQ(state->pathOriginX, 10.0f);
    EXPECT_EQ(state->pathOriginY, 20.0f);

    CInstance* backwards = NewInstance(100002, kObject, 0, 0);
    // Going backwards begins at position 1, which is the path's last point (110, 20).
    state = backwards->StartPath(path, false, kEndStop, -2.0f, 1.0f, 0.0f);
    EXPECT_EQ(backwards->x, 110.0f) << "a negative speed starts at the end";
    EXPECT_EQ(state->pathPosition, 1.0f);
    EXPECT_EQ(state->pathPositionPrevious, 1.0f);
    EXPECT_EQ(state->pathOriginX, 10.0f) << "the origin is always the path's first point";

    // Already in place: the box stays as it was, unless there is a skeleton.
    CInstance* placed = NewInstance(100003, kObject, 10, 20);
    placed->instanceFlags &= ~kInstanceFlagBBoxDirty;
    placed->StartPath(path, false, kEndStop, 2.0f, 1.0f, 0.0f);
    EXPECT_EQ(placed->instanceFlags & kInstanceFlagBBoxDirty, 0u);
    placed->skeleton = instance_loop_test::NewSkeleton(0);
    // The instance is already at (10, 20), so this start does not move it; the skeleton alone
    // makes the box count as out of date.
    placed->StartPath(path, false, kEndStop, 2.0f, 1.0f, 0.0f);
    EXPECT_NE(placed->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

TEST_F(PathFollow, StartPathRefusesWhatCannotBeFollowed)
{
    const int32_t path = AddPath({{0, 0, 100}, {100, 0, 100}});
    // A path of one point has length 0, and speed over length would have no value on it.
    const int32_t point = AddPath({{5, 5, 100}});
    struct Case
    {
        const char* name;
        int32_t path;
        float scale;
    } cases[] = {{"negative scale", path, -1.0f}, {"length 0", point, 1.0f}, {"no such path", 9, 1.0f}};
    for (const Case& c : cases)
    {
        CInstance* instance = NewInstance(100010, kObject, 3, 4);
        // The start is absolute, so an accepted path would have moved the instance to the path's
        // first point. Staying at (3, 4) shows that a refusal comes before any movement.
        const PathTimelineState* state = instance->StartPath(c.path, false, kEndStop, 4.0f, c.scale, 0.0f);
        EXPECT_EQ(state->pathIndex, kInstanceNoPath) << c.name;
        EXPECT_EQ(instance->x, 3.0f) << c.name;
        EXPECT_FALSE(instance->AdvancePath()) << c.name;
        // The next case makes an instance with the same id, so this one has to go first.
        Delete(instance);
    }

    // path_end: a negative index only ends following.
    CInstance* instance = Follower(0, 0);
    instance->StartPath(path, true, kEndReverse, 4.0f, 1.0f, 0.0f);
    // A value that no start would set, so that finding it later shows the state was not reset.
    instance->pathTimeline->pathPosition = 0.5f;
    const PathTimelineState* state = instance->StartPath(-1, true, kEndStop, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(state->pathIndex, kInstanceNoPath);
    EXPECT_EQ(state->pathPosition, 0.5f);
    // Still 4, not the 0 just passed: with a negative index the other arguments are ignored.
    EXPECT_EQ(state->pathSpeed, 4.0f);
    EXPECT_EQ(state->pathEndAction, kEndReverse);
    EXPECT_FALSE(instance->AdvancePath());

    CInstance* plain = NewInstance(100011, kObject, 0, 0);
    EXPECT_FALSE(plain->AdvancePath()) << "no path state at all";
    // Advancing an instance that never started a path must not create a path state for it.
    EXPECT_EQ(plain->pathTimeline, nullptr);
}

TEST_F(PathFollow, EachStepAdvancesBySpeedOverLengthAndPointSpeed)
{
    // The step in position is speed * pointSpeed / 100 / (length * scale). At scale 2 that is 4 /
    // 200 = 0.02, and 0.02 of a path drawn 200 pixels long is again 4 pixels. At point speed 50
    // the step is 2 / 100 = 0.02, which is 2 pixels.
    const struct
    {
        const char* name;
        float pointSpeed;
        float scale;
        float positionStep;
        float pixelStep;
    } cases[] = {
        {"full speed", 100, 1, 0.04f, 4},
        {"scaled path: same pixels per step", 100, 2, 0.02f, 4},
        {"half point speed", 50, 1, 0.02f, 2},
    };
    for (const auto& c : cases)
    {
        Path_FreeAll();
        const int32_t path = AddPath({{0, 0, c.pointSpeed}, {100, 0, c.pointSpeed}});
        CInstance* instance = NewInstance(100020, kObject, 200, 300);
        instance->StartPath(path, true, kEndStop, 4.0f, c.scale, 0.0f);
        for (int step = 1; step <= 3; step++)
        {
            EXPECT_FALSE(instance->AdvancePath()) << c.name;
            // Adding a fraction such as 0.04 repeatedly gathers rounding errors, so the position
            // is compared with a tolerance.
            EXPECT_NEAR(instance->pathTimeline->pathPosition, c.positionStep * float(step), 1e-6) << c.name;
            EXPECT_NEAR(instance->x, 200.0f + c.pixelStep * float(step), 1e-4) << c.name;
            EXPECT_EQ(instance->y, 300.0f) << c.name;
        }
        Delete(instance);
    }
}

TEST_F(PathFollow, AfterAStepTheMotionIsThePathsAndDirectionFollowsIt)
{
    // Orientation 90 turns the path's +x leg to point up the room.
    const int32_t path = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* instance = Follower(50, 50);
    // Given a speed of its own, so that the zeros checked below show that following a path
    // replaces it.
    instance->SetSpeed(3.0f);
    instance->StartPath(path, true, kEndStop, 5.0f, 1.0f, 90.0f);
    instance->AdvancePath();
    EXPECT_NEAR(instance->x, 50.0f, 1e-4);
    // The path's step of 5 pixels to the right is turned by 90 degrees, and up is towards smaller
    // y, so y goes from 50 to 45.
    EXPECT_NEAR(instance->y, 45.0f, 1e-4);
    EXPECT_EQ(instance->hspeed, 0.0f);
    EXPECT_EQ(instance->vspeed, 0.0f);
    EXPECT_EQ(instance->speed, 0.0f);
    EXPECT_NEAR(instance->direction, 90.0f, 1e-3);

    // Backwards along a diagonal: direction points the way the instance went.
    const int32_t diagonal = AddPath({{0, 0, 100}, {30, 40, 100}});
    CInstance* back = NewInstance(100021, kObject, 0, 0);
    // The path is 50 long, so a step of -5 goes from position 1 to 0.9, which is (27, 36).
    back->StartPath(diagonal, false, kEndStop, -5.0f, 1.0f, 0.0f);
    ASSERT_EQ(back->x, 30.0f);
    back->AdvancePath();
    EXPECT_NEAR(back->x, 27.0f, 1e-4);
    EXPECT_NEAR(back->y, 36.0f, 1e-4);
    // Moving by (-3, -4) in room coordinates: up and left, 180 - 53.13 degrees
    // counted with y pointing down.
    EXPECT_NEAR(back->direction, 126.8699f, 1e-3);
}

// One step that crosses an end, with the state before and after it. The path's index is known only
// when the test runs, so pathAfter says whether the instance is still on the path and is not
// itself an index.
struct EndCase
{
    const char* name;
    int32_t endAction;
    float speed;
    float position;    // before the step
    int32_t pathAfter; // 0: still on the path, -1: ended
    float positionAfter;
    float speedAfter;
    float xAfter; // the path runs from (0,0) to (100,0), origin (0,0)
};

TEST_F(PathFollow, EndActionsAtEitherEnd)
{
    // A step is 0.04 of the path, so 0.98 passes 1 and 0.02 passes 0. The part beyond the end is
    // dropped: restart lands on 0, not on 0.02. Continue also goes to 0, but moves the origin by
    // the path's 100 pixels, so x is 100 where restart gives 0. Backwards the origin moves to -100
    // and position 1 gives x = 0.
    const EndCase cases[] = {
        {"stop at the end", kEndStop, 4, 0.98f, -1, 1, 4, 100},
        {"stop at the start going back", kEndStop, -4, 0.02f, -1, 0, -4, 0},
        {"restart lands exactly on 0", kEndRestart, 4, 0.98f, 0, 0, 4, 0},
        {"restart backwards lands on 1", kEndRestart, -4, 0.02f, 0, 1, -4, 100},
        {"continue", kEndContinue, 4, 0.98f, 0, 0, 4, 100},
        {"continue backwards", kEndContinue, -4, 0.02f, 0, 1, -4, 0},
        {"reverse at the end", kEndReverse, 4, 0.98f, 0, 1, -4, 100},
        {"reverse at the start", kEndReverse, -4, 0.02f, 0, 0, 4, 0},
        {"unknown action ends at 1", 7, -4, 0.02f, -1, 1, -4, 100},
    };
    for (const EndCase& c : cases)
    {
        Path_FreeAll();
        const int32_t path = AddPath({{0, 0, 100}, {100, 0, 100}});
        CInstance* instance = NewInstance(100030, kObject, 0, 0);
        PathTimelineState* state = instance->StartPath(path, true, c.endAction, c.speed, 1.0f, 0.0f);
        // Written after the start, because StartPath itself begins at one of the two ends.
        state->pathPosition = c.position;
        EXPECT_TRUE(instance->AdvancePath()) << c.name << ": the end is reported";
        EXPECT_EQ(state->pathIndex, c.pathAfter == 0 ? path : kInstanceNoPath) << c.name;
        // Compared without a tolerance, since an end action sets the position to 0 or 1 instead of
        // adding to it.
        EXPECT_EQ(state->pathPosition, c.positionAfter) << c.name;
        EXPECT_EQ(state->pathSpeed, c.speedAfter) << c.name;
        EXPECT_NEAR(instance->x, c.xAfter, 1e-4) << c.name;
        Delete(instance);
    }
}

TEST_F(PathFollow, StopReportsTheEndOnce)
{
    const int32_t path = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* instance = Follower(0, 0);
    instance->StartPath(path, false, kEndStop, 30.0f, 1.0f, 0.0f);
    int ends = 0;
    for (int step = 0; step < 10; step++)
        ends += instance->AdvancePath() ? 1 : 0;
    // Steps of 0.3 reach 0.9 after three calls, and the fourth passes the end. The six calls after
    // it find no path and return false.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(instance->x, 100.0f);
    EXPECT_EQ(instance->pathTimeline->pathIndex, kInstanceNoPath);
}

TEST_F(PathFollow, ContinueMovesTheOriginOneLapFurtherEachTime)
{
    const int32_t path = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* instance = Follower(0, 0);
    PathTimelineState* state = instance->StartPath(path, true, kEndContinue, 4.0f, 1.0f, 0.0f);
    for (int lap = 1; lap <= 3; lap++)
    {
        // Puts the follower just before the end again, so that one step finishes the lap.
        state->pathPosition = 0.98f;
        EXPECT_TRUE(instance->AdvancePath());
        EXPECT_EQ(state->pathOriginX, 100.0f * float(lap));
        // The position falls back to 0 while the origin moves on by 100, so the instance goes on
        // from the path's end instead of jumping to its start.
        EXPECT_EQ(instance->x, 100.0f * float(lap));
    }
    // Turned and scaled: the lap is the turned, scaled end-to-start offset.
    Path_FreeAll();
    const int32_t turned = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* other = NewInstance(100040, kObject, 0, 0);
    state = other->StartPath(turned, true, kEndContinue, 4.0f, 2.0f, 90.0f);
    // At scale 2 a step is 4 / 200 = 0.02, so 0.99 is close enough to pass the end in one call.
    state->pathPosition = 0.99f;
    EXPECT_TRUE(other->AdvancePath());
    EXPECT_NEAR(state->pathOriginX, 0.0f, 1e-3);
    // The offset from start to end is (100, 0), scaled to (200, 0) and turned by 90 degrees to
    // point up, which gives (0, -200).
    EXPECT_NEAR(state->pathOriginY, -200.0f, 1e-3);
}

TEST_F(PathFollow, ReverseRunsBackAlongThePath)
{
    const int32_t path = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* instance = Follower(0, 0);
    PathTimelineState* state = instance->StartPath(path, true, kEndReverse, 25.0f, 1.0f, 0.0f);
    // A step is a quarter of the path, which a float holds exactly, so the values can be compared
    // for equality. The fourth step lands on the end and the eighth on the start; landing exactly
    // counts as reaching it, and the next step already goes the other way.
    const float expected[] = {25, 50, 75, 100, 75, 50, 25, 0, 25};
    for (float x : expected)
    {
        instance->AdvancePath();
        EXPECT_EQ(instance->x, x);
    }
    // The speed has changed sign twice, at the end and at the start, and is back at its first
    // value.
    EXPECT_EQ(state->pathSpeed, 25.0f);
}

TEST_F(PathFollow, AnEndAgainstTheMotionChangesNothing)
{
    const int32_t path = AddPath({{0, 0, 100}, {100, 0, 100}});
    CInstance* instance = Follower(0, 0);
    PathTimelineState* state = instance->StartPath(path, true, kEndStop, 0.0f, 1.0f, 0.0f);
    // Position 0 is an end only for a follower going backwards. Without that rule one standing
    // still at the start would report the end on its first step and be taken off the path.
    EXPECT_FALSE(instance->AdvancePath()) << "speed 0 at the start: not an end";
    EXPECT_EQ(state->pathIndex, path);
    EXPECT_EQ(state->pathPosition, 0.0f);

    // Written straight into the state. The length times the scale is now 0, and with speed 0 the
    // step would be 0 / 0; such a result must not get into the position, where it would spoil all
    // later sums.
    state->pathScale = 0.0f; // a script may store any scale
    EXPECT_FALSE(instance->AdvancePath());
    EXPECT_EQ(state->pathPosition, 0.0f) << "no number from 0 / 0: no movement";
    EXPECT_EQ(instance->x, 0.0f);
}

} // namespace
