// Physics in a running game: the physics test program, run once by the real
// runner under a private X server on the virtual frame clock. Its first room
// has a physics world in the game data (gravity 10 m/s down, 0.1 metres per
// room unit) and bodies made from the objects' physics settings: a crate
// dropped on a static floor, the two with collision events with each other,
// and a ghost without collision events above them; the world pauses for a
// few steps. Its second room makes its world with physics_world_create and
// binds script fixtures: a ball dropped on each of two open chains whose
// points run in opposite orders, a ball pushed up against each from below,
// and a bob joined to a static anchor by a distance joint; that room's Draw
// event draws the world's shapes. Its third room pours particle groups into
// a static container: an elastic block, a block of powder, and a red and a
// blue block of colour-mixing water side by side, and draws the particles
// with a small white sprite in their own colours. The game runs at 30
// steps a second, so each update is one step of 1/30 s.
#include <gtest/gtest.h>

#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kWindowWidth = 320;
constexpr int32_t kWindowHeight = 240;
constexpr float kFrameRate = 30.0f;
constexpr int32_t kStepEnd = 2;
constexpr int32_t kEventCollision = 4;

// The program's schedule (tests/games/physics).
constexpr int32_t kPauseStep = 20;
constexpr int32_t kResumeStep = 24;
constexpr int32_t kDataSteps = 55;
constexpr int32_t kScriptSteps = 50;
constexpr int32_t kParticleSteps = 90;
// rm_particles's container: the floor's top and the walls' inner faces.
constexpr double kFloorTop = 220.0;
constexpr double kLeftWall = 16.0;
constexpr double kRightWall = 304.0;

// Pixels as words 0xAABBGGRR. A static body's shapes are drawn in the kit's
// (0.5, 0.9, 0.5), each component times 256.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kStaticGreen = 0xFF80E680u;
constexpr uint32_t kGrey = 0xFF808080u;

enum : int32_t
{
    kObjFloor,
    kObjCrate,
    kObjGhost,
    kObjDataCtrl,
    kObjScriptCtrl,
    kObjChain,
    kObjBall,
    kObjAnchor,
    kObjBob,
    kObjParticleCtrl,
};

const std::vector<std::string> kUnits = {
    "vls_Object_Crate_Create",         "vls_Object_Ghost_Create",          "vls_Object_Crate_Collide",
    "vls_Object_Floor_Collide",        "vls_Object_DataCtrl_Step",         "vls_Object_DataCtrl_EndStep",
    "vls_Object_Made_Create",          "vls_Object_Ball_Collide",          "vls_Object_Chain_Collide",
    "vls_Object_ScriptCtrl_Create",    "vls_Object_ScriptCtrl_Step",       "vls_Object_ScriptCtrl_EndStep",
    "vls_Object_ScriptCtrl_Draw",      "vls_Object_ScriptCtrl_DrawGUIEnd", "vls_Object_ParticleCtrl_Create",
    "vls_Object_ParticleCtrl_EndStep", "vls_Object_ParticleCtrl_Draw",     "vls_Object_ParticleCtrl_DrawGUIEnd"};

// A box of that size around the instance origin, its corners clockwise on
// the screen.
std::vector<std::pair<float, float>> Box(float width, float height)
{
    const float w = width / 2.0f;
    const float h = height / 2.0f;
    return {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
}

// An instance gets its body from its object's settings only when it has a
// sprite: a 16 x 16 block with its origin at the centre.
constexpr int32_t kBlock = 16;

GameDataSprite BlockSprite()
{
    GameDataSprite sprite;
    sprite.name = std::string("spr_block");
    sprite.width = sprite.height = kBlock;
    sprite.bboxRight = sprite.bboxBottom = kBlock - 1;
    sprite.xOrigin = sprite.yOrigin = kBlock / 2;
    sprite.frames = {"block"};
    return sprite;
}

void AddBlockPage(CGameDataWriter& writer)
{
    const std::vector<uint32_t> pixels(size_t(kBlock * kBlock), kGrey);
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kBlock, kBlock, &png));
    writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(TestGame_PageEntry("block", 0, 0, kBlock, kBlock));
}

// The particles' sprite: a white 4 x 4 dot on a page of its own, its
// origin at the centre.
constexpr int32_t kDot = 4;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

GameDataSprite DotSprite()
{
    GameDataSprite sprite;
    sprite.name = std::string("spr_dot");
    sprite.width = sprite.height = kDot;
    sprite.bboxRight = sprite.bboxBottom = kDot - 1;
    sprite.xOrigin = sprite.yOrigin = kDot / 2;
    sprite.frames = {"dot"};
    return sprite;
}

void AddDotPage(CGameDataWriter& writer)
{
    const std::vector<uint32_t> pixels(size_t(kDot * kDot), kWhite);
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kDot, kDot, &png));
    const int page = writer.AddTexturePage({0, 0, png});
    GameDataTexturePageEntry entry = TestGame_PageEntry("dot", 0, 0, kDot, kDot);
    entry.page = int16_t(page);
    writer.AddTexturePageEntry(entry);
}

GameDataObject PhysicsObject(const char* name, float density, std::vector<std::pair<float, float>> points)
{
    GameDataObject object = TestGame_Object(name);
    object.sprite = 0;
    object.physicsEnabled = true;
    object.shape = 1; // box
    object.density = density;
    object.restitution = 0.0f;
    object.points = std::move(points);
    return object;
}

std::vector<GameDataObject> Objects()
{
    // The floor 128 x 16, the crate and the ghost 16 x 16.
    GameDataObject floor = PhysicsObject("obj_floor", 0.0f, Box(128, 16));
    floor.events[kEventCollision] = {TestGame_On(kObjCrate, "Floor_Collide")};
    GameDataObject crate = PhysicsObject("obj_crate", 0.5f, Box(16, 16));
    crate.events[kTestGameCreate] = {TestGame_On(0, "Crate_Create")};
    crate.events[kEventCollision] = {TestGame_On(kObjFloor, "Crate_Collide")};
    GameDataObject ghost = PhysicsObject("obj_ghost", 0.5f, Box(16, 16));
    ghost.events[kTestGameCreate] = {TestGame_On(0, "Ghost_Create")};
    GameDataObject dataCtrl = TestGame_Object("obj_data_ctrl");
    dataCtrl.events[kTestGameStep] = {TestGame_On(0, "DataCtrl_Step"), TestGame_On(kStepEnd, "DataCtrl_EndStep")};
    GameDataObject scriptCtrl = TestGame_Object("obj_script_ctrl");
    scriptCtrl.events[kTestGameCreate] = {TestGame_On(0, "ScriptCtrl_Create")};
    scriptCtrl.events[kTestGameStep] = {TestGame_On(0, "ScriptCtrl_Step"), TestGame_On(kStepEnd, "ScriptCtrl_EndStep")};
    scriptCtrl.events[kTestGameDraw] = {TestGame_On(kTestGameDrawNumber, "ScriptCtrl_Draw"),
                                        TestGame_On(kTestGameDrawGUIEnd, "ScriptCtrl_DrawGUIEnd")};
    GameDataObject chain = TestGame_Object("obj_chain");
    chain.events[kTestGameCreate] = {TestGame_On(0, "Made_Create")};
    chain.events[kEventCollision] = {TestGame_On(kObjBall, "Chain_Collide")};
    GameDataObject ball = TestGame_Object("obj_ball");
    ball.events[kTestGameCreate] = {TestGame_On(0, "Made_Create")};
    ball.events[kEventCollision] = {TestGame_On(kObjChain, "Ball_Collide")};
    GameDataObject anchor = TestGame_Object("obj_anchor");
    anchor.events[kTestGameCreate] = {TestGame_On(0, "Made_Create")};
    GameDataObject bob = TestGame_Object("obj_bob");
    bob.events[kTestGameCreate] = {TestGame_On(0, "Made_Create")};
    GameDataObject particleCtrl = TestGame_Object("obj_particle_ctrl");
    particleCtrl.events[kTestGameCreate] = {TestGame_On(0, "ParticleCtrl_Create")};
    particleCtrl.events[kTestGameStep] = {TestGame_On(kStepEnd, "ParticleCtrl_EndStep")};
    particleCtrl.events[kTestGameDraw] = {TestGame_On(kTestGameDrawNumber, "ParticleCtrl_Draw"),
                                          TestGame_On(kTestGameDrawGUIEnd, "ParticleCtrl_DrawGUIEnd")};
    return {floor, crate, ghost, dataCtrl, scriptCtrl, chain, ball, anchor, bob, particleCtrl};
}

// The floor's top at y 192; the crate's bottom 8 units above it, the
// ghost 40 units above the crate.
GameDataRoom DataRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_data");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0;
    room.physicsWorld = true;
    room.gravityX = 0.0f;
    room.gravityY = 10.0f;
    room.pixelsToMetres = 0.1f;
    room.instances = {TestGame_Placement(kObjFloor, 100001, 160, 200), TestGame_Placement(kObjCrate, 100002, 120, 176),
                      TestGame_Placement(kObjGhost, 100003, 120, 136), TestGame_Placement(kObjDataCtrl, 100004)};
    GameDataRoomLayer instances = TestGame_Layer("Instances", 1, kGameDataLayerInstances, 0);
    instances.instances = {100001, 100002, 100003, 100004};
    room.layers = {instances};
    return room;
}

GameDataRoom ScriptRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_script");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0;
    room.instances = {TestGame_Placement(kObjScriptCtrl, 100010)};
    GameDataRoomLayer instances = TestGame_Layer("Instances", 2, kGameDataLayerInstances, 0);
    instances.instances = {100010};
    room.layers = {instances};
    return room;
}

GameDataRoom ParticleRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_particles");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0;
    room.instances = {TestGame_Placement(kObjParticleCtrl, 100020)};
    GameDataRoomLayer instances = TestGame_Layer("Instances", 3, kGameDataLayerInstances, 0);
    instances.instances = {100020};
    room.layers = {instances};
    return room;
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0, 1, 2});
    header.gameSpeed = kFrameRate;
    CGameDataWriter writer = TestGame_Writer(header, kUnits);
    const std::vector<GameDataObject> objects = Objects();
    writer.SetObjects(GameDataObjects(objects.begin(), objects.end()));
    AddBlockPage(writer);
    AddDotPage(writer);
    writer.SetSprites({BlockSprite(), DotSprite()});
    writer.SetRooms({DataRoom(), ScriptRoom(), ParticleRoom()});
    return writer.Build();
}

struct DataLine
{
    int step;
    double crateX, crateY, crateAngle, ghostX, ghostY;
    int crateEvents, floorEvents;
};

struct ScriptLine
{
    int step;
    double ball1X, ball1Y, ball2X, ball2Y, ball3X, ball3Y, ball4X, ball4Y, bobX, bobY, distance;
    int ballEvents, chainEvents;
};

std::vector<DataLine> DataLines(const std::string& output)
{
    std::vector<DataLine> lines;
    std::istringstream in(output);
    std::string text;
    while (std::getline(in, text))
    {
        DataLine l{};
        if (std::sscanf(text.c_str(), "physics: data step %d crate %lf %lf %lf ghost %lf %lf events crate %d floor %d",
                        &l.step, &l.crateX, &l.crateY, &l.crateAngle, &l.ghostX, &l.ghostY, &l.crateEvents,
                        &l.floorEvents) == 8)
            lines.push_back(l);
    }
    return lines;
}

std::vector<ScriptLine> ScriptLines(const std::string& output)
{
    std::vector<ScriptLine> lines;
    std::istringstream in(output);
    std::string text;
    while (std::getline(in, text))
    {
        ScriptLine l{};
        if (std::sscanf(text.c_str(),
                        "physics: script step %d ball1 %lf %lf ball2 %lf %lf ball3 %lf %lf ball4 %lf %lf bob %lf %lf "
                        "distance %lf events ball %d chain %d",
                        &l.step, &l.ball1X, &l.ball1Y, &l.ball2X, &l.ball2Y, &l.ball3X, &l.ball3Y, &l.ball4X, &l.ball4Y,
                        &l.bobX, &l.bobY, &l.distance, &l.ballEvents, &l.chainEvents) == 14)
            lines.push_back(l);
    }
    return lines;
}

struct ParticleLine
{
    int step;
    double count, elasticX, elasticY, elasticGyration, powderX, powderY, mixingX, mixingY;
};

std::vector<ParticleLine> ParticleLines(const std::string& output)
{
    std::vector<ParticleLine> lines;
    std::istringstream in(output);
    std::string text;
    while (std::getline(in, text))
    {
        ParticleLine l{};
        if (std::sscanf(text.c_str(),
                        "physics: particles step %d count %lf elastic %lf %lf %lf powder %lf %lf mixing %lf %lf",
                        &l.step, &l.count, &l.elasticX, &l.elasticY, &l.elasticGyration, &l.powderX, &l.powderY,
                        &l.mixingX, &l.mixingY) == 9)
            lines.push_back(l);
    }
    return lines;
}

bool Paused(int step)
{
    return step >= kPauseStep && step < kResumeStep;
}

class PhysicsGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        TestGameRunSetup setup;
        setup.arguments = {"-virtualclock"};
        setup.savedPngs = {"screen.png", "particles.png"};
        s_run = std::make_unique<TestGameRun>(TestGame_Run("physics", GameImage(), setup));
    }
    static void TearDownTestSuite() { s_run.reset(); }
    static const GameRunResult& Result() { return s_run->result; }

    // Every step of a room logged once, in order.
    static std::vector<DataLine> Data()
    {
        std::vector<DataLine> lines = DataLines(Result().output);
        EXPECT_EQ(lines.size(), size_t(kDataSteps)) << Result().output;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].step, int(i) + 1) << Result().output;
        return lines;
    }
    static std::vector<ScriptLine> Script()
    {
        std::vector<ScriptLine> lines = ScriptLines(Result().output);
        EXPECT_EQ(lines.size(), size_t(kScriptSteps)) << Result().output;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].step, int(i) + 1) << Result().output;
        return lines;
    }

    static std::vector<ParticleLine> Particles()
    {
        std::vector<ParticleLine> lines = ParticleLines(Result().output);
        EXPECT_EQ(lines.size(), size_t(kParticleSteps)) << Result().output;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].step, int(i) + 1) << Result().output;
        return lines;
    }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> PhysicsGame::s_run;

TEST_F(PhysicsGame, BothRoomsRunWithoutErrors)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_TRUE(s_run->Logged("physics: saved the screen")) << Result().output;
    EXPECT_EQ(Result().output.find("no built-in"), std::string::npos) << Result().output;
    EXPECT_EQ(Result().output.find("not built yet"), std::string::npos) << Result().output;
    EXPECT_EQ(Result().output.find("physics world representation"), std::string::npos) << Result().output;
    EXPECT_EQ(Result().output.find("Physics data with no vertices"), std::string::npos) << Result().output;
}

// The crate falls 8 units onto the floor and rests on it, its centre 8 units
// above the floor's top, unturned. From its landing until it sleeps, each
// update gives the crate and the floor one collision event each, never
// more.
TEST_F(PhysicsGame, ADroppedBoxRestsOnTheStaticBoxWithOneEventEachPerUpdate)
{
    const std::vector<DataLine> lines = Data();
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines.front().crateY, 176.0, 1.0);
    const DataLine& last = lines.back();
    EXPECT_NEAR(last.crateX, 120.0, 1.0);
    EXPECT_NEAR(last.crateY, 184.0, 1.0);
    EXPECT_NEAR(std::remainder(last.crateAngle, 360.0), 0.0, 1.0);
    int touching = 0;
    int firstTouch = 0;
    int lastTouch = 0;
    for (const DataLine& l : lines)
    {
        EXPECT_EQ(l.crateEvents, l.floorEvents) << "step " << l.step;
        EXPECT_LE(l.crateEvents, 1) << "step " << l.step;
        if (l.crateEvents == 1 || (Paused(l.step) && firstTouch != 0))
        {
            firstTouch = firstTouch == 0 ? l.step : firstTouch;
            lastTouch = l.step;
            touching++;
        }
    }
    // It lands after about 0.4 s (8 units at 100 units/s²), not before.
    EXPECT_GT(firstTouch, 5);
    EXPECT_LT(firstTouch, kPauseStep);
    EXPECT_GE(touching, 10);
    // One run of touching updates (the paused ones aside), until the crate
    // sleeps.
    EXPECT_EQ(lastTouch - firstTouch + 1, touching);
    EXPECT_GT(lastTouch, kResumeStep);
}

// The ghost's object has no collision event, so its body gets no category:
// it falls through the crate and the floor, 40 units below the floor's
// bottom by the end.
TEST_F(PhysicsGame, ABodyWithoutCollisionEventsFallsThroughBoth)
{
    const std::vector<DataLine> lines = Data();
    ASSERT_FALSE(lines.empty());
    const DataLine& last = lines.back();
    EXPECT_NEAR(last.ghostX, 120.0, 0.01);
    EXPECT_GT(last.ghostY, 208.0 + 40.0);
    for (size_t i = 1; i < lines.size(); ++i)
    {
        if (Paused(lines[i].step))
            continue;
        EXPECT_GT(lines[i].ghostY, lines[i - 1].ghostY) << "step " << lines[i].step;
    }
}

// Paused, the world neither steps, nor writes back, nor replays contacts:
// the crate resting on the floor gets no events; resumed, it gets them
// again and the ghost goes on falling at the speed it had.
TEST_F(PhysicsGame, APausedWorldStandsStillAndGoesOnWhenResumed)
{
    EXPECT_TRUE(s_run->Logged("physics: pause 1 at step " + std::to_string(kPauseStep))) << Result().output;
    EXPECT_TRUE(s_run->Logged("physics: pause 0 at step " + std::to_string(kResumeStep))) << Result().output;
    const std::vector<DataLine> lines = Data();
    ASSERT_EQ(lines.size(), size_t(kDataSteps));
    const DataLine& before = lines[kPauseStep - 2];
    for (int step = kPauseStep; step < kResumeStep; ++step)
    {
        const DataLine& l = lines[size_t(step - 1)];
        EXPECT_EQ(l.ghostY, before.ghostY) << "step " << step;
        EXPECT_EQ(l.crateY, before.crateY) << "step " << step;
        EXPECT_EQ(l.crateEvents + l.floorEvents, 0) << "step " << step;
    }
    EXPECT_EQ(before.crateEvents, 1);
    EXPECT_EQ(lines[kResumeStep - 1].crateEvents, 1);
    const double fallBefore = before.ghostY - lines[kPauseStep - 3].ghostY;
    const double fallAfter = lines[kResumeStep - 1].ghostY - before.ghostY;
    EXPECT_GT(fallAfter, fallBefore);
    EXPECT_LT(fallAfter, fallBefore + 1.0);
}

// A ball dropped on an open chain rests on it whichever way the chain's
// points run, and so does a ball pushed up against it from below: the
// chain collides on both sides. The balls touch their chains at every
// update from the landing on, each contact giving the ball and the chain
// one event.
TEST_F(PhysicsGame, BallsRestOnAnOpenChainFromEitherSideWithEitherPointOrder)
{
    const std::vector<ScriptLine> lines = Script();
    ASSERT_FALSE(lines.empty());
    const ScriptLine& last = lines.back();
    struct Ball
    {
        const char* what;
        double x, y, expectedX, expectedY;
    };
    for (const Ball& b : {Ball{"above, left to right", last.ball1X, last.ball1Y, 80.0, 142.0},
                          Ball{"above, right to left", last.ball2X, last.ball2Y, 240.0, 142.0},
                          Ball{"below, left to right", last.ball3X, last.ball3Y, 80.0, 158.0},
                          Ball{"below, right to left", last.ball4X, last.ball4Y, 240.0, 158.0}})
    {
        EXPECT_NEAR(b.x, b.expectedX, 1.0) << b.what;
        EXPECT_NEAR(b.y, b.expectedY, 1.0) << b.what;
    }
    for (const ScriptLine& l : lines)
    {
        EXPECT_EQ(l.ballEvents, l.chainEvents) << "step " << l.step;
        EXPECT_LE(l.ballEvents, 4) << "step " << l.step;
    }
    // The balls pushed from below never sleep: all four touch at the end.
    EXPECT_GE(last.ballEvents, 2);
}

// The distance joint, 50 units long at scale 0.1, reads 50 on code 15 and
// holds the bob at that distance while it swings down from the anchor's
// height.
TEST_F(PhysicsGame, ADistanceJointHoldsTheBobWhileItSwings)
{
    EXPECT_TRUE(s_run->Logged("physics: joint 1 length 50.00")) << Result().output;
    const std::vector<ScriptLine> lines = Script();
    double lowest = 0.0;
    for (const ScriptLine& l : lines)
    {
        EXPECT_NEAR(l.distance, 50.0, 1.0) << "step " << l.step;
        lowest = std::max(lowest, l.bobY);
    }
    EXPECT_GT(lowest, 40.0 + 40.0);
}

// The Draw event's physics_world_draw_debug drew the shapes: the static
// anchor box filled in the static colour, the resting balls filled, nothing
// away from the bodies. Nothing else draws in that room.
TEST_F(PhysicsGame, DebugDrawingFromADrawEventReachesTheScreen)
{
    TestGame_ExpectEndedCleanly(Result());
    const PngPicture& screen = s_run->Saved("screen.png");
    ASSERT_TRUE(screen.ok) << Result().output;
    ASSERT_EQ(screen.width, kWindowWidth);
    ASSERT_EQ(screen.height, kWindowHeight);
    EXPECT_EQ(TestGame_Hex(screen.Pixel(160, 40)), TestGame_Hex(kStaticGreen));
    EXPECT_EQ(TestGame_Hex(screen.Pixel(155, 35)), TestGame_Hex(kStaticGreen));
    EXPECT_EQ(TestGame_Hex(screen.Pixel(160, 20)), TestGame_Hex(kBlack));
    EXPECT_EQ(TestGame_Hex(screen.Pixel(20, 200)), TestGame_Hex(kBlack));
    EXPECT_NE(TestGame_Hex(screen.Pixel(80, 142)), TestGame_Hex(kBlack));
    EXPECT_NE(TestGame_Hex(screen.Pixel(240, 142)), TestGame_Hex(kBlack));
    EXPECT_NE(TestGame_Hex(screen.Pixel(80, 158)), TestGame_Hex(kBlack));
}

// rm_particles pours its groups from above: the elastic block (60 x 30
// units, centre (70, 180)), the powder (40 x 40 at (150, 80)) and the
// mixing water (two 40 x 40 blocks at (230, 160) and (272, 160)). No
// particle is lost and all land in the container. The elastic block lands
// as a jelly does: it wobbles, its radius of gyration (19.1 units as made)
// swinging between about 15 and 22, and comes to rest on the floor with
// its centre about 12 units above it: its bottom row rests on the floor
// itself (particles keep off fixtures by their pressure there, a fraction
// of a radius away), and its weight squeezes it a little. A block of water
// of the same shape in its place spreads far wider and flatter.
TEST_F(PhysicsGame, ParticleGroupsLandInTheContainerAndTheElasticOneKeepsItsShape)
{
    double startCount = 0.0;
    double startGyration = 0.0;
    ASSERT_NE(Result().output.find("physics: particles start count"), std::string::npos) << Result().output;
    ASSERT_EQ(std::sscanf(Result().output.substr(Result().output.find("physics: particles start count")).c_str(),
                          "physics: particles start count %lf elastic %lf", &startCount, &startGyration),
              2);
    EXPECT_GT(startCount, 200.0);
    const std::vector<ParticleLine> lines = Particles();
    ASSERT_FALSE(lines.empty());
    for (const ParticleLine& l : lines)
    {
        EXPECT_EQ(l.count, startCount) << "step " << l.step;
        EXPECT_LT(l.elasticGyration, 1.25 * startGyration) << "step " << l.step;
        EXPECT_GT(l.elasticGyration, 0.7 * startGyration) << "step " << l.step;
    }
    const ParticleLine& last = lines.back();
    // Landed: the elastic block's centre about 12 units above the floor,
    // give or take half a particle; the others below where they started.
    EXPECT_NEAR(last.elasticY, kFloorTop - 12.0, 3.0);
    EXPECT_GT(last.powderY, 80.0 + 60.0);
    EXPECT_LT(last.powderY, kFloorTop);
    EXPECT_GT(last.mixingY, 160.0);
    EXPECT_LT(last.mixingY, kFloorTop);
    for (double x : {last.elasticX, last.powderX, last.mixingX})
    {
        EXPECT_GT(x, kLeftWall);
        EXPECT_LT(x, kRightWall);
    }
}

// The Draw event's physics_particle_draw drew every particle as a white
// dot times its colour: green elastic and yellow powder; the red and the
// blue mixing water have exchanged colour wherever they touched, so that
// after three seconds they are drawn in purples (red and blue, no green),
// redder on one side and bluer on the other. Without colour mixing there
// would be only pure red and pure blue. Nothing is drawn more than half a
// dot below the floor or beyond the walls (particles rest a fraction of a
// radius from a fixture, so their dots reach over its surface by up to half
// their size).
TEST_F(PhysicsGame, ParticlesAreDrawnInTheirColoursAndTheMixingOnesMix)
{
    TestGame_ExpectEndedCleanly(Result());
    EXPECT_TRUE(s_run->Logged("physics: saved the particles")) << Result().output;
    const PngPicture& screen = s_run->Saved("particles.png");
    ASSERT_TRUE(screen.ok) << Result().output;
    ASSERT_EQ(screen.width, kWindowWidth);
    ASSERT_EQ(screen.height, kWindowHeight);
    constexpr uint32_t kClearlyMore = 32;
    int green = 0, yellow = 0, mixed = 0, redder = 0, bluer = 0, outside = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
        {
            const uint32_t p = screen.Pixel(x, y);
            const uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            if (r == 0 && g == 0 && b == 0)
                continue;
            if (y >= kFloorTop + kDot / 2 || x < kLeftWall - kDot / 2 || x >= kRightWall + kDot / 2)
                ++outside;
            green += r == 0 && g != 0 && b == 0;
            yellow += r != 0 && g != 0 && b == 0;
            const bool purple = r != 0 && g == 0 && b != 0;
            mixed += purple;
            redder += purple && r > b + kClearlyMore;
            bluer += purple && b > r + kClearlyMore;
        }
    EXPECT_GT(green, 100);
    EXPECT_GT(yellow, 100);
    EXPECT_GT(mixed, 200);
    EXPECT_GT(redder, 16);
    EXPECT_GT(bluer, 16);
    EXPECT_EQ(outside, 0);
}

} // namespace
