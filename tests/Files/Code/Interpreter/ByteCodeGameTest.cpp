// A byte-code game under the real runner: the bytecode test program (a link
// record without a code table) on game data whose code entries hold
// assembled byte code. Create and Step events, a global shared between them,
// a script with arguments, a with-block over two instances, try and catch,
// show_debug_message and game_end; and an uncaught error under "-headless",
// whose report names the unit and its source line.
#include "support/ByteCodeUnit.h"
#include "support/TestGameRun.h"
#include "tools/bytecode/BytecodeAssembler.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Object indices are positions in the list given to SetObjects, obj_main first and obj_helper
// second. The placements in Room and the literal 1 before pushenv in kCreateCode both depend on
// that order, so reordering the list means changing them too.
constexpr int32_t kMainObject = 0;
constexpr int32_t kHelperObject = 1;

GameDataByteCodeUnit Unit(const std::string& name, const std::string& source, const std::string& code)
{
    return ByteCodeTest_Unit(name, source, code);
}

const char* const kAddSource = "return argument0 + argument1;\n";
// Both arguments are values already, so the sum can be returned without a conversion. For the call
// in Create this is 2 + 3, which gives 5.
const char* const kAddCode = ".args 2\n"
                             ".line 1\n"
                             "push.v argument.argument0\n"
                             "push.v argument.argument1\n"
                             "add.v.v\n"
                             "ret.v\n";

// The .line numbers in kCreateCode count the lines of this text, so the two have to be edited
// together. The caught value is e here but is kept as self.caught in the byte code.
const char* const kCreateSource = "show_debug_message(\"bytecode: create\");\n"
                                  "self.steps = 0; global.hits = 40;\n"
                                  "total = scr_add(2, 3);\n"
                                  "show_debug_message(\"bytecode: sum \" + string(total));\n"
                                  "with (obj_helper) show_debug_message(\"bytecode: with \" + string(id));\n"
                                  "try { throw \"oops\"; }\n"
                                  "catch (e) { show_debug_message(\"bytecode: caught \" + e); }\n";
// Arguments are pushed last first: 3, then 2, for scr_add(2, 3). Text and integers are converted
// to values before a call, and popz.v drops results nobody uses. In the with-block, pushenv names
// the label past the loop and popenv the start of the body. The try part hooks the address of
// @catch, with -1 for the absent finally. The throw leads to @catch, where the first pop stores
// the thrown value; the unhook and the branch after the throw belong to the path on which nothing
// is thrown.
const char* const kCreateCode = ".line 1\n"
                                "push.s \"bytecode: create\"\n"
                                "conv.s.v\n"
                                "call.i show_debug_message 1\n"
                                "popz.v\n"
                                ".line 2\n"
                                "push.i 0\n"
                                "pop.v.i self.steps\n"
                                "push.i 40\n"
                                "pop.v.i global.hits\n"
                                ".line 3\n"
                                "push.i 3\n"
                                "conv.i.v\n"
                                "push.i 2\n"
                                "conv.i.v\n"
                                "call.i scr_add 2\n"
                                "pop.v.v self.total\n"
                                ".line 4\n"
                                "push.s \"bytecode: sum \"\n"
                                "conv.s.v\n"
                                "push.v self.total\n"
                                "call.i string 1\n"
                                "add.v.v\n"
                                "call.i show_debug_message 1\n"
                                "popz.v\n"
                                ".line 5\n"
                                "push.i 1                 ; obj_helper\n"
                                "pushenv @end_with\n"
                                "@with:\n"
                                "push.s \"bytecode: with \"\n"
                                "conv.s.v\n"
                                "push.v self.id\n"
                                "call.i string 1\n"
                                "add.v.v\n"
                                "call.i show_debug_message 1\n"
                                "popz.v\n"
                                "popenv @with\n"
                                "@end_with:\n"
                                ".line 6\n"
                                "push.i -1               ; no finally part\n"
                                "conv.i.v\n"
                                "push.i @catch\n"
                                "conv.i.v\n"
                                "call.i @@try_hook@@ 2\n"
                                "popz.v\n"
                                "push.s \"oops\"\n"
                                "conv.s.v\n"
                                "call.i @@throw@@ 1\n"
                                "popz.v\n"
                                "call.i @@try_unhook@@ 0\n"
                                "popz.v\n"
                                "b @after_try\n"
                                ".line 7\n"
                                "@catch:\n"
                                "pop.v.v self.caught\n"
                                "call.i @@try_unhook@@ 0\n"
                                "popz.v\n"
                                "push.s \"bytecode: caught \"\n"
                                "conv.s.v\n"
                                "push.v self.caught\n"
                                "add.v.v\n"
                                "call.i show_debug_message 1\n"
                                "popz.v\n"
                                "call.i @@finish_catch@@ 0\n"
                                "popz.v\n"
                                "@after_try:\n";

// Create leaves steps at 0 and global.hits at 40, so the third Step event is the one that logs 40
// + 2 = 42 and ends the game.
const char* const kStepSource = "self.steps += 1;\n"
                                "if (self.steps == 3) {\n"
                                "    show_debug_message(\"bytecode: step 3, hits \" + string(global.hits + 2));\n"
                                "    game_end();\n"
                                "}\n";
const char* const kStepCode = ".line 1\n"
                              "push.v self.steps\n"
                              "push.i 1\n"
                              "conv.i.v\n"
                              "add.v.v\n"
                              "pop.v.v self.steps\n"
                              ".line 2\n"
                              "push.v self.steps\n"
                              "push.i 3\n"
                              "conv.i.v\n"
                              "set.v.v eq\n"
                              "bf @done\n"
                              ".line 3\n"
                              "push.s \"bytecode: step 3, hits \"\n"
                              "conv.s.v\n"
                              "push.v global.hits\n"
                              "push.i 2\n"
                              "conv.i.v\n"
                              "add.v.v\n"
                              "call.i string 1\n"
                              "add.v.v\n"
                              "call.i show_debug_message 1\n"
                              "popz.v\n"
                              ".line 4\n"
                              "call.i game_end 0\n"
                              "popz.v\n"
                              "@done:\n";

// The error game's Create: a read of a variable never set, on line 2.
const char* const kFailingSource = "show_debug_message(\"bytecode: before the error\");\n"
                                   "total = never_set;\n";
const char* const kFailingCode = ".line 1\n"
                                 "push.s \"bytecode: before the error\"\n"
                                 "conv.s.v\n"
                                 "call.i show_debug_message 1\n"
                                 "popz.v\n"
                                 ".line 2\n"
                                 "push.v self.never_set\n"
                                 "pop.v.v self.total\n";

// Two helpers (100001, 100002) come before the main instance (100003), so
// that they exist when its Create event runs its with-block.
GameDataRoom Room()
{
    GameDataRoom room;
    room.name = std::string("rm_bytecode");
    room.width = 64;
    room.height = 64;
    room.instances = {TestGame_Placement(kHelperObject, 100001), TestGame_Placement(kHelperObject, 100002),
                      TestGame_Placement(kMainObject, 100003)};
    GameDataRoomLayer layer = TestGame_Layer("Instances", 1, kGameDataLayerInstances, 0);
    // The layer refers to the placed instances by id, so this list has to name the same three ids
    // as the placements above.
    layer.instances = {100001, 100002, 100003};
    room.layers = {layer};
    return room;
}

// Both parts come from the same writer, so the unit names and source lines in the companion belong
// to the code in the image.
struct ByteCodeGameData
{
    std::vector<uint8_t> image;
    std::vector<uint8_t> companion;
};

// Only the Create unit depends on the flag. Both variants carry the name obj_main_Create, so the
// event table below serves either game unchanged.
ByteCodeGameData GameData(bool failing)
{
    CGameDataWriter writer;
    GameDataHeader header;
    // Kept above the highest placed id, which is 100003.
    header.lastInstanceId = 100100;
    // Room 0 is the single room passed to SetRooms, so the game starts there.
    header.roomOrder = {0};
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    // The script and the events refer to these units by name, so a unit renamed here has to be
    // renamed in the references below as well.
    std::vector<GameDataByteCodeUnit> units = {
        Unit("scr_add", kAddSource, kAddCode),
        failing ? Unit("obj_main_Create", kFailingSource, kFailingCode)
                : Unit("obj_main_Create", kCreateSource, kCreateCode),
        Unit("obj_main_Step", kStepSource, kStepCode),
    };
    writer.SetByteCode(units);
    writer.SetScripts({GameDataScript{"scr_add", GameDataCodeRef::Unit("scr_add"), false}});
    GameDataObject main = TestGame_Object("obj_main");
    main.events[kTestGameCreate] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_main_Create")}};
    main.events[kTestGameStep] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_main_Step")}};
    // obj_helper has no events; its instances exist to be visited by the with-block.
    writer.SetObjects({main, TestGame_Object("obj_helper")});
    writer.SetRooms({Room()});
    // Calls in a braced list run from left to right, so Build has finished before
    // BuildDebugCompanion starts.
    return {writer.Build(), writer.BuildDebugCompanion()};
}

TestGameRun RunByteCodeGame(bool failing, const std::vector<std::string>& arguments)
{
    const ByteCodeGameData data = GameData(failing);
    TestGameRunSetup setup;
    setup.arguments = arguments;
    // The string is built from an iterator range, which keeps zero bytes; building it from a plain
    // character pointer would stop at the first one.
    setup.files = {{"assets/game.zkdebug", std::string(data.companion.begin(), data.companion.end())}};
    return TestGame_Run("bytecode", data.image, setup);
}

// Each of the two games runs once for the whole suite, and the tests only read the stored results.
// That keeps them independent of their order, as long as no test changes a result.
class ByteCodeGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_run = std::make_unique<TestGameRun>(RunByteCodeGame(false, {"-virtualclock", "-headless"}));
        s_failing = std::make_unique<TestGameRun>(RunByteCodeGame(true, {"-virtualclock", "-headless"}));
    }
    static void TearDownTestSuite()
    {
        s_run.reset();
        s_failing.reset();
    }

    // Static because googletest makes a new fixture object for each test, while these results have
    // to outlive all of them.
    static std::unique_ptr<TestGameRun> s_run;
    static std::unique_ptr<TestGameRun> s_failing;
};

std::unique_ptr<TestGameRun> ByteCodeGame::s_run;
std::unique_ptr<TestGameRun> ByteCodeGame::s_failing;

// The expected lines carry the values worked out by the byte code: 5 from the script, one line for
// each helper id, and 42 from the global that Create set and Step read.
TEST_F(ByteCodeGame, EventsScriptsWithBlocksAndTryRunAsByteCode)
{
    const GameRunResult& result = s_run->result;
    TestGame_ExpectEndedCleanly(result);
    for (const char* line : {"bytecode: create", "bytecode: sum 5", "bytecode: with 100001", "bytecode: with 100002",
                             "bytecode: caught oops", "bytecode: step 3, hits 42"})
        EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << result.output;
    EXPECT_EQ(result.output.find("not run: no interpreter"), std::string::npos) << result.output;
    // The trailing newline makes each search match up to the end of its line. A missing line gives
    // npos, the largest size_t, so the order check below relies on the Logged checks above having
    // found every line.
    const size_t create = result.output.find("bytecode: create\n");
    const size_t caught = result.output.find("bytecode: caught oops\n");
    const size_t step = result.output.find("bytecode: step 3, hits 42\n");
    EXPECT_TRUE(create < caught && caught < step) << "in program order\n" << result.output;
}

// The report is checked in three separate pieces, the variable, the unit and the line, so the
// wording between them may change without breaking the test.
TEST_F(ByteCodeGame, AnUncaughtErrorUnderHeadlessExitsWithTheUnitAndLine)
{
    const GameRunResult& result = s_failing->result;
    TestGame_ExpectEndedCleanly(result, 1);
    EXPECT_TRUE(s_failing->Logged("bytecode: before the error")) << result.output;
    EXPECT_NE(result.output.find("never_set"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("obj_main_Create"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("(line 2)"), std::string::npos) << result.output;
    // The failing game still has the normal Step unit. Its message would appear if the game had
    // carried on to a third Step after the error, so its absence shows that the error ended the
    // run.
    EXPECT_EQ(result.output.find("bytecode: step 3"), std::string::npos) << result.output;
}

} // namespace
