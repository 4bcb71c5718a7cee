// The motion, step-planning and grid rows, called by name over the motion
// tests' room: which argument lands where, the solid and all twins, the
// planners' targets (all instances, or an object with check-all), and the
// grid rows' integer arguments.
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/Files/Motion/MotionTestFixture.h"

#include "Files/Function/Function_Data_Structures.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Support/DsGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace motiontest;
using namespace gamebuiltins;

// Drives the motion commands by name and reads their effects from the instance's position and
// speed fields, the planner settings, and the path and grid objects. Script arguments are given as
// plain doubles; this helper wraps them as reals and passes the one instance as both self and
// other, or null where a command needs no instance. Most tests reuse one mover and put it back
// with SetPosition between calls, because each call starts from where the last one left it. The
// grid test is one long sequence in which later checks rely on cells blocked or cleared earlier.
RValue CallWith(const char* name, CInstance* self, const std::vector<double>& values)
{
    std::vector<RValue> args;
    for (double v : values)
        args.push_back(R(v));
    return GameCall(name, self, self, Args(args));
}

class GameMotionRows : public MotionTest
{
  protected:
    // Grids are reached by index and are not owned by the fixture. A test that stops at a failed
    // assertion skips its own mp_grid_destroy, so the grids are freed here, ahead of the base
    // teardown.
    void TearDown() override
    {
        MotionGrid_FreeAll();
        MotionTest::TearDown();
    }

    GameRegistry m_registry;
};

TEST_F(GameMotionRows, SnapAndSnappedReadTheirSnapsInOrder)
{
    // 24 is not a multiple of 16, so the first query fails. 24 is 3 * 8 and 40 is 2 * 20, so the
    // second succeeds. A snap of 0 leaves that axis unchecked.
    CInstance* self = Mover(24, 40);
    EXPECT_EQ(RealOf(CallWith("place_snapped", self, {16, 0})), 0.0);
    EXPECT_EQ(RealOf(CallWith("place_snapped", self, {8, 20})), 1.0);
    // 24 / 16 is 1.5 and goes to 2, giving 32, while the zero snap leaves y alone. The next call
    // has 40 / 16 = 2.5, which also goes to 2 and gives 32, so halves round to the even multiple.
    CallWith("move_snap", self, {16, 0});
    EXPECT_EQ(self->x, 32.0f);
    EXPECT_EQ(self->y, 40.0f);
    CallWith("move_snap", self, {0, 16});
    EXPECT_EQ(self->x, 32.0f);
    EXPECT_EQ(self->y, 32.0f);
}

TEST_F(GameMotionRows, MoveRandomTruncatesItsSnapsAndStaysInTheRoom)
{
    CInstance* self = Mover(3, 3);
    // The position is random, so the rules are checked over twenty draws instead of against one
    // expected point.
    for (int i = 0; i < 20; ++i)
    {
        CallWith("move_random", self, {32.9, 16.5});
        // A remainder of 0 shows the snap was cut to 32. With 32.9 the positions would not fall on
        // multiples of 32.
        EXPECT_EQ(std::fmod(self->x, 32.0f), 0.0f) << self->x;
        EXPECT_EQ(std::fmod(self->y, 16.0f), 0.0f) << self->y;
        EXPECT_GE(self->x, 0.0f);
        EXPECT_LE(self->x + kSize, float(kRoomWidth));
        EXPECT_LE(self->y + kSize, float(kRoomHeight));
    }
}

TEST_F(GameMotionRows, MotionRowsSetDirectionAndSpeed)
{
    CInstance* self = Mover(0, 0);
    CallWith("motion_set", self, {90, 3});
    EXPECT_EQ(self->direction, 90.0f);
    EXPECT_EQ(self->speed, 3.0f);
    // Speed 3 at 90 degrees is a vspeed of -3, since y grows downward. Adding 4 at 0 degrees gives
    // hspeed 4, and the new speed is sqrt(16 + 9) = 5.
    CallWith("motion_add", self, {0, 4});
    EXPECT_NEAR(self->hspeed, 4.0f, 1e-5);
    EXPECT_NEAR(self->vspeed, -3.0f, 1e-5);
    EXPECT_NEAR(self->speed, 5.0f, 1e-5);

    // The point lies straight below the mover at (0, 0), which is direction 270. The old speed is
    // replaced by 2, not added to.
    CallWith("move_towards_point", self, {0, 100, 2});
    EXPECT_EQ(self->direction, 270.0f);
    EXPECT_NEAR(self->speed, 2.0f, 1e-5);

    CInstance* wrapped = Mover(-1, 10);
    // Only the horizontal flag is set and the margin is 0, so x = -1 comes back in one room width
    // further on and y stays the same.
    CallWith("move_wrap", wrapped, {1, 0, 0});
    EXPECT_EQ(wrapped->x, float(kRoomWidth - 1));
    EXPECT_EQ(wrapped->y, 10.0f);
}

TEST_F(GameMotionRows, ContactAndOutsideRowsPickSolidOrAll)
{
    Solid(100, 0);
    Place(kObjA, 50, 0); // not solid
    CInstance* self = Mover(0, 0);
    // A limit of -1 lets the mover go on until contact. It passes the non-solid instance at 50 and
    // stops at 84, 16 short of the solid's 100.
    CallWith("move_contact_solid", self, {0, -1});
    EXPECT_EQ(self->x, 84.0f);

    self->SetPosition(0, 0);
    // A limit of 0 also means no limit. Here the non-solid instance counts, so the mover stops at
    // 50 - 16 = 34.
    CallWith("move_contact_all", self, {0, 0});
    EXPECT_EQ(self->x, 34.0f);

    // Ten steps at most.
    self->SetPosition(0, 0);
    CallWith("move_contact_solid", self, {0, 10.2});
    EXPECT_EQ(self->x, 10.0f);

    // At 95 the mover overlaps the solid, and it backs off in direction 180 until it is free at
    // 84.
    self->SetPosition(95, 0);
    CallWith("move_outside_solid", self, {180, -1});
    EXPECT_EQ(self->x, 84.0f);
    // At 60 it overlaps only the non-solid instance. The solid form therefore leaves it there, and
    // the all form moves it out to 34.
    self->SetPosition(60, 0);
    CallWith("move_outside_solid", self, {180, -1}); // free of solids already
    EXPECT_EQ(self->x, 60.0f);
    CallWith("move_outside_all", self, {180, -1});
    EXPECT_EQ(self->x, 34.0f);
}

TEST_F(GameMotionRows, BounceRowsPickSolidOrAll)
{
    Solid(100, 0);
    Place(kObjA, 0, 50); // not solid
    // One step takes the mover from 82 to 86, which reaches past 100 with its 16 pixels of width,
    // so hspeed is reversed.
    CInstance* self = Mover(82, 0, 4, 0);
    CallWith("move_bounce_solid", self, {0});
    EXPECT_EQ(self->hspeed, -4.0f);

    // A step from 32 to 36 runs into the non-solid instance at y 50. The solid form ignores it and
    // keeps vspeed at 4; the all form reverses it.
    CInstance* falling = Mover(0, 32, 0, 4);
    CallWith("move_bounce_solid", falling, {0});
    EXPECT_EQ(falling->vspeed, 4.0f);
    CallWith("move_bounce_all", falling, {0});
    EXPECT_EQ(falling->vspeed, -4.0f);
}

TEST_F(GameMotionRows, StepPlannersTestAllInstancesOrTheObject)
{
    Solid(40, 0);
    Place(kObjA, 0, 40); // not solid
    CInstance* self = Mover(0, 0);

    // The goal one step away, blocked: true, no move.
    EXPECT_EQ(RealOf(CallWith("mp_linear_step", self, {40, 0, 50, 0})), 1.0);
    EXPECT_EQ(self->x, 0.0f);
    // Only obj_a counts for the object form: the solid does not block it.
    EXPECT_EQ(RealOf(CallWith("mp_linear_step_object", self, {40, 0, 50, kObjA})), 1.0);
    EXPECT_EQ(self->x, 40.0f);

    // Check-all false ignores the non-solid instance; true does not.
    self->SetPosition(0, 0);
    EXPECT_EQ(RealOf(CallWith("mp_linear_step", self, {0, 40, 50, 1})), 1.0);
    EXPECT_EQ(self->y, 0.0f);
    EXPECT_EQ(RealOf(CallWith("mp_linear_step", self, {0, 40, 50, 0})), 1.0);
    EXPECT_EQ(self->y, 40.0f);

    self->SetPosition(0, 0);
    EXPECT_EQ(RealOf(CallWith("mp_potential_step", self, {40, 0, 50, 0})), 1.0);
    EXPECT_EQ(self->x, 0.0f);
    EXPECT_EQ(RealOf(CallWith("mp_potential_step_object", self, {40, 0, 50, kObjA})), 1.0);
    EXPECT_EQ(self->x, 40.0f);
}

TEST_F(GameMotionRows, PotentialSettingsTakeTheirArgumentsInOrder)
{
    CallWith(("mp_potential_settings"), nullptr, {45, 5, 2, 0});
    EXPECT_EQ(MotionPlan_GetSettings().maxRotation, 45.0f);
    EXPECT_EQ(MotionPlan_GetSettings().rotationStep, 5.0f);
    EXPECT_EQ(MotionPlan_GetSettings().ahead, 2.0f);
    EXPECT_FALSE(MotionPlan_GetSettings().rotateOnSpot);
    // A maximum rotation of 0 is stored as 1, so the value read back is not the one passed.
    CallWith(("mp_potential_settings"), nullptr, {0, 0, 0, 1});
    EXPECT_EQ(MotionPlan_GetSettings().maxRotation, 1.0f);
    EXPECT_TRUE(MotionPlan_GetSettings().rotateOnSpot);
}

TEST_F(GameMotionRows, RouteRowsLayTheRouteWithoutMoving)
{
    CInstance* self = Mover(0, 0);
    const int32_t path = Path_Add();
    // The path index comes first, then the goal, the step and check-all. The route is written into
    // the path and ends at x = 40 while the mover stays at 0.
    EXPECT_EQ(RealOf(CallWith("mp_linear_path", self, {double(path), 40, 0, 8, 0})), 1.0);
    EXPECT_EQ(self->x, 0.0f);
    ASSERT_GE(Path_Get(path)->GetPointCount(), 2);
    EXPECT_EQ(Path_Get(path)->GetPoint(Path_Get(path)->GetPointCount() - 1).x, 40.0f);
}

TEST_F(GameMotionRows, GridRowsReadIntegers)
{
    // The origin comes first, then columns, rows and cell size. 4.9 is cut to 4 columns, and each
    // cell covers 10 by 10 pixels.
    const double grid = RealOf(CallWith("mp_grid_create", nullptr, {0, 0, 4.9, 3, 10, 10}));
    ASSERT_GE(grid, 0.0);
    const CGrid* cells = MotionGrid_Get(int32_t(grid));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->columns, 4);
    EXPECT_EQ(cells->rows, 3);

    CallWith("mp_grid_add_cell", nullptr, {grid, 1.7, 2.2});
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 1, 2})), -1.0);
    CallWith("mp_grid_clear_cell", nullptr, {grid, 1, 2});
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 1, 2})), 0.0);
    // A cell outside the 4 by 3 grid answers -1, the same value as a blocked cell.
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 9, 9})), -1.0);

    // The rectangle is in room coordinates, not cells. x from 0 to 19 covers columns 0 and 1, and
    // column 2, which starts at 20, stays free.
    CallWith("mp_grid_add_rectangle", nullptr, {grid, 0, 0, 19, 9});
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 1, 0})), -1.0);
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 2, 0})), 0.0);
    // A rectangle of a single point still clears the whole cell it falls in. Cell (0, 0) stays
    // blocked, and the copy to the ds grid below relies on that.
    CallWith("mp_grid_clear_rectangle", nullptr, {grid, 10, 0, 10, 0});
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 1, 0})), 0.0);

    // A route through the free cells into a path.
    const int32_t path = Path_Add();
    // The route runs from cell (0, 2) to cell (3, 2) along the bottom row, which is free because
    // cell (1, 2) was cleared above.
    EXPECT_EQ(RealOf(CallWith("mp_grid_path", nullptr, {grid, double(path), 5, 25, 35, 25, 0})), 1.0);
    EXPECT_GE(Path_Get(path)->GetPointCount(), 2);

    // Made with the motion grid's own size, so that each cell has a counterpart. Blocked cells
    // arrive as -1 and free ones as 0.
    const int32_t ds = DsGrid_Create(4, 3);
    CallWith("mp_grid_to_ds_grid", nullptr, {grid, double(ds)});
    EXPECT_EQ(DsGrid_Find(ds)->Cell(0, 0)->val, -1.0);
    EXPECT_EQ(DsGrid_Find(ds)->Cell(1, 0)->val, 0.0);

    CallWith("mp_grid_clear_all", nullptr, {grid});
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 0, 0})), 0.0);

    // Instances of a target block their cells.
    CInstance* self = Mover(20, 10);
    CallWith("mp_grid_add_instances", self, {grid, kObjA, 0});
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 2, 1})), -1.0);
    EXPECT_EQ(RealOf(CallWith("mp_grid_get_cell", nullptr, {grid, 0, 0})), 0.0);

    CallWith("mp_grid_destroy", nullptr, {grid});
    EXPECT_EQ(MotionGrid_Get(int32_t(grid)), nullptr);
}

} // namespace
