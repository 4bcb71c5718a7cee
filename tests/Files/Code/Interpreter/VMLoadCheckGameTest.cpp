// The load-time check under the real runner: game data whose Create event
// holds a jump into an operand. Loading logs the malformed unit; the event
// then refuses to run, and under "-headless" the error ends the game with
// status 1 before any instruction of it has run.
#include "support/ByteCodeUnit.h"
#include "support/TestGameRun.h"
#include "tools/bytecode/BytecodeAssembler.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr const char* kMalformedText = "Malformed byte code in obj_check_Create at 12";

GameDataByteCodeUnit Unit(const std::string& name, const std::string& code)
{
    return ByteCodeTest_Unit(name, "", code);
}

std::vector<uint8_t> GameData()
{
    CGameDataWriter writer;
    GameDataHeader header;
    header.lastInstanceId = 100100;
    header.roomOrder = {0};
    writer.SetHeader(header);
    writer.SetOptions(GameDataOptions{});
    // "b -2" at 12 lands at 4, inside the real's operand. Run, the push
    // would be the first handler to run.
    writer.SetByteCode({Unit("obj_check_Create", "push.d 1.5\n b -2\n popz.d\n"),
                        Unit("obj_check_Step", "push.s \"stepped\"\n conv.s.v\n"
                                               "call.i show_debug_message 1\n popz.v\n")});
    GameDataObject object = TestGame_Object("obj_check");
    object.events[kTestGameCreate] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_check_Create")}};
    object.events[kTestGameStep] = {GameDataObjectEvent{0, GameDataCodeRef::Unit("obj_check_Step")}};
    writer.SetObjects({object});
    GameDataRoom room;
    room.name = std::string("rm_check");
    room.width = 32;
    room.height = 32;
    room.instances = {TestGame_Placement(0, 100001)};
    GameDataRoomLayer layer = TestGame_Layer("Instances", 1, kGameDataLayerInstances, 0);
    layer.instances = {100001};
    room.layers = {layer};
    writer.SetRooms({room});
    return writer.Build();
}

TEST(VMLoadCheckGame, AMalformedUnitIsLoggedAtLoadAndRefusedWhenItWouldRun)
{
    TestGameRunSetup setup;
    setup.arguments = {"-virtualclock", "-headless"};
    const TestGameRun run = TestGame_Run("bytecode", GameData(), setup);
    const GameRunResult& result = run.result;
    TestGame_ExpectEndedCleanly(result, 1);
    const size_t logged = result.output.find(std::string(kMalformedText) + "\n");
    ASSERT_NE(logged, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kMalformedText, logged + 1), std::string::npos)
        << "the Create event's run reports it\n"
        << result.output;
    EXPECT_EQ(result.output.find("stepped"), std::string::npos) << result.output;
}

} // namespace
