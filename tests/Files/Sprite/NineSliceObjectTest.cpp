// The nine-slice script object: its class and properties as script code
// reaches them, the tile-mode rules of whole-array and indexed writes, the
// errors of bad accesses, which writes make the next draw rebuild the
// geometry, and the sprite's proxy that keeps the object alive.
#include "tests/Files/Code/ObjectTestSupport.h"

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteProxy.h"
#include "support/CapturingConsole.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

using objtest::FindId;

constexpr uint32_t kWhite = 0xFFFFFFu;
// The full text with its line break, compared for equality below, so a second warning or any other
// console output makes the test fail.
constexpr const char* kInvalidModeLine =
    "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n";

// Builds a new script array by pushing one real at a time. The returned value carries the array
// pointer itself, so a copy of the value still refers to the same array; the storageless case
// below relies on this when it edits the length in place.
RValue ArrayOf(const std::vector<double>& numbers)
{
    RefDynamicArrayOfRValue* array = Array_New();
    for (double number : numbers)
    {
        const RValue value = RValue_MakeReal(number);
        Array_PushValue(array, &value);
    }
    RValue value = RValue_MakeKind(kRValueArray);
    value.ptr = array;
    return value;
}

// A null array gives an empty vector, so a property that does not read as an array fails its
// comparison instead of crashing. Elements are taken from the real field without a check of their
// kind.
std::vector<double> RealsOf(const RValue& value)
{
    std::vector<double> out;
    RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); i++)
        out.push_back(Array_ElementAt(array, i)->val);
    return out;
}

// Reads the stored field directly, past the property code, and widens the modes to double so that
// they compare with the same lists as RealsOf.
std::vector<double> ModesOf(const CNineSliceData* data)
{
    return std::vector<double>(std::begin(data->tileModes), std::end(data->tileModes));
}

// The message of the runtime error `access` raises, "" for none.
std::string ErrorOf(const std::function<void()>& access)
{
    // Only the runtime's own exception type is caught. Anything else leaves this helper and fails
    // the running test.
    try
    {
        access();
    }
    catch (const ZkVLSException& error)
    {
        return error.Message();
    }
    return "";
}

class NineSliceObjectTest : public objtest::ObjectTest
{
  protected:
    // The base fixture comes first because the steps after it already allocate objects.
    // Sprite_Init runs last, once the root container and the capturing console are in place.
    void SetUp() override
    {
        ObjectTest::SetUp();
        // A global object in the oldest generation holding the root
        // container, as the loader sets them up.
        GC_SetAllocGeneration(kGCOldestGeneration);
        m_global = objtest::NewStruct();
        // Back to generation 0, so that what the tests allocate is ordinary young data and not
        // part of the long-lived set.
        GC_SetAllocGeneration(0);
        // The global is a root of all generations, so a collection of any one of them starts from
        // it. TearDown removes it again with the same loop.
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_AddRoot(GC_Generation(g), m_global);
        g_pRootContainer = new GCObjectContainer();
        // The container is reachable as a member of the global, so it needs no root entry of its
        // own.
        objtest::Link(m_global, "ObjectContainer", g_pRootContainer);
        // The console pointer is global to the process, so the earlier one is kept here and put
        // back in TearDown.
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        Sprite_Init();
    }

    // Undoes SetUp while the objects still exist: sprites are reset first, then the console
    // pointer is restored before the member it points at dies, then the roots go. The base
    // teardown must come last because it runs the collections.
    void TearDown() override
    {
        Sprite_Init();
        g_pConsole = m_savedConsole;
        for (int32_t g = 0; g < kGCGenerationCount; ++g)
            GCGeneration_RemoveRoot(GC_Generation(g), m_global);
        // Forgets the class prototype, which the collections below free.
        GC_ReleaseGlobalRoots();
        ObjectTest::TearDown();
    }

    // The property cell of the class, where script access finds it.
    static RValue* PropertyCell(CNineSliceData* data, const char* name)
    {
        // An EXPECT and not an ASSERT, since an ASSERT cannot be used in a function that returns a
        // value. The null check in the return therefore has to handle a missing prototype itself.
        EXPECT_NE(data->prototype, nullptr);
        return data->prototype != nullptr ? data->prototype->FindMember(FindId(name)) : nullptr;
    }

    // `data.name` or `data.name[index]` read as script code reads it.
    static RValue Read(CNineSliceData* data, const char* name, int32_t index = kArrayWholeValueIndex)
    {
        // The cell belongs to the prototype that all nine-slice objects share, so it cannot tell
        // which object is meant. Passing `data` as the owner is what directs the access to this
        // object's settings.
        RValue out = RValue_MakeUndefined();
        RValue_LoadFromSlot(&out, PropertyCell(data, name), data, index);
        return out;
    }

    // Takes the value by copy, which gives the store an address to read from even when the caller
    // passes a temporary.
    static void Write(CNineSliceData* data, const char* name, RValue value, int32_t index = kArrayWholeValueIndex)
    {
        RValue_StoreToSlot(PropertyCell(data, name), &value, data, index);
    }

    static bool Alive(const ZkObjectBase* object) { return IsLive(object, 0); }
    // Collecting the oldest generation reaches objects whatever generation they have been promoted
    // to.
    static void CollectAll() { Collect(kGCOldestGeneration); }

    ZkObjectBase* m_global = nullptr;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
};

TEST_F(NineSliceObjectTest, IsANineSliceObjectWithItsPropertiesAndDefaults)
{
    // Objects here are made with plain new and never deleted by the tests; the collector frees
    // them.
    auto* data = new CNineSliceData();
    EXPECT_EQ(data->kind, kObjectKindNineSlice);
    EXPECT_STREQ(data->className, "NineSlice");
    ASSERT_NE(data->prototype, nullptr);
    EXPECT_STREQ(data->prototype->className, "NineSlicePrototype");
    EXPECT_TRUE(data->geometry.dirty);
    // The switch is in this list with the four borders because script code reads it as a real, 0
    // or 1, and not as a boolean.
    for (const char* name : {"left", "top", "right", "bottom", "enabled"})
    {
        const RValue value = Read(data, name);
        EXPECT_EQ(RValue_Kind(&value), uint32_t(kRValueReal)) << name;
        EXPECT_EQ(value.val, 0.0) << name;
    }
    EXPECT_EQ(RealsOf(Read(data, "tilemode")), (std::vector<double>{0, 0, 0, 0, 0}));
    // A second object shares the class prototype.
    EXPECT_EQ((new CNineSliceData())->prototype, data->prototype);
}

TEST_F(NineSliceObjectTest, WritesReachTheSettingsAndReadsGiveThemBack)
{
    auto* data = new CNineSliceData();
    struct Case
    {
        const char* name;
        RValue value;
        int32_t index;
        double readBack;
    };
    // The values differ in kind on purpose: reals, both integer widths and a boolean are all
    // accepted, and each reads back as a number, so true comes back as 1.
    const Case cases[] = {
        {"left", RValue_MakeReal(7), kArrayWholeValueIndex, 7},
        {"top", RValue_MakeInt32(-3), kArrayWholeValueIndex, -3},
        {"right", RValue_MakeReal(12), kArrayWholeValueIndex, 12},
        {"bottom", RValue_MakeInt64(5), kArrayWholeValueIndex, 5},
        {"enabled", RValue_MakeBool(true), kArrayWholeValueIndex, 1},
        {"tilemode", RValue_MakeReal(3), 2, 3},
    };
    // All writes go to one object, so a setter that touched a neighbouring setting would show in
    // the field checks after the loop.
    for (const Case& c : cases)
    {
        Write(data, c.name, c.value, c.index);
        const RValue back = Read(data, c.name, c.index);
        EXPECT_EQ(back.val, c.readBack) << c.name;
    }
    // The fields are checked as well as the read-backs, because a getter and setter that shared
    // the same wrong field would still agree with each other.
    EXPECT_EQ(data->left, 7);
    EXPECT_EQ(data->top, -3);
    EXPECT_EQ(data->right, 12);
    EXPECT_EQ(data->bottom, 5);
    EXPECT_TRUE(data->enabled);
    EXPECT_EQ(ModesOf(data), (std::vector<double>{0, 0, 3, 0, 0}));

    // The copy made for a duplicated sprite: the same settings, its own
    // geometry, to be built.
    data->geometry.dirty = false;
    // The source was marked as built just before, so the dirty flag expected on the copy cannot
    // have been copied from it.
    CNineSliceData* copy = NineSlice_CopySettings(data);
    ASSERT_NE(copy, data);
    EXPECT_EQ(copy->kind, kObjectKindNineSlice);
    EXPECT_EQ((std::vector<int32_t>{copy->left, copy->top, copy->right, copy->bottom}),
              (std::vector<int32_t>{7, -3, 12, 5}));
    EXPECT_TRUE(copy->enabled);
    EXPECT_EQ(ModesOf(copy), ModesOf(data));
    EXPECT_TRUE(copy->geometry.dirty);
}

TEST_F(NineSliceObjectTest, AWholeArrayClampsBadModesWithAWarningWhileAnIndexStoresAnyValue)
{
    auto* data = new CNineSliceData();
    // The 9 in the last place is replaced by 0 with one warning, while the four valid modes before
    // it are stored as given.
    Write(data, "tilemode", ArrayOf({0, 1, 2, 3, 9}));
    EXPECT_EQ(ModesOf(data), (std::vector<double>{0, 1, 2, 3, 0}));
    EXPECT_EQ(m_console.text, kInvalidModeLine);
    // Elements after the fifth are not read.
    m_console.text.clear();
    // Mode 4 is still valid, and five of them pass without a warning. The sixth element, 9, would
    // have produced one had it been read.
    Write(data, "tilemode", ArrayOf({4, 4, 4, 4, 4, 9}));
    EXPECT_EQ(ModesOf(data), (std::vector<double>{4, 4, 4, 4, 4}));
    EXPECT_EQ(m_console.text, "");

    // An indexed write skips the range check that the whole-array write makes: 9 is stored and
    // read back as it is, with no warning.
    Write(data, "tilemode", RValue_MakeReal(9), 4);
    EXPECT_EQ(data->tileModes[4], 9);
    EXPECT_EQ(Read(data, "tilemode", 4).val, 9.0);
    EXPECT_EQ(m_console.text, "");
    // A value that is not an array changes nothing.
    Write(data, "tilemode", RValue_MakeReal(1));
    // The real 1 written to the whole property neither raised an error nor filled the five modes.
    // The 9 from the indexed write is still there.
    EXPECT_EQ(ModesOf(data), (std::vector<double>{4, 4, 4, 4, 9}));
}

TEST_F(NineSliceObjectTest, BadAccessesRaiseTheirErrorsAndChangeNothing)
{
    auto* data = new CNineSliceData();
    RValue storageless = ArrayOf({});
    // A length of 3 is also below five, yet the expected message is the one for an invalid array,
    // so the storage check has to come before the size check.
    RValue_GetArray(&storageless)->length = 3; // elements but no storage
    struct Case
    {
        const char* what;
        std::function<void()> access;
        std::string error;
    };
    // The accesses capture by reference and run later, in the loop, where ErrorOf turns what they
    // raise into text. An access that raises nothing gives an empty string and fails the
    // comparison.
    const Case cases[] = {
        {"read left[0]", [&] { Read(data, "left", 0); }, "trying to index a property which is not an array"},
        {"write bottom[1]", [&] { Write(data, "bottom", RValue_MakeReal(4), 1); },
         "trying to index a property which is not an array"},
        {"write enabled[0]", [&] { Write(data, "enabled", RValue_MakeReal(1), 0); },
         "trying to index a property which is not an array"},
        {"read tilemode[5]", [&] { Read(data, "tilemode", 5); },
         "trying to access index 5 from an array with 5 elements"},
        {"write tilemode[-1]", [&] { Write(data, "tilemode", RValue_MakeReal(1), -1); },
         "trying to access index -1 from an array with 5 elements"},
        {"four modes",
         [&] {
             Write(data, "tilemode", ArrayOf({1, 1, 1, 1}));
         },
         "Array passed to tilemode property is too small - should have 5 elements"},
        {"no modes", [&] { Write(data, "tilemode", ArrayOf({})); },
         "Array passed to tilemode property is too small - should have 5 elements"},
        {"no storage", [&] { Write(data, "tilemode", storageless); }, "Invalid array passed to tilemode property"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.access), c.error) << c.what;
    // Restores the true length, so that nothing walking this array later reads three elements that
    // do not exist.
    RValue_GetArray(&storageless)->length = 0;
    // The rejected arrays held ones, so a setter that copied elements before checking the size
    // would leave ones here.
    EXPECT_EQ(ModesOf(data), (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<int32_t>{data->left, data->bottom}), (std::vector<int32_t>{0, 0}));
    EXPECT_FALSE(data->enabled);
}

TEST_F(NineSliceObjectTest, EveryWriteButEnabledMakesTheNextDrawRebuildTheGeometry)
{
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    sprite->width = 32;
    sprite->height = 32;
    sprite->frameCount = 1;
    struct Case
    {
        const char* name;
        RValue value;
        int32_t index;
        bool rebuilds;
    };
    const Case cases[] = {
        {"enabled", RValue_MakeReal(0), kArrayWholeValueIndex, false},
        {"left", RValue_MakeReal(4), kArrayWholeValueIndex, true},
        {"top", RValue_MakeReal(4), kArrayWholeValueIndex, true},
        {"right", RValue_MakeReal(4), kArrayWholeValueIndex, true},
        {"bottom", RValue_MakeReal(4), kArrayWholeValueIndex, true},
        {"tilemode", RValue_MakeReal(2), 1, true},
        {"tilemode", ArrayOf({1, 1, 1, 1, 1}), kArrayWholeValueIndex, true},
    };
    for (const Case& c : cases)
    {
        // A new object for each case starts dirty, so its first draw builds and the effect of one
        // write cannot leak into the next case.
        auto* data = new CNineSliceData();
        data->tileModes[kNineSliceCentre] = kNineSliceRepeat; // drawn through the cache
        data->DrawCached(kWhite, 0, sprite, 0, 0, 100, 32, 0, 1, true);
        ASSERT_FALSE(data->geometry.dirty);
        // A vertex no build makes: a rebuild drops it (the frame has no
        // texture, so the rebuilt geometry is empty).
        data->geometry.AddVertex({1, 2}, {0, 0});
        Write(data, c.name, c.value, c.index);
        data->DrawCached(kWhite, 0, sprite, 0, 0, 100, 32, 0, 1, true);
        // The first build leaves 0 vertices and the added one makes 1. A rebuild brings the count
        // back to 0, while reusing the cache leaves it at 1.
        EXPECT_EQ(data->geometry.count, c.rebuilds ? 0 : 1) << c.name;
        // The same draw again reuses what it has.
        data->geometry.AddVertex({1, 2}, {0, 0});
        // The count is 2 after the enabled case, whose first vertex survived, and 1 after the
        // others, so it is taken from the object and not written as a constant.
        const int32_t count = data->geometry.count;
        data->DrawCached(kWhite, 0, sprite, 0, 0, 100, 32, 0, 1, true);
        EXPECT_EQ(data->geometry.count, count) << c.name;
        // Another size, frame or sprite does not.
        data->DrawCached(kWhite, 0, sprite, 0, 0, 101, 32, 0, 1, true);
        // Width 101 differs from the 100 of the cached build, so the geometry is rebuilt although
        // no property was written. The new width is then stored for the next comparison.
        EXPECT_EQ(data->geometry.count, 0) << c.name;
        EXPECT_EQ(data->geometry.width, 101.0f) << c.name;
    }
}

TEST_F(NineSliceObjectTest, ASpriteKeepsItsNineSliceAliveThroughCollectionsUntilItLetsGo)
{
    struct Case
    {
        const char* what;
        std::function<void(CSprite*)> letGo;
    };
    const Case cases[] = {
        {"detached", [](CSprite* sprite) { sprite->SetNineSlice(nullptr); }},
        {"replaced", [](CSprite* sprite) { sprite->SetNineSlice(new CNineSliceData()); }},
        {"sprite deleted", [](CSprite* sprite) { Sprite_Delete(sprite->index); }},
    };
    for (const Case& c : cases)
    {
        // Each case appends its own sprite, and the index arithmetic after the loop depends on
        // that.
        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        auto* data = new CNineSliceData();
        sprite->SetNineSlice(data);
        Sprite_GCProxy* proxy = sprite->proxy;
        ASSERT_NE(proxy, nullptr) << c.what;
        EXPECT_EQ(proxy->kind, kObjectKindContainer);
        EXPECT_EQ(proxy->sprite, sprite);

        // Two passes, so that protection lasting for a single collection would not be enough to
        // pass. The local pointer `data` does not count as a reference; the sprite's proxy has to
        // keep the object.
        CollectAll();
        CollectAll();
        EXPECT_TRUE(Alive(data)) << c.what;
        EXPECT_TRUE(Alive(proxy)) << c.what;
        EXPECT_EQ(sprite->nineSlice, data);

        c.letGo(sprite);
        CollectAll();
        // One collection after letting go is enough. The pointer may refer to freed memory by now,
        // so it is handed to Alive and not read through.
        EXPECT_FALSE(Alive(data)) << c.what;
    }
    // A replacement is kept by the same proxy.
    CSprite* sprite = Sprite_Get(Sprite_Count() - 2);
    // The loop added three slots in case order and deleting a sprite does not shrink the count.
    // Count - 3 is therefore the detached sprite, count - 2 the one with the replacement and count
    // - 1 the deleted one.
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->nineSlice, nullptr);
    CollectAll();
    EXPECT_TRUE(Alive(sprite->nineSlice));
    // A detached sprite has no proxy left.
    EXPECT_EQ(Sprite_Get(Sprite_Count() - 3)->proxy, nullptr);
}

} // namespace
