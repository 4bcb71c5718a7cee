// Backgrounds drawn into a real window: a background of the game data (its
// page a PNG carried by the data) drawn plain, scaled, stretched, in parts
// and tiled, and a background drawing through a texture of its own.
#include "Files/Background/Background.h"
#include "Files/Background/BackgroundRuntime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <GL/gl.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/GLFunctions.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

// After the writer: the X11 headers define None.
#include "Linux/X11Window.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "support/GraphicsWindow.h"

namespace
{

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kBlack = 0xFF000000u;
// No alpha byte here, unlike the colours compared with read-back pixels: white is only passed to
// draw calls, where it leaves the page's own colours as they are.
constexpr uint32_t kWhite = 0xFFFFFF;

// The 2 x 2 blocks of the 4 x 4 page: red, green / blue, grey.
const uint32_t kBlocks[4] = {kRed, kGreen, kBlue, kGrey};

// Reads the back buffer, so a test must flush the vertex batch first and read before TearDown ends
// the frame. The result has the same byte order as the colour constants.
uint32_t Pixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

// One window serves the whole suite, while the data image, page texture and background table are
// rebuilt for each test. SetUp leaves an open frame cleared to black; a test draws, flushes and
// compares pixels, and TearDown closes the frame and releases what SetUp loaded.
class BackgroundDrawTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        // The outcome is not checked here. SetUp asserts Started() instead, so each test reports
        // the window's error itself.
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    // Game data with the 4 x 4 page, one entry "page" covering it and two
    // backgrounds: "whole" on that entry and "bare" without one; the pages
    // and the backgrounds are loaded, and the graphics start's texture step run.
    void SetUp() override
    {
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        // The texture entry table, the background table and the view are global, so they are put
        // back to a known state before each test. The view has the size of the window, which makes
        // one drawing unit one pixel.
        TexturedQuads_SetServices(nullptr);
        TPE_ResetTable();
        Background_Clear();
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);

        uint32_t page[16];
        // Integer division picks the block: x = 3, y = 1 gives 0 * 2 + 1 = 1, green, and x = 1, y
        // = 2 gives 1 * 2 + 0 = 2, blue.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                page[y * 4 + x] = kBlocks[(y / 2) * 2 + x / 2];
        std::vector<uint8_t> png;
        ASSERT_TRUE(GameDataPng_EncodeWords(page, 4, 4, &png));
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.AddTexturePage({0, 0, png});
        GameDataTexturePageEntry entry;
        entry.name = "page";
        entry.width = entry.drawnWidth = entry.frameWidth = 4;
        entry.height = entry.drawnHeight = entry.frameHeight = 4;
        writer.AddTexturePageEntry(entry);
        GameDataBackground whole;
        whole.name = "whole";
        whole.entry = "page";
        GameDataBackground bare;
        bare.name = "bare";
        writer.SetBackgrounds({whole, bare});
        m_image = writer.Build();
        // Only a pointer and a size are handed over, so m_image must not be resized or freed until
        // TearDown has cleared the global.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};

        Wire_GameDataTextureServices();
        GameData_RememberTexturePageEntries(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TPAG")));
        // The result is kept and asserted only after the services are taken away again, because a
        // failing ASSERT leaves SetUp at once and would leave them installed.
        const bool pages = GameData_LoadTextures(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TXTR")));
        GameData_SetTextureServices(nullptr);
        ASSERT_TRUE(pages);
        ASSERT_TRUE(Background_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("BGND"))));
        Background_InitTextures();
        m_whole = Background_Get(Background_Find("whole"));
        ASSERT_NE(m_whole, nullptr);
        ASSERT_NE(m_whole->pageEntry, nullptr);
        // Remembered here because TearDown deletes the page texture after Background_Clear, when
        // m_whole can no longer be followed.
        m_pageTexture = m_whole->pageEntry->texturePage;

        // Clearing to black inside the frame is what lets the tests read a black pixel as "nothing
        // was drawn here".
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
    }

    // Runs even when an assertion stopped SetUp, hence the checks for a started window and a page
    // texture. The backgrounds go first and the global image pointer is reset before m_image is
    // destroyed, so neither outlives the bytes.
    void TearDown() override
    {
        if (s_window->Started())
            End_Frame(false);
        Background_Clear();
        if (m_pageTexture >= 0)
            Texture_Delete(m_pageTexture);
        GameData_FreeTextures();
        g_GameDataImage = {nullptr, 0};
        TPE_ResetTable();
    }

    // The four blocks of the page drawn with `block` pixels each, top-left at (x, y).
    static void ExpectPage(int x, int y, int block)
    {
        // Besides one pixel of each block, the pixels just outside all four edges are tested, so a
        // wrong size or a shift shows up. For (10, 20) with block 2, grey is read at (13, 23), the
        // last pixel of the image, and black at x = 9 and x = 14.
        EXPECT_EQ(Pixel(x, y), kRed);
        EXPECT_EQ(Pixel(x + block, y), kGreen);
        EXPECT_EQ(Pixel(x, y + block), kBlue);
        EXPECT_EQ(Pixel(x + 2 * block - 1, y + 2 * block - 1), kGrey);
        EXPECT_EQ(Pixel(x - 1, y), kBlack);
        EXPECT_EQ(Pixel(x + 2 * block, y), kBlack);
        EXPECT_EQ(Pixel(x, y - 1), kBlack);
        EXPECT_EQ(Pixel(x, y + 2 * block), kBlack);
    }

    std::vector<uint8_t> m_image;
    CBackgroundImage* m_whole = nullptr;
    // Stays at the "no texture" value if SetUp stops early, and TearDown then deletes nothing.
    int32_t m_pageTexture = kNoTextureId;

    static inline TestGraphicsWindow* s_window = nullptr;
};

TEST_F(BackgroundDrawTest, PlainDrawShowsTheImageAtItsSize)
{
    ASSERT_TRUE(m_whole->Draw(10, 20));
    VertexBatch_Flush();
    ExpectPage(10, 20, 2);
}

TEST_F(BackgroundDrawTest, ScaledDrawScalesFromTheTopLeftCorner)
{
    // A scale of 5 makes each 2-pixel block 10 pixels wide, so the image covers x 40 to 59 and y
    // 20 to 39.
    ASSERT_TRUE(m_whole->DrawExt(kWhite, 40, 20, 5, 5, 0, 1));
    VertexBatch_Flush();
    ExpectPage(40, 20, 10);
}

TEST_F(BackgroundDrawTest, AQuarterTurnInDegreesTurnsTheImageCounterclockwise)
{
    // 90 degrees about the top-left corner at (100, 100): the image's right
    // edge now points up, so its top-left block lies just above and right of it.
    ASSERT_TRUE(m_whole->DrawExt(kWhite, 100, 100, 5, 5, 90, 1));
    VertexBatch_Flush();
    // The scaled image is 20 x 20, and a point (u, v) in it lands at (100 + v, 100 - u). Red (u
    // and v below 10) therefore covers x 100 to 109 and y 90 to 99, green lies above it and blue
    // to its right. The two black pixels lie left of and below the corner, where nothing may land.
    EXPECT_EQ(Pixel(102, 98), kRed);
    EXPECT_EQ(Pixel(102, 88), kGreen);
    EXPECT_EQ(Pixel(112, 98), kBlue);
    EXPECT_EQ(Pixel(98, 98), kBlack);
    EXPECT_EQ(Pixel(102, 102), kBlack);
}

TEST_F(BackgroundDrawTest, StretchedDrawFillsTheGivenSize)
{
    ASSERT_TRUE(m_whole->DrawStretched(kWhite, 70, 20, 8, 16, 1));
    VertexBatch_Flush();
    // The width and height differ so that swapped axes would fail: blocks are 4 wide and 8 high,
    // green ends at row 27 and blue starts at row 28.
    EXPECT_EQ(Pixel(70, 20), kRed);
    EXPECT_EQ(Pixel(74, 27), kGreen);
    EXPECT_EQ(Pixel(70, 28), kBlue);
    EXPECT_EQ(Pixel(77, 35), kGrey);
    EXPECT_EQ(Pixel(78, 20), kBlack);
    EXPECT_EQ(Pixel(70, 36), kBlack);
}

TEST_F(BackgroundDrawTest, StretchingToNothingDrawsNothing)
{
    EXPECT_FALSE(m_whole->DrawStretched(kWhite, 70, 20, 0, 16, 1));
    EXPECT_FALSE(m_whole->DrawStretched(kWhite, 70, 20, 8, -1, 1));
    // Flushed although both calls report false, so that a quad queued in spite of the result would
    // become visible.
    VertexBatch_Flush();
    EXPECT_EQ(Pixel(70, 20), kBlack);
}

TEST_F(BackgroundDrawTest, PartsShowOnlyTheirRegion)
{
    // The green block, 3 times: 6 x 6 at (100, 20).
    ASSERT_TRUE(m_whole->DrawPart(kWhite, 2, 0, 2, 2, 100, 20, 3, 3, 1));
    // The bottom row through the tilemap form, corners white, one to one.
    ASSERT_TRUE(m_whole->DrawPartGeneral(0, 2, 4, 2, 120, 20, 1, 1, 0, kWhite, kWhite, kWhite, kWhite, 1));
    VertexBatch_Flush();
    // The block covers x 100 to 105 and y 20 to 25. Grey lies directly below green on the page, so
    // a region read too tall would show at (102, 26).
    EXPECT_EQ(Pixel(100, 20), kGreen);
    EXPECT_EQ(Pixel(105, 25), kGreen);
    EXPECT_EQ(Pixel(106, 22), kBlack);
    EXPECT_EQ(Pixel(102, 26), kBlack);
    EXPECT_EQ(Pixel(120, 20), kBlue);
    EXPECT_EQ(Pixel(123, 21), kGrey);
    EXPECT_EQ(Pixel(120, 22), kBlack);
    EXPECT_EQ(Pixel(124, 20), kBlack);
}

TEST_F(BackgroundDrawTest, TiledDrawRepeatsOverTheView)
{
    ASSERT_TRUE(m_whole->DrawTiled(true, true, kWhite, 3, 5, 1, 1, 0, 0, kWindowWidth, kWindowHeight, 1));
    VertexBatch_Flush();
    // Tiles are 4 x 4 and aligned to (3, 5). Pixel x = 2 is the last column of the tile starting
    // at -1, so green, and y = 4 is the last row of the tile above, so blue. The far sample is
    // (243, 157), inside the 256 x 160 view.
    EXPECT_EQ(Pixel(3, 5), kRed);
    EXPECT_EQ(Pixel(5, 5), kGreen);
    EXPECT_EQ(Pixel(7, 5), kRed) << "the next tile";
    EXPECT_EQ(Pixel(2, 5), kGreen) << "the tile before";
    EXPECT_EQ(Pixel(3, 4), kBlue) << "the tile above";
    EXPECT_EQ(Pixel(3 + 4 * 60, 5 + 4 * 38), kRed) << "tiles reach the far corner of the view";
}

TEST_F(BackgroundDrawTest, TilingOneWayKeepsTheOtherPosition)
{
    ASSERT_TRUE(m_whole->DrawTiled(true, false, kWhite, 3, 50, 2, 2, 0, 0, kWindowWidth, kWindowHeight, 1));
    VertexBatch_Flush();
    // At scale 2 a tile is 8 pixels wide, so red returns at x = 11, and x = 1 lies 6 pixels into
    // the tile starting at -5, which is green. Only rows 50 to 57 are covered, since the image
    // does not repeat downwards.
    EXPECT_EQ(Pixel(3, 50), kRed);
    EXPECT_EQ(Pixel(11, 50), kRed);
    EXPECT_EQ(Pixel(1, 50), kGreen);
    EXPECT_EQ(Pixel(3, 49), kBlack);
    EXPECT_EQ(Pixel(3, 58), kBlack);
}

// A copy of a data background reads its image back from the texture page
// and owns it; when the page holds the image at half size (the region is
// half the drawn size) the copy still draws at the drawn size.
TEST_F(BackgroundDrawTest, ADuplicateOfADataBackgroundHasAnImageOfItsOwn)
{
    Wire_BackgroundBitmapServices();
    const int32_t source = Background_Find("whole");
    struct Case
    {
        const char* what;
        int16_t drawnSize;
        int block; // pixels per block when drawn
    };
    // The page region stays 4 pixels wide in both cases. Drawn at 8 it is doubled, so each 2-pixel
    // block becomes 4 pixels.
    const Case cases[] = {{"full size", 4, 2}, {"page at half size", 8, 4}};
    int x = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_whole->pageEntry->drawnWidth = m_whole->pageEntry->drawnHeight = c.drawnSize;
        m_whole->pageEntry->frameWidth = m_whole->pageEntry->frameHeight = c.drawnSize;
        const int32_t copy = Background_Duplicate(source);
        ASSERT_GE(copy, 0);
        CBackgroundImage* duplicate = Background_Get(copy);
        ASSERT_NE(duplicate->image, nullptr);
        // The copied image has the size of the page region, not the drawn size; the larger size
        // survives only in the copy's own page entry, checked below.
        EXPECT_EQ(duplicate->image->GetWidth(), 4);
        ASSERT_NE(duplicate->pageEntry, nullptr);
        EXPECT_TRUE(duplicate->ownsPageEntry);
        EXPECT_EQ(duplicate->pageEntry->frameWidth, c.drawnSize);
        ASSERT_TRUE(duplicate->Draw(float(x), 60));
        VertexBatch_Flush();
        ExpectPage(x, 60, c.block);
        // The frame is not cleared between the cases, so the second copy is drawn beside the
        // first: x 10 to 13, then 50 to 57.
        x += 40;
    }
    const int32_t bare = Background_Duplicate(Background_Find("bare"));
    EXPECT_EQ(bare, Background_Count() - 1);
    EXPECT_EQ(Background_Get(bare)->image, nullptr) << "without a page entry the copy stays empty";
    EXPECT_EQ(Background_Duplicate(-1), -1);
    m_whole->pageEntry->drawnWidth = m_whole->pageEntry->drawnHeight = 4;
    m_whole->pageEntry->frameWidth = m_whole->pageEntry->frameHeight = 4;
    // The table is cleared while the bitmap services are still installed, because the images owned
    // by the copies are destroyed through them.
    Background_Clear();
    Background_SetBitmapServices(nullptr);
}

// The alpha of one image limited by the grey level of another.
TEST_F(BackgroundDrawTest, AlphaFromAnotherImageNeedsTwoImages)
{
    Wire_BackgroundBitmapServices();
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    CBackgroundImage* target = Background_AddEmpty();
    CBackgroundImage* grey = Background_AddEmpty();
    // Neither background has an image yet, so the call must refuse and say so on the console.
    EXPECT_FALSE(target->SetAlphaFrom(*grey));
    EXPECT_EQ(console.text, "Both bitmaps need to be duplicated first\n");
    ASSERT_TRUE(target->CreateFromColour(2, 2, 0x0000FF, false));
    ASSERT_TRUE(grey->CreateFromColour(2, 2, 0x404040, false));
    ASSERT_TRUE(target->SetAlphaFrom(*grey));
    // The grey level 0x40 is below the opaque alpha 0xFF, so it becomes the new alpha while the
    // colour bytes stay red.
    EXPECT_EQ(target->image->GetBuffer()[0], 0x400000FFu) << "red, alpha 0x40";
    EXPECT_TRUE(Texture_Exists(target->texture));
    EXPECT_EQ(target->pageEntry->texturePage, target->texture);
    g_pConsole = saved;
    Background_Clear();
    Background_SetBitmapServices(nullptr);
}

// A background without a page entry draws through its texture.
TEST_F(BackgroundDrawTest, ABackgroundWithATextureOfItsOwnDrawsThroughIt)
{
    CBackgroundImage* bare = Background_Get(Background_Find("bare"));
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->pageEntry, nullptr);
    EXPECT_FALSE(bare->Draw(0, 0)) << "nothing to draw through yet";
    // The four block colours serve directly as a 2 x 2 image of 4 bytes per pixel, 16 bytes in
    // all, so one block is one pixel at scale 1.
    const int32_t texture = Texture_CreateFromPixels(2, 2, reinterpret_cast<const uint8_t*>(kBlocks), 16);
    ASSERT_NE(texture, kNoTextureId);
    bare->texture = texture;
    // The size is set by hand, since there is no page entry to take it from.
    bare->width = 2;
    bare->height = 2;
    EXPECT_EQ(bare->GetTexture(), texture) << "the texture id itself";

    ASSERT_TRUE(bare->Draw(10, 100));
    ASSERT_TRUE(bare->DrawStretched(kWhite, 30, 100, 8, 8, 1));
    ASSERT_TRUE(bare->DrawPart(kWhite, 1, 1, 1, 1, 50, 100, 4, 4, 1));
    ASSERT_TRUE(bare->DrawTiled(true, false, kWhite, 1, 120, 2, 2, 0, 0, 64, kWindowHeight, 1));
    VertexBatch_Flush();
    ExpectPage(10, 100, 1);
    ExpectPage(30, 100, 4);
    EXPECT_EQ(Pixel(50, 100), kGrey);
    EXPECT_EQ(Pixel(53, 103), kGrey);
    EXPECT_EQ(Pixel(54, 100), kBlack);
    EXPECT_EQ(Pixel(1, 120), kRed);
    EXPECT_EQ(Pixel(5, 120), kRed);
    EXPECT_EQ(Pixel(0, 120), kGreen) << "the tile before";
    // Tiles are 4 pixels wide and start at 1, 5, and so on up to 61. The last one covers x 61 to
    // 64; the next would start at 65, beyond the 64-wide area.
    EXPECT_EQ(Pixel(65, 120), kBlack) << "tiles end with the area";
    // Freeing also deletes the texture, which TearDown knows nothing about.
    bare->FreeTexture();
    EXPECT_EQ(bare->texture, -1);
    EXPECT_FALSE(Texture_Exists(texture));
}

} // namespace
