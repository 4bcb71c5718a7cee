// The unit layer's member access, method binding and calls, instance creation
// and script comparisons, on real instances with the game's link record bound
// as the loader binds it.
#include "game/GameCode.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RValueCompare.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variables.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "game/GameRefs.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// GameMaker reads numbers from 100000 up as instance ids and lower ones as object indices, so each
// of these targets a single instance.
constexpr int32_t kFirstId = 100001;
constexpr int32_t kSecondId = 100002;
// An id no instance holds.
constexpr int32_t kMissingId = 100999;
// Both instances belong to this object, so only the id tells them apart.
constexpr int32_t kObject = 0;
constexpr int32_t kCreatedId = 100500;

// What the probe method and the instance_create_depth stand-in saw.
struct Seen
{
    int32_t self = -1;
    int32_t other = -1;
    int32_t argc = -1;
    std::vector<double> args;
};

// Global because Probe and FakeCreate are plain functions that cannot capture the fixture. SetUp
// resets it for each test.
Seen s_Seen;

// A null instance gives -1, the same as the initial value in Seen, so only argc proves that a call
// took place.
int32_t IdOf(CInstance* instance)
{
    return instance != nullptr ? instance->id : -1;
}

// Has the compiled-script form, in which the arguments are an array of pointers; FakeCreate, in
// the built-in form, gets the values side by side.
RValue* Probe(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args)
{
    s_Seen.self = IdOf(self);
    s_Seen.other = IdOf(other);
    s_Seen.argc = argc;
    // Arguments are appended, so a second call in one test would extend the list and not replace
    // it.
    for (int32_t i = 0; i < argc; ++i)
        s_Seen.args.push_back(RValue_ToReal(args[i]));
    *result = RValue_MakeUndefined();
    return result;
}

void FakeCreate(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    s_Seen.self = IdOf(self);
    s_Seen.argc = argc;
    for (int i = 0; i < argc; ++i)
        s_Seen.args.push_back(RValue_ToReal(&args[i]));
    result = RValue_MakeReal(kCreatedId);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and name instances
// through the id constants. The tests compare with "<no error>" to detect that nothing was raised.
std::string ErrorOf(void (*work)())
{
    return RuntimeErrorOf(work);
}

// Provides two live instances of one object, so that a write or call that lands on the wrong one
// is noticed.
class GameCodeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_Seen = Seen();
        Builtin_FreeAll();
        Special_RegisterBuiltins();
        // Registered before the bind steps so that the name can be found. Any argument count is
        // accepted, which leaves the count for the test to check.
        ASSERT_GE(Builtin_Register("instance_create_depth", &FakeCreate, kBuiltinAnyArgCount, 0), 0);
        BuiltinVariableAccessors_Reset();
        BuiltinVariables_Init();
        Wire_VariableNameServices();
        Variable_InitTables(0, 0);
        GameRefs_Reset();
        // The unit table is empty because these tests call the unit layer directly and run no
        // unit.
        ASSERT_NE(GameCode_FillLinkRecordWithUnits(&m_link, nullptr, 0), nullptr);
        CompiledCode_Install(&m_link);
        // The two halves of binding run back to back, since there is no game data to walk between
        // them.
        ASSERT_TRUE(CompiledCode_BindBeforeWalk());
        ASSERT_TRUE(CompiledCode_BindAfterWalk());
        // The id map comes first, because the tests look the instances up by id.
        InstanceIdMap_Init();
        m_first = NewInstance(kFirstId);
        m_second = NewInstance(kSecondId);
    }

    void TearDown() override
    {
        InstanceIdMap_DeleteAll();
        GC_ReleaseGlobalRoots();
        GC_ThreadStop();
        // The record is a member of this fixture, so the installed pointer must not outlast the
        // test.
        CompiledCode_Install(nullptr);
        Variable_FreeTables();
        Builtin_FreeAll();
        BuiltinVariable_FreeAll();
        BuiltinVariableAccessors_Reset();
        GameRefs_Reset();
    }

    static CInstance* NewInstance(int32_t id)
    {
        CInstance* instance = CInstance_New(id, kObject, false, 0, 0);
        instance->SetId(id, true);
        return instance;
    }

    CompiledCodeLink m_link = {};
    CInstance* m_first = nullptr;
    CInstance* m_second = nullptr;
};

// ---- Members through a value --------------------------------------------------------------

TEST_F(GameCodeTest, InstanceValueDesignatesTheInstanceItself)
{
    const RValue value = GameCode_InstanceValue(m_first);
    EXPECT_EQ(RValue_Kind(&value), kRValueObject);
    // Comparing the address rules out a value that wraps a copy.
    EXPECT_EQ(value.ptr, m_first);
}

// The same write and read through the two forms a target takes: the id an
// instance variable holds, and the instance value `@@This@@` gives.
TEST_F(GameCodeTest, MemberWriteAndReadReachTheDesignatedInstance)
{
    struct Case
    {
        const char* name;
        RValue target;
        double written;
    };
    const Case cases[] = {
        {"instance id", RValue_MakeReal(kSecondId), 2},
        {"instance value", GameCode_InstanceValue(m_second), 3},
    };
    // The first instance holds 100 throughout; the last check of each pass shows that the write
    // did not reach it.
    GameCode_SetInstanceVariable(m_first, GameVar::hStep, RValue_MakeReal(100));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows write 2 and then 3, so the second row cannot pass on what the first one left
        // behind.
        GameCode_SetMember(c.target, GameVar::hStep, RValue_MakeReal(c.written));
        EXPECT_EQ(GameCode_InstanceReal(m_second, GameVar::hStep), c.written);
        HeldValue read;
        read.value = GameCode_GetMember(c.target, GameVar::hStep);
        EXPECT_EQ(RValue_Kind(&read.value), kRValueReal);
        EXPECT_EQ(RValue_ToReal(&read.value), c.written);
        EXPECT_EQ(GameCode_InstanceReal(m_first, GameVar::hStep), 100);
    }
}

// The member keeps its own counted reference: the writer's value may go.
TEST_F(GameCodeTest, MemberWriteKeepsAStringAfterTheWriterReleasesIt)
{
    {
        // The inner block ends this hold before the read. Had the member only borrowed the string,
        // the read below would find a released one.
        HeldValue text;
        RValue_SetString(&text.value, "north");
        GameCode_SetMember(RValue_MakeReal(kFirstId), GameVar::state, text.value);
    }
    HeldValue read;
    // Written through the id and read through the instance value, so both target forms meet in the
    // same member.
    read.value = GameCode_GetMember(GameCode_InstanceValue(m_first), GameVar::state);
    ASSERT_EQ(RValue_Kind(&read.value), kRValueString);
    EXPECT_STREQ(RValue_StringText(&read.value), "north");
}

// A write through an id that names no instance is a script error, not a
// silent loss: a vanished controller or button shows.
TEST_F(GameCodeTest, MemberWriteToAMissingInstanceRaisesTheRuntimeError)
{
    const std::string message =
        ErrorOf([] { GameCode_SetMember(RValue_MakeReal(kMissingId), GameVar::hStep, RValue_MakeReal(1)); });
    EXPECT_NE(message.find("Unable to find any instance for object index '100999'"), std::string::npos) << message;
}

TEST_F(GameCodeTest, MemberReadFromAMissingInstanceRaisesTheRuntimeError)
{
    const std::string message = ErrorOf(
        []
        {
            HeldValue read;
            read.value = GameCode_GetMember(RValue_MakeReal(kMissingId), GameVar::hStep);
        });
    // Any raised error passes; the wording is left open here.
    EXPECT_NE(message, "<no error>");
}

TEST_F(GameCodeTest, MemberReadOfAVariableTheInstanceLacksRaisesTheRuntimeError)
{
    const std::string message = ErrorOf(
        []
        {
            HeldValue read;
            // The instance exists but vStep was never set on it, so this reaches the
            // missing-variable error and not the missing-instance one.
            read.value = GameCode_GetMember(RValue_MakeReal(kFirstId), GameVar::vStep);
        });
    EXPECT_NE(message.find("Unable to get variable"), std::string::npos) << message;
}

// ---- Methods --------------------------------------------------------------------------------

// target.method(args): the method's self is the instance it was bound to,
// whoever calls it; the caller is its other; the arguments pass through.
TEST_F(GameCodeTest, MemberMethodRunsWithItsBoundInstanceAsSelfAndTheCallerAsOther)
{
    // Bound to the second instance and called from the first, so swapping self and other would
    // show.
    GameCode_BindInstanceMethod(m_second, GameVar::posCheck, &Probe);
    HeldValue bound;
    bound.value = GameCode_GetInstanceVariable(m_second, GameVar::posCheck);
    EXPECT_EQ(RValue_Kind(&bound.value), kRValueObject);

    GameCode_CallMember(m_first, RValue_MakeReal(kSecondId), GameVar::posCheck,
                        {RValue_MakeReal(4), RValue_MakeReal(5)});
    EXPECT_EQ(s_Seen.self, kSecondId);
    EXPECT_EQ(s_Seen.other, kFirstId);
    EXPECT_EQ(s_Seen.argc, 2);
    EXPECT_EQ(s_Seen.args, (std::vector<double>{4, 5}));
}

TEST_F(GameCodeTest, OwnMethodRunsWithTheInstanceAsSelfAndOther)
{
    GameCode_BindInstanceMethod(m_first, GameVar::posCheck, &Probe);
    GameCode_CallOwnMethod(m_first, GameVar::posCheck, {});
    EXPECT_EQ(s_Seen.self, kFirstId);
    EXPECT_EQ(s_Seen.other, kFirstId);
    // Zero means the probe ran with an empty list; -1 would mean it never ran.
    EXPECT_EQ(s_Seen.argc, 0);
}

TEST_F(GameCodeTest, MemberMethodOfAMissingInstanceRaisesTheRuntimeErrorAndRunsNothing)
{
    // Bound on a live instance, so the missing target is the only reason for the call to fail.
    GameCode_BindInstanceMethod(m_second, GameVar::posCheck, &Probe);
    const std::string message =
        ErrorOf([] { GameCode_CallMember(nullptr, RValue_MakeReal(kMissingId), GameVar::posCheck, {}); });
    EXPECT_NE(message, "<no error>");
    EXPECT_EQ(s_Seen.argc, -1);
}

// ---- Creation and comparisons -------------------------------------------------------------------

TEST_F(GameCodeTest, CreatePassesPlaceDepthAndObjectAndGivesTheNewId)
{
    HeldValue created;
    // The four numbers all differ, so a change in their order shows in the recorded arguments.
    created.value = GameCode_Create(m_first, m_second, 10, 20, -5, 7);
    EXPECT_EQ(RValue_ToReal(&created.value), kCreatedId);
    EXPECT_EQ(s_Seen.self, kFirstId);
    EXPECT_EQ(s_Seen.args, (std::vector<double>{10, 20, -5, 7}));
}

TEST_F(GameCodeTest, CompareOrdersAsScriptCodeDoes)
{
    struct Case
    {
        double a;
        double b;
        int expected;
    };
    // Within the engine's epsilon (1e-5) numbers are equal.
    const Case cases[] = {{1, 1, 0}, {1, 1 + 1e-6, 0}, {1, 1.001, -1}, {2, 1, 1}, {-3, 0, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + " <=> " + std::to_string(c.b));
        // The plain-number form and the value form must agree on every row. For example, 1 and
        // 1.000001 differ by less than 1e-5 and give 0, while 1 and 1.001 give -1.
        EXPECT_EQ(GameCode_CompareReal(c.a, c.b), c.expected);
        EXPECT_EQ(GameCode_Compare(RValue_MakeReal(c.a), RValue_MakeReal(c.b)), c.expected);
    }
    HeldValue left;
    HeldValue right;
    RValue_SetString(&left.value, "Artist");
    RValue_SetString(&right.value, "Artist");
    EXPECT_EQ(GameCode_Compare(left.value, right.value), 0);
    RValue_SetString(&right.value, "Original");
    // Only inequality is required for different texts; the sign is not fixed here.
    EXPECT_NE(GameCode_Compare(left.value, right.value), 0);
    // Undefined against a number does not compare, and raises nothing.
    EXPECT_EQ(GameCode_Compare(RValue_MakeUndefined(), RValue_MakeReal(0)), kCompareIncomparable);
}

} // namespace
