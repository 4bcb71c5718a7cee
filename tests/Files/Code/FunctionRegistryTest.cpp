/*
 * Checks the table of built-in functions: registration, growth, lookup by name, argument counts
 * and the call itself. An id is the position in the table, while scripts and extensions have their
 * own id ranges, reached through hooks that the tests replace. The table and the hooks are global,
 * so the fixture empties them around each test and ids start at 0 again. Calls go through
 * Builtin_Call, which publishes the running function's name for error messages and puts the former
 * name back afterwards.
 */
#include "Files/Code/FunctionRegistry.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// HandlerA and HandlerB are told apart by address in most checks; their differing results keep the
// two bodies distinct.
void HandlerA(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(1.0);
}

void HandlerB(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result = RValue_MakeReal(2.0);
}

// Every test starts with an empty registry and no script or extension table.
class FunctionRegistryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Builtin_FreeAll();
        Function_LookupHooks() = {};
        RuntimeError_Services() = {};
    }
    void TearDown() override
    {
        Builtin_FreeAll();
        Function_LookupHooks() = {};
    }
};

TEST_F(FunctionRegistryTest, IdsAreRegistrationIndicesAndEntriesKeepTheirFields)
{
    EXPECT_EQ(Builtin_Register("draw_text", HandlerA, 3, 0), 0);
    EXPECT_EQ(Builtin_Register("show_debug_message", HandlerB, kBuiltinAnyArgCount, 1), 1);
    BuiltinRecord* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Builtin_Get(1, &entry, &handler, &argc));
    EXPECT_STREQ(entry->name, "show_debug_message");
    EXPECT_EQ(handler, HandlerB);
    EXPECT_EQ(argc, kBuiltinAnyArgCount);
    EXPECT_EQ(entry->reserved, kBuiltinReserved);
}

struct RowsCase
{
    const char* name;
    bool withOptional;
    std::vector<std::string> expected; // "name/count/handler" in id order
};

// Rows go in in their order: a twin right after its row with the row's
// handler and count, an optional row only when asked for, a row without a
// handler as it is; the release-mode handler is not registered.
TEST_F(FunctionRegistryTest, RowsRegisterInOrderWithTwinsAndOptionalRowsOnRequest)
{
    // The values in a row are its name, handler, argument count, optional mark, twin name and
    // release-mode handler. Fields left out at the end are zero or null, so "plain" is not
    // optional and has no twin.
    const BuiltinRow rows[] = {
        {"colour_first", HandlerA, 2, false, "color_first"},
        {"layer_only", HandlerB, 1, true},
        {"plain", HandlerB, kBuiltinAnyArgCount},
        {"placeholder", nullptr, 0},
        {"checked", HandlerA, 3, false, nullptr, HandlerB},
        {"optional_colour", HandlerA, 4, true, "optional_color"},
        {"last", HandlerB, 0},
    };
    // With the optional rows seven rows become nine entries, as two of them add a twin. Without
    // them both optional rows go, and so does the twin of "optional_colour", leaving six. The -1
    // in "plain/-1/B" is kBuiltinAnyArgCount.
    const RowsCase cases[] = {
        {"with the optional rows",
         true,
         {"colour_first/2/A", "color_first/2/A", "layer_only/1/B", "plain/-1/B", "placeholder/0/-", "checked/3/A",
          "optional_colour/4/A", "optional_color/4/A", "last/0/B"}},
        {"without them",
         false,
         {"colour_first/2/A", "color_first/2/A", "plain/-1/B", "placeholder/0/-", "checked/3/A", "last/0/B"}},
    };
    for (const RowsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied for each case, as the loop below reads the ids from 0.
        Builtin_FreeAll();
        Builtin_RegisterRows(rows, c.withOptional);
        std::vector<std::string> seen;
        for (int32_t id = 0; id < Builtin_Count(); ++id)
        {
            BuiltinRecord* entry = nullptr;
            ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
            const char* handler = entry->handler == HandlerA ? "A" : entry->handler == HandlerB ? "B" : "-";
            seen.push_back(std::string(entry->name) + "/" + std::to_string(entry->argumentCount) + "/" + handler);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(FunctionRegistryTest, GrowsBy500WheneverFull)
{
    EXPECT_EQ(Builtin_Capacity(), 0);
    Builtin_Register("f0", HandlerA, 0, 0);
    EXPECT_EQ(Builtin_Capacity(), kBuiltinGrowth);
    // The loop brings the total to 501, one more than the first block holds, which forces the
    // second growth. Each entry gets its own number as argument count, so a misplaced entry would
    // show.
    for (int i = 1; i < 501; ++i)
        Builtin_Register(("f" + std::to_string(i)).c_str(), HandlerA, i, 0);
    EXPECT_EQ(Builtin_Count(), 501);
    EXPECT_EQ(Builtin_Capacity(), 2 * kBuiltinGrowth);
    // Entries written before the block moved are intact.
    BuiltinRecord* entry = nullptr;
    // Fetched after the growth, since a pointer taken earlier would refer to the block that was
    // moved. Entry 499 is the last one of the first block.
    ASSERT_TRUE(Builtin_Get(499, &entry, nullptr, nullptr));
    EXPECT_STREQ(entry->name, "f499");
    EXPECT_EQ(entry->argumentCount, 499);
    int32_t id = -7;
    EXPECT_TRUE(Function_FindByName("f500", &id));
    EXPECT_EQ(id, 500);

    Builtin_FreeAll();
    EXPECT_EQ(Builtin_Count(), 0);
    EXPECT_EQ(Builtin_Capacity(), 0);
    // Lookup must forget the names as well, or it would return ids into a table that has been
    // freed.
    EXPECT_FALSE(Function_FindByName("f0", &id));
}

TEST_F(FunctionRegistryTest, NameRegisteredTwiceResolvesToTheFirst)
{
    // Takes id 0, so that the first "twice" gets id 1 and can't be confused with a default of
    // zero.
    Builtin_Register("other", HandlerA, 0, 0);
    Builtin_Register("twice", HandlerA, 1, 0);
    Builtin_Register("twice", HandlerB, 2, 0);
    int32_t id = -7;
    ASSERT_TRUE(Function_FindByName("twice", &id));
    EXPECT_EQ(id, 1);

    // Replacing follows the same rule as lookup and changes the first entry of that name, so id 1
    // turns from HandlerA to HandlerB.
    Builtin_ReplaceHandler("twice", HandlerB);
    BuiltinHandler handler = nullptr;
    Builtin_Get(1, nullptr, &handler, nullptr);
    EXPECT_EQ(handler, HandlerB);
    Builtin_ReplaceHandler("missing", HandlerA); // changes nothing
    Builtin_Get(0, nullptr, &handler, nullptr);
    EXPECT_EQ(handler, HandlerA);
}

TEST_F(FunctionRegistryTest, EmptyOrUnknownNameIsNotFound)
{
    Builtin_Register("known", HandlerA, 0, 0);
    // Set to 5 before each lookup, to show that a failed one writes kFunctionIdNone and doesn't
    // leave the old id behind.
    int32_t id = 5;
    EXPECT_FALSE(Function_FindByName("", &id));
    EXPECT_EQ(id, kFunctionIdNone);
    id = 5;
    EXPECT_FALSE(Function_FindByName(nullptr, &id));
    EXPECT_EQ(id, kFunctionIdNone);
    id = 5;
    // Names are compared with case, so "Known" doesn't find "known".
    EXPECT_FALSE(Function_FindByName("Known", &id));
    EXPECT_EQ(id, kFunctionIdNone);
}

TEST_F(FunctionRegistryTest, UnknownIdLeavesTheOutputsAlone)
{
    Builtin_Register("only", HandlerA, 2, 0);
    // A made-up address that is only compared and never followed; it shows whether a failed lookup
    // touched the pointer.
    BuiltinRecord* entry = reinterpret_cast<BuiltinRecord*>(0x10);
    BuiltinHandler handler = HandlerB;
    int32_t argc = 77;
    // With one entry registered, these are the id below the table, the one just past its end, and
    // the first script id.
    for (int32_t id : {-1, 1, kFunctionIdScriptBase})
    {
        EXPECT_FALSE(Builtin_Get(id, &entry, &handler, &argc));
        EXPECT_EQ(entry, reinterpret_cast<BuiltinRecord*>(0x10));
        EXPECT_EQ(handler, HandlerB);
        EXPECT_EQ(argc, 77);
    }
}

TEST_F(FunctionRegistryTest, NamesLongerThan63CharactersAreRefused)
{
    const std::string longest(kBuiltinNameMaxLength, 'n');
    const std::string tooLong(kBuiltinNameMaxLength + 1, 'n');
    EXPECT_EQ(Builtin_Register(longest.c_str(), HandlerA, 0, 0), 0);
    // One character over the limit refuses the whole registration. The count stays at 1, so a
    // refused name doesn't use up an id.
    EXPECT_EQ(Builtin_Register(tooLong.c_str(), HandlerB, 0, 0), kFunctionIdNone);
    EXPECT_EQ(Builtin_Register(nullptr, HandlerB, 0, 0), kFunctionIdNone);
    EXPECT_EQ(Builtin_Count(), 1);
    int32_t id = -7;
    EXPECT_TRUE(Function_FindByName(longest.c_str(), &id));
    EXPECT_EQ(id, 0);
    // A cut copy of the long name would have been found here.
    EXPECT_FALSE(Function_FindByName(tooLong.c_str(), &id));
}

// ---- Id ranges --------------------------------------------------------------------------

int32_t ExtensionArgCount(int32_t id)
{
    // Receives the id counted from the start of the extension range, so kFunctionIdExtensionBase +
    // 4 arrives here as 4.
    return id == 4 ? 2 : kBuiltinNoArgCount;
}

TEST_F(FunctionRegistryTest, ArgCountFollowsTheIdRange)
{
    Builtin_Register("a", HandlerA, 3, 0);
    Builtin_Register("b", HandlerA, kBuiltinAnyArgCount, 0);
    struct Case
    {
        int32_t id;
        int32_t expected;
    };
    // With no hook set, the id alone decides. Ids in the table give their own count, and the
    // script range up to kFunctionIdExtensionBase - 1 accepts any number. Negative ids, ids
    // between the table and the scripts, and extension ids give kBuiltinNoArgCount.
    const Case withoutExtensions[] = {
        {0, 3},
        {1, kBuiltinAnyArgCount},
        {2, kBuiltinNoArgCount}, // the count itself
        {-3, kBuiltinNoArgCount},
        {99999, kBuiltinNoArgCount},
        {kFunctionIdScriptBase, kBuiltinAnyArgCount},
        {kFunctionIdExtensionBase - 1, kBuiltinAnyArgCount},
        {kFunctionIdExtensionBase + 4, kBuiltinNoArgCount},
    };
    for (const Case& c : withoutExtensions)
        EXPECT_EQ(Builtin_GetArgCount(c.id), c.expected) << c.id;

    Function_LookupHooks().extensionGetArgCount = ExtensionArgCount;
    EXPECT_EQ(Builtin_GetArgCount(kFunctionIdExtensionBase + 4), 2);
    EXPECT_EQ(Builtin_GetArgCount(kFunctionIdExtensionBase), kBuiltinNoArgCount);
}

int32_t ScriptIndex(const char* name)
{
    return std::string(name) == "scr_move" ? 7 : -1;
}

int32_t ExtensionFunction(const char* name)
{
    std::string n(name);
    if (n == "ext_call")
        return 12;
    // Claims "scr_move" as well, so the test can show that a script wins over an extension of the
    // same name.
    return n == "scr_move" ? 3 : -1;
}

TEST_F(FunctionRegistryTest, ScriptsThenExtensionsHideBuiltins)
{
    Builtin_Register("scr_move", HandlerA, 0, 0);
    Builtin_Register("ext_call", HandlerA, 0, 0);
    Builtin_Register("plain", HandlerA, 0, 0);
    Function_LookupHooks().scriptFindIndex = ScriptIndex;
    Function_LookupHooks().extensionFindFunction = ExtensionFunction;
    int32_t id = -7;
    // This name is known to all three sources and resolves to the script, 7 past the script base.
    // "ext_call" skips the scripts and takes the extension's 12, and "plain" falls through to its
    // table position, 2.
    ASSERT_TRUE(Function_FindByName("scr_move", &id));
    EXPECT_EQ(id, kFunctionIdScriptBase + 7);
    ASSERT_TRUE(Function_FindByName("ext_call", &id));
    EXPECT_EQ(id, kFunctionIdExtensionBase + 12);
    ASSERT_TRUE(Function_FindByName("plain", &id));
    EXPECT_EQ(id, 2);
}

// ---- The call path ----------------------------------------------------------------------

std::string s_nameDuringCall;

void RecordingHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Copied into a string because the global pointer is set back when the call ends.
    s_nameDuringCall = g_pCurrentBuiltinName;
    result = RValue_MakeReal(argc);
    if (argc > 0)
        ZkGI32(args, 0);
}

TEST_F(FunctionRegistryTest, CallMakesTheEntryTheCurrentBuiltinForItsDuration)
{
    const char* before = g_pCurrentBuiltinName;
    int32_t id = Builtin_Register("instance_create", RecordingHandler, kBuiltinAnyArgCount, 0);
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
    RValue result = RValue_MakeUndefined();
    Builtin_Call(entry, result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(s_nameDuringCall, "instance_create");
    EXPECT_EQ(result.val, 0.0);
    // Compares the pointers, not the text: the very same former name must be back.
    EXPECT_EQ(g_pCurrentBuiltinName, before);
}

TEST_F(FunctionRegistryTest, ReaderErrorsNameTheCalledBuiltinAndTheNameIsRestored)
{
    const char* before = g_pCurrentBuiltinName;
    int32_t id = Builtin_Register("ds_list_add", RecordingHandler, kBuiltinAnyArgCount, 0);
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
    RValue arg = RValue_MakeUndefined();
    RValue result = RValue_MakeUndefined();
    try
    {
        Builtin_Call(entry, result, nullptr, nullptr, 1, &arg);
        FAIL() << "no exception";
    }
    catch (const ZkVLSException& e)
    {
        // The reader knows only index 0 and reports it as argument 1. The function's name in the
        // message comes from the current built-in set by the call.
        EXPECT_STREQ(e.Message(), "ds_list_add argument 1 incorrect type (undefined) expecting a Number (ZkGI32)");
    }
    // The handler left by an exception, so the name must be restored during unwinding as well.
    // Otherwise later errors would be reported under "ds_list_add".
    EXPECT_EQ(g_pCurrentBuiltinName, before);
}

TEST_F(FunctionRegistryTest, EntryWithoutHandlerLeavesTheResult)
{
    int32_t id = Builtin_Register("nothing", nullptr, 0, 0);
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
    RValue result = RValue_MakeUndefined();
    // A null handler, as placeholder rows have, is skipped without an error and the result keeps
    // its undefined value.
    Builtin_Call(entry, result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(RValue_Kind(&result), uint32_t(kRValueUndefined));
}

// Reads its third argument whatever the count, as fixed-count handlers do.
const RValue* s_argsSeen = nullptr;

void ThirdArgumentHandler(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Kept for its address only, to show whether the handler got the caller's array or a copy.
    s_argsSeen = args;
    result = RValue_MakeReal(ZkGI32(args, 2));
}

TEST_F(FunctionRegistryTest, FewerArgumentsThanTheEntryReadsArriveAsUndefinedNotPastTheArray)
{
    int32_t id = Builtin_Register("part_type_life", ThirdArgumentHandler, 3, 0);
    BuiltinRecord* entry = nullptr;
    ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));

    // One value on the heap: a read of the third would be past its end.
    auto one = std::make_unique<RValue[]>(1);
    one[0] = RValue_MakeReal(7.0);
    RValue result = RValue_MakeUndefined();
    try
    {
        // The entry declares three arguments and gets one. The call must supply the missing two as
        // undefined, so the reader fails with a clear message about argument 3 instead of reading
        // beyond the single value.
        Builtin_Call(entry, result, nullptr, nullptr, 1, one.get());
        FAIL() << "no exception";
    }
    catch (const ZkVLSException& e)
    {
        EXPECT_STREQ(e.Message(), "part_type_life argument 3 incorrect type (undefined) expecting a Number (ZkGI32)");
    }

    RValue three[3] = {RValue_MakeReal(1.0), RValue_MakeReal(2.0), RValue_MakeReal(3.0)};
    Builtin_Call(entry, result, nullptr, nullptr, 3, three);
    EXPECT_EQ(result.val, 3.0);
    // Padding is needed only for short calls, so with all three values present no copy is made.
    EXPECT_EQ(s_argsSeen, three) << "a full call passes the caller's array";
}

} // namespace
