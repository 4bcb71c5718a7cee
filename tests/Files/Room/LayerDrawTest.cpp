// Layer elements drawn into a real window: tilemaps through the batched path
// (untrimmed page entry) and the per-tile path (trimmed entry) with mirrored,
// flipped and rotated cells, animation frames and masks, view culling of the
// cells, single cells, background elements (plain, tiled, stretched, a
// colour fill), sprite elements, legacy tiles and tile elements at their
// layer offsets, and the dispatch by kind.
#include "Files/Room/LayerDraw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Code/Instance.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerBuiltinsInternal.h"
#include "Files/Room/Room.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Sprite/Sprite.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

// After the writer: the X11 headers define None.
#include "support/GameDataChunkAt.h"
#include "support/GraphicsWindow.h"

namespace
{

// The window, not the larger display, sets what the tests see: 256 x 160 pixels, which holds 64 x
// 40 whole tiles of 4 x 4.
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kBlack = 0xFF000000u;
// No alpha byte here: the elements carry alpha in a field of its own. White leaves the texture's
// colours as they are, so exact comparisons hold.
constexpr uint32_t kWhiteBlend = 0xFFFFFFu;

// Short forms for the cell tables below, OR-ed onto a tile index: 1 | M is tile index 1, mirrored.
constexpr uint32_t M = kTileMirrorBit;
constexpr uint32_t F = kTileFlipBit;
constexpr uint32_t R = kTileRotateBit;

// The 16 x 8 page: the 4 x 4 "block" image at (0, 4), its 2 x 2 quarters red,
// green / blue, grey; the tileset row at (4, 0): tile 0 magenta, tile 1 the
// same four quarters, tile 2 yellow; black elsewhere.
constexpr int kPageWidth = 16;
constexpr int kPageHeight = 8;
std::vector<uint32_t> PagePixels()
{
    // Black is also the colour the frame is cleared to, so sampling a wrong, unpainted part of the
    // page looks like an undrawn cell and fails the comparison.
    std::vector<uint32_t> page(kPageWidth * kPageHeight, kBlack);
    const uint32_t quarters[4] = {kRed, kGreen, kBlue, kGrey};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            // Integer division picks the quarter: (3, 1) gives 0 * 2 + 1 = 1, green; (0, 2) gives
            // 1 * 2 + 0 = 2, blue.
            const uint32_t quarter = quarters[(y / 2) * 2 + x / 2];
            page[(y + 4) * kPageWidth + x] = quarter; // block
            // Tile 0 stands for an empty cell and must not be drawn. Magenta is expected nowhere,
            // so drawing it by mistake shows up against the black background.
            page[y * kPageWidth + 4 + x] = kMagenta;  // tile 0
            page[y * kPageWidth + 8 + x] = quarter;   // tile 1
            page[y * kPageWidth + 12 + x] = kYellow;  // tile 2
        }
    }
    return page;
}

// Tiles of the 4 x 4 tilesets per (index, frame): index 1 shows tile 1 at
// frame 0 and tile 2 at frame 1; index 2 always tile 2.
const int32_t kFrameTable[] = {0, 0, 1, 2, 2, 2};
// The 1 x 1 tileset: index 1 shows the yellow pixel at column 8.
const int32_t kFineTable[] = {0, 8};

// Quarters seen at a 4 x 4 tile: top-left, top-right, bottom-left, bottom-right.
struct Quarters
{
    // Four different colours tell every mirror, flip and rotation apart; a tile with two equal
    // quarters could hide a wrong transform.
    uint32_t tl, tr, bl, br;
};
constexpr Quarters kPlain = {kRed, kGreen, kBlue, kGrey};
// Mirroring swaps left and right, flipping swaps top and bottom, and kTurned does both. For the
// clockwise turn each corner takes the colour of the corner before it: the top-left shows the old
// bottom-left (blue), the top-right the old top-left (red).
constexpr Quarters kMirrored = {kGreen, kRed, kGrey, kBlue};
constexpr Quarters kFlipped = {kBlue, kGrey, kRed, kGreen};
constexpr Quarters kTurned = {kGrey, kBlue, kGreen, kRed};
constexpr Quarters kRotated = {kBlue, kRed, kGrey, kGreen}; // a quarter turn clockwise
constexpr Quarters kYellowTile = {kYellow, kYellow, kYellow, kYellow};
constexpr Quarters kEmpty = {kBlack, kBlack, kBlack, kBlack};

// Reads what has been drawn so far. Quads still waiting in the vertex batch are not there yet, so
// tests call VertexBatch_Flush before sampling.
uint32_t Pixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

// Quarters has no comparison operator; comparing the text instead also makes a failed EXPECT_EQ
// print all four colours. Four 8-digit words, three spaces and the terminator take 36 of the 64
// bytes.
std::string Describe(const Quarters& q)
{
    char text[64];
    std::snprintf(text, sizeof text, "%08X %08X %08X %08X", q.tl, q.tr, q.bl, q.br);
    return text;
}

// The quarters of the 4 x 4 cell whose top-left is (x, y) (scale `block` / 2).
Quarters QuartersAt(int x, int y, int block = 2)
{
    // The first three samples are the top-left pixels of their quarters, the fourth is the far
    // corner of the whole tile. With block 2 that is (x + 3, y + 3), so a tile drawn one pixel
    // short fails too.
    return {Pixel(x, y), Pixel(x + block, y), Pixel(x, y + block), Pixel(x + 2 * block - 1, y + 2 * block - 1)};
}

// For blended colours, where rounding may differ by a step. The alpha byte is compared as well,
// and each channel is turned into an int first because an unsigned difference below zero would
// wrap.
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// Shares one window among the tests of a suite, while the game data, textures and global tables
// are rebuilt for each test. A derived fixture inherits the suite set-up as well, so gtest creates
// and deletes a window for that suite in turn, through the same s_window.
class LayerDrawTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but gtest still runs TearDown, which therefore
        // has to cope with a half-finished set-up.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        // Services, masks and tables are globals of the process. They are put back to a known
        // state first, so that no test depends on which one ran before it.
        TexturedQuads_SetServices(nullptr);
        Sprite_SetServices(nullptr);
        LayerDraw_SetServices(nullptr);
        g_SpriteNoCull = 0;
        TilemapGlobalMask = kTilemapDefaultMask;
        TPE_ResetTable();
        Background_Clear();
        Sprite_Init();
        RoomLayers_InitPools();
        // Viewport and view both have the window's size and start at (0, 0), so one room unit is
        // one pixel and the tests can use room positions as pixel positions.
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        // A failed ASSERT inside Load only returns from Load. This wrapper passes the failure on,
        // so that SetUp stops as well.
        ASSERT_NO_FATAL_FAILURE(Load());
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
        // Starts each test with an empty batch; the checks on Queued() count from zero.
        VertexBatch_Flush();
    }

    void TearDown() override
    {
        // A test that stopped at a failed ASSERT may leave quads queued. They are dropped before
        // the frame ends and before the texture they refer to is deleted.
        VertexBatch_Reset();
        // Without a started window SetUp stopped before Start_Frame, so there is no frame to end.
        if (s_window->Started())
            End_Frame(false);
        Room_SetCurrent(nullptr, -1);
        Sprite_Init();
        Background_Clear();
        // Still -1 when Load stopped before it reached the texture.
        if (m_pageTexture >= 0)
            Texture_Delete(m_pageTexture);
        GameData_FreeTextures();
        // The image points into m_image, whose bytes go away with the fixture object.
        g_GameDataImage = {nullptr, 0};
        TPE_ResetTable();
        TilemapGlobalMask = kTilemapDefaultMask;
        LayerDraw_SetServices(nullptr);
    }

    // Builds an entry whose drawn size equals its size on the page. A frameHeight greater than
    // height makes it a trimmed entry, as the drawn pixels then no longer fill the frame.
    static GameDataTexturePageEntry Entry(const char* name, int16_t x, int16_t y, int16_t width, int16_t height,
                                          int16_t frameHeight)
    {
        GameDataTexturePageEntry entry;
        entry.name = name;
        entry.x = x;
        entry.y = y;
        entry.width = entry.drawnWidth = entry.frameWidth = width;
        entry.height = entry.drawnHeight = height;
        entry.frameHeight = frameHeight;
        return entry;
    }

    // The page, its entries, the tilesets "tiles" (untrimmed entry),
    // "trimmed" (the same pixels in a taller frame), "fine" (1 x 1 tiles) and
    // "bare" (no entry), and the sprite "block".
    void Load()
    {
        const std::vector<uint32_t> pixels = PagePixels();
        std::vector<uint8_t> png;
        // Load builds a small game data file in memory and reads it back through the regular
        // loaders, so the tests work on page entries, backgrounds and sprites made the way the
        // loaders make them.
        ASSERT_TRUE(GameDataPng_EncodeWords(pixels.data(), kPageWidth, kPageHeight, &png));
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.AddTexturePage({0, 0, png});
        writer.AddTexturePageEntry(Entry("block", 0, 4, 4, 4, 4));
        writer.AddTexturePageEntry(Entry("tiles", 4, 0, 12, 4, 4));
        // The same 12 x 4 pixels as "tiles", but in a frame 5 high. That one extra row is what
        // sends this tileset down the per-tile path.
        writer.AddTexturePageEntry(Entry("trimmed", 4, 0, 12, 4, 5));
        GameDataBackgrounds backgrounds;
        for (const char* name : {"tiles", "trimmed", "fine", "bare"})
        {
            GameDataBackground background;
            background.name = name;
            // "fine" borrows the entry of "tiles", so both cut their tiles from the same pixels,
            // only in different sizes.
            background.entry = std::string(name) == "fine" ? "tiles" : std::string(name) == "bare" ? "" : name;
            backgrounds.push_back(background);
        }
        writer.SetBackgrounds(backgrounds);
        GameDataSprite sprite;
        sprite.name = "block";
        sprite.width = sprite.height = 4;
        // The box edges are inclusive: a sprite 4 pixels wide ends at column 3.
        sprite.bboxRight = sprite.bboxBottom = 3;
        sprite.frames = {"block"};
        writer.SetSprites({sprite});
        m_image = writer.Build();
        // Only a pointer and a size are stored, so m_image must neither be resized nor destroyed
        // while the data is in use.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};

        // The texture services are needed only while the pages load. The result is kept in a
        // variable and checked after the services are taken away again, so a failure does not
        // leave them set.
        Wire_GameDataTextureServices();
        // Page entries and textures come before the backgrounds and sprites, which refer to the
        // entries.
        GameData_RememberTexturePageEntries(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TPAG")));
        const bool pages = GameData_LoadTextures(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TXTR")));
        GameData_SetTextureServices(nullptr);
        ASSERT_TRUE(pages);
        ASSERT_TRUE(Background_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("BGND"))));
        Background_InitTextures();
        ASSERT_TRUE(Sprite_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("SPRT"))));
        m_tiles = Background_Find("tiles");
        m_trimmed = Background_Find("trimmed");
        m_fine = Background_Find("fine");
        m_bare = Background_Find("bare");
        m_sprite = Sprite_Lookup("block");
        ASSERT_GE(m_sprite, 0);
        for (int32_t index : {m_tiles, m_trimmed})
        {
            CBackgroundImage* tileset = Background_Get(index);
            ASSERT_NE(tileset, nullptr);
            // The entry is dereferenced further down for its texture page, so a tileset that did
            // not find its entry has to stop the set-up here.
            ASSERT_NE(tileset->pageEntry, nullptr);
            // Three tiles with two frames each match the six values of kFrameTable.
            SetTileset(tileset, 4, 3, 2, kFrameTable, 3);
        }
        // Twelve columns of one pixel cover the entry's width. Tile 8 is then the pixel at page
        // column 4 + 8 = 12, the first one of the yellow tile.
        SetTileset(Background_Get(m_fine), 1, 12, 1, kFineTable, 2);
        m_pageTexture = Background_Get(m_tiles)->pageEntry->texturePage;
    }

    // Writes the tile layout straight into a loaded background. The table holds `frames` values
    // per tile index, so index 1 at frame 1 of kFrameTable is value 1 * 2 + 1 = 3, which is tile
    // 2. Only the pointer is kept, so the table must outlive the background; both tables are
    // constants at namespace scope.
    static void SetTileset(CBackgroundImage* tileset, int32_t size, int32_t columns, int32_t frames,
                           const int32_t* table, int32_t tiles)
    {
        tileset->tileWidth = tileset->tileHeight = size;
        tileset->tileBorderX = tileset->tileBorderY = 0;
        tileset->tileColumns = columns;
        tileset->framesPerTile = frames;
        tileset->tileCount = tiles;
        tileset->tileIds = reinterpret_cast<const uint8_t*>(table);
    }

    // The element borrows the vector's storage: the caller must keep `cells` alive and must not
    // resize it until the drawing is done. Cells are stored row by row, so the cell at (column,
    // row) is cells[row * width + column]. Position and frame stay 0.
    TilemapElement Tilemap(int32_t tileset, int32_t width, int32_t height, std::vector<uint32_t>& cells)
    {
        TilemapElement tilemap{};
        tilemap.kind = kLayerElementTilemap;
        tilemap.tileset = tileset;
        tilemap.width = width;
        tilemap.height = height;
        tilemap.cells = cells.data();
        tilemap.tileMask = kTilemapDefaultMask;
        return tilemap;
    }

    static CLayerRecord Layer(float x, float y)
    {
        CLayerRecord layer{};
        layer.xOffset = x;
        layer.yOffset = y;
        layer.visible = 1;
        return layer;
    }

    // The bounds follow the view matrices set in SetUp, so they must be in place before a test
    // asks for them.
    static const GfxRect& View() { return Gfx_GetViewBounds(); }
    // Counts vertices, not tiles, and only those not flushed yet; a tile adds kQuadVertices.
    static int32_t Queued() { return g_VertexBatch.vertexCount; }

    std::vector<uint8_t> m_image;
    // The value -1 means not loaded; TearDown relies on it for the texture.
    int32_t m_pageTexture = -1;
    int32_t m_tiles = -1;
    int32_t m_trimmed = -1;
    int32_t m_fine = -1;
    int32_t m_bare = -1;
    int32_t m_sprite = -1;

    static inline TestGraphicsWindow* s_window = nullptr;
};

// ---- Tilemaps ---------------------------------------------------------------------------

TEST_F(LayerDrawTest, TilesetDrawInfoDescribesTheTileLayoutOnThePage)
{
    // The layout is given in fractions of the 16 x 8 page: a 4 pixel tile is 4 / 16 = 0.25 wide
    // and 4 / 8 = 0.5 high.
    TilesetDrawInfo info = {};
    ASSERT_TRUE(Tileset_GetDrawInfo(Background_Get(m_tiles), &info));
    EXPECT_TRUE(info.batched);
    EXPECT_NE(info.texture, nullptr);
    EXPECT_FLOAT_EQ(info.tileWidth, 4.0f / kPageWidth);
    EXPECT_FLOAT_EQ(info.tileHeight, 4.0f / kPageHeight);
    EXPECT_FLOAT_EQ(info.originX, 4.0f / kPageWidth); // the entry's place on the page
    EXPECT_FLOAT_EQ(info.originY, 0.0f);
    // SetTileset leaves no border around the tiles, so the step from tile to tile equals the tile
    // size.
    EXPECT_FLOAT_EQ(info.strideX, 4.0f / kPageWidth);
    EXPECT_FLOAT_EQ(info.strideY, 4.0f / kPageHeight);
    EXPECT_FLOAT_EQ(info.pageScaleX, 1.0f);
    EXPECT_FLOAT_EQ(info.pageScaleY, 1.0f);

    // `info` still holds the result for the first tileset, where batched was true, so a false here
    // was really written by this call.
    ASSERT_TRUE(Tileset_GetDrawInfo(Background_Get(m_trimmed), &info));
    EXPECT_FALSE(info.batched);
    EXPECT_FLOAT_EQ(info.pageScaleX, 1.0f);
    EXPECT_FLOAT_EQ(info.pageScaleY, 1.0f);

    // The second form may be asked without a place for the result; it then only tells whether
    // there is a layout.
    EXPECT_TRUE(Tileset_GetDrawInfo2(Background_Get(m_tiles), nullptr));
    EXPECT_FALSE(Tileset_GetDrawInfo(Background_Get(m_bare), &info));
    EXPECT_FALSE(Tileset_GetDrawInfo2(nullptr, nullptr));
}

TEST_F(LayerDrawTest, MirroredFlippedAndRotatedCellsLandOnTheirCellsThroughBothPaths)
{
    const struct
    {
        uint32_t cell;
        Quarters seen;
    } row[] = {
        {1, kPlain},       {1 | M, kMirrored}, {1 | F, kFlipped}, {1 | M | F, kTurned},
        {1 | R, kRotated}, {0, kEmpty},        {2, kYellowTile},  {1 | 0x00F80000u, kPlain}, // bits 19-27 mean nothing
    };
    constexpr int32_t kColumns = 8;
    // Both tilesets show the same pixels, so one table of expected quarters serves both paths.
    for (int32_t tileset : {m_tiles, m_trimmed})
    {
        // The second pass draws at the same place; without clearing, it could pass on the first
        // pass's pixels.
        Draw_Clear(kBlack);
        std::vector<uint32_t> cells(kColumns * 2, 0);
        for (int32_t c = 0; c < kColumns; ++c)
            cells[size_t(c)] = row[c].cell;
        // Index 9 in a map 8 wide is column 1 of row 1, which catches a wrong row length.
        cells[kColumns + 1] = 1; // second row, second column
        TilemapElement tilemap = Tilemap(tileset, kColumns, 2, cells);
        // The tilemap's own position adds to the layer offset: 10 + 2 = 12 and 20 + 3 = 23 is the
        // top-left of the map.
        tilemap.x = 2;
        tilemap.y = 3;
        CLayerRecord layer = Layer(10, 20);
        ASSERT_TRUE(LayerElement_Draw(View(), &layer, &tilemap));
        VertexBatch_Flush();
        const char* path = tileset == m_tiles ? "batched" : "per tile";
        for (int32_t c = 0; c < kColumns; ++c)
            EXPECT_EQ(Describe(QuartersAt(12 + 4 * c, 23)), Describe(row[c].seen)) << path << " column " << c;
        // Row 1, column 1 lies one tile right and one tile down: 12 + 4 = 16, 23 + 4 = 27. Its
        // left neighbour is an empty cell.
        EXPECT_EQ(Describe(QuartersAt(16, 27)), Describe(kPlain)) << path;
        EXPECT_EQ(Describe(QuartersAt(12, 27)), Describe(kEmpty)) << path;
        // The pixels just left of, above and right of the map must stay black, so a map shifted by
        // one pixel fails. The right edge is 12 + 8 * 4 = 44.
        EXPECT_EQ(Pixel(11, 23), kBlack) << path;
        EXPECT_EQ(Pixel(12, 22), kBlack) << path;
        EXPECT_EQ(Pixel(12 + 4 * kColumns, 23), kBlack) << path;
    }
}

TEST_F(LayerDrawTest, TheAnimationFrameAndBothMasksChooseTheTile)
{
    for (int32_t tileset : {m_tiles, m_trimmed})
    {
        Draw_Clear(kBlack);
        // Indexes 5 and 3 lie beyond the three tiles of the tileset, so the first draw is checked
        // only at the outer two cells. In the second draw the masks bring them back into range.
        std::vector<uint32_t> cells = {1, 5 | M, 3, 2};
        TilemapElement tilemap = Tilemap(tileset, 4, 1, cells);
        tilemap.frame = 1.75f; // truncated: frame 1
        // Without a layer the position given is used as it is.
        TilemapElement_Draw(View(), nullptr, &tilemap, 40, 50, 0);
        tilemap.frame = 0;
        // The mask narrows the tile index only: the mirror bit of the second cell is expected to
        // survive a mask of 3, and the cell shows tile 1 mirrored.
        tilemap.tileMask = 3;            // 5 & 3 = 1
        TilemapGlobalMask = 0x7FFFFFFDu; // 3 & ~2 = 1, 2 & ~2 = 0
        TilemapElement_Draw(View(), nullptr, &tilemap, 40, 60, 0);
        // Restored before the flush: the masks act when a cell is queued, not when the batch is
        // drawn.
        TilemapGlobalMask = kTilemapDefaultMask;
        VertexBatch_Flush();
        const char* path = tileset == m_tiles ? "batched" : "per tile";
        EXPECT_EQ(Describe(QuartersAt(40, 50)), Describe(kYellowTile)) << path;
        EXPECT_EQ(Describe(QuartersAt(52, 50)), Describe(kYellowTile)) << path;
        EXPECT_EQ(Describe(QuartersAt(44, 60)), Describe(kMirrored)) << path;
        EXPECT_EQ(Describe(QuartersAt(48, 60)), Describe(kPlain)) << path;
        EXPECT_EQ(Describe(QuartersAt(52, 60)), Describe(kEmpty)) << path;
    }
}

TEST_F(LayerDrawTest, OnlyTheCellsInsideTheViewAreBatchedAtTheScrolledPosition)
{
    // 100 x 2 cells, every fourth column empty, scrolled 200 pixels left:
    // columns 50 to 99 are in view, 12 of them empty.
    std::vector<uint32_t> cells(200, 1);
    for (int32_t c = 0; c < 100; c += 4)
        cells[size_t(c)] = cells[size_t(100 + c)] = 0;
    TilemapElement tilemap = Tilemap(m_tiles, 100, 2, cells);
    CLayerRecord layer = Layer(-200, 0);
    const GfxRect window = {0, 0, kWindowWidth, kWindowHeight};
    TilemapElement_Draw(window, &layer, &tilemap, 0, 0, 0);
    // Of columns 50 to 99, the empty ones are 52, 56 and so on up to 96, which makes 12. That
    // leaves 38 columns in 2 rows, 76 quads, so one cell too many or too few changes the count.
    EXPECT_EQ(Queued(), (50 - 12) * 2 * kQuadVertices);
    VertexBatch_Flush();
    // Column c lands at 4 * c - 200: column 50 at 0, column 52 at 8 and column 99 at 196.
    EXPECT_EQ(Describe(QuartersAt(0, 0)), Describe(kPlain));   // column 50
    EXPECT_EQ(Describe(QuartersAt(8, 4)), Describe(kEmpty));   // column 52
    EXPECT_EQ(Describe(QuartersAt(196, 0)), Describe(kPlain)); // column 99

    layer.yOffset = float(kWindowHeight + 1); // wholly below the view
    TilemapElement_Draw(window, &layer, &tilemap, 0, 0, 0);
    EXPECT_EQ(Queued(), 0);
}

TEST_F(LayerDrawTest, AMapLargerThanOneBatchIsWrittenInGroups)
{
    // One cell for each pixel of the window, 256 * 160 = 40960 quads.
    std::vector<uint32_t> cells(size_t(kWindowWidth) * kWindowHeight, 1);
    TilemapElement tilemap = Tilemap(m_fine, kWindowWidth, kWindowHeight, cells);
    CLayerRecord layer = Layer(0, 0);
    TilemapElement_Draw(View(), &layer, &tilemap, 0, 0, 0);
    VertexBatch_Flush();
    // The four corners and the middle: a group that was lost or written over another would leave
    // one of them black.
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {128, 80}, {0, 159}, {255, 159}})
        EXPECT_EQ(Pixel(x, y), kYellow) << x << "," << y;
}

TEST_F(LayerDrawTest, TilemapsWithoutAUsableTilesetDrawNothing)
{
    std::vector<uint32_t> cells = {1, 1};
    // Two indexes with no background behind them, and the one without a page entry.
    // LayerElement_Draw still has to return true, so that the walk over the layer's elements goes
    // on.
    for (int32_t tileset : {-1, 99, m_bare})
    {
        TilemapElement tilemap = Tilemap(tileset, 2, 1, cells);
        CLayerRecord layer = Layer(0, 0);
        EXPECT_TRUE(LayerElement_Draw(View(), &layer, &tilemap));
        TilemapElement_DrawChecked(View(), nullptr, &tilemap, 0, 0, 0);
        EXPECT_EQ(Queued(), 0) << tileset;
    }
    // Changes the loaded background itself; the next SetUp clears and reloads it, so other tests
    // do not see this.
    Background_Get(m_tiles)->tileColumns = 0; // no layout to find a tile in
    TilemapElement tilemap = Tilemap(m_tiles, 2, 1, cells);
    TilemapElement_DrawChecked(View(), nullptr, &tilemap, 0, 0, 0);
    EXPECT_EQ(Queued(), 0);
}

TEST_F(LayerDrawTest, SingleCellsUseTheDrawColourAndWrapTheirFrame)
{
    // This mask clears bit 0, so index 1 becomes 0. The batched cells below ignore it and still
    // draw, while the trimmed one at x = 130 comes out empty.
    TilemapGlobalMask = 0x7FFFFFFEu; // applies to the per-tile path only
    Tile_DrawCell(View(), m_tiles, 1 | M, 0, 100, 100, 0);
    Tile_DrawCell(View(), m_tiles, 1, 3, 110, 100, 0);  // frame 3 of 2: frame 1
    Tile_DrawCell(View(), m_tiles, 1, -1, 120, 100, 0); // frame -1 of 2: frame 1
    Tile_DrawCell(View(), m_trimmed, 1 | R, 0, 130, 100, 0);
    TilemapGlobalMask = kTilemapDefaultMask;
    // The same cell as at x = 130, now under the default mask, shows that the mask alone kept the
    // first one from being drawn.
    Tile_DrawCell(View(), m_trimmed, 1 | R, 0, 140, 100, 0);
    LayerDrawServices services = {};
    // The draw colour multiplies the texture: yellow (255, 255, 0) times red (255, 0, 0) gives
    // pure red on both paths. The cells before this were drawn without services and keep their own
    // colours.
    services.drawColour = [] { return uint32_t(0x0000FF); }; // red
    services.drawAlpha = [] { return 1.0f; };
    LayerDraw_SetServices(&services);
    Tile_DrawCell(View(), m_tiles, 2, 0, 150, 100, 0);
    Tile_DrawCell(View(), m_trimmed, 2, 0, 160, 100, 0);
    Tile_DrawCell(View(), m_bare, 2, 0, 170, 100, 0);
    VertexBatch_Flush();
    EXPECT_EQ(Describe(QuartersAt(100, 100)), Describe(kMirrored));
    EXPECT_EQ(Describe(QuartersAt(110, 100)), Describe(kYellowTile));
    EXPECT_EQ(Describe(QuartersAt(120, 100)), Describe(kYellowTile));
    EXPECT_EQ(Describe(QuartersAt(130, 100)), Describe(kEmpty));
    EXPECT_EQ(Describe(QuartersAt(140, 100)), Describe(kRotated));
    EXPECT_EQ(Pixel(151, 101), kRed);
    EXPECT_EQ(Pixel(161, 101), kRed);
    EXPECT_EQ(Pixel(171, 101), kBlack);
}

// The draw_tile and draw_tilemap built-ins: a tile value or a tilemap at the
// position given, the layer's offset not applied.
CRoomLayers* s_DrawRoom = nullptr;

// Calls a built-in directly with its arguments as reals and with no self or other instance. A
// caller that does not need the return value leaves `result` out, and it goes to a scratch value.
void CallHandler(BuiltinHandler handler, std::vector<double> values, RValue* result = nullptr)
{
    std::vector<RValue> args;
    for (double v : values)
        args.push_back(RValue_MakeReal(v));
    RValue scratch = RValue_MakeUndefined();
    handler(result != nullptr ? *result : scratch, nullptr, nullptr, int(args.size()), args.data());
}

TEST_F(LayerDrawTest, DrawTileAndDrawTilemapPlaceTransformedTilesAtTheGivenPosition)
{
    const struct
    {
        uint32_t cell;
        Quarters seen;
    } tiles[] = {{1, kPlain}, {1 | M, kMirrored}, {1 | F, kFlipped}, {1 | M | F, kTurned}, {1 | R, kRotated}};
    // The arguments are tileset, tile value, frame and position. The tiles stand 10 pixels apart,
    // so they cannot cover each other.
    for (int i = 0; i < 5; ++i)
        CallHandler(F_DrawTile, {double(m_tiles), double(tiles[i].cell), 0, 100.0 + 10 * i, 100});

    CRoomLayers room{};
    ASSERT_TRUE(RoomLayers_InitState(&room));
    s_DrawRoom = &room;
    LayerServices services{};
    // The lambda captures nothing, so the local room reaches it through s_DrawRoom.
    services.currentRoom = []() { return s_DrawRoom; };
    RoomLayers_SetServices(&services);
    CLayerRecord* layer = RoomLayers_CreateLayer(&room, 0, "map");
    ASSERT_NE(layer, nullptr);
    layer->xOffset = 50;
    layer->yOffset = 50;
    RValue id = RValue_MakeUndefined();
    // Creates a map of 5 x 1 cells at (7, 7) on the layer and returns its id, which the following
    // calls pass on as a real.
    CallHandler(F_LayerTilemapCreate, {double(layer->id), 7, 7, double(m_tiles), 5, 1}, &id);
    for (int i = 0; i < 5; ++i)
        CallHandler(F_TilemapSet, {id.val, double(tiles[i].cell), double(i), 0});
    // The position given takes the place of the tilemap's own: the five cells cover x from 20 to
    // 39, and the pixels at 19 and 40 stay black.
    CallHandler(F_DrawTilemap, {id.val, 20, 60});
    VertexBatch_Flush();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Describe(QuartersAt(100 + 10 * i, 100)), Describe(tiles[i].seen)) << "draw_tile " << i;
        EXPECT_EQ(Describe(QuartersAt(20 + 4 * i, 60)), Describe(tiles[i].seen)) << "draw_tilemap " << i;
    }
    EXPECT_EQ(Pixel(19, 60), kBlack);
    EXPECT_EQ(Pixel(40, 60), kBlack);
    EXPECT_EQ(Pixel(77, 57), kBlack); // not at the layer offset plus the tilemap's own position
    // The room lives on this stack frame, so the layer state, the hook and the pointer to it are
    // all given up before the test returns.
    RoomLayers_TermState(&room);
    RoomLayers_SetServices(nullptr);
    s_DrawRoom = nullptr;
}

// ---- Backgrounds --------------------------------------------------------------------------

class BackgroundElementDraw : public LayerDrawTest
{
  protected:
    void SetUp() override
    {
        // Must come first: it loads the sprite whose index and origin are used below.
        LayerDrawTest::SetUp();
        m_element.kind = kLayerElementBackground;
        // The element points at m_data, so a test changes m_data and the next Draw picks it up.
        m_element.data = &m_data;
        m_data = BackgroundLayerData{};
        m_data.visible = 1;
        m_data.sprite = m_sprite;
        m_data.xScale = m_data.yScale = 1.0f;
        m_data.colour = kWhiteBlend;
        m_data.alpha = 1.0f;
        // Drawn from its top-left whatever the origin.
        Sprite_Get(m_sprite)->xOrigin = 2;
        Sprite_Get(m_sprite)->yOrigin = 2;
    }

    void Draw(float x, float y)
    {
        CLayerRecord layer = Layer(x, y);
        EXPECT_TRUE(LayerElement_Draw(View(), &layer, &m_element));
        VertexBatch_Flush();
        // The sprite is shared by everything that draws it, so its origin must be the same after
        // the draw as before, although the background is placed without it.
        EXPECT_EQ(Sprite_Get(m_sprite)->xOrigin, 2);
        EXPECT_EQ(Sprite_Get(m_sprite)->yOrigin, 2);
    }

    BackgroundLayerData m_data{};
    BackgroundElement m_element{};
};

TEST_F(BackgroundElementDraw, APlainBackgroundSitsAtTheLayerOffsetWithItsScale)
{
    // At scale 2 the 4 x 4 sprite covers 30 to 37 across and 40 to 47 down. Had the origin
    // counted, it would start 2 * 2 = 4 pixels further up and left.
    m_data.xScale = m_data.yScale = 2.0f;
    Draw(30, 40);
    EXPECT_EQ(Describe(QuartersAt(30, 40, 4)), Describe(kPlain));
    EXPECT_EQ(Pixel(29, 40), kBlack);
    EXPECT_EQ(Pixel(38, 40), kBlack);
    EXPECT_EQ(Pixel(30, 48), kBlack);
}

TEST_F(BackgroundElementDraw, TiledBackgroundsRepeatAcrossTheView)
{
    m_data.hTiled = 1;
    Draw(30, 40);
    // Copies repeat every 4 pixels in both directions from x = 30: 30 - 7 * 4 = 2 and 30 + 55 * 4
    // = 250.
    EXPECT_EQ(Describe(QuartersAt(2, 40)), Describe(kPlain));
    EXPECT_EQ(Describe(QuartersAt(250, 40)), Describe(kPlain));
    EXPECT_EQ(Pixel(2, 44), kBlack); // not tiled vertically

    Draw_Clear(kBlack);
    m_data.vTiled = 1;
    Draw(30, 40);
    // Vertically the same: 40 - 10 * 4 = 0 and 40 + 28 * 4 = 152, the last two rows of tiles but
    // one.
    EXPECT_EQ(Describe(QuartersAt(2, 0)), Describe(kPlain));
    EXPECT_EQ(Describe(QuartersAt(250, 152)), Describe(kPlain));
}

TEST_F(BackgroundElementDraw, AStretchedBackgroundCoversTheRoom)
{
    CRoomRecord room;
    // The room has the window's size, so the far corner of the stretched sprite can be sampled
    // too.
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    Room_SetCurrent(&room, 0);
    m_data.stretch = 1;
    Draw(0, 0);
    // `room` is a local, so it must not stay the current room once the test returns.
    Room_SetCurrent(nullptr, -1);
    // 4 x 4 stretched to 256 x 160: quarters of 128 x 80.
    EXPECT_EQ(Pixel(0, 0), kRed);
    // The last red pixel before both edges: with the next two samples it pins the borders between
    // the quarters to the pixel.
    EXPECT_EQ(Pixel(127, 79), kRed);
    EXPECT_EQ(Pixel(128, 0), kGreen);
    EXPECT_EQ(Pixel(0, 80), kBlue);
    EXPECT_EQ(Pixel(255, 159), kGrey);
}

TEST_F(BackgroundElementDraw, WithoutASpriteTheViewIsFilledWithTheBlendColour)
{
    Matrix before;
    // Kept so that the test can show that the fill leaves the view matrix as it found it, bit for
    // bit.
    Gfx_GetMatrix(kMatrixView, &before);
    m_data.sprite = -1;
    m_data.colour = 0x0000FF; // red
    m_data.alpha = 0.5f;
    Draw(30, 40);
    // The corners are filled although the layer is offset by (30, 40): the fill covers the view
    // and does not move with the layer. Half of 255 is 127.5, which may come out as 0x7F or 0x80,
    // hence the tolerance of 1.
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 159}, {128, 80}})
        EXPECT_TRUE(Near(Pixel(x, y), 0xFF00007Fu, 1)) << std::hex << Pixel(x, y);
    Matrix after;
    Gfx_GetMatrix(kMatrixView, &after);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));

    Draw_Clear(kBlack);
    // The sprite is still -1, so this shows that a hidden background skips the colour fill as
    // well.
    m_data.visible = 0;
    Draw(30, 40);
    EXPECT_EQ(Pixel(128, 80), kBlack);
}

// ---- Sprites, tiles and instances -------------------------------------------------------------

TEST_F(LayerDrawTest, ASpriteElementDrawsAtItsPositionPlusTheLayerOffset)
{
    Sprite_Get(m_sprite)->xOrigin = 2;
    Sprite_Get(m_sprite)->yOrigin = 2;
    SpriteElement element{};
    element.kind = kLayerElementSprite;
    element.sprite = m_sprite;
    element.xScale = element.yScale = 2.0f;
    // The top byte is set here, unlike in kWhiteBlend, and must not change the result; the opacity
    // comes from the alpha field.
    element.colour = 0xFFFFFFFFu;
    element.alpha = 1.0f;
    element.x = 50;
    element.y = 60;
    CLayerRecord layer = Layer(7, 8);
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &element));
    VertexBatch_Flush();
    // Origin (2, 2) at scale 2: the top-left is 4 pixels up and left.
    EXPECT_EQ(Describe(QuartersAt(53, 64, 4)), Describe(kPlain));
    EXPECT_EQ(Pixel(52, 64), kBlack);

    // An index with no sprite behind it queues nothing.
    element.sprite = 42;
    LayerElement_Draw(View(), &layer, &element);
    EXPECT_EQ(Queued(), 0);
}

TEST_F(LayerDrawTest, LegacyTilesAndTileElementsDrawTheirRegionAtTheLayerOffset)
{
    TileBlock block{};
    const struct
    {
        int32_t sprite;
        int32_t sourceX, sourceY;
        float x;
        uint8_t visible;
    } tiles[] = {
        {m_sprite, 2, 0, 80, 1},  // the green quarter
        {m_sprite, 0, 2, 90, 0},  // hidden
        {m_sprite, 0, 2, 100, 1}, // the blue quarter
        {42, 0, 0, 110, 1},       // no such sprite
    };
    for (const auto& t : tiles)
    {
        // The hidden tile and the one with a missing sprite stand among the good ones: skipping a
        // slot must not end the walk, or the blue tile after the hidden one would be lost.
        TileSlot& slot = block.slots[block.used++];
        slot = TileSlot{};
        slot.tileset = t.sprite;
        slot.sourceX = t.sourceX;
        slot.sourceY = t.sourceY;
        slot.width = slot.height = 2;
        slot.x = t.x;
        slot.y = 90;
        slot.xScale = slot.yScale = 2.0f;
        slot.colour = kWhiteBlend;
        slot.alpha = 1.0f;
        slot.visible = t.visible;
    }
    TileBatchElement batch{};
    batch.kind = kLayerElementTileBatch;
    // A list of a single block, which is therefore both first and last. It lives on the stack and
    // the batch only points to it.
    batch.blocks.first = batch.blocks.last = &block;
    batch.blocks.count = 1;

    TileElement tile{};
    tile.kind = kLayerElementTile;
    tile.visible = 1;
    tile.tileset = m_sprite;
    tile.width = tile.height = 2;
    tile.regionX = 2;
    tile.regionY = 2; // the grey quarter
    tile.x = 120;
    tile.y = 90;
    tile.xScale = tile.yScale = 3.0f;
    // A turned tile would leave its top-left corner pixel uncovered, so the exact corners checked
    // below show that the angle has no effect.
    tile.angle = 45.0f; // not used
    tile.colour = kWhiteBlend;
    tile.alpha = 1.0f;

    CLayerRecord layer = Layer(4, 4);
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &batch));
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &tile));
    VertexBatch_Flush();
    // The 2 x 2 region at scale 2 is 4 pixels wide: 80 + 4 = 84 to 87, and black again at 88.
    EXPECT_EQ(Pixel(84, 94), kGreen);
    EXPECT_EQ(Pixel(87, 97), kGreen);
    EXPECT_EQ(Pixel(88, 94), kBlack);
    EXPECT_EQ(Pixel(94, 94), kBlack);
    EXPECT_EQ(Pixel(104, 94), kBlue);
    EXPECT_EQ(Pixel(114, 94), kBlack);
    EXPECT_EQ(Pixel(124, 94), kGrey);
    // Scale 3 makes the region 6 pixels wide, from 120 + 4 = 124 to 129.
    EXPECT_EQ(Pixel(129, 99), kGrey);
    EXPECT_EQ(Pixel(130, 94), kBlack);

    // The cull test takes the tile's own rectangle, without the layer offset.
    Draw_Clear(kBlack);
    tile.x = 300;
    // The offset would bring the tile to 300 - 200 = 100, well inside the view, but its own x of
    // 300 is past the right edge at 256, so it is culled.
    CLayerRecord back = Layer(-200, 0);
    LayerElement_Draw(View(), &back, &tile);
    tile.x = 120;
    tile.visible = 0;
    LayerElement_Draw(View(), &layer, &tile);
    EXPECT_EQ(Queued(), 0);
}

// A block's count of used slots is held to its 32 slots: a count beyond them
// draws the slots there are and reads nothing past the block (the block is a
// malloc block of exactly its size, so the address sanitizer sees any read
// beyond it).
TEST_F(LayerDrawTest, ATileBlockCountBeyondItsSlotsDrawsOnlyTheSlots)
{
    // One past the end, and the largest count there is, which would also expose arithmetic on the
    // count that overflows.
    for (const int32_t used : {kTileBlockSlots + 1, INT32_MAX})
    {
        SCOPED_TRACE(used);
        Draw_Clear(kBlack);
        // Zeroed memory leaves every slot hidden, so the only tile drawn is the one filled in
        // below.
        auto* block = static_cast<TileBlock*>(std::calloc(1, sizeof(TileBlock)));
        ASSERT_NE(block, nullptr);
        // Using the last slot shows that the limit does not cut the walk short by one.
        TileSlot& last = block->slots[kTileBlockSlots - 1];
        last.tileset = m_sprite;
        last.sourceX = 2; // the green quarter
        last.width = last.height = 2;
        last.x = 80;
        last.y = 90;
        last.xScale = last.yScale = 2.0f;
        last.colour = kWhiteBlend;
        last.alpha = 1.0f;
        last.visible = 1;
        block->used = used;
        TileBatchElement batch{};
        batch.kind = kLayerElementTileBatch;
        batch.blocks.first = batch.blocks.last = block;
        batch.blocks.count = 1;

        CLayerRecord layer = Layer(4, 4);
        EXPECT_TRUE(LayerElement_Draw(View(), &layer, &batch));
        VertexBatch_Flush();
        EXPECT_EQ(Pixel(84, 94), kGreen) << "the last slot's tile";
        // Reached even when a check above fails, since EXPECT does not leave the test; the queued
        // tile has been flushed by then.
        std::free(block);
    }
}

TEST_F(LayerDrawTest, InstanceElementsDrawVisibleInstancesAndStopAtDeactivatedOnes)
{
    CInstance instance(100001, -1, false, 30, 30);
    instance.spriteIndex = m_sprite;
    InstanceElement element{};
    element.kind = kLayerElementInstance;
    element.instance = &instance;
    // The large offset would move the sprite away from (30, 30), where it is expected, if it were
    // applied.
    CLayerRecord layer = Layer(100, 100); // instances stand in room coordinates
    const struct
    {
        uint32_t flags;
        bool drawn;
        bool walkGoesOn;
    } cases[] = {
        {kInstanceFlagVisible, true, true},
        {kInstanceFlagVisible | kInstanceFlagPlainDrawing, true, true},
        {0, false, true},
        {kInstanceFlagVisible | kInstanceFlagDestroyed, false, true},
        {kInstanceFlagVisible | 0x10000u, false, true},
        {kInstanceFlagVisible | kInstanceFlagDeactivated, false, false},
    };
    // The return value tells the caller whether to go on with the layer's elements, which is
    // separate from being drawn: a hidden or destroyed instance is skipped and the walk continues,
    // and only the deactivated one ends it.
    for (const auto& c : cases)
    {
        Draw_Clear(kBlack);
        instance.instanceFlags = c.flags;
        EXPECT_EQ(LayerElement_Draw(View(), &layer, &element), c.walkGoesOn) << std::hex << c.flags;
        VertexBatch_Flush();
        EXPECT_EQ(Describe(QuartersAt(30, 30)), Describe(c.drawn ? kPlain : kEmpty)) << std::hex << c.flags;
    }
    // The global is set back after drawing, so nothing keeps pointing at an instance that is about
    // to go out of scope.
    EXPECT_EQ(g_InstanceBeingDrawn, nullptr);
}

TEST_F(LayerDrawTest, ParticleAndSequenceElementsGoToTheirSubsystemsAndUnknownKindsAreSkipped)
{
    // Static, so the lambdas below can reach it without a capture; cleared because it would keep
    // its entries if the test were run again in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    ParticleElement particles{};
    particles.kind = kLayerElementParticle;
    particles.system = 3;
    SequenceElement sequence{};
    sequence.kind = kLayerElementSequence;
    LayerElement unknown{};
    unknown.kind = 42;
    CLayerRecord layer = Layer(0, 0);
    // Without the subsystems nothing happens.
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &particles));
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &sequence));
    LayerDrawServices services = {};
    services.drawParticleSystem = [](int32_t system) { calls.push_back("particles " + std::to_string(system)); };
    services.drawSequenceElement = [](const GfxRect&, CLayerRecord*, SequenceElement*) { calls.push_back("sequence"); };
    LayerDraw_SetServices(&services);
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &particles));
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &sequence));
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, &unknown));
    // A missing element counts as nothing to draw and does not stop the walk.
    EXPECT_TRUE(LayerElement_Draw(View(), &layer, nullptr));
    // Exactly two entries: the calls made before the services were set, the unknown kind and the
    // null element added none.
    EXPECT_EQ(calls, (std::vector<std::string>{"particles 3", "sequence"}));
    EXPECT_EQ(Queued(), 0);
}

} // namespace
