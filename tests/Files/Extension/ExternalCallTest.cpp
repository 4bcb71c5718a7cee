// Defining and calling native functions of the test library: every call
// shape, the name variants, redefines, mismatched calls, freeing, the
// runner-signature form, "-ext" and RegisterCallbacks.
#include "Files/Extension/External.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/SharedString.h"
#include "support/NativeTestLibrary.h"
#include "tests/Files/IO/AsyncTestSupport.h"
#include "tests/native/CallShapes.h"

namespace
{

// The bare name as a script gives it. Loading puts the bundle prefix in front, so the recorded
// path is assets/libshapes.so.
constexpr const char* kLibrary = "libshapes.so";

// Script values handed to a call; strings are released with the holder.
class Values
{
  public:
    Values() = default;
    // A copy would hold the same string references and drop them a second time when it is
    // destroyed.
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;
    ~Values()
    {
        for (RValue& value : m_values)
            RValue_DropRef(&value);
    }
    Values& Real(double x)
    {
        m_values.push_back(RValue_MakeReal(x));
        return *this;
    }
    Values& Text(const char* text)
    {
        RValue value = RValue_MakeUndefined();
        RValue_InitString(&value, text);
        m_values.push_back(value);
        return *this;
    }
    // Takes over the value's reference, since the destructor drops it along with the rest. The
    // caller must not release it too.
    Values& Value(RValue value)
    {
        m_values.push_back(value);
        return *this;
    }
    int32_t Count() const { return int32_t(m_values.size()); }
    // The pointer holds only until the next value is added, because the vector may then move its
    // storage.
    RValue* Data() { return m_values.data(); }

  private:
    std::vector<RValue> m_values;
};

// A call's result, released when it goes.
struct CallResult
{
    // Starts as undefined and not as zero, so a test that expects a real 0 proves that the call
    // wrote one.
    RValue value = RValue_MakeUndefined();
    CallResult() = default;
    CallResult(const CallResult&) = delete;
    CallResult& operator=(const CallResult&) = delete;
    ~CallResult() { RValue_DropRef(&value); }
    // The comparison is exact. The tests use small whole numbers and halves, which a double holds
    // without rounding, so no tolerance is needed.
    bool IsReal(double x) const { return RValue_Kind(&value) == kRValueReal && value.val == x; }
    std::string Text() const { return RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : "<no text>"; }
};

void Call(int32_t index, Values& args, CallResult& result, CInstance* self = nullptr, CInstance* other = nullptr)
{
    External_Call(self, other, index, args.Count(), args.Data(), &result.value);
}

// Defines a function that takes only numbers. The zero-filled kinds array works because the number
// kind is zero, and it has the maximum length so that every valid count can be read from it.
int32_t DefineNumbers(const char* library, const char* symbol, int32_t count, int32_t resultKind = kExternalArgNumber)
{
    const int32_t kinds[kExternalMaxArgs] = {};
    return External_Define(library, symbol, kExternalCallPlain0, count, kinds, resultKind);
}

// One plain shape: its argument kinds and result kind.
struct Shape
{
    std::vector<int32_t> kinds;
    int32_t resultKind;

    // Builds the symbol that the test library exports for this shape. A number and a text with a
    // number result give zk_shape_nt_d, no arguments give zk_shape_0_d, and five numbers with a
    // text result give zk_doubles_5_s. Past four arguments only numbers are allowed, so the count
    // replaces the letters.
    std::string Symbol() const
    {
        std::string name;
        if (kinds.size() > size_t(kExternalMaxMixedArgs))
            name = "zk_doubles_" + std::to_string(kinds.size());
        else
        {
            name = "zk_shape_";
            for (int32_t kind : kinds)
                name += kind == kExternalArgText ? 't' : 'n';
            if (kinds.empty())
                name += '0';
        }
        return name + (resultKind == kExternalArgText ? "_s" : "_d");
    }
};

// All 31 mixes of up to four numbers and texts and 5 to 16 numbers, each
// with both result kinds.
std::vector<Shape> EveryShape()
{
    std::vector<Shape> shapes;
    for (int32_t resultKind : {kExternalArgNumber, kExternalArgText})
    {
        for (size_t count = 0; count <= size_t(kExternalMaxMixedArgs); count++)
        {
            // Each mask is one mix, so a count of n gives 2 to the power n shapes: 1 + 2 + 4 + 8 +
            // 16 = 31. A count of zero still makes one pass and adds the empty shape.
            for (unsigned mask = 0; mask < (1u << count); mask++)
            {
                Shape shape{std::vector<int32_t>(count), resultKind};
                // Bit i stands for argument i, and a set bit means text. With two arguments, mask
                // 1 gives a text followed by a number.
                for (size_t i = 0; i < count; i++)
                    shape.kinds[i] = ((mask >> i) & 1u) != 0 ? kExternalArgText : kExternalArgNumber;
                shapes.push_back(shape);
            }
        }
        // Counts 5 to 16 add 12 shapes for each result kind, so the list has 2 * (31 + 12) = 86
        // entries.
        for (size_t count = kExternalMaxMixedArgs + 1; count <= size_t(kExternalMaxArgs); count++)
            shapes.push_back(Shape{std::vector<int32_t>(count, kExternalArgNumber), resultKind});
    }
    return shapes;
}

class ExternalCallTest : public NativeLibraryTest
{
  protected:
    void SetUp() override
    {
        NativeLibraryTest::SetUp();
        AddToBundle(kLibrary);
    }
};

TEST_F(ExternalCallTest, EveryShapeReturnsTheChecksumOfItsArguments)
{
    const std::vector<Shape> shapes = EveryShape();
    ASSERT_EQ(shapes.size(), size_t(2 * (31 + 12)));
    // Four texts are enough, because texts occur only in shapes of at most four arguments. They
    // differ in length and letters, so that mixed-up texts can be noticed.
    const char* const texts[] = {"a", "bc", "def", "ghij"};
    for (const Shape& shape : shapes)
    {
        const std::string symbol = shape.Symbol();
        const int32_t index = External_Define(kLibrary, symbol.c_str(), kExternalCallPlain0,
                                              int32_t(shape.kinds.size()), shape.kinds.data(), shape.resultKind);
        ASSERT_GE(index, 0) << symbol;
        Values args;
        double expected = 0;
        for (size_t i = 0; i < shape.kinds.size(); i++)
        {
            if (shape.kinds[i] == kExternalArgText)
            {
                args.Text(texts[i]);
                expected += ZkShape_Weighted(i, ZkShape_TextValue(texts[i]));
            }
            else
            {
                // Gives 0.5, 3.5, 6.5 and so on: distinct values with a fraction, so swapped
                // arguments or a cut to whole numbers would change the sum. For two numbers the
                // checksum is 0.5 * 1 + 3.5 * 2 = 7.5.
                args.Real(0.5 + double(i) * 3);
                expected += ZkShape_Weighted(i, 0.5 + double(i) * 3);
            }
        }
        CallResult result;
        Call(index, args, result);
        if (shape.resultKind == kExternalArgText)
        {
            char text[64];
            snprintf(text, sizeof(text), kZkShapeTextFormat, expected);
            EXPECT_EQ(result.Text(), text) << symbol;
        }
        else
            EXPECT_TRUE(result.IsReal(expected)) << symbol << " gave " << result.value.val << ", not " << expected;
    }
}

// Every value is converted to what its position declares. In a number position integers and
// booleans become doubles, while undefined and pointers become 0. In a text position a number
// passes a null pointer. The library's log shows what the native function really received, which a
// checksum could hide.
TEST_F(ExternalCallTest, ArgumentsFollowTheDeclaredKindNotTheValuesKind)
{
    const int32_t kinds[] = {kExternalArgNumber, kExternalArgText, kExternalArgText, kExternalArgNumber};
    const int32_t index = External_Define(kLibrary, "zk_shape_nttn_d", kExternalCallPlain0, 4, kinds, 0);
    ASSERT_GE(index, 0);
    struct Case
    {
        const char* what;
        RValue first;
        const char* expected;
    };
    char pointed[] = "ptr";
    const Case cases[] = {
        {"int32", RValue_MakeInt32(7), "zk_shape_nttn_d(7, \"x\", null, 2)\n"},
        {"int64", RValue_MakeInt64(-9), "zk_shape_nttn_d(-9, \"x\", null, 2)\n"},
        {"bool", RValue_MakeBool(true), "zk_shape_nttn_d(1, \"x\", null, 2)\n"},
        {"undefined", RValue_MakeUndefined(), "zk_shape_nttn_d(0, \"x\", null, 2)\n"},
        {"pointer", RValue_MakePtr(pointed), "zk_shape_nttn_d(0, \"x\", null, 2)\n"},
    };
    for (const Case& c : cases)
    {
        // The log grows from call to call, so it is emptied before each case to allow an exact
        // comparison.
        ClearLogOf(index);
        // Texts: a string, then a number (which passes no text).
        Values args;
        args.Value(c.first).Text("x").Real(5).Real(2);
        CallResult result;
        Call(index, args, result);
        EXPECT_EQ(LogOf(index), c.expected) << c.what;
    }
    // A pointer value in a text position passes its pointer.
    ClearLogOf(index);
    Values args;
    args.Real(1).Value(RValue_MakePtr(pointed)).Text("y").Real(3);
    CallResult result;
    Call(index, args, result);
    EXPECT_EQ(LogOf(index), "zk_shape_nttn_d(1, \"ptr\", \"y\", 3)\n");
}

// Only libx_linux.so exists, so the load must fail four times before the fifth attempt finds it.
// The recorded path is that of the variant that loaded, not the name given.
TEST_F(ExternalCallTest, ANameFindsItsVariantAfterOneLinePerFailedName)
{
    AddToBundle("libx_linux.so");
    const int32_t index = DefineNumbers("x.so", "zk_shape_nn_d", 2);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(External_GetFunction(index)->libraryPath, "assets/libx_linux.so");
    // The name as given, then the variants in order ("%s.so" first, which
    // gives the name again), one line per attempt that failed.
    const std::string tried[] = {"assets/x.so", "assets/x.so", "assets/libx.so", "assets/x_linux.so"};
    std::string expected;
    for (const std::string& name : tried)
        expected += "error trying to load " + name + " - " + name + ": ";
    std::string lines;
    for (size_t at = 0; at < m_console.text.size();)
    {
        const size_t end = m_console.text.find('\n', at);
        const std::string line = m_console.text.substr(at, end - at);
        // The text after the first colon and space is the system's own reason, which differs
        // between platforms, so each line is cut there before it is compared.
        if (line.rfind("error trying to load", 0) == 0)
            lines += line.substr(0, line.find(": ") + 2);
        // When the last line has no line break, find returns npos, and the position moves to the
        // end of the text to stop the loop.
        at = end == std::string::npos ? m_console.text.size() : end + 1;
    }
    EXPECT_EQ(lines, expected) << m_console.text;
    Values args;
    args.Real(1).Real(2);
    CallResult result;
    Call(index, args, result);
    EXPECT_TRUE(result.IsReal(5));
}

TEST_F(ExternalCallTest, NoVariantLoadsOrTheNameHasNoDotGivesMinusOne)
{
    EXPECT_EQ(DefineNumbers("absent.so", "zk_shape_0_d", 0), -1);
    // The second count includes the first, as the console is not cleared between them: 1 + 16 = 17
    // lines, then one more for the name without a dot.
    EXPECT_EQ(ConsoleCount("error trying to load"), 17u) << "the name and its 16 variants";
    EXPECT_EQ(DefineNumbers("absent", "zk_shape_0_d", 0), -1);
    EXPECT_EQ(ConsoleCount("error trying to load"), 18u) << "no '.': no variants";
    EXPECT_EQ(External_Count(), 0);
}

// The library and symbol together identify a function. Defining the pair again overwrites its
// record in place, so an index that was handed out earlier stays valid but follows the new
// description.
TEST_F(ExternalCallTest, DefiningTwiceGivesTheSameIndexAndTheNewDescription)
{
    const int32_t first = DefineNumbers(kLibrary, "zk_shape_nn_d", 2);
    const int32_t other = DefineNumbers(kLibrary, "zk_shape_n_d", 1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(other, first + 1);
    EXPECT_EQ(External_GetFunction(other)->library, External_GetFunction(first)->library) << "one handle per library";
    const int32_t kinds[] = {kExternalArgNumber};
    EXPECT_EQ(External_Define(kLibrary, "zk_shape_nn_d", kExternalCallPlain0, 1, kinds, 0), first);
    EXPECT_EQ(External_Count(), 2);
    EXPECT_EQ(External_GetFunction(first)->argCount, 1);
    // The old description no longer matches: two arguments call nothing.
    Values two;
    // The native function would give 5 for these values, so the 0 shows that the new count of one
    // argument is what the call is checked against.
    two.Real(1).Real(2);
    CallResult result;
    Call(first, two, result);
    EXPECT_TRUE(result.IsReal(0));
}

// The number of values must equal the declared count. Nothing is cut off or filled up: both too
// few and too many give 0 without entering the library, as the empty log confirms.
TEST_F(ExternalCallTest, ACallThatDoesNotMatchItsDefinitionGivesZeroAndCallsNothing)
{
    const int32_t index = DefineNumbers(kLibrary, "zk_shape_nnn_d", 3);
    ASSERT_GE(index, 0);
    ClearLogOf(index);
    Values fewer;
    fewer.Real(1).Real(2);
    Values more;
    more.Real(1).Real(2).Real(3).Real(4);
    for (Values* args : {&fewer, &more})
    {
        CallResult result;
        Call(index, *args, result);
        EXPECT_TRUE(result.IsReal(0));
    }
    EXPECT_EQ(LogOf(index), "");
    // Indexes outside the list and undefined call kinds do nothing either.
    for (int32_t bad : {-1, index + 1, 1 << 30})
    {
        CallResult result;
        Call(bad, fewer, result);
        EXPECT_TRUE(result.IsReal(0)) << bad;
    }
    const int32_t kinds[kExternalMaxArgs] = {};
    // The two values in fewer fit this function's count, so the call kind is the only thing that
    // can stop the call.
    const int32_t odd = External_Define(kLibrary, "zk_shape_nn_d", 7, 2, kinds, 0);
    ASSERT_GE(odd, 0);
    CallResult result;
    Call(odd, fewer, result);
    EXPECT_TRUE(result.IsReal(0));
    // The log belongs to the library and not to one function, so reading it through the first
    // index also covers the calls made through the second.
    EXPECT_EQ(LogOf(index), "");
}

// The refusals cover too many arguments, a text in a list longer than four, a negative count, a
// missing kinds array, and a missing library or symbol name.
TEST_F(ExternalCallTest, DescriptionsThatHaveNoShapeAreRefused)
{
    // One element longer than the maximum, so the array really has as many kinds as the oversized
    // count claims.
    const int32_t numbers[kExternalMaxArgs + 1] = {};
    const int32_t textFifth[] = {0, 0, 0, 0, kExternalArgText};
    EXPECT_EQ(External_Define(kLibrary, "zk_doubles_16_d", 0, kExternalMaxArgs + 1, numbers, 0), -1);
    EXPECT_EQ(External_Define(kLibrary, "zk_doubles_5_d", 0, 5, textFifth, 0), -1);
    EXPECT_EQ(External_Define(kLibrary, "zk_shape_n_d", 0, -1, numbers, 0), -1);
    EXPECT_EQ(External_Define(kLibrary, "zk_shape_n_d", 0, 1, nullptr, 0), -1);
    EXPECT_EQ(External_Define(nullptr, "zk_shape_n_d", 0, 1, numbers, 0), -1);
    EXPECT_EQ(External_Define(kLibrary, nullptr, 0, 1, numbers, 0), -1);
    EXPECT_EQ(External_Count(), 0);
    // An empty console means that the description was checked before a load was tried.
    EXPECT_EQ(m_console.text, "") << "nothing was loaded";
}

// The library has to be opened to find out that the symbol is missing, so the failed define must
// also close it again.
TEST_F(ExternalCallTest, AMissingSymbolAddsNoRecordAndKeepsNoLibrary)
{
    EXPECT_EQ(DefineNumbers(kLibrary, "no_such_function", 0), -1);
    EXPECT_EQ(External_Count(), 0);
    EXPECT_FALSE(IsLoaded(m_areas.BundleDir() / kLibrary));
}

// Freeing works by library, not by function: both records lose their shared handle in one call.
// The records themselves stay in the list, which keeps the indexes steady, and a new define of the
// same symbol fills its old place.
TEST_F(ExternalCallTest, FreedFunctionsGiveZeroUntilDefinedAgain)
{
    const int32_t sum = DefineNumbers(kLibrary, "zk_shape_nn_d", 2);
    const int32_t one = DefineNumbers(kLibrary, "zk_shape_n_d", 1);
    ASSERT_GE(one, 0);
    External_Free(kLibrary);
    EXPECT_EQ(External_GetFunction(sum)->library, nullptr);
    EXPECT_EQ(External_GetFunction(one)->library, nullptr);
    EXPECT_FALSE(IsLoaded(m_areas.BundleDir() / kLibrary)) << "closed once, and so unloaded";
    Values two;
    two.Real(1).Real(2);
    {
        CallResult result;
        Call(sum, two, result);
        EXPECT_TRUE(result.IsReal(0));
    }
    // Defined again: the same index, callable once more.
    EXPECT_EQ(DefineNumbers(kLibrary, "zk_shape_nn_d", 2), sum);
    ClearLogOf(sum);
    CallResult result;
    Call(sum, two, result);
    EXPECT_TRUE(result.IsReal(5));
    EXPECT_EQ(LogOf(sum), "zk_shape_nn_d(1, 2)\n");
    // The other function of the library shares the new handle when defined.
    EXPECT_EQ(DefineNumbers(kLibrary, "zk_shape_n_d", 1), one);
    EXPECT_EQ(External_GetFunction(one)->library, External_GetFunction(sum)->library);
}

// A library can be freed by the full path it was loaded from, as here, or by the bare name, as in
// the test above. A null or unrelated name leaves the records untouched.
TEST_F(ExternalCallTest, FreeMatchesTheLoadedPathAndNothingElse)
{
    const int32_t index = DefineNumbers(kLibrary, "zk_shape_0_d", 0);
    ASSERT_GE(index, 0);
    External_Free("libother.so");
    External_Free(nullptr);
    EXPECT_NE(External_GetFunction(index)->library, nullptr);
    External_Free("assets/libshapes.so");
    EXPECT_EQ(External_GetFunction(index)->library, nullptr);
}

TEST_F(ExternalCallTest, TheRunnerSignatureFunctionGetsTheValuesAndFillsTheResult)
{
    // Four declared arguments; the runner form ignores the description.
    const int32_t index = DefineNumbers(kLibrary, "zk_runner_sum", 4);
    ASSERT_GE(index, 0);
    // The helper asked for a plain call, but the define recognised the symbol and stored the
    // runner form in its place.
    EXPECT_EQ(External_GetFunction(index)->callKind, kExternalCallRunner);
    ClearLogOf(index);
    Values args;
    args.Real(2).Text("skipped").Real(3);
    CallResult result;
    // Any non-null address will do as an instance, since the function's log tells only whether
    // self and other are set.
    int self = 0;
    Call(index, args, result, reinterpret_cast<CInstance*>(&self), nullptr);
    // The text adds nothing but keeps its place, so the 3 in third position counts three times: 2
    // * 1 + 3 * 3 = 11. The call also goes through with three values although four were declared.
    EXPECT_TRUE(result.IsReal(2 + 3 * 3));
    EXPECT_EQ(LogOf(index), "zk_runner_sum(argc=3, self=set, other=null)\n");
}

// The switch is set after both defines, so it is tested when a function is called, not when it is
// defined. The plain call gives 0 instead of the 5 its values would yield, and both functions
// share one log, so the single line there shows that only the runner form ran.
TEST_F(ExternalCallTest, UnderTheExtSwitchOnlyRunnerSignatureFunctionsRun)
{
    const int32_t plain = DefineNumbers(kLibrary, "zk_shape_nn_d", 2);
    const int32_t runner = DefineNumbers(kLibrary, "zk_runner_sum", 2);
    ASSERT_GE(runner, 0);
    External_SetPlainCallsDisabled(true);
    ClearLogOf(plain);
    Values args;
    args.Real(1).Real(2);
    CallResult plainResult;
    Call(plain, args, plainResult);
    EXPECT_TRUE(plainResult.IsReal(0));
    CallResult runnerResult;
    Call(runner, args, runnerResult);
    EXPECT_TRUE(runnerResult.IsReal(5));
    EXPECT_EQ(LogOf(plain), "zk_runner_sum(argc=2, self=null, other=null)\n");
}

TEST_F(ExternalCallTest, AnEventPostedThroughRegisterCallbacksFromAnotherThreadReachesTheGame)
{
    AsyncTest_Start();
    // The hook is a lambda without captures, which can reach this list only because it is static.
    // A static list outlives the test, so it is cleared first in case the test runs more than
    // once.
    static std::vector<std::string> seen;
    seen.clear();
    Async_SetEventHook(
        [](int kind, int32_t map)
        {
            seen.push_back(std::to_string(kind) + " " + AsyncTest_MapString(map, "type") + " " +
                           std::to_string(int(AsyncTest_MapReal(map, "value"))));
        });
    const int32_t index = DefineNumbers(kLibrary, "RegisterCallbacks", 4);
    ASSERT_GE(index, 0);
    EXPECT_EQ(LogOf(index), "RegisterCallbacks(all set)\n") << "called at once, by the define";
    // The event comes from another thread but is handed to the hook here, when the requests are
    // processed on the thread of the test.
    Async_ProcessRequests();
    // The hook is process-wide, so it is removed before the comparison and cannot add to the list
    // in a later test.
    Async_SetEventHook(nullptr);
    // The hook joins the kind, type and value with spaces, and comparing the whole list also
    // proves that exactly one event arrived.
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(kAsyncEventSystem) + " zktest_callback 42"}));
}

} // namespace
