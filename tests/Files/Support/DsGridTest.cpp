// CDS_Grid on its own: storage, cell operations, regions, disks, searches,
// extremes, sorting and shuffling.
#include "Files/Support/DsGrid.h"

#include "Files/Base/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/Random.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The caller owns one reference to the string and has to give it back with Drop; cells that take
// the value hold references of their own.
RValue Str(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// Only reference kinds have something to release. Resetting to undefined makes a second Drop on
// the same value do nothing.
void Drop(RValue* v)
{
    if (RValue_IsRefKind(RValue_Kind(v)))
        RValue_DropRef(v);
    *v = RValue_MakeUndefined();
}

// Captures the console for the lifetime of a test.
class DsGridTest : public ::testing::Test
{
  protected:
    // The capture console is a member of the fixture, so the global pointer has to be put back in
    // TearDown before the fixture is destroyed.
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override { g_pConsole = m_saved; }

    // The text piles up from the start of the test, so an expectation covers what earlier calls
    // printed too.
    std::string Console() const { return m_console.Text(); }

    void SetText(CDS_Grid& grid, int32_t x, int32_t y, const char* text) { grid.SetCellText(x, y, text); }
    void SetNumber(CDS_Grid& grid, int32_t x, int32_t y, double n)
    {
        const RValue v = RValue_MakeReal(n);
        grid.SetCell(x, y, &v);
    }
    static std::string Text(const CDS_Grid& grid, int32_t x, int32_t y)
    {
        const RValue* cell = grid.Cell(x, y);
        // A cell of another kind gives a marker text, so a wrong kind shows up as a plain mismatch
        // and its number is not read as a string pointer.
        return RValue_Kind(cell) == kRValueString ? RValue_StringText(cell) : "<not a string>";
    }
    static double Number(const CDS_Grid& grid, int32_t x, int32_t y)
    {
        const RValue* cell = grid.Cell(x, y);
        // A wrong kind marks the test as failed but does not stop it; the value is still returned.
        EXPECT_EQ(RValue_Kind(cell), kRValueReal);
        return cell->val;
    }

  private:
    TErrStreamConsole m_console;
    tagIConsole* m_saved = nullptr;
};

TEST_F(DsGridTest, CellsAreColumnPlusRowTimesWidthAndStartAsRealZero)
{
    CDS_Grid grid(3, 2);
    EXPECT_EQ(grid.CellCount(), 6);
    // Column 2, row 1 in a grid of width 3 is index 2 + 1 * 3 = 5.
    EXPECT_EQ(grid.Cell(2, 1), grid.Cells() + 5);
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(grid.Cells()[i].kind, kRValueReal);
        EXPECT_EQ(grid.Cells()[i].val, 0.0);
    }
}

TEST_F(DsGridTest, RegionCornersInAnyOrderAreClippedToTheGrid)
{
    CDS_Grid grid(3, 2);
    const RValue seven = RValue_MakeReal(7);
    // Both corners lie outside and in reverse order; sorted and clipped they become (0,0) to
    // (2,1), which is the whole grid.
    grid.ApplyRegion(kDsGridOpSet, 5, 5, -3, -3, &seven);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(grid.Cells()[i].val, 7.0);

    CDS_Grid other(4, 4);
    // Reset must also wipe the sevens written above, since the loop below expects 0 outside the
    // small square.
    grid.Reset(4, 4);
    // The corners (2,1) and (1,2) are on the rising diagonal, so x and y have to be ordered
    // separately: x from 1 to 2 and y from 1 to 2.
    grid.ApplyRegion(kDsGridOpSet, 2, 1, 1, 2, &seven);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y)
            EXPECT_EQ(Number(grid, x, y), (x >= 1 && x <= 2 && y >= 1 && y <= 2) ? 7.0 : 0.0) << x << "," << y;
    // Regions are clipped silently, whereas ApplyChecked prints a line for a cell outside the
    // grid.
    EXPECT_EQ(Console(), "");
}

TEST_F(DsGridTest, AddAndMultiplyFollowTheKindsOfCellAndValue)
{
    // A null expectText means the number is compared instead of the string.
    struct Case
    {
        const char* name;
        int32_t op;
        RValue cell;
        RValue value;
        uint32_t expectKind;
        double expectNumber;
        const char* expectText;
    };
    // Adding joins two strings, sums two numbers of whatever listed kind into a real, and
    // otherwise replaces the cell by the value. Multiplying leaves the cell as it was once either
    // side is a string, even one that looks like a number such as "2".
    const Case cases[] = {
        {"string+string joins", kDsGridOpAdd, Str("ab"), Str("cd"), kRValueString, 0, "abcd"},
        {"string+real takes the value", kDsGridOpAdd, Str("ab"), RValue_MakeReal(1), kRValueReal, 1, nullptr},
        {"real+string takes the value", kDsGridOpAdd, RValue_MakeReal(4), Str("x"), kRValueString, 0, "x"},
        {"real+int32 sums as real", kDsGridOpAdd, RValue_MakeReal(2), RValue_MakeInt32(3), kRValueReal, 5, nullptr},
        {"bool+real sums", kDsGridOpAdd, RValue_MakeBool(true), RValue_MakeReal(2), kRValueReal, 3, nullptr},
        {"multiply string cell unchanged", kDsGridOpMultiply, Str("ab"), RValue_MakeReal(3), kRValueString, 0, "ab"},
        {"multiply by string unchanged", kDsGridOpMultiply, RValue_MakeReal(3), Str("2"), kRValueReal, 3, nullptr},
        {"multiply reals", kDsGridOpMultiply, RValue_MakeReal(2), RValue_MakeInt64(4), kRValueReal, 8, nullptr},
    };
    for (const Case& c : cases)
    {
        CDS_Grid grid(1, 1);
        grid.SetCell(0, 0, &c.cell);
        grid.ApplyChecked(0, c.op, 0, 0, &c.value);
        const RValue* cell = grid.Cell(0, 0);
        ASSERT_EQ(RValue_Kind(cell), c.expectKind) << c.name;
        if (c.expectText != nullptr)
            EXPECT_STREQ(RValue_StringText(cell), c.expectText) << c.name;
        else
            EXPECT_EQ(cell->val, c.expectNumber) << c.name;
        // The table is const and Drop overwrites its argument, so the references made by Str are
        // given back through copies.
        RValue cellCopy = c.cell;
        RValue valueCopy = c.value;
        Drop(&cellCopy);
        Drop(&valueCopy);
    }
}

TEST_F(DsGridTest, StringAddIsCutAt1023Bytes)
{
    CDS_Grid grid(1, 1);
    const std::string left(1000, 'a');
    const std::string right(100, 'b');
    grid.SetCellText(0, 0, left.c_str());
    RValue value = Str(right.c_str());
    grid.ApplyChecked(0, kDsGridOpAdd, 0, 0, &value);
    // 1000 + 100 bytes would be 1100; the cut at 1023 leaves room for 23 of the b's.
    EXPECT_EQ(std::string(RValue_StringText(grid.Cell(0, 0))), left + std::string(23, 'b'));
    Drop(&value);
}

TEST_F(DsGridTest, CheckedWriteOutsideTheGridPrintsTheLineAndChangesNothing)
{
    CDS_Grid grid(16, 8);
    const RValue one = RValue_MakeReal(1);
    // Valid columns are 0 to 15, so 16 is the first one past the edge. The handle, 4, only has to
    // appear in the printed line.
    grid.ApplyChecked(4, kDsGridOpAdd, 16, 0, &one);
    grid.ApplyChecked(4, kDsGridOpMultiply, 0, -1, &one);
    EXPECT_EQ(Console(), "Grid 4, index out of bounds writing [16,0] - size is [16,8]\n"
                         "Grid 4, index out of bounds writing [0,-1] - size is [16,8]\n");
    for (int32_t i = 0; i < grid.CellCount(); ++i)
        EXPECT_EQ(grid.Cells()[i].val, 0.0);
}

TEST_F(DsGridTest, GridWithoutCellsKeepsItsSizesAndIgnoresEveryOperation)
{
    // A width of 0 leaves nothing to store, but the height is still reported as given.
    CDS_Grid grid(0, 5);
    EXPECT_EQ(grid.GetWidth(), 0);
    EXPECT_EQ(grid.GetHeight(), 5);
    EXPECT_EQ(grid.CellCount(), 0);
    const RValue one = RValue_MakeReal(1);
    grid.ApplyRegion(kDsGridOpSet, 0, 0, 10, 10, &one);
    grid.ApplyDisk(kDsGridOpSet, 0, 0, 3, &one);
    grid.Fill(&one);
    grid.Sort(0, 1);
    grid.Shuffle();
    RValue result = RValue_MakeUndefined();
    // There is no cell to take an extreme from, so the result remains undefined.
    grid.GetMax(&result, 0, 0, 10, 10);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
    // Of the operations in this test, only the checked write reports the missing cell; the others
    // return without printing.
    grid.ApplyChecked(2, kDsGridOpAdd, 0, 0, &one);
    EXPECT_EQ(Console(), "Grid 2, index out of bounds writing [0,0] - size is [0,5]\n");
}

TEST_F(DsGridTest, SizeWhoseCellCountOverflowsHoldsNoCells)
{
    // 65536 * 65536 is 2 to the power 32, which does not fit a 32-bit count and would wrap to 0.
    CDS_Grid grid(65536, 65536);
    EXPECT_EQ(grid.GetWidth(), 65536);
    EXPECT_EQ(grid.CellCount(), 0);
    // The coordinates are below both sizes, so comparing with width and height alone would wrongly
    // accept them; the absent storage has to count as well.
    EXPECT_FALSE(grid.Contains(1, 1));
    const RValue one = RValue_MakeReal(1);
    grid.ApplyChecked(3, kDsGridOpAdd, 1, 1, &one);
    grid.ApplyRegion(kDsGridOpSet, 0, 0, 5, 5, &one);
    EXPECT_EQ(Console(), "Grid 3, index out of bounds writing [1,1] - size is [65536,65536]\n");
    // The grid must remain usable: a later resize to a valid size allocates cells again.
    grid.Resize(2, 2);
    EXPECT_EQ(grid.CellCount(), 4);
}

TEST_F(DsGridTest, DiskKeepsTheCellsWithinTheRadius)
{
    CDS_Grid grid(3, 3);
    const RValue one = RValue_MakeReal(1);
    grid.ApplyDisk(kDsGridOpSet, 1, 1, 1, &one);
    // A cell belongs to the disk when dx * dx + dy * dy is at most the squared radius. Direct
    // neighbours give 1 and are inside, corners give 2 and are outside.
    const std::vector<std::pair<int, int>> inside = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}};
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 3; ++y)
        {
            const bool expected = std::find(inside.begin(), inside.end(), std::make_pair(x, y)) != inside.end();
            EXPECT_EQ(Number(grid, x, y), expected ? 1.0 : 0.0) << x << "," << y;
        }
    RValue sum = RValue_MakeUndefined();
    grid.GetDiskSum(&sum, 1, 1, 1);
    // Five cells of value 1 lie in the disk, so reading uses the same edge rule as writing.
    EXPECT_EQ(sum.val, 5.0);
    // Centres and radii far outside the grid are clipped, not converted blindly.
    grid.ApplyDisk(kDsGridOpSet, 1e300, -1e300, 1e300, &one);
    // The centre is NaN, and converting NaN to an integer is undefined in C++. No expectation
    // follows: the call only has to return.
    grid.ApplyDisk(kDsGridOpAdd, 0.0 / 0.0, 1, 1, &one);
}

TEST_F(DsGridTest, MeanCountsPlainRealsOnlyAndSumRejectsStrings)
{
    CDS_Grid grid(3, 1);
    SetNumber(grid, 0, 0, 1);
    SetNumber(grid, 1, 0, 2);
    SetText(grid, 2, 0, "s");
    RValue result = RValue_MakeUndefined();
    // (1 + 2) / 2 = 1.5: the string is left out of the divisor too, otherwise the mean would be 1.
    grid.GetMean(&result, 0, 0, 2, 0);
    EXPECT_EQ(result.val, 1.5);
    grid.GetSum(&result, 0, 0, 1, 0);
    EXPECT_EQ(result.val, 3.0);
    // The same region that GetMean accepts makes GetSum throw, because it reaches the string in
    // column 2.
    EXPECT_THROW(grid.GetSum(&result, 0, 0, 2, 0), ZkVLSException);

    CDS_Grid empty(2, 2);
    const RValue word = Str("w");
    empty.Fill(&word);
    // With no real in the region the count is 0, and the mean is given as 0 instead of the result
    // of a division by zero.
    empty.GetMean(&result, 0, 0, 1, 1);
    EXPECT_EQ(result.val, 0.0);
    RValue wordCopy = word;
    Drop(&wordCopy);
}

TEST_F(DsGridTest, ExtremesAgainstUndefinedAndTies)
{
    CDS_Grid grid(2, 1);
    SetNumber(grid, 0, 0, 5);
    RValue result = RValue_MakeUndefined();
    grid.GetMax(&result, 0, 0, 1, 0);
    EXPECT_EQ(RValue_Kind(&result), kRValueReal) << "the real 0 is below 5";
    const RValue undefined = RValue_MakeUndefined();
    grid.SetCell(1, 0, &undefined);
    // Undefined wins the maximum and loses the minimum against 5, as if it were the larger one.
    grid.GetMax(&result, 0, 0, 1, 0);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
    grid.GetMin(&result, 0, 0, 1, 0);
    ASSERT_EQ(RValue_Kind(&result), kRValueReal);
    EXPECT_EQ(result.val, 5.0);
    // Undefined next to a number is not a mix of strings and numbers, so no warning is printed.
    EXPECT_EQ(Console(), "");
}

TEST_F(DsGridTest, MixedExtremesWarnWhileDebugChecksAreOn)
{
    CDS_Grid grid(2, 1);
    SetNumber(grid, 0, 0, 5);
    SetText(grid, 1, 0, "z");
    RValue result = RValue_MakeUndefined();
    grid.GetMax(&result, 0, 0, 1, 0);
    grid.GetMin(&result, 0, 0, 1, 0);
    grid.GetDiskMin(&result, 0, 0, 2);
    grid.GetDiskMax(&result, 0, 0, 2);
    // Four calls give three lines, as GetDiskMax prints none. The disk calls use radius 2 around
    // (0,0), which covers both cells.
    EXPECT_EQ(Console(), "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n"
                         "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n"
                         "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
    // The result may hold a reference to the string "z", so it is released before being used
    // again.
    Drop(&result);
    // The captured text only grows, so an unchanged length proves that nothing was printed with
    // the checks off.
    const size_t printed = Console().size();
    DsGrid_SetDebugChecks(false);
    grid.GetMax(&result, 0, 0, 1, 0);
    // The switch is global and outlives this test, so it has to be turned on again for the others.
    DsGrid_SetDebugChecks(true);
    Drop(&result);
    EXPECT_EQ(Console().size(), printed);
}

TEST_F(DsGridTest, SearchesFindTheFirstCellColumnByColumn)
{
    CDS_Grid grid(3, 3);
    SetNumber(grid, 2, 0, 9);
    SetNumber(grid, 1, 2, 9);
    const RValue nine = RValue_MakeReal(9);
    const RValue missing = RValue_MakeReal(4);
    RValue result = RValue_MakeUndefined();
    // The two nines are at (2,0) and (1,2). Going down each column before moving right meets (1,2)
    // first; a row by row scan would find (2,0).
    grid.ValueX(&result, 0, 0, 2, 2, &nine);
    EXPECT_EQ(result.val, 1.0);
    grid.ValueY(&result, 0, 0, 2, 2, &nine);
    EXPECT_EQ(result.val, 2.0);
    grid.ValueExists(&result, 0, 0, 2, 2, &nine);
    EXPECT_EQ(result.val, 1.0);
    // A miss gives -1 for a coordinate, as 0 would be a valid one, but 0 for ValueExists.
    grid.ValueX(&result, 0, 0, 2, 2, &missing);
    EXPECT_EQ(result.val, -1.0);
    grid.ValueY(&result, 0, 0, 2, 2, &missing);
    EXPECT_EQ(result.val, -1.0);
    grid.ValueExists(&result, 0, 0, 2, 2, &missing);
    EXPECT_EQ(result.val, 0.0);
    // Radius 0.5 leaves just the centre cell. The disk below covers (0,0), (1,0) and (0,1), none
    // of which holds a nine.
    grid.ValueDiskX(&result, &nine, 2, 0, 0.5);
    EXPECT_EQ(result.val, 2.0);
    grid.ValueDiskExists(&result, &nine, 0, 0, 1);
    EXPECT_EQ(result.val, 0.0);
}

TEST_F(DsGridTest, ResizeKeepsTheOverlapInPlace)
{
    CDS_Grid grid(2, 2);
    SetText(grid, 0, 0, "a");
    SetText(grid, 1, 0, "b");
    SetText(grid, 0, 1, "c");
    SetText(grid, 1, 1, "d");
    // Widening changes the index of the cells: "c" was at index 0 + 1 * 2 = 2, which is now cell
    // (2,0). That cell must read as 0, so cells are carried over by coordinates and not by index.
    grid.Resize(3, 1);
    EXPECT_EQ(grid.GetWidth(), 3);
    EXPECT_EQ(grid.GetHeight(), 1);
    EXPECT_EQ(Text(grid, 0, 0), "a");
    EXPECT_EQ(Text(grid, 1, 0), "b");
    EXPECT_EQ(Number(grid, 2, 0), 0.0);
    // Going through an empty grid drops the cells, so the "a" must not come back after growing
    // again.
    grid.Resize(0, 0);
    EXPECT_EQ(grid.CellCount(), 0);
    grid.Resize(1, 1);
    EXPECT_EQ(Number(grid, 0, 0), 0.0);
}

TEST_F(DsGridTest, AssignCopiesSizeAndCellsSharingStrings)
{
    CDS_Grid source(2, 1);
    SetText(source, 0, 0, "x");
    SetNumber(source, 1, 0, 3);
    CDS_Grid grid(5, 5);
    grid.Assign(&source);
    EXPECT_EQ(grid.GetWidth(), 2);
    EXPECT_EQ(grid.GetHeight(), 1);
    EXPECT_EQ(Text(grid, 0, 0), "x");
    // The same pointer on both sides shows that the string record is shared and its text not
    // duplicated.
    EXPECT_EQ(grid.Cell(0, 0)->pString, source.Cell(0, 0)->pString);
    EXPECT_EQ(Number(grid, 1, 0), 3.0);
    // Emptying the source releases its reference; the text must live on through the one the copy
    // holds.
    source.Reset(0, 0);
    EXPECT_EQ(Text(grid, 0, 0), "x");
}

TEST_F(DsGridTest, AssigningAGridToItselfKeepsItsCells)
{
    CDS_Grid grid(2, 1);
    SetText(grid, 0, 0, "kept");
    // Clearing the target before reading the source would lose the cells here, as both are the
    // same grid.
    grid.Assign(&grid);
    EXPECT_EQ(grid.GetWidth(), 2);
    EXPECT_EQ(Text(grid, 0, 0), "kept");
}

TEST_F(DsGridTest, GridRegionAddOntoItselfReadsEachCellOnce)
{
    CDS_Grid grid(3, 1);
    SetText(grid, 0, 0, "a");
    SetText(grid, 1, 0, "b");
    SetText(grid, 2, 0, "c");
    // Source and target are the same cells. Reading a cell again after it was written would double
    // it twice, giving "aaaa" instead of "aa".
    grid.ApplyGridRegion(kDsGridOpAdd, &grid, 0, 0, 2, 0, 0, 0);
    EXPECT_EQ(Text(grid, 0, 0), "aa");
    EXPECT_EQ(Text(grid, 2, 0), "cc");
}

TEST_F(DsGridTest, GridRegionWithinOneGridBehavesLikeAnOverlappingMove)
{
    CDS_Grid grid(3, 1);
    SetText(grid, 0, 0, "a");
    SetText(grid, 1, 0, "b");
    SetText(grid, 2, 0, "c");
    // Copying from left to right would overwrite "b" before it is read and end in a, a, a. The
    // expected a, a, b needs the source as it was before the call.
    grid.ApplyGridRegion(kDsGridOpSet, &grid, 0, 0, 1, 0, 1, 0);
    EXPECT_EQ(Text(grid, 0, 0), "a");
    EXPECT_EQ(Text(grid, 1, 0), "a");
    EXPECT_EQ(Text(grid, 2, 0), "b");

    // The move goes the other way now: from a, a, b a right to left copy would put "b" into cell 0
    // too. No single fixed direction passes both halves.
    grid.ApplyGridRegion(kDsGridOpSet, &grid, 1, 0, 2, 0, 0, 0);
    EXPECT_EQ(Text(grid, 0, 0), "a");
    EXPECT_EQ(Text(grid, 1, 0), "b");
}

TEST_F(DsGridTest, GridRegionClipsNegativeTargetsAndOversizedRegions)
{
    CDS_Grid source(3, 3);
    // A value of 10 * x + y names the cell it came from, so 21 is column 2, row 1.
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 3; ++y)
            SetNumber(source, x, y, 10 * x + y);
    CDS_Grid grid(2, 2);
    // Target (-1, -1): source cell (1, 1) lands on (0, 0).
    grid.ApplyGridRegion(kDsGridOpSet, &source, 0, 0, 2, 2, -1, -1);
    EXPECT_EQ(Number(grid, 0, 0), 11.0);
    EXPECT_EQ(Number(grid, 1, 0), 21.0);
    EXPECT_EQ(Number(grid, 0, 1), 12.0);
    EXPECT_EQ(Number(grid, 1, 1), 22.0);
    // Source cell (0,0) is 0, so the sum is 22 + 0.
    grid.ApplyGridRegion(kDsGridOpAdd, &source, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(Number(grid, 1, 1), 22.0);
    // Target column 1000 is beyond the grid, and the two targets below sit at the limits of a
    // 32-bit integer, where adding the region size or subtracting the offset can overflow. None of
    // them may write a cell. The lowest value is spelled as a subtraction because 2147483648 does
    // not fit an int.
    grid.ApplyGridRegion(kDsGridOpSet, &source, -100, -100, 100, 100, 1000, 0);
    grid.ApplyGridRegion(kDsGridOpSet, &source, 0, 0, 2, 2, 2147483647, 2147483647);
    grid.ApplyGridRegion(kDsGridOpSet, &source, 0, 0, 2, 2, -2147483647 - 1, 0);
    EXPECT_EQ(Number(grid, 1, 1), 22.0);
}

TEST_F(DsGridTest, SortMovesWholeRowsByOneColumn)
{
    CDS_Grid grid(2, 3);
    const double keys[] = {3, 1, 2};
    const char* names[] = {"c", "a", "b"};
    for (int32_t y = 0; y < 3; ++y)
    {
        SetNumber(grid, 0, y, keys[y]);
        SetText(grid, 1, y, names[y]);
    }
    // The second argument gives the direction: 1 ascending, -1 descending. The names travel with
    // their keys 3, 1, 2, so they end up as a, b, c.
    grid.Sort(0, 1);
    EXPECT_EQ(Text(grid, 1, 0), "a");
    EXPECT_EQ(Text(grid, 1, 1), "b");
    EXPECT_EQ(Text(grid, 1, 2), "c");
    grid.Sort(1, -1);
    EXPECT_EQ(Number(grid, 0, 0), 3.0);
    EXPECT_EQ(Number(grid, 0, 2), 1.0);
    // Columns 2 and -1 do not exist, so the order must stay 3, 2, 1; an ascending sort would have
    // moved key 1 to the top.
    grid.Sort(2, 1);
    EXPECT_EQ(Number(grid, 0, 0), 3.0);
    grid.Sort(-1, 1);
    EXPECT_EQ(Number(grid, 0, 0), 3.0);
}

TEST_F(DsGridTest, SortOfKindsWithoutATotalOrderStaysInsideTheGrid)
{
    // Strings that are no numbers, undefined and numbers compare
    // inconsistently; the sort must still only permute the rows.
    constexpr int32_t kRows = 64;
    CDS_Grid grid(2, kRows);
    const RValue undefined = RValue_MakeUndefined();
    for (int32_t y = 0; y < kRows; ++y)
    {
        if (y % 3 == 0)
            SetText(grid, 0, y, "word");
        else if (y % 3 == 1)
            grid.SetCell(0, y, &undefined);
        else
            SetNumber(grid, 0, y, kRows - y);
        // Column 1 keeps the original row number, which lets the rows be recognised after sorting.
        SetNumber(grid, 1, y, y);
    }
    grid.Sort(0, 1);
    std::vector<int> seen(kRows, 0);
    for (int32_t y = 0; y < kRows; ++y)
        ++seen[static_cast<size_t>(Number(grid, 1, y))];
    // Each row number has to turn up exactly once. A standard sort has undefined behaviour when
    // its comparison is inconsistent, so rows could otherwise be lost or doubled.
    for (int32_t y = 0; y < kRows; ++y)
        EXPECT_EQ(seen[static_cast<size_t>(y)], 1);
}

TEST_F(DsGridTest, ShuffleOnlyPermutesTheCells)
{
    CDS_Grid single(1, 1);
    SetText(single, 0, 0, "only");
    single.Shuffle();
    EXPECT_EQ(Text(single, 0, 0), "only");

    // A fixed seed makes the outcome repeatable, so the check that something moved can't fail by
    // chance on an order that happens to stay the same.
    Random_SetSeed(7);
    CDS_Grid grid(4, 3);
    // Each cell holds its own index: i = 6 goes to column 6 % 4 = 2, row 6 / 4 = 1.
    for (int32_t i = 0; i < 12; ++i)
        SetNumber(grid, i % 4, i / 4, i);
    grid.Shuffle();
    std::vector<int> seen(12, 0);
    bool moved = false;
    for (int32_t i = 0; i < 12; ++i)
    {
        const double v = Number(grid, i % 4, i / 4);
        ++seen[static_cast<size_t>(v)];
        moved = moved || v != i;
    }
    for (int count : seen)
        EXPECT_EQ(count, 1);
    EXPECT_TRUE(moved);
}

TEST_F(DsGridTest, FillReplacesEveryCellAndReleasesTheOldStrings)
{
    CDS_Grid grid(2, 2);
    RValue word = Str("w");
    grid.Fill(&word);
    // One reference belongs to word and four to the cells. Overwriting the cells with 0 must
    // release those four and leave the one.
    EXPECT_EQ(word.pString->m_RefCount.load(), 5);
    const RValue zero = RValue_MakeReal(0);
    grid.Fill(&zero);
    EXPECT_EQ(word.pString->m_RefCount.load(), 1);
    Drop(&word);
}

} // namespace
