// Comma-separated text into grids: line splitting, the column count of the
// first line, the quote rules of the field parser and the file areas.
#include "Files/Support/Csv.h"

#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DsGrid.h"
#include "support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Row = std::vector<std::string>;

// Loads text into a grid and frees every grid it made when done.
class CsvTest : public ::testing::Test
{
  protected:
    // The table gives up its pointer through DsTable_Take and the grid is deleted here, so a
    // pointer from Load must not be used after the test body.
    void TearDown() override
    {
        for (int32_t handle : m_handles)
            delete static_cast<CDS_Grid*>(DsTable_Take(kDsKindGrid, handle));
    }

    // Passes the full size, so zero bytes inside the text reach the loader. A negative handle
    // means no grid was made; it is turned into null and not recorded.
    CDS_Grid* Load(const std::string& text)
    {
        const int32_t handle = CSV_LoadGridFromText(text.data(), static_cast<int64_t>(text.size()));
        if (handle < 0)
            return nullptr;
        m_handles.push_back(handle);
        return DsGrid_Find(handle);
    }

    // For handles a test gets straight from the CSV calls. The handle comes back unchanged, so the
    // call can be nested inside DsGrid_Find.
    int32_t Track(int32_t handle)
    {
        if (handle >= 0)
            m_handles.push_back(handle);
        return handle;
    }

    // A cell as text; a real cell reads as "<real>".
    static std::string CellText(const CDS_Grid* grid, int32_t x, int32_t y)
    {
        const RValue* cell = grid->Cell(x, y);
        // The real 0 of an unfilled cell gets its own mark, so it can't be confused with a field
        // holding the text "0".
        if (RValue_Kind(cell) == kRValueReal)
            return cell->val == 0.0 ? "<0>" : "<real>";
        return RValue_StringText(cell);
    }

    // Takes the row length from the grid, so comparing with a Row checks the column count as well
    // as the texts.
    static Row RowOf(const CDS_Grid* grid, int32_t y)
    {
        Row row;
        for (int32_t x = 0; x < grid->GetWidth(); ++x)
            row.push_back(CellText(grid, x, y));
        return row;
    }

  private:
    std::vector<int32_t> m_handles;
};

TEST_F(CsvTest, WidthComesFromTheFirstLineAndShortRowsKeepRealZero)
{
    const CDS_Grid* grid = Load("a,b,c\nd\ne,f,g,h\n");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetWidth(), 3);
    EXPECT_EQ(grid->GetHeight(), 3);
    EXPECT_EQ(RowOf(grid, 0), (Row{"a", "b", "c"}));
    // The line "d" has one field for three columns, so two cells keep the real 0 they started
    // with. In the next line the fourth field, "h", is dropped.
    EXPECT_EQ(RowOf(grid, 1), (Row{"d", "<0>", "<0>"}));
    EXPECT_EQ(RowOf(grid, 2), (Row{"e", "f", "g"}));
}

TEST_F(CsvTest, RunsOfLineBreaksOfAnyMixAreOneBreak)
{
    // Breaks at the start or end of the text must not add empty rows either, so each text gives
    // exactly two.
    const char* texts[] = {"x,1\r\n\r\ny,2", "\n\nx,1\r\r\ny,2\r\n", "x,1\ry,2\n\n\n"};
    for (const char* text : texts)
    {
        const CDS_Grid* grid = Load(text);
        ASSERT_NE(grid, nullptr) << text;
        EXPECT_EQ(grid->GetHeight(), 2) << text;
        EXPECT_EQ(RowOf(grid, 0), (Row{"x", "1"}));
        EXPECT_EQ(RowOf(grid, 1), (Row{"y", "2"}));
    }
}

TEST_F(CsvTest, QuoteRulesOfTheFieldParser)
{
    struct Case
    {
        const char* line;
        Row fields;
    };
    // A doubled quote inside a quoted field stands for one quote. A quote in the middle of an
    // unquoted field is dropped, as in a"b, yet the one that ends the line in the third case
    // stays. Lines are split before quotes are read, so in the last case the first line is just "a
    // with its opening quote, and the grid is one column wide.
    const Case cases[] = {
        {"\"x\",\"y,z\"", {"x", "y,z"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        {"x, \"y\"", {"x", " y\""}},
        {",b", {"", "b"}},
        {"42,", {"42", ""}},
        {"a\"b", {"ab"}},
        {"\"open,never closed", {"open,never closed"}},
        {"\"a\nb\",c", {"a"}},
    };
    for (const Case& c : cases)
    {
        const CDS_Grid* grid = Load(c.line);
        ASSERT_NE(grid, nullptr) << c.line;
        EXPECT_EQ(RowOf(grid, 0), c.fields) << c.line;
    }
}

TEST_F(CsvTest, NumbersStayStrings)
{
    const CDS_Grid* grid = Load("42");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(RValue_Kind(grid->Cell(0, 0)), kRValueString);
    EXPECT_STREQ(RValue_StringText(grid->Cell(0, 0)), "42");
}

TEST_F(CsvTest, EmptyTextsMakeNoGrid)
{
    int32_t count = 0;
    // Comparing the live total before and after catches a grid that a failed load would leave
    // registered.
    const int32_t liveBefore = DsGrid_CountLive(&count);
    EXPECT_EQ(Load(""), nullptr);
    EXPECT_EQ(Load(std::string("\0a,b", 4)), nullptr);
    EXPECT_EQ(Load("\r\n\n\r"), nullptr);
    EXPECT_EQ(DsGrid_CountLive(&count), liveBefore);
    // The text ends at the first zero byte.
    const CDS_Grid* grid = Load(std::string("a,b\0c,d\ne", 9));
    ASSERT_NE(grid, nullptr);
    // The line break stands after the zero byte, so reading on would have given a second row.
    EXPECT_EQ(grid->GetHeight(), 1);
}

TEST_F(CsvTest, ColumnCountUsesTheQuotedState)
{
    EXPECT_EQ(CSV_CountColumns("a,b,c"), 3);
    EXPECT_EQ(CSV_CountColumns("\"a,b\",c"), 2);
    // The space before the quote keeps the field unquoted, so both commas count; without it, as in
    // the line above, the comma inside the quotes does not.
    EXPECT_EQ(CSV_CountColumns("x, \"a,b\""), 3);
    EXPECT_EQ(CSV_CountColumns(""), 1);
}

TEST_F(CsvTest, FillGridRefusesAHandleThatNamesNoGrid)
{
    char line[] = "a";
    char* lines[] = {line};
    // One negative handle and one far above those in use: both must return 0 without touching a
    // grid.
    EXPECT_EQ(CSV_FillGrid(lines, 1, -1), 0);
    EXPECT_EQ(CSV_FillGrid(lines, 1, 1 << 30), 0);
}

TEST_F(CsvTest, FilesAreReadFromTheSaveAreaBeforeTheBundle)
{
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("csvgame"));
    TestFileAreas::WriteFile(areas.BundleDir() / "both.csv", "bundle");
    TestFileAreas::WriteFile(areas.SaveDir() / "both.csv", "save,1");
    TestFileAreas::WriteFile(areas.BundleDir() / "only.csv", "b1,b2\nb3");

    // Both areas hold this name with different contents, so the row tells which one was read. The
    // next file exists only in the bundle and shows the fallback.
    const CDS_Grid* both = DsGrid_Find(Track(CSV_LoadGrid("both.csv")));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(RowOf(both, 0), (Row{"save", "1"}));
    const CDS_Grid* only = DsGrid_Find(Track(CSV_LoadGrid("only.csv")));
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->GetHeight(), 2);
    EXPECT_EQ(CSV_LoadGrid("missing.csv"), kCsvNoGrid);
}

} // namespace
