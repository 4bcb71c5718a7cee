// Saved games in a running game: the saved_games test program, run once by
// the real runner under a private X server on the virtual frame clock, on
// two rooms (the second persistent) with layers, a view and instances. It
// saves to files and buffers, changes the game and loads; the cases read the
// lines it logged and the save files it left.
#include <gtest/gtest.h>

#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The view and its port are this size, and the rooms are twice as wide, so a view at x = 10 ends
// at 106 and stays inside the 192 pixels.
constexpr int32_t kWindowSize = 96;
constexpr int kBlock = 16;
constexpr uint32_t kBlockPixel = 0xFF00FF00u;

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherRoomEnd = 5;

// The values are positions in the vector Objects returns, and the room placements refer to objects
// by them, so kObjectCount has to stay last to size that vector.
enum Object : int32_t
{
    kObjControl,
    kObjBlock,
    kObjectCount,
};

GameDataObjects Objects()
{
    GameDataObjects objects(kObjectCount);
    GameDataObject control = TestGame_Object("obj_control");
    // Each name passed to TestGame_On in this function appears in GameImage's unit list with
    // "vls_Object_" in front. A handler added here needs its entry there too.
    control.events[kTestGameCreate] = {TestGame_On(0, "Still_Create")};
    control.events[kTestGameStep] = {TestGame_On(1, "Control_BeginStep"), TestGame_On(0, "Control_Step")};
    control.events[kEventOther] = {TestGame_On(kOtherRoomEnd, "Control_RoomEnd")};
    objects[kObjControl] = control;
    GameDataObject block = TestGame_Object("obj_block");
    // Sprite 0 is the one sprite AddBlock writes; the background and the sprite element in Layers
    // use the same index.
    block.sprite = 0;
    block.events[kTestGameCreate] = {TestGame_On(0, "Still_Create")};
    objects[kObjBlock] = block;
    return objects;
}

// A background of the block sprite and, with `element`, an asset layer that
// holds one still sprite element.
std::vector<GameDataRoomLayer> Layers(int32_t firstId, std::vector<int32_t> instances, bool element)
{
    // The layers take the ids firstId, firstId + 1 and, with the element, firstId + 2. The rooms
    // start at 1 and 11, so their ranges 1..3 and 11..12 do not meet.
    GameDataRoomLayer placed = TestGame_Layer("Instances", firstId, kGameDataLayerInstances, 0);
    placed.instances = std::move(instances);
    GameDataRoomLayer back = TestGame_Layer("Back", firstId + 1, kGameDataLayerBackground, 100);
    back.background.sprite = 0;
    back.background.animationSpeed = 0.0f;
    std::vector<GameDataRoomLayer> layers = {placed, back};
    if (element)
    {
        GameDataRoomLayer art = TestGame_Layer("Art", firstId + 2, kGameDataLayerAssets, 50);
        GameDataLayerAsset sprite;
        sprite.name = std::string("still");
        sprite.asset = 0;
        sprite.x = 60;
        sprite.y = 20;
        sprite.animationSpeed = 0.0f;
        art.sprites = std::vector<GameDataLayerAsset>{sprite};
        layers.push_back(art);
    }
    return layers;
}

GameDataRoom Room(const char* name, int32_t firstInstanceId, int32_t firstLayerId, bool persistent)
{
    GameDataRoom room;
    room.name = std::string(name);
    room.width = 2 * kWindowSize;
    room.height = kWindowSize;
    room.persistent = persistent;
    room.enableViews = true;
    GameDataRoomView view;
    view.visible = true;
    view.x = 10;
    view.width = view.portWidth = kWindowSize;
    view.height = view.portHeight = kWindowSize;
    room.views = {view};
    // The two ids used here have to be the ones handed to Layers below, which lists them on the
    // instance layer: 100001 and 100002 in rm_first, 100011 and 100012 in rm_second.
    room.instances = {TestGame_Placement(kObjControl, firstInstanceId),
                      TestGame_Placement(kObjBlock, firstInstanceId + 1, 40, 40)};
    // Only the room that is not persistent gets the asset layer, so the two rooms differ in their
    // layers as well as in their persistence.
    room.layers = Layers(firstLayerId, {firstInstanceId, firstInstanceId + 1}, !persistent);
    return room;
}

void AddBlock(CGameDataWriter& writer)
{
    const std::vector<uint32_t> pixels(size_t(kBlock * kBlock), kBlockPixel);
    std::vector<uint8_t> png;
    // A failed encoding is recorded as a test failure but does not stop the set-up, so the game is
    // still built and run after it.
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kBlock, kBlock, &png));
    writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(TestGame_PageEntry("block", 0, 0, kBlock, kBlock));
    GameDataSprite sprite;
    sprite.name = std::string("spr_block");
    sprite.width = sprite.height = kBlock;
    // The box edges are inclusive: a block of 16 pixels spans 0..15.
    sprite.bboxRight = sprite.bboxBottom = kBlock - 1;
    sprite.playbackSpeed = 0.0f;
    // The frame is found by the name of the page entry added above, so the two strings must agree.
    sprite.frames = {"block"};
    writer.SetSprites({sprite});
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowSize, kWindowSize, {0, 1});
    CGameDataWriter writer = TestGame_Writer(header, {"vls_Object_Still_Create", "vls_Object_Control_BeginStep",
                                                      "vls_Object_Control_Step", "vls_Object_Control_RoomEnd"});
    AddBlock(writer);
    writer.SetObjects(Objects());
    // Room indices follow this order: rm_first is 0 and rm_second is 1, the numbers the log lines
    // carry.
    writer.SetRooms({Room("rm_first", 100001, 1, false), Room("rm_second", 100011, 11, true)});
    return writer.Build();
}

// The number logged after `prefix`, -1 when no line starts with it.
double LoggedNumber(const std::string& output, const std::string& prefix)
{
    // The first occurrence decides. Text after the prefix that is not a number gives -1 as well,
    // so callers can tell a failure from a count, which is never negative.
    const size_t at = output.find(prefix);
    double number = -1.0;
    if (at == std::string::npos || std::sscanf(output.c_str() + at + prefix.size(), "%lf", &number) != 1)
        return -1.0;
    return number;
}

class SavedGamesGame : public ::testing::Test
{
  protected:
    // The game runs once, here, and all cases share its result; they depend on the log and the
    // files, not on one another's order. A save file that a case reads has to be named in
    // savedFiles.
    static void SetUpTestSuite()
    {
        TestGameRunSetup setup;
        setup.arguments = {"-virtualclock"};
        setup.savedFiles = {"first.sav", "second.sav", "goto.sav", "before.sav", "after.sav"};
        s_run = std::make_unique<TestGameRun>(TestGame_Run("saved_games", GameImage(), setup));
    }

    static void TearDownTestSuite() { s_run.reset(); }

    static const std::string& Output() { return s_run->result.output; }

    // The checks are EXPECTs, so every missing line of the list is reported, each with the whole
    // log.
    static void ExpectLogged(std::initializer_list<std::string> lines)
    {
        for (const std::string& line : lines)
            EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << Output();
    }

    static inline std::unique_ptr<TestGameRun> s_run;
};

TEST_F(SavedGamesGame, TheRunnerEndsTheGameCleanly)
{
    TestGame_ExpectEndedCleanly(s_run->result);
    // This line shows that the game got as far as frame 7 in the second room, which a clean exit
    // alone would not.
    ExpectLogged({"saves: frame 7 room 1"});
    EXPECT_EQ(Output().find("saves: no built-in"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Game load failed, the saved game is damaged"), std::string::npos) << Output();
}

TEST_F(SavedGamesGame, AFileLoadBringsBackScoreCursorSpriteAndStepCounter)
{
    ExpectLogged({"saves: before the load score 99 cursor_sprite -1", "saves: load of first.sav 1"});
    const double saved = LoggedNumber(Output(), "saves: steps at the save ");
    // -1 means the line was not logged; going on would build an expected line from a number that
    // was never there.
    ASSERT_GE(saved, 0.0) << Output();
    // Without the load the counter would be one further on.
    char line[96];
    // %g writes a whole number without decimals, so a counter of 3.0 reads "steps 3" in the
    // expected line.
    std::snprintf(line, sizeof line, "saves: after the load score 7 cursor_sprite 0 steps %g", saved);
    ExpectLogged({line});
    for (const char* name : {"first.sav", "second.sav"})
        EXPECT_GT(s_run->savedFiles[name].size(), 4u) << name;
    // The two saves were made at different scores, 7 and 8, so equal files would mean the state
    // did not reach them.
    EXPECT_NE(s_run->savedFiles["first.sav"], s_run->savedFiles["second.sav"]);
}

TEST_F(SavedGamesGame, ASecondLoadInOneStepIsRefusedAndTheFirstRuns)
{
    ExpectLogged(
        {"WARNING: Load game being ignored due to load game already queued", "saves: second load in the step 0"});
    // second.sav holds score 8: had it run, the step after would read 8.
    EXPECT_EQ(Output().find("saves: after the load score 8"), std::string::npos) << Output();
}

TEST_F(SavedGamesGame, AMissingFileIsRefusedWithItsPath)
{
    ExpectLogged({"saves: load of a missing file 0"});
    const size_t warning = Output().find("WARNING: Game load failed, ");
    ASSERT_NE(warning, std::string::npos) << Output();
    // Cuts the warning out up to its line end. The directory in front of the file name depends on
    // the run, so only the end of the path is compared.
    const std::string line = Output().substr(warning, Output().find('\n', warning) - warning);
    EXPECT_NE(line.find("missing.sav not found"), std::string::npos) << line;
}

// goto.sav was saved in rm_first with room_goto(1) pending. Loaded from
// rm_second, the game is in rm_first again for that frame, where the pending
// change holds back the events, and leaves it at the frame's end.
TEST_F(SavedGamesGame, APendingRoomChangeComesBackWithTheLoadAndRunsAtTheEndOfThatFrame)
{
    const std::vector<std::string> order = {
        "saves: frame 2 room 0",     "saves: saved with a room change pending",
        "saves: room 0 ends",        "saves: frame 3 room 1",
        "saves: load of goto.sav 1", "saves: room 0 ends",
        "saves: frame 4 room 1",
    };
    size_t at = 0;
    for (const std::string& line : order)
    {
        // Each search starts where the previous line was found, which enforces the order. "saves:
        // room 0 ends" is listed twice, but two other lines come between, so the second search
        // starts past the first match. The added newline keeps "room 1" from matching a longer
        // number.
        at = Output().find(line + "\n", at);
        ASSERT_NE(at, std::string::npos) << "in order: " << line << "\n" << Output();
    }
    EXPECT_EQ(Output().find("saves: frame 4 room 0"), std::string::npos) << Output();
}

TEST_F(SavedGamesGame, ASaveInTheFirstBeginStepAfterALoadWritesTheSameBytes)
{
    ExpectLogged({"saves: load of the buffer 1"});
    // A missing line gives -1 and fails here too, so the comparison below is known to have had
    // records to work on.
    EXPECT_GT(LoggedNumber(Output(), "saves: records of "), 0.0) << Output();
    const std::string& before = s_run->savedFiles["before.sav"];
    const std::string& after = s_run->savedFiles["after.sav"];
    size_t differ = 0;
    // Stops at the first differing byte or at the end of the shorter file. If one file is 10 bytes
    // and the other the same 10 plus 2 more, differ ends at 10 and only the size check below
    // catches it.
    while (differ < before.size() && differ < after.size() && before[differ] == after[differ])
        ++differ;
    EXPECT_EQ(differ, before.size()) << "first difference at byte " << differ;
    EXPECT_EQ(before.size(), after.size());
    ExpectLogged({"saves: records equal 1"});
}

} // namespace
