// Particles driven from a running game: the particles test program, run by
// the real runner under a private X server on the virtual frame clock. With
// the layer system on it makes disks in script systems, streams from an
// emitter and freezes the stream, fires an effect, moves a system by depth,
// draws a system from a Draw event and goes to a second room, where a
// persistent system on a named layer comes across and the rest goes. Without
// layers a system draws between two instances by depth. The cases read the
// program's log and the windows it saved.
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

constexpr int32_t kWindowWidth = 320;
constexpr int32_t kWindowHeight = 160;

// Pixels as words 0xAABBGGRR.
constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kCyan = 0xFFFFFF00u;

// The legacy game's page: the blue and green 24 x 24 blocks side by side.
constexpr int kBlock = 24;

// The values are indices into the table that Objects() returns, and both the room placements and
// that table use them, so a new object needs its entry before kObjectCount, which sizes the table.
enum Object : int32_t
{
    kObjControl,
    kObjFar,
    kObjNear,
    kObjLegacy,
    kObjectCount,
};

// These number the sprites by their place in the list given to SetSprites in AddBlocks; reordering
// one without the other would swap the blocks' colours.
enum Sprite : int32_t
{
    kSprBlue,
    kSprGreen,
};

// Both games name every unit; each places only the objects it uses.
const std::vector<std::string> kUnits = {"vls_Object_Control_Step", "vls_Object_Control_Draw",
                                         "vls_Object_Control_DrawGUIEnd", "vls_Object_Legacy_Step",
                                         "vls_Object_Legacy_DrawGUIEnd"};

// Builds one table for both games. The control object is placed in the layered rooms and the other
// three in the legacy room, so an unused entry stays in the table and keeps the indices fixed.
GameDataObjects Objects()
{
    GameDataObjects objects(kObjectCount);
    GameDataObject control = TestGame_Object("obj_control");
    // A handler is named without the "vls_Object_" that its unit carries in kUnits: "Control_Step"
    // goes with "vls_Object_Control_Step". A handler added here needs its unit there too.
    control.events[kTestGameStep] = {TestGame_On(0, "Control_Step")};
    control.events[kTestGameDraw] = {TestGame_On(kTestGameDrawNumber, "Control_Draw"),
                                     TestGame_On(kTestGameDrawGUIEnd, "Control_DrawGUIEnd")};
    objects[kObjControl] = control;
    GameDataObject far = TestGame_Object("obj_far");
    far.sprite = kSprBlue;
    // A greater depth lies further back. With 10 here and -10 for obj_near, a system at depth 0
    // falls between the two.
    far.depth = 10;
    objects[kObjFar] = far;
    GameDataObject near = TestGame_Object("obj_near");
    near.sprite = kSprGreen;
    near.depth = -10;
    objects[kObjNear] = near;
    GameDataObject legacy = TestGame_Object("obj_legacy");
    legacy.events[kTestGameStep] = {TestGame_On(0, "Legacy_Step")};
    legacy.events[kTestGameDraw] = {TestGame_On(kTestGameDrawGUIEnd, "Legacy_DrawGUIEnd")};
    objects[kObjLegacy] = legacy;
    return objects;
}

// Makes a room with an instance layer at depth 0 and an empty layer called "Keep", which takes the
// id after firstLayerId. Both rooms reuse the name while id and depth differ, so a system found on
// "Keep" in the second room can't have been matched by layer id.
GameDataRoom LayerRoom(const char* name, int32_t controlId, int32_t firstLayerId, int32_t keepDepth)
{
    GameDataRoom room;
    room.name = std::string(name);
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.instances = {TestGame_Placement(kObjControl, controlId)};
    GameDataRoomLayer instances = TestGame_Layer("Instances", firstLayerId, kGameDataLayerInstances, 0);
    // The layer lists the same id that the placement above gives the instance; the two must agree
    // for the instance to belong to this layer.
    instances.instances = {controlId};
    room.layers = {instances, TestGame_Layer("Keep", firstLayerId + 1, kGameDataLayerEmpty, keepDepth)};
    return room;
}

// obj_far's blue block covers x 20..44, obj_near's green one 52..76, both
// over y 30..54; the red disk covers x 32..64 around (48, 42).
GameDataRoom LegacyRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_legacy");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0x000000;
    // Goes with the major version 1 that GameImage sets for this game. The room lists no layers,
    // which leaves the order of drawing to the depths.
    room.recordVersion = 1;
    room.instances = {TestGame_Placement(kObjFar, 100001, 20, 30), TestGame_Placement(kObjNear, 100002, 52, 30),
                      TestGame_Placement(kObjLegacy, 100003)};
    return room;
}

// Describes a one-frame sprite. `entry` must be the name of a texture page entry, which AddBlocks
// adds as "blue" and "green".
GameDataSprite SpriteOf(const char* name, const char* entry)
{
    GameDataSprite sprite;
    sprite.name = std::string(name);
    sprite.width = sprite.height = kBlock;
    // The box's edges are inclusive, so a block 24 pixels wide ends at 23.
    sprite.bboxRight = sprite.bboxBottom = kBlock - 1;
    sprite.frames = {entry};
    return sprite;
}

void AddBlocks(CGameDataWriter& writer)
{
    std::vector<uint32_t> pixels(size_t(2 * kBlock * kBlock));
    // Fills the page row by row, 48 pixels to a row: index 23 is the last blue pixel of the top
    // row, 24 its first green one, and 48 starts the next row in blue again.
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < 2 * kBlock; ++x)
            pixels[size_t(y * 2 * kBlock + x)] = x < kBlock ? kBlue : kGreen;
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), 2 * kBlock, kBlock, &png));
    writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(TestGame_PageEntry("blue", 0, 0, kBlock, kBlock));
    writer.AddTexturePageEntry(TestGame_PageEntry("green", kBlock, 0, kBlock, kBlock));
    writer.SetSprites({SpriteOf("spr_blue", "blue"), SpriteOf("spr_green", "green")});
}

// Builds the whole game data in memory. `layers` chooses three things that have to change
// together: the room order, the header's major version and the rooms themselves.
std::vector<uint8_t> GameImage(bool layers)
{
    // The room order holds indices into the list passed to SetRooms below, two with layers and one
    // without.
    GameDataHeader header =
        TestGame_Header(kWindowWidth, kWindowHeight, layers ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0});
    if (!layers)
        header.majorVersion = 1;
    CGameDataWriter writer = TestGame_Writer(header, kUnits);
    AddBlocks(writer);
    writer.SetObjects(Objects());
    // The ids don't repeat across the two rooms: layers 1 and 2 then 3 and 4, instances 100001
    // then 100002. "Keep" has depth 10 in the first room and 20 in the second, the depth the log
    // must show after the change.
    if (layers)
        writer.SetRooms({LayerRoom("rm_first", 100001, 1, 10), LayerRoom("rm_second", 100002, 3, 20)});
    else
        writer.SetRooms({LegacyRoom()});
    return writer.Build();
}

// Each call is a full run of the program. `saved` names the pictures to collect from it, and a
// case can ask the returned run for those names.
TestGameRun RunGame(bool layers, std::vector<std::string> saved)
{
    TestGameRunSetup setup;
    setup.arguments = {"-virtualclock"};
    setup.savedPngs = std::move(saved);
    return TestGame_Run("particles", GameImage(layers), setup);
}

// The number logged after `prefix`, -1 when no line starts with it.
double LoggedNumber(const std::string& output, const std::string& prefix)
{
    // Takes the first match anywhere in the output, so a prefix has to be distinctive. "particles:
    // stream count " doesn't match the frozen line, where "frozen" follows "particles: ".
    const size_t at = output.find(prefix);
    double number = -1.0;
    // The npos test must come first, as it keeps the scan from starting at a meaningless offset.
    // Callers expect a number above 0, so the -1 for a missing or unreadable number fails them as
    // well.
    if (at == std::string::npos || std::sscanf(output.c_str() + at + prefix.size(), "%lf", &number) != 1)
        return -1.0;
    return number;
}

struct Point
{
    const char* what;
    int x;
    int y;
    uint32_t pixel;
};

// The picture's state and size are checked before a pixel is read, which keeps the listed points
// inside it. A failed ASSERT leaves this helper but not the calling test. Colours are compared as
// hex text so that a failure prints them readably.
void ExpectPixels(const PngPicture& screen, std::initializer_list<Point> points)
{
    ASSERT_TRUE(screen.ok);
    ASSERT_EQ(screen.width, kWindowWidth);
    ASSERT_EQ(screen.height, kWindowHeight);
    for (const Point& p : points)
        EXPECT_EQ(TestGame_Hex(screen.Pixel(p.x, p.y)), TestGame_Hex(p.pixel))
            << p.what << " at " << p.x << ", " << p.y;
}

// The cases share one run of the layered game, made before the first of them and released after
// the last. They only read its log and pictures, so they can run in any order or alone.
class ParticlesGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { s_run = std::make_unique<TestGameRun>(RunGame(true, {"room0.png", "room1.png"})); }

    static void TearDownTestSuite() { s_run.reset(); }

    static const GameRunResult& Result() { return s_run->result; }
    static const PngPicture& Saved(const char* name) { return s_run->Saved(name); }
    static double Number(const std::string& prefix) { return LoggedNumber(Result().output, prefix); }

    static void ExpectLogged(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines)
            EXPECT_TRUE(s_run->Logged(line)) << line << "\n" << Result().output;
    }

    static std::unique_ptr<TestGameRun> s_run;
};

// Empty until SetUpTestSuite fills it; the accessors above dereference it without a check, so they
// may be used only from within the suite's cases.
std::unique_ptr<TestGameRun> ParticlesGame::s_run;

TEST_F(ParticlesGame, TheRunnerEndsTheGameCleanly)
{
    TestGame_ExpectEndedCleanly(Result());
    ExpectLogged({"particles: saved room 0", "particles: saved room 1"});
    EXPECT_EQ(Result().output.find("particles: no built-in"), std::string::npos) << Result().output;
}

TEST_F(ParticlesGame, ScriptParticlesLiveTheirLifeAndAreDrawn)
{
    ExpectLogged({"particles: count after creation 1", "particles: count after 9 steps 0"});
    ExpectPixels(Saved("room0.png"), {
                                         {"the red disk's centre", 40, 40, kRed},
                                         {"well outside every particle", 160, 150, kClear},
                                     });
}

TEST_F(ParticlesGame, AStreamKeepsParticlesAliveUntilItsSystemIsFrozen)
{
    // The count depends on the stream, so the case asks for more than zero and no exact number.
    const double streaming = Number("particles: stream count ");
    EXPECT_GT(streaming, 0.0) << Result().output;
    const double first = Number("particles: frozen stream count ");
    EXPECT_GT(first, 0.0) << Result().output;
    char line[96];
    // Frozen means that the count no longer changes, so the expected line repeats the number just
    // read: a first count of 5 gives "count 5 then 5". %g writes a whole number without decimals,
    // as the match needs.
    std::snprintf(line, sizeof line, "particles: frozen stream count %g then %g", first, first);
    ExpectLogged({line});
}

TEST_F(ParticlesGame, AnEffectIsDrawnAndGoesAtTheNextRoom)
{
    EXPECT_GT(Number("particles: effect particles before the room change "), 0.0) << Result().output;
    ExpectLogged({"particles: effect particles after the room change 0"});
    // This case reads a pixel directly before it calls ExpectPixels, so it has to check the
    // pictures itself.
    ASSERT_TRUE(Saved("room0.png").ok) << Result().output;
    ASSERT_TRUE(Saved("room1.png").ok) << Result().output;
    // The flare's exact shade isn't fixed, so each colour byte gets a range. 0xFF00FFFF passes
    // with red and green at 255 and blue at 0, while the clear colour fails on red and green.
    const uint32_t flare = Saved("room0.png").Pixel(280, 80);
    EXPECT_GT(flare & 0xFFu, 0x80u) << "red of the yellow flare " << TestGame_Hex(flare);
    EXPECT_GT((flare >> 8) & 0xFFu, 0x80u) << "green of the yellow flare " << TestGame_Hex(flare);
    EXPECT_LT((flare >> 16) & 0xFFu, 0x40u) << "blue of the yellow flare " << TestGame_Hex(flare);
    ExpectPixels(Saved("room1.png"), {{"where the flare was", 280, 80, kClear}});
}

TEST_F(ParticlesGame, APersistentLayerSystemFollowsItsLayerNameIntoTheNextRoom)
{
    ExpectLogged({
        "particles: on Keep Keep Keep",
        "particles: next room dropped exists 0, kept exists 1 count 1 on Keep depth 20",
    });
    // Both disks must show in the first room. Otherwise the clear spot in the second room would
    // not prove that the dropped system went with the room change.
    ExpectPixels(Saved("room0.png"), {
                                         {"the kept system's disk", 180, 110, kBlue},
                                         {"the dropped system's disk", 180, 40, kBlue},
                                     });
    ExpectPixels(Saved("room1.png"), {
                                         {"the kept system's disk", 180, 110, kBlue},
                                         {"where the dropped system's disk was", 180, 40, kClear},
                                     });
}

TEST_F(ParticlesGame, ADepthChangeMovesTheSystemToAManagedLayerAfterTheStep)
{
    // The two lines pin the timing: within the step that changes the depth the system's layer
    // still reads 0, and the new depth of -30 shows only once that step is over.
    ExpectLogged({
        "particles: moved system's layer depth in its step 0",
        "particles: moved system's layer depth after its step -30",
    });
}

TEST_F(ParticlesGame, ASystemWithoutAutomaticDrawIsDrawnOnlyByTheScript)
{
    // The cyan point shows that the script's own draw call works; the clear one shows that a
    // system left undrawn by the script stays off the screen.
    ExpectPixels(Saved("room0.png"), {
                                         {"drawn by part_system_drawit", 40, 110, kCyan},
                                         {"not drawn", 100, 110, kClear},
                                     });
}

// Without layers a system at depth 0 draws after obj_far (depth 10) and
// before obj_near (depth -10).
TEST(ParticlesGameWithoutLayers, ASystemDrawsBetweenInstancesByDepth)
{
    // This game has no layers, so it can't use the fixture's shared run and makes its own.
    const TestGameRun run = RunGame(false, {"screen.png"});
    TestGame_ExpectEndedCleanly(run.result);
    EXPECT_TRUE(run.Logged("particles: legacy count 1")) << run.result.output;
    EXPECT_EQ(run.result.output.find("particles: no built-in"), std::string::npos) << run.result.output;
    // All points lie on y 42, the row of the disk's centre. The two overlaps decide the order: at
    // x 36 disk and blue block meet and red must win, at x 60 disk and green block meet and green
    // must win. The points at 24, 48 and 72 lie in one shape each and show that all three were
    // drawn.
    ExpectPixels(run.Saved("screen.png"), {
                                              {"obj_far alone", 24, 42, kBlue},
                                              {"the disk over obj_far", 36, 42, kRed},
                                              {"the disk alone", 48, 42, kRed},
                                              {"obj_near over the disk", 60, 42, kGreen},
                                              {"obj_near alone", 72, 42, kGreen},
                                          });
}

} // namespace
