// Loads the test compiled game the way the loader does (link record, script
// chunk, name references) and runs it: ids come only from the references,
// and a runtime error deep inside reports every compiled frame.
#include "tests/Files/Code/CompiledGame/GameCode.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Run/Wiring.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace testgame;

// Adds only when exactly two arguments arrive and otherwise gives 0.0, so a call with the wrong
// count shows up as a wrong result instead of a read past the arguments.
void AddBuiltin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result = RValue_MakeReal(argc == 2 ? ZkGR(args, 0) + ZkGR(args, 1) : 0.0);
}

void OtherBuiltin(RValue&, CInstance*, CInstance*, int, RValue*) {}

bool ReadNothing(CInstance*, int32_t, RValue*)
{
    return false;
}

bool WriteNothing(CInstance*, int32_t, RValue*)
{
    return false;
}

// The game data's script chunk: scr_outer and scr_inner, each bound to its
// compiled-code entry. Offsets are from the image's start; 0 is never used.
std::vector<uint8_t> BuildScriptChunk(uint32_t* chunkAt)
{
    // Four filler bytes come first, so the first string starts at offset 4 and nothing real has
    // offset 0.
    std::vector<uint8_t> image(4, 0);
    auto word = [&image](uint32_t value)
    {
        const uint32_t at = uint32_t(image.size());
        // Words are written lowest byte first: the value 2 becomes the bytes 2, 0, 0, 0. The
        // returned offset is where the word starts.
        for (int i = 0; i < 4; ++i)
            image.push_back(uint8_t(value >> (8 * i)));
        return at;
    };
    auto text = [&image](const char* value)
    {
        const uint32_t at = uint32_t(image.size());
        // The extra 1 copies the terminating zero, which ends the name inside the image.
        image.insert(image.end(), value, value + std::char_traits<char>::length(value) + 1);
        return at;
    };
    // Data is laid down before whatever refers to it, so each offset is known when it is written:
    // the names, then a record per script (name offset, code table index), then the chunk itself
    // with its count and record offsets.
    const uint32_t outerName = text(g_IdOuter.name);
    const uint32_t innerName = text(g_IdInner.name);
    const uint32_t outerRecord = word(outerName);
    word(uint32_t(kCodeOuter));
    const uint32_t innerRecord = word(innerName);
    word(uint32_t(kCodeInner));
    *chunkAt = word(2);
    // The order here sets the script indices. scr_outer is first and gets index 0, hence id
    // 100000, and scr_inner gets index 1, hence id 100001.
    word(outerRecord);
    word(innerRecord);
    return image;
}

// Holds what must outlast the load. The runtime keeps a pointer to the link record, so it cannot
// be a local of SetUpTestSuite. The two ids start at -1 and are filled in from the registrations.
struct LoadedGame
{
    CompiledCodeLink link = {};
    std::vector<uint8_t> image;
    int32_t addId = -1;
    int32_t xIndex = -1;
};

LoadedGame& Game()
{
    static LoadedGame game;
    return game;
}

// Every name reference of the game's code, whose ids the load fills in.
NameRef* const kGameRefs[] = {&g_RefScore, &g_RefX,      &g_RefHp,   &g_RefSpeed, &g_FnOuter, &g_FnInner,
                              &g_FnAdd,    &g_FnUnknown, &g_IdOuter, &g_IdInner,  &g_IdStep,  &g_IdMethod};
constexpr size_t kGameRefCount = sizeof(kGameRefs) / sizeof(kGameRefs[0]);

// Copies the exception's trace into plain strings, innermost frame first. A trace that holds no
// array gives an empty list.
std::vector<std::string> StackTraceTexts(const ZkVLSException& e)
{
    std::vector<std::string> texts;
    RefDynamicArrayOfRValue* array = RValue_GetArray(&e.stacktrace);
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        texts.push_back(RValue_StringText(Array_ElementAt(array, i)));
    return texts;
}

// Loads the game once for the whole suite and lets every test run against it. Tests may add code
// records and change the game's step and call counters, which are reset around each test, but they
// must leave the tables, scripts and resolved ids as they found them.
class CompiledGameTest : public ::testing::Test
{
  protected:
    // The loader's steps, once per run of the suite.
    static void SetUpTestSuite()
    {
        // Ids are saved one by one before anything resolves, because they do not share one
        // starting value: some, such as g_RefHp's, are assigned in advance.
        for (size_t i = 0; i < kGameRefCount; ++i)
            s_unresolvedIds[i] = kGameRefs[i]->id;
        s_roots = new TestRootContainer();
        LoadedGame& game = Game();
        // Earlier registrations make sure no id is what a fixed guess would be.
        BuiltinVariable_Add("filler_variable", &ReadNothing, &WriteNothing);
        BuiltinVariable_Add("x", &ReadNothing, &WriteNothing);
        // The index is read back after registration instead of being written into the tests, as it
        // depends on what was registered earlier. addId below follows the same rule.
        game.xIndex = BuiltinVariable_Find("x");
        for (const char* name : {"filler_a", "filler_b", "filler_c"})
            Builtin_Register(name, &OtherBuiltin, 0, 0);
        game.addId = Builtin_Register(kAddBuiltinName, &AddBuiltin, 2, 0);
        Script_InstallServices();
        Wire_FunctionLookupHooks();
        Wire_InstanceCodeServices();

        // The order matters: the link is filled before it is installed, and the references are
        // resolved only after the globals, built-ins and scripts they name have been registered.
        // g_FnOuter, for instance, can get id 100000 only once scr_outer is loaded as script 0.
        GameCode_FillLinkRecord(&game.link);
        CompiledCode_Install(&game.link);
        CompiledCode_RegisterGlobals(&game.link);
        uint32_t chunkAt = 0;
        game.image = BuildScriptChunk(&chunkAt);
        // The chunk runs from its count word to the end of the image, 12 bytes for a count and two
        // offsets. The image start is passed separately because the offsets are measured from
        // there, not from the chunk.
        ASSERT_TRUE(Script_Load(game.image.data() + chunkAt, int32_t(game.image.size() - chunkAt), game.image.data(),
                                int64_t(game.image.size())));
        CompiledCode_ResolveVariables(&game.link);
        CompiledCode_ResolveFunctions(&game.link);
        ASSERT_TRUE(Script_Prepare());
    }

    void SetUp() override
    {
        g_StepInput = 0.0;
        g_StepOutput = 0.0;
        g_MethodCalls = 0;
    }

    // Drops the code records a test made with Code_Add. The loaded game itself stays for the next
    // test.
    void TearDown() override { Code_FreeTable(); }

    // The load undone: the next load (a repeated run) registers into empty
    // tables and resolves references that hold their ids as compiled.
    static void TearDownTestSuite()
    {
        Script_Free();
        Object_ReleasePlainStructPrototype();
        CompiledCode_Install(nullptr);
        Variable_FreeTables();
        Builtin_FreeAll();
        BuiltinVariable_FreeAll();
        for (size_t i = 0; i < kGameRefCount; ++i)
            kGameRefs[i]->id = s_unresolvedIds[i];
        // The roots go last, after the scripts, prototype and tables whose objects may be rooted
        // there have been released.
        delete s_roots;
        s_roots = nullptr;
    }

    // Where the loaded game roots its objects (the class prototypes among
    // them) for the whole suite.
    static inline TestRootContainer* s_roots = nullptr;
    static inline int32_t s_unresolvedIds[kGameRefCount] = {};
};

TEST_F(CompiledGameTest, VariableReferencesResolveByName)
{
    EXPECT_EQ(g_RefX.id, Game().xIndex);
    EXPECT_LT(g_RefX.id, 10000) << "a built-in variable ends with its built-in index";
    EXPECT_GE(g_RefScore.id, kUserVariableIdBase);
    EXPECT_EQ(Variable_FindGlobal("score"), 0) << "the first reference is a global variable";
    EXPECT_EQ(Variable_GlobalCount(), kGlobalCount);
    // A reference compiled with an id keeps it, and its name is registered under that id, so
    // lookups work both ways. g_RefSpeed gets its id during the load and must not be given the one
    // hp already holds.
    EXPECT_EQ(g_RefHp.id, kHpUserId) << "a pre-assigned user id stays";
    EXPECT_STREQ(Variable_GetLoadedName(kHpUserId), "hp");
    EXPECT_EQ(Variable_FindUserId("hp"), kHpUserId);
    EXPECT_GE(g_RefSpeed.id, kUserVariableIdBase);
    EXPECT_NE(g_RefSpeed.id, kHpUserId);
}

TEST_F(CompiledGameTest, FunctionReferencesResolveByName)
{
    // A script's function id is 100000 plus its script index, while a built-in keeps the id its
    // registration returned. A name that matches neither resolves to -1 and does not make the load
    // fail.
    EXPECT_EQ(g_FnOuter.id, 100000 + 0);
    EXPECT_EQ(g_FnInner.id, 100000 + 1);
    EXPECT_EQ(g_FnAdd.id, Game().addId);
    EXPECT_EQ(g_FnUnknown.id, -1);
}

TEST_F(CompiledGameTest, CodeEntriesTakeTheirScriptIdOrKeepThePreassignedOne)
{
    EXPECT_EQ(g_IdOuter.id, 100000 + 0);
    EXPECT_EQ(g_IdInner.id, 100000 + 1);
    // The step event and the method are not in the script chunk, so no script index replaces their
    // ids. They keep 100000 plus their position in the code table.
    EXPECT_EQ(g_IdStep.id, 100000 + kCodeStep);
    EXPECT_EQ(g_IdMethod.id, 100000 + kCodeMethod);
}

TEST_F(CompiledGameTest, ScriptsAreBoundToTheirCompiledEntries)
{
    ASSERT_EQ(Script_Count(), 2);
    EXPECT_EQ(Script_Get(0)->compiledEntry, &g_CodeTable[kCodeOuter]);
    EXPECT_EQ(Script_Get(1)->compiledEntry, &g_CodeTable[kCodeInner]);
    // A script bound to a compiled entry has no code record. Its function is reached through
    // compiledEntry.
    EXPECT_EQ(Script_Get(0)->code, nullptr);
    EXPECT_EQ(Script_FindByFunction(g_CodeTable[kCodeInner].function), Script_Get(1));
    // The lookup by name returns the function id, 100001, and not the script index 1.
    EXPECT_EQ(Script_FindByName("scr_inner"), 100001);
    EXPECT_EQ(CodeData_EntryCount(), kCodeCount) << "the code count replaces the game data's";
    EXPECT_NE(Method_SharedPrototype(), nullptr);
}

TEST_F(CompiledGameTest, TheStepEventRunsThroughBothScriptsAndTheBuiltin)
{
    // Code_Add takes a code table index and returns the index of the new record, which is the one
    // Code_GetByIndex expects.
    const int32_t index = Code_Add(kCodeStep);
    CCode* step = Code_GetByIndex(index);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->scriptFlagOrStart, 0) << "an object event is not a script function";
    g_StepInput = 20.0;
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(CCode_Execute(nullptr, nullptr, step, &result));
    // The results in this suite fit 2 * (n + 1): 20 gives 42 here, and the direct script runs
    // below turn 4 into 10 and 1 into 4.
    EXPECT_EQ(g_StepOutput, 42.0);
    EXPECT_EQ(g_StackHead, nullptr);
}

TEST_F(CompiledGameTest, AScriptRunsByIdWithItsArguments)
{
    RValue argument = RValue_MakeReal(4.0);
    const ScriptArguments arguments{1, &argument};
    RValue result = RValue_MakeUndefined();
    ASSERT_TRUE(Script_Run(g_FnOuter.id, nullptr, nullptr, 1, &result, &arguments));
    EXPECT_EQ(result.val, 10.0);
    EXPECT_EQ(RValue_Kind(&argument), uint32_t(kRValueReal)) << "compiled callees leave arguments alone";
}

TEST_F(CompiledGameTest, ALongArgumentListReachesTheCompiledScript)
{
    // Forty arguments, of which only the first is not zero. The result of 4.0 shows that the first
    // one arrived in place and the other 39 did not disturb it.
    std::vector<RValue> values(40, RValue_MakeReal(0.0));
    values[0] = RValue_MakeReal(1.0);
    const ScriptArguments arguments{int32_t(values.size()), values.data()};
    RValue result = RValue_MakeUndefined();
    ASSERT_TRUE(Script_Run(g_FnOuter.id, nullptr, nullptr, arguments.count, &result, &arguments));
    EXPECT_EQ(result.val, 4.0);
}

TEST_F(CompiledGameTest, ARuntimeErrorInsideAScriptReportsEveryFrame)
{
    const int32_t index = Code_Add(kCodeStep);
    // One is added on the way in, so -3 reaches scr_inner as -2, the number the message reports.
    g_StepInput = -3.0;
    RValue result = RValue_MakeUndefined();
    try
    {
        CCode_Execute(nullptr, nullptr, Code_GetByIndex(index), &result);
        // Reached only if the event returns normally, so a missing error fails the test instead of
        // passing silently.
        FAIL() << "no error";
    }
    catch (const ZkVLSException& e)
    {
        EXPECT_STREQ(e.Message(), "scr_inner: negative argument -2");
        // Each frame carries the line it had reached when the error was raised, from the failing
        // script out to the event that started it.
        EXPECT_EQ(StackTraceTexts(e), (std::vector<std::string>{
                                          "vls_Script_scr_inner (line 7)",
                                          "vls_Script_scr_outer (line 4)",
                                          "vls_Object_obj_game_Step_0 (line 2)",
                                      }));
    }
    EXPECT_EQ(g_StackHead, nullptr) << "every frame unlinked itself on the way out";
}

TEST_F(CompiledGameTest, TheMethodRunsAsAScriptFunctionAndAsAMethodValue)
{
    const int32_t index = Code_Add(kCodeMethod);
    CCode* code = Code_GetByIndex(index);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->scriptFlagOrStart, 1);
    RValue result = RValue_MakeUndefined();
    CCode_Execute(nullptr, nullptr, code, &result);
    EXPECT_EQ(g_MethodCalls, 1);

    RValue method = RValue_MakeUndefined();
    // Wraps the compiled function as a script and then as a method value with no bound self. The
    // second call thus goes through the method path and not through the code record used above.
    RValue_NewMethod(&method, CompiledFunction_AsScript(g_CodeTable[kCodeMethod].function), nullptr);
    RValue called = RValue_MakeUndefined();
    Code_CallMethod(nullptr, nullptr, &called, 0, &method, nullptr);
    EXPECT_EQ(g_MethodCalls, 2);
    // The second call returns 2.0, the same number the call counter now holds, so the return value
    // is shown to come back through the method call.
    EXPECT_EQ(RValue_ToReal(&called), 2.0);
}

} // namespace
