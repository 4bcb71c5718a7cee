/*
 * Exercises how values held in data structures are compared, stored and released, and how marked
 * values are followed as handles into other structures. The early tests call the free functions on
 * bare values and read string reference counts to see who holds what. The nested tests install two
 * vectors as the handle tables, so clearing or deleting a list or map finds its marked entries
 * through MapSlot and ListSlot. The proxy tests check when a list or map gains a proxy and what
 * that proxy visits. Precision and handle tables are global, so whatever changes them here also
 * puts them back.
 */
#include "Files/Support/DsValue.h"

#include "Files/Code/Array.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Holds one string reference for the length of a test. Copying is deleted because two copies would
// both drop that single reference. Tests copy the inner value instead, which takes no reference,
// so such a copy must not outlive its Text.
struct Text
{
    RValue value;
    explicit Text(const char* text) : value(RValue_MakeUndefined()) { RValue_InitString(&value, text); }
    ~Text() { RValue_DropRef(&value); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
};

// Comparisons with the data-structure precision.
TEST(DsValueCompare, TableOfValuePairs)
{
    Text t12abc("12abc");
    Text tAbc("abc");
    Text t10("10");
    Text tTrue("TrUe");
    const RValue nan = RValue_MakeReal(std::numeric_limits<double>::quiet_NaN());
    // A result of 0 means equal. Reals 1.000000001 and 1.0 differ by about 1e-09, inside the
    // precision of 1e-08, so they match. 16777217 is 2^24 + 1, which a float cannot hold; it
    // rounds to 16777216 and equals the int32. The result is not antisymmetric: "abc" against 0
    // gives 1 in both orders, so callers cannot swap the operands and negate.
    struct Case
    {
        const char* name;
        RValue a;
        RValue b;
        double epsilon;
        int expected;
    } cases[] = {
        {"close reals", RValue_MakeReal(1.000000001), RValue_MakeReal(1.0), 1e-08, 0},
        {"numeric prefix string vs real", t12abc.value, RValue_MakeReal(12.0), 1e-08, 0},
        {"non-numeric string vs real", tAbc.value, RValue_MakeReal(0.0), 1e-08, 1},
        {"real vs non-numeric string", RValue_MakeReal(0.0), tAbc.value, 1e-08, 1},
        {"string vs int32", t10.value, RValue_MakeInt32(10), 1e-08, 0},
        {"string vs int64", t10.value, RValue_MakeInt64(10), 1e-08, 0},
        {"string vs bool, any capitals", tTrue.value, RValue_MakeBool(true), 1e-08, 0},
        {"undefined vs real", RValue_MakeUndefined(), RValue_MakeReal(0.0), 1e-08, kCompareIncomparable},
        {"real vs undefined", RValue_MakeReal(0.0), RValue_MakeUndefined(), 1e-08, kCompareIncomparable},
        {"undefined vs undefined", RValue_MakeUndefined(), RValue_MakeUndefined(), 1e-08, 0},
        {"real vs int32 in single precision", RValue_MakeReal(16777217.0), RValue_MakeInt32(16777216), 1e-08, 0},
        {"NaN vs 5, positive precision", nan, RValue_MakeReal(5.0), 1e-08, 1},
        {"NaN vs 5, zero precision", nan, RValue_MakeReal(5.0), 0.0, 0},
        {"unset vs string", RValue_MakeKind(kRValueUnset), tAbc.value, 1e-08, 1},
        {"marks ignored", [] {
             // The lambda runs at once and yields a real 3 with a mark bit in its kind, which must
             // still equal a plain 3.
             RValue v = RValue_MakeReal(3.0);
             v.kind |= kDsMarkList;
             return v;
         }(), RValue_MakeReal(3.0), 1e-08, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DsValue_Compare(&c.a, &c.b, c.epsilon), c.expected) << c.name;
}

// An unset value raises only for some partners: against a string the table above expects 1,
// against a real an exception.
TEST(DsValueCompare, UnsetAgainstRealRaises)
{
    const RValue unset = RValue_MakeKind(kRValueUnset);
    const RValue real = RValue_MakeReal(1.0);
    std::string message;
    try
    {
        DsValue_Compare(&unset, &real, 1e-08);
    }
    catch (const ZkVLSException& e)
    {
        message = e.Message();
    }
    // The message stays empty when nothing is thrown, so this one check also fails if the
    // exception is missing.
    EXPECT_NE(message.find("Cannot compare unset variables"), std::string::npos) << message;
}

// The sign is dropped on the way in, so -0.5 reads back as 0.5. The first check relies on nothing
// earlier in the process having left another precision set.
TEST(DsValuePrecision, StoresTheAbsoluteValue)
{
    EXPECT_EQ(Ds_GetPrecision(), kDsPrecisionDefault);
    Ds_SetPrecision(-0.5);
    EXPECT_EQ(Ds_GetPrecision(), 0.5);
    // The precision is global, so the default has to return before another test runs.
    Ds_SetPrecision(kDsPrecisionDefault);
}

// Follows the string's count: 1 from the Text, 2 once the slot holds it, still 2 after storing it
// again, 1 after the release.
TEST(DsValueStore, StringsGainAndLoseTheStructuresReference)
{
    Text text("held");
    RValue slot = RValue_MakeReal(0.0);
    DS_GCProxy* proxy = nullptr;
    DsValue_Store(&proxy, kDsStructureList, nullptr, nullptr, &slot, &text.value);
    EXPECT_EQ(text.value.pString->m_RefCount.load(), 2);
    // A string needs no proxy, so the pointer passed by address stays null.
    EXPECT_EQ(proxy, nullptr);
    // The slot already holds this string. The new reference and the dropped old one must cancel
    // out, leaving 2 rather than 3 or 1.
    DsValue_Store(&proxy, kDsStructureList, nullptr, nullptr, &slot, &text.value);
    EXPECT_EQ(text.value.pString->m_RefCount.load(), 2);
    DsValue_Release(&slot);
    EXPECT_EQ(text.value.pString->m_RefCount.load(), 1);
    // A released slot reads as undefined, so it no longer names the string.
    EXPECT_EQ(RValue_Kind(&slot), kRValueUndefined);
}

TEST(DsValueStore, CopyKeepsMarksAndNeverOwnsAPointee)
{
    RValue marked = RValue_MakeReal(4.0);
    marked.kind |= kDsMarkMap;
    RValue slot = RValue_MakeReal(0.0);
    // Compares the whole kind word, so a copy that kept only the base kind and lost the mark would
    // fail.
    DsValue_Assign(&slot, &marked);
    EXPECT_EQ(slot.kind, marked.kind);

    // The pointee is a local variable, so the copy must not claim it: the address carries over
    // while the ownership bit is cleared.
    RValue pointer = RValue_MakePtr(&slot);
    pointer.flags = kRValueFlagOwnedPointee;
    DsValue_Assign(&slot, &pointer);
    EXPECT_EQ(slot.flags & kRValueFlagOwnedPointee, 0u);
    EXPECT_EQ(slot.ptr, &slot);
}

TEST(DsValueNeedsProxy, ArrayObjectAndAccessorOnly)
{
    // Walks every number up to the iterator kind, so kinds that need no proxy are checked as well
    // as the three that do.
    for (uint32_t kind = 0; kind <= kRValueIterator; ++kind)
    {
        const RValue v = RValue_MakeKind(kind);
        const bool expected = kind == kRValueArray || kind == kRValueObject || kind == kRValueAccessor;
        EXPECT_EQ(DsValue_NeedsProxy(&v), expected) << kind;
    }
    // Marks live above the kind and do not hide it.
    RValue marked = RValue_MakeKind(kRValueArray | kDsMarkList);
    EXPECT_TRUE(DsValue_NeedsProxy(&marked));
}

// A map and list table for nested destruction, standing in for the handle
// tables of the built-ins.
std::vector<CDS_Map*> g_maps;
// The index is the handle and a null element is a destroyed list; g_maps works the same way.
std::vector<CDS_List*> g_lists;

// Returns the address of the slot rather than the map, so that a caller can see an empty slot and
// clear a full one. With one map, handle 0 gives its slot while 1 and -1 give null.
CDS_Map** MapSlot(int32_t handle)
{
    return handle >= 0 && handle < static_cast<int32_t>(g_maps.size()) ? &g_maps[handle] : nullptr;
}

// The address points into the vector and goes stale when NewList grows it, so the tests create all
// their structures before clearing or destroying any.
CDS_List** ListSlot(int32_t handle)
{
    return handle >= 0 && handle < static_cast<int32_t>(g_lists.size()) ? &g_lists[handle] : nullptr;
}

// Installed by address, so it has to outlive every test that uses it. The last two entries are
// null, and the tests here mark values only as maps or lists.
const DsNestedTables kTables{MapSlot, ListSlot, nullptr, nullptr};

// Swaps the global handle tables for the ones above during each test and puts the previous tables
// back afterwards.
class DsNestedTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_installed = Ds_GetNestedTables();
        Ds_SetNestedTables(&kTables);
    }
    // The test tables must stay installed until every structure is gone, because deleting a list
    // or map looks up its marked entries through them.
    void TearDown() override
    {
        // Iterates by reference because deleting one list may destroy another and null its slot.
        // The loop then reads the null, and deleting null does nothing.
        for (CDS_List*& list : g_lists)
        {
            delete list;
            list = nullptr;
        }
        for (CDS_Map*& map : g_maps)
        {
            delete map;
            map = nullptr;
        }
        g_lists.clear();
        g_maps.clear();
        Ds_SetNestedTables(m_installed);
    }

    const DsNestedTables* m_installed = nullptr;

    // The new index is the handle, so the first list of a test is 0. Maps are numbered separately,
    // so a map and a list can share a handle.
    static int32_t NewList()
    {
        g_lists.push_back(new CDS_List());
        return static_cast<int32_t>(g_lists.size()) - 1;
    }
    static int32_t NewMap()
    {
        g_maps.push_back(new CDS_Map());
        return static_cast<int32_t>(g_maps.size()) - 1;
    }
    // Builds an entry that names a structure: the handle as a real number, with the mark bits
    // added to its kind.
    static RValue Marked(int32_t handle, uint32_t mark)
    {
        RValue v = RValue_MakeReal(handle);
        v.kind |= mark;
        return v;
    }
    // Destroys the list as the destroy built-in does: delete, then null slot.
    static void DestroyList(int32_t handle)
    {
        // The slot still points at the list while its destructor runs, so an entry that leads back
        // to this handle finds a non-null slot.
        delete g_lists[handle];
        g_lists[handle] = nullptr;
    }
};

// Clearing meets the list's own handle while its slot is still filled. The list must end up empty
// but alive.
TEST_F(DsNestedTest, ListHoldingItsOwnHandleIsClearedWithoutDestroyingItself)
{
    const int32_t self = NewList();
    const RValue mark = Marked(self, kDsMarkList);
    g_lists[self]->Add(&mark);
    g_lists[self]->Clear();
    ASSERT_NE(g_lists[self], nullptr);
    EXPECT_EQ(g_lists[self]->Size(), 0);
}

// Deleting a destroys b, whose entry names a again while a's slot is still set. Following that
// entry would delete a twice.
TEST_F(DsNestedTest, TwoListsHoldingEachOtherAreEachDestroyedOnce)
{
    const int32_t a = NewList();
    const int32_t b = NewList();
    const RValue markA = Marked(a, kDsMarkList);
    const RValue markB = Marked(b, kDsMarkList);
    g_lists[a]->Add(&markB);
    g_lists[b]->Add(&markA);
    DestroyList(a);
    EXPECT_EQ(g_lists[b], nullptr);
    EXPECT_EQ(g_lists[a], nullptr);
}

TEST_F(DsNestedTest, MapMarkIsTestedFirstAndHandlesOutsideTheTableDestroyNothing)
{
    const int32_t outer = NewList();
    const int32_t map = NewMap();
    const int32_t list = NewList();
    // Handle 0 exists in both tables: here it is the map, among the lists it is outer itself.
    // Testing the map mark first destroys the map and leaves outer alone.
    const RValue both = Marked(map, kDsMarkMap | kDsMarkList);
    // 99 lies past the end of its table and -1 before the start, so both lookups return null.
    const RValue missing = Marked(99, kDsMarkList);
    const RValue negative = Marked(-1, kDsMarkMap);
    // Handle `list` under the map mark names the map table (slot 1 is empty).
    const RValue wrongTable = Marked(list, kDsMarkMap);
    g_lists[outer]->Add(&both);
    g_lists[outer]->Add(&missing);
    g_lists[outer]->Add(&negative);
    g_lists[outer]->Add(&wrongTable);
    g_lists[outer]->Clear();
    EXPECT_EQ(g_maps[map], nullptr);
    EXPECT_NE(g_lists[list], nullptr);
    EXPECT_NE(g_lists[outer], nullptr);
}

// The key and the value each name a list, and deleting the map destroys only the one named by the
// value.
TEST_F(DsNestedTest, MapValuesAreFollowedKeysAreNot)
{
    const int32_t map = NewMap();
    const int32_t byKey = NewList();
    const int32_t byValue = NewList();
    const RValue key = Marked(byKey, kDsMarkList);
    const RValue value = Marked(byValue, kDsMarkList);
    g_maps[map]->Add(&key, &value);
    delete g_maps[map];
    g_maps[map] = nullptr;
    EXPECT_NE(g_lists[byKey], nullptr);
    EXPECT_EQ(g_lists[byValue], nullptr);
}

// Here the lookup succeeds but the slot holds null, unlike a handle outside the table, where the
// lookup itself returns null.
TEST_F(DsNestedTest, HandleOfAnAlreadyDestroyedStructureOnlyReleasesTheEntry)
{
    const int32_t holder = NewList();
    const int32_t gone = NewList();
    const RValue mark = Marked(gone, kDsMarkList);
    g_lists[holder]->Add(&mark);
    DestroyList(gone);
    g_lists[holder]->Clear();
    EXPECT_EQ(g_lists[gone], nullptr);
    EXPECT_EQ(g_lists[holder]->Size(), 0);
}

TEST_F(DsNestedTest, MarkedTextThatIsNoNumberIsOnlyReleased)
{
    const int32_t holder = NewList();
    const int32_t other = NewList();
    RValue text = RValue_MakeUndefined();
    RValue_InitString(&text, "not a handle");
    // A plain copy shares the string without taking a reference. Adding it raises the count to 2
    // and Clear brings it back to 1, which is why only text is dropped below.
    RValue marked = text;
    marked.kind |= kDsMarkList;
    g_lists[holder]->Add(&marked);
    // The text cannot be turned into a handle, and that failure must not escape from Clear.
    EXPECT_NO_THROW(g_lists[holder]->Clear());
    EXPECT_EQ(text.pString->m_RefCount.load(), 1);
    EXPECT_NE(g_lists[other], nullptr);
    RValue_DropRef(&text);
    // The pass is over: a later clear still destroys what it names.
    const RValue mark = Marked(other, kDsMarkList);
    g_lists[holder]->Add(&mark);
    g_lists[holder]->Clear();
    EXPECT_EQ(g_lists[other], nullptr);
}

// Delete removes a single entry without following its mark, whereas Clear destroys what the
// entries name.
TEST_F(DsNestedTest, DeleteNeverDestroysANamedStructure)
{
    const int32_t holder = NewList();
    const int32_t named = NewList();
    const RValue mark = Marked(named, kDsMarkList);
    g_lists[holder]->Add(&mark);
    g_lists[holder]->Delete(0);
    EXPECT_NE(g_lists[named], nullptr);
}

// Proxies: made on the first array, detached by Clear, made anew afterwards.
class DsProxyTest : public ::testing::Test
{
  protected:
    // Each object is unregistered while it still exists, then deleted. The lists and maps are
    // locals of the test bodies, so they are gone before the objects they refer to.
    void TearDown() override
    {
        for (ZkObjectBase* object : m_objects)
        {
            ZkObjectBase_Unregister(object);
            delete object;
        }
    }
    // The returned value only borrows the array; m_objects keeps the pointer for TearDown to free.
    RValue NewArray()
    {
        RefDynamicArrayOfRValue* array = Array_New();
        m_objects.push_back(array);
        RValue v = RValue_MakeKind(kRValueArray);
        v.ptr = array;
        return v;
    }
    RValue NewStruct()
    {
        ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
        m_objects.push_back(object);
        RValue v = RValue_MakeKind(kRValueObject);
        v.ptr = object;
        return v;
    }
    std::vector<ZkObjectBase*> m_objects;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// Counts visits through the context, which must point to an int.
void CountVisitor(const RValue* /*value*/, void* context)
{
    ++*static_cast<int*>(context);
}

// A number alone makes no proxy, the array added after it does, and Clear removes it until another
// value needs one.
TEST_F(DsProxyTest, ListMakesDetachesAndRemakesItsProxy)
{
    CDS_List list;
    const RValue number = RValue_MakeReal(1.0);
    list.Add(&number);
    EXPECT_EQ(list.GetProxy(), nullptr);
    const RValue array = NewArray();
    list.Add(&array);
    DS_GCProxy* proxy = list.GetProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->structureKind, kDsStructureList);
    EXPECT_EQ(proxy->kind, kDsProxyObjectKind);
    EXPECT_EQ(proxy->owner, &list);
    int visited = 0;
    proxy->visit(proxy->owner, CountVisitor, &visited);
    // The proxy visits both entries, including the number that did not itself call for a proxy.
    EXPECT_EQ(visited, 2);
    list.Clear();
    EXPECT_EQ(list.GetProxy(), nullptr);
    const RValue object = NewStruct();
    list.Add(&object);
    EXPECT_NE(list.GetProxy(), nullptr);
    list.Clear();
}

// One pair is enough whichever side holds the array, and visiting it reports the key and the
// value, hence 2.
TEST_F(DsProxyTest, MapMakesAProxyWhenTheKeyOrTheValueNeedsIt)
{
    CDS_Map byKey;
    CDS_Map byValue;
    const RValue array = NewArray();
    const RValue number = RValue_MakeReal(1.0);
    byKey.Add(&array, &number);
    byValue.Add(&number, &array);
    ASSERT_NE(byKey.GetProxy(), nullptr);
    ASSERT_NE(byValue.GetProxy(), nullptr);
    int visited = 0;
    byKey.GetProxy()->visit(&byKey, CountVisitor, &visited);
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(byKey.GetProxy()->structureKind, kDsStructureMap);
}

} // namespace
