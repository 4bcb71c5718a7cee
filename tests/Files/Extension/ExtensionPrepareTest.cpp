// Binding writer-built extension packages to the native test library: calls
// by id, the reserved package and script files left alone, libraries outside
// the bundle refused, the initialisation entry handed the runner interface,
// and the init and final functions (script first, native second, a missing
// one an error).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Extension/Extension.h"
#include "Files/Extension/ExtensionInternal.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "native/CallShapes.h"
#include "support/GameDataChunkAt.h"
#include "support/NativeTestLibrary.h"
#include "support/RuntimeErrorOf.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// Leaves argCount, kind and returnType at the struct's defaults; a test that needs other values
// sets them on the returned record.
GameDataExtensionFunction Function(const std::string& name, const std::string& symbol, int32_t id,
                                   std::vector<int32_t> types)
{
    GameDataExtensionFunction function;
    function.name = name;
    function.externalName = symbol;
    function.id = id;
    function.argTypes = std::move(types);
    return function;
}

// A function found only under its runner-signature name; any arguments.
GameDataExtensionFunction RunnerFunction(const std::string& name, int32_t id)
{
    GameDataExtensionFunction function = Function(name, "zk_runner_sum", id, {});
    function.argCount = -1;
    function.kind = 11;
    return function;
}

// The files are optional entries, but a plain file record converts by itself, so the tests can
// list files directly.
GameDataExtensionPackage Package(const std::string& name, std::vector<std::optional<GameDataExtensionFile>> files)
{
    GameDataExtensionPackage package;
    package.name = name;
    package.files = std::move(files);
    return package;
}

GameDataExtensionFile File(const std::string& name, std::vector<GameDataExtensionFunction> functions)
{
    GameDataExtensionFile file;
    file.fileName = name;
    file.functions = std::move(functions);
    return file;
}

// Counts only the script calls that have the expected form: a non-null self that equals other, and
// no arguments. A call of another form leaves the count alone, so a test that expects 1 checks the
// form and the number of runs together.
int g_ScriptRuns = 0;
RValue* RecordScriptRun(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue**)
{
    if (self != nullptr && self == other && argc == 0)
        ++g_ScriptRuns;
    return result;
}
// One entry serves every script that the fixture loads, whatever the script is called, so a run is
// counted but not told apart by name.
const CompiledCodeEntry kScriptEntry = {"vls_Script_ext_init", CompiledFunction_FromScript(RecordScriptRun), nullptr};

// Runs the whole path from a written image to bound functions: build the image, load the extension
// chunk, load the scripts if there are any, then prepare. The extension tables, the scripts and
// the image pointer are process-wide, so both ends of a test reset the extension state, and the
// teardown also drops the scripts and the image pointer before the base fixture goes.
class ExtensionPrepare : public NativeLibraryTest
{
  protected:
    void SetUp() override
    {
        NativeLibraryTest::SetUp();
        Extension_Init();
        g_ScriptRuns = 0;
    }
    void TearDown() override
    {
        Extension_Init();
        Script_Free();
        // The pointer refers to the bytes of m_image, which die with the fixture, so it is cleared
        // while they still exist.
        g_GameDataImage = {nullptr, 0};
        NativeLibraryTest::TearDown();
    }

    // Loads the packages (and scripts of those names, each bound to the
    // recording function) and prepares them.
    void LoadAndPrepare(const GameDataExtensions& packages, const std::vector<std::string>& scripts = {})
    {
        CGameDataWriter writer;
        writer.SetExtensions(packages);
        if (!scripts.empty())
        {
            GameDataScripts table;
            for (const std::string& name : scripts)
                table.push_back(GameDataScript{name, GameDataCodeRef::Id(0), false});
            writer.SetScripts(table);
        }
        // Kept in a member, not a local, because g_GameDataImage holds a bare pointer to these
        // bytes after this helper returns.
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        // A failed assertion here leaves only this helper, not the test that called it, so the
        // test's own checks still run afterwards.
        ASSERT_TRUE(Extension_Load(TestGameData_ChunkAt(m_image, writer.ChunkOffset("EXTN")))) << m_console.text;
        if (!scripts.empty())
        {
            const GameDataChunk chunk = TestGameData_ChunkAt(m_image, writer.ChunkOffset("SCPT"));
            ASSERT_TRUE(Script_Load(m_image.data() + chunk.dataOffset, int32_t(chunk.length), m_image.data(),
                                    int64_t(m_image.size())));
            // The entries are attached before Extension_Prepare, so the scripts are already
            // callable by the time a test runs the initialisation functions.
            for (int32_t i = 0; i < Script_Count(); ++i)
                Script_Get(i)->compiledEntry = &kScriptEntry;
        }
        ASSERT_TRUE(Extension_Prepare());
    }

    // The call log of the bundle library `name`, "<not loaded>" when the
    // process does not have it loaded.
    std::string LogOf(const std::string& name) const
    {
        const std::filesystem::path path = m_areas.BundleDir() / name;
        // RTLD_NOLOAD gives a handle only when the library is already in the process, so asking
        // for the log cannot load the library and spoil a test that expects it to be absent. A
        // handle that is found counts as one more reference, which the dlclose below gives back.
        void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            return "<not loaded>";
        using LogFn = const char* (*)();
        auto log = reinterpret_cast<LogFn>(dlsym(handle, "zktest_log"));
        // The text is copied into a string before dlclose, since the characters come from the
        // library.
        std::string text = log != nullptr ? log() : "<no log>";
        dlclose(handle);
        return text;
    }

    std::vector<uint8_t> m_image;
};

// Takes over the arguments: one reference of each is dropped after the call, so a test can pass a
// freshly made string without keeping it. The result belongs to the caller, who must drop it when
// it is a string. It starts as undefined, so a real zero in it was written by the call.
RValue Call(int32_t id, std::vector<RValue> args)
{
    RValue result = RValue_MakeUndefined();
    Extension_CallFunctionById(nullptr, nullptr, id, int32_t(args.size()), args.data(), &result);
    for (RValue& arg : args)
        RValue_DropRef(&arg);
    return result;
}

// The returned value owns its string. Pass it to Call, which releases it, or drop it by hand.
RValue Text(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, text);
    return value;
}

// The ids 0, 2 and 5 leave holes on purpose: the table must be indexed by id and not by the
// position of a function in its file. The declared type 2 goes with a number and 1 with a text, as
// the n and t in the symbol names show.
TEST_F(ExtensionPrepare, EveryFunctionIsBoundAndCalledByIdWithItsDeclaredTypes)
{
    AddToBundle("libext.so");
    GameDataExtensionFunction text = Function("ext_text", "zk_shape_n_s", 0, {2});
    text.returnType = 1;
    LoadAndPrepare({Package("Ext", {File("libext.so", {text, Function("ext_nt", "zk_shape_nt_d", 2, {2, 1}),
                                                       RunnerFunction("ext_sum", 5)})})});

    for (int32_t id : {0, 2, 5})
        EXPECT_EQ(Extension_GetBindState(id), 0) << id;
    // These are the id below the range, the holes between the bound ids, and the first id past the
    // highest one. All must read as unbound without a fault.
    for (int32_t id : {-1, 1, 3, 4, 6})
        EXPECT_EQ(Extension_GetBindState(id), -1) << id;
    EXPECT_EQ(Extension_GetExtra(2), 0);
    const CExtensionPackage* package = Extension_GetPackage(0);
    // A bound function points back to its package, which the functions of the reserved package do
    // not.
    EXPECT_EQ(package->files[0]->functions[1]->package, package);

    RValue sum = Call(2, {RValue_MakeReal(3.0), Text("ab")});
    EXPECT_EQ(RValue_Kind(&sum), uint32_t(kRValueReal));
    // The position of an argument is part of the checksum, so passing the two in the wrong order
    // would change the result, not only passing wrong values.
    EXPECT_EQ(sum.val, ZkShape_Weighted(0, 3.0) + ZkShape_Weighted(1, ZkShape_TextValue("ab")));

    RValue textResult = Call(0, {RValue_MakeReal(4.0)});
    char expected[64];
    snprintf(expected, sizeof(expected), kZkShapeTextFormat, ZkShape_Weighted(0, 4.0));
    EXPECT_STREQ(RValue_StringText(&textResult), expected);
    // The string result came from the call and is owned here, so it is released by hand.
    RValue_DropRef(&textResult);

    RValue runner = Call(5, {RValue_MakeReal(2.0), RValue_MakeReal(5.0)});
    EXPECT_EQ(runner.val, ZkShape_Weighted(0, 2.0) + ZkShape_Weighted(1, 5.0));

    // Extension_CallFunction reports an unbound id by returning false and leaves the result as it
    // was. Extension_CallFunctionById, behind the helper Call, gives a real zero for such an id
    // instead.
    RValue unbound = RValue_MakeUndefined();
    EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 3, 0, nullptr, &unbound));
    EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 6, 0, nullptr, &unbound));
    EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, -1, 0, nullptr, &unbound));
    EXPECT_EQ(RValue_Kind(&unbound), uint32_t(kRValueUndefined));
}

TEST_F(ExtensionPrepare, EachLibrarysInitialisationEntryGetsTheWholeRunnerInterface)
{
    AddToBundle("libext.so");
    LoadAndPrepare({Package("Ext", {File("libext.so", {Function("ext_n", "zk_shape_n_d", 0, {2})})})});
    // The log is compared as a whole, so a second run of the entry, or a logged call of some other
    // function during the preparation, would fail the test.
    EXPECT_EQ(LogOf("libext.so"), "ZkExtensionInitialise size=712\nZkExtensionInitialise null=31\n");
    EXPECT_NE(m_console.text.find("test extension: runner interface of 712 bytes\n"), std::string::npos)
        << m_console.text;
}

// Both packages name a library that is present in the bundle and a symbol that it has, so only the
// name of the first package can keep it from being bound.
TEST_F(ExtensionPrepare, TheReservedPackageIsNeverBoundAndItsIdsDoNotSizeTheTable)
{
    AddToBundle("libext.so");
    AddToBundle("libreserved.so");
    LoadAndPrepare({Package("ZekkoGames", {File("libreserved.so", {Function("reserved", "zk_shape_n_d", 900, {2})})}),
                    Package("Ext", {File("libext.so", {Function("ext_n", "zk_shape_n_d", 1, {2})})})});
    // The table is sized by the highest id that may be bound, plus one: 1 + 1 = 2. Had the
    // reserved id counted, the size would be 901.
    EXPECT_EQ(Extension_Table().idCount, 2);
    EXPECT_EQ(Extension_GetBindState(900), -1);
    // Lookup by name and the argument count work from the loaded records, so they answer for a
    // function that has no binding.
    EXPECT_EQ(Extension_FindFunction("reserved"), 900) << "loaded all the same";
    EXPECT_EQ(Extension_GetArgCount(900), 1);
    EXPECT_EQ(Extension_GetPackage(0)->files[0]->functions[0]->package, nullptr);
    EXPECT_EQ(LogOf("libreserved.so"), "<not loaded>");
    EXPECT_EQ(Extension_GetBindState(1), 0);
}

TEST_F(ExtensionPrepare, ScriptFilesAreNeverLoadedAsLibraries)
{
    // Copies of a real library, so that loading one would succeed.
    AddToBundle("ext.vls");
    AddToBundle("ext.vlsx");
    LoadAndPrepare({Package("Ext", {File("ext.vls", {Function("a", "zk_shape_n_d", 0, {2})}),
                                    File("ext.vlsx", {Function("b", "zk_shape_n_d", 1, {2})})})});
    EXPECT_EQ(Extension_GetBindState(0), -1);
    EXPECT_EQ(Extension_GetBindState(1), -1);
    EXPECT_EQ(LogOf("ext.vls"), "<not loaded>");
    EXPECT_EQ(LogOf("ext.vlsx"), "<not loaded>");
    // Together with the two log checks this shows that no load was tried: one that worked would
    // leave the library loaded, and one that failed would leave this line.
    EXPECT_EQ(m_console.text.find("error trying to load"), std::string::npos) << m_console.text;
}

// Every name here leads to a library file that was put in place, so a missing file cannot be the
// cause when a function stays unbound. The absolute path even points into the bundle, which shows
// that the form of the name is judged and not just the place it leads to.
TEST_F(ExtensionPrepare, LibrariesOutsideTheBundleAreRefusedAndNothingIsLoaded)
{
    AddToBundle("libext.so");
    CopyLibraryTo(m_areas.SaveDir() / "libsaved.so");
    const std::string absolute = (m_areas.BundleDir() / "libext.so").string();
    LoadAndPrepare({Package("Ext", {File(absolute, {Function("abs", "zk_shape_n_d", 0, {2})}),
                                    File("../assets/libext.so", {Function("up", "zk_shape_n_d", 1, {2})}),
                                    File("libsaved.so", {Function("saved", "zk_shape_n_d", 2, {2})})})});
    EXPECT_NE(m_console.text.find("Refusing to load native library " + absolute), std::string::npos) << m_console.text;
    EXPECT_NE(m_console.text.find("Refusing to load native library ../assets/libext.so"), std::string::npos);
    EXPECT_EQ(LogOf("libext.so"), "<not loaded>");
    // LogOf looks only in the bundle directory, so the copy in the save area needs its own check
    // by full path.
    EXPECT_FALSE(IsLoaded(m_areas.SaveDir() / "libsaved.so"));
    for (int32_t id : {0, 1, 2})
    {
        RValue result = Call(id, {RValue_MakeReal(1.0)});
        EXPECT_EQ(RValue_Kind(&result), uint32_t(kRValueReal)) << id;
        EXPECT_EQ(result.val, 0.0) << "an unbound function is never called";
    }
}

// The script is found under the initialisation name with vls_Script_ in front. A native function
// of the plain name is bound as well, so both candidates exist and the test shows which one wins.
TEST_F(ExtensionPrepare, AnInitialisationNameThatIsAlsoAScriptRunsTheScript)
{
    AddToBundle("libext.so");
    GameDataExtensionFile file = File("libext.so", {RunnerFunction("ext_init", 0)});
    file.initFunction = "ext_init";
    LoadAndPrepare({Package("Ext", {file})}, {"vls_Script_ext_init"});
    ASSERT_TRUE(Extension_RunInitFunctions());
    EXPECT_EQ(g_ScriptRuns, 1);
    EXPECT_EQ(LogOf("libext.so").find("zk_runner_sum"), std::string::npos) << "the native function is not called";
}

TEST_F(ExtensionPrepare, WithoutAScriptTheNativeFunctionRunsOnATemporaryInstance)
{
    AddToBundle("libext.so");
    // Both functions use the same native symbol, so the initialisation and the finalisation leave
    // the same log line. The test therefore looks for that line twice, the second time from just
    // past the start of the first match.
    GameDataExtensionFile file = File("libext.so", {RunnerFunction("ext_init", 0), RunnerFunction("ext_final", 1)});
    file.initFunction = "ext_init";
    file.finalFunction = "ext_final";
    LoadAndPrepare({Package("Ext", {file})});
    ASSERT_TRUE(Extension_RunInitFunctions());
    ASSERT_TRUE(Extension_RunFinalFunctions());
    const std::string log = LogOf("libext.so");
    // No script has these names, so the native functions run. They get no arguments, but self and
    // other are both set although the test supplies no instance.
    const std::string line = "zk_runner_sum(argc=0, self=set, other=set)\n";
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << "init and final both ran";
}

TEST_F(ExtensionPrepare, AMissingInitialisationOrFinalisationFunctionIsARuntimeError)
{
    AddToBundle("libext.so");
    // The library and its one function are sound, so the errors can come only from the two names
    // that match neither a script nor a function.
    GameDataExtensionFile file = File("libext.so", {Function("ext_n", "zk_shape_n_d", 0, {2})});
    file.initFunction = "nowhere_init";
    file.finalFunction = "nowhere_final";
    LoadAndPrepare({Package("Ext", {file})});
    EXPECT_EQ(RuntimeErrorOf([] { Extension_RunInitFunctions(); }),
              "Could not locate initialization function nowhere_init");
    EXPECT_EQ(RuntimeErrorOf([] { Extension_RunFinalFunctions(); }),
              "Could not locate finalization function nowhere_final");
}

// Both packages use the same library file, and the wanted function is bound by the time the
// initialisation runs. It still does not serve, because the search stays within the package that
// names it.
TEST_F(ExtensionPrepare, AFunctionOfAnotherPackageDoesNotServeAsInitialisationFunction)
{
    AddToBundle("libext.so");
    GameDataExtensionFile first = File("libext.so", {});
    first.initFunction = "other_init";
    LoadAndPrepare(
        {Package("First", {first}), Package("Second", {File("libext.so", {RunnerFunction("other_init", 0)})})});
    EXPECT_EQ(RuntimeErrorOf([] { Extension_RunInitFunctions(); }),
              "Could not locate initialization function other_init");
}

TEST_F(ExtensionPrepare, AsWiredTheRegistryFindsExtensionFunctionsAndCallsThemFromTheirFunctionId)
{
    AddToBundle("libext.so");
    LoadAndPrepare({Package("Ext", {File("libext.so", {Function("ext_nt", "zk_shape_nt_d", 2, {2, 1})})})});
    // Wiring overwrites hook tables shared by the whole process, so both are copied first and put
    // back at the end. The checks in between are all EXPECT and not ASSERT, because a failed
    // ASSERT would leave the test before the tables are restored.
    const CallServices savedCalls = Call_Services();
    const FunctionLookupHooks savedLookups = Function_LookupHooks();
    Wire_CallServices();
    Wire_FunctionLookupHooks();
    int32_t id = 0;
    EXPECT_TRUE(Function_FindByName("ext_nt", &id));
    // A function id is the extension base plus the extension's own id, here base + 2. The id at
    // base + 3 belongs to no function, so its argument count is the value that stands for none.
    EXPECT_EQ(id, kFunctionIdExtensionBase + 2);
    EXPECT_EQ(Builtin_GetArgCount(id), 2);
    EXPECT_EQ(Builtin_GetArgCount(kFunctionIdExtensionBase + 3), kBuiltinNoArgCount);
    RValue args[2] = {RValue_MakeReal(1.0), Text("z")};
    const RValue* result = VM_CallById(nullptr, id, 2, args, nullptr, nullptr);
    EXPECT_EQ(result->val, ZkShape_Weighted(0, 1.0) + ZkShape_Weighted(1, ZkShape_TextValue("z")));
    // VM_CallById leaves the arguments with the caller, so the string is released here; the number
    // needs no release.
    RValue_DropRef(&args[1]);
    Call_Services() = savedCalls;
    Function_LookupHooks() = savedLookups;
}

} // namespace
