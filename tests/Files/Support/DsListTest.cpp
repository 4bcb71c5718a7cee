/*
 * Exercises a growable list of RValue entries: growth, writes at and beyond the count, lookup,
 * sorting, shuffling and copying. Most tests fill a list with AddReals, change it and compare what
 * Reals reads back. Each builds its own lists, and the shuffle comparison sets the random seed
 * itself, so no order between tests is needed. Where strings are involved, reference counts show
 * who still holds the record.
 */
#include "Files/Support/DsList.h"

#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Reads the number without looking at the kind, so it suits lists of reals only; tests that care
// about the kind check it separately.
std::vector<double> Reals(CDS_List& list)
{
    std::vector<double> out;
    for (int32_t i = 0; i < list.Size(); ++i)
        out.push_back(list.GetValue(i)->val);
    return out;
}

void AddReals(CDS_List& list, std::initializer_list<double> values)
{
    for (double x : values)
    {
        // The value lives for one round of the loop, so the list has to keep its own copy.
        const RValue v = RValue_MakeReal(x);
        list.Add(&v);
    }
}

TEST(DsListGrowth, AddGrowsByAnEighthButAtLeastSixteen)
{
    CDS_List list;
    const RValue v = RValue_MakeReal(1);
    struct Step
    {
        int added;
        int capacity;
    } steps[] = {{1, 16}, {17, 32}, {128, 128}, {129, 144}, {145, 162}, {163, 182}};
    int added = 0;
    for (const Step& step : steps)
    {
        // The counter carries on from step to step, so the steps must be in ascending order.
        while (added < step.added)
        {
            list.Add(&v);
            ++added;
        }
        EXPECT_EQ(list.Capacity(), step.capacity) << step.added;
    }
    // Unused slots already hold a real, which lets a later Set beyond the count leave readable
    // gaps.
    for (int32_t i = list.Size(); i < list.Capacity(); ++i)
        EXPECT_EQ(list.Entries()[i].kind, kRValueReal);
}

TEST(DsListInsert, AtTheCountAppendsBeyondItDoesNothing)
{
    CDS_List list;
    AddReals(list, {1, 2});
    const RValue v = RValue_MakeReal(9);
    // Index 2 equals the count and appends, making the count 3. Index 4 is then past the end and
    // is ignored, as is -1.
    list.Insert(2, &v);
    list.Insert(4, &v);
    list.Insert(-1, &v);
    list.Insert(0, &v);
    EXPECT_EQ(Reals(list), (std::vector<double>{9, 1, 2, 9}));
}

TEST(DsListSet, BeyondTheCountFillsWithRealZero)
{
    CDS_List list;
    const RValue x = RValue_MakeReal(7);
    list.Set(5, &x, nullptr);
    EXPECT_EQ(Reals(list), (std::vector<double>{0, 0, 0, 0, 0, 7}));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.GetValue(i)->kind, kRValueReal);
}

TEST(DsListSet, AfterDeleteTheVacatedSlotReadsAsZero)
{
    CDS_List list;
    AddReals(list, {1, 2, 3});
    // The entries move down and slot 2, which held 3, falls out of use. Set at 3 takes it back in,
    // and it must read as 0 and not as the old 3.
    list.Delete(0);
    const RValue x = RValue_MakeReal(8);
    RValue old = RValue_MakeUndefined();
    // On success the pointer passed for the old value is returned; a refused index gives null.
    EXPECT_EQ(list.Set(3, &x, &old), &old);
    EXPECT_EQ(Reals(list), (std::vector<double>{2, 3, 0, 8}));
}

TEST(DsListSet, AfterClearGapsStillReadAsZero)
{
    CDS_List list;
    AddReals(list, {1, 2, 3});
    list.Clear();
    const RValue x = RValue_MakeReal(4);
    list.Set(2, &x, nullptr);
    EXPECT_EQ(Reals(list), (std::vector<double>{0, 0, 4}));
    EXPECT_EQ(list.GetValue(0)->kind, kRValueReal);
}

TEST(DsListSet, IndexPastTheSlotRangeChangesNothing)
{
    CDS_List list;
    const RValue x = RValue_MakeReal(1);
    RValue old = RValue_MakeUndefined();
    // The new count would be INT32_MAX + 1, which does not fit. The call has to give up before
    // allocating, so the capacity stays 0.
    EXPECT_EQ(list.Set(INT32_MAX, &x, &old), nullptr);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(DsListSet, NegativeIndexRaises)
{
    CDS_List list;
    const RValue x = RValue_MakeReal(1);
    std::string message;
    try
    {
        list.Set(-3, &x, nullptr);
    }
    catch (const ZkVLSException& e)
    {
        message = e.Message();
    }
    // Searches for a part of the message, so other text around it does not matter.
    EXPECT_NE(message.find("DS_LIST index is negative (-3)"), std::string::npos) << message;
    EXPECT_EQ(list.Size(), 0);
}

TEST(DsListEdit, OutOfRangeIndexesAreIgnored)
{
    CDS_List list;
    AddReals(list, {1, 2});
    const RValue x = RValue_MakeReal(5);
    // Index 2 equals the count. Insert would append there, but Replace needs an existing entry.
    list.Replace(2, &x);
    list.Replace(-1, &x);
    list.Delete(2);
    list.Delete(-1);
    EXPECT_EQ(list.GetValue(2), nullptr);
    EXPECT_EQ(list.GetValue(-1), nullptr);
    list.Replace(1, &x);
    EXPECT_EQ(Reals(list), (std::vector<double>{1, 5}));
}

TEST(DsListFind, UsesThePrecisionAndTheFirstMatch)
{
    CDS_List list;
    AddReals(list, {2.000000001, 2});
    const RValue two = RValue_MakeReal(2);
    const RValue three = RValue_MakeReal(3);
    // The first entry is only 1e-9 above 2 and counts as equal, so it is found before the exact
    // match at index 1.
    EXPECT_EQ(list.FindIndex(&two), 0);
    EXPECT_EQ(list.FindIndex(&three), -1);
}

TEST(DsListSort, NumbersBothWaysAndStringsByBytes)
{
    CDS_List numbers;
    AddReals(numbers, {3, 1, 2});
    numbers.Sort(false);
    EXPECT_EQ(Reals(numbers), (std::vector<double>{3, 2, 1}));
    numbers.Sort(true);
    EXPECT_EQ(Reals(numbers), (std::vector<double>{1, 2, 3}));

    CDS_List texts;
    for (const char* t : {"b", "a", "B"})
    {
        RValue v = RValue_MakeUndefined();
        RValue_InitString(&v, t);
        texts.Add(&v);
        // The list took its own reference in Add, so the local one is released in each round.
        RValue_DropRef(&v);
    }
    texts.Sort(true);
    std::vector<std::string> sorted;
    for (int32_t i = 0; i < texts.Size(); ++i)
        sorted.push_back(RValue_StringText(texts.GetValue(i)));
    // Bytes decide, not the alphabet: "B" is 0x42 and comes before "a", 0x61.
    EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "b"}));
}

TEST(DsListSort, InconsistentPairsStayInsideTheList)
{
    CDS_List list;
    for (int i = 0; i < 40; ++i)
    {
        RValue v = RValue_MakeUndefined();
        if (i % 3 == 0)
            RValue_InitString(&v, "word");
        else if (i % 3 == 1)
            v = RValue_MakeReal(i);
        list.Add(&v);
        RValue_DropRef(&v);
    }
    list.Sort(true);
    int strings = 0;
    for (int32_t i = 0; i < list.Size(); ++i)
        strings += RValue_Kind(list.GetValue(i)) == kRValueString ? 1 : 0;
    EXPECT_EQ(list.Size(), 40);
    // The strings are at 0, 3, up to 39, which makes 14; a different count would mean entries were
    // lost or doubled.
    EXPECT_EQ(strings, 14);
}

TEST(DsListShuffle, RepeatsWithTheSeedAndKeepsOneEntry)
{
    CDS_List single;
    AddReals(single, {42});
    single.Shuffle();
    EXPECT_EQ(Reals(single), (std::vector<double>{42}));

    CDS_List a;
    CDS_List b;
    AddReals(a, {1, 2, 3, 4, 5, 6});
    AddReals(b, {1, 2, 3, 4, 5, 6});
    Random_SetSeed(1234);
    a.Shuffle();
    Random_SetSeed(1234);
    b.Shuffle();
    // The same seed before each shuffle must give the same order. Sorting the result then proves
    // that no entry was lost or repeated.
    EXPECT_EQ(Reals(a), Reals(b));
    std::vector<double> sorted = Reals(a);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(DsListAssign, CopiesCountCapacityAndStrings)
{
    CDS_List source;
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "shared");
    source.Add(&text);
    AddReals(source, {2});
    {
        CDS_List copy;
        AddReals(copy, {9, 9, 9});
        copy.Assign(&source);
        EXPECT_EQ(copy.Size(), 2);
        EXPECT_EQ(copy.Capacity(), source.Capacity());
        // Held by text, source and copy. Assigning null empties the copy and gives its reference
        // back, hence 2.
        EXPECT_EQ(text.pString->m_RefCount.load(), 3);
        copy.Assign(nullptr);
        EXPECT_EQ(copy.Size(), 0);
        EXPECT_EQ(text.pString->m_RefCount.load(), 2);
        // Filled again so that the destructor has a string to release when the block ends.
        copy.Assign(&source);
    }
    EXPECT_EQ(text.pString->m_RefCount.load(), 2);
    source.Clear();
    EXPECT_EQ(text.pString->m_RefCount.load(), 1);
    RValue_DropRef(&text);
}

} // namespace
