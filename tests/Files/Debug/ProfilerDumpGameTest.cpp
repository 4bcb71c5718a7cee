// "-profiledump" under the real runner: the byte-code test program on a game
// whose object counts its steps and ends the game at the third. Built for
// debugging (header byte 0), the run writes the report to the save area
// once, at game end, with the frame wait, the step, the drawing frame's start
// and end and the particle update among its phases;
// built without (byte 1), it writes nothing.
#include "support/ByteCodeUnit.h"
#include "support/TestGameRun.h"
#include "tools/bytecode/BytecodeAssembler.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Plays a two-unit byte-code game through the test runner, once for each of the two header bytes,
// and checks the report and the console text that come back. GameData builds the game image,
// RunWithDump passes it to the runner with the dump switches, and the tests pick the output apart
// with the small text helpers. The game ends itself from its step code, so a run needs no stop
// from outside. The report's name goes both on the command line and into the list of saved files
// to fetch, so kReport ties the two together.
constexpr const char* kReport = "prof.txt";
constexpr const char* kDumpLine = "Dumping profile data to ";
constexpr const char* kLoadedLine = "RunnerLoadGame() - ";

const char* const kStepSource = "self.steps += 1;\n"
                                "if (self.steps == 3) game_end();\n";
// Written by hand to match kStepSource, so the two must change together. When steps goes from 2 to
// 3 the comparison holds, bf falls through and game_end is called; at 1 and 2 it jumps to @done.
// popz drops the call's result, so both paths reach the label with the same stack.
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
                              "call.i game_end 0\n"
                              "popz.v\n"
                              "@done:\n";
const char* const kCreateSource = "self.steps = 0;\n";
const char* const kCreateCode = ".line 1\n"
                                "push.i 0\n"
                                "pop.v.i self.steps\n";

GameDataByteCodeUnit Unit(const std::string& name, const std::string& source, const std::string& code)
{
    return ByteCodeTest_Unit(name, source, code);
}

std::vector<uint8_t> GameData(uint8_t debugByte)
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.debugByte = debugByte;
    header.lastInstanceId = 100100;
    header.roomOrder = {0};
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    writer.SetByteCode(
        {Unit("obj_main_Create", kCreateSource, kCreateCode), Unit("obj_main_Step", kStepSource, kStepCode)});
    GameDataObject main = TestGame_Object("obj_main");
    // Events refer to code by unit name, so these strings must match the names given to
    // SetByteCode.
    main.events[kTestGameCreate] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_main_Create")}};
    main.events[kTestGameStep] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_main_Step")}};
    writer.SetObjects({main});
    writer.SetRooms({TestGame_OneInstanceRoom("rm_profile", 64, 64)});
    return writer.Build();
}

TestGameRun RunWithDump(uint8_t debugByte)
{
    TestGameRunSetup setup;
    // The last argument "0" goes with the dump switch; with it the debug run is expected to write
    // one report, at game end.
    setup.arguments = {"-virtualclock", "-headless", "-profiledump", kReport, "0"};
    setup.savedFiles = {kReport};
    return TestGame_Run("bytecode", GameData(debugByte), setup);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The data path the runner loaded, from its start-up line.
std::string LoadedPath(const std::string& output)
{
    // rfind with start position 0 can match only at the start of the line, so this tests for a
    // prefix; the first such line wins.
    for (const std::string& line : Lines(output))
        if (line.rfind(kLoadedLine, 0) == 0)
            return line.substr(strlen(kLoadedLine));
    return "";
}

// The blank required after the start keeps a longer name from matching: "obj_main_Step" does not
// accept a line that begins "obj_main_Step2". A line that is just the name fails too.
bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0 && line.size() > start.size() && line[start.size()] == ' ')
            return true;
    return false;
}

TEST(ProfilerDumpGame, ADebugBuildWritesTheReportOnceAtGameEnd)
{
    const TestGameRun run = RunWithDump(0);
    TestGame_ExpectEndedCleanly(run.result);
    EXPECT_EQ(Count(run.result.output, kDumpLine), 1u) << run.result.output;

    const std::vector<std::string> lines = Lines(run.savedFiles.at(kReport));
    // Eight lines of head, 0 to 7, plus at least one entry; the fixed indexes below rely on this
    // check.
    ASSERT_GE(lines.size(), 9u) << run.savedFiles.at(kReport);
    const std::string dataPath = LoadedPath(run.result.output);
    ASSERT_NE(dataPath, "") << run.result.output;
    EXPECT_EQ(lines[0], dataPath + " (Linux)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].rfind("Frame Count:" + std::string(18, ' ') + " ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[6], "");
    // The name column is 50 wide and a blank follows it: the 4 letters of CALL and 47 blanks make
    // 51.
    EXPECT_EQ(lines[7].rfind("CALL" + std::string(47, ' ') + "MS/FRAME", 0), 0u) << lines[7];
    for (const char* entry : {"[DoAStep]", "[RoomSpeedSync]", "[HandleStep]", "[Start_Frame]", "[End_Frame]",
                              "[ParticleSystem_UpdateAll]", "obj_main_Step"})
        EXPECT_TRUE(HasLineStarting(lines, entry)) << entry << "\n" << run.savedFiles.at(kReport);
}

TEST(ProfilerDumpGame, AReleaseBuildWritesNoReport)
{
    const TestGameRun run = RunWithDump(1);
    TestGame_ExpectEndedCleanly(run.result);
    // at throws for a missing key, so the runner helper has to return an entry, with empty text,
    // even for a file the game did not write.
    EXPECT_EQ(run.savedFiles.at(kReport), "");
    EXPECT_EQ(Count(run.result.output, kDumpLine), 0u) << run.result.output;
}

} // namespace
