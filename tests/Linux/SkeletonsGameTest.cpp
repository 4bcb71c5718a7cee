// Skeleton sprites in a running game: the skeletons test program, run by the
// real runner under a private X server on the virtual frame clock. Its game
// data holds a skeleton sprite written into the sprite record (the shared
// fixture: a root with a red body, an arm at (50, 0) of length 40 that a
// looping one-second animation turns from 0 to 90 degrees, a bounding box
// along the arm, the event "footstep" at 0.5 s and 1 s) and an ordinary
// block sprite; a second instance takes the same skeleton loaded at run
// time with sprite_add from "hero.json", "hero.atlas" and the PNG page in
// the bundle. A third skeleton sprite, the rig, uses constraints, deform,
// draw-order, shear and constraint timelines, path and point attachments
// and a quarter-turned atlas region. The game runs at 30 frames a second
// and the skeleton sprites play at 30 frames a second, so image index n
// shows the pose at n / 30 s.
#include <gtest/gtest.h>

#include "support/SkeletonFixture.h"
#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kWindowWidth = 320;
constexpr int32_t kWindowHeight = 240;
constexpr int32_t kBlock = 16;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherSkeletonEvent = 59;
constexpr float kFrameRate = 30.0f;
constexpr double kSwingDegrees = 90.0;
constexpr double kFramesPerLoop = 30.0;

// The rig's root on the screen.
constexpr int32_t kRigX = 220;
constexpr int32_t kRigY = 150;

enum : int32_t
{
    kObjSkel,
    kObjBlock,
    kObjJson,
    kObjRig,
};

const std::vector<std::string> kUnits = {"vls_Object_Skel_Step",       "vls_Object_Skel_Event",
                                         "vls_Object_Skel_DrawGUIEnd", "vls_Object_Json_Create",
                                         "vls_Object_Json_Event",      "vls_Object_Rig_DrawGUIEnd"};

// The fixture as a sprite record playing 30 frames a second. Its box, as
// the editor gives a skeleton sprite, holds every pose: 100 pixels around
// the root each way (the place tests find their candidates by it).
GameDataSprite SkeletonSprite()
{
    constexpr int32_t kSkeletonType = 2;
    constexpr int32_t kReach = 100;
    GameDataSprite sprite;
    sprite.name = std::string("spr_skel");
    sprite.width = sprite.height = 2 * kReach;
    sprite.bboxRight = sprite.bboxBottom = 2 * kReach - 1;
    sprite.xOrigin = sprite.yOrigin = kReach;
    sprite.extended = true;
    sprite.type = kSkeletonType;
    sprite.playbackSpeed = kFrameRate;
    sprite.playbackSpeedType = 0;
    const std::vector<uint8_t> page = SkeletonFixture_PagePng();
    EXPECT_FALSE(page.empty());
    sprite.skeleton = GameDataSkeletonBody{
        .version = 3,
        .skeletonText = SkeletonFixture_SkeletonText(),
        .atlasText = SkeletonFixture_AtlasText(),
        .pages = {{uint32_t(kSkeletonFixturePageWidth), uint32_t(kSkeletonFixturePageHeight), page}}};
    return sprite;
}

// The rig on the same page, with a box as wide as its reach.
GameDataSprite RigSprite()
{
    GameDataSprite sprite = SkeletonSprite();
    sprite.name = std::string("spr_rig");
    sprite.skeleton->skeletonText = SkeletonFixture_RigSkeletonText();
    sprite.skeleton->atlasText = SkeletonFixture_RigAtlasText();
    return sprite;
}

GameDataSprite BlockSprite()
{
    GameDataSprite sprite;
    sprite.name = std::string("spr_block");
    sprite.width = sprite.height = kBlock;
    sprite.bboxRight = sprite.bboxBottom = kBlock - 1;
    sprite.frames = {"block"};
    return sprite;
}

void AddBlockPage(CGameDataWriter& writer)
{
    const std::vector<uint32_t> pixels(size_t(kBlock * kBlock), kGreen);
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kBlock, kBlock, &png));
    writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(TestGame_PageEntry("block", 0, 0, kBlock, kBlock));
}

std::vector<GameDataObject> Objects()
{
    GameDataObject skel = TestGame_Object("obj_skel");
    skel.sprite = 0;
    skel.events[kTestGameStep] = {TestGame_On(0, "Skel_Step")};
    skel.events[kEventOther] = {TestGame_On(kOtherSkeletonEvent, "Skel_Event")};
    skel.events[kTestGameDraw] = {TestGame_On(kTestGameDrawGUIEnd, "Skel_DrawGUIEnd")};
    GameDataObject block = TestGame_Object("obj_block");
    block.sprite = 1;
    GameDataObject json = TestGame_Object("obj_json");
    json.events[kTestGameCreate] = {TestGame_On(0, "Json_Create")};
    json.events[kEventOther] = {TestGame_On(kOtherSkeletonEvent, "Json_Event")};
    GameDataObject rig = TestGame_Object("obj_rig");
    rig.sprite = 2;
    rig.events[kTestGameDraw] = {TestGame_On(kTestGameDrawGUIEnd, "Rig_DrawGUIEnd")};
    return {skel, block, json, rig};
}

// The skeleton at (100, 100); the block across its arm's bounding box
// (x 150..190, y 95..105 in the first pose); the loaded skeleton at (300, 100);
// the rig at (kRigX, kRigY).
GameDataRoom Room()
{
    GameDataRoom room;
    room.name = std::string("rm_skeletons");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0;
    room.speed = 30;
    room.instances = {TestGame_Placement(kObjSkel, 100001, 100, 100), TestGame_Placement(kObjBlock, 100002, 176, 92),
                      TestGame_Placement(kObjJson, 100003, 300, 100),
                      TestGame_Placement(kObjRig, 100004, kRigX, kRigY)};
    GameDataRoomLayer instances = TestGame_Layer("Instances", 1, kGameDataLayerInstances, 0);
    instances.instances = {100001, 100002, 100003, 100004};
    room.layers = {instances};
    return room;
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0});
    header.gameSpeed = kFrameRate;
    CGameDataWriter writer = TestGame_Writer(header, kUnits);
    const std::vector<GameDataObject> objects = Objects();
    writer.SetObjects(GameDataObjects(objects.begin(), objects.end()));
    AddBlockPage(writer);
    writer.SetSprites({SkeletonSprite(), BlockSprite(), RigSprite()});
    writer.SetRooms({Room()});
    return writer.Build();
}

struct RigLine
{
    double image, tipX, tipY, riderX, riderY, follower;
};

// Every "skeletons: rig image <n> tip <x> <y> rider <x> <y> follower <angle>" line.
std::vector<RigLine> RigLines(const std::string& output)
{
    std::vector<RigLine> rigs;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        RigLine r{};
        if (std::sscanf(line.c_str(), "skeletons: rig image %lf tip %lf %lf rider %lf %lf follower %lf", &r.image,
                        &r.tipX, &r.tipY, &r.riderX, &r.riderY, &r.follower) == 6)
            rigs.push_back(r);
    }
    return rigs;
}

struct PoseLine
{
    double image;
    double arm;
};

// Every "skeletons: pose image <n> arm <angle>" line.
std::vector<PoseLine> Poses(const std::string& output)
{
    std::vector<PoseLine> poses;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        PoseLine pose{};
        if (std::sscanf(line.c_str(), "skeletons: pose image %lf arm %lf", &pose.image, &pose.arm) == 2)
            poses.push_back(pose);
    }
    return poses;
}

size_t CountOf(const std::string& output, const std::string& text)
{
    size_t count = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        count++;
    return count;
}

class SkeletonsGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        TestGameRunSetup setup;
        setup.arguments = {"-virtualclock"};
        for (const auto& [name, bytes] : SkeletonFixture_Files("hero"))
            setup.files.push_back({"assets/" + name, bytes});
        setup.savedPngs = {"screen.png"};
        s_run = std::make_unique<TestGameRun>(TestGame_Run("skeletons", GameImage(), setup));
    }
    static void TearDownTestSuite() { s_run.reset(); }
    static const GameRunResult& Result() { return s_run->result; }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> SkeletonsGame::s_run;

TEST_F(SkeletonsGame, BothSkeletonSpritesLoadWithoutErrors)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_TRUE(s_run->Logged("skeletons: json sprite 3 type 2")) << Result().output;
    EXPECT_EQ(Result().output.find("Spine Error"), std::string::npos) << Result().output;
    EXPECT_EQ(Result().output.find("no built-in"), std::string::npos) << Result().output;
}

// Each draw poses the skeleton at the image index: the arm's world angle
// (measured on the y-down screen, so the counter-clockwise turn is negative)
// follows 90 degrees per loop of 30 frames. At a whole loop the pose is the
// end of the loop or the start of the next, both the same arm up to 90.
TEST_F(SkeletonsGame, TheArmFollowsTheImageIndex)
{
    TestGame_ExpectEndedCleanly(Result());
    const std::vector<PoseLine> poses = Poses(Result().output);
    ASSERT_GE(poses.size(), 35u) << Result().output;
    bool sawHalfway = false;
    for (const PoseLine& pose : poses)
    {
        const double inLoop = std::fmod(pose.image, kFramesPerLoop);
        const double expected = -kSwingDegrees * inLoop / kFramesPerLoop;
        if (inLoop == 0.0 && pose.image > 0.0)
            EXPECT_TRUE(std::fabs(pose.arm + kSwingDegrees) < 0.5 || std::fabs(pose.arm) < 0.5)
                << "image " << pose.image << " arm " << pose.arm;
        else
            EXPECT_NEAR(pose.arm, expected, 0.5) << "image " << pose.image;
        sawHalfway = sawHalfway || pose.image == 15.0;
    }
    EXPECT_TRUE(sawHalfway) << Result().output;
    EXPECT_TRUE(s_run->Logged("skeletons: pose image 15 arm -45.00")) << Result().output;
}

// The footstep at 0.5 s (image 15) and at 1 s (the end of the loop, where
// the image index wraps to 0), each once, with its values; the map is gone
// and event_data is -1 once the event is over.
TEST_F(SkeletonsGame, EventsReachOtherEvent59WithTheirValuesOnce)
{
    TestGame_ExpectEndedCleanly(Result());
    const std::string first = "skeletons: spr event footstep track 0 integer 3 float 0.5 string  image 15";
    const std::string second = "skeletons: spr event footstep track 0 integer 7 float 0.5 string right image 0";
    EXPECT_EQ(CountOf(Result().output, first + "\n"), 1u) << Result().output;
    EXPECT_EQ(CountOf(Result().output, second + "\n"), 1u) << Result().output;
    EXPECT_EQ(CountOf(Result().output, "skeletons: spr event "), 2u) << Result().output;
    EXPECT_EQ(CountOf(Result().output, "skeletons: after event: event_data -1 map exists 0\n"), 2u) << Result().output;
    EXPECT_EQ(CountOf(Result().output, "skeletons: after event:"), 2u) << Result().output;
    // The sprite loaded from the files plays the same animation.
    EXPECT_EQ(CountOf(Result().output, "skeletons: json event footstep track 0 integer 3 float 0.5 string  image "), 1u)
        << Result().output;
    EXPECT_EQ(CountOf(Result().output, "skeletons: json event footstep track 0 integer 7 float 0.5 string right "), 1u)
        << Result().output;
}

// The arm's box (0, -5) to (40, 5) on the arm at (150, 100), turned on the
// screen by the arm's angle at that image index.
TEST_F(SkeletonsGame, TheArmsBoundingBoxMeetsTheBlockAndHasItsBounds)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_TRUE(s_run->Logged("skeletons: meeting 1 0")) << Result().output;
    const size_t at = Result().output.find("skeletons: image ");
    ASSERT_NE(at, std::string::npos) << Result().output;
    double image = -1, box[4] = {}, bounds = -1;
    ASSERT_EQ(std::sscanf(Result().output.c_str() + at, "skeletons: image %lf minmax %lf %lf %lf %lf bounds %lf",
                          &image, &box[0], &box[1], &box[2], &box[3], &bounds),
              6)
        << Result().output;
    EXPECT_EQ(bounds, 1.0);
    const double turn = kSwingDegrees * std::fmod(image, kFramesPerLoop) / kFramesPerLoop * M_PI / 180.0;
    const double corners[4][2] = {{0, -5}, {40, -5}, {40, 5}, {0, 5}};
    double expected[4] = {1e9, 1e9, -1e9, -1e9};
    for (const auto& c : corners)
    {
        const double x = 150.0 + c[0] * std::cos(turn) - c[1] * std::sin(turn);
        const double y = 100.0 - (c[0] * std::sin(turn) + c[1] * std::cos(turn));
        expected[0] = std::min(expected[0], x);
        expected[1] = std::min(expected[1], y);
        expected[2] = std::max(expected[2], x);
        expected[3] = std::max(expected[3], y);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(box[i], expected[i], 0.02) << "image " << image << " value " << i;
}

// Both bodies are drawn red around their roots; the room stays black away
// from them.
TEST_F(SkeletonsGame, BothSkeletonsDrawTheirBodies)
{
    TestGame_ExpectEndedCleanly(Result());
    const PngPicture& screen = s_run->Saved("screen.png");
    ASSERT_TRUE(screen.ok) << Result().output;
    struct Point
    {
        int x, y;
        uint32_t pixel;
    };
    for (const Point& p : {Point{100, 100, kSkeletonFixtureRed}, Point{94, 94, kSkeletonFixtureRed},
                           Point{300, 100, kSkeletonFixtureRed}, Point{100, 130, kBlack}, Point{20, 200, kBlack}})
        EXPECT_EQ(TestGame_Hex(screen.Pixel(p.x, p.y)), TestGame_Hex(p.pixel)) << p.x << ", " << p.y;
}

// The rig as the running game poses it (y down on the screen): the IK's
// fingertip on its goal at (30, 30) above the root, the rider halfway
// between a quarter and three quarters of the 120-long path as its
// position is keyed over the loop, the follower turned half of the
// target's 90 degrees (counter-clockwise, so negative on the screen).
TEST_F(SkeletonsGame, TheRigFollowsItsConstraintsAndTimelines)
{
    TestGame_ExpectEndedCleanly(Result());
    const std::vector<RigLine> rigs = RigLines(Result().output);
    ASSERT_GE(rigs.size(), 35u) << Result().output;
    for (const RigLine& r : rigs)
    {
        SCOPED_TRACE(testing::Message() << "image " << r.image);
        const double inLoop = std::fmod(r.image, kFramesPerLoop) / kFramesPerLoop;
        EXPECT_NEAR(r.tipX, kRigX + 30.0, 0.05);
        EXPECT_NEAR(r.tipY, kRigY - 30.0, 0.05);
        EXPECT_NEAR(r.riderX, kRigX - 60.0 + 120.0 * (0.25 + 0.5 * inLoop), 0.05);
        EXPECT_NEAR(r.riderY, kRigY + 40.0, 0.05);
        EXPECT_NEAR(r.follower, -45.0, 0.05);
    }
}

// The rig's draw order puts the blue "under" over the red "over" where
// they overlap; its quarter-turned plate is red on its right half only.
TEST_F(SkeletonsGame, TheRigDrawsInItsAnimatedOrderAndItsTurnedRegionUpright)
{
    TestGame_ExpectEndedCleanly(Result());
    const PngPicture& screen = s_run->Saved("screen.png");
    ASSERT_TRUE(screen.ok) << Result().output;
    struct Point
    {
        int x, y;
        uint32_t pixel;
        const char* what;
    };
    for (const Point& p : {Point{kRigX - 55, kRigY - 65, kSkeletonFixtureBlue, "the overlap"},
                           Point{kRigX - 45, kRigY - 75, kSkeletonFixtureRed, "red alone"},
                           Point{kRigX + 8, kRigY - 60, kSkeletonFixtureRed, "the plate's right half"},
                           Point{kRigX - 8, kRigY - 60, kBlack, "the plate's left half"}})
        EXPECT_EQ(TestGame_Hex(screen.Pixel(p.x, p.y)), TestGame_Hex(p.pixel)) << p.what;
}

} // namespace
