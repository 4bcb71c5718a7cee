// Motion-planning grids: the handle table, cell and rectangle marking, the
// breadth-first path search with its fixed neighbour order, and the copy
// into a ds_grid.
#include "Files/Motion/MotionGrid.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Path/Path.h"
#include "Files/Support/DsGrid.h"
#include "support/FailingAllocations.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kCell = 10;
constexpr int32_t kMissing = 1 << 20;

using CellList = std::vector<std::pair<int32_t, int32_t>>;

class MotionGridTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        MotionGrid_FreeAll();
        Path_FreeAll();
        for (int32_t handle : m_dsGrids)
            delete static_cast<CDS_Grid*>(DsTable_Take(kDsKindGrid, handle));
    }

    // A grid at the room origin with square cells of kCell.
    static int32_t Square(int32_t columns, int32_t rows)
    {
        return MotionGrid_Create(0, 0, columns, rows, kCell, kCell);
    }

    // The room position of a cell's centre.
    static int32_t Centre(int32_t cell) { return cell * kCell + kCell / 2; }

    static std::vector<std::pair<float, float>> Points(int32_t path)
    {
        std::vector<std::pair<float, float>> points;
        const CPathData* data = Path_Get(path);
        for (int32_t i = 0; i < data->GetPointCount(); ++i)
            points.emplace_back(data->GetPoint(i).x, data->GetPoint(i).y);
        return points;
    }

    // The cells of a path's middle points (every point but the two ends).
    static CellList MiddleCells(int32_t path)
    {
        const auto points = Points(path);
        CellList cells;
        for (size_t i = 1; i + 1 < points.size(); ++i)
            cells.emplace_back(int32_t(points[i].first) / kCell, int32_t(points[i].second) / kCell);
        return cells;
    }

    static CellList BlockedCells(int32_t grid, int32_t columns, int32_t rows)
    {
        CellList cells;
        for (int32_t c = 0; c < columns; ++c)
        {
            for (int32_t r = 0; r < rows; ++r)
            {
                if (MotionGrid_GetCell(grid, c, r) == kGridCellBlocked)
                    cells.emplace_back(c, r);
            }
        }
        return cells;
    }

    // Every cell reads 0 or -1 (no search mark left behind).
    static void ExpectOnlyFreeOrBlocked(int32_t grid, int32_t columns, int32_t rows)
    {
        for (int32_t c = 0; c < columns; ++c)
        {
            for (int32_t r = 0; r < rows; ++r)
            {
                const int32_t value = MotionGrid_GetCell(grid, c, r);
                EXPECT_TRUE(value == kGridCellFree || value == kGridCellBlocked) << c << "," << r << ": " << value;
            }
        }
    }

    int32_t DsGrid(int32_t width, int32_t height)
    {
        const int32_t handle = DsGrid_Create(width, height);
        m_dsGrids.push_back(handle);
        return handle;
    }

    std::vector<int32_t> m_dsGrids;
};

TEST_F(MotionGridTest, HandlesReuseTheLowestFreeSlotAndDeadHandlesDoNothing)
{
    const int32_t a = Square(2, 2);
    const int32_t b = Square(2, 2);
    const int32_t c = Square(2, 2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    MotionGrid_AddCell(b, 1, 1);
    MotionGrid_Destroy(b);
    MotionGrid_Destroy(b); // a second destroy is ignored
    int32_t length = 0;
    EXPECT_EQ(MotionGrid_CountLive(&length), 2);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(MotionGrid_GetCell(b, 0, 0), kGridCellBlocked);

    // Operations on the dead handle and on handles outside the table change nothing.
    for (int32_t bad : {b, -1, kMissing})
    {
        MotionGrid_AddCell(bad, 0, 0);
        MotionGrid_ClearAll(bad);
        MotionGrid_AddRectangle(bad, 0, 0, 100, 100);
        EXPECT_EQ(MotionGrid_GetCell(bad, 0, 0), kGridCellBlocked);
    }

    // The freed slot comes back first, with fresh cells.
    EXPECT_EQ(Square(2, 2), b);
    EXPECT_EQ(MotionGrid_GetCell(b, 1, 1), kGridCellFree);
    EXPECT_EQ(Square(2, 2), 3);

    MotionGrid_FreeAll();
    EXPECT_EQ(MotionGrid_CountLive(&length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Square(1, 1), 0);
}

TEST_F(MotionGridTest, ShutdownReleaseFreesEveryGrid)
{
    Square(2, 2);
    Square(3, 3);
    MotionGrid_FreeAll();
    int32_t length = -1;
    EXPECT_EQ(MotionGrid_CountLive(&length), 0);
    EXPECT_EQ(length, 0);
}

TEST_F(MotionGridTest, SingleCellsRespectTheGridBounds)
{
    const int32_t grid = Square(3, 2);
    MotionGrid_AddCell(grid, 2, 1);
    MotionGrid_AddCell(grid, 0, 0);
    for (auto [c, r] : CellList{{-1, 0}, {3, 0}, {0, -1}, {0, 2}})
    {
        MotionGrid_AddCell(grid, c, r);
        EXPECT_EQ(MotionGrid_GetCell(grid, c, r), kGridCellBlocked) << "outside reads as blocked";
    }
    EXPECT_EQ(BlockedCells(grid, 3, 2), (CellList{{0, 0}, {2, 1}}));
    MotionGrid_ClearCell(grid, 2, 1);
    MotionGrid_ClearCell(grid, 5, 5);
    EXPECT_EQ(BlockedCells(grid, 3, 2), (CellList{{0, 0}}));
    MotionGrid_AddCell(grid, 1, 1);
    MotionGrid_ClearAll(grid);
    EXPECT_TRUE(BlockedCells(grid, 3, 2).empty());
}

struct RectangleCase
{
    const char* name;
    int32_t x1, y1, x2, y2;
    CellList blocked;
};

TEST_F(MotionGridTest, RectanglesCoverTheirCellsClampedToTheGrid)
{
    // A 4 x 3 grid of 10-unit cells at (0, 0); divisions truncate toward zero.
    const RectangleCase cases[] = {
        {"inside", 12, 5, 25, 15, {{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"corners given reversed", 25, 15, 12, 5, {{1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {"less than a cell left of the grid reaches column 0", -10, 0, -5, 0, {{0, 0}}},
        {"a whole cell left of the grid marks nothing", -20, 0, -11, 0, {}},
        {"beyond the right and bottom is clamped", 35, 25, 500, 500, {{3, 2}}},
        {"past the right edge marks nothing", 40, 0, 90, 0, {}},
        {"covering everything",
         -5,
         -5,
         1000,
         1000,
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 2}}},
    };
    for (const RectangleCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const int32_t grid = Square(4, 3);
        MotionGrid_AddRectangle(grid, test.x1, test.y1, test.x2, test.y2);
        EXPECT_EQ(BlockedCells(grid, 4, 3), test.blocked);
        // Clearing the same rectangle frees exactly those cells again.
        MotionGrid_ClearRectangle(grid, test.x1, test.y1, test.x2, test.y2);
        EXPECT_TRUE(BlockedCells(grid, 4, 3).empty());
        MotionGrid_Destroy(grid);
    }
}

TEST_F(MotionGridTest, RectanglesUseTheGridOrigin)
{
    const int32_t grid = MotionGrid_Create(100, 50, 3, 3, 20, 10);
    MotionGrid_AddRectangle(grid, 125, 65, 125, 65);
    EXPECT_EQ(BlockedCells(grid, 3, 3), (CellList{{1, 1}}));
}

TEST_F(MotionGridTest, DegenerateSizesStayHarmless)
{
    const int32_t path = Path_Add();
    for (auto [columns, rows, width, height] : std::vector<std::array<int32_t, 4>>{
             {3, 3, 0, 10}, {3, 3, 10, -4}, {0, 3, 10, 10}, {-2, 3, 10, 10}, {1 << 20, 1 << 20, 1, 1}})
    {
        const int32_t grid = MotionGrid_Create(0, 0, columns, rows, width, height);
        MotionGrid_AddRectangle(grid, 0, 0, 50, 50);
        MotionGrid_ClearRectangle(grid, 0, 0, 50, 50);
        MotionGrid_AddCell(grid, 0, 0);
        MotionGrid_ClearAll(grid);
        EXPECT_FALSE(MotionGrid_FindPath(grid, path, 1, 1, 2, 2, true));
        MotionGrid_Destroy(grid);
    }
}

TEST_F(MotionGridTest, FourNeighbourPathFollowsTheFixedOrder)
{
    // 5 x 5, from cell (0, 0) to (2, 2). Walking back from the goal prefers
    // left, so the route goes down column 0 first and then along row 2.
    const int32_t grid = Square(5, 5);
    const int32_t path = Path_Add();
    ASSERT_TRUE(MotionGrid_FindPath(grid, path, 3, 4, 27, 26, false));
    const auto points = Points(path);
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front(), std::make_pair(3.0f, 4.0f));
    EXPECT_EQ(points.back(), std::make_pair(27.0f, 26.0f));
    EXPECT_EQ(MiddleCells(path), (CellList{{0, 1}, {0, 2}, {1, 2}}));
    const CPathData* data = Path_Get(path);
    EXPECT_EQ(data->GetKind(), kPathKindStraight);
    EXPECT_FALSE(data->GetClosed());
    for (int32_t i = 0; i < data->GetPointCount(); ++i)
        EXPECT_EQ(data->GetPoint(i).speed, kGridPathPointSpeed);
    // Middle points are cell centres.
    EXPECT_EQ(points[1], std::make_pair(float(Centre(0)), float(Centre(1))));
    ExpectOnlyFreeOrBlocked(grid, 5, 5);
}

TEST_F(MotionGridTest, DiagonalPathsOnAnOpenGrid)
{
    const int32_t grid = Square(7, 7);
    const int32_t path = Path_Add();
    ASSERT_TRUE(MotionGrid_FindPath(grid, path, Centre(3), Centre(3), Centre(6), Centre(6), true));
    EXPECT_EQ(MiddleCells(path), (CellList{{4, 4}, {5, 5}}));
    ExpectOnlyFreeOrBlocked(grid, 7, 7);
}

TEST_F(MotionGridTest, DiagonalsNeedBothSideCellsUnmarked)
{
    // A wall at column 4, rows 2 to 4: the route climbs over it, and a
    // corner already reached by the flood stops the shorter diagonals.
    const int32_t grid = Square(7, 7);
    for (int32_t row : {2, 3, 4})
        MotionGrid_AddCell(grid, 4, row);
    const int32_t path = Path_Add();
    ASSERT_TRUE(MotionGrid_FindPath(grid, path, Centre(2), Centre(3), Centre(6), Centre(3), true));
    EXPECT_EQ(MiddleCells(path), (CellList{{3, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 2}}));
    EXPECT_EQ(BlockedCells(grid, 7, 7), (CellList{{4, 2}, {4, 3}, {4, 4}}));
    ExpectOnlyFreeOrBlocked(grid, 7, 7);
}

TEST_F(MotionGridTest, DiagonalsDoNotCutBlockedCorners)
{
    // From (0, 0) to (1, 1) with (1, 0) blocked: no diagonal step, so the
    // route goes through (0, 1).
    const int32_t grid = Square(2, 2);
    MotionGrid_AddCell(grid, 1, 0);
    const int32_t path = Path_Add();
    ASSERT_TRUE(MotionGrid_FindPath(grid, path, Centre(0), Centre(0), Centre(1), Centre(1), true));
    EXPECT_EQ(MiddleCells(path), (CellList{{0, 1}}));
}

TEST_F(MotionGridTest, StartAndGoalInOneCellGiveTwoPoints)
{
    const int32_t grid = Square(3, 3);
    const int32_t path = Path_Add();
    ASSERT_TRUE(MotionGrid_FindPath(grid, path, 11, 12, 18, 17, true));
    EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{11.0f, 12.0f}, {18.0f, 17.0f}}));
}

struct FailureCase
{
    const char* name;
    int32_t xStart, yStart, xGoal, yGoal;
};

TEST_F(MotionGridTest, FailedSearchesLeaveThePathAndCellsAlone)
{
    // A 5 x 5 grid with column 2 blocked, so the right side is unreachable,
    // and cell (0, 4) blocked.
    const int32_t grid = MotionGrid_Create(0, 0, 5, 5, kCell, kCell);
    MotionGrid_AddRectangle(grid, 20, 0, 29, 49);
    MotionGrid_AddCell(grid, 0, 4);
    const CellList blocked = BlockedCells(grid, 5, 5);
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(1.0f, 2.0f, 50.0f);
    const FailureCase cases[] = {
        {"no route across the wall", 5, 5, 45, 45},
        {"start outside left", -1, 5, 5, 15},
        {"start at the right edge", 50, 5, 5, 15},
        {"start above", 5, -1, 5, 15},
        {"goal at the bottom edge", 5, 5, 5, 50},
        {"blocked start", 5, 45, 5, 5},
        {"blocked goal", 5, 5, 5, 45},
        {"goal on the wall", 5, 5, 25, 5},
    };
    for (const FailureCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        for (bool diagonal : {false, true})
        {
            EXPECT_FALSE(MotionGrid_FindPath(grid, path, test.xStart, test.yStart, test.xGoal, test.yGoal, diagonal));
            EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{1.0f, 2.0f}}));
            EXPECT_EQ(BlockedCells(grid, 5, 5), blocked);
            ExpectOnlyFreeOrBlocked(grid, 5, 5);
        }
    }
    EXPECT_FALSE(MotionGrid_FindPath(grid, kMissing, 5, 5, 15, 5, false)) << "missing path";
    EXPECT_FALSE(MotionGrid_FindPath(kMissing, path, 5, 5, 15, 5, false)) << "missing grid";
}

TEST_F(MotionGridTest, LargeSearchesGrowTheQueue)
{
    // From the centre of a large open grid the flood's front holds more
    // cells than the queue's first capacity, so the queue grows while live
    // entries wrap around its end; the route must still be the straight
    // diagonal. The second search reuses the grown queue.
    const int32_t size = 1100;
    const int32_t centre = size / 2;
    const int32_t grid = Square(size, size);
    const int32_t path = Path_Add();
    for (int32_t round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(
            MotionGrid_FindPath(grid, path, Centre(centre), Centre(centre), Centre(size - 1), Centre(size - 1), true));
        const CellList cells = MiddleCells(path);
        ASSERT_EQ(cells.size(), size_t(size - 1 - centre - 1));
        for (size_t i = 0; i < cells.size(); ++i)
            ASSERT_EQ(cells[i], std::make_pair(centre + 1 + int32_t(i), centre + 1 + int32_t(i))) << i;
    }
    EXPECT_EQ(MotionGrid_GetCell(grid, 0, 0), kGridCellFree);
    EXPECT_EQ(MotionGrid_GetCell(grid, size - 1, 0), kGridCellFree);
}

// A queue the allocator will not grow fails the search as a search without
// a route fails: the path and the cells are left as they were. The queue is
// refused its first block, or its growth once the flood's front outgrows the
// first capacity; the next search makes it again.
TEST_F(MotionGridTest, ASearchWhoseQueueCannotGrowFailsAndLeavesNoMarks)
{
    struct Case
    {
        const char* what;
        int32_t size;
        int32_t allowedBlocks; // queue blocks the allocator still gives
    };
    const Case cases[] = {
        {"no first block", 8, 0},
        {"no growth past the first capacity", 1100, 1},
    };
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(1.0f, 2.0f, 50.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MotionGrid_FreeAll(); // the queue starts again from nothing
        const int32_t grid = Square(c.size, c.size);
        const int32_t centre = Centre(c.size / 2);
        const int32_t corner = Centre(c.size - 1);
        {
            FailingAllocations refused(size_t(kGridQueueInitialCapacity) * sizeof(int32_t), c.allowedBlocks);
            EXPECT_FALSE(MotionGrid_FindPath(grid, path, centre, centre, corner, corner, true));
        }
        EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{{1.0f, 2.0f}}));
        ExpectOnlyFreeOrBlocked(grid, c.size, c.size);
        EXPECT_TRUE(MotionGrid_FindPath(grid, path, centre, centre, corner, corner, true));
        Path_Get(path)->Clear();
        Path_Get(path)->AddPoint(1.0f, 2.0f, 50.0f);
    }
}

// A damaged grid (a stale step mark where the walk back from the goal looks
// first) leads the walk to a cell with no way on: the walk ends there rather
// than looping, the path still runs from the start to the goal, and every
// mark is cleared.
TEST_F(MotionGridTest, AWalkBackThatFindsNoWayOnEndsThere)
{
    for (bool diagonal : {false, true})
    {
        SCOPED_TRACE(diagonal ? "eight neighbours" : "four neighbours");
        const int32_t grid = Square(5, 1);
        // The flood from cell 4 reaches the goal in cell 2 with mark 3; the
        // walk looks left first, where cell 1 holds the 2 it wants.
        MotionGrid_Get(grid)->cells[1] = 2;
        const int32_t path = Path_Add();
        ASSERT_TRUE(MotionGrid_FindPath(grid, path, Centre(4), Centre(0), Centre(2), Centre(0), diagonal));
        EXPECT_EQ(Points(path), (std::vector<std::pair<float, float>>{
                                    {float(Centre(4)), float(Centre(0))},
                                    {float(Centre(1)), float(Centre(0))},
                                    {float(Centre(2)), float(Centre(0))},
                                }));
        ExpectOnlyFreeOrBlocked(grid, 5, 1);
    }
}

TEST_F(MotionGridTest, CopiesIntoAMatchingDsGrid)
{
    const int32_t grid = Square(3, 2);
    MotionGrid_AddCell(grid, 2, 0);
    MotionGrid_AddCell(grid, 0, 1);
    const int32_t ds = DsGrid(3, 2);
    const RValue seven = RValue_MakeReal(7.0);
    DsGrid_Find(ds)->Fill(&seven);
    MotionGrid_ToDsGrid(grid, ds);
    const CDS_Grid* copy = DsGrid_Find(ds);
    for (int32_t x = 0; x < 3; ++x)
    {
        for (int32_t y = 0; y < 2; ++y)
            EXPECT_EQ(copy->Cell(x, y)->val, double(MotionGrid_GetCell(grid, x, y))) << x << "," << y;
    }
}

TEST_F(MotionGridTest, CopyErrorsNameTheirCause)
{
    const int32_t grid = Square(3, 2);
    const int32_t wrongSize = DsGrid(2, 3);
    const struct
    {
        int32_t grid;
        int32_t ds;
        const char* message;
    } cases[] = {
        {kMissing, wrongSize, kGridErrorInvalid},
        {grid, kMissing, kGridErrorInvalid},
        {grid, wrongSize, "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
    };
    for (const auto& test : cases)
    {
        try
        {
            MotionGrid_ToDsGrid(test.grid, test.ds);
            ADD_FAILURE() << "expected " << test.message;
        }
        catch (const ZkVLSException& e)
        {
            EXPECT_STREQ(e.Message(), test.message);
        }
    }
    EXPECT_EQ(DsGrid_Find(wrongSize)->Cell(0, 0)->val, 0.0) << "nothing copied";
}

} // namespace
