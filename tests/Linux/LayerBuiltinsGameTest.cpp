// The layer built-ins driven from a running game: the layer_builtins test
// program, run once by the real runner under a private X server on the
// virtual frame clock, finds layers by name and depth, makes a layer and a
// sprite element on it, moves an element between layers, changes a
// background's frame and blend, sets and reads tilemap cells with their
// mirror and flip bits and draws the tilemap a second time, makes and
// changes a tile element, moves an instance to a new layer and that layer's
// depth, lists the layers of another room through the target room, and
// draws a tile and the tilemap with no instance as `self` at the depth of
// the layer being drawn. The cases read the program's log and the window it
// saved.
#include <gtest/gtest.h>

#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 120;

// Pixels as words 0xAABBGGRR.
constexpr uint32_t kClear = 0x00000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kCyan = 0xFFFFFF00u;
constexpr uint32_t kOrange = 0xFF0080FFu;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kYellow = 0xFF00FFFFu;

// The page: row 0 the tileset's ten 8 x 8 tiles (tile 0 clear; tile k white
// with its top-left 4 x 4 quarter in kTileColours[k]), row 1 the background
// sprite's two frames (green, white) and the red and blue sprites.
constexpr int kTile = 8;
constexpr int kTiles = 10;
constexpr int kQuarter = kTile / 2;
constexpr int kPageWidth = kTile * kTiles;
constexpr int kPageHeight = 2 * kTile;
constexpr uint32_t kTileColours[kTiles] = {kClear, kRed,    kGreen, kBlue,       kMagenta,
                                           kCyan,  kOrange, kGrey,  0xFF800080u, 0xFF008080u};

// The background frame 1 is white; the script blends it yellow.
constexpr uint32_t kBackground = kYellow;
// Where the game draws the "Tiles" tilemap itself.
constexpr int kDrawnX = 100;
constexpr int kDrawnY = 10;
// Where it draws a tile and the tilemap at the current depth, each covered
// by a tile drawn from behind.
constexpr int kDepthProbeX = 40;
constexpr int kDepthTileY = 40;
constexpr int kDepthTilemapY = 56;
constexpr int kControlLayerDepth = -10;

constexpr int32_t kSprTiles = 3;

enum Object : int32_t
{
    kObjControl,
    kObjParent,
    kObjChild,
};

std::vector<uint32_t> PagePixels()
{
    std::vector<uint32_t> pixels(size_t(kPageWidth * kPageHeight), kClear);
    for (int y = 0; y < kTile; ++y)
        for (int x = kTile; x < kPageWidth; ++x)
        {
            const bool quarter = x % kTile < kQuarter && y < kQuarter;
            pixels[size_t(y * kPageWidth + x)] = quarter ? kTileColours[x / kTile] : kWhite;
        }
    const uint32_t blocks[] = {kGreen, kWhite, kRed, kBlue};
    for (int y = kTile; y < kPageHeight; ++y)
        for (int x = 0; x < 4 * kTile; ++x)
            pixels[size_t(y * kPageWidth + x)] = blocks[x / kTile];
    return pixels;
}

GameDataSprite SpriteOf(const char* name, std::vector<std::string> frames, int width = kTile)
{
    GameDataSprite sprite;
    sprite.name = std::string(name);
    sprite.width = width;
    sprite.height = kTile;
    sprite.bboxRight = width - 1;
    sprite.bboxBottom = kTile - 1;
    sprite.frames = std::move(frames);
    return sprite;
}

GameDataObjects Objects()
{
    GameDataObjects objects(3);
    GameDataObject control = TestGame_Object("obj_control");
    control.events[kTestGameStep] = {TestGame_On(0, "Control_Step")};
    control.events[kTestGameDraw] = {TestGame_On(kTestGameDrawNumber, "Control_Draw"),
                                     TestGame_On(kTestGameDrawGUIEnd, "Control_DrawGUIEnd")};
    objects[kObjControl] = control;
    GameDataObject parent = TestGame_Object("obj_parent");
    objects[kObjParent] = parent;
    GameDataObject child = parent;
    child.name = std::string("obj_child");
    child.parent = kObjParent;
    objects[kObjChild] = child;
    return objects;
}

// Tilemap cells: tile 1 at (0, 0), 2 at (1, 0), 3 at (2, 0), tile 1
// mirrored at (0, 1).
constexpr uint32_t kMirrorBit = 0x10000000u;
constexpr uint32_t kFlipBit = 0x20000000u;

GameDataRoom PlayedRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_layers");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.instances = {TestGame_Placement(kObjParent, 100001), TestGame_Placement(kObjChild, 100002),
                      TestGame_Placement(kObjControl, 100003)};

    // The red sprite at (120, 100) and tile 7 at (120, 80). A tile element
    // cuts its rectangle from a sprite: spr_tiles, the tileset's image.
    GameDataRoomLayer front = TestGame_Layer("Front", 1, kGameDataLayerAssets, -5);
    GameDataLayerAsset red;
    red.name = std::string("red");
    red.asset = 1;
    red.x = 120;
    red.y = 100;
    front.sprites = std::vector<GameDataLayerAsset>{red};
    GameDataLayerTile tile;
    tile.x = 120;
    tile.y = 80;
    tile.tileset = kSprTiles;
    tile.regionX = 7 * kTile;
    tile.width = tile.height = kTile;
    tile.id = 10000001;
    front.tiles = std::vector<GameDataLayerTile>{tile};

    GameDataRoomLayer instances = TestGame_Layer("Instances", 2, kGameDataLayerInstances, 0);
    instances.instances = {100001, 100002};
    GameDataRoomLayer control = TestGame_Layer("Control", 7, kGameDataLayerInstances, kControlLayerDepth);
    control.instances = {100003};

    GameDataRoomLayer tiles = TestGame_Layer("Tiles", 3, kGameDataLayerTilemap, 100);
    tiles.tileset = 0;
    tiles.tilemapWidth = 4;
    tiles.tilemapHeight = 3;
    tiles.cells = {1, 2, 3, 0, 1 | kMirrorBit, 0, 0, 0, 0, 0, 0, 0};

    GameDataRoomLayer back = TestGame_Layer("Back", 4, kGameDataLayerBackground, 200);
    back.background.sprite = 0;
    back.background.stretch = true;
    back.background.animationSpeed = 0.0f;
    room.layers = {control, front, instances, tiles, back};
    return room;
}

GameDataRoom TargetRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_target");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.layers = {TestGame_Layer("Alpha", 5, kGameDataLayerEmpty, 10),
                   TestGame_Layer("Beta", 6, kGameDataLayerEmpty, 20)};
    return room;
}

std::vector<uint8_t> GameImage()
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0, 1});
    CGameDataWriter writer = TestGame_Writer(
        header, {"vls_Object_Control_Step", "vls_Object_Control_Draw", "vls_Object_Control_DrawGUIEnd"});

    const std::vector<uint32_t> pixels = PagePixels();
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kPageWidth, kPageHeight, &png));
    writer.AddTexturePage({0, 0, png});
    writer.AddTexturePageEntry(TestGame_PageEntry("tiles", 0, 0, kPageWidth, kTile));
    writer.AddTexturePageEntry(TestGame_PageEntry("bg0", 0, kTile, kTile, kTile));
    writer.AddTexturePageEntry(TestGame_PageEntry("bg1", kTile, kTile, kTile, kTile));
    writer.AddTexturePageEntry(TestGame_PageEntry("red", 2 * kTile, kTile, kTile, kTile));
    writer.AddTexturePageEntry(TestGame_PageEntry("blue", 3 * kTile, kTile, kTile, kTile));
    writer.SetSprites({SpriteOf("spr_bg", {"bg0", "bg1"}), SpriteOf("spr_red", {"red"}), SpriteOf("spr_blue", {"blue"}),
                       SpriteOf("spr_tiles", {"tiles"}, kPageWidth)});

    GameDataBackground tileset;
    tileset.name = std::string("ts_quarters");
    tileset.entry = "tiles";
    GameDataTileset tileData;
    tileData.tileWidth = tileData.tileHeight = kTile;
    tileData.columns = kTiles;
    tileData.tileCount = kTiles;
    for (int i = 0; i < kTiles; ++i)
        tileData.tileIds.push_back(i);
    tileset.tileset = tileData;
    writer.SetBackgrounds({tileset});

    writer.SetObjects(Objects());
    writer.SetRooms({PlayedRoom(), TargetRoom()});
    return writer.Build();
}

class LayerBuiltinsGame : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        TestGameRunSetup setup;
        setup.arguments = {"-virtualclock"};
        setup.savedPngs = {"screen.png"};
        s_run = std::make_unique<TestGameRun>(TestGame_Run("layer_builtins", GameImage(), setup));
    }

    static void TearDownTestSuite() { s_run.reset(); }

    static const GameRunResult& Result() { return s_run->result; }
    static const PngPicture& Screen() { return s_run->Saved("screen.png"); }

    static bool Logged(const std::string& line) { return s_run->Logged(line); }

    static void ExpectLogged(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines)
            EXPECT_TRUE(Logged(line)) << line << "\n" << Result().output;
    }

    static std::unique_ptr<TestGameRun> s_run;
};

std::unique_ptr<TestGameRun> LayerBuiltinsGame::s_run;

TEST_F(LayerBuiltinsGame, TheRunnerEndsTheGameCleanly)
{
    TestGame_ExpectEndedCleanly(Result());
    ExpectLogged({"layers: saved the screen"});
    EXPECT_EQ(Result().output.find("layers: no built-in"), std::string::npos) << Result().output;
}

TEST_F(LayerBuiltinsGame, LayersAreFoundByNameAndDepthAndMade)
{
    ExpectLogged({
        "layers: Front 1 depth -5, at -5: 1, at 0: 2, at 7: -1, missing -1",
        "layers: names Front Instances",
        "layers: made depth -20 found yes, sprite type 4 on made yes x 100",
    });
}

TEST_F(LayerBuiltinsGame, ElementsMoveBetweenLayersAndChange)
{
    ExpectLogged({
        "layers: moved sprite on made yes, in Front 0, in Made 1",
        "layers: data tile visible 0",
        "layers: background sprite 0 index 1 blend 65535",
        "layers: tile exists 1 x 70 region 48 0 8 8",
    });
    const std::string& log = Result().output;
    EXPECT_TRUE(Logged("layers: Front held types 4 7, now not empty") ||
                Logged("layers: Front held types 7 4, now not empty"))
        << log;
}

TEST_F(LayerBuiltinsGame, TilemapCellsKeepTheirMirrorAndFlipBits)
{
    // Rows of four: (2, 1) tile 2 mirrored, (1, 2) tile 4 mirrored and
    // flipped, (3, 2) tile 3 flipped; tile 11 is past the tileset's ten.
    ExpectLogged({
        "layers: tilemap 4 x 3 tileset 0, refused 0",
        "tilemap_set() - tile index outside tile set size",
        "layers: cells 1 2 3 0 268435457 0 268435458 0 0 805306372 0 536870915",
        "layers: cell 1,2 index 4 mirror 1 flip 1",
    });
}

TEST_F(LayerBuiltinsGame, InstancesMoveToALayerAndFollowItsDepth)
{
    ExpectLogged({
        "layers: child on Extra 1, on Instances -1; parent objects on Extra 1, on Instances 1; control on Extra -1",
        "layers: Extra depth 30, child depth 30, parent depth 0",
        "layers: next step child depth 30",
    });
}

TEST_F(LayerBuiltinsGame, TheTargetRoomListsTheOtherRoomsLayersUntilReset)
{
    ExpectLogged({
        "layers: target 1 layers Alpha Beta, Front -1",
        "layers: reset target -1, Front found yes",
    });
}

// A tile's coloured quarter lies top left, top right when mirrored, bottom
// left when flipped, bottom right when both; the opposite quarter is white.
struct Cell
{
    int column;
    int row;
    int tile; // 0: empty, the background shows
    bool mirror;
    bool flip;
};

constexpr Cell kCells[] = {
    {0, 0, 1, false, false}, {1, 0, 2, false, false}, {2, 0, 3, false, false}, {3, 0, 0, false, false},
    {0, 1, 1, true, false},  {1, 1, 0, false, false}, {2, 1, 2, true, false},  {3, 1, 0, false, false},
    {0, 2, 0, false, false}, {1, 2, 4, true, true},   {2, 2, 0, false, false}, {3, 2, 3, false, true},
};

void ExpectCells(const PngPicture& screen, int left, int top, const char* where)
{
    for (const Cell& c : kCells)
    {
        const int x = left + c.column * kTile;
        const int y = top + c.row * kTile;
        const int near = kQuarter / 2;
        const int far = kQuarter + kQuarter / 2;
        const int qx = x + (c.mirror ? far : near);
        const int qy = y + (c.flip ? far : near);
        const int ox = x + (c.mirror ? near : far);
        const int oy = y + (c.flip ? near : far);
        const uint32_t quarter = c.tile == 0 ? kBackground : kTileColours[c.tile];
        const uint32_t opposite = c.tile == 0 ? kBackground : kWhite;
        EXPECT_EQ(TestGame_Hex(screen.Pixel(qx, qy)), TestGame_Hex(quarter))
            << where << " cell " << c.column << ", " << c.row;
        EXPECT_EQ(TestGame_Hex(screen.Pixel(ox, oy)), TestGame_Hex(opposite))
            << where << " cell " << c.column << ", " << c.row;
    }
}

TEST_F(LayerBuiltinsGame, TheTilemapIsDrawnOnItsLayerAndByDrawTilemap)
{
    ASSERT_TRUE(Screen().ok) << Result().output;
    ASSERT_EQ(Screen().width, kWindowWidth);
    ASSERT_EQ(Screen().height, kWindowHeight);
    ExpectCells(Screen(), 0, 0, "the layer's tilemap");
    ExpectCells(Screen(), kDrawnX, kDrawnY, "draw_tilemap");
}

// obj_control's Draw event runs on the "Control" layer at -10 and, with the
// depth test on, draws tile 1 (red quarter) and the tilemap (cell 0, 0 is
// tile 1) with no instance as `self`, then tiles 2 (green) and 3 (blue) over
// them as obj_parent, whose depth is 0. Drawn at the layer's depth, the
// first two are in front and keep their red quarters; at depth 0 the covers
// would replace them.
TEST_F(LayerBuiltinsGame, DrawTileAndDrawTilemapWithNoInstanceDrawAtTheCurrentDepth)
{
    ASSERT_TRUE(Screen().ok) << Result().output;
    const int inQuarter = kQuarter / 2;
    EXPECT_EQ(TestGame_Hex(Screen().Pixel(kDepthProbeX + inQuarter, kDepthTileY + inQuarter)), TestGame_Hex(kRed))
        << "draw_tile";
    EXPECT_EQ(TestGame_Hex(Screen().Pixel(kDepthProbeX + inQuarter, kDepthTilemapY + inQuarter)), TestGame_Hex(kRed))
        << "draw_tilemap";
}

TEST_F(LayerBuiltinsGame, ElementsAreDrawnAsChanged)
{
    ASSERT_TRUE(Screen().ok) << Result().output;
    const struct
    {
        const char* what;
        int x;
        int y;
        uint32_t pixel;
    } points[] = {
        {"the background, frame 1 blended yellow", 150, 110, kBackground},
        {"the made blue sprite", 102, 62, kBlue},
        {"the moved red sprite", 122, 102, kRed},
        {"the hidden data tile", 122, 82, kBackground},
        {"the made tile, changed to tile 6 at x 70", 72, 82, kOrange},
        {"the made tile's white part", 76, 86, kWhite},
        {"where the made tile was", 62, 82, kBackground},
    };
    for (const auto& p : points)
        EXPECT_EQ(TestGame_Hex(Screen().Pixel(p.x, p.y)), TestGame_Hex(p.pixel))
            << p.what << " at " << p.x << ", " << p.y;
}

} // namespace
