// The curve table and the curve objects: ids by first free slot, growth,
// lookups, the root set kept with the table, leaving the table through
// destruction, the curve's own release and game end, marking of channels and
// points, the curve's change-stamp refresh, and owned names and arrays.
#include "AnimCurveTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

using curvetest::CurveTest;
using curvetest::NewChannel;
using curvetest::NewPoint;

// True while the root container holds the object. The tests below pair it with table lookups,
// since a curve has to enter and leave both together: a curve missing from the roots could be
// collected while its slot still points at it.
bool IsRoot(ZkObjectBase* object)
{
    return g_pRootContainer->Contains(object);
}

// ---- Ids, growth and lookups ----------------------------------------------------------------

using CurveTableTest = CurveTest;

TEST_F(CurveTableTest, IdsAreTheFirstFreeSlotAndTheTableDoublesFromOne)
{
    // The pointers are kept so that the middle curve can be destroyed later and its hole observed.
    // The capacity is recorded after each creation, which makes the growth steps visible.
    std::vector<CAnimCurve*> made;
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 3; ++i)
    {
        made.push_back(g_AnimCurveManager.NewCurve());
        capacities.push_back(g_AnimCurveManager.curveCapacity);
    }
    // The first curve takes the capacity from 0 to 1, the second finds slot 0 taken and doubles it
    // to 2, and the third doubles it to 4, which leaves slot 3 free.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->id, i);
        EXPECT_EQ(made[i]->kind, kObjectKindAnimCurve);
        EXPECT_TRUE(IsRoot(made[i]));
        EXPECT_EQ(g_AnimCurveManager.GetCurve(i), made[i]);
    }

    // Removing the middle curve leaves a hole at slot 1. The other curves keep ids 0 and 2, so the
    // count of 2 is not an upper bound for valid ids.
    g_AnimCurveManager.DestroyCurve(made[1]);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 2);
    EXPECT_EQ(g_AnimCurveManager.GetCurve(1), nullptr);
    EXPECT_FALSE(IsRoot(made[1]));
    // Out of the table at once, alive until the collector finds it.
    EXPECT_TRUE(IsLive(made[1], made[1]->slotIndex));

    // The hole at 1 comes before the free slot 3, so the new curve gets id 1 and the table need
    // not grow.
    CAnimCurve* reused = g_AnimCurveManager.NewCurve();
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->id, 1);
    EXPECT_EQ(g_AnimCurveManager.curveCapacity, 4);

    // Slots 0 to 2 are taken again. The first curve of this loop fits in slot 3 at capacity 4; the
    // second needs slot 4 and doubles the table to 8.
    for (int32_t i = 0; i < 2; ++i)
    {
        g_AnimCurveManager.NewCurve();
        capacities.push_back(g_AnimCurveManager.curveCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(g_AnimCurveManager.curveCount, 5);
    EXPECT_EQ(g_AnimCurveManager.GetCurve(4)->id, 4);
}

TEST_F(CurveTableTest, LookupsAnswerNullOutsideTheTableAndForEmptySlots)
{
    CAnimCurve* first = g_AnimCurveManager.NewCurve();
    CAnimCurve* second = g_AnimCurveManager.NewCurve();
    CAnimCurve* third = g_AnimCurveManager.NewCurve();
    // Two curves share a name on purpose, so the name lookups show which one wins: the curve in
    // the lower slot.
    ASSERT_TRUE(first->SetName("walk"));
    ASSERT_TRUE(third->SetName("walk"));
    ASSERT_TRUE(second->SetName("run"));
    // Created directly rather than through the manager, so it has a name but no slot, and neither
    // the name search nor IsCurve may find it.
    auto* embedded = new CAnimCurve();
    ASSERT_TRUE(embedded->SetName("jump"));

    // Capacity 4, count 3: slot 3 exists and is empty.
    struct Case
    {
        int32_t id;
        CAnimCurve* expected;
    };
    // The ids cover both sides of each bound: -1 is what a curve outside the table carries, 3 is
    // inside the capacity but empty, 4 is the first index past the array, and 1 << 30 would read
    // far outside it if the bound were not checked.
    const Case ids[] = {{-1, nullptr}, {0, first}, {2, third}, {3, nullptr}, {4, nullptr}, {1 << 30, nullptr}};
    for (const Case& c : ids)
        EXPECT_EQ(g_AnimCurveManager.GetCurve(c.id), c.expected) << "id " << c.id;

    EXPECT_EQ(g_AnimCurveManager.FindCurve("walk"), first);
    EXPECT_EQ(g_AnimCurveManager.FindCurve("run"), second);
    EXPECT_EQ(g_AnimCurveManager.FindCurve("jump"), nullptr);
    // A prefix of an existing name must not match; names are compared whole.
    EXPECT_EQ(g_AnimCurveManager.FindCurve("wal"), nullptr);
    EXPECT_EQ(g_AnimCurveManager.FindCurve(nullptr), nullptr);
    // Slot 0 is now empty, so the search has to step over a null entry before it reaches the other
    // "walk" in slot 2.
    g_AnimCurveManager.DestroyCurve(first);
    EXPECT_EQ(g_AnimCurveManager.FindCurve("walk"), third);

    EXPECT_TRUE(g_AnimCurveManager.IsCurve(second));
    EXPECT_FALSE(g_AnimCurveManager.IsCurve(first));
    EXPECT_FALSE(g_AnimCurveManager.IsCurve(embedded));
    EXPECT_FALSE(g_AnimCurveManager.IsCurve(nullptr));
    EXPECT_FALSE(g_AnimCurveManager.IsCurve(m_global));
}

// ---- Leaving the table ------------------------------------------------------------------------

using CurveLeaveTest = CurveTest;

TEST_F(CurveLeaveTest, DestroyAndUnregisterTouchOnlyCurvesOfTheTable)
{
    CAnimCurve* kept = g_AnimCurveManager.NewCurve();
    CAnimCurve* gone = g_AnimCurveManager.NewCurve();
    auto* embedded = new CAnimCurve();
    EXPECT_EQ(embedded->id, -1);

    g_AnimCurveManager.DestroyCurve(nullptr);
    // This curve has id -1. Using that id as an index without a check would touch memory before
    // the array, and lowering the count would make it disagree with the slots.
    g_AnimCurveManager.DestroyCurve(embedded);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 2);
    EXPECT_FALSE(g_AnimCurveManager.Unregister(embedded));
    EXPECT_FALSE(g_AnimCurveManager.Unregister(nullptr));

    EXPECT_TRUE(g_AnimCurveManager.Unregister(gone));
    EXPECT_FALSE(IsRoot(gone));
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1);
    // Leaving twice is harmless: the second Unregister answers false, and the DestroyCurve after
    // it also leaves the count at 1 instead of lowering it again.
    EXPECT_FALSE(g_AnimCurveManager.Unregister(gone));
    g_AnimCurveManager.DestroyCurve(gone);
    EXPECT_EQ(g_AnimCurveManager.curveCount, 1);
    EXPECT_EQ(g_AnimCurveManager.GetCurve(0), kept);
    EXPECT_TRUE(IsRoot(kept));
}

TEST_F(CurveLeaveTest, ACurveReleasedOrClearedLeavesTheTable)
{
    struct Case
    {
        const char* what;
        void (*leave)(CAnimCurve* curve);
    };
    const Case cases[] = {
        {"ClearWeakRefs", [](CAnimCurve* curve) { curve->ClearWeakRefs(); }},
        {"freed by the main thread", [](CAnimCurve* curve) { GC_FreeObject(curve, false); }},
    };
    for (const Case& c : cases)
    {
        CAnimCurve* other = g_AnimCurveManager.NewCurve();
        CAnimCurve* curve = g_AnimCurveManager.NewCurve();
        // Read before the curve leaves, because the second case frees the object and its fields
        // must not be touched afterwards. The checks below use only this saved number.
        const int32_t id = curve->id;
        c.leave(curve);
        EXPECT_EQ(g_AnimCurveManager.GetCurve(id), nullptr) << c.what;
        EXPECT_EQ(g_AnimCurveManager.curveCount, 1) << c.what;
        EXPECT_EQ(g_AnimCurveManager.GetCurve(other->id), other) << c.what;
        // Empties the table between cases, so the expected count of 1 holds for the second case as
        // well.
        g_AnimCurveManager.FreeAll();
    }
}

TEST_F(CurveLeaveTest, FreeAllEmptiesTheTableAndLeavesEveryCurveToTheCollector)
{
    std::vector<CAnimCurve*> curves;
    for (int32_t i = 0; i < 3; ++i)
        curves.push_back(g_AnimCurveManager.NewCurve());
    CAnimCurveChannel* channel = NewChannel(kCurveChannelSmooth, 4, {{0, 0}, {1, 1}});
    ASSERT_TRUE(curves[1]->SetChannels(&channel, 1));
    channel->Evaluate(0.5f);
    // Taken after the last object is created, so the later difference counts only what the
    // collector releases.
    const int32_t used = ObjectSlotTable_UsedCount();

    g_AnimCurveManager.FreeAll();
    EXPECT_EQ(g_AnimCurveManager.curveCount, 0);
    EXPECT_EQ(g_AnimCurveManager.curveCapacity, 0);
    EXPECT_EQ(g_AnimCurveManager.curves, nullptr);
    for (CAnimCurve* curve : curves)
        EXPECT_FALSE(IsRoot(curve));

    // Three curves, a channel and its two points.
    CollectAll();
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used - 6);

    // FreeAll dropped the slot array too, so growth starts over: the first curve gets id 0 and a
    // capacity of 1.
    CAnimCurve* next = g_AnimCurveManager.NewCurve();
    EXPECT_EQ(next->id, 0);
    EXPECT_EQ(g_AnimCurveManager.curveCapacity, 1);
}

// ---- Marking and change stamps -----------------------------------------------------------------

using CurveObjectTest = CurveTest;

TEST_F(CurveObjectTest, ATableCurveKeepsItsChannelsAndPointsUntilItIsDestroyed)
{
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    CAnimCurveChannel* channel = NewChannel(kCurveChannelBezier, 2, {{0, 0}, {0.5f, 1}, {1, 0}});
    // The null entry checks that marking skips gaps in a channel list.
    CAnimCurveChannel* const list[] = {channel, nullptr};
    ASSERT_TRUE(curve->SetChannels(list, 2));
    CCurvePoint* point = channel->points[2];
    // An embedded curve held by a script object keeps its parts the same way.
    auto* embedded = new CAnimCurve();
    CAnimCurveChannel* inner = NewChannel(kCurveChannelLinear, 1, {{0, 2}});
    ASSERT_TRUE(embedded->SetChannels(&inner, 1));
    // The embedded curve is not a root, so this reference is what carries it, its channel and its
    // point through the collections below.
    Hold("embedded", embedded);
    const int32_t used = ObjectSlotTable_UsedCount();

    CollectAll();
    CollectAll();
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used);
    EXPECT_TRUE(IsLive(point, point->slotIndex));
    EXPECT_TRUE(IsLive(inner->points[0], inner->points[0]->slotIndex));
    EXPECT_FLOAT_EQ(channel->Evaluate(1.0f), 0.0f);
    EXPECT_EQ(inner->Evaluate(0.5f), 2.0f);

    // Each curve loses its only holder in its own way: the table curve stops being a root, and the
    // embedded one loses its script reference. Channels and points have no other holder, so they
    // go in the same collection.
    g_AnimCurveManager.DestroyCurve(curve);
    LetGo("embedded");
    CollectAll();
    // Both curves, two channels and four points.
    EXPECT_EQ(ObjectSlotTable_UsedCount(), used - 8);
}

TEST_F(CurveObjectTest, ACurveTakesTheNewestStampOfItsChangedChannels)
{
    auto* curve = new CAnimCurve();
    CAnimCurveChannel* a = NewChannel(kCurveChannelLinear, 16, {{0, 0}, {1, 1}});
    CAnimCurveChannel* b = NewChannel(kCurveChannelLinear, 16, {{0, 5}});
    CAnimCurveChannel* const list[] = {a, nullptr, b};
    ASSERT_TRUE(curve->SetChannels(list, 3));
    curve->MarkChanged();
    const int32_t own = curve->modifiedStamp;
    EXPECT_FALSE(curve->HasChangedSince(own));

    // b is marked after a and so carries the larger stamp. The curve must take the maximum over
    // its channels, not the stamp of the first changed one it meets.
    a->MarkChanged();
    b->MarkChanged();
    EXPECT_TRUE(curve->HasChangedSince(own));
    EXPECT_EQ(curve->modifiedStamp, b->modifiedStamp);

    // Its own later change is never lowered to an older channel's.
    curve->MarkChanged();
    const int32_t later = curve->modifiedStamp;
    // Asking from just before the curve's own change must answer true although no channel changed
    // since, and the older channel stamps must not overwrite the curve's.
    EXPECT_TRUE(curve->HasChangedSince(later - 1));
    EXPECT_EQ(curve->modifiedStamp, later);

    // A point's change reaches the curve through its channel.
    CCurvePoint* point = a->points[1];
    // Only the point is marked. The query has to ask the channel, which asks its points, and the
    // point's stamp then travels up to the curve.
    point->MarkChanged();
    EXPECT_TRUE(curve->HasChangedSince(later));
    EXPECT_EQ(curve->modifiedStamp, point->modifiedStamp);
}

TEST_F(CurveObjectTest, NewObjectsStartAtTheirDefaultsWithTheirScriptClasses)
{
    auto* curve = new CAnimCurve();
    auto* channel = new CAnimCurveChannel();
    auto* point = new CCurvePoint();
    EXPECT_EQ(curve->kind, kObjectKindAnimCurve);
    EXPECT_STREQ(curve->className, "AnimationCurve");
    EXPECT_EQ(curve->id, -1);
    EXPECT_EQ(curve->name, nullptr);
    EXPECT_EQ(curve->channelCount, 0);
    EXPECT_FALSE(curve->fromGameData);

    EXPECT_EQ(channel->kind, kObjectKindAnimCurveChannel);
    EXPECT_STREQ(channel->className, "AnimationCurveChannel");
    EXPECT_EQ(channel->type, kCurveChannelLinear);
    EXPECT_EQ(channel->iterations, 16);
    EXPECT_EQ(channel->pointCount, 0);
    EXPECT_EQ(channel->sampleCount, 0);
    EXPECT_EQ(channel->sampleCapacity, 0);

    EXPECT_EQ(point->kind, kObjectKindCurvePoint);
    EXPECT_STREQ(point->className, "CurvePoint");
    const float fields[] = {point->posx,      point->value,      point->handleInX,
                            point->handleInY, point->handleOutX, point->handleOutY};
    for (const float field : fields)
        EXPECT_EQ(field, 0.0f);
    // Creation draws stamps from one shared counter, and the point is made right after the
    // channel. Creating another stamped object between the two would break this check.
    EXPECT_EQ(point->modifiedStamp, channel->modifiedStamp + 1);
}

TEST_F(CurveObjectTest, NamesAndListsAreOwnedCopies)
{
    auto* curve = new CAnimCurve();
    auto* channel = new CAnimCurveChannel();
    char text[] = "curve_a";
    ASSERT_TRUE(curve->SetName(text));
    ASSERT_TRUE(channel->SetName(text));
    // The new text is exactly as long as the old one, seven characters and the terminator, so it
    // fits the eight-byte array; a longer word would overrun it.
    std::strcpy(text, "changed");
    EXPECT_STREQ(curve->name, "curve_a");
    EXPECT_STREQ(channel->name, "curve_a");
    ASSERT_TRUE(curve->SetName(nullptr));
    EXPECT_EQ(curve->name, nullptr);

    std::vector<CCurvePoint*> points = {NewPoint({0, 1}), NewPoint({1, 2})};
    ASSERT_TRUE(channel->SetPoints(points.data(), 2));
    // Clears only the caller's array entry. The channel still has its pointer because SetPoints
    // copied the list.
    points[0] = nullptr;
    EXPECT_NE(channel->points[0], nullptr);
    EXPECT_EQ(channel->pointCount, 2);

    // A refused list changes nothing.
    EXPECT_FALSE(channel->SetPoints(points.data(), -1));
    // A null list with a positive count is refused, whereas a null list with count 0, further
    // down, is the accepted way to empty a channel.
    EXPECT_FALSE(curve->SetChannels(nullptr, 2));
    EXPECT_EQ(channel->pointCount, 2);
    EXPECT_EQ(curve->channelCount, 0);

    ASSERT_TRUE(channel->SetPoints(nullptr, 0));
    EXPECT_EQ(channel->points, nullptr);
    EXPECT_EQ(channel->pointCount, 0);
}

} // namespace
