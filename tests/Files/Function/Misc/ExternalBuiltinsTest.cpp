// external_define, external_call and external_free as scripts call them:
// the argument checks and their messages, and calls of the test library.
#include "Files/Function/Function_External.h"

#include <string>
#include <vector>

#include "Files/Extension/External.h"
#include "support/NativeTestLibrary.h"
#include "tests/Files/Function/Misc/MiscTestSupport.h"

namespace
{

using namespace misctest;

// Checks which argument lists external_define accepts, and that a defined function can be called
// by its index until its library is freed. The tests build their argument lists with DefineArgs,
// call through the built-in table and compare both the return value and the log that the test
// library keeps of its calls. The fixture sets up the base fixture first and tears it down last,
// so the built-in table lives inside its lifetime.
constexpr const char* kLibrary = "libshapes.so";

class ExternalBuiltinsTest : public NativeLibraryTest
{
  protected:
    void SetUp() override
    {
        NativeLibraryTest::SetUp();
        UseFormat(kNewerFormat);
        AddToBundle(kLibrary);
    }
    void TearDown() override
    {
        Builtin_FreeAll();
        GameHeader_Reset();
        NativeLibraryTest::TearDown();
    }

    // external_define(kLibrary, name, 0, result type, n, types...).
    static std::vector<RValue> DefineArgs(const char* name, double resultType, double n,
                                          const std::vector<double>& types)
    {
        // The count n is passed apart from the types so that a test can make the two disagree.
        // Type 1 stands for a text and 0 for a number.
        std::vector<RValue> args = {S(kLibrary), S(name), R(0), R(resultType), R(n)};
        for (double type : types)
            args.push_back(R(type));
        return args;
    }
};

// Where a list breaks several rules, the earlier check decides: 17 texts are reported as too many
// arguments, not as texts. "n = 2 with eight" has five fixed arguments and three types, one more
// than its count allows.
TEST_F(ExternalBuiltinsTest, DefineChecksItsArgumentsInOrder)
{
    const struct
    {
        const char* what;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"four arguments", {S(kLibrary), S("zk_shape_0_d"), R(0), R(0)}, kExternalDefineArgCountError},
        {"n = 2 with eight", DefineArgs("zk_shape_nn_d", 0, 2, {0, 0, 0}), kExternalDefineArgCountError},
        {"n = 17, types not looked at", DefineArgs("zk_doubles_16_d", 0, 17, std::vector<double>(17, 1)),
         kExternalDefineTooManyArgs},
        {"n = 5 with a text", DefineArgs("zk_doubles_5_d", 0, 5, {0, 0, 0, 1, 0}), kExternalDefineTextArgs},
        {"no such function", DefineArgs("no_such_function", 0, 0, {}), kExternalDefineFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf("external_define", Args(c.args)), c.message) << c.what;
    // A refused definition must not leave an entry behind.
    EXPECT_EQ(External_Count(), 0);
}

TEST_F(ExternalBuiltinsTest, FourTextsAreAcceptedAndCalledWithTheirTexts)
{
    Result index(GameCall("external_define", Args(DefineArgs("zk_shape_tttt_s", 1, 4, {1, 1, 1, 1}))));
    ASSERT_EQ(index.Real(), 0);
    Result result(GameCall("external_call", Args{R(0), S("a"), S("b"), S(""), S("d")}));
    // 97 + 2 * 98 + 3 * 0 + 4 * 100
    EXPECT_EQ(result.Text(), "693");
    EXPECT_EQ(LogOf(0), "zk_shape_tttt_s(\"a\", \"b\", \"\", \"d\")\n");
}

TEST_F(ExternalBuiltinsTest, CallRunsTheFunctionAndANegativeIndexGivesMinusOne)
{
    Result index(GameCall("external_define", Args(DefineArgs("zk_doubles_5_d", 0, 5, {0, 0, 0, 0, 0}))));
    ASSERT_EQ(index.Real(), 0);
    // Drops what was logged so far, so the last check sees only the calls made below.
    ClearLogOf(0);
    // The function weights each argument by its position, so swapped or lost arguments would
    // change the sum of 15.
    EXPECT_EQ(Call("external_call", Args{R(0), R(1), R(1), R(1), R(1), R(1)}), 1 + 2 + 3 + 4 + 5);
    EXPECT_EQ(Call("external_call", Args{R(-1), R(1), R(1), R(1), R(1), R(1)}), -1);
    EXPECT_EQ(Call("external_call", Args{}), -1);
    // A valid index with too few arguments gives 0, not the -1 of a bad index. The single log line
    // below proves that none of the refused calls reached the library.
    EXPECT_EQ(Call("external_call", Args{R(0), R(1)}), 0) << "too few arguments";
    EXPECT_EQ(LogOf(0), "zk_doubles_5_d(1, 1, 1, 1, 1)\n");
}

// After the free, index 0 gives 0 instead of running the function. Defining it again returns index
// 0 once more, and calls work as before.
TEST_F(ExternalBuiltinsTest, FreeUnbindsTheLibrarysFunctions)
{
    Result index(GameCall("external_define", Args(DefineArgs("zk_shape_n_d", 0, 1, {0}))));
    ASSERT_EQ(index.Real(), 0);
    EXPECT_EQ(Call("external_call", Args{R(0), R(3)}), 3);
    Result freed(GameCall("external_free", Args{S(kLibrary)}));
    EXPECT_EQ(Call("external_call", Args{R(0), R(3)}), 0);
    Result again(GameCall("external_define", Args(DefineArgs("zk_shape_n_d", 0, 1, {0}))));
    EXPECT_EQ(again.Real(), 0);
    EXPECT_EQ(Call("external_call", Args{R(0), R(3)}), 3);
}

} // namespace
