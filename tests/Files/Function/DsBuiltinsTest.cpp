// The data-structure family: handle tables, ds_exists and the precision,
// the registration order, the list and map built-ins, the sweep and the
// C-call entry points.
#include "Files/Function/Function_Data_Structures.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"

#include "BuiltinArgs.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Holds a handler's result and releases it at the end of the scope, also when a failed ASSERT
// leaves the test early.
struct Result
{
    RValue value = RValue_MakeUndefined();
    ~Result() { DsValue_Release(&value); }
};

std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<none>";
}

// Calls the handlers directly, without the registry, on handle tables emptied before and after
// each test. Tests can therefore count on the first structure of a kind getting handle 0. Console
// output goes to a private console whose text Console returns.
class DsBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The private console is in place before the first sweep, so anything printed from here on
        // stays out of the real one.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        Ds_FreeAll();
    }
    void TearDown() override
    {
        Ds_FreeAll();
        // Tests change the precision and turn the debug checks off. Both settings are global and
        // would carry over into the next test.
        Ds_SetPrecision(kDsPrecisionDefault);
        Ds_SetDebugChecks(true);
        g_pConsole = m_saved;
    }

    static RValue Call(BuiltinHandler handler, Args& args)
    {
        // The result starts as undefined, so a handler that writes nothing is seen to answer
        // undefined. The caller owns what comes back and releases it, usually through Result.
        RValue result = RValue_MakeUndefined();
        handler(result, nullptr, nullptr, args.Count(), args.Data());
        return result;
    }
    static double Real(BuiltinHandler handler, Args& args)
    {
        Result r;
        r.value = Call(handler, args);
        // Reads val without looking at the kind, so it suits handlers that answer a number or a
        // bool. The value is read before r releases the result.
        return r.value.val;
    }
    static int32_t NewList()
    {
        Args none{};
        return static_cast<int32_t>(Real(F_DsListCreate, none));
    }
    static int32_t NewMap()
    {
        Args none{};
        return static_cast<int32_t>(Real(F_DsMapCreate, none));
    }
    std::string Console() const { return m_console.Text(); }

  private:
    TErrStreamConsole m_console;
    tagIConsole* m_saved = nullptr;
};

// ---- Handles ------------------------------------------------------------------

TEST_F(DsBuiltinsTest, CreationReusesTheLowestFreeHandle)
{
    EXPECT_EQ(NewList(), 0);
    EXPECT_EQ(NewList(), 1);
    // Destroying 0 while 1 lives leaves a hole. The next list must fill it, and the one after goes
    // to 2, past the live 1.
    Args destroy0{R(0)};
    Call(F_DsListDestroy, destroy0);
    EXPECT_EQ(NewList(), 0);
    EXPECT_EQ(NewList(), 2);
    // The table grows 16 slots at a time, once every slot is taken.
    int32_t count = 0;
    DsTable_Slots(kDsKindList, &count);
    // No slot is free when the loop starts, so each new list raises the slot count by one until it
    // meets the capacity.
    while (count < DsTable_Capacity(kDsKindList))
    {
        NewList();
        DsTable_Slots(kDsKindList, &count);
    }
    // Handles count from 0, so the first one past a full table equals its capacity: with 16 slots,
    // 0 to 15 are taken and the next list is 16, in a table grown to 32.
    const int32_t full = DsTable_Capacity(kDsKindList);
    EXPECT_EQ(NewList(), full);
    EXPECT_EQ(DsTable_Capacity(kDsKindList), full + kDsTableGrowth);
}

// A structure destroyed with the one holding it leaves its handle free: the
// next creations take the lowest free handles, the nested one's among them.
TEST_F(DsBuiltinsTest, HandlesFreedWithTheirHolderAreReusedLowestFirst)
{
    // Lists and maps nest in different ways, so each row brings its own nest step. The checks
    // afterwards are the same for both.
    const struct
    {
        const char* kind;
        std::function<int32_t()> create;
        std::function<void(int32_t holder, int32_t held)> nest;
        BuiltinHandler destroy;
    } cases[] = {
        {"list", NewList,
         [](int32_t holder, int32_t held)
         {
             // For a list the handle goes in as a plain number, and marking entry 0 is what ties
             // the inner list's life to the holder. For a map, F_DsMapAddMap stores and marks in
             // one call.
             Args add{R(holder), R(held)};
             Call(F_DsListAdd, add);
             Args mark{R(holder), R(0)};
             Call(F_DsListMarkAsList, mark);
         },
         F_DsListDestroy},
        {"map", NewMap,
         [](int32_t holder, int32_t held)
         {
             Args add{R(holder), S("held"), R(held)};
             Call(F_DsMapAddMap, add);
         },
         F_DsMapDestroy},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const int32_t holder = c.create();
        const int32_t held = c.create();
        const int32_t last = c.create();
        ASSERT_EQ(std::vector<int32_t>({holder, held, last}), std::vector<int32_t>({0, 1, 2}));
        c.nest(holder, held);
        Args destroy{R(holder)};
        Call(c.destroy, destroy);
        // Destroying the holder frees 0 and, through the mark, 1. Handle 2 is still live, so the
        // three new structures get 0, 1 and 3.
        EXPECT_EQ(c.create(), holder);
        EXPECT_EQ(c.create(), held);
        EXPECT_EQ(c.create(), 3);
        // Empties the tables so that the next row can expect handles 0, 1 and 2 again.
        Ds_FreeAll();
    }
}

TEST_F(DsBuiltinsTest, ExistsAnswersPerKind)
{
    NewMap();
    struct Case
    {
        double handle;
        double kind;
        double expected;
    };
    // Just map 0 exists at this point. The same number asked for as a list answers 0, and an
    // unknown kind or a negative handle answers 0 too instead of raising an error. A handle of 0.9
    // is cut down to 0 and found.
    const Case cases[] = {{0, kDsKindMap, 1}, {0, kDsKindList, 0}, {0, 7, 0}, {-1, kDsKindMap, 0}, {0.9, 1, 1}};
    for (const Case& c : cases)
    {
        Args args{R(c.handle), R(c.kind)};
        EXPECT_EQ(Real(F_DsExists, args), c.expected) << c.handle << " kind " << c.kind;
    }
    // Each kind has its own table, so this list gets handle 0 although a map already has it.
    NewList();
    Args list0{R(0), R(kDsKindList)};
    EXPECT_EQ(Real(F_DsExists, list0), 1);
}

TEST_F(DsBuiltinsTest, PrecisionTakesTheAbsoluteValue)
{
    Args args{R(-0.5)};
    Result r;
    r.value = Call(F_DsSetPrecision, args);
    EXPECT_EQ(RValue_Kind(&r.value), kRValueUndefined);
    EXPECT_EQ(Ds_GetPrecision(), 0.5);
}

TEST_F(DsBuiltinsTest, DestroyingAFreedListOrMapDoesNothingButBeyondTheCountIsAnError)
{
    const int32_t list = NewList();
    const int32_t map = NewMap();
    Args destroyList{R(list)};
    Call(F_DsListDestroy, destroyList);
    // A handle below the slot count whose slot is empty was used before, and destroying it again
    // is silently accepted.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListDestroy, destroyList); }), "<none>");
    Args destroyMap{R(map)};
    Call(F_DsMapDestroy, destroyMap);
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapDestroy, destroyMap); }), "<none>");
    int32_t listCount = 0;
    DsTable_Slots(kDsKindList, &listCount);
    int32_t mapCount = 0;
    DsTable_Slots(kDsKindMap, &mapCount);
    // The larger of the two slot counts lies outside both tables, so one argument serves for the
    // list and the map.
    Args beyond{R(listCount > mapCount ? listCount : mapCount)};
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListDestroy, beyond); }), kDsBadHandle);
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapDestroy, beyond); }), kDsBadHandle);
    Args size{R(list)};
    // The leniency is for destroying: asking a freed list for its size raises the bad handle
    // error.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListSize, size); }), kDsBadHandle);
}

TEST_F(DsBuiltinsTest, RegistrationKeepsTheBindingOrder)
{
    // Registering into an empty registry makes each id equal to the row's place in the binding
    // order.
    Builtin_FreeAll();
    DataStructures_RegisterBuiltins();
    struct Anchor
    {
        int32_t id;
        const char* name;
        int32_t argc;
    };
    // Anchors spread over the families, with the first row and the last, catch a row inserted,
    // dropped or moved between them without spelling out the whole table. An argument count of -1
    // marks a built-in that takes a varying number.
    const Anchor anchors[] = {
        {0, "ds_set_precision", 1},      {1, "ds_exists", 2},          {2, "ds_stack_create", 0},
        {13, "ds_queue_create", 0},      {25, "ds_list_create", 0},    {31, "ds_list_add", -1},
        {47, "ds_list_set_pre", 3},      {48, "ds_map_create", 0},     {76, "ds_map_secure_save", 2},
        {79, "ds_map_secure_save_buffer", 2}, {80, "ds_priority_create", 0}, {95, "ds_priority_read", 2},
        {96, "ds_grid_create", 2},       {135, "ds_grid_sort", 3},
    };
    EXPECT_EQ(Builtin_Count(), 136);
    for (const Anchor& a : anchors)
    {
        BuiltinRecord* entry = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Builtin_Get(a.id, &entry, nullptr, &argc)) << a.id;
        EXPECT_STREQ(entry->name, a.name) << a.id;
        EXPECT_EQ(argc, a.argc) << a.name;
    }
    // The fixture's TearDown sweeps the structures but not the registry, so the test clears it
    // itself.
    Builtin_FreeAll();
}

TEST_F(DsBuiltinsTest, TheSweepFreesEveryKindAndHandlesStartAgainAtZero)
{
    NewList();
    NewList();
    NewMap();
    DsGrid_Create(2, 2);
    Ds_FreeAll();
    for (int32_t kind = kDsKindFirst; kind <= kDsKindLast; ++kind)
    {
        // The slot count may stay above zero after a sweep; what matters is that no slot holds a
        // structure any more.
        int32_t count = 0;
        DsTable_Slots(kind, &count);
        for (int32_t h = 0; h < count; ++h)
            EXPECT_EQ(DsTable_Find(kind, h), nullptr);
    }
    int32_t count = 0;
    // The return value counts live lists, while the out parameter receives the number of slots.
    // The two lists made above leave at least two slots behind, now empty.
    EXPECT_EQ(DsList_CountLive(&count), 0);
    EXPECT_GE(count, 2);
    EXPECT_EQ(NewList(), 0);
    EXPECT_EQ(NewMap(), 0);
    EXPECT_EQ(DsGrid_Create(1, 1), 0);
}

// ---- Lists ----------------------------------------------------------------------

TEST_F(DsBuiltinsTest, ListSetFormsGrowReportAndReturn)
{
    const int32_t list = NewList();
    // Writing at index 5 of an empty list grows it to six entries, and the gap from 0 to 4 is
    // filled with 0.
    Args set5{R(list), R(5), R(9)};
    Call(F_DsListSet, set5);
    CDS_List* l = DsList_Find(list);
    ASSERT_EQ(l->Size(), 6);
    EXPECT_EQ(l->GetValue(4)->val, 0.0);
    EXPECT_EQ(l->GetValue(5)->val, 9.0);

    // A negative index is handled in two ways: F_DsListSet prints a line and leaves the list as it
    // was, while F_DsListSetPost raises an error.
    Args negative{R(list), R(-1), R(1)};
    Call(F_DsListSet, negative);
    EXPECT_EQ(Console(), "LIST " + std::to_string(list) + " index is negative (-1)\n");
    EXPECT_EQ(l->Size(), 6);
    EXPECT_NE(ErrorOf([&] { Call(F_DsListSetPost, negative); }), "<none>");

    const int32_t pair = NewList();
    Args add{R(pair), R(10), R(20)};
    Call(F_DsListAdd, add);
    // The post form answers the value that was there before, 20, and the pre form the value just
    // written, 30. The 25 stored in between shows that pre does not answer the old one.
    Args post{R(pair), R(1), R(25)};
    EXPECT_EQ(Real(F_DsListSetPost, post), 20);
    Args pre{R(pair), R(1), R(30)};
    EXPECT_EQ(Real(F_DsListSetPre, pre), 30);
    EXPECT_EQ(DsList_Find(pair)->GetValue(1)->val, 30.0);

    // A list handle with no value after it is refused with the bad handle text, although the list
    // exists.
    Args alone{R(pair)};
    EXPECT_EQ(ErrorOf([&] { Call(F_DsListAdd, alone); }), kDsBadHandle);
}

TEST_F(DsBuiltinsTest, ListMarksDestroyNestedListsOnlyWithTheHolder)
{
    const int32_t outer = NewList();
    const int32_t inner = NewList();
    Args add{R(outer), R(inner), R(7)};
    Call(F_DsListAdd, add);
    // The list has two entries, so index 9 is outside. Marking there answers -1, and asking for
    // the mark below answers undefined rather than false.
    Args outside{R(outer), R(9)};
    EXPECT_EQ(Real(F_DsListMarkAsMap, outside), -1);
    // Marking answers the value of the entry, here the inner list's handle. The same list and
    // index then serve the two reads that follow.
    Args mark{R(outer), R(0)};
    EXPECT_EQ(Real(F_DsListMarkAsList, mark), inner);
    Result isList;
    isList.value = Call(F_DsListIsList, mark);
    EXPECT_EQ(RValue_Kind(&isList.value), kRValueBool);
    EXPECT_EQ(isList.value.val, 1.0);
    Result plain;
    plain.value = Call(F_DsListFindValue, mark);
    // Compares the raw kind, not RValue_Kind, so a mark left in the value handed out would fail
    // the test. The mark belongs to the entry and must not reach the caller.
    EXPECT_EQ(plain.value.kind, static_cast<uint32_t>(kRValueReal));
    Result missing;
    missing.value = Call(F_DsListIsMap, outside);
    EXPECT_EQ(RValue_Kind(&missing.value), kRValueUndefined);

    Args destroy{R(outer)};
    Call(F_DsListDestroy, destroy);
    // The marked entry took the inner list along. The entry 7 carries no mark and stays a mere
    // number.
    EXPECT_EQ(DsList_Find(inner), nullptr);
}

TEST_F(DsBuiltinsTest, ListFindIndexFollowsThePrecisionAndSortFlag)
{
    const int32_t list = NewList();
    // 0.500000001 differs from 0.5 by one part in a billion, which the default precision treats as
    // equal. With precision 0 the search needs an exact match and answers -1.
    Args add{R(list), R(3), R(0.500000001), R(1)};
    Call(F_DsListAdd, add);
    Args find{R(list), R(0.5)};
    EXPECT_EQ(Real(F_DsListFindIndex, find), 1);
    Ds_SetPrecision(0);
    EXPECT_EQ(Real(F_DsListFindIndex, find), -1);
    // A flag of 0.5 does not ask for ascending order: the largest value, 3, comes first, where
    // ascending order would have put 0.500000001 there.
    Args sort{R(list), R(0.5)};
    Call(F_DsListSort, sort);
    EXPECT_EQ(DsList_Find(list)->GetValue(0)->val, 3.0);
}

TEST_F(DsBuiltinsTest, ListTextBuiltinsRoundTrip)
{
    const int32_t list = NewList();
    Args add{R(list), R(1)};
    Call(F_DsListAdd, add);
    Args write{R(list)};
    Result text;
    text.value = Call(F_DsListWrite, write);
    // The text is pinned character for character, so a changed layout fails here even if writing
    // and reading still agree with each other.
    EXPECT_STREQ(RValue_StringText(&text.value), "2F0100000100000000000000000000000000F03F");
    const int32_t copy = NewList();
    Args read{R(copy), S(RValue_StringText(&text.value))};
    Call(F_DsListRead, read);
    EXPECT_EQ(DsList_Find(copy)->Size(), 1);
}

// ---- Maps -----------------------------------------------------------------------

TEST_F(DsBuiltinsTest, MapAddSetAndReplaceResults)
{
    const int32_t map = NewMap();
    Args add{R(map), S("k"), R(1)};
    EXPECT_EQ(Real(F_DsMapAdd, add), 1);
    // Adding under a key already present answers 0 and keeps the first value, as the find below
    // shows with 1.
    Args again{R(map), S("k"), R(2)};
    EXPECT_EQ(Real(F_DsMapAdd, again), 0);
    Args find{R(map), S("k")};
    EXPECT_EQ(Real(F_DsMapFindValue, find), 1);
    // Replacing under a key the map does not have answers 0.
    Args replace{R(map), S("new"), R(3)};
    EXPECT_EQ(Real(F_DsMapReplace, replace), 0);
    // With no earlier value under the key, the post form answers the value just given.
    Args post{R(map), S("fresh"), R(4)};
    EXPECT_EQ(Real(F_DsMapSetPost, post), 4);
    Args bad{R(99), S("k"), R(1)};
    Result badResult;
    EXPECT_EQ(ErrorOf([&] { badResult.value = Call(F_DsMapAdd, bad); }), kDsBadHandle);
}

TEST_F(DsBuiltinsTest, MapNestedFormsCheckAndMarkTheirHandles)
{
    const int32_t map = NewMap();
    // Takes list handle 0, so that the list under test is 1 and a handle of 1.7 has to be cut down
    // to find it.
    NewList();
    const int32_t list = NewList(); // 1
    Args addList{R(map), S("l"), R(1.7)};
    EXPECT_EQ(Real(F_DsMapAddList, addList), 1);
    // The handler puts the mark on the caller's argument itself, so the argument's kind is changed
    // after the call.
    EXPECT_EQ(addList[2].kind, kDsMarkList);
    Args key{R(map), S("l")};
    Result value;
    value.value = Call(F_DsMapFindValue, key);
    // Reading the value gives a plain real again, and still 1.7: cutting down is for the check,
    // not for what is stored.
    EXPECT_EQ(value.value.kind, static_cast<uint32_t>(kRValueReal));
    EXPECT_EQ(value.value.val, 1.7);
    Result isList;
    isList.value = Call(F_DsMapIsList, key);
    EXPECT_EQ(isList.value.val, 1.0);
    Args missing{R(map), S("none")};
    Result isMap;
    isMap.value = Call(F_DsMapIsMap, missing);
    EXPECT_EQ(RValue_Kind(&isMap.value), kRValueUndefined);

    // Both calls offer the map itself as an int32 handle, yet fail with different texts: adding
    // reports an invalid map, replacing reports the same map.
    Args int32Handle{R(map), S("m"), RValue_MakeInt32(map)};
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapAddMap, int32Handle); }), kDsInvalidMapForValue);
    Args self{R(map), S("m"), RValue_MakeInt32(map)};
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapReplaceMap, self); }), kDsSameMapReplace);
    Args noList{R(map), S("x"), R(40)};
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapAddList, noList); }), kDsInvalidListForValue);

    // Deleting the key leaves the list; destroying the map takes it along.
    Args del{R(map), S("l")};
    // The list is now held under two keys, "l" as 1.7 and "l2" as 1. Destroying the map thus meets
    // the same list twice and must still finish.
    Args addAgain{R(map), S("l2"), R(list)};
    Call(F_DsMapAddList, addAgain);
    Args destroy{R(map)};
    Call(F_DsMapDestroy, destroy);
    Args exists{R(list), R(kDsKindList)};
    EXPECT_EQ(Real(F_DsExists, exists), 0);
}

TEST_F(DsBuiltinsTest, KeysToArrayAppendsAfterTheGivenArray)
{
    const int32_t map = NewMap();
    // An empty map with no array given answers undefined, not an empty array.
    Args emptyKeys{R(map)};
    Result none;
    none.value = Call(F_DsMapKeysToArray, emptyKeys);
    EXPECT_EQ(RValue_Kind(&none.value), kRValueUndefined);

    Args a{R(map), S("a"), R(1)};
    Call(F_DsMapAdd, a);
    Args b{R(map), S("b"), R(2)};
    Call(F_DsMapAdd, b);
    RValue array = RValue_MakeUndefined();
    array.kind = kRValueArray;
    array.ptr = Array_New();
    // Three elements go in first, so the two keys must land at 3 and 4 and the length become 5.
    // The test checks their kinds and not their order, which depends on the buckets.
    for (int i = 0; i < 3; ++i)
    {
        const RValue x = R(i);
        Array_SetValue(&array, &x, nullptr, i);
    }
    Args withArray{R(map), array};
    Result keys;
    keys.value = Call(F_DsMapKeysToArray, withArray);
    RefDynamicArrayOfRValue* out = RValue_GetArray(&keys.value);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->length, 5);
    EXPECT_EQ(RValue_Kind(&out->elements[3]), kRValueString);
    EXPECT_EQ(RValue_Kind(&out->elements[4]), kRValueString);

    Args notArray{R(map), R(3)};
    // rfind from position 0 can match just at the start, so this is a test for the beginning of
    // the message. The rest of the text is left open.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapValuesToArray, notArray); }).rfind("expected array got ", 0), 0u);
}

TEST_F(DsBuiltinsTest, MapIterationFollowsTheBuckets)
{
    // The optional argument asks for 16 buckets. The keys 0, 7, 14, 21 and 28 then have room to
    // spread, so bucket order can differ from insertion order.
    Args sized{R(16)};
    const int32_t map = static_cast<int32_t>(Real(F_DsMapCreate, sized));
    EXPECT_EQ(DsMap_Find(map)->BucketCount(), 16);
    for (int i = 0; i < 5; ++i)
    {
        Args add{R(map), R(i * 7), R(i)};
        Call(F_DsMapAdd, add);
    }
    // Walk with find_first/find_next and compare with the bucket order.
    std::vector<double> walked;
    Args first{R(map)};
    Result key;
    key.value = Call(F_DsMapFindFirst, first);
    while (RValue_Kind(&key.value) != kRValueUndefined)
    {
        walked.push_back(key.value.val);
        Args next{R(map), key.value};
        RValue following = Call(F_DsMapFindNext, next);
        // The next key is fetched from the old one before the old one is overwritten. The keys are
        // reals and hold no reference, so nothing needs releasing in between.
        key.value = following;
    }
    std::vector<double> expected;
    const DsMapTable* table = DsMap_Find(map)->Table();
    // The mask is the highest bucket index, hence <= and not <. Within a bucket the entries hang
    // in a chain, followed by next.
    for (int32_t b = 0; b <= table->mask; ++b)
        for (const DsMapEntry* e = table->buckets[b].first; e != nullptr; e = e->next)
            expected.push_back(e->pair->key.val);
    EXPECT_EQ(walked, expected);
    // Guards against both walks missing the same entries: five keys went in and five must come
    // out.
    EXPECT_EQ(walked.size(), 5u);
}

// ---- Entry points -----------------------------------------------------------------

TEST_F(DsBuiltinsTest, GridCellEntryPointsCheckWithTheFlag)
{
    const int32_t grid = DsGrid_Create(2, 2);
    // Starts as 5 so that the failed read can be seen to overwrite it with undefined.
    RValue result = R(5);
    DsGrid_GetValue(&result, grid, -1, 0);
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
    EXPECT_EQ(Console(), "Grid " + std::to_string(grid) + ", index out of bounds reading [-1,0] - size is [2,2]\n");
    const RValue seven = R(7);
    DsGrid_SetValue(grid, 1, 1, &seven);
    // With the checks off a good read still works, and a grid that does not exist passes without
    // an error. Turning them on again makes the same call raise one.
    Ds_SetDebugChecks(false);
    DsGrid_GetValue(&result, grid, 1, 1);
    EXPECT_EQ(result.val, 7.0);
    EXPECT_EQ(ErrorOf([&] { DsGrid_GetValue(&result, 50, 0, 0); }), "<none>");
    Ds_SetDebugChecks(true);
    EXPECT_EQ(ErrorOf([&] { DsGrid_GetValue(&result, 50, 0, 0); }), kDsBadHandle);
}

TEST_F(DsBuiltinsTest, MapAndListEntryPoints)
{
    const int32_t map = DsMap_Create();
    EXPECT_EQ(DsMap_AddReal(map, "k", 1), 1);
    EXPECT_EQ(DsMap_AddReal(map, "k", 2), 0);
    EXPECT_EQ(DsMap_AddString(map, "s", "text"), 1);
    // The handle is checked before the key and value are used, so the two null pointers do no harm
    // here. This entry point names the index in its message, unlike the bad handle text used
    // elsewhere.
    EXPECT_EQ(ErrorOf([&] { DsMap_AddKeyValue(77, nullptr, nullptr); }),
              "Data structure with index 77, does not exist");

    // Three lists are made so that handle 2 is known to be live, and 0 stays available for the
    // nested case at the end.
    for (int i = 0; i < 3; ++i)
        DsList_Create();
    const int32_t list = 2;
    const int32_t inner = DsMap_Create();
    DsList_AddString(list, "first");
    DsList_AddMap(list, inner);
    Args isMap{R(list), R(1)};
    Result marked;
    marked.value = Call(F_DsListIsMap, isMap);
    EXPECT_EQ(marked.value.val, 1.0);
    EXPECT_STREQ(DsList_GetString(list, 0), "first");
    // Entry 1 is a number, so asking for its string gives null. A read past the end, as with index
    // 9 below, gives 0 and no error.
    EXPECT_EQ(DsList_GetString(list, 1), nullptr);
    EXPECT_EQ(DsList_GetReal(list, 1), inner);
    EXPECT_EQ(DsList_GetReal(list, 9), 0);
    EXPECT_EQ(DsList_Size(list), 2);
    Args destroy{R(list)};
    Call(F_DsListDestroy, destroy);
    // DsList_AddMap marked the entry, as F_DsListIsMap showed, so the inner map went with the
    // list.
    EXPECT_EQ(DsMap_Find(inner), nullptr);

    // List 0 is still live, as just list 2 was destroyed, so it passes the check that handle 40
    // fails below.
    DsMap_AddList(map, "nested", 0);
    Args isList{R(map), S("nested")};
    Result nested;
    nested.value = Call(F_DsMapIsList, isList);
    EXPECT_EQ(nested.value.val, 1.0);
    EXPECT_EQ(ErrorOf([&] { DsMap_AddList(map, "bad", 40); }), kDsInvalidListForValue);
}

TEST_F(DsBuiltinsTest, StackEntryPointsPushAndPop)
{
    const int32_t stack = DsStack_Create();
    RValue handle = R(stack);
    RValue one = R(1);
    RValue word = S("top");
    // The first pointer names the stack and the rest are the values to push. With the handle alone
    // there is nothing to push, which counts as an error.
    RValue* alone[] = {&handle};
    EXPECT_EQ(ErrorOf([&] { DsStack_PushValues(1, alone); }), kDsBadHandle);
    RValue* values[] = {&handle, &one, &word};
    DsStack_PushValues(3, values);
    // Values come off in reverse order: the text pushed last, then 1. Popping the empty stack then
    // gives a pointer to an undefined value, not null, while an unknown handle raises an error.
    RValue* popped = DsStack_PopValue(stack);
    ASSERT_NE(popped, nullptr);
    EXPECT_STREQ(RValue_StringText(popped), "top");
    EXPECT_EQ(DsStack_PopValue(stack)->val, 1.0);
    EXPECT_EQ(RValue_Kind(DsStack_PopValue(stack)), kRValueUndefined);
    EXPECT_EQ(ErrorOf([&] { DsStack_PopValue(stack + 100); }), kDsBadHandle);
    // The test made this string itself and passed it by pointer, so it drops its own reference.
    RValue_DropRef(&word);
}

TEST_F(DsBuiltinsTest, MapsCreatedOnTwoThreadsGetDistinctHandles)
{
    constexpr int kPerThread = 200;
    std::vector<int32_t> a;
    std::vector<int32_t> b;
    // Each thread fills its own vector, so the map table is the one thing they share. Four hundred
    // maps at 16 slots a step also make the table grow while both threads are creating.
    auto make = [](std::vector<int32_t>* out) {
        for (int i = 0; i < kPerThread; ++i)
            out->push_back(DsMap_Create());
    };
    std::thread first(make, &a);
    std::thread second(make, &b);
    first.join();
    second.join();
    std::vector<int32_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    // Sorting brings equal handles together, so adjacent_find would meet a handle given out twice.
    // The loop after it checks that no map was lost while the table grew.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (int32_t h : all)
        EXPECT_NE(DsMap_Find(h), nullptr);
}

} // namespace
