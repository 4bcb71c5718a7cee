// Rooms drawn by the runner, read back from the window: the room_drawing
// test program runs game data with one room and logs the window's pixels on
// its second frame.
// - A room of layers seen through a view that doubles it into the window:
//   the tiled background element, the tilemap, the sprite element moved by
//   its layer's offset, an instance's Draw event drawing over that sprite,
//   an instance without a Draw event drawn by its sprite, all placed through
//   the view's rectangle and port; the log shows the layer's begin script
//   running as the layer-script instance.
// - A room of the older data format, without layers or views: the tiled
//   legacy background over the room colour, then a live tile and two
//   instances merged by depth.
// - A Draw event that leaves a surface as the target: the frame ends with
//   the runtime error, and the sound output device is closed on the way out
//   (the system library's WAV writer finishes its file only on a close).
// - A cursor sprite: the pointer is moved with xdotool over the running
//   game's window, and the window read back from the X server shows the
//   sprite where the pointer is.
#include <gtest/gtest.h>

#include "support/AudioWaveCapture.h"
#include "support/GameFixture.h"
#include "support/SanitizerReports.h"
#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

// After the writer: the X11 headers define None.
#include "Files/Run/Runner.h"
#include "RunnerProcess.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Window 160 x 120 showing room x 10..90, y 0..60: room (x, y) lands at
// window ((x - 10) * 2, y * 2).
constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 120;
constexpr int32_t kRoomWidth = 100;
constexpr int32_t kRoomHeight = 60;
constexpr int32_t kViewX = 10;

// Page pixels, 0xAABBGGRR.
constexpr uint32_t kGreen = 0xFF008000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kClear = 0x00000000u;
constexpr int kPageWidth = 16;
constexpr int kPageHeight = 8;
constexpr int kBlock = 4;

enum Object : int32_t
{
    kObjPainter,
    kObjPlain,
    kObjProbe,
    kObjUnbalanced,
    kObjCursor,
    kObjectCount
};

enum Sprite : int32_t
{
    kSprBackground,
    kSprRed,
    kSprBlue,
    kSprWhite,
};

const std::vector<std::string> kUnits = {"vls_Object_Painter_Create",   "vls_Object_Painter_Draw",
                                         "vls_Object_Probe_DrawGUIEnd", "vls_Script_scr_layer_begin",
                                         "vls_Object_Unbalanced_Draw",  "vls_Object_Cursor_Create"};

// Row 0..3: four 4 x 4 blocks green, red, blue, white; rows 4..7: the
// tileset's two tiles, clear and yellow, then clear.
std::vector<uint32_t> PagePixels()
{
    const uint32_t blocks[] = {kGreen, kRed, kBlue, kWhite};
    std::vector<uint32_t> pixels(kPageWidth * kPageHeight, kClear);
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            pixels[y * kPageWidth + x] = blocks[x / kBlock];
    for (int y = kBlock; y < kPageHeight; ++y)
        for (int x = kBlock; x < 2 * kBlock; ++x)
            pixels[y * kPageWidth + x] = kYellow;
    return pixels;
}

GameDataSprite SpriteOf(const char* name, const char* entry)
{
    GameDataSprite sprite;
    sprite.name = std::string(name);
    sprite.width = sprite.height = kBlock;
    sprite.bboxRight = sprite.bboxBottom = kBlock - 1;
    sprite.frames = {entry};
    return sprite;
}

GameDataObjects Objects()
{
    GameDataObjects objects(kObjectCount);
    GameDataObject painter = TestGame_Object("obj_painter");
    painter.events[kTestGameCreate] = {TestGame_On(0, "Painter_Create")};
    painter.events[kTestGameDraw] = {TestGame_On(kTestGameDrawNumber, "Painter_Draw")};
    objects[kObjPainter] = painter;
    GameDataObject plain = TestGame_Object("obj_plain");
    plain.sprite = kSprWhite;
    objects[kObjPlain] = plain;
    GameDataObject probe = TestGame_Object("obj_probe");
    probe.events[kTestGameDraw] = {TestGame_On(kTestGameDrawGUIEnd, "Probe_DrawGUIEnd")};
    objects[kObjProbe] = probe;
    GameDataObject unbalanced = TestGame_Object("obj_unbalanced");
    unbalanced.events[kTestGameDraw] = {TestGame_On(kTestGameDrawNumber, "Unbalanced_Draw")};
    objects[kObjUnbalanced] = unbalanced;
    GameDataObject cursor = TestGame_Object("obj_cursor");
    cursor.events[kTestGameCreate] = {TestGame_On(0, "Cursor_Create")};
    objects[kObjCursor] = cursor;
    return objects;
}

GameDataRoom TheRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_layers");
    room.width = kRoomWidth;
    room.height = kRoomHeight;
    room.colour = 0xFF00FF; // never seen: the background covers the room
    room.enableViews = true;
    GameDataRoomView view;
    view.visible = true;
    view.x = kViewX;
    view.y = 0;
    view.width = 80;
    view.height = 60;
    view.portWidth = kWindowWidth;
    view.portHeight = kWindowHeight;
    room.views = {view};
    room.instances = {TestGame_Placement(kObjPainter, 100001, 40, 24), TestGame_Placement(kObjPlain, 100002, 60, 40),
                      TestGame_Placement(kObjProbe, 100003, 0, 0)};

    GameDataRoomLayer background = TestGame_Layer("Background", 1, kGameDataLayerBackground, 300);
    background.background.sprite = kSprBackground;
    background.background.tileH = true;
    background.background.tileV = true;

    // One yellow tile at cell (5, 2): room (20..24, 8..12).
    GameDataRoomLayer tiles = TestGame_Layer("Tiles", 2, kGameDataLayerTilemap, 200);
    tiles.tileset = 0;
    tiles.tilemapWidth = kRoomWidth / kBlock;
    tiles.tilemapHeight = kRoomHeight / kBlock;
    tiles.cells.assign(size_t(tiles.tilemapWidth * tiles.tilemapHeight), 0);
    tiles.cells[size_t(2 * tiles.tilemapWidth + 5)] = 1;

    // The red sprite at (10, 20) on a layer offset by (30, 4): room (40..44, 24..28).
    GameDataRoomLayer assets = TestGame_Layer("Assets", 3, kGameDataLayerAssets, 100);
    assets.xOffset = 30.0f;
    assets.yOffset = 4.0f;
    GameDataLayerAsset red;
    red.name = std::string("red");
    red.asset = kSprRed;
    red.x = 10;
    red.y = 20;
    assets.sprites = std::vector<GameDataLayerAsset>{red};

    GameDataRoomLayer instances = TestGame_Layer("Instances", 4, kGameDataLayerInstances, 0);
    instances.instances = {100001, 100002, 100003};
    room.layers = {background, tiles, assets, instances};
    return room;
}

// Older data, no views: the window shows the room as it is.
// - Background slot 0 tiles "ts" (clear, then yellow, 4 pixels each) from
//   (0, 0): yellow stripes at x mod 8 in 4..7 over the magenta room colour.
// - At y 50..54: the tile (yellow, depth 5) at x 40..44, obj_painter (depth
//   0) drawing blue at 42..46, obj_plain (depth -10) white at 44..48.
GameDataRoom LegacyRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_legacy");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0xFF00FF;
    room.recordVersion = 1;
    GameDataRoomBackground background;
    background.visible = true;
    background.index = 0;
    room.backgrounds = {background};
    room.instances = {TestGame_Placement(kObjPainter, 100001, 40, 50), TestGame_Placement(kObjPlain, 100002, 44, 50),
                      TestGame_Placement(kObjProbe, 100003, 0, 0)};
    GameDataRoomTile tile;
    tile.x = 40;
    tile.y = 50;
    tile.background = 0;
    tile.sourceX = kBlock;
    tile.width = tile.height = kBlock;
    tile.depth = 5;
    tile.id = 10000001;
    room.tiles = {tile};
    return room;
}

// The layer room with obj_unbalanced on its instance layer.
GameDataRoom UnbalancedRoom()
{
    GameDataRoom room = TheRoom();
    room.instances.push_back(TestGame_Placement(kObjUnbalanced, 100004, 0, 0));
    room.layers.back().instances.push_back(100004);
    return room;
}

// Older data, no views: a black room holding obj_cursor, which makes the red
// sprite the cursor. Paced at the room's speed; it runs until closed.
GameDataRoom CursorRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_cursor");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0x000000;
    room.recordVersion = 1;
    room.instances = {TestGame_Placement(kObjCursor, 100001, 0, 0)};
    return room;
}

enum class Case
{
    kLayers,
    kLegacy,
    kUnbalanced,
    kCursor,
};

GameDataRoom RoomOf(Case which)
{
    switch (which)
    {
    case Case::kLayers:
        return TheRoom();
    case Case::kLegacy:
        return LegacyRoom();
    case Case::kUnbalanced:
        return UnbalancedRoom();
    case Case::kCursor:
        return CursorRoom();
    }
    return TheRoom();
}

std::vector<uint8_t> GameImage(Case which)
{
    const bool layers = which != Case::kLegacy && which != Case::kCursor;
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0});
    if (!layers)
        header.majorVersion = 1;
    header.gameSpeed = 0.0f; // unpaced frames (older data: the room's speed)
    CGameDataWriter writer = TestGame_Writer(header, kUnits);
    GameDataScript script;
    script.name = std::string("vls_Script_scr_layer_begin");
    script.code = GameDataCodeRef::Unit("vls_Script_scr_layer_begin");
    writer.SetScripts({script});

    const std::vector<uint32_t> pixels = PagePixels();
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kPageWidth, kPageHeight, &png));
    writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(TestGame_PageEntry("bg", 0, 0, kBlock, kBlock));
    writer.AddTexturePageEntry(TestGame_PageEntry("red", 4, 0, kBlock, kBlock));
    writer.AddTexturePageEntry(TestGame_PageEntry("blue", 8, 0, kBlock, kBlock));
    writer.AddTexturePageEntry(TestGame_PageEntry("white", 12, 0, kBlock, kBlock));
    writer.AddTexturePageEntry(TestGame_PageEntry("tiles", 0, 4, 2 * kBlock, kBlock));
    writer.SetSprites({SpriteOf("spr_bg", "bg"), SpriteOf("spr_red", "red"), SpriteOf("spr_blue", "blue"),
                       SpriteOf("spr_white", "white")});

    GameDataBackground tileset;
    tileset.name = std::string("ts");
    tileset.entry = "tiles";
    if (layers)
    {
        GameDataTileset tileData;
        tileData.tileWidth = tileData.tileHeight = kBlock;
        tileData.columns = 2;
        tileData.framesPerTile = 1;
        tileData.tileCount = 2;
        tileData.tileIds = {0, 1};
        tileset.tileset = tileData;
    }
    writer.SetBackgrounds({tileset});

    GameDataObjects objects = Objects();
    if (!layers)
        objects[kObjPlain]->depth = -10;
    writer.SetObjects(objects);
    writer.SetRooms({RoomOf(which)});
    return writer.Build();
}

// The logged window, row by row: "row <y>:" then rrggbb per pixel.
class LoggedPicture
{
  public:
    explicit LoggedPicture(const std::string& log)
    {
        m_rows.resize(kWindowHeight);
        size_t at = 0;
        while ((at = log.find("row ", at)) != std::string::npos)
        {
            const size_t colon = log.find(':', at);
            const size_t end = log.find('\n', at);
            if (colon == std::string::npos || end == std::string::npos)
                break;
            const int y = std::atoi(log.substr(at + 4, colon - at - 4).c_str());
            if (y >= 0 && y < kWindowHeight)
                m_rows[size_t(y)] = log.substr(colon + 1, end - colon - 1);
            at = end;
        }
    }

    bool Complete() const
    {
        for (const std::string& row : m_rows)
            if (row.size() != size_t(kWindowWidth) * 6)
                return false;
        return true;
    }

    // 0x00BBGGRR of the window pixel.
    uint32_t At(int x, int y) const
    {
        const std::string hex = m_rows[size_t(y)].substr(size_t(x) * 6, 6);
        const uint32_t rgb = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }

  private:
    std::vector<std::string> m_rows;
};

// Runs the game on the image, reporting a run that did not end cleanly by
// itself.
GameRunResult RunGame(const std::vector<uint8_t>& image, int exitStatus = 0,
                      const std::vector<std::string>& arguments = {})
{
    TestGameRunSetup setup;
    setup.arguments = arguments;
    const GameRunResult result = TestGame_Run("room_drawing", image, setup).result;
    TestGame_ExpectEndedCleanly(result, exitStatus);
    return result;
}

struct PixelCase
{
    const char* what;
    int x;
    int y;
    uint32_t colour; // 0x00BBGGRR
};

void ExpectPixels(const GameRunResult& result, const std::vector<PixelCase>& cases)
{
    const LoggedPicture picture(result.output);
    ASSERT_TRUE(picture.Complete()) << result.output.substr(0, 4000);
    for (const PixelCase& c : cases)
        EXPECT_EQ(picture.At(c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;
}

constexpr uint32_t kRgb = 0xFFFFFFu;

TEST(RoomDrawingGame, TheRoomsLayersInstancesAndViewReachTheWindow)
{
    const GameRunResult result = RunGame(GameImage(Case::kLayers));

    // The begin script ran as the layer-script instance (id 0) on the
    // instances' layer, inside the view.
    EXPECT_NE(result.output.find("layer script: self 0 on layer 1 layer 4 view 0\n"), std::string::npos)
        << result.output.substr(0, 4000);
    ExpectPixels(result, {
                             {"tiled background", 4, 4, kGreen & kRgb},
                             {"background at the far edge", 156, 116, kGreen & kRgb},
                             {"tile through the view", (22 - kViewX) * 2, 10 * 2, kYellow & kRgb},
                             {"tile's room position unscaled", 22, 10, kGreen & kRgb},
                             {"sprite element at its layer offset", (41 - kViewX) * 2, 26 * 2, kRed & kRgb},
                             {"sprite element's own position", (12 - kViewX) * 2, 22 * 2, kGreen & kRgb},
                             {"Draw event over the sprite element", (43 - kViewX) * 2, 26 * 2, kBlue & kRgb},
                             {"Draw event beyond it", (45 - kViewX) * 2, 26 * 2, kBlue & kRgb},
                             {"instance drawn by its sprite", (62 - kViewX) * 2, 42 * 2, kWhite & kRgb},
                         });
}

TEST(RoomDrawingGame, ALegacyRoomDrawsItsBackgroundThenTilesAndInstancesByDepth)
{
    const GameRunResult result = RunGame(GameImage(Case::kLegacy));
    EXPECT_EQ(result.output.find("layer script:"), std::string::npos);
    ExpectPixels(result, {
                             {"room colour through the background's clear half", 2, 2, 0xFF00FFu},
                             {"tiled background", 6, 2, kYellow & kRgb},
                             {"tiled background repeated", 150, 100, kYellow & kRgb},
                             {"tile", 41, 52, kYellow & kRgb},
                             {"Draw event over the deeper tile", 43, 52, kBlue & kRgb},
                             {"nearer instance over the Draw event", 45, 52, kWhite & kRgb},
                             {"nearer instance by its sprite", 47, 52, kWhite & kRgb},
                         });
}

TEST(RoomDrawingGame, ASurfaceLeftAsTheTargetAfterPostDrawIsAnError)
{
    // Headless: the report goes to the console and the game ends with it.
    const GameRunResult result = RunGame(GameImage(Case::kUnbalanced), 1, {"-headless"});
    EXPECT_NE(result.output.find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
              std::string::npos)
        << result.output.substr(0, 4000);
}

uint32_t ReadLittle32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

TEST(RoomDrawingGame, ARuntimeErrorStillClosesTheSoundDeviceBeforeTheProcessEnds)
{
    // The child inherits the capture set-up: its system sound library writes
    // a WAV file, whose RIFF length is filled in when the device is closed.
    // An output thread left running into exit() leaves the length unwritten
    // (or aborts inside the library's own clean-up).
    const AudioWaveCapture* capture = AudioWaveCapture_Install();
    ASSERT_NE(capture, nullptr);
    std::remove(capture->wavePath.c_str());
    RunGame(GameImage(Case::kUnbalanced), 1, {"-headless"});

    std::ifstream file(capture->wavePath, std::ios::binary);
    ASSERT_TRUE(file.good()) << "the runner opened no sound device";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(ReadLittle32(bytes, 4), bytes.size() - 8) << "the WAV file was never finished";
}

// The cursor sprite is drawn last in each frame, at the pointer: moved with
// xdotool, the pointer takes the red 4 x 4 sprite along, and the place it
// left shows the room again.
TEST(RoomDrawingGame, TheCursorSpriteIsDrawnAtThePointer)
{
    constexpr auto kWait = 20s; // an upper bound only
    constexpr uint32_t kRed = 0xFF0000u;
    constexpr uint32_t kRoom = 0x000000u;
    TestXvfb xvfb;
    ASSERT_TRUE(xvfb.Start(320, 240)) << xvfb.Error();
    RunnerProcess game(std::string(ZK_TEST_GAMES_DIR) + "/room_drawing");
    game.WriteFile("assets/game.unx", GameImage(Case::kCursor));
    const X11Client client;
    ASSERT_NE(client.Get(), nullptr);
    ASSERT_TRUE(game.Start({}, xvfb.DisplayName().c_str()));
    const Window window = client.WaitForGameWindow(kDefaultDisplayName, kWait);
    ASSERT_NE(window, 0u) << game.Stdout() << game.Stderr();

    // Whether (x, y) of the window shows `rgb`, read until it does or the
    // wait is over (the frames after the move draw the cursor anew).
    auto shows = [&](int x, int y, uint32_t rgb)
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        uint32_t seen = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (client.WindowPixel(window, x, y, &seen) && seen == rgb)
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(20ms);
        }
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") shows " << std::hex << seen;
    };

    const struct
    {
        int x;
        int y;
    } points[] = {{20, 30}, {100, 70}, {150, 110}};
    for (size_t i = 0; i < std::size(points); ++i)
    {
        const int x = points[i].x;
        const int y = points[i].y;
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        std::string error;
        ASSERT_TRUE(RunDisplayTool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window),
                                    std::to_string(x), std::to_string(y)},
                                   xvfb.DisplayName(), kWait, &error))
            << error;
        EXPECT_TRUE(shows(x, y, kRed)) << "the sprite's top-left pixel";
        EXPECT_TRUE(shows(x + 3, y + 3, kRed)) << "its bottom-right pixel";
        EXPECT_TRUE(shows(x + 4, y + 1, kRoom)) << "right of the sprite";
        if (i > 0)
        {
            EXPECT_TRUE(shows(points[i - 1].x + 1, points[i - 1].y + 1, kRoom)) << "where the pointer was";
        }
    }

    client.SendDeleteWindow(window);
    ASSERT_TRUE(game.Wait(kWait)) << game.Stdout();
    EXPECT_EQ(game.ExitStatus(), 0) << game.Stderr();
    EXPECT_EQ(SanitizerReports_Own(game.Stderr()), "") << game.Stderr();
}

} // namespace
