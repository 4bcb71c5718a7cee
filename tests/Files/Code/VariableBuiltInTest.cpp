// The built-in variable registry: ids, accessor groups, conversions, the
// global-variable flags, the scope chain and the global rows built here.
#include "Files/Code/Array.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInConvert.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/GameState.h"
#include "tests/Files/Code/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Returns the message of the runtime error that the work throws, or a marker text when it throws
// none, so both outcomes can be compared as strings.
std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<no error>";
}

int32_t Id(const char* name)
{
    return BuiltinVariable_Find(name);
}

// Reads with no instance, which global rows do not need. The result starts unset, so a row without
// a getter can be told from one that answers. The caller drops any reference it holds.
RValue ReadGlobal(const char* name, int32_t index = kArrayWholeValueIndex)
{
    RValue out = RValue_MakeKind(kRValueUnset);
    Variable_GetBuiltin(nullptr, Id(name), index, &out);
    return out;
}

// Drops the value itself, so a test that only asks for the kind leaks no string.
uint32_t KindOf(const char* name)
{
    RValue out = ReadGlobal(name);
    const uint32_t kind = RValue_Kind(&out);
    RValue_DropRef(&out);
    return kind;
}

double ReadGlobalReal(const char* name, int32_t index = kArrayWholeValueIndex)
{
    RValue out = ReadGlobal(name, index);
    EXPECT_EQ(RValue_Kind(&out), kRValueReal) << name;
    return out.val;
}

// The text is copied before the reference goes, since the string may be freed with it.
std::string ReadGlobalText(const char* name)
{
    RValue out = ReadGlobal(name);
    EXPECT_EQ(RValue_Kind(&out), kRValueString) << name;
    std::string text = RValue_StringText(&out);
    RValue_DropRef(&out);
    return text;
}

// Gives no result; tests read the row again or look at the state behind it to see what the write
// did.
void WriteGlobal(const char* name, double x, int32_t index = kArrayWholeValueIndex)
{
    RValue value = RValue_MakeReal(x);
    Variable_SetBuiltin(nullptr, Id(name), index, &value);
}

// Starts each test with registered rows but no accessors installed for the subsystem groups. Both
// halves of the registry are global, so both are emptied again afterwards.
class BuiltinRegistryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Registration picks up accessors that are already installed, so those of an earlier test
        // must be gone before it runs.
        BuiltinVariableAccessors_Reset();
        BuiltinVariables_Init();
    }
    void TearDown() override
    {
        BuiltinVariableAccessors_Reset();
        BuiltinVariable_FreeAll();
    }
};

// ---- Ids ---------------------------------------------------------------------------------

TEST_F(BuiltinRegistryTest, RowsKeepTheirFixedIds)
{
    // A sample taken along the table. A row added, removed or moved shifts the ids after it, and
    // the next sampled name then fails.
    const struct
    {
        const char* name;
        int32_t id;
    } cases[] = {
        {"x", 0},
        {"alarm", 16},
        {"bbox_left", 21},
        {"phy_rotation", 55},
        {"display_aa", 83},
        {"sequence_instance", 88},
        {"argument_relative", 89},
        {"argument15", 106},
        {"room", 114},
        {"font_texture_page_size", 206},
        {"os_type", 207},
        {"browser_height", 212},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Id(c.name), c.id) << c.name;
    EXPECT_EQ(BuiltinVariable_InstanceCount(), kBuiltinInstanceVariableCount);
    // Ids are dense and start at 0, so the last row, browser_height with 212, goes with a count of
    // 213.
    EXPECT_EQ(BuiltinVariable_Count(), 213);
    EXPECT_NE(Id("background_color"), Id("background_colour"));
    EXPECT_NE(Id("background_showcolor"), Id("background_showcolour"));
}

TEST_F(BuiltinRegistryTest, InitStartsOverWithTheSameIds)
{
    // SetUp has already registered once. A second call that added to the table would give 426 rows
    // in place of 213, or new ids for the same names.
    BuiltinVariables_Init();
    EXPECT_EQ(Id("x"), 0);
    EXPECT_EQ(Id("argument_relative"), 89);
    EXPECT_EQ(BuiltinVariable_Count(), 213);
}

// ---- Accessor groups ------------------------------------------------------------------------

bool GetColour(CInstance*, int32_t, RValue* out)
{
    *out = RValue_MakeReal(0x112233);
    // The fake getter ignores instance and index and always gives the same number, so a read of
    // 0x112233 proves that this accessor was called.
    return true;
}

// Where the fake setter leaves what it was given, so a test can see that the write reached it.
double g_StoredColour;
bool SetColour(CInstance*, int32_t, RValue* value)
{
    g_StoredColour = value->val;
    return true;
}

TEST_F(BuiltinRegistryTest, RowsOfLaterSubsystemsReadAsNotAvailableUntilInstalled)
{
    // The row is registered and has its id, but with no getter the value stays unset and no error
    // is raised.
    RValue out = ReadGlobal("room");
    EXPECT_EQ(RValue_Kind(&out), kRValueUnset);
    EXPECT_EQ(BuiltinVariable_Row(Id("room"))->canSet, 0);
    // The group belongs to the name and is known before anything is installed. An unknown name
    // gives -1.
    EXPECT_EQ(BuiltinVariable_Group("room"), kBuiltinGroupRoom);
    EXPECT_EQ(BuiltinVariable_Group("phy_mass"), kBuiltinGroupPhysics);
    EXPECT_EQ(BuiltinVariable_Group("os_type"), kBuiltinGroupPlatform);
    EXPECT_EQ(BuiltinVariable_Group("fps"), kBuiltinGroupGame);
    EXPECT_EQ(BuiltinVariable_Group("x"), kBuiltinGroupOwn);
    EXPECT_EQ(BuiltinVariable_Group("no_such_variable"), -1);
}

TEST_F(BuiltinRegistryTest, ColourTwinsAreTwoRowsWithOneAccessorPair)
{
    const BuiltinAccessorEntry entries[] = {
        {"background_color", GetColour, SetColour},
        {"background_colour", GetColour, SetColour},
    };
    // The list goes to the install function of the group that owns both rows; another group's
    // function would refuse it.
    ASSERT_TRUE(RoomVariableAccessors_Install(entries, 2));
    EXPECT_EQ(ReadGlobalReal("background_color"), ReadGlobalReal("background_colour"));
    EXPECT_EQ(ReadGlobalReal("background_colour"), double(0x112233));
    WriteGlobal("background_colour", 5.0);
    EXPECT_EQ(g_StoredColour, 5.0);
    // The row becomes writable through the install, because the entry brings a setter.
    EXPECT_EQ(BuiltinVariable_Row(Id("background_color"))->canSet, 1);
}

TEST_F(BuiltinRegistryTest, AnInstallNamingARowOfAnotherGroupInstallsNothing)
{
    // The first entry is valid and only the second is not, since x belongs to the rows built in
    // here.
    const BuiltinAccessorEntry entries[] = {
        {"room_width", GetColour, nullptr},
        {"x", GetColour, nullptr},
    };
    EXPECT_FALSE(RoomVariableAccessors_Install(entries, 2));
    // The valid first entry must not have been installed either: the list is taken as a whole or
    // not at all.
    EXPECT_EQ(KindOf("room_width"), kRValueUnset);
    // A real row, but one of the room group, so the physics install must refuse it.
    const BuiltinAccessorEntry physics[] = {{"room", GetColour, nullptr}};
    EXPECT_FALSE(PhysicsVariableAccessors_Install(physics, 1));
    const BuiltinAccessorEntry unknown[] = {{"no_such_variable", GetColour, nullptr}};
    EXPECT_FALSE(GameVariableAccessors_Install(unknown, 1));
}

TEST_F(BuiltinRegistryTest, AccessorsInstalledBeforeRegistrationAreUsedByIt)
{
    // Drops the rows that SetUp registered, to install accessors while no row exists yet. They
    // have to wait in their own table until registration.
    BuiltinVariable_FreeAll();
    const BuiltinAccessorEntry entries[] = {{"os_type", GetColour, nullptr}};
    ASSERT_TRUE(PlatformVariableAccessors_Install(entries, 1));
    BuiltinVariables_Init();
    EXPECT_EQ(ReadGlobalReal("os_type"), double(0x112233));
}

// ---- Conversions ----------------------------------------------------------------------------

TEST(BuiltinConversionTest, RoundingTruncationAndFlags)
{
    // Rounding takes halves to the even neighbour, truncation cuts toward zero. The strict flag
    // wants a rounded value above zero, the other any rounded value but zero: -0.6 rounds to -1,
    // so it is nonzero but not strict. Values too large stop at INT32_MAX. NaN converts to 0 and
    // still counts as nonzero.
    const struct
    {
        double x;
        int32_t rounded;
        int32_t truncated;
        bool strict;
        bool nonZero;
    } cases[] = {
        {2.5, 2, 2, true, true},     {3.5, 4, 3, true, true},
        {-2.5, -2, -2, false, true}, {-1.0, -1, -1, false, true},
        {0.4, 0, 0, false, false},   {0.6, 1, 0, true, true},
        {0.5, 0, 0, false, false},   {1.5, 2, 1, true, true},
        {-0.6, -1, 0, false, true},  {1e20, INT32_MAX, INT32_MAX, true, true},
        {NAN, 0, 0, false, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BuiltinReal_Rounded(c.x), c.rounded) << c.x;
        EXPECT_EQ(BuiltinReal_Truncated(c.x), c.truncated) << c.x;
        EXPECT_EQ(BuiltinReal_FlagStrict(c.x), c.strict) << c.x;
        EXPECT_EQ(BuiltinReal_FlagNonZero(c.x), c.nonZero) << c.x;
    }
    // Rounds halves to even as well, but hands the result back as a float.
    EXPECT_EQ(BuiltinReal_FloatRounded(2.5), 2.0f);
    EXPECT_EQ(BuiltinReal_Float(0.1), 0.1f);
    // These two differ only at exactly 0.5, which is why that value is tried on both.
    EXPECT_TRUE(BuiltinReal_FlagHalfOrAbove(0.5));
    EXPECT_FALSE(BuiltinReal_FlagAboveHalf(0.5));
    EXPECT_TRUE(BuiltinReal_FlagAboveHalf(0.51));
}

TEST(BuiltinConversionTest, IndexRules)
{
    // Slots run from 0 to 7 and alarms from 0 to 11. Anything outside goes to entry 0 and is not
    // clamped to the last one: 8 is slot 0 but alarm 8, while 12 is 0 for both.
    const struct
    {
        int32_t index;
        uint32_t slot;
        uint32_t alarm;
    } cases[] = {{0, 0, 0}, {7, 7, 7}, {8, 0, 8}, {9, 0, 9}, {11, 0, 11}, {12, 0, 0}, {-1, 0, 0}, {INT32_MIN, 0, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(BuiltinIndex_Slot(c.index), c.slot) << c.index;
        EXPECT_EQ(BuiltinIndex_Alarm(c.index), c.alarm) << c.index;
    }
}

TEST(BuiltinConversionTest, ToRealParsesTextAndReportsWhatItCannot)
{
    // A start value that the text cannot produce, so the result must have come from the
    // conversion.
    double x = -1.0;
    RValue text = RValue_MakeKind(kRValueUnset);
    RValue_InitString(&text, "12.5");
    ASSERT_TRUE(BuiltinValue_ToReal(&text, &x));
    EXPECT_EQ(x, 12.5);
    RValue_SetString(&text, "abc");
    EXPECT_EQ(ErrorOf([&] { BuiltinValue_ToReal(&text, &x); }), "unable to convert string \"abc\" to number");
    // Suppressed, the failure is still told apart; an earlier raised flag stays.
    Error_SetSuppressed(true);
    // The flag is already up before the call, so it cannot tell whether this conversion failed.
    // Only the return value can, and the flag must be left as it was.
    Error_SetRaised(true);
    EXPECT_FALSE(BuiltinValue_ToReal(&text, &x));
    EXPECT_TRUE(Error_IsRaised());
    Error_SetRaised(false);
    // The successful case with the flag down: a conversion that works must not raise it.
    RValue number = RValue_MakeInt32(7);
    EXPECT_TRUE(BuiltinValue_ToReal(&number, &x));
    EXPECT_FALSE(Error_IsRaised());
    // This test has no fixture to reset the error state, so it has to do so before it ends.
    Error_SetSuppressed(false);
    RValue_DropRef(&text);
}

// ---- Global-variable flags ----------------------------------------------------------------------

TEST(GlobalVariableFlagsTest, OutsideTheTableReadsZero)
{
    GlobalVariableFlags_Init();
    ASSERT_EQ(g_GlobalFlags.length, kGlobalVariableFlagCount);
    // The first and last entries get different marks, so both ends of the range are known to map
    // to the right byte.
    g_GlobalFlags.bytes[0] = 1;
    g_GlobalFlags.bytes[kGlobalVariableFlagCount - 1] = 2;
    EXPECT_EQ(Variable_GlobalFlags(kUserVariableIdBase), 1);
    EXPECT_EQ(Variable_GlobalFlags(kUserVariableIdBase + kGlobalVariableFlagCount - 1), 2);
    // One id below and one above the table, just outside the two that were marked.
    EXPECT_EQ(Variable_GlobalFlags(kUserVariableIdBase - 1), 0);
    EXPECT_EQ(Variable_GlobalFlags(kUserVariableIdBase + kGlobalVariableFlagCount), 0);
    // The extreme ids check that taking the base off cannot wrap round into the table.
    EXPECT_EQ(Variable_GlobalFlags(INT32_MIN), 0);
    EXPECT_EQ(Variable_GlobalFlags(INT32_MAX), 0);
    // A new game starts with every flag clear.
    GlobalVariableFlags_Init();
    EXPECT_EQ(Variable_GlobalFlags(kUserVariableIdBase), 0);
    GlobalFlags_Free();
    // With the table freed there is no byte to read, and the answer is still 0.
    EXPECT_EQ(Variable_GlobalFlags(kUserVariableIdBase), 0);
}

// ---- Scope chain ----------------------------------------------------------------------------------

constexpr int32_t kVar = kUserVariableIdBase + 1;

// Sets up a chain of two scopes, head first and outer behind it through prev. The tests place a
// variable in one of them and check which scope an assignment or deletion reaches.
class ScopeChainTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        m_head = NewScope(2);
        m_outer = NewScope(2);
        m_head->prev = m_outer;
        g_pScopeChainHead = m_head;
    }
    void TearDown() override
    {
        // The chain is unhooked before the base class cleans up, so the global does not point at
        // scopes that are gone.
        g_pScopeChainHead = nullptr;
        objtest::ObjectTest::TearDown();
    }
    // The scopes are held only by plain pointers, so each is made a root to keep the collector
    // from taking it. With 0 slots the scope holds no variables at all.
    ZkObjectBase* NewScope(int32_t slots)
    {
        ZkObjectBase* scope = ZkObjectBase_Alloc(slots, kRValueUnset, kObjectKindStruct, false);
        GC_AddRoot(scope);
        return scope;
    }
    // Assigns through the scope chain, which is the path under test; Put bypasses it.
    static void Set(double x)
    {
        RValue value = RValue_MakeReal(x);
        ScopeChain_SetVariable(kVar, kArrayWholeValueIndex, &value);
    }
    // Gives null when the scope has no such member, so a test must check for that before it reads
    // the value.
    static RValue* SlotOf(ZkObjectBase* scope) { return scope->FindMember(kVar); }
    // Places a value straight into one scope with exactly the given flags, without the rules of
    // the chain.
    static void Put(ZkObjectBase* scope, double x, uint32_t flags)
    {
        RValue* slot = scope->FindOrAddMember(kVar);
        *slot = RValue_MakeReal(x);
        // Set after the value, because assigning the whole RValue replaces the flags too.
        slot->flags = flags;
    }
    ZkObjectBase* m_head = nullptr;
    ZkObjectBase* m_outer = nullptr;
};

TEST_F(ScopeChainTest, AnAssignmentGoesToTheOuterScopeThatHoldsTheVariable)
{
    Put(m_outer, 1.0, kMemberWritable);
    Set(5.0);
    EXPECT_EQ(SlotOf(m_outer)->val, 5.0);
    // The assignment changes the value only; the slot does not gain the flags that a newly created
    // variable gets.
    EXPECT_EQ(SlotOf(m_outer)->flags, kMemberWritable);
    RValue* head = SlotOf(m_head);
    // Either no slot or an empty one will do: what matters is that the head did not get a second
    // copy.
    EXPECT_TRUE(head == nullptr || RValue_Kind(head) == kRValueUnset);
}

TEST_F(ScopeChainTest, UnheldVariablesAreCreatedInTheHeadWithAllFlags)
{
    Set(3.0);
    ASSERT_NE(SlotOf(m_head), nullptr);
    EXPECT_EQ(SlotOf(m_head)->val, 3.0);
    // A variable created by assignment carries all three flag bits, so it can be deleted again
    // later.
    EXPECT_EQ(SlotOf(m_head)->flags, 7u);
    EXPECT_EQ(SlotOf(m_outer), nullptr);
}

TEST_F(ScopeChainTest, ScopesWithoutVariablesAreSkippedAndNeverReceive)
{
    ZkObjectBase* slotless = NewScope(0);
    // Put in front of the old head, making a chain of three whose first scope cannot hold
    // anything.
    slotless->prev = m_head;
    g_pScopeChainHead = slotless;
    Set(4.0); // nobody holds it and the head takes no variables
    // Creation happens only in the head of the chain. When that has no room for variables, the
    // value is dropped and not handed to the next scope.
    EXPECT_EQ(SlotOf(m_head), nullptr);
    EXPECT_EQ(SlotOf(slotless), nullptr);
    // Now there is a holder further back, and the walk must pass the scope without variables to
    // reach it. Its slot has no flags, and the assignment still goes through.
    Put(m_outer, 1.0, 0);
    Set(6.0);
    EXPECT_EQ(SlotOf(m_outer)->val, 6.0);
    EXPECT_EQ(SlotOf(slotless), nullptr);
}

TEST_F(ScopeChainTest, AnAccessorInTheSlotTakesTheWriteThroughItsSetter)
{
    // An accessor object with neither getter nor setter given to it.
    ZkObjectBase* accessor = ZkObjectBase_Alloc(2, kRValueUnset, kObjectKindAccessor, false);
    RValue* slot = m_outer->FindOrAddMember(kVar);
    *slot = objtest::ObjectValue(accessor);
    Set(8.0);
    // Without a setter nothing is called and the property reads as undefined.
    EXPECT_EQ(RValue_Kind(SlotOf(m_outer)), kRValueUndefined);
    // The accessor counts as holding the variable, so the write ends there and must not create one
    // in the head.
    RValue* head = SlotOf(m_head);
    EXPECT_TRUE(head == nullptr || RValue_Kind(head) == kRValueUnset);
}

TEST_F(ScopeChainTest, DeletionFollowsTheDeletableBit)
{
    // A variable that does not exist counts as deleted, so the answer is true and not an error.
    EXPECT_TRUE(ScopeChain_DeleteVariable(kVar, kArrayWholeValueIndex)); // nobody holds it
    // Writable alone does not allow deletion, so the call fails and the value stays.
    Put(m_outer, 2.0, kMemberWritable);
    EXPECT_FALSE(ScopeChain_DeleteVariable(kVar, kArrayWholeValueIndex));
    EXPECT_EQ(SlotOf(m_outer)->val, 2.0);
    Put(m_head, 3.0, kMemberConfigurable);
    EXPECT_TRUE(ScopeChain_DeleteVariable(kVar, kArrayWholeValueIndex));
    // Deleting empties the slot but keeps it, so the lookup still finds a member, now of kind
    // unset.
    EXPECT_EQ(RValue_Kind(SlotOf(m_head)), kRValueUnset);
    EXPECT_EQ(SlotOf(m_outer)->val, 2.0); // only the first holder
}

// ---- Global rows built here ------------------------------------------------------------------------

struct Arguments
{
    // All sixteen slots exist whatever the count says, which lets a test write past the number of
    // arguments passed.
    RValue values[16];
    int32_t count = 0;
};
// The service is a plain function with no context argument, so it reaches the fixture's arguments
// through this pointer.
Arguments* g_Arguments;

// Stands in for a running script: reports how many arguments were passed and how many slots can be
// written.
RValue* ScriptArguments(int32_t* count, int32_t* capacity)
{
    *count = g_Arguments->count;
    *capacity = 16;
    return g_Arguments->values;
}

// Collects the raised events in order as pairs of type and number, in place of running them.
std::vector<std::pair<int32_t, int32_t>> g_EventsRaised;
void PerformEventAll(int32_t type, int32_t number)
{
    g_EventsRaised.push_back({type, number});
}

// Four different numbers, so a row that reads the wrong member of the context is noticed.
void CurrentEvent(ErrorEventContext* out)
{
    *out = ErrorEventContext{3, 4, 5, 6};
}

// Adds game state, script arguments and an event recorder to the registry, which the rows of the
// global variables read through services.
class BuiltinGlobalsTest : public BuiltinRegistryTest
{
  protected:
    void SetUp() override
    {
        BuiltinRegistryTest::SetUp();
        GameState_Init();
        // Gives every slot a valid value, so that writing over it or dropping it later is well
        // defined.
        for (RValue& value : m_arguments.values)
            value = RValue_MakeUndefined();
        g_Arguments = &m_arguments;
        GlobalVariableServices services = {ScriptArguments, PerformEventAll};
        GlobalVariables_SetServices(&services);
        g_EventsRaised.clear();
    }
    void TearDown() override
    {
        for (RValue& value : m_arguments.values)
            RValue_DropRef(&value);
        // The services are taken away while the fixture still exists, because g_Arguments points
        // into it.
        GlobalVariables_SetServices(nullptr);
        GameState_Release();
        BuiltinRegistryTest::TearDown();
    }
    Arguments m_arguments;
};

TEST_F(BuiltinGlobalsTest, ArgumentsOutsideTheCountReadUndefinedOrRaise)
{
    m_arguments.count = 3;
    for (int i = 0; i < 3; ++i)
        m_arguments.values[i] = RValue_MakeReal(10.0 + i);
    EXPECT_EQ(ReadGlobalReal("argument2"), 12.0);
    // A numbered row past the count quietly reads undefined, while the indexed form below raises
    // an error for the same argument.
    EXPECT_EQ(KindOf("argument3"), kRValueUndefined);
    EXPECT_EQ(ReadGlobalReal("argument", 1), 11.0);
    EXPECT_EQ(ErrorOf([] { ReadGlobal("argument", 3); }),
              "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(ErrorOf([] { ReadGlobal("argument", -1); }),
              "illegal access of argument, argument is not provided to script");
    EXPECT_EQ(ReadGlobalReal("argument_count"), 3.0);
    WriteGlobal("argument", 7.0, 20); // 16 or more: argument 0
    EXPECT_EQ(m_arguments.values[0].val, 7.0);
    WriteGlobal("argument5", 9.0);
    // Argument 5 lies past the count of 3 but within the 16 slots, and a write only has to respect
    // the latter.
    EXPECT_EQ(m_arguments.values[5].val, 9.0);
}

TEST_F(BuiltinGlobalsTest, WithoutARunningScriptThereAreNoArguments)
{
    // No services at all, as when no script is running: the count is 0 and reads give undefined
    // without raising an error.
    GlobalVariables_SetServices(nullptr);
    EXPECT_EQ(ReadGlobalReal("argument_count"), 0.0);
    EXPECT_EQ(KindOf("argument0"), kRValueUndefined);
    WriteGlobal("argument0", 1.0); // nowhere to write: nothing happens
}

TEST_F(BuiltinGlobalsTest, Constants)
{
    // NaN never equals itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(ReadGlobalReal("NaN")));
    EXPECT_EQ(ReadGlobalReal("infinity"), INFINITY);
    EXPECT_EQ(KindOf("undefined"), kRValueUndefined);
    RValue invalid = ReadGlobal("pointer_invalid");
    EXPECT_EQ(RValue_Kind(&invalid), kRValuePtr);
    // The invalid pointer has all bits set and so differs from the null pointer, though both are
    // of the pointer kind.
    EXPECT_EQ(reinterpret_cast<intptr_t>(invalid.ptr), -1);
    RValue null = ReadGlobal("pointer_null");
    EXPECT_EQ(RValue_Kind(&null), kRValuePtr);
    EXPECT_EQ(null.ptr, nullptr);
}

TEST_F(BuiltinGlobalsTest, LivesAndHealthRaiseTheirEventsOnlyWhenTheyRunOut)
{
    // An event needs a step from above zero to zero or less. Lives are rounded first, so 2 to 0.4
    // becomes 2 to 0 and raises it. Health keeps its fraction, so 1 to 0.5 stays above zero and
    // raises nothing.
    const struct
    {
        const char* name;
        double from;
        double to;
        bool raised;
    } cases[] = {
        {"lives", 3, 0, true},   {"lives", 0, -1, false},     {"lives", -1, 0, false},  {"lives", 2, 0.4, true},
        {"health", 10, 0, true}, {"health", 0.5, 0.4, false}, {"health", 0, -5, false}, {"health", 1, 0.5, false},
    };
    for (const auto& c : cases)
    {
        WriteGlobal(c.name, c.from);
        // Setting the start value can raise an event itself: health stands at 0.4 after the second
        // health case, and the next one starts by writing 0. Only the second write is to be
        // judged.
        g_EventsRaised.clear();
        WriteGlobal(c.name, c.to);
        // Both events are of type 7 and are told apart by the number, 6 for lives and 9 for
        // health.
        const int32_t number = std::string(c.name) == "lives" ? 6 : 9;
        if (c.raised)
            EXPECT_EQ(g_EventsRaised, (std::vector<std::pair<int32_t, int32_t>>{{7, number}})) << c.name << c.from;
        else
            EXPECT_TRUE(g_EventsRaised.empty()) << c.name << " " << c.from << " -> " << c.to;
    }
    WriteGlobal("lives", 2.5);
    EXPECT_EQ(g_GameState.lives, 2);
}

TEST_F(BuiltinGlobalsTest, GameStateRows)
{
    WriteGlobal("score", 3.5);
    EXPECT_EQ(ReadGlobalReal("score"), 4.0);
    // A strict flag: -1 is not zero and still reads back as 0.
    WriteGlobal("show_lives", -1.0);
    EXPECT_EQ(ReadGlobalReal("show_lives"), 0.0);
    WriteGlobal("show_lives", 1.5);
    EXPECT_EQ(ReadGlobalReal("show_lives"), 1.0);
    // The transition rows keep reading 0 whatever is written to them, and the write raises no
    // error.
    WriteGlobal("transition_kind", 5.0);
    EXPECT_EQ(ReadGlobalReal("transition_kind"), 0.0);
    WriteGlobal("transition_steps", 9.0);
    EXPECT_EQ(ReadGlobalReal("transition_steps"), 0.0);
    WriteGlobal("cursor_sprite", 2.5);
    EXPECT_EQ(ReadGlobalReal("cursor_sprite"), 2.0);
    EXPECT_EQ(ReadGlobalText("caption_lives"), "Lives: ");
    RValue text = RValue_MakeKind(kRValueUnset);
    RValue_InitString(&text, "Ships: ");
    Variable_SetBuiltin(nullptr, Id("caption_lives"), kArrayWholeValueIndex, &text);
    EXPECT_EQ(ReadGlobalText("caption_lives"), "Ships: ");
    EXPECT_EQ(g_GameState.captionLives.pString, text.pString); // shared, not copied
    // Drops the test's own reference only. The game state holds another, so the caption can still
    // be read below.
    RValue_DropRef(&text);
    WriteGlobal("caption_lives", 3.0); // not a string: no change
    EXPECT_EQ(ReadGlobalText("caption_lives"), "Ships: ");
}

TEST_F(BuiltinGlobalsTest, EventErrorAndFontRows)
{
    // With no event source hooked in, the event rows give -1.
    EXPECT_EQ(ReadGlobalReal("event_object"), -1.0);
    RuntimeError_Services().getCurrentEvent = CurrentEvent;
    EXPECT_EQ(ReadGlobalReal("event_type"), 3.0);
    EXPECT_EQ(ReadGlobalReal("event_number"), 4.0);
    EXPECT_EQ(ReadGlobalReal("event_object"), 5.0);
    EXPECT_EQ(ReadGlobalReal("event_action"), 6.0);
    // The services are global and no fixture resets this one, so it is unhooked as soon as it has
    // been used.
    RuntimeError_Services().getCurrentEvent = nullptr;
    // This flag counts 0.5 as set, unlike the strict ones, which round 0.5 to 0.
    WriteGlobal("error_occurred", 0.5);
    EXPECT_EQ(ReadGlobalReal("error_occurred"), 1.0);
    WriteGlobal("error_occurred", 0.4);
    EXPECT_EQ(ReadGlobalReal("error_occurred"), 0.0);
    EXPECT_EQ(ReadGlobalReal("font_texture_page_size"), double(kFontTexturePageSizeDefault));
    // Truncated, since rounding would have given 2049.
    WriteGlobal("font_texture_page_size", 2048.7);
    EXPECT_EQ(FontTexturePageSize_Get(), 2048);
    // The size is global and would otherwise carry over into later tests.
    FontTexturePageSize_Set(kFontTexturePageSizeDefault);
    EXPECT_GE(ReadGlobalReal("current_time"), 0.0);
}

TEST_F(BuiltinGlobalsTest, DirectoriesEndInASeparator)
{
    // A copy is kept, because the calls below replace the global string that it came from.
    char* saved = g_pWorkingDirectory != nullptr ? String_Duplicate(g_pWorkingDirectory) : nullptr;
    // Cleared first, so that the default is taken; further down a directory that is already set is
    // kept.
    LoadSave_SetWorkingDirectory(nullptr);
    WorkingDirectory_SetDefault();
    EXPECT_EQ(ReadGlobalText("working_directory"), "assets/");
    LoadSave_SetWorkingDirectory("data");
    WorkingDirectory_SetDefault(); // already set: kept
    // The separator is added to a name that lacks one, so data is read back as data/.
    EXPECT_EQ(ReadGlobalText("working_directory"), "data/");
    LoadSave_SetWorkingDirectory("data\\");
    // A backslash at the end counts as a separator too, so no slash is added.
    EXPECT_EQ(ReadGlobalText("working_directory"), "data\\");
    LoadSave_SetWorkingDirectory(saved);
    Code_MemFree(saved);
    const std::string program = ReadGlobalText("program_directory");
    // Stops the test on an empty text, because back() on an empty string is undefined.
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    EXPECT_EQ(ReadGlobalText("temp_directory"), ""); // none on this platform
}

TEST_F(BuiltinGlobalsTest, ReadOnlyGlobalsIgnoreWrites)
{
    // The write is dropped without an error, so a script that assigns to such a row runs on and
    // the value stays 0.
    WriteGlobal("game_id", 5.0);
    EXPECT_EQ(ReadGlobalReal("game_id"), 0.0);
    EXPECT_EQ(BuiltinVariable_Row(Id("argument_count"))->canSet, 0);
    EXPECT_EQ(BuiltinVariable_Row(Id("NaN"))->canSet, 0);
}
} // namespace
