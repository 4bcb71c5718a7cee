// Whole runs of a game, frame by frame, in a child process under a private X
// server: the running_game test program with game data written for each
// case. The log shows the order of one step's phases, alarms that take the
// game to the next room, a persistent instance crossing rooms, a restart
// that makes the first room's instances again, the game's end with its code,
// an error inside the game's own unhandled-exception handler, and a dump of
// the room's layers and instances, and what comes before the first step: the
// splash image's frames when the bundle area holds one, and the default font
// of the newer data format. Frames are not paced (a game speed of 0 with the
// newer data format): the cases count steps, never time.
#include <gtest/gtest.h>

#include "support/GameFixture.h"
#include "support/SanitizerReports.h"
#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr auto kRunLimit = 90s;
constexpr const char* kMainLoopLine = "Entering main loop.\n";

enum FixtureObject : int32_t
{
    kObjPhases,
    kObjChild,
    kObjCounter,
    kObjAlarm,
    kObjRoom1,
    kObjError,
    kObjDump,
    kObjPlaced,
    kObjBounce,
    kObjBack,
    kObjSkip,
    kObjFirstStep,
    kFixtureObjectCount
};

// The event numbers the fixture uses.
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventAlarm = 2;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventTypes = 15;
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;
constexpr int32_t kOtherOutsideRoom = 0;
constexpr int32_t kOtherRoomStart = 4;

const std::vector<std::string> kUnits = {
    "vls_Object_Phases_Create",    "vls_Object_Phases_BeginStep",   "vls_Object_Phases_Alarm0",
    "vls_Object_Phases_Step",      "vls_Object_Phases_OutsideRoom", "vls_Object_Phases_EndStep",
    "vls_Object_Child_Create",     "vls_Object_Child_Step",         "vls_Object_Child_EndStep",
    "vls_Object_Counter_Create",   "vls_Object_Counter_BeginStep",  "vls_Object_Counter_RoomStart",
    "vls_Object_Alarm_Create",     "vls_Object_Alarm_Alarm0",       "vls_Object_Room1_RoomStart",
    "vls_Object_Room1_Step",       "vls_Object_Error_Create",       "vls_Object_Error_Step",
    "vls_Object_Dump_Create",      "vls_Object_Dump_Step",          "vls_Object_Bounce_Create",
    "vls_Object_Bounce_RoomStart", "vls_Object_Bounce_Step",        "vls_Object_Back_RoomStart",
    "vls_Object_Skip_RoomStart",   "vls_Object_Skip_Step",          "vls_Object_FirstStep_BeginStep",
};

GameDataObjectEvent On(int32_t number, const char* unit)
{
    return GameDataObjectEvent{number, GameDataCodeRef::Unit(std::string("vls_Object_") + unit)};
}

GameDataObject Object(const char* name, bool persistent = false)
{
    GameDataObject object;
    object.name = std::string(name);
    object.persistent = persistent;
    object.events.resize(kEventTypes);
    return object;
}

GameDataObjects FixtureObjects()
{
    GameDataObjects objects(kFixtureObjectCount);
    GameDataObject phases = Object("obj_phases");
    phases.events[kEventCreate] = {On(0, "Phases_Create")};
    phases.events[kEventAlarm] = {On(0, "Phases_Alarm0")};
    phases.events[kEventStep] = {On(kStepNormal, "Phases_Step"), On(kStepBegin, "Phases_BeginStep"),
                                 On(kStepEnd, "Phases_EndStep")};
    phases.events[kEventOther] = {On(kOtherOutsideRoom, "Phases_OutsideRoom")};
    objects[kObjPhases] = phases;

    GameDataObject child = Object("obj_child");
    child.events[kEventCreate] = {On(0, "Child_Create")};
    child.events[kEventStep] = {On(kStepNormal, "Child_Step"), On(kStepEnd, "Child_EndStep")};
    objects[kObjChild] = child;

    GameDataObject counter = Object("obj_counter", true);
    counter.events[kEventCreate] = {On(0, "Counter_Create")};
    counter.events[kEventStep] = {On(kStepBegin, "Counter_BeginStep")};
    counter.events[kEventOther] = {On(kOtherRoomStart, "Counter_RoomStart")};
    objects[kObjCounter] = counter;

    GameDataObject alarm = Object("obj_alarm");
    alarm.events[kEventCreate] = {On(0, "Alarm_Create")};
    alarm.events[kEventAlarm] = {On(0, "Alarm_Alarm0")};
    objects[kObjAlarm] = alarm;

    GameDataObject room1 = Object("obj_room1");
    room1.events[kEventStep] = {On(kStepNormal, "Room1_Step")};
    room1.events[kEventOther] = {On(kOtherRoomStart, "Room1_RoomStart")};
    objects[kObjRoom1] = room1;

    GameDataObject error = Object("obj_error");
    error.events[kEventCreate] = {On(0, "Error_Create")};
    error.events[kEventStep] = {On(kStepNormal, "Error_Step")};
    objects[kObjError] = error;

    GameDataObject dump = Object("obj_dump");
    dump.events[kEventCreate] = {On(0, "Dump_Create")};
    dump.events[kEventStep] = {On(kStepNormal, "Dump_Step")};
    objects[kObjDump] = dump;

    objects[kObjPlaced] = Object("obj_placed");

    GameDataObject bounce = Object("obj_bounce");
    bounce.events[kEventCreate] = {On(0, "Bounce_Create")};
    bounce.events[kEventStep] = {On(kStepNormal, "Bounce_Step")};
    bounce.events[kEventOther] = {On(kOtherRoomStart, "Bounce_RoomStart")};
    objects[kObjBounce] = bounce;

    GameDataObject back = Object("obj_back");
    back.events[kEventOther] = {On(kOtherRoomStart, "Back_RoomStart")};
    objects[kObjBack] = back;

    GameDataObject skip = Object("obj_skip");
    skip.events[kEventStep] = {On(kStepNormal, "Skip_Step")};
    skip.events[kEventOther] = {On(kOtherRoomStart, "Skip_RoomStart")};
    objects[kObjSkip] = skip;

    GameDataObject firstStep = Object("obj_first_step");
    firstStep.events[kEventStep] = {On(kStepBegin, "FirstStep_BeginStep")};
    objects[kObjFirstStep] = firstStep;
    return objects;
}

GameDataRoomInstance Placement(int32_t object, int32_t id, int32_t x = 10, int32_t y = 10)
{
    GameDataRoomInstance placement;
    placement.object = object;
    placement.id = id;
    placement.x = x;
    placement.y = y;
    return placement;
}

// A room of the newer record layout with one instance layer holding every
// placement in order.
GameDataRoom RoomWith(const char* name, const std::vector<GameDataRoomInstance>& placements)
{
    GameDataRoom room;
    room.name = std::string(name);
    room.width = 320;
    room.height = 240;
    room.instances = placements;
    GameDataRoomLayer layer;
    layer.name = std::string("Instances");
    layer.id = 1;
    layer.type = kGameDataLayerInstances;
    layer.depth = 0;
    for (const GameDataRoomInstance& placement : placements)
        layer.instances.push_back(placement.id);
    room.layers = {layer};
    return room;
}

std::vector<uint8_t> GameImage(const GameDataRooms& rooms)
{
    GameDataHeader header = TestGame_Header(320, 240, {});
    // Unpaced frames.
    header.gameSpeed = 0.0f;
    for (size_t i = 0; i < rooms.size(); ++i)
        header.roomOrder.push_back(static_cast<int32_t>(i));
    CGameDataWriter writer = TestGame_Writer(header, kUnits);
    writer.SetObjects(FixtureObjects());
    writer.SetRooms(rooms);
    return writer.Build();
}

// Each text in turn, each after the one before; the first missing one.
std::string FirstMissingInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found + line.size();
    }
    return "";
}

size_t CountOf(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
        ++count;
    return count;
}

// The lines of `text` that start with `prefix`, joined.
std::string LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::string lines;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0)
            lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

class RunningGame : public ::testing::Test
{
  protected:
    GameRunResult Run(const GameDataRooms& rooms, const std::vector<std::string>& arguments = {})
    {
        const std::string program = std::string(ZK_TEST_GAMES_DIR) + "/running_game";
        EXPECT_TRUE(m_game.Create(program)) << m_game.Error();
        EXPECT_TRUE(m_game.WriteGameData(GameImage(rooms)));
        GameRunResult result = m_game.Run(arguments, kRunLimit);
        EXPECT_TRUE(result.started) << result.error;
        EXPECT_TRUE(result.exited) << "the game did not end by itself\n" << result.output;
        EXPECT_EQ(SanitizerReports_Own(result.errors), "") << result.errors;
        return result;
    }

    TestGameDirectory m_game;
};

TEST_F(RunningGame, OneStepRunsItsPhasesInOrderAndANewInstanceJoinsAtEndStep)
{
    // obj_phases lies outside the room: its Outside Room event comes in the
    // Other phase, between Step and End Step.
    const GameRunResult result = Run({RoomWith("rm_phases", {Placement(kObjPhases, 100001, -40, 10)})});

    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(
        FirstMissingInOrder(log, {"phases: Create\n", kMainLoopLine,
                                  // step 1
                                  "phases: Begin Step 1\n", "phases: Alarm 0\n", "phases: Step\n", "child: Create\n",
                                  "phases: Outside Room\n", "phases: End Step\n", "child: End Step\n",
                                  // step 2: the child now gets its Step
                                  "phases: Begin Step 2\n", "phases: Step\n", "child: Step\n", "phases: End Step\n",
                                  "child: End Step\n", "###game_end###0\n"}),
        "")
        << log;
    EXPECT_EQ(CountOf(log, "phases: Alarm 0\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "phases: Outside Room\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "child: Step\n"), 1u) << "no Step for the child in the phase that made it\n" << log;
}

TEST_F(RunningGame, AlarmsMoveToTheNextRoomPersistentInstancesCrossAndRestartMakesTheRoomAgain)
{
    const GameRunResult result =
        Run({RoomWith("rm_first", {Placement(kObjCounter, 100001), Placement(kObjAlarm, 100002)}),
             RoomWith("rm_second", {Placement(kObjRoom1, 100003)})});

    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(FirstMissingInOrder(log, {"counter: Create in room 0\n", "alarm: Create at step 0\n",
                                        "counter: Room Start in room 0\n", kMainLoopLine, "step 1 in room 0\n",
                                        "step 2 in room 0\n", "step 3 in room 0\n", "alarm: Alarm 0 at step 3\n",
                                        // the persistent counter arrives without a new Create,
                                        // after the room's own instance of equal depth
                                        "room1: Room Start at step 3\n", "counter: Room Start in room 1\n",
                                        "step 4 in room 1\n", "room1: restart\n",
                                        // the restart makes the first room again
                                        "counter: Create in room 0\n", "alarm: Create at step 4\n",
                                        "step 5 in room 0\n", "step 7 in room 0\n", "alarm: Alarm 0 at step 7\n",
                                        "room1: Room Start at step 7\n", "step 8 in room 1\n", "###game_end###3\n"}),
              "")
        << log;
    EXPECT_EQ(CountOf(log, "counter: Create in room"), 2u) << log;
    EXPECT_EQ(CountOf(log, kMainLoopLine), 1u) << log;
    EXPECT_EQ(log.find("step 4 in room 0\n"), std::string::npos) << "the alarm fired late\n" << log;
}

// "-memoryreport": every room start (four in this run: two rooms, a restart,
// the second room again) writes the allocator's report and its own figure.
TEST_F(RunningGame, MemoryReportComesAtEveryRoomStart)
{
    const GameRunResult result =
        Run({RoomWith("rm_first", {Placement(kObjCounter, 100001), Placement(kObjAlarm, 100002)}),
             RoomWith("rm_second", {Placement(kObjRoom1, 100003)})},
            {"-memoryreport"});
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(CountOf(log, "Total memory used = "), 4u) << log;
    EXPECT_EQ(CountOf(log, "Allocator bytes in use = "), 4u) << log;
    EXPECT_EQ(FirstMissingInOrder(log, {"counter: Room Start in room 0\n", "Allocator bytes in use = ",
                                        "room1: Room Start at step 3\n", "Allocator bytes in use = "}),
              "")
        << log;
}

TEST_F(RunningGame, AKeptRoomIsEnteredAgainWithoutCreationEventsButWithRoomStart)
{
    GameDataRoom kept = RoomWith("rm_kept", {Placement(kObjBounce, 100001)});
    kept.persistent = true;
    // obj_back's Room Start sends the game straight back.
    const GameRunResult result = Run({kept, RoomWith("rm_other", {Placement(kObjBack, 100002)})});

    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(FirstMissingInOrder(log, {"bounce: Create in room 0\n", "bounce: Room Start in room 0\n", kMainLoopLine,
                                        "bounce: Step 1\n", "back: Room Start in room 1\n",
                                        "bounce: Room Start in room 0\n", "bounce: Step 2\n", "###game_end###0\n"}),
              "")
        << log;
    EXPECT_EQ(CountOf(log, "bounce: Create"), 1u) << log;
}

TEST_F(RunningGame, ARoomChangeFromTheFirstRoomsRoomStartHappensBeforeTheFirstFrame)
{
    const GameRunResult result =
        Run({RoomWith("rm_skip", {Placement(kObjSkip, 100001)}), RoomWith("rm_target", {Placement(kObjSkip, 100002)})});

    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(FirstMissingInOrder(log, {"skip: Room Start in room 0\n", "skip: Room Start in room 1\n", kMainLoopLine,
                                        "skip: Step in room 1\n", "###game_end###0\n"}),
              "")
        << log;
    EXPECT_EQ(log.find("skip: Step in room 0"), std::string::npos) << log;
}

TEST_F(RunningGame, AnErrorInsideTheGamesOwnHandlerRunsItOnceAndEndsWithTheReport)
{
    // Headless: no error dialog waits for an answer; the report goes to the
    // console.
    const GameRunResult result = Run({RoomWith("rm_error", {Placement(kObjError, 100001)})}, {"-headless"});

    EXPECT_EQ(result.exitStatus, 1) << result.output;
    const std::string& log = result.output;
    EXPECT_EQ(FirstMissingInOrder(log, {"error: handler set\n", kMainLoopLine, "error: raising\n", "handler: run 1\n",
                                        "the handler failed"}),
              "")
        << log;
    EXPECT_EQ(CountOf(log, "handler: run"), 1u) << log;
}

TEST_F(RunningGame, TheRoomDumpShowsManagedLayersRunTimeIdsAndTheTemplatesInstanceOrder)
{
    GameDataRoom room = RoomWith("rm_dump", {Placement(kObjPlaced, 100003), Placement(kObjPlaced, 100001),
                                             Placement(kObjPlaced, 100002), Placement(kObjDump, 100004)});
    room.layers[0].depth = 100;
    GameDataRoomLayer back;
    back.name = std::string("Back");
    back.id = 2;
    back.type = kGameDataLayerEmpty;
    back.depth = 200;
    room.layers.push_back(back);

    const GameRunResult result = Run({room});

    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    // The instance made at depth -50 gets a managed layer whose id is above
    // the data's; the placed instances keep the template's order.
    const std::string expected = "dump: layer 3 depth -50 managed 1\n"
                                 "dump:   instance 100101\n"
                                 "dump: layer 1 depth 100 managed 0\n"
                                 "dump:   instance 100003\n"
                                 "dump:   instance 100001\n"
                                 "dump:   instance 100002\n"
                                 "dump:   instance 100004\n"
                                 "dump: layer 2 depth 200 managed 0\n"
                                 "dump: active 100101 obj_placed depth -50\n"
                                 "dump: active 100003 obj_placed depth 100\n"
                                 "dump: active 100001 obj_placed depth 100\n"
                                 "dump: active 100002 obj_placed depth 100\n"
                                 "dump: active 100004 obj_dump depth 100\n";
    EXPECT_EQ(LinesStartingWith(result.output, "dump:"), expected) << result.output;
}

// ---- Before the first step --------------------------------------------------------------

// A splash image in the bundle area is shown for its 180 frames before the
// game's first step, and the window still shows it when that step begins;
// without one no frame comes before the first step. Either way text with no
// font set measures with the built-in default font of the newer data format
// (its proportional 'i' is 6 wide with a gap of 2, its line 16 high).
TEST(RunningGameStart, TheSplashImageComesFirstOnlyWhenTheBundleHoldsOne)
{
    constexpr int32_t kSplashSide = 16;
    constexpr uint32_t kSplashPixel = 0xFF60A030u; // 0xAABBGGRR: shown as 30a060
    std::vector<uint32_t> pixels(size_t(kSplashSide * kSplashSide), kSplashPixel);
    std::vector<uint8_t> png;
    ASSERT_TRUE(GameDataPng_EncodeWords(pixels.data(), kSplashSide, kSplashSide, &png));
    struct Case
    {
        const char* name;
        bool splash;
        std::string firstLine;
    };
    const Case cases[] = {
        {"with splash.png", true, "first step: 180 frames before it, window centre 30a060\n"},
        {"without splash.png", false, "first step: 0 frames before it, window centre "},
    };
    for (const Case& c : cases)
    {
        TestGameDirectory game;
        ASSERT_TRUE(game.Create(std::string(ZK_TEST_GAMES_DIR) + "/running_game")) << game.Error();
        ASSERT_TRUE(game.WriteGameData(GameImage({RoomWith("rm_first", {Placement(kObjFirstStep, 100001)})})));
        if (c.splash)
        {
            ASSERT_TRUE(game.WriteFile("assets/splash.png", std::string(png.begin(), png.end()))) << game.Error();
        }
        const GameRunResult result = game.Run({}, kRunLimit);
        ASSERT_TRUE(result.started) << result.error;
        EXPECT_TRUE(result.exited) << c.name << "\n" << result.output;
        EXPECT_EQ(result.exitStatus, 0) << c.name << "\n" << result.output << result.errors;
        EXPECT_EQ(SanitizerReports_Own(result.errors), "") << result.errors;
        EXPECT_EQ(FirstMissingInOrder(result.output, {kMainLoopLine, c.firstLine,
                                                      "first step: string_width ii 16, string_height H 16\n"}),
                  "")
            << c.name << "\n"
            << result.output;
    }
}

} // namespace
