// The grid built-ins through their handlers: argument reading, the handle
// check, the one-cell console lines, and the swap of the checking handlers.
#include "Files/Function/Function_Grid.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsGrid.h"

#include "BuiltinArgs.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{

// A handler's result, released when it goes.
struct Result
{
    // Starts undefined, so the destructor has nothing to release when a handler raises or writes
    // no result.
    RValue value = RValue_MakeUndefined();
    ~Result()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
};

// Calls the handlers directly, with no registry needed, and swaps the console for one that keeps
// its text so printed lines can be compared. Grids made through Create are freed at the end even
// when a test fails halfway.
class GridBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        // Take removes the grid from the table and hands it over, so the fixture has to delete it.
        for (int32_t handle : m_handles)
            delete static_cast<CDS_Grid*>(DsTable_Take(kDsKindGrid, handle));
        // The recording console dies with the fixture, so the global must stop pointing at it.
        g_pConsole = m_saved;
    }

    void Call(BuiltinHandler handler, RValue& result, Args& args)
    {
        handler(result, nullptr, nullptr, args.Count(), args.Data());
    }
    // For calls whose result does not matter; the local Result still releases whatever the handler
    // returned.
    void Call(BuiltinHandler handler, Args& args)
    {
        Result result;
        Call(handler, result.value, args);
    }

    // The handle comes back as a real and is narrowed to an integer. It is noted for TearDown, so
    // tests should make grids through this and not call the handler themselves.
    int32_t Create(double width, double height)
    {
        Result result;
        Args args{R(width), R(height)};
        Call(F_DsGridCreate, result.value, args);
        const int32_t handle = static_cast<int32_t>(result.value.val);
        m_handles.push_back(handle);
        return handle;
    }

    // Holds everything printed since SetUp, so comparing it with an empty string proves that a
    // test printed nothing.
    std::string Console() const { return m_console.Text(); }

  private:
    TErrStreamConsole m_console;
    tagIConsole* m_saved = nullptr;
    std::vector<int32_t> m_handles;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(GridBuiltinsTest, OneCellAccessOutsideTheGridPrintsTheExactLines)
{
    // Valid cells are x 0 to 15 and y 0 to 7. The calls below go one past the right edge, one
    // before the left, one past the bottom, and outside on both axes.
    const int32_t grid = Create(16, 8);
    Args set{R(grid), R(16), R(0), R(5)};
    Call(F_DsGridSet, set);
    Args add{R(grid), R(-1), R(3), R(5)};
    Call(F_DsGridAdd, add);
    Args multiply{R(grid), R(0), R(8), R(5)};
    Call(F_DsGridMultiply, multiply);
    Result post;
    Args setPost{R(grid), R(20), R(20), R(5)};
    Call(F_DsGridSetPost, post.value, setPost);
    EXPECT_EQ(RValue_Kind(&post.value), kRValueUndefined);
    Result got;
    // The result is filled with 99 first, so undefined afterwards shows that the handler overwrote
    // it rather than leaving it alone.
    got.value = R(99);
    Args get{R(grid), R(0), R(8)};
    Call(F_DsGridGet, got.value, get);
    EXPECT_EQ(RValue_Kind(&got.value), kRValueUndefined);
    // One line per call, in call order. The text says reading for the get and writing for the
    // other four.
    const std::string expected = "Grid " + std::to_string(grid) +
                                 ", index out of bounds writing [16,0] - size is [16,8]\n"
                                 "Grid " +
                                 std::to_string(grid) +
                                 ", index out of bounds writing [-1,3] - size is [16,8]\n"
                                 "Grid " +
                                 std::to_string(grid) +
                                 ", index out of bounds writing [0,8] - size is [16,8]\n"
                                 "Grid " +
                                 std::to_string(grid) +
                                 ", index out of bounds writing [20,20] - size is [16,8]\n"
                                 "Grid " +
                                 std::to_string(grid) + ", index out of bounds reading [0,8] - size is [16,8]\n";
    EXPECT_EQ(Console(), expected);
    const CDS_Grid* cells = DsGrid_Find(grid);
    // New cells hold 0, so any other value would mean that a refused write had landed in some
    // cell.
    for (int32_t i = 0; i < cells->CellCount(); ++i)
        EXPECT_EQ(const_cast<CDS_Grid*>(cells)->Cells()[i].val, 0.0);
}

TEST_F(GridBuiltinsTest, CoordinatesAreTruncatedAndSetPrePostReturnTheRightValue)
{
    const int32_t grid = Create(3, 2);
    // 1.9 becomes column 1; rounding would give 2, which also exists in this grid and would hide
    // the mistake without the cell check.
    Args set{R(grid), R(1.9), R(0), R(5)};
    Call(F_DsGridSet, set);
    EXPECT_EQ(DsGrid_Find(grid)->Cell(1, 0)->val, 5.0);

    Result post;
    Args setPost{R(grid), R(1), R(0), R(6)};
    Call(F_DsGridSetPost, post.value, setPost);
    // The post form returns the value the cell held before the write, 5, while the cell itself now
    // holds 6.
    EXPECT_EQ(post.value.val, 5.0);
    EXPECT_EQ(DsGrid_Find(grid)->Cell(1, 0)->val, 6.0);

    Result pre;
    // The pre form returns the value just written, here also showing that a cell can change from a
    // real to a string.
    Args setPre{R(grid), R(1), R(0), S("seven")};
    Call(F_DsGridSetPre, pre.value, setPre);
    ASSERT_EQ(RValue_Kind(&pre.value), kRValueString);
    EXPECT_STREQ(RValue_StringText(&pre.value), "seven");

    Result got;
    Args get{R(grid), R(1), R(0)};
    Call(F_DsGridGet, got.value, get);
    ASSERT_EQ(RValue_Kind(&got.value), kRValueString);
    // Compares pointers, not text: reading a string cell shares the counted string instead of
    // copying its characters.
    EXPECT_EQ(got.value.pString, DsGrid_Find(grid)->Cell(1, 0)->pString) << "a string cell shares its record";
}

TEST_F(GridBuiltinsTest, BadHandlesRaiseTheErrorAndSuppressedWidthGivesZero)
{
    const int32_t grid = Create(2, 2);
    Args destroy{R(grid)};
    Call(F_DsGridDestroy, destroy);
    EXPECT_EQ(DsGrid_Find(grid), nullptr);
    try
    {
        // The same arguments again, so the handle that was valid a moment ago is now stale.
        Call(F_DsGridDestroy, destroy);
        ADD_FAILURE() << "destroying a freed grid must raise";
    }
    catch (const ZkVLSException& e)
    {
        EXPECT_STREQ(e.Message(), "Data structure with index does not exist.");
    }
    // 1 << 20 is 1048576, far above the handles handed out here.
    Args far{R(1 << 20)};
    EXPECT_THROW(Call(F_DsGridWidth, far), ZkVLSException);
    const int32_t live = Create(2, 2);
    // The first handle is live and the second is not, so each handle an operation takes has to be
    // checked, not just the first.
    Args copy{R(live), R(-1)};
    EXPECT_THROW(Call(F_DsGridCopy, copy), ZkVLSException);
    Args region{R(live), R(-3), R(0), R(0), R(1), R(1), R(0), R(0)};
    EXPECT_THROW(Call(F_DsGridSetGridRegion, region), ZkVLSException);

    // With errors suppressed the check does not throw and the handler runs on, so it has to supply
    // a result of its own: the real 0, not undefined.
    Error_SetSuppressed(true);
    Result width;
    width.value = RValue_MakeUndefined();
    Call(F_DsGridWidth, width.value, far);
    // Both flags are global and would change how later tests see errors, so they are cleared
    // before the assertions, which may leave the test early.
    Error_SetSuppressed(false);
    Error_SetRaised(false);
    ASSERT_EQ(RValue_Kind(&width.value), kRValueReal);
    EXPECT_EQ(width.value.val, 0.0);
}

TEST_F(GridBuiltinsTest, GridWithoutCellsHasAHandleAndRefusesEveryOneCellWrite)
{
    // A zero width leaves no cells, but the grid still gets a handle and keeps its height, as the
    // [0,3] in the printed line shows.
    const int32_t grid = Create(0, 3);
    ASSERT_NE(DsGrid_Find(grid), nullptr);
    Result width;
    Args one{R(grid)};
    Call(F_DsGridWidth, width.value, one);
    EXPECT_EQ(width.value.val, 0.0);
    Args set{R(grid), R(0), R(0), R(1)};
    Call(F_DsGridSet, set);
    EXPECT_EQ(Console(), "Grid " + std::to_string(grid) + ", index out of bounds writing [0,0] - size is [0,3]\n");
}

TEST_F(GridBuiltinsTest, SortFlagIsTrueOnlyAboveOneHalf)
{
    const int32_t grid = Create(1, 3);
    for (int32_t y = 0; y < 3; ++y)
    {
        Args set{R(grid), R(0), R(y), R(y + 1)};
        Call(F_DsGridSet, set);
    }
    // 0.4 counts as false and sorts downwards, turning 1, 2, 3 into 3, 2, 1. A plain non-zero test
    // would take it as true. The 0.6 further down counts as true and sorts upwards.
    Args sortDown{R(grid), R(0), R(0.4)};
    Call(F_DsGridSort, sortDown);
    EXPECT_EQ(DsGrid_Find(grid)->Cell(0, 0)->val, 3.0);
    EXPECT_EQ(DsGrid_Find(grid)->Cell(0, 2)->val, 1.0);
    Args sortUp{R(grid), R(0), R(0.6)};
    Call(F_DsGridSort, sortUp);
    EXPECT_EQ(DsGrid_Find(grid)->Cell(0, 0)->val, 1.0);
}

TEST_F(GridBuiltinsTest, RegionQueriesAndSearchesThroughTheHandlers)
{
    const int32_t grid = Create(3, 3);
    // Both corners are included, so this fills 2 x 2 = 4 cells with 2.
    Args region{R(grid), R(0), R(0), R(1), R(1), R(2)};
    Call(F_DsGridSetRegion, region);
    // A radius of 0.5 reaches only the centre cell, as its neighbours are 1 away. Cell (2,2) goes
    // from 0 to 10, and the sum is 4 * 2 + 10 = 18.
    Args disk{R(grid), R(2), R(2), R(0.5), R(10)};
    Call(F_DsGridAddDisk, disk);
    Result sum;
    Args all{R(grid), R(0), R(0), R(2), R(2)};
    Call(F_DsGridGetSum, sum.value, all);
    EXPECT_EQ(sum.value.val, 18.0);
    Result max;
    Call(F_DsGridGetMax, max.value, all);
    EXPECT_EQ(max.value.val, 10.0);
    Result x;
    // The search returns the column of the match, 2, and not the value found.
    Args find{R(grid), R(0), R(0), R(2), R(2), R(10)};
    Call(F_DsGridValueX, x.value, find);
    EXPECT_EQ(x.value.val, 2.0);
    Result none;
    // No part of this region lies in the 3 x 3 grid, so there is no smallest value and the result
    // is undefined.
    Args outside{R(grid), R(5), R(5), R(9), R(9)};
    Call(F_DsGridGetMin, none.value, outside);
    EXPECT_EQ(RValue_Kind(&none.value), kRValueUndefined);
}

TEST_F(GridBuiltinsTest, CopyResizeAndClearKeepTheHandle)
{
    const int32_t source = Create(2, 1);
    Args set{R(source), R(1), R(0), S("b")};
    Call(F_DsGridSet, set);
    const int32_t grid = Create(5, 5);
    // The copy takes on the source's size as well as its cells, so the 5 x 5 grid becomes 2 x 1
    // under the same handle.
    Args copy{R(grid), R(source)};
    Call(F_DsGridCopy, copy);
    EXPECT_EQ(DsGrid_Find(grid)->GetWidth(), 2);
    EXPECT_STREQ(RValue_StringText(DsGrid_Find(grid)->Cell(1, 0)), "b");
    Args resize{R(grid), R(1), R(2)};
    Call(F_DsGridResize, resize);
    EXPECT_EQ(DsGrid_Find(grid)->GetHeight(), 2);
    // Cell (0,1) did not exist before the resize, so finding the value there shows that clear
    // covers the new size.
    Args clear{R(grid), S("z")};
    Call(F_DsGridClear, clear);
    EXPECT_STREQ(RValue_StringText(DsGrid_Find(grid)->Cell(0, 1)), "z");
    EXPECT_EQ(Console(), "");
}

TEST_F(GridBuiltinsTest, WriteAndReadRoundTripAndTheLegacyFlagTruncates)
{
    const int32_t grid = Create(2, 1);
    Args one{R(grid), R(0), R(0), R(1)};
    Call(F_DsGridSet, one);
    Args b{R(grid), R(1), R(0), S("b")};
    Call(F_DsGridSet, b);
    Result text;
    Args write{R(grid)};
    Call(F_DsGridWrite, text.value, write);
    ASSERT_EQ(RValue_Kind(&text.value), kRValueString);
    // The exact text is pinned, so a change of layout is noticed even if the writer and the reader
    // change together and still agree.
    EXPECT_STREQ(RValue_StringText(&text.value), "5B020000020000000100000000000000000000000000F03F010000000100000062");

    // Made smaller than the saved grid, so the width of 2 below must have come from the text.
    const int32_t copy = Create(1, 1);
    // The flag 0.9 truncates to 0, so the text is read in the current format; rounding it, or the
    // one-half rule of the sort flag, would select the legacy one.
    Args read{R(copy), S(RValue_StringText(&text.value)), R(0.9)};
    Call(F_DsGridRead, read);
    ASSERT_EQ(DsGrid_Find(copy)->GetWidth(), 2);
    EXPECT_EQ(DsGrid_Find(copy)->Cell(0, 0)->val, 1.0);
    EXPECT_STREQ(RValue_StringText(DsGrid_Find(copy)->Cell(1, 0)), "b");
}

TEST_F(GridBuiltinsTest, StoringAnArrayMakesTheGridsProxy)
{
    const int32_t grid = Create(2, 2);
    // The proxy is made on demand, when the first array is stored, and not when the grid is
    // created.
    EXPECT_EQ(DsGrid_Find(grid)->GetProxy(), nullptr);
    RValue array = RValue_MakeUndefined();
    RValue_MakeRealArray(&array, 2, 1.0, 2.0);
    Args set{R(grid), R(0), R(0), array};
    Call(F_DsGridSet, set);
    EXPECT_NE(DsGrid_Find(grid)->GetProxy(), nullptr);
    Args clear{R(grid), R(0)};
    Call(F_DsGridClear, clear);
    EXPECT_NE(DsGrid_Find(grid)->GetProxy(), nullptr) << "a grid keeps its proxy until destroyed";
}

TEST_F(GridBuiltinsTest, CheckingSwapKeepsTheIdsAndSilencesTheCellAccess)
{
    // Registers the family when no earlier test did; an empty registry is
    // left empty again.
    int32_t probe = kFunctionIdNone;
    // Noted before anything is registered, so that the cleanup frees the registry only if this
    // test filled it.
    const bool wasEmpty = Builtin_Count() == 0;
    if (!Function_FindByName("ds_grid_set", &probe))
        DataStructures_RegisterBuiltins();
    // Restores the checking handlers (and the registry) whatever the outcome.
    struct Restore
    {
        bool freeRegistry;
        ~Restore()
        {
            Ds_SetDebugChecks(true);
            if (freeRegistry)
                Builtin_FreeAll();
        }
    } restore{wasEmpty};
    int32_t setId = kFunctionIdNone;
    int32_t getId = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("ds_grid_set", &setId));
    ASSERT_TRUE(Function_FindByName("ds_grid_get", &getId));
    BuiltinHandler handler = nullptr;
    ASSERT_TRUE(Builtin_Get(getId, nullptr, &handler, nullptr));
    EXPECT_EQ(handler, F_DsGridGet);

    // Swaps the handler behind an existing id. The id must not change, because code that looked it
    // up earlier goes on using it.
    Ds_SetDebugChecks(false);
    int32_t afterId = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("ds_grid_get", &afterId));
    EXPECT_EQ(afterId, getId);
    ASSERT_TRUE(Builtin_Get(getId, nullptr, &handler, nullptr));
    EXPECT_EQ(handler, DsGrid_GetUnchecked);
    BuiltinHandler setHandler = nullptr;
    ASSERT_TRUE(Builtin_Get(setId, nullptr, &setHandler, nullptr));
    EXPECT_EQ(setHandler, DsGrid_SetUnchecked);

    const int32_t grid = Create(2, 2);
    Result got;
    // Column 5 of a 2 x 2 grid. The checking handler would print a line for this; the unchecked
    // one stays silent.
    Args outside{R(grid), R(5), R(0)};
    handler(got.value, nullptr, nullptr, outside.Count(), outside.Data());
    // No grid was made under this handle, and the unchecked set neither raises nor prints.
    Args badSet{R(grid + 100), R(0), R(0), R(1)};
    setHandler(got.value, nullptr, nullptr, badSet.Count(), badSet.Data());
    // Valid access still has to work through the unchecked pair: 4 is written to cell (1,1) and
    // read back.
    Args set{R(grid), R(1), R(1), R(4)};
    setHandler(got.value, nullptr, nullptr, set.Count(), set.Data());
    Args get{R(grid), R(1), R(1)};
    handler(got.value, nullptr, nullptr, get.Count(), get.Data());
    EXPECT_EQ(got.value.val, 4.0);
    EXPECT_EQ(Console(), "");

    // The swap works in both directions, with the same id leading back to the checking handler.
    Ds_SetDebugChecks(true);
    ASSERT_TRUE(Builtin_Get(getId, nullptr, &handler, nullptr));
    EXPECT_EQ(handler, F_DsGridGet);
}

} // namespace
