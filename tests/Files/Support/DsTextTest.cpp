// The text form of lists, maps and grids: exact texts, the older versions
// and the colon form of maps, and what malformed or cut texts do.
#include "Files/Support/DsText.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

// The returned string carries a reference that the caller must give back with RValue_DropRef.
RValue Text(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// Takes over a buffer allocated by a writer: copies the text, then frees it. The pointer must not
// be used afterwards.
std::string Written(char* text)
{
    std::string s = text;
    ZK_FREE(text);
    return s;
}

std::string WriteList(const CDS_List& list)
{
    char* text = nullptr;
    DsText_WriteList(&list, &text);
    return Written(text);
}

std::string WriteMap(const CDS_Map& map)
{
    char* text = nullptr;
    DsText_WriteMap(&map, &text);
    return Written(text);
}

std::string WriteGrid(const CDS_Grid& grid)
{
    char* text = nullptr;
    DsText_WriteGrid(&grid, &text);
    return Written(text);
}

// The hex text of a stream built by `fill`.
template <typename Fill> std::string StreamText(Fill fill)
{
    // Sixteen bytes is only a starting size. The two-row array text further down needs 72: four
    // leading integers, then 28 bytes for each row.
    CStream stream(16);
    fill(stream);
    char* text = nullptr;
    stream.ToHex(&text);
    return Written(text);
}

// Swaps the global console for one that records its output, so that tests can check the messages
// written while values are read and written.
class DsTextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = g_pConsole;
        g_pConsole = &m_console;
    }
    // The global must be restored here, before m_console is destroyed with the fixture, or it
    // would be left pointing at a dead object.
    void TearDown() override { g_pConsole = m_saved; }
    std::string Console() const { return m_console.Text(); }

  private:
    TErrStreamConsole m_console;
    tagIConsole* m_saved = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// Header 303 (12F hex, low byte first), a count of 1, kind 0 for a real and the double 1.0.
constexpr const char* kListOfOne = "2F0100000100000000000000000000000000F03F";
constexpr const char* kEmptyList = "2F01000000000000";
// Header 403 and a count of 1, then the key as kind 1, length 1 and the byte 61 for "a", then the
// value as kind 0 and the double 1.0.
constexpr const char* kMapAToOne = "930100000100000001000000010000006100000000000000000000F03F";
// Header 603, width 2 and height 1, then the cells without a count: real 1.0, and a string of
// length 1 holding 62, "b".
constexpr const char* kGridOneAndB = "5B020000020000000100000000000000000000000000F03F010000000100000062";

TEST_F(DsTextTest, TheFourExactTextsAreWrittenAndReadBack)
{
    CDS_List one;
    const RValue real1 = RValue_MakeReal(1);
    one.Add(&real1);
    EXPECT_EQ(WriteList(one), kListOfOne);
    CDS_List empty;
    EXPECT_EQ(WriteList(empty), kEmptyList);

    CDS_Map map;
    RValue a = Text("a");
    map.Add(&a, &real1);
    EXPECT_EQ(WriteMap(map), kMapAToOne);

    CDS_Grid grid(2, 1);
    grid.SetCell(0, 0, &real1);
    grid.SetCellText(1, 0, "b");
    EXPECT_EQ(WriteGrid(grid), kGridOneAndB);

    CDS_List listBack;
    ASSERT_EQ(DsText_ReadList(&listBack, kListOfOne, false), 1);
    ASSERT_EQ(listBack.Size(), 1);
    EXPECT_EQ(listBack.GetValue(0)->val, 1.0);
    // The list still holds one value from the read before, so a size of 0 shows that reading
    // replaces the contents and does not append.
    ASSERT_EQ(DsText_ReadList(&listBack, kEmptyList, false), 1);
    EXPECT_EQ(listBack.Size(), 0);

    CDS_Map mapBack;
    ASSERT_EQ(DsText_ReadMap(&mapBack, kMapAToOne), 1);
    ASSERT_EQ(mapBack.Size(), 1);
    EXPECT_EQ(mapBack.Find(&a)->value.val, 1.0);

    // Starts at 1 by 1 on purpose: the read has to resize the grid to the 2 by 1 given in the
    // text.
    CDS_Grid gridBack(1, 1);
    ASSERT_EQ(DsText_ReadGrid(&gridBack, kGridOneAndB, false), 1);
    ASSERT_EQ(gridBack.GetWidth(), 2);
    ASSERT_EQ(gridBack.GetHeight(), 1);
    EXPECT_EQ(gridBack.Cell(0, 0)->val, 1.0);
    ASSERT_EQ(RValue_Kind(gridBack.Cell(1, 0)), kRValueString);
    EXPECT_STREQ(RValue_StringText(gridBack.Cell(1, 0)), "b");
    EXPECT_EQ(WriteGrid(gridBack), kGridOneAndB);
    RValue_DropRef(&a);
}

TEST_F(DsTextTest, LowerCaseHexReadsTheSame)
{
    std::string lower = kListOfOne;
    // The cast matters because std::tolower is undefined for negative arguments other than EOF,
    // and plain char may be signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CDS_List list;
    ASSERT_EQ(DsText_ReadList(&list, lower.c_str(), false), 1);
    ASSERT_EQ(list.Size(), 1);
    EXPECT_EQ(list.GetValue(0)->val, 1.0);
}

TEST_F(DsTextTest, PointersKeepAll64Bits)
{
    CDS_List list;
    int anchor = 0;
    // The address of a local serves as a real pointer value. It is compared and never followed,
    // and a text form that kept only 32 bits could not return it on a 64-bit platform.
    const RValue pointer = RValue_MakePtr(&anchor);
    list.Add(&pointer);
    const std::string text = WriteList(list);
    CDS_List back;
    ASSERT_EQ(DsText_ReadList(&back, text.c_str(), false), 1);
    ASSERT_EQ(RValue_Kind(back.GetValue(0)), kRValuePtr);
    EXPECT_EQ(back.GetValue(0)->ptr, static_cast<void*>(&anchor));
}

TEST_F(DsTextTest, MixedKindsAndNestedArraysRoundTrip)
{
    CDS_List list;
    RValue array = RValue_MakeUndefined();
    array.kind = kRValueArray;
    array.ptr = Array_New();
    const RValue two = RValue_MakeReal(2);
    RValue word = Text("word");
    Array_SetValue(&array, &two, nullptr, 0);
    Array_SetValue(&array, &word, nullptr, 1);
    // One value per kind. The 64-bit one is 2 to the power of 40, too large for 32 bits, so a
    // narrowed read would show. The string appears twice, alone and inside the array.
    const RValue values[] = {RValue_MakeInt32(-7), RValue_MakeInt64(INT64_C(1) << 40), RValue_MakeBool(true),
                             RValue_MakeUndefined(), word, array};
    for (const RValue& v : values)
        list.Add(&v);
    const std::string text = WriteList(list);
    CDS_List back;
    ASSERT_EQ(DsText_ReadList(&back, text.c_str(), false), 1);
    ASSERT_EQ(back.Size(), 6);
    EXPECT_EQ(RValue_Kind(back.GetValue(0)), kRValueInt32);
    EXPECT_EQ(back.GetValue(0)->v32, -7);
    EXPECT_EQ(back.GetValue(1)->v64, INT64_C(1) << 40);
    EXPECT_EQ(RValue_Kind(back.GetValue(2)), kRValueBool);
    EXPECT_EQ(RValue_Kind(back.GetValue(3)), kRValueUndefined);
    EXPECT_STREQ(RValue_StringText(back.GetValue(4)), "word");
    RefDynamicArrayOfRValue* read = RValue_GetArray(back.GetValue(5));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->length, 2);
    EXPECT_EQ(read->elements[0].val, 2.0);
    EXPECT_STREQ(RValue_StringText(&read->elements[1]), "word");
    // Writing the list that was read must give the same text, which also covers the parts not
    // compared one by one above.
    EXPECT_EQ(WriteList(back), text);
    RValue_DropRef(&word);
    DsValue_Release(&array);
}

TEST_F(DsTextTest, UnsupportedKindsWriteAConsoleLineAndReadAsUndefined)
{
    CDS_List list;
    const RValue vec = RValue_MakeKind(kRValueVec3);
    list.Add(&vec);
    const std::string text = WriteList(list);
    EXPECT_EQ(Console(), "Attempting to WriteValue for unsupported type 4\n");
    CDS_List back;
    ASSERT_EQ(DsText_ReadList(&back, text.c_str(), false), 1);
    EXPECT_EQ(RValue_Kind(back.GetValue(0)), kRValueUndefined);
    // Searched for and not compared whole, because the console still holds the line from writing.
    EXPECT_NE(Console().find("Attempting to ReadValue for unsupported type 4\n"), std::string::npos);
}

TEST_F(DsTextTest, VersionTwoArraysWithOneRowArePlainAndWithTwoRowsNested)
{
    // Builds a version 302 list with a single array value, stored as a row count and then rows of
    // two reals. Cell i of row r holds r * 10 + i, so the value tells where it came from.
    auto listOf = [](int32_t rows) {
        return StreamText([rows](CStream& s) {
            s.WriteInt32(302);
            s.WriteInt32(1);
            s.WriteInt32(kRValueArray);
            s.WriteInt32(rows);
            for (int32_t r = 0; r < rows; ++r)
            {
                s.WriteInt32(2);
                for (int32_t i = 0; i < 2; ++i)
                {
                    s.WriteInt32(kRValueReal);
                    s.WriteDouble(r * 10 + i);
                }
            }
        });
    };
    CDS_List plain;
    ASSERT_EQ(DsText_ReadList(&plain, listOf(1).c_str(), false), 1);
    RefDynamicArrayOfRValue* one = RValue_GetArray(plain.GetValue(0));
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->length, 2);
    // A single row is read as a flat array of its cells, so element 1 is the number 1 itself and
    // not a row.
    EXPECT_EQ(one->elements[1].val, 1.0);

    CDS_List nested;
    ASSERT_EQ(DsText_ReadList(&nested, listOf(2).c_str(), false), 1);
    RefDynamicArrayOfRValue* outer = RValue_GetArray(nested.GetValue(0));
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->length, 2);
    RefDynamicArrayOfRValue* second = RValue_GetArray(&outer->elements[1]);
    ASSERT_NE(second, nullptr);
    // Two rows become an outer array of two inner ones. Row 1, cell 1 is 1 * 10 + 1 = 11.
    EXPECT_EQ(second->elements[1].val, 11.0);
}

TEST_F(DsTextTest, WrongHeadersAndMalformedTextsAreRefused)
{
    CDS_List list;
    const RValue five = RValue_MakeReal(5);
    list.Add(&five);
    // A well-formed text with the stack's header, 103, so that the refusal rests on the header and
    // not on broken hex.
    const std::string stackHeader = StreamText([](CStream& s) {
        s.WriteInt32(103);
        s.WriteInt32(0);
    });
    EXPECT_EQ(DsText_ReadList(&list, stackHeader.c_str(), false), 0);
    EXPECT_EQ(DsText_ReadList(&list, "zz", false), 0);
    EXPECT_EQ(DsText_ReadList(&list, nullptr, false), 0);
    ASSERT_EQ(list.Size(), 1);
    EXPECT_EQ(list.GetValue(0)->val, 5.0);

    CDS_Map map;
    RValue key = Text("k");
    map.Add(&key, &five);
    EXPECT_EQ(DsText_ReadMap(&map, "zz"), 0);
    // Maps differ from lists here: the refused text returns 0, yet the entry added before is gone,
    // so the map is emptied before the text is accepted.
    EXPECT_EQ(map.Size(), 0);
    EXPECT_EQ(DsText_ReadMap(&map, "9"), 0);
    EXPECT_EQ(DsText_ReadMap(&map, nullptr), 0);
    RValue_DropRef(&key);

    CDS_Grid grid(1, 1);
    EXPECT_EQ(DsText_ReadGrid(&grid, kListOfOne, false), 0);
    EXPECT_EQ(grid.GetWidth(), 1);
}

TEST_F(DsTextTest, CutAndForgedCountsStayInsideTheStorage)
{
    // Cut after the count: that many zeros.
    const std::string cut = StreamText([](CStream& s) {
        s.WriteInt32(303);
        s.WriteInt32(3);
    });
    CDS_List list;
    ASSERT_EQ(DsText_ReadList(&list, cut.c_str(), false), 1);
    ASSERT_EQ(list.Size(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        // Past the end of the data the reader gets zeros, and kind 0 with a zero double is the
        // real 0.0.
        EXPECT_EQ(RValue_Kind(list.GetValue(i)), kRValueReal);
        EXPECT_EQ(list.GetValue(i)->val, 0.0);
    }
    // A negative count and a huge one.
    const int32_t counts[] = {-5, INT32_MAX};
    for (int32_t count : counts)
    {
        const std::string forged = StreamText([count](CStream& s) {
            s.WriteInt32(303);
            s.WriteInt32(count);
        });
        EXPECT_EQ(DsText_ReadList(&list, forged.c_str(), false), 1);
        // Both counts are accepted with a return of 1, but the list must stay far below what the
        // text claims. The limit of 1048576 is a loose ceiling, not the exact size expected.
        EXPECT_LT(list.Size(), 1 << 20);
    }
    // Width times height is about 4.6e18 here, which does not fit in 32 bits, so the cell count
    // has to be limited without relying on a 32-bit product.
    const std::string hugeGrid = StreamText([](CStream& s) {
        s.WriteInt32(603);
        s.WriteInt32(INT32_MAX);
        s.WriteInt32(INT32_MAX);
    });
    CDS_Grid grid(1, 1);
    EXPECT_EQ(DsText_ReadGrid(&grid, hugeGrid.c_str(), false), 1);
    EXPECT_LT(grid.CellCount(), 1 << 20);
    // A cut double and a string whose length runs past the end.
    const std::string cutValue = "2F01000001000000000000000000F0";
    EXPECT_EQ(DsText_ReadList(&list, cutValue.c_str(), false), 1);
    const std::string longString = StreamText([](CStream& s) {
        s.WriteInt32(303);
        s.WriteInt32(1);
        s.WriteInt32(kRValueString);
        // The length claims 1000 bytes while two follow; the string must end where the data does.
        s.WriteInt32(1000);
        s.Write("ab", 2);
    });
    EXPECT_EQ(DsText_ReadList(&list, longString.c_str(), false), 1);
    ASSERT_EQ(list.Size(), 1);
    EXPECT_STREQ(RValue_StringText(list.GetValue(0)), "ab");
}

TEST_F(DsTextTest, TheColonFormOfMapsReads)
{
    CDS_Map map;
    // Entries are separated by commas and their fields by colons. The leading 2 marks a real key
    // with a string value, the 1 a string key with a real value. Doubles are written with the high
    // byte first, unlike in the hex form: 3FF0000000000000 is 1.0 and 4004000000000000 is 2.5. The
    // bytes 6B6579 spell "key".
    ASSERT_EQ(DsText_ReadMap(&map, "2:3FF0000000000000:61,1:6B6579:4004000000000000"), 1);
    ASSERT_EQ(map.Size(), 2);
    const RValue one = RValue_MakeReal(1);
    const DsMapPair* first = map.Find(&one);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(RValue_StringText(&first->value), "a");
    RValue key = Text("key");
    const DsMapPair* second = map.Find(&key);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value.val, 2.5);
    RValue_DropRef(&key);
    // Overlong and odd real fields stay inside the double.
    EXPECT_EQ(DsText_ReadMap(&map, "0:3FF000000000000000000000AB:3FF"), 1);
    // The two entries from the earlier read are gone, so the colon form also replaces the map's
    // contents.
    EXPECT_EQ(map.Size(), 1);
    // Entries are appended as listed: a repeated key is kept twice, and a
    // lookup finds the first.
    ASSERT_EQ(DsText_ReadMap(&map, "2:3FF0000000000000:61,2:3FF0000000000000:62"), 1);
    EXPECT_EQ(map.Size(), 2);
    const DsMapPair* repeated = map.Find(&one);
    ASSERT_NE(repeated, nullptr);
    EXPECT_STREQ(RValue_StringText(&repeated->value), "a");
}

TEST_F(DsTextTest, TheLegacyFlagReadsEveryValueAsItsText)
{
    // With the legacy flag a string follows each value. "four" is deliberately not how the number
    // 4 would print, so finding it proves that the stored text was used and the double skipped.
    const std::string text = StreamText([](CStream& s) {
        s.WriteInt32(303);
        s.WriteInt32(1);
        s.WriteInt32(kRValueReal);
        s.WriteDouble(4);
        s.WriteString("four");
    });
    CDS_List list;
    ASSERT_EQ(DsText_ReadList(&list, text.c_str(), true), 1);
    ASSERT_EQ(RValue_Kind(list.GetValue(0)), kRValueString);
    EXPECT_STREQ(RValue_StringText(list.GetValue(0)), "four");
}

} // namespace
