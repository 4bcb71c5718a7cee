// The path table: adding with its capacity growth and names, duplicating,
// assigning (into an empty slot, onto itself), deleting and finding by name.
#include "Files/Path/Path.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Code/RuntimeError.h"

namespace
{

// The path table and the error flags are global, so the fixture clears them around each test.
class PathTable : public ::testing::Test
{
  protected:
    void SetUp() override { Path_FreeAll(); }
    void TearDown() override
    {
        Path_FreeAll();
        // The self-assignment test leaves both flags set; a suppressed error in a later test would
        // not throw.
        Error_SetSuppressed(false);
        Error_SetRaised(false);
    }
};

TEST_F(PathTable, AddGrowsTheCapacityAndNamesByIndex)
{
    EXPECT_EQ(Path_Capacity(), 0);
    EXPECT_EQ(Path_Add(), 0);
    // The count already includes the new path: 1 + 10 = 11.
    EXPECT_EQ(Path_Capacity(), 11) << "0 x 3 / 2 is too small: count + 10";
    EXPECT_STREQ(Path_Name(0), "__newpath0");
    ASSERT_TRUE(Path_Exists(0));
    const CPathData* path = Path_Get(0);
    EXPECT_EQ(path->GetPointCount(), 0);
    EXPECT_TRUE(path->GetClosed());
    EXPECT_EQ(path->GetPrecision(), 4);

    // Indexes 1 to 10 fill the 11 slots without growing; the twelfth path needs 12, and 33 / 2
    // gives 16.
    for (int i = 1; i < 11; i++)
        EXPECT_EQ(Path_Add(), i);
    EXPECT_EQ(Path_Capacity(), 11);
    EXPECT_EQ(Path_Add(), 11);
    EXPECT_EQ(Path_Capacity(), 16) << "11 x 3 / 2";
    EXPECT_STREQ(Path_Name(11), "__newpath11");
    EXPECT_EQ(Path_Count(), 12);
    EXPECT_EQ(Path_CountLive(), 12);
}

TEST_F(PathTable, DuplicateCopiesAndNamesTheNewIndex)
{
    const int32_t source = Path_Add();
    CPathData* path = Path_Get(source);
    // Left open, the path measures one way only, the 50 of a 30-40-50 triangle; closed, it would
    // count the way back too.
    path->SetClosed(false);
    path->AddPoint(0, 0, 100);
    path->AddPoint(30, 40, 100);
    const int32_t copy = Path_Duplicate(source);
    ASSERT_EQ(copy, 1);
    EXPECT_STREQ(Path_Name(copy), "__newpath1");
    ASSERT_NE(Path_Get(copy), path);
    EXPECT_FLOAT_EQ(Path_Get(copy)->GetLength(), 50.0f);
    EXPECT_FALSE(Path_Get(copy)->GetClosed());

    // Changing the source after the copy shows that the two do not share their points.
    path->AddPoint(30, 0, 100);
    EXPECT_EQ(Path_Get(copy)->GetPointCount(), 2) << "the copy is independent";

    EXPECT_EQ(Path_Duplicate(7), -1);
    EXPECT_EQ(Path_Duplicate(-1), -1);
    // Deleting the source leaves index 0 in range but empty, a different case from the two indexes
    // above.
    Path_Delete(source);
    EXPECT_EQ(Path_Duplicate(source), -1) << "an empty slot";
}

TEST_F(PathTable, AssignCopiesIntoTheTargetAndMakesMissingPaths)
{
    ASSERT_EQ(Path_Add(), 0);
    ASSERT_EQ(Path_Add(), 1);
    Path_Get(0)->AddPoint(1, 2, 3);
    Path_Get(0)->SetKind(kPathKindSmooth);
    // Slot 1 is now empty but still within the count, so the assignment has to make a path there.
    ASSERT_EQ(Path_Delete(1), 1);

    EXPECT_EQ(Path_Assign(1, 0), 1);
    ASSERT_TRUE(Path_Exists(1));
    EXPECT_EQ(Path_Get(1)->GetKind(), kPathKindSmooth);
    EXPECT_EQ(Path_Get(1)->GetPoint(0).speed, 3.0f);
    EXPECT_STREQ(Path_Name(1), kPathUndefinedName) << "an assigned slot gets no name";
    // The deleted path's name went with it and does not come back with the assignment.
    EXPECT_EQ(Path_Find("__newpath1"), -1);

    // Index 2 equals the count: assigning fills slots but does not extend the table.
    EXPECT_EQ(Path_Assign(2, 0), 0) << "target out of range";
    EXPECT_EQ(Path_Assign(0, 5), 0) << "source out of range";
    ASSERT_EQ(Path_Delete(1), 1);
    EXPECT_EQ(Path_Assign(0, 1), 0) << "empty source";
}

TEST_F(PathTable, AssigningAPathToItselfIsARuntimeError)
{
    ASSERT_EQ(Path_Add(), 0);
    try
    {
        Path_Assign(0, 0);
        // FAIL returns from the test instead of throwing, so the handler below cannot swallow it.
        FAIL() << "no error raised";
    }
    catch (const ZkVLSException& error)
    {
        EXPECT_NE(std::string(error.Message()).find("ERROR: Can not assign a path to itself!"), std::string::npos);
    }
    // With errors suppressed the call returns to its caller instead of throwing, and the raised
    // flag is the only trace.
    Error_SetSuppressed(true);
    EXPECT_EQ(Path_Assign(0, 0), 0) << "suppressed errors fall back to 0";
    EXPECT_TRUE(Error_IsRaised());
}

TEST_F(PathTable, DeleteKeepsTheCountAndFindSkipsEmptySlots)
{
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(Path_Add(), i);
    EXPECT_EQ(Path_Find("__newpath1"), 1);
    EXPECT_EQ(Path_Delete(1), 1);
    EXPECT_EQ(Path_Delete(1), 0) << "already empty";
    EXPECT_EQ(Path_Delete(3), 0);
    EXPECT_EQ(Path_Delete(-1), 0);
    // The count is of slots, live or not. Later paths keep their indexes, so "__newpath2" is still
    // found at 2.
    EXPECT_EQ(Path_Count(), 3);
    EXPECT_EQ(Path_CountLive(), 2);
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Get(1), nullptr);
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_EQ(Path_Find("__newpath1"), -1);
    EXPECT_EQ(Path_Find("__newpath2"), 2);
    EXPECT_EQ(Path_Find("__NEWPATH2"), -1) << "names match exactly";
    EXPECT_EQ(Path_Find(nullptr), -1);
    EXPECT_EQ(Path_Get(-1), nullptr);
    EXPECT_STREQ(Path_Name(99), "<undefined>");

    EXPECT_EQ(Path_Add(), 3) << "new paths go after the empty slot";
    Path_FreeAll();
    EXPECT_EQ(Path_Count(), 0);
    // Freeing gives up the capacity as well, so the next add grows from 0 again.
    EXPECT_EQ(Path_Capacity(), 0);
    EXPECT_EQ(Path_CountLive(), 0);
}

} // namespace
