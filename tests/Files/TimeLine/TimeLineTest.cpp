// The timeline table and one timeline's moments: adding, deleting and
// finding timelines, inserting, replacing and removing moments in step
// order, the two position searches, and the hooks the dispatch reads.
#include "Files/TimeLine/TimeLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Run/Event.h"

namespace
{

// Exercises the global timeline table and the moments of single timelines, starting each test from
// an empty table. Most tests add a timeline, fetch it by the index they got back and fill it with
// script moments given out of step order. Results are then read back by moment index, which
// follows the sorted steps and therefore shifts when a moment is inserted or removed. Timeline
// indices, in contrast, stay fixed when another timeline is deleted.
class TimeLineTable : public ::testing::Test
{
  protected:
    void SetUp() override { TimeLine_Init(); }
    void TearDown() override { TimeLine_FreeAll(); }
};

// The (step, script) pairs of a timeline whose moments all run scripts.
std::vector<std::pair<int32_t, int32_t>> Moments(const CTimeLine& timeline)
{
    // Step and script are fetched by the same index, so a comparison of the pairs also shows
    // whether an insert or removal moved both together.
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = 0; k < timeline.GetMomentCount(); k++)
        out.emplace_back(timeline.GetMomentTime(k), timeline.GetEvent(k).script);
    return out;
}

// Steps 5, 10, 20 running scripts 50, 100, 200.
void FillFiveTenTwenty(CTimeLine* timeline)
{
    // The steps are out of order on purpose, so sorting is left to AddScriptMoment. A failed
    // ASSERT returns from this helper only, not from the test that called it.
    for (int32_t step : {20, 5, 10})
        ASSERT_TRUE(timeline->AddScriptMoment(step, step * 10));
}

TEST_F(TimeLineTable, AddAppendsNamedTimelinesAndNeverReusesADeletedSlot)
{
    for (int32_t i = 0; i < 3; i++)
        ASSERT_EQ(TimeLine_Add(), i);
    EXPECT_EQ(TimeLine_Add(), 3);
    // The default name ends in the index of the new slot.
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_EQ(TimeLine_Find("__newtimeline3"), 3);

    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_FALSE(TimeLine_Delete(1)) << "already gone";
    EXPECT_EQ(TimeLine_Count(), 4) << "the slot stays";
    EXPECT_EQ(TimeLine_CountLive(), 3);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(TimeLine_Get(1), nullptr);
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1) << "a deleted timeline is not found";
    EXPECT_EQ(TimeLine_Find("__newtimeline2"), 2) << "later timelines keep their index";
    // The new index is the slot count, 4, although slot 1 is empty.
    EXPECT_EQ(TimeLine_Add(), 4);
}

TEST_F(TimeLineTable, LookupsOfBadIndicesAnswerEmptyValues)
{
    TimeLine_Add();
    // One timeline exists, so 1 is the first index past the end; -1 and 1000 are bad on either
    // side.
    for (int32_t index : {-1, 1, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(TimeLine_Get(index), nullptr);
        EXPECT_FALSE(TimeLine_Exists(index));
        EXPECT_STREQ(TimeLine_GetName(index), "<undefined>");
        EXPECT_EQ(TimeLine_NameOrNull(index), nullptr);
        EXPECT_EQ(TimeLine_MomentCountOf(index), 0);
        EXPECT_FALSE(TimeLine_Delete(index));
    }
    EXPECT_EQ(TimeLine_Find(nullptr), -1);
    EXPECT_EQ(TimeLine_Find("__NewTimeline0"), -1) << "names match exactly";
}

TEST_F(TimeLineTable, ScriptMomentsGoInStepOrderAndAnExistingStepIsReplacedOnlyBySetMomentScript)
{
    CTimeLine* timeline = TimeLine_Get(TimeLine_Add());
    ASSERT_TRUE(timeline->AddScriptMoment(5, 1));
    ASSERT_TRUE(timeline->AddScriptMoment(20, 2));
    // Step 10 lands between 5 and 20, which moves step 20 from index 1 to index 2.
    ASSERT_TRUE(timeline->AddScriptMoment(10, 3));
    EXPECT_EQ(Moments(*timeline), (std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {10, 3}, {20, 2}}));

    // The call returns true even though script 3 stays, so true does not mean that the script was
    // stored.
    ASSERT_TRUE(timeline->AddScriptMoment(10, 4));
    EXPECT_EQ(timeline->GetEvent(1).script, 3) << "adding at an existing step changes nothing";
    timeline->SetMomentScript(10, 4);
    EXPECT_EQ(Moments(*timeline), (std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {10, 4}, {20, 2}}));
    timeline->SetMomentScript(7, 9);
    EXPECT_EQ(timeline->GetMomentCount(), 3) << "no moment at step 7: nothing happens";
    EXPECT_EQ(timeline->GetEvent(1).kind, TimeLineMomentCode::Kind::Script);
}

TEST_F(TimeLineTable, ClearMomentKeepsTheRestPairedAndSorted)
{
    CTimeLine* timeline = TimeLine_Get(TimeLine_Add());
    FillFiveTenTwenty(timeline);
    // The argument is a step, not an index: 10 removes the middle moment, and step 20 moves down
    // to index 1 with its script 200.
    timeline->ClearMoment(10);
    EXPECT_EQ(Moments(*timeline), (std::vector<std::pair<int32_t, int32_t>>{{5, 50}, {20, 200}}));
    timeline->ClearMoment(7);
    EXPECT_EQ(timeline->GetMomentCount(), 2) << "no moment at step 7";
    timeline->ClearMoment(5);
    ASSERT_TRUE(timeline->AddScriptMoment(30, 300));
    EXPECT_EQ(Moments(*timeline), (std::vector<std::pair<int32_t, int32_t>>{{20, 200}, {30, 300}}));
    timeline->Clear();
    EXPECT_EQ(timeline->GetMomentCount(), 0);
}

TEST_F(TimeLineTable, PositionSearchesOnFiveTenTwenty)
{
    CTimeLine* timeline = TimeLine_Get(TimeLine_Add());
    FillFiveTenTwenty(timeline);
    // firstFrom is the index of the first moment at or after the position, or the moment count if
    // there is none. lastUpTo is the index of the last moment at or before it, or -1. Position
    // 12.5 lies between steps 10 and 20, giving 2 and 1; on step 10 itself both give 1; past the
    // end, 25.0 gives 3 and 2.
    struct Case
    {
        double position;
        int32_t firstFrom;
        int32_t lastUpTo;
    };
    const Case cases[] = {
        {12.5, 2, 1}, {25.0, 3, 2}, {1.0, 0, -1}, {10.0, 1, 1}, {5.0, 0, 0}, {20.0, 2, 2}, {-3.0, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(timeline->FirstMomentFrom(c.position), c.firstFrom);
        EXPECT_EQ(timeline->LastMomentUpTo(c.position), c.lastUpTo);
    }
    // Without moments both searches give their "none" answers: the count, 0, and -1.
    const CTimeLine empty;
    EXPECT_EQ(empty.FirstMomentFrom(3.0), 0);
    EXPECT_EQ(empty.LastMomentUpTo(3.0), -1);
}

TEST_F(TimeLineTable, MomentReadsOutsideTheTimelineAnswerNothing)
{
    CTimeLine* timeline = TimeLine_Get(TimeLine_Add());
    FillFiveTenTwenty(timeline);
    // The indices just outside the valid range 0 to 2.
    for (int32_t k : {-1, 3})
    {
        SCOPED_TRACE(k);
        // Time 0 could also be a real step, so only the kind None tells a bad index from a moment.
        EXPECT_EQ(timeline->GetMomentTime(k), 0);
        EXPECT_EQ(timeline->GetEvent(k).kind, TimeLineMomentCode::Kind::None);
    }
    // FindMoment needs the exact step, unlike the position searches: 21 does not fall back to the
    // moment at 20.
    EXPECT_EQ(timeline->FindMoment(20), 2);
    EXPECT_EQ(timeline->FindMoment(21), -1);
}

TEST_F(TimeLineTable, TheDispatchHookHandsOverScriptMoments)
{
    const int32_t index = TimeLine_Add();
    FillFiveTenTwenty(TimeLine_Get(index));
    // The script starts at -1, so the 100 expected below can only come from the call.
    TimelineMomentEvent event = {0, -1, nullptr};
    ASSERT_TRUE(TimeLine_GetMoment(index, 1, &event));
    EXPECT_EQ(event.time, 10);
    EXPECT_EQ(event.scriptIndex, 100);
    // A script moment is handed over by its script index alone, with no event pointer.
    EXPECT_EQ(event.event, nullptr);
    // Refused both for a moment index past the last one and, next, for a timeline index past the
    // table.
    EXPECT_FALSE(TimeLine_GetMoment(index, 3, &event));
    EXPECT_FALSE(TimeLine_GetMoment(index + 1, 0, &event));
    EXPECT_EQ(TimeLine_MomentCountOf(index), 3);
    EXPECT_EQ(TimeLine_MomentTimeOf(index, 2), 20);
    EXPECT_STREQ(TimeLine_NameOrNull(index), "__newtimeline0");
}

} // namespace
